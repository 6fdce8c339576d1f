// The signed-distance text, label batch, sprite and NV21 techniques drawn
// on a headless OpenGL ES 3 context and read back against the stage
// formulas computed here.
#include <math.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::EffectDrawSuite;
using gl_test::ExpectFxPixel;
using gl_test::FxIsClear;
using gl_test::kFxFloat;

class TextSpriteGlTest : public EffectDrawSuite<3> {};

double TsSmooth(double e0, double e1, double x) {
  const double t = std::min(1.0, std::max(0.0, (x - e0) / (e1 - e0)));
  return t * t * (3 - 2 * t);
}

struct TsRgba {
  double r, g, b, a;
};

// The text stage: halo below the text, both premultiplied.
TsRgba TsSdf(double dist, double weight, double size, double halo, const TsRgba& color, const TsRgba& bcolor,
             double* halo_alpha = nullptr) {
  const double ramp = size / 8 * 2;
  double ha = 0;
  if (halo > 0.001) ha = TsSmooth(0, 1, (dist - (0.5 - halo * (48 / size) * 8 / 128)) * ramp + 0.5);
  if (halo_alpha != nullptr) *halo_alpha = ha;
  const double ta = TsSmooth(0, 1, (dist - 0.5) * ramp + weight);
  const TsRgba c2 = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
  if (ha <= 0.001) return {c2.r * ta, c2.g * ta, c2.b * ta, c2.a * ta};
  const TsRgba c1 = {bcolor.r * bcolor.a, bcolor.g * bcolor.a, bcolor.b * bcolor.a, bcolor.a};
  const double k = ha + ta * (1 - ha);
  return {(c1.r * (1 - ta) + c2.r * ta) * k, (c1.g * (1 - ta) + c2.g * ta) * k, (c1.b * (1 - ta) + c2.b * ta) * k,
          (c1.a * (1 - ta) + c2.a * ta) * k};
}

