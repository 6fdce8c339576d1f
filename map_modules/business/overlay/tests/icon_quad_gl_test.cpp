// Icon quads drawn by a real pipeline frame on a headless OpenGL ES 3
// context: the blend factor of premultiplied textures, the alpha-only
// marking copy, the custom anchor, and a frame of the six billboard types
// compared with its reference image.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "map_modules/business/overlay/icon_quad.h"
#include "map_modules/business/overlay/map_overlay_texture_cache.h"
#include "map_modules/business/overlay/overlay_render_setup.h"
#include "map_modules/business/overlay/tests/overlay_texture_test_support.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout_parameter.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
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
  // The size is the edge of the square surface in pixels.
  explicit ScreenPosture(int32_t size) : size_(size) {}
  float getMapAngle() const override { return 0.0f; }
  float getCameraPitch() const override { return pitch; }
  void getCameraPosition(double& x, double& y, double& z) const override { x = y = z = 0.0; }
  // Height is ignored and no point is refused, so an icon position is the pixel it lands on.
  bool worldToScreen(double x, double y, double, float& sx, float& sy) const override {
    sx = static_cast<float>(x);
    sy = static_cast<float>(y);
    return true;
  }
  float pixelsToWorld(float pixels) const override { return pixels; }
  float pixelsToWorldAt(float pixels, float) const override { return pixels; }
  // The vertical pair is given as size, then 0, which turns y downward to agree with worldToScreen
  // and with the top-first rows of Frame. The depth range leaves room on both sides of the map
  // plane for tilted quads.
  void getViewProjectionMatrix(float out[16]) const override {
    MakeOrthoMatrix(out, 0.0f, static_cast<float>(size_), static_cast<float>(size_), 0.0f, -100.0f, 100.0f);
  }
  void getScreenSize(float& w, float& h) const override { w = h = static_cast<float>(size_); }

  // Public so that a test can tilt the view between frames.
  float pitch = 0.0f;

 private:
  int32_t size_;
};

// Gives each test its own headless context, render system and framework. A test makes textures,
// describes icons with Icon, draws them with Frame and probes the returned image with Pixel and
// ExpectNear; the fixture keeps the textures and releases them at the end.
class IconQuadGlTest : public ::testing::Test {
 protected:
  // The test positions rely on this size: the billboard grid has 3 columns of 32 and 2 rows of 48
  // pixels, each adding up to 96.
  static constexpr int32_t kSize = 96;

