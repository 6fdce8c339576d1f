// The exploration ring, shield, pedestal, ground plate, satellite patch and
// height-limited wall drawn on a headless OpenGL ES 3 context and read back
// against the stage formulas computed here.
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
using gl_test::FxCentre;
using gl_test::FxClamp;
using gl_test::FxIsClear;
using gl_test::kFxFloat;
using gl_test::kFxRgba8Depth;
using gl_test::kFxSize;

class NaviGroundGlTest : public EffectDrawSuite<3> {};

double NgToneMap(double c) { return c > 0.99 ? 1 - exp(-2.3 * c) : c; }

// Between the noisy inner edge and g_ringRadius (inclusive) the brightness
// rises to the middle radius, drops to 0.45 within 0.05 and falls to 0 at
// the rim; colour highlight x alpha x brightness + base, tone-mapped
// above 0.99; alpha the highlight's.
TEST_F(NaviGroundGlTest, ExploreRingBetweenItsEdges) {
  ASSERT_NE(d().Use(renderer_tech::TECH_NAVI_EXPLORE), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Texture("g_noiseTex", 0, 1, 1, {128, 128, 128, 255});
  const double noise = 2 * 128 / 255.0 - 1;
  const double ring = 0.8, inner = 0.3, middle = 0.5, alpha = 0.9, period = 6, time = 5;
  d().Float("g_ringRadius", ring);
  d().Float("g_innerRadius", inner);
  d().Float("g_middleRadius", middle);
  d().Float("g_animationAlpha", alpha);
  d().Float("g_wavePeriod", period);
  d().Float("g_time", time);
  const struct {
    double ratio, highlight[4], base[3];
  } cases[] = {
      {0.0, {0.6, 0.8, 1.0, 0.7}, {0.2, 0.1, 0.05}},
      {0.01, {0.6, 0.8, 1.0, 0.7}, {0.2, 0.1, 0.05}},
      {0.0, {0, 0, 0, 0}, {1.0, 0.99, 0.995}},  // tone mapping: 1.0 -> 0.8997
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " base " << c.base[0]);
    d().Float("g_waveRatio", c.ratio);
    d().Vec4("g_highLightColor", c.highlight[0], c.highlight[1], c.highlight[2], c.highlight[3]);
    d().Vec4("g_baseColor", c.base[0], c.base[1], c.base[2], 0.3);
    d().DrawQuad("position");
    int drawn = 0;
    for (int y = 0; y < kFxSize; ++y) {
      for (int x = 0; x < kFxSize; ++x) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const double px = FxCentre(x), py = FxCentre(y), dist = sqrt(px * px + py * py);
        const double r = inner + (sin(atan2(py, px) * period + noise) * 3.5 + noise * 5.0) * c.ratio;
        if (fabs(dist - r) < 1e-3 || fabs(dist - ring) < 1e-3) continue;
        if (dist < r || dist > ring) {
          EXPECT_TRUE(FxIsClear(d().Read(x, y)));
          continue;
        }
        ++drawn;
        double b;
        if (dist < middle) {
          b = (dist - r) / (middle - r);
        } else if (dist - middle < 0.05) {
          b = 1 - 0.55 * FxClamp((dist - middle) / 0.05, 0, 1);
        } else {
          b = 0.45 * (1 - (dist - middle) / (ring - middle));
        }
        const double k = alpha * b;
        ExpectFxPixel(d().Read(x, y), NgToneMap(c.highlight[0] * k + c.base[0]),
                      NgToneMap(c.highlight[1] * k + c.base[1]), NgToneMap(c.highlight[2] * k + c.base[2]),
                      c.highlight[3] * k);
      }
    }
    EXPECT_GT(drawn, 16);
    if (c.base[0] == 1.0) ExpectFxPixel(d().Read(2, 4), 1 - exp(-2.3), 0.99, 1 - exp(-2.3 * 0.995), 0);
  }
}

