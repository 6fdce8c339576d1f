// The sky, heat-map and navigation-marker renderers drawn through the
// renderer library's techniques on a headless OpenGL ES 3 context: each
// renderer's bindings reach the uniforms of its technique's program (a
// value bound to the wrong member shows in the pixels read back), the sky
// flag picks the static sky's program, and the heat map draws nothing for a
// grid below 2 x 2 while a valid grid reads back no undefined value from a
// float target.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/generated_technique.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_target.h"
#include "render/system/texture.h"
#include "techniques/materials/sky_heatmap_navi_renderers.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

constexpr int kRnSize = 16;
constexpr float kRnClear = 0.25f;
// The float target's format code (RGBA32F).
constexpr uint32_t kRnFormatRgba32F = 0x100204;

struct RnPixel {
  float r, g, b, a;
};

// The pixel centre `i` in clip space.
double RnCentre(int i) { return (i + 0.5) / kRnSize * 2.0 - 1.0; }

// One context, render system and pair of targets (RGBA8, RGBA32F) for the
// suite; renderers draw through Renderer::Render as the frame does.
class RendererTechniquesGlTest : public ::testing::Test {
 protected:
  struct Context {
    devkit::HeadlessEgl egl;
    SmartPtr<OGLRenderSystem> rs;
    SmartPtr<RenderTarget> bytes;
    SmartPtr<RenderTarget> floats;
    ~Context() {
      bytes.Reset();
      floats.Reset();
      if (rs) rs->Destroy();
    }
  };

  static void SetUpTestSuite() {
    context_ = std::make_unique<Context>();
    Context& c = *context_;
    if (!gl_test::OpenGles3RenderSystem(&c.egl, kRnSize, &c.rs)) return;
    if (!InstallTechniqueLibrary(c.rs->GetRenderManager(), CreateRendererTechniqueLibrary())) return;
    c.bytes = gl_test::CreateSquareTarget(c.rs.Get(), kRnSize);
    c.floats = SmartPtr<RenderTarget>::Adopt(c.rs->CreateRenderTarget());
    RenderTargetAttach attach;
    attach.width = kRnSize;
    attach.height = kRnSize;
    attach.format = kRnFormatRgba32F;
    if (c.floats && c.floats->Create(&attach, 1, 10) != 0) c.floats.Reset();
    opened_ = c.bytes && c.floats;
  }
  static void TearDownTestSuite() { context_.reset(); }
  void SetUp() override {
    ASSERT_TRUE(opened_) << "no ES 3 context with both targets";
    parameter_.render_system = rs();
  }
  void TearDown() override {
    for (Texture* t : textures_) t->Release();
    textures_.clear();
  }

  static OGLRenderSystem* rs() { return context_->rs.Get(); }
  static RenderTarget* float_target() { return context_->floats.Get(); }

  // Initialises `r` and gives it `vertices` (components floats each) as
  // one stream drawn as a triangle strip.
  void Prepare(Renderer* r, const std::vector<float>& vertices, uint32_t components) {
    ASSERT_TRUE(r->Initialize(rs()));
    RenderGeometry* g = r->GetRenderCommand()->GetOrCreateRenderGeometry();
    VertexBuffer* vb = CreateVertexBufferResource(
        rs(), vertices.data(), static_cast<uint32_t>(vertices.size() * sizeof(float)), kBufferResidencyClientCopy, 10);
    ASSERT_NE(vb, nullptr);
    VertexBuffer* buffers[1] = {vb};
    const uint32_t strides[1] = {components * static_cast<uint32_t>(sizeof(float))};
    g->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
    vb->Release();
    const uint32_t count = static_cast<uint32_t>(vertices.size() / components);
    g->SetArrayRange(kPrimitiveTriangleStrip, 0, count - 2, 0);
  }
  // A `w` x `h` RGBA8 texture; the test keeps a reference until it ends.
  Texture* MakeTexture(int w, int h, const std::vector<uint8_t>& rgba) {
    Texture* t = rs()->CreateTexture();
    EXPECT_EQ(t->Create(TextureDesc(static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0x100814), rgba.data()), 0);
    textures_.push_back(t);
    return t;
  }
  // The own textures of the draw: the pixel stage's slots, then the vertex
  // stage's.
  static void SetTextures(Renderer* r, const std::vector<Texture*>& textures) {
    r->GetRenderCommand()->GetOrCreateRenderGeometry()->SetPartTextures(textures.data(),
                                                                        static_cast<uint32_t>(textures.size()), 0);
  }

