// The overview inset, fake shadow, light fence and gradient sector drawn on
// a headless OpenGL ES 3 context and read back against the stage formulas.
#include <math.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/effect_draw_fixture.h"
#include "techniques/tests/effect_shared_cases.h"

namespace vitrel {
namespace {

using gl_test::EffectDraw;
using gl_test::EffectDrawSuite;
using gl_test::ExpectFxPixel;
using gl_test::FxTexel;
using gl_test::kFxSize;

class OverlayEffectGlTest : public EffectDrawSuite<3> {};

// A 4 x 4 map image: texel (i, j) is (64 i, 64 j, 100, 255).
std::vector<uint8_t> OvMapImage() {
  std::vector<uint8_t> rgba;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i)
      rgba.insert(rgba.end(), {static_cast<uint8_t>(64 * i), static_cast<uint8_t>(64 * j), 100, 255});
  }
  return rgba;
}

// The map image at outTexcoord x g_validTex (nearest), in the window whose
// shape is the mask's alpha at the unscaled coordinate, times the fade:
// where the mask is 0 the map colour is still written, with alpha 0.
TEST_F(OverlayEffectGlTest, OverviewInsetShowsTheValidPartInTheMask) {
  ASSERT_NE(d().Use(renderer_tech::TECH_FBOEAGLEEYE), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Texture("g_texSampler", 0, 4, 4, OvMapImage());
  // Mask: left half opaque, right half transparent.
  d().Texture("g_SpecialBgTexSampler", 1, 2, 1, {0, 0, 0, 255, 0, 0, 0, 0});
  const struct { double valid, fade; } cases[] = {{1.0, 1.0}, {0.5, 1.0}, {1.0, 0.0}, {0.5, 0.4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "valid " << c.valid << " fade " << c.fade);
    d().Vec2("g_validTex", c.valid, c.valid);
    d().Float("g_fadealpha", c.fade);
    d().Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord")});
    for (int y = 0; y < kFxSize; ++y) {
      for (int x = 0; x < kFxSize; ++x) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const int i = static_cast<int>(floor(FxTexel(x) * c.valid * 4));
        const int j = static_cast<int>(floor(FxTexel(y) * c.valid * 4));
        const double shape = FxTexel(x) < 0.5 ? 1.0 : 0.0;
        ExpectFxPixel(d().Read(x, y), 64 * i / 255.0, 64 * j / 255.0, 100 / 255.0, c.fade * shape);
      }
    }
  }
}

// Black with opacity v^4 x g_shadowColor.w: 0.0625 w at v = 0.5, w at 1,
// 0 at 0 and below; the shadow colour's rgb is not used.
TEST_F(OverlayEffectGlTest, FakeShadowFadesWithTheFourthPower) {
  ASSERT_NE(d().Use(renderer_tech::TECH_FAKE_SHADOW), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Vec4("g_shadowColor", 0.9, 0.8, 0.7, 0.8);
  for (double v : {0.5, 1.0, 0.0, -0.5, 0.8}) {
    SCOPED_TRACE(v);
    ASSERT_NO_FATAL_FAILURE(d().Attrib("uv", 0.3, v));
    d().Draw({EffectDraw::Quad("position")});
    const double c = gl_test::FxClamp(v, 0, 1);
    ExpectFxPixel(d().Centre(), 0, 0, 0, c * c * c * c * 0.8);
    if (v == 0.5) ExpectFxPixel(d().Centre(), 0, 0, 0, 0.0625 * 0.8);
  }
  // Along a quad whose v runs 0 .. 1 from bottom to top.
  d().Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("uv")});
  for (int y = 0; y < kFxSize; ++y) {
    const double v = FxTexel(y);
    ExpectFxPixel(d().Read(3, y), 0, 0, 0, v * v * v * v * 0.8);
  }
}

TEST_F(OverlayEffectGlTest, FenceColoursAlongThePathAndBloomOutput) { gl_test::ExpectFenceColoursAndBloom(d()); }

// Texel x g_color with the alpha times the interpolated vertex alpha: the
// vertices with gradientAlpha 0 are transparent whatever texel and colour.
TEST_F(OverlayEffectGlTest, GradientSectorGradesAlphaPerVertex) {
  ASSERT_NE(d().Use(renderer_tech::TECH_GRADIENT_SECTOR), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Vec4("g_color", 1.0, 0.5, 0.25, 0.8);
  d().Texture("g_texSampler", 0, 1, 1, {200, 160, 120, 255});
  // gradientAlpha 0 at the left vertices, 1 at the right ones.
  d().Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord"), {"gradientAlpha", 1, {0, 1, 0, 1}}});
  for (int x = 0; x < kFxSize; ++x) {
    ExpectFxPixel(d().Read(x, 2), 200 / 255.0, 80 / 255.0, 30 / 255.0, 0.8 * FxTexel(x));
  }
  ASSERT_NO_FATAL_FAILURE(d().Attrib("gradientAlpha", 0));
  d().Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord")});
  ExpectFxPixel(d().Centre(), 200 / 255.0, 80 / 255.0, 30 / 255.0, 0);
}

}  // namespace
}  // namespace vitrel
