// The standard card component: its alpha from the card item, the click
// result codes, the lifted priority of a state animation, the delayed
// mode-rule filter, the card hidden by its immersive view, the cached view
// test and the collision sort key.
#include "map_modules/components/map_standard_card_component.h"

#include <gtest/gtest.h>

#include <string>

namespace veld {
namespace {

vitrel::SmartPtr<CardItemRecord> StandardItem() {
  auto item = vitrel::MakeSmart<CardItemRecord>();
  item->idText = "poi-card";
  item->poiId = "B000A1";
  item->width = 40;
  item->height = 20;
  item->minZoom = 10;
  item->maxZoom = 18;
  item->priorityCode = 700;
  return item;
}

TEST(StandardCardTest, InitialAlphaIsAPercentOfTheItem) {
  struct AlphaCase {
    const char* text;
    double alpha;
  };
  const AlphaCase cases[] = {{"35", 0.35}, {"100", 1.0}, {"0", 0.0}, {"abc", 1.0}, {"250", 1.0}, {"-5", 1.0}};
  for (const AlphaCase& c : cases) {
    auto item = StandardItem();
    item->params.emplace_back("initAlpha", c.text);
    MapStandardCardComponent card(item);
    card.initCardItem(nullptr, true);
    EXPECT_DOUBLE_EQ(c.alpha, card.states().alpha()) << c.text;
  }
}

TEST(StandardCardTest, ClicksReportTheirCodeAndTheElementHit) {
  for (bool traffic : {false, true}) {
    auto item = StandardItem();
    MapStandardCardComponent card(item);
    card.initCardItem(nullptr, true);
    card.states().setTrafficEvent(traffic);
    card.setScreenPoint(100.0f, 100.0f);
    std::string element;
    EXPECT_FALSE(card.hitTestCard(15.0f, 0, 300.0f, 100.0f, element)) << "outside the tolerance";
    EXPECT_EQ(0, item->clickResultCode);
    ASSERT_TRUE(card.hitTestCard(15.0f, 0, 140.0f, 100.0f, element));
    EXPECT_EQ(traffic ? 9000004 : 4, item->clickResultCode);
    ASSERT_EQ(1u, item->clickProperties.size());
    EXPECT_EQ(MapStandardCardComponent::kClickDivIdKey, item->clickProperties[0].first);
    EXPECT_EQ("poi-card", item->clickProperties[0].second);
  }
}

TEST(StandardCardTest, ALiftingStateAnimationRestoresThePriorityWhenItEnds) {
  auto item = StandardItem();
  MapStandardCardComponent card(item);
  card.initCardItem(nullptr, true);
  card.states().triggerStateAnimation(*item, "bounce", 0, kStateAnimationStart);
  EXPECT_EQ(700, item->priorityCode) << "mode 0 keeps the priority";
  card.states().triggerStateAnimation(*item, "bounce", kStateAnimationModeLift, kStateAnimationStart);
  EXPECT_EQ(899, item->priorityCode);
  EXPECT_EQ(700, card.states().savedPriority());
  card.update(nullptr);
  EXPECT_EQ(899, item->priorityCode) << "still running";
  card.states().stateAnimationEnded();
  card.update(nullptr);
  EXPECT_EQ(700, item->priorityCode);
  EXPECT_EQ(1000, card.states().savedPriority());
  card.states().triggerStateAnimation(*item, "bounce", kStateAnimationModeLift, kStateAnimationStart);
  card.states().triggerStateAnimation(*item, "", 0, kStateAnimationClear);
  card.update(nullptr);
  EXPECT_EQ(700, item->priorityCode) << "a cleared animation ends too";
}

TEST(StandardCardTest, TheModeRuleFilterTurnsOffOneCallLate) {
  // (rule applies, verdict) in turn, and whether the card is filtered after.
  struct FilterStep {
    bool rule;
    bool verdict;
    bool filtered;
  };
  const FilterStep steps[] = {
      {true, true, true},   {true, true, true},   {true, false, true},                        // one call late
      {true, false, false}, {true, true, true},   {true, true, true},  {false, true, false},  // forced: at once
      {true, false, false},                                                                   // and it stays off
      {true, true, true},   {true, false, false},  // one filtered call: off at once
  };
  auto item = StandardItem();
  MapStandardCardComponent card(item);
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    card.states().applyModeRuleFilter(steps[i].rule, steps[i].verdict);
    EXPECT_EQ(steps[i].filtered, card.states().filtered()) << "step " << i;
  }
  card.states().applyModeRuleFilter(true, true);
  const int32_t before = card.getLayoutCount();
  card.update(nullptr);
  EXPECT_EQ(before, card.getLayoutCount()) << "a filtered card is not laid out";
}

TEST(StandardCardTest, AReadyImmersiveViewHidesTheCardAndEachChangeRefreshes) {
  auto item = StandardItem();
  MapStandardCardComponent card(item);
  card.initCardItem(nullptr, true);
  card.setScreenPoint(100.0f, 100.0f);
  bool known = false;
  bool ready = false;
  std::string asked;
  int refreshes = 0;
  card.states().setImmersiveQuery([&](const std::string& poiId, bool& out) {
    asked = poiId;
    out = ready;
    return known;
  });
  card.states().setRefreshRequest([&] { ++refreshes; });
  ready = true;
  card.update(nullptr);
  EXPECT_FALSE(card.states().immersiveHidden()) << "an interface that cannot tell changes nothing";
  known = true;
  card.update(nullptr);
  EXPECT_EQ("B000A1", asked);
  EXPECT_TRUE(card.states().immersiveHidden());
  EXPECT_EQ(1, refreshes);
  const int32_t layouts = card.getLayoutCount();
  card.update(nullptr);
  EXPECT_EQ(layouts, card.getLayoutCount());
  EXPECT_EQ(1, refreshes) << "no change, no refresh";
  std::string element;
  EXPECT_FALSE(card.hitTestCard(15.0f, 0, 100.0f, 100.0f, element));
  ready = false;
  card.update(nullptr);
  EXPECT_FALSE(card.states().immersiveHidden());
  EXPECT_EQ(2, refreshes);
  EXPECT_EQ(layouts + 1, card.getLayoutCount());
}

TEST(StandardCardTest, TheViewTestIsCachedUntilTheCardChanges) {
  auto item = StandardItem();
  MapStandardCardComponent card(item);
  card.initCardItem(nullptr, true);
  EXPECT_TRUE(card.isInView(15.0f));
  card.getCardData()->maxZoom = 12;  // unseen until the card changes
  EXPECT_TRUE(card.isInView(15.5f));
  card.updatePosition(116.4, 39.9, 0.0);
  EXPECT_FALSE(card.isInView(15.5f));
  card.getCardData()->maxZoom = 18;
  EXPECT_FALSE(card.isInView(15.0f));
  card.states().setViewRefreshEveryFrame(true);
  EXPECT_TRUE(card.isInView(15.0f));
  EXPECT_FALSE(card.isInView(19.0f)) << "another level is tested again";
}

TEST(StandardCardTest, TheCollisionSortKeyComesFromTheRankWithoutAKey) {
  EXPECT_EQ(500000ull - 0x1A00000000000000ull, StandardCardSortKey(0, 0.5f));
  EXPECT_EQ(0xE600000000000000ull, StandardCardSortKey(0, 0.0f));
  EXPECT_EQ(77ull, StandardCardSortKey(77, 0.5f));
}

}  // namespace
}  // namespace veld