// The shield on the half dome towards g_camerDir less a cap around it:
// alpha bands of the angle ratio, height gradient, wave and stream mask,
// the fixed blue added and tone-mapped.
TEST_F(NaviGroundGlTest, ShieldBandsOnTheHalfDome) {
  ASSERT_NE(d().Use(renderer_tech::TECH_NAVI_SHIELD), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);  // g_modelMatrix is not read
  d().Texture("g_waveTex", 1, 1, 1, {100, 0, 0, 255});
  d().Texture("g_streamTex", 2, 1, 1, {180, 0, 0, 255});
  const double pi = 3.1415926, inner_width = 0.2, anim = 0.9, height = 0.5, upper = 0.3, under = 0.2;
  const double main_color[4] = {0.2, 0.4, 0.9, 0.8}, high[4] = {0.9, 0.9, 1.0, 1.0}, cam[3] = {0.3, 0.2, 0.9};
  d().Float("g_time", 3);
  d().Float("g_innerWidth", inner_width);
  d().Float("g_animationAlpha", anim);
  d().Vec4("g_mainColor", main_color[0], main_color[1], main_color[2], main_color[3]);
  d().Vec4("g_highLightColor", high[0], high[1], high[2], high[3]);
  d().Vec4("g_camerDir", cam[0], cam[1], cam[2], 0);
  d().Float("g_height", height);
  d().Float("g_upperHeight", upper);
  d().Float("g_underHeight", under);
  const double z = 0.4, wave = 100 / 255.0, mask = 180 / 255.0;
  d().DrawQuad("position", static_cast<float>(z));
  const double cl = sqrt(cam[0] * cam[0] + cam[1] * cam[1] + cam[2] * cam[2]);
  int drawn = 0;
  for (int y = 0; y < kFxSize; ++y) {
    for (int x = 0; x < kFxSize; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const double p[3] = {FxCentre(x), FxCentre(y), z};
      const double pl = sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      const double n[3] = {p[0] / pl, p[1] / pl, p[2] / pl};
      const double theta = acos((cam[0] * n[0] + cam[1] * n[1] + cam[2] * n[2]) / cl);
      if (fabs(theta - inner_width * pi / 2) < 1e-3 || fabs(theta - pi / 2) < 1e-3) continue;
      if (theta < inner_width * pi / 2 || theta > pi / 2) {
        EXPECT_TRUE(FxIsClear(d().Read(x, y)));
        continue;
      }
      ++drawn;
      const double ratio = (pi / 2 - theta) / ((1 - inner_width) * pi / 2);
      const double h = fabs(p[2]), bottom = under, middle = under + upper;
      const double gh = h < bottom   ? 1
                        : h < middle ? 1 - 0.7 * pow((h - bottom) / (middle - bottom), 1.2)
                                     : 0.3 * (1 - (h - middle) / (1 - middle));
      double a, vr = 1;
      if (ratio < 0.3) {
        a = 0.4 * ratio / 0.3;
      } else if (ratio - 0.3 < 0.06) {
        a = 0.40 + 0.18 * FxClamp((ratio - 0.3) / 0.06, 0, 1);
      } else if (ratio < 0.45) {
        a = 0.58;
      } else if (ratio - 0.45 < 0.06) {
        a = 0.58 + 0.42 * FxClamp((ratio - 0.45) / 0.06, 0, 1);
      } else {
        a = 1;
        const double hv = 1 - 0.7 * (p[2] + height) / (1 + height);
        vr = hv * (1 - (ratio - 0.66) / 0.34);
        vr = (0.9 + 0.1 * wave) * pow(std::max(vr, 0.0), 1.8);
      }
      const double k = gh * anim * vr * a;
      const double fixed[3] = {51 / 255.0, 125 / 255.0, 241 / 255.0};
      double out[4];
      for (int i = 0; i < 4; ++i) {
        const double light = gl_test::FxMix(main_color[i], high[i], mask) * k;
        out[i] = i < 3 ? NgToneMap(light + fixed[i]) : light;
      }
      ExpectFxPixel(d().Read(x, y), out[0], out[1], out[2], out[3]);
    }
  }
  EXPECT_GT(drawn, 16);
}

