// Icon quads drawn by a real pipeline frame on a headless OpenGL ES 3
// context: the blend factor of premultiplied textures, the alpha-only
// marking copy, the custom anchor, and a frame of the six billboard types
// compared with its reference image.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "canvas/canvas_view.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "map_base/core/node/render_object_commiter.h"
#include "overlay/core/render/icon_quad.h"
#include "overlay/core/render/map_overlay_texture_cache.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/core/tests/overlay_texture_test_support.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace {

using vitrel::SmartPtr;

// Screen pixels are world units: an orthographic view straight down on the
// map plane, y growing downward, the camera at the origin.
class ScreenPosture : public IIconPosture {
 public:
  explicit ScreenPosture(int32_t size) : size_(size) {}
  float getMapAngle() const override { return 0.0f; }
  float getCameraPitch() const override { return pitch; }
  void getCameraPosition(double& x, double& y, double& z) const override {
    x = cameraX;
    y = z = 0.0;
  }
  bool worldToScreen(double x, double y, double, float& sx, float& sy) const override {
    sx = static_cast<float>(x - cameraX);
    sy = static_cast<float>(y);
    return true;
  }
  float pixelsToWorld(float pixels) const override { return pixels; }
  float pixelsToWorldAt(float pixels, float) const override { return pixels; }
  void getViewProjectionMatrix(float out[16]) const override {
    MakeOrthoMatrix(out, 0.0f, static_cast<float>(size_), static_cast<float>(size_), 0.0f, -100.0f, 100.0f);
  }
  void getScreenSize(float& w, float& h) const override { w = h = static_cast<float>(size_); }

  float pitch = 0.0f;
  // Moves the camera along x (icons placed relative to it move the other
  // way on screen).
  double cameraX = 0.0;

 private:
  int32_t size_;
};

class IconQuadGlTest : public ::testing::Test {
 protected:
  static constexpr int32_t kSize = 96;

  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
  }
  void TearDown() override {
    for (vitrel::Texture* t : textures_) t->Release();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // A texture of w x h RGBA texels (nearest sampling).
  vitrel::Texture* MakeTexture(uint16_t w, uint16_t h, const std::vector<uint8_t>& texels) {
    vitrel::Texture* t = rs_->CreateTexture();
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return nullptr;
    EXPECT_EQ(t->Create(vitrel::TextureDesc(w, h, vitrel::kFormatCodeRGBA8), texels.data()), 0);
    // Nearest texels without mipmaps, clamped.
    vitrel::SamplerDesc sampler;
    sampler.filter = 8;
    sampler.wrap_s = sampler.wrap_t = 3;
    t->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
    textures_.push_back(t);
    return t;
  }
  vitrel::Texture* White() { return MakeTexture(2, 2, std::vector<uint8_t>(16, 255)); }

  // Draws the icons in one frame over `clear` and reads the surface back,
  // top row first.
  std::vector<uint8_t> Frame(std::vector<IconDrawParam>* icons, const float (&clear)[4]) {
    return FrameOf(
        [&](vitrel::LayoutParameter* layout) {
          for (IconDrawParam& icon : *icons) EXPECT_TRUE(DrawIcon(&posture_, layout, &icon));
        },
        clear);
  }
  // One frame of what `draw` queues into `layout` (a new layout context
  // for the frame when null).
  std::vector<uint8_t> FrameOf(const std::function<void(vitrel::LayoutParameter*)>& draw, const float (&clear)[4],
                               vitrel::LayoutParameter* layout = nullptr) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    std::unique_ptr<vitrel::LayoutParameter> own;
    if (layout == nullptr) {
      own = std::make_unique<vitrel::LayoutParameter>(&framework_);
      layout = own.get();
    }
    layout->BeginFrame();
    layout->SetQueues(&queue, &queue);
    draw(layout);
    layout->SetQueues(nullptr, nullptr);
    return frame_test::RenderTopDown(framework_, rs_.Get(), egl_, kSize, queue, clear);
  }

  static std::vector<int> Pixel(const std::vector<uint8_t>& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }
  static void ExpectNear(const std::vector<int>& expected, const std::vector<int>& actual, int tolerance = 2) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(expected[c], actual[c], tolerance)
          << "channel " << c << ": " << actual[0] << " " << actual[1] << " " << actual[2] << " " << actual[3];
    }
  }
  IconDrawParam Icon(vitrel::Texture* texture, double x, double y, float size) {
    IconDrawParam p;
    p.kind = 0;
    p.position[0] = x;
    p.position[1] = y;
    p.size[0] = p.size[1] = size;
    p.altTexture = texture;
    return p;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  ScreenPosture posture_{kSize};
  std::vector<vitrel::Texture*> textures_;
};

