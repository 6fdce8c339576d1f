#include "style/framework/style_rule_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/style/style_ids.h"
#include "style/framework/tests/style_fixtures.h"

namespace {

TEST(StyleRuleDataTest, RulesAndLevelMapsReachTheRuleManager) {
  EXPECT_EQ(MakeLevelMapKey(2, 10, 1), 0x02010Au);
  EXPECT_EQ(MakeLevelMapKey(0x102, 0x10A, 0x101), 0x02010Au);
  const std::vector<uint8_t> bytes = ReadStyleFixture("rule_basic");
  ASSERT_FALSE(bytes.empty());
  vitrel::SmartPtr<maco::StyleRuleManager> manager = vitrel::MakeSmart<maco::StyleRuleManager>();
  // Nothing is decoded until the manager needs the rules.
  SetStyleRuleData(manager.Get(), bytes.data(), bytes.size());
  EXPECT_FALSE(manager->IsParsed());

  int32_t high = 0;
  uint32_t low = 0;
  bool exact = false;
  // Card rules: by (ttag, brand); a rule without brand sits under brand 0.
  manager->GetRule(maco::kStyleRuleKindKeyed, 100, &high, &low, &exact, 77);
  EXPECT_TRUE(manager->IsParsed());
  EXPECT_TRUE(exact);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(low, 2u);
  manager->GetRule(maco::kStyleRuleKindKeyed, 101, &high, &low, &exact, 0);
  EXPECT_EQ(high, 3);
  EXPECT_EQ(low, 4u);
  struct Case {
    int32_t kind;
    int32_t ttag;
    int32_t mainKey;
    uint32_t subKey;
  } cases[] = {{maco::kStyleRuleKindId1, 200, 5, 6},
               {maco::kStyleRuleKindId2, 300, 7, 8},
               {maco::kStyleRuleKindId7, 400, -9, 10}};
  for (const Case& c : cases) {
    high = 0;
    low = 0;
    EXPECT_NE(manager->GetRule(c.kind, c.ttag, &high, &low, nullptr, 0), 0u) << c.ttag;
    EXPECT_EQ(high, c.mainKey) << c.ttag;
    EXPECT_EQ(low, c.subKey) << c.ttag;
  }
  EXPECT_EQ(manager->GetRule(maco::kStyleRuleKindId1, 999, nullptr, nullptr, nullptr, 0), 0u);

  // The level map of mode 2, state 10, time 1: ttag 0 and entries without
  // minLevel skipped, the last minLevel of a repeated ttag kept.
  const int32_t key = static_cast<int32_t>(MakeLevelMapKey(2, 10, 1));
  float level = 0.0f;
  ASSERT_TRUE(manager->GetMinZoom(key, 500, &level));
  EXPECT_FLOAT_EQ(level, 14.0f);
  ASSERT_TRUE(manager->GetMinZoom(key, 502, &level));
  EXPECT_FLOAT_EQ(level, 7.5f);
  EXPECT_FALSE(manager->GetMinZoom(key, 501, &level));
  EXPECT_FALSE(manager->GetMinZoom(key, 0, &level));
  // Mode state rules without contents or with empty contents add no map.
  EXPECT_FALSE(manager->GetMinZoom(static_cast<int32_t>(MakeLevelMapKey(3, 0, 0)), 500, &level));
  EXPECT_FALSE(manager->GetMinZoom(static_cast<int32_t>(MakeLevelMapKey(4, 0, 0)), 500, &level));
}

TEST(StyleRuleDataTest, BadInputAddsNothing) {
  vitrel::SmartPtr<maco::StyleRuleManager> manager = vitrel::MakeSmart<maco::StyleRuleManager>();
  const uint8_t garbage[] = {0x0A, 0x7F, 0x01};
  EXPECT_FALSE(ParseStyleRuleContent(garbage, sizeof(garbage), manager.Get()));
  EXPECT_FALSE(ParseStyleRuleContent(nullptr, 5, manager.Get()));
  EXPECT_FALSE(ParseStyleRuleContent(garbage, 0, manager.Get()));
  EXPECT_FALSE(ParseStyleRuleContent(garbage, sizeof(garbage), nullptr));
  EXPECT_EQ(manager->GetRule(maco::kStyleRuleKindKeyed, 10, nullptr, nullptr, nullptr, 0), 0u);

  // Level maps: no item, no contents, contents that do not decode.
  EXPECT_FALSE(parseLevelMapPbContent(nullptr));
  maco::StyleMinZoomRuleItem empty;
  EXPECT_FALSE(parseLevelMapPbContent(&empty));
  maco::StyleMinZoomRuleItem bad;
  bad.data = std::make_unique<uint8_t[]>(sizeof(garbage));
  memcpy(bad.data.get(), garbage, sizeof(garbage));
  bad.length = sizeof(garbage);
  EXPECT_FALSE(parseLevelMapPbContent(&bad));
}

}  // namespace
