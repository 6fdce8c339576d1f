// The packed depth pass, screen copy, screen shake, shock wave and soft
// volume drawn on a headless OpenGL ES 3 context and read back against
// the stage formulas computed here.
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
using gl_test::FxPixel;
using gl_test::FxTexel;
using gl_test::kFxFloat;
using gl_test::kFxSize;

class ScreenEffectGlTest : public EffectDrawSuite<3> {};

// The packing of the depth passes, as bytes (blue most significant).
std::vector<uint8_t> SePackDepth(double d) {
  double c[4] = {d * 16581375.0, d * 65025.0, d * 255.0, d};
  for (double& v : c) v -= floor(v);
  const double r = c[1] - c[0] / 255, g = c[2] - c[1] / 255, b = c[3] - c[2] / 255;
  return {static_cast<uint8_t>(gl_test::FxByte(r)), static_cast<uint8_t>(gl_test::FxByte(g)),
          static_cast<uint8_t>(gl_test::FxByte(b)), static_cast<uint8_t>(gl_test::FxByte(c[0]))};
}
double SeUnpack(const std::vector<uint8_t>& p) { return p[2] / 255.0 + p[1] / 65025.0 + p[0] / 16581375.0; }
double SeUnpack(const FxPixel& p) { return p.b / 255.0 + p.g / 65025.0 + p.r / 16581375.0; }

// An 8 x 8 image whose texels all differ.
std::vector<uint8_t> SeImage() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kFxSize; ++y) {
    for (int x = 0; x < kFxSize; ++x) {
      rgba.insert(rgba.end(), {static_cast<uint8_t>(30 * x + 5), static_cast<uint8_t>(30 * y + 9),
                               static_cast<uint8_t>((x * 7 + y * 13) % 256), static_cast<uint8_t>(200 + x + y)});
    }
  }
  return rgba;
}
void SeExpectTexel(const FxPixel& px, const std::vector<uint8_t>& image, int x, int y) {
  const uint8_t* t = &image[static_cast<size_t>((y * kFxSize + x) * 4)];
  EXPECT_EQ(px.r, t[0]);
  EXPECT_EQ(px.g, t[1]);
  EXPECT_EQ(px.b, t[2]);
  EXPECT_EQ(px.a, t[3]);
}