const float kTransparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};

TEST_F(IconQuadGlTest, PremultipliedTexturesBlendWithSourceFactorOne) {
  vitrel::Texture* white = White();
  ASSERT_NE(white, nullptr);
  std::vector<IconDrawParam> icons = {Icon(white, 24, 24, 16)};
  icons[0].alpha = 0.5f;
  const std::vector<uint8_t> premultiplied = Frame(&icons, kTransparent);
  ASSERT_EQ(premultiplied.size(), static_cast<size_t>(kSize * kSize * 4));
  ExpectNear({128, 128, 128, 128}, Pixel(premultiplied, 24, 24));
  ExpectNear({0, 0, 0, 0}, Pixel(premultiplied, 40, 24));
  // Straight alpha: the source alpha is the factor of every channel.
  icons = {Icon(white, 24, 24, 16)};
  icons[0].alpha = 0.5f;
  icons[0].preMulAlpha = false;
  ExpectNear({128, 128, 128, 64}, Pixel(Frame(&icons, kTransparent), 24, 24));
}

TEST_F(IconQuadGlTest, TheMarkingCopyWritesOnlyAlpha) {
  vitrel::Texture* white = White();
  ASSERT_NE(white, nullptr);
  const float clear[4] = {0.2f, 0.4f, 0.6f, 0.0f};
  std::vector<IconDrawParam> icons = {Icon(white, 24, 24, 16)};
  icons[0].alpha = 0.5f;
  icons[0].flags |= kIconFlagStencilMark;
  const std::vector<uint8_t> image = Frame(&icons, clear);
  ASSERT_FALSE(image.empty());
  ExpectNear({51, 102, 153, 128}, Pixel(image, 24, 24));
  ExpectNear({51, 102, 153, 0}, Pixel(image, 60, 60));

  // The stencil states of the marking copy and of a plain icon: the copy
  // replaces the stencil with 1 wherever it draws, the plain icon keeps it.
  vitrel::RefQueue<vitrel::Renderer> queue;
  vitrel::LayoutParameter layout(&framework_);
  layout.SetQueues(&queue, &queue);
  IconDrawParam plain = Icon(white, 24, 24, 16);
  IconDrawParam mark = plain;
  mark.flags |= kIconFlagStencilMark | kIconFlagDepthWrite;
  ASSERT_TRUE(DrawIcon(&posture_, &layout, &plain));
  ASSERT_TRUE(DrawIcon(&posture_, &layout, &mark));
  ASSERT_EQ(2u, queue.Size());
  const vitrel::DepthStencilDesc& keep = queue.GetAt(0)->GetStateDescr().GetDepthStencilDesc();
  const vitrel::DepthStencilDesc& marks = queue.GetAt(1)->GetStateDescr().GetDepthStencilDesc();
  for (const vitrel::StencilFaceDesc* face : {&marks.front, &marks.back}) {
    EXPECT_EQ(1, face->enable);
    EXPECT_EQ(1, face->reference);
    EXPECT_EQ(15, face->read_mask);
    EXPECT_EQ(255, face->write_mask);
    EXPECT_EQ(7u, face->compare);
    EXPECT_EQ(1u, face->stencil_fail_op);
    EXPECT_EQ(1u, face->depth_fail_op);
    EXPECT_EQ(2u, face->pass_op);
  }
  EXPECT_EQ(1u, marks.depth_write);
  EXPECT_EQ(0u, marks.depth_test);
  EXPECT_EQ(0, keep.front.reference);
  EXPECT_EQ(0, keep.front.read_mask);
  EXPECT_EQ(1u, keep.front.pass_op);
  EXPECT_EQ(0u, keep.depth_write);
  const vitrel::BlendDesc& alphaOnly = queue.GetAt(1)->GetStateDescr().GetBlendDesc();
  EXPECT_EQ(0, alphaOnly.write_red);
  EXPECT_EQ(1, alphaOnly.write_alpha);
  EXPECT_EQ(1u, alphaOnly.color_src);
  EXPECT_EQ(5u, alphaOnly.color_dst);
  queue.Clear();
}