  // Clears the target (RGBA8 or float) to kRnClear, draws `r` and reads the
  // target back as floats (bytes / 255 for RGBA8), bottom row first.
  std::vector<RnPixel> Draw(Renderer* r, bool float_target = false) {
    RenderTarget* target = float_target ? context_->floats.Get() : context_->bytes.Get();
    EXPECT_TRUE(rs()->PushRenderTarget(target));
    Viewport vp;
    vp.width = kRnSize;
    vp.height = kRnSize;
    rs()->SetViewport(vp);
    rs()->Clear(kClearColor, Vector4f{kRnClear, kRnClear, kRnClear, kRnClear}, 0, 1.0f);
    {
      egl_test::LogCollector log;
      r->Render(&parameter_);
      for (const auto& line : log.Lines()) ADD_FAILURE() << line.level << " " << line.tag << ": " << line.text;
    }
    std::vector<RnPixel> out(static_cast<size_t>(kRnSize) * kRnSize);
    if (float_target) {
      glReadPixels(0, 0, kRnSize, kRnSize, GL_RGBA, GL_FLOAT, out.data());
    } else {
      std::vector<uint8_t> bytes(out.size() * 4);
      glReadPixels(0, 0, kRnSize, kRnSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
      for (size_t i = 0; i < out.size(); ++i) {
        out[i] = {bytes[i * 4] / 255.0f, bytes[i * 4 + 1] / 255.0f, bytes[i * 4 + 2] / 255.0f,
                  bytes[i * 4 + 3] / 255.0f};
      }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    rs()->PopRenderTarget(target);
    return out;
  }
  static const RnPixel& At(const std::vector<RnPixel>& p, int x, int y) {
    return p[static_cast<size_t>(y) * kRnSize + x];
  }
  static bool IsClear(const RnPixel& p) {
    return fabs(p.r - kRnClear) < 0.003 && fabs(p.g - kRnClear) < 0.003 && fabs(p.b - kRnClear) < 0.003 &&
           fabs(p.a - kRnClear) < 0.003;
  }
  static RnPixel Rgba(double r, double g, double b, double a) {
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)};
  }
  static void ExpectNear(const RnPixel& got, const RnPixel& want, double tolerance = 2.0 / 255.0) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
    EXPECT_NEAR(got.a, want.a, tolerance);
  }

  // `source` drawn over the cleared target with the alpha blend of the
  // techniques' passes (source alpha, one minus source alpha, for colour and
  // alpha alike).
  static RnPixel OverClear(const RnPixel& source) {
    const double a = source.a, keep = kRnClear * (1.0 - a);
    return Rgba(source.r * a + keep, source.g * a + keep, source.b * a + keep, a * a + keep);
  }

  // The full-target quad at height z, three floats a vertex.
  static std::vector<float> Quad(float z = 0.0f) { return {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z}; }

  RenderDrawParameter parameter_;
  std::vector<Texture*> textures_;

 private:
  static inline std::unique_ptr<Context> context_;
  static inline bool opened_ = false;
};

// TECH_SKY with identity matrices: the ray is the clip position, so the
// lower half (rays below the horizon) is discarded and the upper half is
// opaque sky. With the flag set before Initialize the renderer draws
// TECH_STATICSKY instead: the panorama's colour over every pixel, none
// discarded.
TEST_F(RendererTechniquesGlTest, SkyDrawsTheAnimatedOrTheStaticSky) {
  SmartPtr<SkyMaterialRenderer> sky = MakeSmart<SkyMaterialRenderer>();
  Prepare(sky.Get(), Quad(), 3);
  const float sun[4] = {0.0f, 0.3f, 1.0f, 1.0f};
  memcpy(sky->GetSkyParam()->sun, sun, sizeof sun);
  const std::vector<RnPixel> animated = Draw(sky.Get());
  int drawn = 0;
  for (int y = 0; y < kRnSize; ++y) {
    for (int x = 0; x < kRnSize; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const RnPixel& p = At(animated, x, y);
      if (y < kRnSize / 2) {
        EXPECT_TRUE(IsClear(p));
      } else {
        EXPECT_FLOAT_EQ(p.a, 1.0f);
        drawn += !IsClear(p);
      }
    }
  }
  EXPECT_EQ(drawn, kRnSize * kRnSize / 2);

  SmartPtr<SkyMaterialRenderer> still = MakeSmart<SkyMaterialRenderer>();
  still->SetStaticSky(1);
  Prepare(still.Get(), Quad(), 3);
  Texture* panorama = MakeTexture(1, 1, {40, 120, 200, 255});
  SetTextures(still.Get(), {panorama});
  const std::vector<RnPixel> fixed = Draw(still.Get());
  for (const RnPixel& p : fixed) ExpectNear(p, {40 / 255.0f, 120 / 255.0f, 200 / 255.0f, 1.0f});
}

