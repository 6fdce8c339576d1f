/*
 * Checks how a card's requested scale is split into a layout scale and a frame-buffer factor, and
 * how that split behaves inside a real component. The first tests call the free functions for the
 * choice, the effective scale, the template key and the stored factor with plain numbers. The
 * later ones repeat part of this through the component's pose, which supplies density and adapt
 * flag itself. The screen density is shared state outside the card, so the test that changes it
 * does so through a scope object that puts it back.
 */
#include "map_modules/components/card_component/card_layout_scale.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "map_modules/components/card_component/map_marker_render_base.h"
#include "map_modules/components/map_card_component.h"

namespace veld {
namespace {

// In each row with a positive scale, layout times fbo gives back the requested scale, for example
// 1.5 x (1.75 / 1.5) = 1.75. A new row has to keep that product, or cards would change size on
// screen.
TEST(CardLayoutScaleTest, TheChoiceFollowsDensityScaleAndScreen) {
  struct Case {
    float scale, density, screen;
    bool adapt;
    float layout, fbo;
    const char* what;
  };
  const Case cases[] = {
      {1.5f, 3.0f, 3.2f, true, 1.5f, 1.0f, "ratio 2 at density 3: no rule applies"},
      {1.75f, 3.5f, 3.5f, true, 1.5f, 1.75f / 1.5f, "high-density screen"},
      {1.375f, 2.75f, 2.75f, true, 1.5f, 2.75f / 3.0f, "mid-density screen"},
      {1.375f, 2.75f, 3.2f, true, 1.375f, 1.0f, "mid density on another screen"},
      {0.75f, 1.5f, 1.5f, true, 1.0f, 0.75f, "small scale at ratio 2"},
      {0.75f, 2.25f, 2.25f, true, 1.0f, 0.75f, "small scale at ratio 3"},
      {0.75f, 2.25f, 2.25f, false, 0.75f, 1.0f, "adapt off keeps the scale"},
      {2.0f, 3.0f, 3.0f, false, 2.0f, 1.0f, "adapt off, any positive scale"},
      {-1.0f, 2.5f, 3.5f, true, 2.5f, 1.0f, "scale -1 lays out at the density"},
      {0.0f, 2.0f, 2.0f, false, 2.0f, 1.0f, "scale 0 too"},
      {NAN, 2.0f, 2.0f, true, 2.0f, 1.0f, "NaN is no positive scale"},
  };
  for (const Case& c : cases) {
    const CardLayoutScale got = ChooseLayoutScale(c.scale, c.density, c.screen, c.adapt);
    EXPECT_FLOAT_EQ(c.layout, got.layout) << c.what;
    EXPECT_FLOAT_EQ(c.fbo, got.fbo) << c.what;
  }
}

// Below F = 1 on a screen denser than 3, F is replaced by 3 / density: 3 / 3.5 x 2 x 0.5 is about
// 0.857, not 0.75.
TEST(CardLayoutScaleTest, ReducedCardsAreDrawnForDensityThreeOnDenserScreens) {
  // F = 0.75, scale 2, auto factor 0.5.
  EXPECT_FLOAT_EQ(static_cast<float>(3.0 / 3.5 * (2.0f * 0.5f)), EffectiveCardScale(true, 0.75f, 3.5f, 2.0f, 0.5f));
  // Density exactly 3 is not denser than three, so the plain product 0.75 stays.
  EXPECT_FLOAT_EQ(0.75f * 2.0f * 0.5f, EffectiveCardScale(true, 0.75f, 3.0f, 2.0f, 0.5f));
  EXPECT_FLOAT_EQ(0.75f * 2.0f * 0.5f, EffectiveCardScale(false, 0.75f, 3.5f, 2.0f, 0.5f));
  // F above 1 is no reduced card, so even density 3.5 leaves the product at 2.5.
  EXPECT_FLOAT_EQ(1.25f * 2.0f, EffectiveCardScale(true, 1.25f, 3.5f, 2.0f, 1.0f));
}

TEST(CardLayoutScaleTest, TheTemplateKeyTellsThousandthsOfScaleAndDensityApart) {
  const std::string text = "<div id='a'/>";
  const uint64_t key = CardTemplateKey(text, 1.5f, 3.0f);
  EXPECT_EQ(key, CardTemplateKey(text, 1.5f, 3.0f));
  EXPECT_NE(key, CardTemplateKey(text, 1.501f, 3.0f));
  // 3.0015 sits mid-thousandth, so it truncates to 3001 whatever the float rounding, while 3.0
  // gives 3000.
  EXPECT_NE(key, CardTemplateKey(text, 1.5f, 3.0015f));
  // 3.001 as a float is 3.00099993: the same thousandth.
  EXPECT_EQ(key, CardTemplateKey(text, 1.5f, 3.001f));
  EXPECT_NE(key, CardTemplateKey("<div id='b'/>", 1.5f, 3.0f));
  // Below a thousandth the key stays.
  EXPECT_EQ(key, CardTemplateKey(text, 1.5004f, 3.0f));
  EXPECT_NE(CardTemplateKeyForDensity(text, 2.0f), CardTemplateKeyForDensity(text, 2.0015f));
  // Out-of-range values key like 0 instead of overflowing the conversion.
  EXPECT_EQ(CardTemplateKey(text, 0.0f, 3.0f), CardTemplateKey(text, INFINITY, 3.0f));
  EXPECT_EQ(CardTemplateKey(text, 0.0f, 3.0f), CardTemplateKey(text, NAN, 3.0f));
}

TEST(CardLayoutScaleTest, TheStoredFrameBufferFactorKeepsTruncatedThousandths) {
  // 0.6667 x 1000 = 666.7 is cut to 666; rounding would store 667 and read back 0.667.
  EXPECT_EQ(666, StoreCardFboScale(0.6667f));
  EXPECT_FLOAT_EQ(0.666f, ReadCardFboScale(StoreCardFboScale(0.6667f)));
  EXPECT_EQ(1000, StoreCardFboScale(1.0f));
  EXPECT_EQ(0, StoreCardFboScale(NAN));
  EXPECT_EQ(0, StoreCardFboScale(-2.0f));
  // Values too large for 16 bits stop at 65535 instead of wrapping to a small factor.
  EXPECT_EQ(65535, StoreCardFboScale(1.0e9f));
}

// Sets the shared screen density for one block and restores the former value on the way out, also
// when an ASSERT leaves the test early.
class ScreenDensityScope {
 public:
  // The old density is read in the initializer list, which runs before the body overwrites it.
  explicit ScreenDensityScope(float density) : old_(CardScreenDensity()) { SetCardScreenDensity(density); }
  ~ScreenDensityScope() { SetCardScreenDensity(old_); }