// Distance texels below 0.05 are discarded even inside a wide halo; a halo
// width of 0.001 or less draws no halo; at size 48 a halo h puts the halo
// edge (halo alpha 0.5) at distance 0.5 - h / 16; the output is
// premultiplied.
TEST_F(TextSpriteGlTest, SdfTextEdgeHaloAndDiscard) {
  ASSERT_NE(d().Use(renderer_tech::TECH_SDF_CHAR), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  const TsRgba color = {0.9, 0.5, 0.2, 0.8};
  const TsRgba bcolor = {0.1, 0.3, 0.7, 0.6};
  ASSERT_NO_FATAL_FAILURE(d().Attrib("color", color.r, color.g, color.b, color.a));
  ASSERT_NO_FATAL_FAILURE(d().Attrib("bcolor", bcolor.r, bcolor.g, bcolor.b, bcolor.a));
  ASSERT_NO_FATAL_FAILURE(d().Attrib("texcoord", 0.5, 0.5));
  const struct {
    const char* what;
    int dist;  // texel byte
    double weight, size, halo;
  } cases[] = {
      {"below 0.05 inside a wide halo", 12, 0.0, 24, 4.0},
      {"0.05 and above is drawn", 13, 0.0, 24, 4.0},
      {"halo 0.001 draws the text alone", 120, 0.0, 48, 0.001},
      {"halo just above 0.001", 120, 0.0, 48, 0.0011},
      {"halo edge at 0.5 - h / 16", 96, 0.0, 48, (0.5 - 96 / 255.0) * 16},
      {"text edge", 128, 0.0, 48, 0.0},
      {"weight offset", 110, 0.3, 32, 0.0},
      {"large size, sharp edge", 140, 0.0, 96, 0.0},
      {"halo and text", 200, 0.0, 24, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d().Texture("g_texSampler", 0, 1, 1, {static_cast<uint8_t>(c.dist), 0, 0, 255});
    ASSERT_NO_FATAL_FAILURE(d().Attrib("sdfparam", c.weight, c.size, c.halo));
    d().DrawQuad("position");
    const double dist = c.dist / 255.0;
    if (dist < 0.05) {
      EXPECT_TRUE(FxIsClear(d().Centre()));
      continue;
    }
    double ha = 0;
    const TsRgba out = TsSdf(dist, c.weight, c.size, c.halo, color, bcolor, &ha);
    if (c.dist == 96) {
      EXPECT_NEAR(ha, 0.5, 1e-9);
    }
    ExpectFxPixel(d().Centre(), out.r, out.g, out.b, out.a);
  }
}

// Only the atlas alpha counts: alpha 2/255 (at most 0.01) is discarded,
// 3/255 drawn; the colour comes premultiplied by atlas alpha x vertex alpha.
TEST_F(TextSpriteGlTest, LabelBatchUsesAtlasAlphaPremultiplied) {
  ASSERT_NE(d().Use(renderer_tech::TECH_NEWLABELBATCH), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  ASSERT_NO_FATAL_FAILURE(d().Attrib("color", 0.8, 0.4, 0.2, 0.5));
  ASSERT_NO_FATAL_FAILURE(d().Attrib("texcoord", 0.5, 0.5));
  for (int alpha : {2, 3, 128, 255}) {
    SCOPED_TRACE(alpha);
    d().Texture("g_texSampler", 0, 1, 1, {10, 200, 30, static_cast<uint8_t>(alpha)});
    d().DrawQuad("position");
    if (alpha <= 2) {
      EXPECT_TRUE(FxIsClear(d().Centre()));
      continue;
    }
    const double a = alpha / 255.0 * 0.5;
    ExpectFxPixel(d().Centre(), 0.8 * a, 0.4 * a, 0.2 * a, a);
  }
}

// The sprite keeps the texel's colour and scales its alpha by g_color.a.
TEST_F(TextSpriteGlTest, SpriteScalesTheTexelAlphaOnly) {
  ASSERT_NE(d().Use(renderer_tech::TECH_SPRITE), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Vec4("g_color", 0.9, 0.1, 0.1, 0.5);
  d().Texture("g_texSampler", 0, 1, 1, {51, 102, 153, 204});
  d().Draw({d().Quad("position"), d().QuadUv("uv")});
  ExpectFxPixel(d().Read(1, 6), 0.2, 0.4, 0.6, 0.4);
}

// Full-range BT.709 from the luminance texel's red and the chroma texel's
// red (V) and alpha (U): Y 1 with U = V = 0.5 is white, and nothing is
// clamped (a float target shows red above 1; the stage computes at medium
// precision, which Mesa keeps to half floats).
TEST_F(TextSpriteGlTest, Nv21ConvertsFullRangeWithoutClamping) {
  ASSERT_NE(d().Use(renderer_tech::TECH_NV21CONVERTOR), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  ASSERT_NO_FATAL_FAILURE(d().Attrib("texcoord", 0.5, 0.5));
  const struct {
    int y, v, u;
    bool float_target;
  } cases[] = {{255, 128, 128, false}, {128, 200, 60, false}, {40, 100, 170, false}, {255, 255, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << " " << c.v << " " << c.u);
    const uint8_t y = static_cast<uint8_t>(c.y);
    d().Texture("g_texSampler", 0, 2, 2, {y, 0, 0, 255, y, 0, 0, 255, y, 0, 0, 255, y, 0, 0, 255});
    d().LuminanceAlphaTexture("g_texSampler2", 1, 1, 1, {static_cast<uint8_t>(c.v), static_cast<uint8_t>(c.u)});
    const double Y = c.y / 255.0, V = c.v / 255.0 - 0.5, U = c.u / 255.0 - 0.5;
    const double r = Y + 1.57481 * V, g = Y - 0.18732 * U - 0.46813 * V, b = Y + 1.8556 * U;
    if (c.float_target) {
      d().DrawQuad("position", 0.0f, kFxFloat);
      const gl_test::FxFloatPixel px = d().ReadFloat(4, 4);
      EXPECT_NEAR(px[0], r, 2e-3);
      EXPECT_GT(px[0], 1.5f);
      EXPECT_NEAR(px[1], g, 2e-3);
      EXPECT_NEAR(px[2], b, 2e-3);
      EXPECT_EQ(px[3], 1.0f);
      continue;
    }
    d().DrawQuad("position");
    ExpectFxPixel(d().Centre(), r, g, b, 1.0);
    if (c.y == 255 && c.v == 128) ExpectFxPixel(d().Centre(), 1, 1, 1, 1, 0);
  }
}

}  // namespace
}  // namespace vitrel