// z / w packed into bytes: 0 gives (0, 0, 0, 0); depths in [0, 1) read
// back as b + g / 255 + r / 255^2 within 1 / 255^2; a negative depth
// wraps into [0, 1).
TEST_F(ScreenEffectGlTest, LinearDepthPacksWithinOneIn255Squared) {
  ASSERT_NE(d().Use(renderer_tech::TECH_LINEAR_DEPTH), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  for (double z : {0.0, 0.5, 0.3, 0.875, 0.123456, 0.999, -0.25}) {
    SCOPED_TRACE(z);
    d().DrawQuad("position", static_cast<float>(z));
    const FxPixel px = d().Centre();
    EXPECT_NEAR(SeUnpack(px), z < 0 ? z + 1 : z, 1.0 / 65025.0);
    if (z == 0.0) ExpectFxPixel(px, 0, 0, 0, 0, 0);
  }
}

// The screen copy and the shake with offset (0, 0) copy exactly; an offset
// of one texel moves the picture by one pixel (clamped at the border).
TEST_F(ScreenEffectGlTest, ScreenCopyAndShakeCopyExactly) {
  const std::vector<uint8_t> image = SeImage();
  ASSERT_NE(d().Use(renderer_tech::TECH_SCREEN_TEXTURE), 0u);
  d().Texture("g_texSampler", 0, kFxSize, kFxSize, image);
  d().Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord")});
  for (int y = 0; y < kFxSize; ++y) {
    for (int x = 0; x < kFxSize; ++x) SeExpectTexel(d().Read(x, y), image, x, y);
  }
  ASSERT_NE(d().Use(renderer_tech::TECH_SCREEN_SHAKE_EFFECT), 0u);
  d().Texture("g_texSampler", 0, kFxSize, kFxSize, image);
  for (int shift : {0, 1}) {
    SCOPED_TRACE(shift);
    d().Vec4("shakeParam", shift / static_cast<double>(kFxSize), 0, 0.7, 0.7);
    d().DrawQuad("position");
    for (int y = 0; y < kFxSize; ++y) {
      for (int x = 0; x < kFxSize; ++x) SeExpectTexel(d().Read(x, y), image, std::min(kFxSize - 1, x + shift), y);
    }
  }
}

// The shock wave's rings at D = |P - C| / 10000, P the scene point of the
// packed depth and C the centre point (clip (0, 0, 0.9)) through
// inv_projection_matrix (here the identity).
class SeShock {
 public:
  explicit SeShock(gl_test::EffectDraw& d) : d_(d) {}
  void Set(const double radius[3], const double attenuation[3], double dark) {
    d_.Mat4("inv_projection_matrix", gl_test::kFxIdentity);
    d_.Vec4("u_radius", radius[0], radius[1], radius[2], 0);
    d_.Vec4("u_attenuation", attenuation[0], attenuation[1], attenuation[2], 0);
    d_.Float("u_darkIntensity", dark);
  }
  static double Distance(int x, int y, double z) {
    const double px = FxTexel(x) * 2 - 1, py = FxTexel(y) * 2 - 1;
    return sqrt(px * px + py * py + (z - 0.9) * (z - 0.9)) / 10000.0;
  }

 private:
  gl_test::EffectDraw& d_;
};

TEST_F(ScreenEffectGlTest, ShockWaveCopiesFarFromItsRingsAndDarkensOnTheDarkRing) {
  ASSERT_NE(d().Use(renderer_tech::TECH_SHOCK_WAVE_EFFECT), 0u);
  const std::vector<uint8_t> image = SeImage();
  const double depth = 0.5;
  const std::vector<uint8_t> packed = SePackDepth(depth);
  const double z = SeUnpack(packed);
  d().Texture("g_preZTexture", 0, 1, 1, packed);
  d().Texture("g_colorTexture", 1, kFxSize, kFxSize, image);
  d().Texture("g_noiseTexture", 2, 1, 1, {90, 90, 90, 255});
  d().Vec4("u_color", 1, 0.5, 0.2, 1);
  d().Float("u_time", 1.3);
  d().Float("glitch_Time", 0.2);
  d().Float("glitch_Value", 0.5);
  d().Vec2("glitch_Density", 16, 16);
  d().Float("u_offsetIntensity", 0.5);
  d().Float("u_glitchIntensity", 1);
  d().Float("u_warpIntensity", 1);
  SeShock shock(d());

  const double far[3] = {100, 100, 100}, one[3] = {1, 1, 1};
  shock.Set(far, one, 0.0);
  d().DrawQuad("position");
  for (int y = 0; y < kFxSize; ++y) {
    for (int x = 0; x < kFxSize; ++x) SeExpectTexel(d().Read(x, y), image, x, y);
  }

  // Only the dark ring: rgb x (1 - clamp(1 - a |D - r|, 0, 1)).
  const double ring = SeShock::Distance(5, 5, z);
  const double radius[3] = {100, ring, 100}, attenuation[3] = {1, 15000, 1};
  shock.Set(radius, attenuation, 0.0);
  d().DrawQuad("position");
  for (int y = 0; y < kFxSize; ++y) {
    for (int x = 0; x < kFxSize; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const double k = 1 - gl_test::FxClamp(1 - 15000 * fabs(SeShock::Distance(x, y, z) - ring), 0, 1);
      const uint8_t* t = &image[static_cast<size_t>((y * kFxSize + x) * 4)];
      ExpectFxPixel(d().Read(x, y), t[0] / 255.0 * k, t[1] / 255.0 * k, t[2] / 255.0 * k, t[3] / 255.0);
    }
  }
  ExpectFxPixel(d().Read(5, 5), 0, 0, 0, image[(5 * kFxSize + 5) * 4 + 3] / 255.0);
}

// On the colour ring (weight 1 everywhere) a constant picture becomes
// u_color x picture x warp + picture x glitch; a glitch density of 0 gives
// the same, with no undefined value anywhere.
TEST_F(ScreenEffectGlTest, ShockWaveColourRingMixesWarpAndGlitch) {
  ASSERT_NE(d().Use(renderer_tech::TECH_SHOCK_WAVE_EFFECT), 0u);
  const double c[4] = {0.4, 0.3, 0.2, 0.6};
  d().FloatTexture("g_preZTexture", 0, 1, 1, {0.3f, 0.4f, 0.5f, 0.0f});
  d().FloatTexture("g_colorTexture", 1, 1, 1, {0.4f, 0.3f, 0.2f, 0.6f});
  d().FloatTexture("g_noiseTexture", 2, 1, 1, {0.7f, 0.7f, 0.7f, 1.0f});
  d().Vec4("u_color", 1, 0.5, 2, 1);
  d().Float("u_time", 2.6);
  d().Float("glitch_Time", 0.3);
  d().Float("glitch_Value", 0.8);
  d().Float("u_offsetIntensity", 0.5);
  d().Float("u_glitchIntensity", 0.5);
  d().Float("u_warpIntensity", 0.75);
  const double radius[3] = {0, 0, 0}, attenuation[3] = {0, 1, 0};
  SeShock(d()).Set(radius, attenuation, 1.0);
  const double u_color[3] = {1, 0.5, 2};
  for (double density : {24.0, 0.0}) {
    SCOPED_TRACE(density);
    d().Vec2("glitch_Density", density, density);
    d().DrawQuad("position", 0.0f, kFxFloat);
    d().ExpectFiniteFloats();
    for (int y = 0; y < kFxSize; y += 3) {
      for (int x = 0; x < kFxSize; x += 3) {
        const gl_test::FxFloatPixel px = d().ReadFloat(x, y);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], u_color[k] * c[k] * 0.75 + c[k] * 0.5, 1e-5) << k;
        EXPECT_NEAR(px[3], c[3], 1e-6);
      }
    }
  }
}