// The static sky looking down -z, where the panorama's u wraps from 1 to 0,
// its seam moved off the middle of the target so that it splits a 2 x 2
// pixel block. Level 0 of the panorama is green, every smaller level red:
// the magnified panorama reads level 0 at every pixel, the seam included.
TEST_F(RendererTechniquesGlTest, TheStaticSkyReadsOneMipLevelAcrossThePanoramaSeam) {
  SmartPtr<SkyMaterialRenderer> still = MakeSmart<SkyMaterialRenderer>();
  still->SetStaticSky(1);
  Prepare(still.Get(), Quad(-1.0f), 3);
  // The ray's x takes -0.15 of its z (-1): the seam lies at clip x -0.15,
  // between pixel columns 6 and 7.
  SkyMaterialParam* param = still->GetSkyParam();
  param->view_matrix[2] = -0.15f;
  constexpr int kWidth = 32, kHeight = 16, kLevels = 5;
  std::vector<uint8_t> levels;
  for (int level = 0; level <= kLevels; ++level) {
    const int w = std::max(kWidth >> level, 1), h = std::max(kHeight >> level, 1);
    const uint8_t texel[4] = {static_cast<uint8_t>(level == 0 ? 0 : 255), static_cast<uint8_t>(level == 0 ? 255 : 0), 0,
                              255};
    for (int n = 0; n < w * h; ++n) levels.insert(levels.end(), texel, texel + 4);
  }
  Texture* panorama = rs()->CreateTexture();
  TextureDesc desc(kWidth, kHeight, 0x100814);
  desc.usage |= TextureDesc::kUsageMipmaps;
  desc.level_count = kLevels;
  ASSERT_EQ(panorama->Create(desc, levels.data()), 0);
  textures_.push_back(panorama);
  SetTextures(still.Get(), {panorama});
  const std::vector<RnPixel> image = Draw(still.Get());
  for (int y = 0; y < kRnSize; ++y) {
    for (int x = 0; x < kRnSize; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      ExpectNear(At(image, x, y), {0.0f, 1.0f, 0.0f, 1.0f});
    }
  }
}

double RnToneMap(double c) { return c > 0.99 ? 1 - exp(-2.3 * c) : c; }