  // The technique library goes into the render manager of the render system, so the system must
  // exist first. A failed assertion leaves early, which TearDown has to cope with.
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
  }
  // Textures go first, while the render system that created them is still alive, and the framework
  // lets go of the system before it is destroyed. The test on rs_ covers a SetUp that failed
  // before creating it.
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
    // The texel vector must hold w * h * 4 bytes. A failed Create is only recorded, so the texture
    // still reaches textures_ and is released.
    EXPECT_EQ(t->Create(vitrel::TextureDesc(w, h, vitrel::kFormatCodeRGBA8), texels.data()), 0);
    // Nearest texels without mipmaps, clamped.
    vitrel::SamplerDesc sampler;
    sampler.filter = 8;
    sampler.wrap_s = sampler.wrap_t = 3;
    t->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
    textures_.push_back(t);
    return t;
  }
  // 2 x 2 texels of 4 bytes make the 16 values. Opaque white leaves the blending as the only thing
  // that shapes the result.
  vitrel::Texture* White() { return MakeTexture(2, 2, std::vector<uint8_t>(16, 255)); }

  // Draws the icons in one frame over `clear` and reads the surface back,
  // top row first.
  std::vector<uint8_t> Frame(std::vector<IconDrawParam>* icons, const float (&clear)[4]) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    // One queue serves both arguments, so a renderer ends up in it whichever of the two it is
    // meant for.
    layout.SetQueues(&queue, &queue);
    // DrawIcon gets the caller's own record and may change it; the anchor test reads such a change
    // after the frame.
    for (IconDrawParam& icon : *icons) EXPECT_TRUE(DrawIcon(&posture_, &layout, &icon));
    auto* pipeline = new vitrel::RenderPipeline(&framework_, false);
    pipeline->SetRenderSystem(rs_.Get());
    for (int c = 0; c < 4; ++c) pipeline->GetSettings().clear_color[c] = clear[c];
    pipeline->Build();
    auto* camera = new vitrel::Camera(0);
    vitrel::CameraViewport viewport;
    viewport.width = kSize;
    viewport.height = kSize;
    camera->SetViewport(viewport);
    camera->SetPerspective(0.785f, 1.0f, 1.0f, 100.0f);
    for (size_t i = 0; i < queue.Size(); ++i) pipeline->AddRenderer(queue.GetAt(i));
    pipeline->Layout(camera);
    pipeline->Prepare();
    pipeline->Render();
    // The pixels are read while pipeline and queue still hold what the frame was drawn with.
    const std::vector<uint8_t> bottomUp = egl_.ReadPixels();
    queue.Clear();
    // Pipeline and camera are given back through Release, not delete.
    pipeline->Release();
    camera->Release();
    std::vector<uint8_t> image(bottomUp.size());
    const size_t row = static_cast<size_t>(kSize) * 4;
    // Row 0 of the result comes from row 95 of the surface, each row being 96 * 4 = 384 bytes.
    // When the read returned another size nothing is copied: an empty read gives an empty image,
    // which tests can assert on.
    for (int32_t y = 0; y < kSize && bottomUp.size() == row * kSize; ++y) {
      memcpy(image.data() + static_cast<size_t>(y) * row, bottomUp.data() + static_cast<size_t>(kSize - 1 - y) * row,
             row);
    }
    return image;
  }

  // Pixel (24, 24) starts at byte (24 * 96 + 24) * 4 = 9312. There is no bounds check, so the
  // image must be complete.
  static std::vector<int> Pixel(const std::vector<uint8_t>& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }
  // The default tolerance absorbs rounding: half of 255 is 127.5 and may be stored as 127 or 128.
  static void ExpectNear(const std::vector<int>& expected, const std::vector<int>& actual, int tolerance = 2) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(expected[c], actual[c], tolerance)
          << "channel " << c << ": " << actual[0] << " " << actual[1] << " " << actual[2] << " " << actual[3];
    }
  }
  // Fills altTexture, which takes a bare render texture; the cache test passes null and sets
  // texture itself. The position is where the icon's anchor goes.
  IconDrawParam Icon(vitrel::Texture* texture, double x, double y, float size) {
    IconDrawParam p;
    p.kind = 0;
    p.position[0] = x;
    p.position[1] = y;
    p.size[0] = p.size[1] = size;
    p.altTexture = texture;
    return p;
  }

  // Declared before rs_ and so destroyed after it, which keeps the context alive for the render
  // system.
  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  ScreenPosture posture_{kSize};
  std::vector<vitrel::Texture*> textures_;
};

// Clearing to zero makes each pixel value the contribution of the icon alone.
const float kTransparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Half-transparent white tells the two blend modes apart by alpha. With source factor one, a
// premultiplied 0.5 arrives unchanged in all four channels, which is 128.
TEST_F(IconQuadGlTest, PremultipliedTexturesBlendWithSourceFactorOne) {
  vitrel::Texture* white = White();
  ASSERT_NE(white, nullptr);
  std::vector<IconDrawParam> icons = {Icon(white, 24, 24, 16)};
  icons[0].alpha = 0.5f;
  const std::vector<uint8_t> premultiplied = Frame(&icons, kTransparent);
  ASSERT_EQ(premultiplied.size(), static_cast<size_t>(kSize * kSize * 4));
  ExpectNear({128, 128, 128, 128}, Pixel(premultiplied, 24, 24));
  // This pixel is 16 to the right of the icon's position, just past a 16-pixel icon, and keeps the
  // clear colour.
  ExpectNear({0, 0, 0, 0}, Pixel(premultiplied, 40, 24));
  // Straight alpha: the source alpha is the factor of every channel.
  icons = {Icon(white, 24, 24, 16)};
  icons[0].alpha = 0.5f;
  icons[0].preMulAlpha = false;
  // Alpha is multiplied by itself here, 0.5 * 0.5 = 0.25 or 64, while white times 0.5 still gives
  // 128.
  ExpectNear({128, 128, 128, 64}, Pixel(Frame(&icons, kTransparent), 24, 24));
}

