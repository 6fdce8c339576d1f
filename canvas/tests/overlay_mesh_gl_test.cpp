// The flat meshes drawn by a real pipeline frame on a headless OpenGL ES 3
// context: a textured polygon shows its texture over its extent, a ribbon
// fills between its rails, and the renderers carry the stencil test, the
// x offset and the draw-order token they were given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/canvas_view.h"
#include "canvas/overlay_mesh_builders.h"
#include "canvas/tests/canvas_gl_frame.h"
#include "qtk/codec/pixel_format.h"
#include "render/resources/texture_resource.h"
#include "render/scene/material_param.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"

namespace canvas_2d {
namespace {

using canvas_test::Rgb;

// Both the GL target and the scale in PixelCamera use this side. If they differed, the probes'
// pixel coordinates would no longer match the world units.
constexpr int32_t kMeshTarget = 100;

// World units relative to the camera are target pixels (origin top left).
OverlayMeshCamera PixelCamera(double x = 0, double y = 0) {
  OverlayMeshCamera c;
  c.valid = true;
  c.position[0] = x;
  c.position[1] = y;
  // The matrix is stored by columns, with the translation in elements 12 and 13. It maps x = 0 to
  // -1 and x = 100 to 1. The y scale is negative, so y = 0 lands on 1, the top edge.
  float* m = c.viewProjection;
  m[0] = 2.0f / kMeshTarget;
  m[5] = -2.0f / kMeshTarget;
  m[10] = 1.0f;
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[15] = 1.0f;
  return c;
}

class OverlayMeshGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body but not TearDown, which must therefore cope with a
    // texture that was not made.
    ASSERT_TRUE(gl_.Open(kMeshTarget, kMeshTarget));
    // Red, green over blue, white.
    const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    texture_ = vitrel::SmartPtr<vitrel::Texture>::Adopt(gl_.renderSystem()->CreateTexture());
    ASSERT_TRUE(texture_);
    vitrel::ImageData image;
    image.format = vitrel::kPixelFormatRGBA8;
    image.width = 2;
    image.height = 2;
    // The image borrows the local array (2 x 2 texels of 4 bytes, 16 in all) and does not own it,
    // so the pixels have to be used before SetUp returns.
    ASSERT_TRUE(image.data.SetData(const_cast<uint8_t*>(pixels), sizeof pixels, vitrel::kDataBlockBorrow));
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    ASSERT_TRUE(resource->Initialize(texture_.Get(), image, false, 1));
    resource->SetSamplerPreset(kCanvasSamplerPlain);
    ASSERT_TRUE(gl_.framework()->GetResourceQueue()->Commit(resource.Get(), false));
  }
  void TearDown() override {
    // The texture is let go while the GL context is still open, since a GL object can be deleted
    // only with its context.
    texture_.Reset();
    gl_.Close();
  }

  canvas_test::GlFrame gl_;
  vitrel::SmartPtr<vitrel::Texture> texture_;
};

TEST_F(OverlayMeshGlTest, ATexturedPolygonShowsItsTextureOverItsExtent) {
  AreaMeshBuilder area;
  area.setMeshKind(kMeshKindTexturedFill);
  // With the camera at (5000, 7000) these corners fall on pixels 10 to 90 both ways.
  area.setPoints({{5010, 7010, 0}, {5090, 7010, 0}, {5090, 7090, 0}, {5010, 7090, 0}});
  area.setTextureCallback([&](vitrel::Framework*, uint64_t, int32_t, AreaTextureResult* result) {
    // As an unsigned colour -1 is 0xFFFFFFFF, opaque white, which leaves the texture's own colours
    // to be seen.
    result->color = -1;
    result->texture = texture_;
    return true;
  });
  const std::vector<uint8_t> image =
      gl_.Frame([&](vitrel::LayoutParameter* layout) { area.layout(layout, PixelCamera(5000, 7000)); });
  EXPECT_EQ(gl_.queued(), 1u);
  const Rgb clear = canvas_test::GlFrame::ClearColor();
  struct Probe {
    const char* what;
    int x, y;
    Rgb want;
  };
  // Without a texture box the texture spans the fill's extent, upright.
  const Probe probes[] = {
      {"near corner", 20, 20, {255, 0, 0}},
      {"far corner", 80, 80, {255, 255, 255}},
      {"outside", 5, 50, clear},
      {"outside", 95, 50, clear},
  };
  // The fill is 80 pixels wide, so pixel 20 is at (20 - 10) / 80 = 0.125 of the texture and pixel
  // 80 at 0.875. Both lie between a texel centre (0.25, 0.75) and the outer edge. An image upside
  // down would show blue at the near corner.
  for (const Probe& p : probes) {
    EXPECT_TRUE(gl_.Near(image, p.x, p.y, p.want)) << p.what << " is " << gl_.Describe(image, p.x, p.y);
  }
}

