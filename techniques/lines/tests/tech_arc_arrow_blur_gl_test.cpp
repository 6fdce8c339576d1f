// The arc gradient, arrow band, split arrow line and blur techniques drawn
// on a headless OpenGL ES 3 context and read back against the stage
// formulas computed here.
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
using gl_test::FxIsClear;
using gl_test::kFxSize;

class ArcArrowBlurGlTest : public EffectDrawSuite<3> {};

// Start, mid and end colours at 0, half and the full angle from the start
// direction (unsigned, so both sides of the start ray match); weighted sums
// extrapolate beyond the angle. The centre sits on pixel (4, 4), the start
// ray runs along row 4 to the right: that row is exactly the start colour.
TEST_F(ArcArrowBlurGlTest, ArcColoursFollowTheAngleFromTheStartRay) {
  ASSERT_NE(d().Use(renderer_tech::TECH_ARC_COLOR_GRADIENT), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  const double cx = FxCentre(4), cy = FxCentre(4);
  const double start[4] = {1, 0, 0, 1}, mid[4] = {0, 1, 0, 0.5}, end[4] = {0, 0, 1, 1};
  d().Vec4("g_color_start", start[0], start[1], start[2], start[3]);
  d().Vec4("g_color_mid", mid[0], mid[1], mid[2], mid[3]);
  d().Vec4("g_color_end", end[0], end[1], end[2], end[3]);
  d().Vec2("g_centerPos", cx, cy);
  d().Vec2("g_startPos", 1.0, cy);
  for (double angle : {M_PI, M_PI / 2}) {
    SCOPED_TRACE(angle);
    d().Float("g_angle", angle);
    d().DrawQuad("position");
    for (int y = 0; y < kFxSize; ++y) {
      for (int x = 0; x < kFxSize; ++x) {
        if (x == 4 && y == 4) continue;  // the centre has no direction
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const double px = FxCentre(x) - cx, py = FxCentre(y) - cy;
        const double t = acos(gl_test::FxClamp(px / sqrt(px * px + py * py), -1, 1)) / angle;
        double c[4];
        for (int k = 0; k < 4; ++k) {
          c[k] =
              t < 0.5 ? start[k] * (1 - 2 * t) + mid[k] * 2 * t : mid[k] * (1 - 2 * (t - 0.5)) + end[k] * 2 * (t - 0.5);
        }
        ExpectFxPixel(d().Read(x, y), c[0], c[1], c[2], c[3]);
      }
    }
    for (int x = 5; x < kFxSize; ++x) ExpectFxPixel(d().Read(x, 4), 1, 0, 0, 1, 0);
    if (angle == M_PI) {
      ExpectFxPixel(d().Read(4, 7), 0, 1, 0, 0.5);  // a quarter turn: mid
      ExpectFxPixel(d().Read(0, 4), 0, 0, 1, 1);    // half a turn: end
    } else {
      ExpectFxPixel(d().Read(4, 7), 0, 0, 1, 1);
    }
  }
}

// The band is widened along its offsets by g_widthParam.x; the alpha is
// 1 - z before the gradient range, ramps to full alpha across it and stays
// full after it; z = 0 leaves it alone. The half of the texture with
// u > 0.5 is read at (v - 0.4) x 1.666 + 0.5 + g_vStep.
TEST_F(ArcArrowBlurGlTest, ArrowBandWidthGradientAndScroll) {
  ASSERT_NE(d().Use(renderer_tech::TECH_ARROW_BORD_LINE), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Float("g_vStep", 0);
  d().Float("g_hdrExponent", 1.0);
  d().Vec4("g_gradient", 10, 20, 0, 0);
  d().Texture("g_texSampler", 0, 1, 1, {100, 150, 200, 255});
  ASSERT_NO_FATAL_FAILURE(d().Attrib("texcoord", 0.25, 0.5));
  ASSERT_NO_FATAL_FAILURE(d().Attrib("gradient_dis", 0));
  d().Vec4("g_widthParam", 0.5, 0, 0, 0);
  d().Draw(
      {{"position", 3, {-1, 0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0}}, {"offset", 3, {0, -1, 0, 0, 1, 0, 0, -1, 0, 0, 1, 0}}});
  for (int y = 0; y < kFxSize; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(FxIsClear(d().Read(3, y)), fabs(FxCentre(y)) > 0.5);
  }

  d().Vec4("g_widthParam", 0, 0, 0, 0);
  ASSERT_NO_FATAL_FAILURE(d().Attrib("offset", 0, 0, 0));
  const struct {
    double dist, g[4];
  } cases[] = {{5, {10, 20, 0.6, 0}},  {10, {10, 20, 0.6, 0}}, {12.5, {10, 20, 0.6, 0}},
               {20, {10, 20, 0.6, 0}}, {30, {10, 20, 0.6, 0}}, {5, {10, 20, 0.0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dist << " z " << c.g[2]);
    d().Vec4("g_gradient", c.g[0], c.g[1], c.g[2], c.g[3]);
    ASSERT_NO_FATAL_FAILURE(d().Attrib("gradient_dis", c.dist));
    d().DrawQuad("position");
    ExpectFxPixel(d().Centre(), 100 / 255.0, 150 / 255.0, 200 / 255.0, gl_test::FxArrowFade(c.dist, c.g));
  }

  // Rows of a 1 x 4 texture: red, green, blue, white (repeated).
  d().Vec4("g_gradient", 10, 20, 0, 0);
  d().Texture("g_texSampler", 0, 1, 4, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, false,
              true);
  const struct {
    double u, v, step;
    double rgb[3];
  } scroll[] = {{0.25, 0.7, 0.0, {0, 0, 1}},
                {0.75, 0.7, 0.0, {1, 1, 1}},
                {0.75, 0.7, 0.25, {1, 0, 0}},
                {0.25, 0.7, 0.25, {0, 0, 1}}};
  for (const auto& s : scroll) {
    SCOPED_TRACE(testing::Message() << "u " << s.u << " step " << s.step);
    d().Float("g_vStep", s.step);
    ASSERT_NO_FATAL_FAILURE(d().Attrib("texcoord", s.u, s.v));
    d().DrawQuad("position");
    ExpectFxPixel(d().Centre(), s.rgb[0], s.rgb[1], s.rgb[2], 1.0);
  }
}

TEST_F(ArcArrowBlurGlTest, ArrowBandBloomOutput) { gl_test::ExpectArrowBandBloom(d()); }

// g_color, with alpha g_widthParam.z where the distance lies before the
// split distance; a point exactly at the split keeps g_color's alpha.
TEST_F(ArcArrowBlurGlTest, ArrowLineTakesThePassedAlphaBeforeTheSplit) {
  ASSERT_NE(d().Use(renderer_tech::TECH_ARROWLINE_3D_DISTANCE), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Vec4("g_widthParam", 0, 1000, 0.3, 0);
  d().Vec4("g_color", 0.2, 0.4, 0.6, 0.9);
  ASSERT_NO_FATAL_FAILURE(d().Attrib("normal", 0, 0, 0));
  d().Draw({EffectDraw::Quad("position"), {"ptdistance", 1, {0, 2000, 0, 2000}}});
  for (int x = 0; x < kFxSize; ++x) {
    ExpectFxPixel(d().Read(x, 5), 0.2, 0.4, 0.6, FxCentre(x) < 0 ? 0.3 : 0.9);
  }
  ASSERT_NO_FATAL_FAILURE(d().Attrib("ptdistance", 1000));
  d().DrawQuad("position");
  ExpectFxPixel(d().Centre(), 0.2, 0.4, 0.6, 0.9);
}

// Nine taps with Gaussian weights summing to 1: a constant image stays
// constant along either axis (alpha 1, scaled by factor); a one-texel
// column spreads by the weights horizontally and stays put vertically.
TEST_F(ArcArrowBlurGlTest, BlurKeepsConstantImagesAndSpreadsByTheWeights) {
  ASSERT_NE(d().Use(renderer_tech::TECH_BLUR), 0u);
  d().Vec2("uTextureSize", kFxSize, kFxSize);
  d().Float("factorOffset", 1);
  std::vector<uint8_t> grey(kFxSize * kFxSize * 4, 0);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = i % 4 == 3 ? 120 : 100;
  for (double horizontal : {1.0, 0.0}) {
    for (double factor : {1.0, 0.5}) {
      SCOPED_TRACE(testing::Message() << "horizontal " << horizontal << " factor " << factor);
      d().Texture("g_texSampler", 0, kFxSize, kFxSize, grey);
      d().Float("horizontal", horizontal);
      d().Float("factor", factor);
      d().Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord")});
      for (int y = 0; y < kFxSize; ++y) {
        for (int x = 0; x < kFxSize; ++x)
          ExpectFxPixel(d().Read(x, y), 100 * factor / 255.0, 100 * factor / 255.0, 100 * factor / 255.0, 1.0);
      }
    }
  }
  std::vector<uint8_t> column(kFxSize * kFxSize * 4, 0);
  for (int y = 0; y < kFxSize; ++y) column[(y * kFxSize + 4) * 4] = 255;
  const double w[5] = {0.2270270270, 0.1945945946, 0.1216216216, 0.0540540541, 0.0162162162};
  d().Float("factor", 1);
  for (double horizontal : {1.0, 0.0}) {
    SCOPED_TRACE(horizontal);
    d().Texture("g_texSampler", 0, kFxSize, kFxSize, column);
    d().Float("horizontal", horizontal);
    d().Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord")});
    for (int x = 0; x < kFxSize; ++x) {
      double red = x == 4 ? 1.0 : 0.0;
      if (horizontal > 0) {
        red = 0;
        for (int k = -4; k <= 4; ++k) red += std::min(7, std::max(0, x + k)) == 4 ? w[abs(k)] : 0;
      }
      ExpectFxPixel(d().Read(x, 3), red, 0, 0, 1.0);
    }
  }
}

}  // namespace
}  // namespace vitrel