// The clear colour is 51, 102, 153 in bytes with alpha 0. Under the icon only alpha may move, to
// 128 for an alpha of 0.5; away from it all four channels stay.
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
  // One renderer per icon in call order, so index 0 is the plain icon and index 1 the marking
  // copy.
  ASSERT_EQ(2u, queue.Size());
  const vitrel::DepthStencilDesc& keep = queue.GetAt(0)->GetStateDescr().GetDepthStencilDesc();
  const vitrel::DepthStencilDesc& marks = queue.GetAt(1)->GetStateDescr().GetDepthStencilDesc();
  // Both faces are checked, so the mark does not depend on which way the quad is wound.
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
  // The depth flag turns on writing alone: the depth test stays off, and the plain icon, which
  // lacks the flag, writes no depth.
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

// Ratios outside 0 to 1 are clamped, so (1.4, -0.3) acts as (1, 0), the top right corner.
TEST_F(IconQuadGlTest, ACustomAnchorBeyondTheIconIsTheTopRightAnchor) {
  vitrel::Texture* white = White();
  ASSERT_NE(white, nullptr);
  std::vector<IconDrawParam> custom = {Icon(white, 48, 48, 20)};
  custom[0].anchorType = kMapOverlayIconAnchorCustom;
  custom[0].anchorRatio[0] = 1.4f;
  custom[0].anchorRatio[1] = -0.3f;
  const std::vector<uint8_t> a = Frame(&custom, kTransparent);
  // The clamped ratio is written back into the record that was drawn.
  EXPECT_EQ(1.0f, custom[0].anchorRatio[0]);
  EXPECT_EQ(0.0f, custom[0].anchorRatio[1]);
  std::vector<IconDrawParam> right = {Icon(white, 48, 48, 20)};
  right[0].anchorType = kMapOverlayIconAnchorTopRight;
  const std::vector<uint8_t> b = Frame(&right, kTransparent);
  ASSERT_EQ(a.size(), b.size());
  // Both frames must agree byte for byte; no tolerance is needed because the same quad is drawn
  // twice.
  EXPECT_TRUE(a == b);
  // The icon lies left of and below the anchor.
  ExpectNear({255, 255, 255, 255}, Pixel(a, 38, 58));
  // With the anchor at (48, 48) and a size of 20 the quad spans x 28 to 48 and y 48 to 68. So x 58
  // lies past its right edge, and y 40 on the next line lies above its top.
  ExpectNear({0, 0, 0, 0}, Pixel(a, 58, 58));
  ExpectNear({0, 0, 0, 0}, Pixel(a, 38, 40));
}