TEST_F(OverlayMeshGlTest, ARibbonFillsBetweenItsRails) {
  OverlayMeshBuilder ribbon;
  ribbon.setMeshKind(kMeshKindRibbon);
  ribbon.setColor(0xFF0000FFu);
  ribbon.setPoints({{10, 40, 0}, {50, 40, 0}, {90, 40, 0}});
  // addPoints starts a second contour, which is the other rail. The rails have three points and
  // two, so the stitching has to cope with unequal counts.
  ribbon.addPoints({{10, 60, 0}, {90, 60, 0}});
  const std::vector<uint8_t> image =
      gl_.Frame([&](vitrel::LayoutParameter* layout) { ribbon.layout(layout, PixelCamera()); });
  EXPECT_EQ(gl_.queued(), 1u);
  // The ribbon covers y from 40 to 60. Two probes lie between the rails and the other two lie ten
  // pixels outside them, one on either side.
  EXPECT_TRUE(gl_.Near(image, 30, 50, {0, 0, 255})) << gl_.Describe(image, 30, 50);
  EXPECT_TRUE(gl_.Near(image, 80, 45, {0, 0, 255})) << gl_.Describe(image, 80, 45);
  EXPECT_TRUE(gl_.Near(image, 50, 30, canvas_test::GlFrame::ClearColor())) << gl_.Describe(image, 50, 30);
  EXPECT_TRUE(gl_.Near(image, 50, 70, canvas_test::GlFrame::ClearColor())) << gl_.Describe(image, 50, 70);
}

TEST_F(OverlayMeshGlTest, RenderersCarryTheStencilTestOffsetAndToken) {
  OverlayMeshBuilder fill;
  fill.setMeshKind(kMeshKindFill);
  fill.setPoints({{100, 100, 0}, {150, 100, 0}, {150, 150, 0}});
  fill.setColor(0xFFFF0000u);
  fill.setOpacity(0.5f);
  fill.setStencil(1, 3);
  vitrel::CommandToken token;
  token.key = 77;
  fill.setCommandToken(token);
  struct Case {
    int32_t xOffset;
    float tx;  // translation x before the view-projection
  };
  // The camera is at zero, so the default x translation is the first point's 100 and gives 100 * 2
  // / 100 - 1 = 1. An offset of 5 takes its place and gives -0.9, while 0 and -4 change nothing.
  for (const Case& c : {Case{0, 100.0f}, Case{-4, 100.0f}, Case{5, 5.0f}}) {
    fill.setXOffset(c.xOffset);
    // The mesh is laid out into a local queue and no frame is drawn, so the renderer's state can
    // be read just as the builder left it.
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(gl_.framework());
    layout.BeginFrame();
    layout.SetQueues(&queue, &queue);
    fill.layout(&layout, PixelCamera());
    // The layout must not go on pointing at the local queue once the mesh has been queued.
    layout.SetQueues(nullptr, nullptr);
    ASSERT_EQ(queue.Size(), 1u);
    auto* renderer = dynamic_cast<vitrel::MaterialRenderer*>(queue.GetAt(0));
    ASSERT_NE(renderer, nullptr);
    const vitrel::RenderStateDescr& state = renderer->GetStateDescr();
    EXPECT_EQ(state.GetDepthStencilPreset(), kMeshStencilPreset);
    for (const vitrel::StencilFaceDesc* face :
         {&state.GetDepthStencilDesc().front, &state.GetDepthStencilDesc().back}) {
      EXPECT_EQ(face->enable, 1);
      EXPECT_EQ(face->reference, 3);
      EXPECT_EQ(face->compare, 4u);
      EXPECT_EQ(face->read_mask, 255);
    }
    EXPECT_EQ(state.GetBlendPreset(), kMeshBlendAlpha);
    EXPECT_EQ(renderer->GetCommandToken().key, 77);
    const maco::ColorMaterialParam* param = renderer->GetColorParam();
    // A full red byte gives 255 * 0.00392 = 0.9996, not quite 1. The alpha is the opacity 0.5 and
    // not the colour's own 0xFF.
    EXPECT_NEAR(param->color[0], 0.9996f, 1e-4f);
    EXPECT_NEAR(param->color[3], 0.5f, 1e-6f);
    // Pixel matrix: x' = tx * 2 / size - 1.
    EXPECT_NEAR(param->mvp_matrix[12], c.tx * 2.0f / kMeshTarget - 1.0f, 1e-5f) << c.xOffset;
    // The renderer, its state and its colour parameter are borrowed from the queue, so it is
    // emptied after the last of them has been read.
    queue.Clear();
  }
}

}  // namespace
}  // namespace canvas_2d