// A glitch density of 0 gives one cell, the cell at 0: the glitch colour
// is then the colour texture's red, green and blue at fract(k x f) for the
// three noise values k at a x (1, 0.5), a x (-1, 0.5) and a x (0, -1),
// a = (floor(10 t) mod 30) / 30, and f = noise(t x glitch_Time)^3 x
// glitch_Value - the same over the whole picture.
TEST_F(ScreenEffectGlTest, ShockWaveZeroGlitchDensityGivesOneCell) {
  ASSERT_NE(d().Use(renderer_tech::TECH_SHOCK_WAVE_EFFECT), 0u);
  d().FloatTexture("g_preZTexture", 0, 1, 1, {0.3f, 0.4f, 0.5f, 0.0f});
  // Colour texel (i, j) = (0.1 + 0.2 i, 0.15 + 0.2 j, 0.05 + 0.1 (i + j), 1).
  std::vector<float> color;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i)
      color.insert(color.end(), {0.1f + 0.2f * i, 0.15f + 0.2f * j, 0.05f + 0.1f * (i + j), 1});
  }
  d().FloatTexture("g_colorTexture", 1, 4, 4, color);
  const float noise[4] = {0.2f, 0.6f, 0.9f, 0.35f};
  d().FloatTexture("g_noiseTexture", 2, 4, 1,
                   {noise[0], 0, 0, 1, noise[1], 0, 0, 1, noise[2], 0, 0, 1, noise[3], 0, 0, 1});
  const double time = 1.23, glitch_time = 0.5, glitch_value = 1.0;
  d().Vec4("u_color", 1, 1, 1, 1);
  d().Float("u_time", time);
  d().Float("glitch_Time", glitch_time);
  d().Float("glitch_Value", glitch_value);
  d().Vec2("glitch_Density", 0, 0);
  d().Float("u_offsetIntensity", 0);
  d().Float("u_glitchIntensity", 0.8);
  d().Float("u_warpIntensity", 0);
  const double radius[3] = {0, 0, 0}, attenuation[3] = {0, 1, 1e9};
  SeShock(d()).Set(radius, attenuation, 1.0);
  d().DrawQuad("position", 0.0f, kFxFloat);
  d().ExpectFiniteFloats();

  auto noise_at = [&](double u) { return noise[std::min(3, std::max(0, static_cast<int>(floor(u * 4))))]; };
  auto color_at = [&](double u, int channel) {
    const int i = std::min(3, static_cast<int>(floor(u * 4)));
    return static_cast<double>(color[static_cast<size_t>((i * 4 + i) * 4 + channel)]);
  };
  const double a = fmod(floor(time * 10), 30) / 30;
  const double k[3] = {noise_at(a), noise_at(-a), noise_at(0)};
  const double n = noise_at(time * glitch_time), f = n * n * n * glitch_value;
  for (int y = 0; y < kFxSize; y += 3) {
    for (int x = 0; x < kFxSize; x += 3) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const gl_test::FxFloatPixel px = d().ReadFloat(x, y);
      for (int c = 0; c < 3; ++c) {
        const double g = k[c] * f;
        EXPECT_NEAR(px[c], color_at(g - floor(g), c) * 0.8, 1e-5) << c;
      }
    }
  }
}