// Below the cut-off height the shield writes transparent black and its
// depth: a quad drawn behind it afterwards stays hidden.
TEST_F(NaviGroundGlTest, ShieldCutOffWritesTransparentBlackAndDepth) {
  ASSERT_NE(d().Use(renderer_tech::TECH_NAVI_SHIELD), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Float("g_height", 0.5);
  d().Vec4("g_camerDir", 0, 0, -1, 0);
  d().Draw({EffectDraw::Quad("position", -0.6f)}, kFxRgba8Depth);
  for (int y = 0; y < kFxSize; ++y) {
    for (int x = 0; x < kFxSize; ++x) ExpectFxPixel(d().Read(x, y), 0, 0, 0, 0, 0);
  }
  ASSERT_NE(d().Use(renderer_tech::TECH_COLOR), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Vec4("g_color", 0.5, 0.7, 0.9, 1);
  d().Float("g_hdrExponent", 1);
  d().DrawMore({EffectDraw::Quad("position", 0.0f)}, kFxRgba8Depth);
  ExpectFxPixel(d().Centre(), 0, 0, 0, 0, 0);
  // The same quad on a fresh target shows.
  d().Draw({EffectDraw::Quad("position", 0.0f)}, kFxRgba8Depth);
  ExpectFxPixel(d().Centre(), 0.5, 0.7, 0.9, 1);
}

// Medium to top and down to medium blends over the heights above the base,
// brightness, and a cubic contact shadow: black at the base height.
TEST_F(NaviGroundGlTest, PedestalGradientAndContactShadow) {
  ASSERT_NE(d().Use(renderer_tech::TECH_PEDESTAL), 0u);
  // Model (x, z) onto the target's (x, y).
  const float xz[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  d().Mat4("g_mvpMatrix", xz);
  const double top[4] = {0.9, 0.2, 0.1, 0.7}, medium[4] = {0.2, 0.8, 0.3, 0.5}, down[4] = {0.1, 0.2, 0.9, 0.4};
  const double fade[4] = {1.1, 1.5, 0.8, FxCentre(1)}, heights[4] = {1.5, 0.8, 0.3, 0.5};
  d().Vec4("g_colorTop", top[0], top[1], top[2], top[3]);
  d().Vec4("g_colorMedium", medium[0], medium[1], medium[2], medium[3]);
  d().Vec4("g_colorDown", down[0], down[1], down[2], down[3]);
  d().Vec4("g_brighnessTopBottomFade", fade[0], fade[1], fade[2], fade[3]);
  d().Vec4("g_topMediumBottomShadowHeight", heights[0], heights[1], heights[2], heights[3]);
  d().Draw({{"position", 3, {-1, 0, -1, 1, 0, -1, -1, 0, 1, 1, 0, 1}}});
  const double base = fade[3], t = base + heights[0], m = base + heights[1], b = base + heights[2];
  for (int y = 0; y < kFxSize; ++y) {
    SCOPED_TRACE(y);
    const double z = FxCentre(y);
    double c[3];
    const double s = FxClamp((z - base) / heights[3], 0, 1);
    for (int i = 0; i < 3; ++i) {
      const double upper = gl_test::FxMix(medium[i], top[i], pow(FxClamp((z - m) / (t - m), 0, 1), fade[1]));
      c[i] = gl_test::FxMix(down[i], upper, pow(FxClamp((z - b) / (m - b), 0, 1), fade[2])) * fade[0] * s * s * s;
    }
    ExpectFxPixel(d().Read(3, y), c[0], c[1], c[2], top[3]);
    if (y <= 1) ExpectFxPixel(d().Read(3, y), 0, 0, 0, top[3]);
  }
}

// The radial fade: 1 to the inner radius, smoothstep to 0 at the outer,
// raised to the intensity. The plate's colour is scaled by a luminance from
// the bottom (y) to the top (x) of the screen; the satellite's is the
// texel's. Equal inner and outer radii make a hard edge, never an
// undefined pixel.
TEST_F(NaviGroundGlTest, PlateAndSatelliteFadeTowardsTheirRims) {
  const double center[3] = {0.1, -0.1, 0}, color[4] = {0.8, 0.6, 0.4, 0.9};
  for (uint64_t id : {renderer_tech::TECH_PLATE_GROUND, renderer_tech::TECH_SATELLITE}) {
    const bool plate = id == renderer_tech::TECH_PLATE_GROUND;
    SCOPED_TRACE(plate ? "plate" : "satellite");
    for (const auto& radii : {std::vector<double>{0.3, 0.8, 1.5}, std::vector<double>{0.5, 0.5, 1.0}}) {
      SCOPED_TRACE(testing::Message() << "inner " << radii[0] << " outer " << radii[1]);
      ASSERT_NE(d().Use(id), 0u);
      d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
      d().Vec4("g_color", color[0], color[1], color[2], color[3]);
      d().Vec4("g_centerAndRadius", center[0], center[1], center[2], 99);
      d().Vec4("g_inner_outer_alphaIntensity", radii[0], radii[1], radii[2], 0);
      if (plate) {
        d().Vec4("g_topbottomLumiance", 1.2, 0.5, 0, 0);
      } else {
        d().Texture("g_texSampler", 0, 1, 1, {128, 153, 179, 255});
      }
      // The plate reads no texture coordinate.
      if (plate) {
        d().Draw({EffectDraw::Quad("position")}, kFxFloat);
      } else {
        d().Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord")}, kFxFloat);
      }
      d().ExpectFiniteFloats();
      for (int y = 0; y < kFxSize; ++y) {
        for (int x = 0; x < kFxSize; ++x) {
          SCOPED_TRACE(testing::Message() << x << ", " << y);
          const double dx = FxCentre(x) - center[0], dy = FxCentre(y) - center[1];
          const double r = sqrt(dx * dx + dy * dy);
          double fade;
          if (radii[0] == radii[1]) {
            fade = r < radii[1] ? 1 : 0;
          } else {
            const double t = FxClamp((r - radii[1]) / (radii[0] - radii[1]), 0, 1);
            fade = pow(t * t * (3 - 2 * t), radii[2]);
          }
          const double lum = gl_test::FxMix(0.5, 1.2, FxCentre(y) * 0.5 + 0.5);
          const double texel[3] = {128 / 255.0, 153 / 255.0, 179 / 255.0};
          const gl_test::FxFloatPixel px = d().ReadFloat(x, y);
          for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], color[k] * (plate ? lum : texel[k]), 1e-4) << k;
          EXPECT_NEAR(px[3], fade * color[3], 1e-4);
        }
      }
    }
  }
}

// The wall's texture read down from the volume height; alpha times
// g_parameters.x, and 0 (drawn, not discarded) below the minimum height
// less 0.01.
TEST_F(NaviGroundGlTest, HeightLimitedWallHidesBelowItsMinimum) {
  ASSERT_NE(d().Use(renderer_tech::TECH_PROHIBITION_POLYGON_HEIGHT_LIMITED), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Mat4("g_modelMatrix", gl_test::kFxIdentity);
  // Rows from the bottom: red, green, blue, white, alpha 200.
  d().Texture("g_texSampler", 0, 1, 4, {255, 0, 0, 200, 0, 255, 0, 200, 0, 0, 255, 200, 255, 255, 255, 200});
  d().Vec4("g_parameters", 0.5, 0.2, 0.5, 0);
  const struct {
    double z;
    double rgb[3];
    double alpha;
  } cases[] = {{0.3, {0, 1, 0}, 0.5 * 200 / 255.0},
               {0.195, {0, 0, 1}, 0.5 * 200 / 255.0},
               {0.185, {0, 0, 1}, 0.0},
               {0.05, {1, 1, 1}, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z);
    d().DrawQuad("position", static_cast<float>(c.z));
    ExpectFxPixel(d().Centre(), c.rgb[0], c.rgb[1], c.rgb[2], c.alpha);
  }
}

}  // namespace
}  // namespace vitrel