TEST_F(IconQuadGlTest, ACustomAnchorBeyondTheIconIsTheTopRightAnchor) {
  vitrel::Texture* white = White();
  ASSERT_NE(white, nullptr);
  std::vector<IconDrawParam> custom = {Icon(white, 48, 48, 20)};
  custom[0].anchorType = kMapOverlayIconAnchorCustom;
  custom[0].anchorRatio[0] = 1.4f;
  custom[0].anchorRatio[1] = -0.3f;
  const std::vector<uint8_t> a = Frame(&custom, kTransparent);
  EXPECT_EQ(1.0f, custom[0].anchorRatio[0]);
  EXPECT_EQ(0.0f, custom[0].anchorRatio[1]);
  std::vector<IconDrawParam> right = {Icon(white, 48, 48, 20)};
  right[0].anchorType = kMapOverlayIconAnchorTopRight;
  const std::vector<uint8_t> b = Frame(&right, kTransparent);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);
  // The icon lies left of and below the anchor.
  ExpectNear({255, 255, 255, 255}, Pixel(a, 38, 58));
  ExpectNear({0, 0, 0, 0}, Pixel(a, 58, 58));
  ExpectNear({0, 0, 0, 0}, Pixel(a, 38, 40));
}

// An icon texture of the view's cache, uploaded through a resource queue
// and created on the render side, is what the quad samples.
TEST_F(IconQuadGlTest, CachedTexturesDrawOnceTheirUploadWasCreated) {
  CMapOverLayTextureCache cache(rs_.Get(), 50);
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200;
    rgba[i + 1] = 40;
    rgba[i + 2] = 90;
    rgba[i + 3] = 255;
  }
  OverlayTextureParam param = overlaytest::RgbaParam(3, rgba, 8, 8);
  param.isRepeat = false;
  ASSERT_EQ(3, cache.createTexture(param, 0));
  vitrel::SmartPtr<IOverlayTexture> texture = cache.findTexture(3);
  ASSERT_TRUE(texture);
  vitrel::ResourceQueue queue(&framework_, false);
  ASSERT_TRUE(static_cast<CMapOverlayTexture*>(texture.Get())->uploadTexture(&queue));
  queue.Flush();
  ASSERT_TRUE(queue.Process(1000));
  std::vector<IconDrawParam> icons = {Icon(nullptr, 24, 24, 16)};
  icons[0].texture = texture.Get();
  icons[0].preMulAlpha = false;
  const std::vector<uint8_t> image = Frame(&icons, kTransparent);
  ASSERT_FALSE(image.empty());
  ExpectNear({200, 40, 90, 255}, Pixel(image, 24, 24));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 50, 50));
}

// An upload the render thread did not take before a newer batch came (as
// under load, when frames are drawn on request) goes out again with the next
// batch and is created then; uploads after the creation commit nothing more.
TEST_F(IconQuadGlTest, AnUploadTheRenderThreadDidNotTakeIsCreatedLater) {
  CMapOverLayTextureCache cache(rs_.Get(), 50);
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 30;
    rgba[i + 1] = 160;
    rgba[i + 2] = 220;
    rgba[i + 3] = 255;
  }
  OverlayTextureParam param = overlaytest::RgbaParam(4, rgba, 8, 8);
  param.isRepeat = false;
  ASSERT_EQ(4, cache.createTexture(param, 0));
  vitrel::SmartPtr<IOverlayTexture> found = cache.findTexture(4);
  ASSERT_TRUE(found);
  auto* texture = static_cast<CMapOverlayTexture*>(found.Get());
  vitrel::ResourceQueue queue(&framework_, false);
  ASSERT_TRUE(texture->uploadTexture(&queue));
  // Published, never taken: the next frame's flush sends it out again.
  queue.Flush();
  queue.Flush();
  ASSERT_TRUE(queue.Process(1000)) << "the untaken upload is created";
  ASSERT_TRUE(texture->GetTexture());
  EXPECT_TRUE(texture->GetTexture()->IsValid());
  ASSERT_TRUE(texture->uploadTexture(&queue));
  queue.Flush();
  EXPECT_FALSE(queue.Process(1000)) << "a created upload is not committed again";
  std::vector<IconDrawParam> icons = {Icon(nullptr, 24, 24, 16)};
  icons[0].texture = texture;
  icons[0].preMulAlpha = false;
  const std::vector<uint8_t> image = Frame(&icons, kTransparent);
  ASSERT_FALSE(image.empty());
  ExpectNear({30, 160, 220, 255}, Pixel(image, 24, 24));
}

