// The card video techniques drawn on a headless OpenGL ES 3 context: the
// frame colour, the alpha of a dual-channel frame from its second region,
// the discard threshold, the colour clamp and the emissive bright output.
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
using gl_test::FxIsClear;

class CardVideoGlTest : public EffectDrawSuite<3> {};

// A 2 x 1 frame: the colour region on the left (colour with the frame's
// own alpha `alpha`), the alpha region on the right (alpha in red).
void CvDualFrame(gl_test::EffectDraw& d, float alpha, float mask) {
  d.FloatTexture("g_texSampler", 0, 2, 1, {0.8f, 0.4f, 0.2f, alpha, mask, 0.1f, 0.1f, 0.3f});
}

// Dual channel: the alpha is the red of the alpha region at the fragment's
// offset in the colour region (origin uRgb, scale uRadio, origin uAlpha);
// without dual channel the frame's own alpha stays and nothing is
// discarded, even a fully transparent texel. With discard on, an alpha
// equal to u_discardAlpha is drawn and one below is discarded. u_color is
// clamped to 0..1 per component.
TEST_F(CardVideoGlTest, DualChannelAlphaDiscardAndColourClamp) {
  ASSERT_NE(d().Use(renderer_tech::TECH_CARD_VIDEO), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Vec2("uRgb", 0.0, 0.0);
  d().Vec2("uAlpha", 0.5, 0.0);
  d().Vec2("uRadio", 1.0, 1.0);
  ASSERT_NO_FATAL_FAILURE(d().Attrib("texcoord", 0.25, 0.5));
  const struct {
    const char* what;
    int dual, discard;
    float own_alpha, mask, threshold;
    bool drawn;
    double alpha;
  } cases[] = {
      {"single channel keeps the frame alpha", 0, 1, 0.0f, 0.9f, 0.5f, true, 0.0},
      {"dual channel reads the alpha region", 1, 0, 1.0f, 0.25f, 0.5f, true, 0.25},
      {"dual, alpha equal to the threshold is drawn", 1, 1, 1.0f, 0.5f, 0.5f, true, 0.5},
      {"dual, alpha below the threshold is discarded", 1, 1, 1.0f, 0.49f, 0.5f, false, 0.0},
      {"discard off keeps low alphas", 1, 0, 1.0f, 0.1f, 0.5f, true, 0.1},
  };
  d().Vec4("u_color", 2.0, 1.0, -1.0, 1.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CvDualFrame(d(), c.own_alpha, c.mask);
    d().Int("u_isDualChannel", c.dual);
    d().Int("u_isDiscard", c.discard);
    d().Float("u_discardAlpha", c.threshold);
    d().Draw({EffectDraw::Quad("position")});
    if (!c.drawn) {
      EXPECT_TRUE(FxIsClear(d().Centre()));
      continue;
    }
    ExpectFxPixel(d().Centre(), 0.8, 0.4, 0.0, c.alpha);
  }

  // The alpha region scaled by uRadio: fragments across the colour region
  // (u 0 .. 0.5) read the alpha texels of a 4 x 1 frame's right half.
  d().FloatTexture("g_texSampler", 0, 4, 1,
                   {0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.2f, 0, 0, 1, 0.6f, 0, 0, 1});
  d().Vec4("u_color", 1, 1, 1, 1);
  d().Int("u_isDualChannel", 1);
  d().Int("u_isDiscard", 0);
  d().Draw({EffectDraw::Quad("position"), {"texcoord", 2, {0, 0, 0.5f, 0, 0, 1, 0.5f, 1}}});
  for (int x = 0; x < gl_test::kFxSize; ++x) {
    SCOPED_TRACE(x);
    const double u = gl_test::FxTexel(x) * 0.5;
    ExpectFxPixel(d().Read(x, 3), 0.5, 0.5, 0.5, u + 0.5 < 0.75 ? 0.2 : 0.6);
  }
}

TEST_F(CardVideoGlTest, EmissiveBrightOutputFromAlphaOneIn256) { gl_test::ExpectCardVideoEmissiveBrightOutput(d()); }

}  // namespace
}  // namespace vitrel