// An icon texture of the view's cache, uploaded through a resource queue
// and created on the render side, is what the quad samples.
TEST_F(IconQuadGlTest, CachedTexturesDrawOnceTheirUploadWasCreated) {
  CMapOverLayTextureCache cache(rs_.Get(), 50);
  // 8 x 8 texels of one opaque colour. Three different channel values make a swapped channel order
  // show up.
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200;
    rgba[i + 1] = 40;
    rgba[i + 2] = 90;
    rgba[i + 3] = 255;
  }
  OverlayTextureParam param = overlaytest::RgbaParam(3, rgba, 8, 8);
  param.isRepeat = false;
  // A successful create answers with the texture's own key, which findTexture then takes.
  ASSERT_EQ(3, cache.createTexture(param, 0));
  vitrel::SmartPtr<IOverlayTexture> texture = cache.findTexture(3);
  ASSERT_TRUE(texture);
  vitrel::ResourceQueue queue(&framework_, false);
  // Upload, Flush and Process must run in this order before the frame, since the upload only puts
  // work on the queue and the texture is created when the queue is processed.
  ASSERT_TRUE(static_cast<CMapOverlayTexture*>(texture.Get())->uploadTexture(&queue));
  queue.Flush();
  ASSERT_TRUE(queue.Process(1000));
  // Without an alternative texture, the expected colour can only come from the cached one.
  std::vector<IconDrawParam> icons = {Icon(nullptr, 24, 24, 16)};
  icons[0].texture = texture.Get();
  // The texels are opaque, so straight alpha multiplies by 1 and the pixel equals the texel.
  icons[0].preMulAlpha = false;
  const std::vector<uint8_t> image = Frame(&icons, kTransparent);
  ASSERT_FALSE(image.empty());
  ExpectNear({200, 40, 90, 255}, Pixel(image, 24, 24));
  ExpectNear({0, 0, 0, 0}, Pixel(image, 50, 50));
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
      // Red is set top-left and bottom-right, green in the whole right half, blue only
      // bottom-left. Bottom-right thus has red and green, which shows as yellow.
      t[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
      t[1] = (right && !bottom) || (right && bottom) ? 255 : 0;
      t[2] = (!right && bottom) ? 255 : 0;
      t[3] = 255;
    }
  }
  vitrel::Texture* quadrants = MakeTexture(16, 16, texels);
  ASSERT_NE(quadrants, nullptr);
  // Tilts the view so that a quad that follows the camera pitch differs from one that does not.
  posture_.pitch = 50.0f;
  std::vector<IconDrawParam> icons;
  for (int type = 0; type < 6; ++type) {
    // Integer division picks the cell: type 4 is column 1, row 1, at (48, 72).
    IconDrawParam p = Icon(quadrants, 16 + (type % 3) * 32, 24 + (type / 3) * 48, 22);
    p.billboardType = type;
    // Even types stand on their position and odd ones are centred on it, so one frame covers both
    // anchors.
    p.anchorType = type % 2 == 0 ? kMapOverlayIconAnchorBottomCenter : kMapOverlayIconAnchorCenter;
    p.extent[0] = p.extent[1] = 22;
    p.tiltAngle = -40.0f;
    p.rotateAngle = 30.0f;
    p.rotateAngle2 = 20.0f;
    // The origin is kept 6 pixels left of and below the position, so that a type using it looks
    // different from one using the position.
    p.origin[0] = p.position[0] - 6;
    p.origin[1] = p.position[1] + 6;
    icons.push_back(p);
  }
  // A copy by value, so adding to the vector, which may move its storage, does not affect it.
  IconDrawParam ghost = icons[0];
  ghost.position[0] += 10;
  ghost.position[1] += 14;
  ghost.alpha = 0.35f;
  icons.push_back(ghost);
  // Icon 5 is at (80, 72), which puts the copy at (80, 94), close to the lower edge of the
  // surface.
  IconDrawParam mark = icons[5];
  mark.position[1] += 22;
  mark.flags |= kIconFlagStencilMark;
  icons.push_back(mark);
  const float clear[4] = {0.95f, 0.95f, 0.95f, 1.0f};
  const std::vector<uint8_t> image = Frame(&icons, clear);
  // The comparison below takes the image as kSize by kSize, so a short read has to stop the test
  // here.
  ASSERT_EQ(image.size(), static_cast<size_t>(kSize * kSize * 4));
  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kSize, kSize, std::string(OVERLAY_TEST_DATA_DIR) + "/icon_billboard_frame.png", 8, 0.01,
      std::string(OVERLAY_TEST_OUTPUT_DIR) + "/icon_billboard_frame_diff.png", &matches);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

}  // namespace
}  // namespace veld