 private:
  float old_;
};

TEST(CardLayoutScaleTest, TheComponentKeepsItsScalesAndRotations) {
  ScreenDensityScope screen(3.5f);
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(3.5f);
  card->pose().setDensityAdapt(true);
  // Only the scale is passed; density 3.5 and the adapt flag come from the pose, so both must be
  // set first.
  const CardLayoutScale chosen = card->pose().chooseLayoutScale(1.75f);
  EXPECT_FLOAT_EQ(1.5f, chosen.layout);
  EXPECT_FLOAT_EQ(1.75f / 1.5f, chosen.fbo);

  card->pose().setScale(2.0f);
  // NaN is ignored and the 2.0 set before survives.
  card->pose().setScale(NAN);
  EXPECT_FLOAT_EQ(2.0f, card->pose().scale());
  card->pose().setAutoScaleFactor(0.5f);
  EXPECT_FLOAT_EQ(1.0f * 2.0f * 0.5f, card->effectiveScale());  // F is 1 before a layout
  card->pose().setAutoScale(false);
  // Turning auto scale off also resets the factor from 0.5 to 1.
  EXPECT_FLOAT_EQ(1.0f, card->pose().autoScaleFactor());

  card->pose().setRotationZ(90.0f);
  // The angle is stored as 360 minus the input, in radians: 90 degrees becomes 270.
  EXPECT_FLOAT_EQ(static_cast<float>(270.0 * 0.017453292519943), card->pose().getRotationZ());
  card->pose().setRotationZ(1e-9f);
  // A near-zero angle gives exactly 0 rather than a full turn of 360 degrees.
  EXPECT_EQ(0.0f, card->pose().getRotationZ());
  card->pose().setRotationAngles(0.0f, 0.0f, 0.0f);  // no near-zero rule here
  EXPECT_FLOAT_EQ(static_cast<float>(360.0 * 0.017453292519943), card->pose().getRotationZ());
}

TEST(CardLayoutScaleTest, OnlyAModeChangeTouchesTheFrameBuffer) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(kMarkerFeatureFbo, vitrel::SmartPtr<vitrel::RefCounted>());
  EXPECT_EQ(kCardPlaceWorld, card->getRenderMode());
  EXPECT_FALSE(card->renderBase().hasFbo());
  // Entering the frame-buffer mode creates the buffer, which needs the feature flag given at
  // construction.
  card->setRenderMode(kCardPlaceFbo, 0);
  EXPECT_EQ(kCardPlaceFbo, card->getRenderMode());
  ASSERT_TRUE(card->renderBase().hasFbo());
  EXPECT_EQ(1, card->renderBase().fbo()->external()->drawTarget);  // one draw, then the texture
  card->setRenderMode(kCardPlaceFbo, 5);                           // the same mode: nothing changes
  EXPECT_EQ(1, card->renderBase().fbo()->external()->drawTarget);
  // Leaving the mode drops the buffer, so a pointer from fbo() must not be kept across a mode
  // change.
  card->setRenderMode(kCardPlaceScreen, 5);
  EXPECT_FALSE(card->renderBase().hasFbo());
  // A card made without the frame-buffer feature never gets one.
  auto plain = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  plain->setRenderMode(kCardPlaceFbo, 0);
  EXPECT_FALSE(plain->renderBase().hasFbo());
  EXPECT_TRUE(plain->renderBase().needsDraw());
}

}  // namespace
}  // namespace veld