// Six icons, one of each billboard type, on a 3 x 2 grid; the texture's
// four quadrants (red, green, blue, yellow from the top-left, clockwise)
// show each quad's orientation. The first icon also has a faded ghost copy
// beside it; the last a marking copy, which writes only alpha.
TEST_F(IconQuadGlTest, BillboardFrameMatchesItsReference) {
  std::vector<uint8_t> texels(16 * 16 * 4);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t* t = &texels[(y * 16 + x) * 4];
      const bool right = x >= 8, bottom = y >= 8;
      t[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
      t[1] = (right && !bottom) || (right && bottom) ? 255 : 0;
      t[2] = (!right && bottom) ? 255 : 0;
      t[3] = 255;
    }
  }
  vitrel::Texture* quadrants = MakeTexture(16, 16, texels);
  ASSERT_NE(quadrants, nullptr);
  posture_.pitch = 50.0f;
  std::vector<IconDrawParam> icons;
  for (int type = 0; type < 6; ++type) {
    IconDrawParam p = Icon(quadrants, 16 + (type % 3) * 32, 24 + (type / 3) * 48, 22);
    p.billboardType = type;
    p.anchorType = type % 2 == 0 ? kMapOverlayIconAnchorBottomCenter : kMapOverlayIconAnchorCenter;
    p.extent[0] = p.extent[1] = 22;
    p.tiltAngle = -40.0f;
    p.rotateAngle = 30.0f;
    p.rotateAngle2 = 20.0f;
    p.origin[0] = p.position[0] - 6;
    p.origin[1] = p.position[1] + 6;
    icons.push_back(p);
  }
  IconDrawParam ghost = icons[0];
  ghost.position[0] += 10;
  ghost.position[1] += 14;
  ghost.alpha = 0.35f;
  icons.push_back(ghost);
  IconDrawParam mark = icons[5];
  mark.position[1] += 22;
  mark.flags |= kIconFlagStencilMark;
  icons.push_back(mark);
  const float clear[4] = {0.95f, 0.95f, 0.95f, 1.0f};
  const std::vector<uint8_t> image = Frame(&icons, clear);
  ASSERT_EQ(image.size(), static_cast<size_t>(kSize * kSize * 4));
  frame_test::ExpectReferenceMatch(image, kSize, kSize, "icon_billboard_frame");
}

// The 3D point variant places the icon in the world with two streams and
// ignores the colour; a caller-built mesh draws its own quads shifted by its
// origin.
TEST_F(IconQuadGlTest, ThreeDIconsAndMeshesDrawWhiteQuadsOfTheirTexture) {
  std::vector<uint8_t> green(16);
  for (size_t i = 0; i < green.size(); i += 4) {
    green[i + 1] = 255;
    green[i + 3] = 255;
  }
  vitrel::Texture* texture = MakeTexture(2, 2, green);
  ASSERT_NE(texture, nullptr);
  IconDrawParam icon = Icon(texture, 24, 24, 8);
  icon.billboardType = kIconBillboardFlat;
  icon.color = static_cast<int32_t>(0xFFFF0000u);
  icon.preMulAlpha = false;
  const std::vector<uint8_t> image = FrameOf(
      [&](vitrel::LayoutParameter* layout) { EXPECT_TRUE(DrawIcon3D(&posture_, layout, &icon, nullptr, 2.0f)); },
      kTransparent);
  ASSERT_FALSE(image.empty());
  // 8 pixels times 2 about the centre: 16 x 16 from (16, 16).
  ExpectNear({0, 255, 0, 255}, Pixel(image, 17, 17));
  ExpectNear({0, 255, 0, 255}, Pixel(image, 30, 30));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 33, 24));

  // Two quads of a mesh around the origin (60, 20): x 0..10 and 20..30.
  const float positions[8 * 3] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0, 20, 0, 0, 30, 0, 0, 20, 10, 0, 30, 10, 0};
  const float texcoords[8 * 2] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1};
  const uint16_t indexes[12] = {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7};
  IconDrawParam mesh = Icon(texture, 0, 0, 0);
  mesh.preMulAlpha = false;
  const std::vector<uint8_t> meshImage = FrameOf(
      [&](vitrel::LayoutParameter* layout) {
        EXPECT_TRUE(DrawTexturedMesh(&posture_, layout, &mesh, 2, positions, sizeof positions, texcoords,
                                     sizeof texcoords, indexes, 60.0, 20.0));
        // An index beyond the vertices both arrays hold is refused.
        const uint16_t beyond[6] = {0, 1, 2, 1, 2, 8};
        EXPECT_FALSE(DrawTexturedMesh(&posture_, layout, &mesh, 1, positions, sizeof positions, texcoords,
                                      sizeof texcoords, beyond, 0.0, 0.0));
        EXPECT_FALSE(DrawTexturedMesh(&posture_, layout, &mesh, 1, positions, sizeof positions, texcoords, 4 * 8,
                                      indexes + 6, 0.0, 0.0));
      },
      kTransparent);
  ASSERT_FALSE(meshImage.empty());
  ExpectNear({0, 255, 0, 255}, Pixel(meshImage, 65, 25));
  ExpectNear({0, 0, 0, 0}, Pixel(meshImage, 75, 25));
  ExpectNear({0, 255, 0, 255}, Pixel(meshImage, 85, 25));
}