// The exploration ring with distinct radii and colours: the hole inside
// the inner radius and everything beyond the ring radius stay clear; the
// ring's brightness rises to the middle radius and falls to the rim, over
// the base colour. The renderer sets no blend state of its own: the
// technique's pass blends the semi-transparent ring over the background.
TEST_F(RendererTechniquesGlTest, ExploreRingDrawsWithItsRadiiAndColours) {
  SmartPtr<NaviExploreMaterialRenderer> ring = MakeSmart<NaviExploreMaterialRenderer>(nullptr);
  Prepare(ring.Get(), Quad(), 3);
  Texture* noise = MakeTexture(1, 1, {128, 128, 128, 255});
  SetTextures(ring.Get(), {noise});
  NaviExploreMaterialParam* p = ring->GetExploreParam();
  p->ring_radius = 0.9f;
  p->inner_radius = 0.3f;
  p->middle_radius = 0.6f;
  p->animation_alpha = 0.8f;
  p->wave_ratio = 0.0f;  // a round inner edge
  const float highlight[4] = {0.6f, 0.8f, 1.0f, 1.0f};
  const float base[4] = {0.2f, 0.1f, 0.05f, 0.0f};
  memcpy(p->highlight_color, highlight, sizeof highlight);
  memcpy(p->base_color, base, sizeof base);
  const std::vector<RnPixel> image = Draw(ring.Get());
  int in_ring = 0;
  for (int y = 0; y < kRnSize; ++y) {
    for (int x = 0; x < kRnSize; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const double px = RnCentre(x), py = RnCentre(y), dist = sqrt(px * px + py * py);
      if (fabs(dist - 0.3) < 1e-3 || fabs(dist - 0.9) < 1e-3) continue;
      if (dist < 0.3 || dist > 0.9) {
        EXPECT_TRUE(IsClear(At(image, x, y)));
        continue;
      }
      ++in_ring;
      double b;
      if (dist < 0.6) {
        b = (dist - 0.3) / 0.3;
      } else if (dist - 0.6 < 0.05) {
        b = 1 - 0.55 * std::min(1.0, (dist - 0.6) / 0.05);
      } else {
        b = 0.45 * (1 - (dist - 0.6) / 0.3);
      }
      const double k = 0.8 * b;
      ExpectNear(At(image, x, y),
                 OverClear(Rgba(RnToneMap(0.6 * k + 0.2), RnToneMap(0.8 * k + 0.1), RnToneMap(1.0 * k + 0.05), k)));
    }
  }
  EXPECT_GT(in_ring, 40);
}

// The shield seen from below (camera direction -z) over a quad at z = -0.3:
// with the fresh height 0.18 the quad lies under the cut-off and writes
// transparent black everywhere (the cap included: the cut-off comes before
// the discards), which the pass's alpha blend leaves as the background;
// with height 0.5 the same quad draws its dome band, less the cap around
// the camera direction, which is discarded.
TEST_F(RendererTechniquesGlTest, ShieldHeightDecidesTheCutOff) {
  SmartPtr<NaviShieldMaterialRenderer> shield = MakeSmart<NaviShieldMaterialRenderer>(nullptr);
  Prepare(shield.Get(), Quad(-0.3f), 3);
  Texture* grey = MakeTexture(1, 1, {128, 128, 128, 255});
  SetTextures(shield.Get(), {grey, grey, grey});
  NaviShieldMaterialParam* p = shield->GetShieldParam();
  const float camera[4] = {0.0f, 0.0f, -1.0f, 0.0f};
  const float main_color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  memcpy(p->camera_dir, camera, sizeof camera);
  memcpy(p->main_color, main_color, sizeof main_color);
  memcpy(p->highlight_color, main_color, sizeof main_color);
  p->inner_width = 0.2f;
  for (const RnPixel& px : Draw(shield.Get())) EXPECT_TRUE(IsClear(px));

  p->height = 0.5f;
  const std::vector<RnPixel> image = Draw(shield.Get());
  int drawn = 0;
  for (int y = 0; y < kRnSize; ++y) {
    for (int x = 0; x < kRnSize; ++x) {
      const double px = RnCentre(x), py = RnCentre(y);
      const double theta = atan2(sqrt(px * px + py * py), 0.3);
      const bool inside_cap = theta < 0.2 * M_PI / 2 - 1e-3;
      if (inside_cap) {
        EXPECT_TRUE(IsClear(At(image, x, y))) << x << ", " << y;
      } else if (theta > 0.2 * M_PI / 2 + 1e-3) {
        drawn += !IsClear(At(image, x, y));
      }
    }
  }
  EXPECT_GT(drawn, kRnSize * kRnSize / 2);
}

