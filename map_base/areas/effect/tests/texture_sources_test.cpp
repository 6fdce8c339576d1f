// The ripple and blur texture sources of the area effects.
#include <gtest/gtest.h>
#include <math.h>

#include "map_base/areas/effect/background_texture_sources.h"
#include "map_base/areas/effect/tests/area_test_support.h"
#include "map_base/core/style/light_shadow_style.h"

namespace {

TEST(RippleOffsetTest, FractionalPartKeepsTheSignAndGuardsThePeriod) {
  struct Case {
    int32_t origin;
    float period;
    float expected;
  } cases[] = {
      {-100, 64.0f, -0.5625f}, {100, 64.0f, 0.5625f}, {128, 64.0f, 0.0f},
      {100, 0.0f, 0.0f},  // no period: no offset rather than a division by zero
      {100, -64.0f, 0.0f},     {100, NAN, 0.0f},      {100, INFINITY, 0.0f},
  };
  for (const Case& c : cases) {
    // The 7s make a missing write visible: a case that expects 0 fails if the function returns
    // early without setting both elements.
    float out[2] = {7.0f, 7.0f};
    maco::ComputeRippleOffset(c.origin, c.origin, c.period, out);
    EXPECT_FLOAT_EQ(c.expected, out[0]) << c.origin << " / " << c.period;
    EXPECT_FLOAT_EQ(c.expected, out[1]);
  }
}

// Follows one source through enable, disable and enable again. The request count is what tells a
// held texture from a reloaded one, since Load returns true for both.
TEST(RippleSourceTest, LoadsOnceWhileEnabledAndDropsWhenDisabled) {
  area_test::FrameworkFixture fx;
  vitrel::RefCounted* ripple = fx.textures->Add(std::to_string(maco::kRippleTextureId));
  maco::RippleTextureSource source;
  EXPECT_FALSE(source.Load(&fx.framework)) << "state 180 clear";
  EXPECT_TRUE(fx.textures->requests.empty());

  fx.states()->SetBool(maco::kBoolStateRipple, true);
  EXPECT_TRUE(source.Load(&fx.framework));
  EXPECT_TRUE(source.Load(&fx.framework));
  ASSERT_EQ(1u, fx.textures->requests.size()) << "held after the first load";
  EXPECT_EQ(maco::kRippleTextureRequestKind, fx.textures->requests[0].first);
  EXPECT_EQ(ripple, source.Get());

  // Load is also what lets go of the texture: with the state off it returns false and Get becomes
  // null, without a new request.
  fx.states()->SetBool(maco::kBoolStateRipple, false);
  EXPECT_FALSE(source.Load(&fx.framework));
  EXPECT_EQ(nullptr, source.Get());

  // An image without source data is not kept; the next load asks again.
  fx.states()->SetBool(maco::kBoolStateRipple, true);
  fx.textures->without_data.push_back(ripple);
  EXPECT_FALSE(source.Load(&fx.framework));
  EXPECT_FALSE(source.Load(&fx.framework));
  // One request from the first enabled load plus one from each of the two failed loads. The
  // repeated load and the disabled ones add none.
  EXPECT_EQ(3u, fx.textures->requests.size());
}

// Gives each test a registered blur texture and a light with two materials, so a test only has to
// choose the index, the light or the state it changes.
class BlurTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx_.textures->Add(std::to_string(maco::kBlurTextureId));
    light_ = vitrel::MakeSmart<maco::LightShadowStyle>();
    maco::LightShadowMaterial off;
    maco::LightShadowMaterial on;
    // The flag separates this entry from the default one. The five numbers all differ, so a
    // mixed-up order in the record would show.
    on.flag = 1;
    on.values[0] = 0.2f;
    on.values[1] = 0.3f;
    on.values[2] = 0.4f;
    on.values[3] = 0.5f;
    on.last = 0.6f;
    // The order fixes the indexes used below: 0 is enabled, 1 is disabled, and 2 is the first one
    // out of range.
    light_->GetMaterialList() = {on, off};
  }

  area_test::FrameworkFixture fx_;
  vitrel::SmartPtr<maco::LightShadowStyle> light_;
  maco::BackgroundNoiseHelper helper_;
};