// Icons handed a canvas become textured quads of the canvas's frame: placed
// and sized as on the map, in their colour and alpha (the canvas takes the
// colour straight and premultiplies it), nothing queued into the layout of
// their own. A globe icon and an icon without a texture record nothing.
TEST_F(IconQuadGlTest, IconsOnACanvasDrawAsTexturedQuadsOfItsFrame) {
  std::vector<uint8_t> green(16);
  for (size_t i = 0; i < green.size(); i += 4) {
    green[i + 1] = 255;
    green[i + 3] = 255;
  }
  vitrel::Texture* greenTexture = MakeTexture(2, 2, green);
  vitrel::Texture* white = White();
  ASSERT_NE(greenTexture, nullptr);
  ASSERT_NE(white, nullptr);
  canvas_2d::CanvasView view(1, 128, "icons");
  view.setViewport(0, 0, kSize, kSize);
  canvas_2d::ICanvasContext* canvas = view.getContext(0);
  ASSERT_NE(canvas, nullptr);

  IconDrawParam map = Icon(greenTexture, 24, 24, 16);
  IconDrawParam straight = Icon(white, 70, 24, 16);
  straight.preMulAlpha = false;
  straight.color = static_cast<int32_t>(0xFFFF0000u);
  straight.alpha = 0.5f;
  IconDrawParam point3d = Icon(greenTexture, 24, 70, 8);
  IconDrawParam globe = Icon(white, 70, 70, 16);
  globe.onGlobe = true;
  IconDrawParam bare = Icon(nullptr, 70, 70, 16);
  // The opaque icon goes into the canvas's frame from a layout of its own:
  // nothing lands in that layout's queue.
  vitrel::RefQueue<vitrel::Renderer> own;
  vitrel::LayoutParameter probe(&framework_);
  probe.SetQueues(&own, &own);
  EXPECT_TRUE(DrawIcon(&posture_, &probe, &map, canvas));
  probe.SetQueues(nullptr, nullptr);
  EXPECT_EQ(own.Size(), 0u) << "icons on a canvas queue no renderer of their own";
  const std::vector<uint8_t> image = FrameOf(
      [&](vitrel::LayoutParameter* layout) {
        EXPECT_TRUE(DrawIcon(&posture_, layout, &straight, canvas));
        EXPECT_TRUE(DrawIcon3D(&posture_, layout, &point3d, canvas, 2.0f));
        EXPECT_FALSE(DrawIcon(&posture_, layout, &globe, canvas));
        EXPECT_FALSE(DrawIcon(&posture_, layout, &bare, canvas));
        vitrel::RenderObjectCommiter commiter(layout);
        EXPECT_TRUE(view.DrawFrame(&commiter));
      },
      kTransparent);
  ASSERT_EQ(image.size(), static_cast<size_t>(kSize * kSize * 4));
  // 16 pixels about (24, 24).
  ExpectNear({0, 255, 0, 255}, Pixel(image, 17, 17));
  ExpectNear({0, 255, 0, 255}, Pixel(image, 30, 30));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 34, 24));
  ExpectNear({128, 0, 0, 128}, Pixel(image, 70, 24));
  // 8 pixels times 2 about (24, 70).
  ExpectNear({0, 255, 0, 255}, Pixel(image, 17, 63));
  ExpectNear({0, 255, 0, 255}, Pixel(image, 30, 77));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 34, 70));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 70, 70));
}

