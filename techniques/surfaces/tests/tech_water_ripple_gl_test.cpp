// The fake-light water ripple technique drawn on a headless OpenGL ES 3
// context: no rain gives a flat normal, rain tilts it by the ring texel's
// direction (computed here from the same formulas), the clock wraps every
// 1000 units.
#include <GLES3/gl3.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::ExpectPixelNear;

class WaterRippleGlTest : public gl_test::TechniqueDrawTest {
 protected:
  void SetUp() override {
    gl_test::TechniqueDrawTest::SetUp();
    ASSERT_NE(Use(renderer_tech::TECH_COLOR_WATER_RIPPLE_PASSLIGHTPS), 0u);
    IdentityCamera();
    // Only the first light, along +x, weighted white by lightMatrix's first
    // column: the colour is albedo x max(n.x, 0).
    const float light[16] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Mat4("lightMatrix", light);
    Vec4("lightDir1", 1, 0, 0, 0);
    Vec4("lightDir2", 0, 0, 0, 0);
    Vec4("lightDir3", 0, 0, 0, 0);
    Vec4("m_far_fade_anchor", 0, 0, 0, 0);
    Vec4("m_far_fade_param", 300, 600, 1, 0);
    Vec4("m_far_fade_color_param", 300, 600, 1, 0);
    Float("m_g_distToUVRatio", 1.0f);
    Vec2("m_g_originBaseUV", 0.0f, 0.0f);
    Float("m_g_rainSpeedRatio", 1.0f);
    Float("m_g_rippleNormal", 1.0f);
    Vec4("m_g_color", 0.4f, 0.6f, 0.8f, 0.5f);
    // One texel everywhere: full ring, direction +x, drop offset kAlpha.
    Texture("m_g_rippleTex", 0, 1, 1, {255, 255, 128, kAlpha}, false);
  }
  void Vec2(const char* name, float x, float y) { glUniform2f(Location(name), x, y); }

  // The expected light factor n.x for a rain intensity and a clock.
  static double LightFactor(double intensity, double clock) {
    const double a = kAlpha / 255.0;
    const double dir_x = 1.0 * 2.0 - 1.0;
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
      const double w = std::min(1.0, std::max(0.0, (intensity - 0.25 * k) * 4.0));
      const double drop = fmod(a + clock * 0.001, 1.0);
      const double phase = drop - 1.0 + 1.0;
      const double fade = std::min(1.0, std::max(0.0, 0.2 + w * 0.8 - drop));
      const double amplitude = fade * 1.0 * sin(std::min(3.0, std::max(0.0, phase * 9.0)) * 3.14159);
      sum += w * dir_x * amplitude * 0.35;
    }
    return std::max(0.0, sum / sqrt(sum * sum + 1.0));
  }

  static constexpr uint8_t kAlpha = 14;  // drop offset about 1/18: the wave's crest
};

TEST_F(WaterRippleGlTest, RainTiltsTheNormalByLayer) {
  const struct {
    const char* name;
    float intensity;
    float clock;
  } cases[] = {
      {"no rain: a flat normal, no light along x", 0.0f, 0.0f},
      {"light rain: one full layer and a fifth", 0.3f, 0.0f},
      {"full rain: four layers", 1.0f, 0.0f},
      {"full rain later in the period", 1.0f, 20.0f},
      {"the clock wraps every 1000 units", 1.0f, 1020.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Float("m_g_rainIntensity", c.intensity);
    Float("m_g_waterwavetime", c.clock);
    DrawQuad("vertex_attrib");
    const double f = LightFactor(c.intensity, c.clock);
    ExpectPixelNear(Centre(), 0.4 * f, 0.6 * f, 0.8 * f, 0.5, 2);
  }
  EXPECT_GT(LightFactor(1.0, 0.0), LightFactor(0.3, 0.0));
}

TEST_F(WaterRippleGlTest, NoRippleStrengthLeavesTheSurfaceFlat) {
  Float("m_g_rainIntensity", 1.0f);
  Float("m_g_waterwavetime", 0.0f);
  Float("m_g_rippleNormal", 0.0f);
  DrawQuad("vertex_attrib");
  ExpectPixelNear(Centre(), 0.0, 0.0, 0.0, 0.5, 1);
}

}  // namespace
}  // namespace vitrel