TEST_F(BlurTest, EnabledEntryFillsTheRecord) {
  maco::BackGroundBlurParam record;
  ASSERT_TRUE(helper_.GetBackgroundBlur(0, light_.Get(), &record, &fx_.framework));
  EXPECT_EQ(1u, record.enable);
  // The first four come from the material's values and the fifth, 0.6, from its last field.
  const float expected[5] = {0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(expected[i], record.values[i]);
  EXPECT_NE(nullptr, helper_.GetBlurTexture());
  EXPECT_EQ(maco::kBlurTextureRequestKind, fx_.textures->requests[0].first);
  EXPECT_TRUE(fx_.logger.lines.empty());
}

TEST_F(BlurTest, ValueStateOverridesTheValuesButNotTheFirstWord) {
  const float values[5] = {9.0f, 8.0f, 7.0f, 6.0f, 5.0f};
  vitrel::Value value;
  // The state holds just the five floats, with no word for the enable flag, which is why the
  // record's first word cannot come from it.
  ASSERT_TRUE(value.SetBytes(values, sizeof values, vitrel::kValueBytes));
  fx_.states()->SetValue(maco::kValueStateBlur, value);
  maco::BackGroundBlurParam record;
  // A mark that is neither 0 nor 1, so any write to the word would be noticed.
  record.enable = 0x55;
  ASSERT_TRUE(helper_.GetBackgroundBlur(0, light_.Get(), &record, &fx_.framework));
  EXPECT_EQ(0x55u, record.enable);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(values[i], record.values[i]);
}

TEST_F(BlurTest, RefusalsAreLoggedExceptWithoutALightStyle) {
  struct Case {
    int32_t index;
    const char* line;
    uint32_t level;  // a bad index warns; a disabled entry is normal
  } cases[] = {
      {2, "index=2, size=2", 32u},
      {1, "index=1, size=2", 8u},  // disabled entry
      {-1, "index=-1, size=2", 32u},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so that the count of one below belongs to this call alone.
    fx_.logger.lines.clear();
    maco::BackGroundBlurParam record;
    EXPECT_FALSE(helper_.GetBackgroundBlur(c.index, light_.Get(), &record, &fx_.framework)) << c.index;
    ASSERT_EQ(1u, fx_.logger.lines.size()) << c.index;
    const area_test::LogLine& line = fx_.logger.lines[0];
    EXPECT_NE(std::string::npos, line.text.find(c.line)) << line.text;
    EXPECT_EQ(c.level, line.level) << c.index;
    EXPECT_EQ("mapcore", line.module);
    EXPECT_EQ("maps", line.tag);
  }
  // A light without materials draws no blur: said below warnings.
  fx_.logger.lines.clear();
  maco::BackGroundBlurParam record;
  vitrel::SmartPtr<maco::LightShadowStyle> bare = vitrel::MakeSmart<maco::LightShadowStyle>();
  EXPECT_FALSE(helper_.GetBackgroundBlur(0, bare.Get(), &record, &fx_.framework));
  ASSERT_EQ(1u, fx_.logger.lines.size());
  EXPECT_EQ(8u, fx_.logger.lines[0].level);
  // Emptied again so that the silence checked next is that of the call with a null light.
  fx_.logger.lines.clear();
  EXPECT_FALSE(helper_.GetBackgroundBlur(0, nullptr, &record, &fx_.framework));
  EXPECT_TRUE(fx_.logger.lines.empty());

  // No blur texture to be had: false.
  fx_.textures->textures.clear();
  // A new helper holds no texture from the calls above. Index 0 and this light succeed in the
  // other tests, so the emptied texture table decides the result.
  maco::BackgroundNoiseHelper fresh;
  EXPECT_FALSE(fresh.GetBackgroundBlur(0, light_.Get(), &record, &fx_.framework));
}

}  // namespace