// A 32 x 32 image of four quadrants stretched over the whole 96 x 96
// target: the quadrants keep 16 x 16 at the box corners and the centre
// lines stretch between them; a box smaller than the image stretches it
// whole.
TEST_F(IconQuadGlTest, StretchedImagesKeepTheirCornersAndStretchTheCentre) {
  const uint8_t quadrant[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  std::vector<uint8_t> texels(32 * 32 * 4);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t* q = quadrant[(y < 16 ? 0 : 2) + (x < 16 ? 0 : 1)];
      memcpy(&texels[static_cast<size_t>(y * 32 + x) * 4], q, 4);
    }
  }
  vitrel::Texture* texture = MakeTexture(32, 32, texels);
  ASSERT_NE(texture, nullptr);
  const vitrel::CommandToken key;
  auto stretched = [&](float box, float scale) {
    return FrameOf(
        [&](vitrel::LayoutParameter* layout) {
          EXPECT_TRUE(DrawStretchedImage(layout, key, box, box, 32, 32, scale, texture, false));
        },
        kTransparent);
  };
  // Box row y is drawn at normalized y * 2 / height - 1: box row 0 is the
  // target's bottom row, the top-first image's last row.
  auto at = [&](const std::vector<uint8_t>& image, int x, int boxY) { return Pixel(image, x, kSize - 1 - boxY); };
  const std::vector<uint8_t> nine = stretched(kSize, 1.0f);
  ASSERT_FALSE(nine.empty());
  ExpectNear({255, 0, 0, 255}, at(nine, 8, 8));
  ExpectNear({0, 255, 0, 255}, at(nine, 88, 8));
  ExpectNear({0, 0, 255, 255}, at(nine, 8, 88));
  ExpectNear({255, 255, 0, 255}, at(nine, 88, 88));
  // Outside the corners the centre line of the image stretches: the
  // quadrant borders stay at the box's middle.
  ExpectNear({255, 0, 0, 255}, at(nine, 12, 14));
  ExpectNear({0, 255, 0, 255}, at(nine, 84, 14));
  // At scale 4 the image (128 x 128) exceeds the box: one quad over all.
  const std::vector<uint8_t> whole = stretched(kSize, 4.0f);
  ExpectNear({255, 0, 0, 255}, at(whole, 40, 40));
  ExpectNear({0, 255, 0, 255}, at(whole, 56, 40));
  ExpectNear({0, 0, 255, 255}, at(whole, 40, 56));
  EXPECT_FALSE(DrawStretchedImage(nullptr, key, 10, 10, 32, 32, 1.0f, texture, false));
}

// A layout context kept across frames hands out the icon renderers of
// earlier frames again, with their vertex buffers rewritten in place and
// one shared index buffer: once the render side lets go of a frame
// (it may keep a renderer until its next frame), frames make no renderer or
// buffer and draw the moved icons where they now are.
TEST_F(IconQuadGlTest, SteadyFramesReuseTheRenderersAndBuffersOfEarlierFrames) {
  vitrel::Texture* white = White();
  ASSERT_NE(white, nullptr);
  std::vector<IconDrawParam> icons = {Icon(white, 20, 20, 8), Icon(white, 60, 30, 12), Icon(white, 40, 70, 6)};
  vitrel::LayoutParameter layout(&framework_);
  std::vector<std::pair<const vitrel::Renderer*, const vitrel::VertexBuffer*>> drawn;
  std::vector<const vitrel::IndexBuffer*> indexes;
  auto draw = [&](vitrel::LayoutParameter* l) {
    drawn.clear();
    indexes.clear();
    for (IconDrawParam& icon : icons) ASSERT_TRUE(DrawIcon(&posture_, l, &icon));
    vitrel::RefQueue<vitrel::Renderer>* queue = l->GetQueue(1);
    for (size_t i = 0; i < queue->Size(); ++i) {
      vitrel::RenderGeometry* g = queue->GetAt(i)->GetRenderCommand()->GetRenderGeometry();
      drawn.emplace_back(queue->GetAt(i), g->Streams().Get(0).buffer);
      indexes.push_back(g->Indices().GetBuffer());
    }
  };
  std::vector<std::pair<const vitrel::Renderer*, const vitrel::VertexBuffer*>> seen;
  for (int frame = 0; frame < 2; ++frame) {
    FrameOf(draw, kTransparent, &layout);
    seen.insert(seen.end(), drawn.begin(), drawn.end());
  }
  ASSERT_EQ(3u, drawn.size());
  EXPECT_EQ(indexes[0], indexes[1]);
  EXPECT_EQ(indexes[0], indexes[2]);
  EXPECT_TRUE(layout.IsRendererEntryUsed(kIconQuadRendererId));
  auto* pool = static_cast<IconQuadRendererPool*>(layout.FindRendererEntry(kIconQuadRendererId));
  ASSERT_NE(pool, nullptr);
  const size_t pooled = pool->GetPooledCount();
  // Moved icons: renderers and buffers of earlier frames carry the new
  // positions.
  icons[0].position[0] = 70.0;
  for (int frame = 0; frame < 3; ++frame) {
    const std::vector<uint8_t> image = FrameOf(draw, kTransparent, &layout);
    ASSERT_EQ(3u, drawn.size());
    for (const auto& d : drawn) EXPECT_NE(std::find(seen.begin(), seen.end(), d), seen.end()) << "frame " << frame;
    ExpectNear({255, 255, 255, 255}, Pixel(image, 70, 20));
    ExpectNear({0, 0, 0, 0}, Pixel(image, 20, 20));
    ExpectNear({255, 255, 255, 255}, Pixel(image, 60, 30));
  }
  EXPECT_EQ(pooled, pool->GetPooledCount());
}