// A 2 x 2 grid over the target (box -1..1, no height) with one intensity
// everywhere: the ramp between the first two stops and the slope alpha,
// blended over the background by the technique's pass, every channel
// finite. A grid of fewer than two columns or rows
// (the fresh renderer's 0 x 0 included) draws nothing.
TEST_F(RendererTechniquesGlTest, HeatMapNeedsATwoByTwoGridAndReadsBackNoNaN) {
  SmartPtr<HeatMapMaterialRenderer> heat = MakeSmart<HeatMapMaterialRenderer>();
  Prepare(heat.Get(), {0, 1, 2, 3}, 1);
  Texture* intensity = MakeTexture(1, 1, {0, 0, 0, 128});
  SetTextures(heat.Get(), {intensity, intensity});
  HeatMapMaterialParam* p = heat->GetHeatMapParam();
  const float box[4] = {-1, -1, 1, 1};
  memcpy(p->position_box, box, sizeof box);
  const float stops[3][4] = {{1, 0, 0, 0.25f}, {0, 1, 0, 0.75f}, {0, 0, 1, 1.0f}};
  for (int i = 0; i < HeatMapMaterialParam::kGradientStops; ++i) memcpy(p->gradient[i], stops[std::min(i, 2)], 16);
  p->slope_alpha[0] = 0.2f;
  p->slope_alpha[1] = 0.8f;

  const struct { float columns, rows; } refused[] = {{0, 0}, {1, 2}, {2, 1}, {1.5f, 8}, {NAN, 2}};
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    p->heat_params[2] = c.columns;
    p->heat_params[3] = c.rows;
    for (const RnPixel& px : Draw(heat.Get(), true)) {
      EXPECT_EQ(px.r, kRnClear);
      EXPECT_EQ(px.a, kRnClear);
    }
  }

  p->heat_params[2] = 2;
  p->heat_params[3] = 2;
  const std::vector<RnPixel> image = Draw(heat.Get(), true);
  const double t = 128 / 255.0, f = (t - 0.25) / 0.5, a = 0.2 + 0.6 * t;
  for (const RnPixel& px : image) {
    ASSERT_TRUE(std::isfinite(px.r) && std::isfinite(px.g) && std::isfinite(px.b) && std::isfinite(px.a));
    ExpectNear(px, OverClear(Rgba(1 - f, f, 0, a)), 1e-3);
  }
}

// The heat map's technique reads two textures. A draw given only one of
// them draws nothing, and says so: the texture walk logs the slot it found
// empty and the render system records the texture error; with both bound
// the same renderer draws.
TEST_F(RendererTechniquesGlTest, ATechniqueWithTwoTexturesGivenOneDrawsNothingAndSaysSo) {
  constexpr int32_t kTextureError = 48;
  SmartPtr<HeatMapMaterialRenderer> heat = MakeSmart<HeatMapMaterialRenderer>();
  Prepare(heat.Get(), {0, 1, 2, 3}, 1);
  Texture* intensity = MakeTexture(1, 1, {0, 0, 0, 200});
  HeatMapMaterialParam* p = heat->GetHeatMapParam();
  const float box[4] = {-1, -1, 1, 1};
  memcpy(p->position_box, box, sizeof box);
  const float stop[4] = {1, 1, 1, 0.0f};
  for (int i = 0; i < HeatMapMaterialParam::kGradientStops; ++i) memcpy(p->gradient[i], stop, sizeof stop);
  p->slope_alpha[0] = 1.0f;
  p->slope_alpha[1] = 1.0f;
  p->heat_params[2] = 2;
  p->heat_params[3] = 2;

  SetTextures(heat.Get(), {intensity});
  RenderTarget* target = float_target();
  ASSERT_TRUE(rs()->PushRenderTarget(target));
  Viewport vp;
  vp.width = kRnSize;
  vp.height = kRnSize;
  rs()->SetViewport(vp);
  rs()->Clear(kClearColor, Vector4f{kRnClear, kRnClear, kRnClear, kRnClear}, 0, 1.0f);
  bool said = false;
  {
    egl_test::LogCollector log;
    heat->Render(&parameter_);
    for (const auto& line : log.Lines()) said = said || line.text.find("Texute not valid") != std::string::npos;
  }
  std::vector<RnPixel> image(static_cast<size_t>(kRnSize) * kRnSize);
  glReadPixels(0, 0, kRnSize, kRnSize, GL_RGBA, GL_FLOAT, image.data());
  rs()->PopRenderTarget(target);
  EXPECT_TRUE(said);
  EXPECT_EQ(rs()->GetLastErrorCode(), kTextureError);
  for (const RnPixel& px : image) ASSERT_TRUE(IsClear(px));

  SetTextures(heat.Get(), {intensity, intensity});
  int drawn = 0;
  for (const RnPixel& px : Draw(heat.Get(), true)) drawn += !IsClear(px);
  EXPECT_EQ(drawn, kRnSize * kRnSize);
}

}  // namespace
}  // namespace vitrel