// Opacity clamp(|Ps - Po| / fogDistance.x, 0, 1) ^ fogDistance.y x
// fogDistance.z from the scene point and the volume's own point (through
// invViewProjectionMatrix); none where the volume lies behind the scene
// or fogDistance.z is 0; g_color.a has no effect.
TEST_F(ScreenEffectGlTest, SoftVolumeFadesWithTheDistanceToTheScene) {
  ASSERT_NE(d().Use(renderer_tech::TECH_SOFT_SPRITE), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Vec4("g_color", 0.2, 0.6, 0.9, 0.1);
  const float stretch_z[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  const struct {
    const char* what;
    double scene, own, fog[3];
    const float* inverse;
  } cases[] = {
      {"in front of the scene", 0.5, 0.1, {0.5, 2, 0.8}, gl_test::kFxIdentity},
      {"behind the scene", 0.5, 0.6, {0.5, 2, 0.8}, gl_test::kFxIdentity},
      {"fogDistance.z 0", 0.5, 0.1, {0.5, 2, 0.0}, gl_test::kFxIdentity},
      {"beyond the fog distance", 0.9, 0.1, {0.5, 2, 0.8}, gl_test::kFxIdentity},
      {"distance through the inverse matrix", 0.5, 0.35, {0.5, 1, 1.0}, stretch_z},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> packed = SePackDepth(c.scene);
    d().Texture("g_texSampler", 0, 1, 1, packed);
    d().Mat4("invViewProjectionMatrix", c.inverse);
    d().Vec4("fogDistance", c.fog[0], c.fog[1], c.fog[2], 0);
    d().DrawQuad("position", static_cast<float>(c.own));
    const double scene = SeUnpack(packed);
    const double l = fabs(scene - c.own) * (c.inverse == stretch_z ? 2 : 1);
    double alpha = pow(gl_test::FxClamp(l / c.fog[0], 0, 1), c.fog[1]) * c.fog[2];
    if (c.own > scene) alpha = 0;
    ExpectFxPixel(d().Centre(), 0.2, 0.6, 0.9, alpha);
  }
}

}  // namespace
}  // namespace vitrel