// Icons drawn with a cache: an unchanged icon under an unchanged camera
// queues the very renderer of the last frame; a changed icon, or any icon
// after the camera moved, is built again and shows where it now is. A
// renderer that the render side still holds is never rewritten: the
// changed icon gets another one.
TEST_F(IconQuadGlTest, CachedIconsQueueTheirLastRendererUntilTheIconOrTheCameraChanges) {
  vitrel::Texture* white = White();
  ASSERT_NE(white, nullptr);
  std::vector<IconDrawParam> icons = {Icon(white, 20, 20, 8), Icon(white, 60, 30, 12), Icon(white, 40, 70, 6)};
  IconQuadCache caches[3];
  for (size_t i = 0; i < icons.size(); ++i) {
    // Placed relative to the camera.
    icons[i].kind = 1;
    icons[i].cache = &caches[i];
  }
  vitrel::LayoutParameter layout(&framework_);
  std::vector<const vitrel::Renderer*> drawn;
  auto draw = [&](vitrel::LayoutParameter* l) {
    drawn.clear();
    for (IconDrawParam& icon : icons) ASSERT_TRUE(DrawIcon(&posture_, l, &icon));
    vitrel::RefQueue<vitrel::Renderer>* queue = l->GetQueue(1);
    for (size_t i = 0; i < queue->Size(); ++i) drawn.push_back(queue->GetAt(i));
  };
  FrameOf(draw, kTransparent, &layout);
  ASSERT_EQ(3u, drawn.size());
  const std::vector<const vitrel::Renderer*> first = drawn;
  for (const IconQuadCache& cache : caches) EXPECT_FALSE(cache.empty());

  std::vector<uint8_t> image = FrameOf(draw, kTransparent, &layout);
  EXPECT_EQ(first, drawn);
  ExpectNear({255, 255, 255, 255}, Pixel(image, 20, 20));

  // The first icon moves while the render side still holds its renderer.
  SmartPtr<vitrel::Renderer> inFlight(const_cast<vitrel::Renderer*>(first[0]));
  icons[0].position[0] = 70.0;
  image = FrameOf(draw, kTransparent, &layout);
  ASSERT_EQ(3u, drawn.size());
  EXPECT_NE(first[0], drawn[0]);
  EXPECT_EQ(first[1], drawn[1]);
  EXPECT_EQ(first[2], drawn[2]);
  ExpectNear({255, 255, 255, 255}, Pixel(image, 70, 20));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 20, 20));
  inFlight.Reset();

  // The camera moves: every icon is built again, 10 pixels to the left.
  posture_.cameraX = 10.0;
  image = FrameOf(draw, kTransparent, &layout);
  ExpectNear({255, 255, 255, 255}, Pixel(image, 60, 20));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 70, 20));
  ExpectNear({255, 255, 255, 255}, Pixel(image, 50, 30));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 64, 30));
  ExpectNear({255, 255, 255, 255}, Pixel(image, 30, 70));
}

// The plane image covers the viewport: the foreground over the background
// by the foreground's alpha, opaque. Its texture coordinates run u from the
// top of the viewport to its bottom and v from its left to its right.
TEST_F(IconQuadGlTest, PlaneImagesLayTheForegroundOverTheBackground) {
  // Foreground: u = 0 opaque red, u = 1 transparent; background blue.
  vitrel::Texture* foreground = MakeTexture(2, 1, {255, 0, 0, 255, 0, 255, 0, 0});
  vitrel::Texture* background =
      MakeTexture(2, 2, std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255});
  ASSERT_NE(foreground, nullptr);
  ASSERT_NE(background, nullptr);
  vitrel::CommandToken key;
  bool queued = false;
  const std::vector<uint8_t> image = FrameOf(
      [&](vitrel::LayoutParameter* layout) {
        EXPECT_FALSE(DrawPlaneImage(layout, key, nullptr, foreground));
        EXPECT_FALSE(DrawPlaneImage(layout, key, background, nullptr));
        queued = DrawPlaneImage(layout, key, background, foreground);
      },
      kTransparent);
  ASSERT_TRUE(queued);
  ExpectNear({255, 0, 0, 255}, Pixel(image, 48, 10));
  ExpectNear({255, 0, 0, 255}, Pixel(image, 10, 20));
  ExpectNear({0, 0, 255, 255}, Pixel(image, 48, 85));
  ExpectNear({0, 0, 255, 255}, Pixel(image, 85, 75));
}

// The radar-wave icon: its texture inside the sector, the second texture
// as the highlight; outside the sector nothing is drawn.
TEST_F(IconQuadGlTest, DualTextureIconsDrawOnlyTheirSector) {
  vitrel::Texture* white = White();
  vitrel::Texture* black =
      MakeTexture(2, 2, std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  ASSERT_NE(white, nullptr);
  ASSERT_NE(black, nullptr);
  DualTextureIconParam param;
  param.icon = Icon(white, 48, 48, 64);
  param.icon.preMulAlpha = false;
  param.secondTexture = black;
  // Heading 0 (towards the icon's top), a quarter opening, no soft edge.
  const float values[8] = {1, 0, 0, 1, 0, 90, 0, 0};
  memcpy(param.shaderValues, values, sizeof values);
  bool queued = false;
  const std::vector<uint8_t> image = FrameOf(
      [&](vitrel::LayoutParameter* layout) {
        DualTextureIconParam missing = param;
        missing.secondTexture = nullptr;
        EXPECT_FALSE(DrawDualTextureIcon(&posture_, layout, &missing));
        queued = DrawDualTextureIcon(&posture_, layout, &param);
      },
      kTransparent);
  ASSERT_TRUE(queued);
  {
    SCOPED_TRACE("inside the sector");
    ExpectNear({255, 255, 255, 255}, Pixel(image, 48, 24));
  }
  {
    SCOPED_TRACE("behind it");
    ExpectNear({0, 0, 0, 0}, Pixel(image, 48, 72));
  }
  {
    SCOPED_TRACE("beside it");
    ExpectNear({0, 0, 0, 0}, Pixel(image, 24, 48));
  }
}

// A globe camera 1000 m above (0, 0) looking straight down, north up, one
// metre a pixel.
class GlobePosture : public ScreenPosture {
 public:
  explicit GlobePosture(int32_t size) : ScreenPosture(size), size_(size) {}
  bool getGlobeCamera(GlobeCamera& out) const override {
    out.eye[0] = 0.0;
    out.eye[1] = 6378137.0 + 1000.0;
    out.eye[2] = 0.0;
    for (float& v : out.viewProjection) v = 0.0f;
    out.viewProjection[0] = 2.0f / static_cast<float>(size_);  // east to screen x
    out.viewProjection[9] = 2.0f / static_cast<float>(size_);  // north to screen up
    out.viewProjection[15] = 1.0f;
    out.sizeFactor = sizeFactor;
    return true;
  }
  float sizeFactor = 1.0f;

 private:
  int32_t size_;
};

// Globe positions sit on the earth sphere: billboard type 0 as a screen
// quad around the projected point, the flat type in the point's local
// surface frame (x east, y south); the far side of the globe and a posture
// without a globe camera draw nothing.
TEST_F(IconQuadGlTest, GlobeIconsSitOnTheSphere) {
  vitrel::Texture* white = White();
  ASSERT_NE(white, nullptr);
  GlobePosture globe(kSize);
  auto onGlobe = [&](double lon, double lat, int32_t billboard, float w, float h) {
    IconDrawParam p = Icon(white, lon, lat, w);
    p.size[1] = h;
    p.onGlobe = true;
    p.billboardType = billboard;
    p.preMulAlpha = false;
    return p;
  };
  // 24 m east of (0, 0).
  const double east = asin(24.0 / 6378137.0) / 0.017453292519943;
  bool facing = false, flat = false;
  const std::vector<uint8_t> image = FrameOf(
      [&](vitrel::LayoutParameter* layout) {
        IconDrawParam noCamera = onGlobe(0, 0, kIconBillboardFacing, 16, 16);
        EXPECT_FALSE(DrawIcon(&posture_, layout, &noCamera));
        IconDrawParam farSide = onGlobe(180, 0, kIconBillboardFacing, 16, 16);
        EXPECT_FALSE(DrawIcon(&globe, layout, &farSide));
        IconDrawParam screen = onGlobe(0, 0, kIconBillboardFacing, 16, 16);
        facing = DrawIcon(&globe, layout, &screen);
        // 24 m wide (east-west), 8 m tall (north-south).
        IconDrawParam lying = onGlobe(east, 0, kIconBillboardFlat, 24, 8);
        flat = DrawIcon(&globe, layout, &lying);
      },
      kTransparent);
  ASSERT_TRUE(facing);
  ASSERT_TRUE(flat);
  ExpectNear({255, 255, 255, 255}, Pixel(image, 48, 48));
  ExpectNear({255, 255, 255, 255}, Pixel(image, 42, 54));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 48, 60));
  // The flat icon spans east-west and is short north-south.
  ExpectNear({255, 255, 255, 255}, Pixel(image, 82, 48));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 72, 54));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 86, 48));
}

}  // namespace
}  // namespace veld
