// Rank selection: the rank order, "max" by user value, "top" with and
// without its overlap table, and the overlap of card anchors.
#include "smartmap/filters/smart_rank.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "smartmap/dynamic_scene.h"

namespace smartmap {
namespace expression {
namespace rank_tests {

// Gives fixed answers, so that zoom and time play no part in the results below. Services it does
// not override, such as cameraDistance, keep the base class's behaviour.
class StillView : public EvaluateServices {
 public:
  float zoomLevel() override { return 15.0f; }
  bool lookupFrequency(uint64_t, FrequencyRecord&) override { return false; }
  bool isLowDeviceMode() override { return false; }
  int64_t nowMillis() override { return 0; }
  int64_t nowSeconds() override { return 0; }
  void refreshLabels() override {}
  void requireRender(int32_t) override {}
};

// A card that is always in view and reports the anchor it was built with, so overlap depends on
// the given coordinates and on `suppressed`.
class PlacedCard : public veld::MapComponent, public SmartCardPlacement {
 public:
  PlacedCard(const veld::MapDataPtr& data, float x, float y) : veld::MapComponent(data), m_x(x), m_y(y) {
    setKind(veld::kComponentKindStandardCard);
  }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  bool isInView(float) const override { return true; }
  bool cardScreenPosition(float& x, float& y) const override {
    x = m_x;
    y = m_y;
    return true;
  }
  bool isCardSuppressed() const override { return suppressed; }
  void setCardDisplay(bool) override {}
  void setAutoPop(bool) override {}
  bool suppressed = false;

 private:
  float m_x;
  float m_y;
};

// A user value of 0 counts as having none. The item gets no component, so it has no anchor for the
// overlap table.
veld::MapDataPtr Ranked(float rank, uint64_t userValue = 0) {
  auto item = vitrel::MakeSmart<veld::PointData>();
  item->rank = rank;
  item->userValue = userValue;
  return item;
}

class RankTest : public ::testing::Test {
 protected:
  RankTest() : api(&manager) {
    context.m_pServices = &view;
    context.m_pSceneApi = &api;
  }
  veld::MapDataPtr Card(float rank, float x, float y) {
    veld::MapDataPtr item = Ranked(rank);
    manager.RegisterComponent(static_cast<int32_t>(item->getObjectId()), std::make_shared<PlacedCard>(item, x, y));
    return item;
  }
  bool Run(const std::string& text) {
    // The parsed nodes stay in the fixture because SelectRank is given a raw pointer to them.
    nodes.push_back(CZvSmartMapExprDataParser().parser(text));
    EXPECT_TRUE(nodes.back()) << text;
    SelectRank rank(nodes.back().get());
    return rank.evaluate(context);
  }

  StillView view;
  SceneComponentManager manager;
  DynamicSceneApi api;
  EvaluateContext context;
  std::vector<SmartExprPtr> nodes;
};

TEST(RankOrderTest, UserValuesComeFirstWhenBothHaveOneElseTheRank) {
  // User values 7 and 3 decide against ranks 1 and 9. Two lines down the left item has no user
  // value, so ranks 9 and 1 decide although the right one has 7.
  EXPECT_TRUE(RankBefore(Ranked(1.0f, 7), Ranked(9.0f, 3)));
  EXPECT_FALSE(RankBefore(Ranked(9.0f, 3), Ranked(1.0f, 7)));
  EXPECT_TRUE(RankBefore(Ranked(9.0f, 0), Ranked(1.0f, 7)));
  // Equal ranks put neither item first, and a null item comes after a real one even at rank 0.
  EXPECT_FALSE(RankBefore(Ranked(5.0f), Ranked(5.0f)));
  EXPECT_TRUE(RankBefore(Ranked(0.0f), veld::MapDataPtr()));
  EXPECT_FALSE(RankBefore(veld::MapDataPtr(), Ranked(0.0f)));
}

TEST_F(RankTest, MaxFollowsUserValuesOnlyFromANonZeroFirst) {
  struct Case {
    uint64_t values[3];
    size_t chosen;
  };
  // In the first case 9 is the largest user value, so index 1 is chosen. In the second the first
  // item has 0, so the 9 behind it is ignored; the ranks are all 1 and the first item stays. In
  // the third the first item already holds the largest.
  for (const Case c : {Case{{5, 9, 0}, 1}, Case{{0, 9, 5}, 0}, Case{{9, 5, 7}, 0}}) {
    std::vector<veld::MapDataPtr> items;
    for (uint64_t value : c.values) items.push_back(Ranked(1.0f, value));
    context.m_vecFilteredObjs = items;
    context.m_vecSelected.clear();
    EXPECT_TRUE(Run("[max,$rank,]"));
    ASSERT_EQ(1u, context.m_vecSelected.size());
    EXPECT_EQ(items[c.chosen], context.m_vecSelected[0]) << c.values[0] << "," << c.values[1];
  }
  context.m_vecFilteredObjs.clear();
  EXPECT_FALSE(Run("[max,$rank,]"));
}

TEST_F(RankTest, TopTakesTheBestRankedAndBuildsItsTableOnlyOverThreeTimesItsNumber) {
  // Two candidates: both, in their own order.
  veld::MapDataPtr low = Card(1.0f, 0.0f, 0.0f);
  veld::MapDataPtr high = Card(9.0f, 0.0f, 0.0f);
  context.m_vecFilteredObjs = {low, high};
  EXPECT_TRUE(Run("[top,$rank,2]"));
  EXPECT_EQ((std::vector<veld::MapDataPtr>{low, high}), context.m_vecSelected);

  // Five overlapping cards: the two best, no table.
  std::vector<veld::MapDataPtr> five;
  // The ranks run from 0 to 4 and the cards share one anchor, yet two are chosen: without the
  // table overlap is not looked at.
  for (int i = 0; i < 5; ++i) five.push_back(Card(static_cast<float>(i), 0.0f, 0.0f));
  context.m_vecFilteredObjs = five;
  EXPECT_TRUE(Run("[top,$rank,2]"));
  EXPECT_EQ((std::vector<veld::MapDataPtr>{five[4], five[3]}), context.m_vecSelected);
  EXPECT_EQ(-1, context.m_overlap.radius);

  // Six: the table over all six, which all overlap: the best alone.
  five.push_back(Card(10.0f, 0.0f, 0.0f));
  context.m_vecFilteredObjs = five;
  // Six is 3 × 2, which is already enough for the table.
  EXPECT_TRUE(Run("[top,$rank,2]"));
  EXPECT_EQ(kOverlapRadius, context.m_overlap.radius);
  // One entry per card, not per overlapping pair, of which there would be 15.
  EXPECT_EQ(6u, context.m_overlap.pairs.size());
  EXPECT_EQ((std::vector<veld::MapDataPtr>{five[5]}), context.m_vecSelected);
  EXPECT_FALSE(Run("[top,$rank,0]"));
}

TEST_F(RankTest, TopSkipsACardThatABetterChosenCardOverlaps) {
  veld::MapDataPtr a = Card(9.0f, 0.0f, 0.0f);
  // b lies 30 from a, within the overlap reach of 100, and c lies 500 away. With b skipped, c
  // takes the second place.
  veld::MapDataPtr b = Card(8.0f, 30.0f, 0.0f);
  veld::MapDataPtr c = Card(7.0f, 500.0f, 0.0f);
  std::vector<veld::MapDataPtr> candidates = {c, b, a};
  // Three unplaced items of lower rank bring the list to six, so that the table is built for a
  // number of 2.
  for (int i = 0; i < 3; ++i) candidates.push_back(Ranked(static_cast<float>(i)));
  context.m_vecFilteredObjs = candidates;
  EXPECT_TRUE(Run("[top,$rank,2]"));
  EXPECT_EQ((std::vector<veld::MapDataPtr>{a, c}), context.m_vecSelected);
  // The candidates were sorted in place.
  EXPECT_EQ(a, context.m_vecFilteredObjs[0]);
}

TEST_F(RankTest, TopWithoutPlacedCardsLeavesTheSelectionAlone) {
  std::vector<veld::MapDataPtr> candidates;
  for (int i = 0; i < 6; ++i) candidates.push_back(Ranked(static_cast<float>(i)));
  context.m_vecFilteredObjs = candidates;
  // The evaluation succeeds although nothing is chosen, since none of the six has a registered
  // card.
  EXPECT_TRUE(Run("[top,$rank,2]"));
  EXPECT_TRUE(context.m_vecSelected.empty());
}

TEST_F(RankTest, AnchorsOverlapUpToTwiceTheRadius) {
  struct Case {
    float distance;
    bool overlapping;
  };
  for (const Case c : {Case{100.0f, true}, Case{100.01f, false}, Case{0.0f, true}}) {
    veld::MapDataPtr a = Card(1.0f, 0.0f, 0.0f);
    veld::MapDataPtr b = Card(2.0f, 0.0f, c.distance);
    OverlapTable table;
    buildOverlapTable(table, kOverlapRadius, {a, b}, 2, &api, &view);
    EXPECT_EQ(c.overlapping, isOverlapping(table, a.Get(), b.Get())) << c.distance;
    // Asked in both orders, because the answer must not depend on which card is named first.
    EXPECT_EQ(c.overlapping, isOverlapping(table, b.Get(), a.Get())) << c.distance;
  }
  // A suppressed card, a missing manager or too few items: no entries.
  veld::MapDataPtr a = Card(1.0f, 0.0f, 0.0f);
  veld::MapDataPtr b = Card(2.0f, 0.0f, 0.0f);
  // Only b is suppressed, yet a gets no entry either.
  static_cast<PlacedCard*>(manager.GetComponent(static_cast<int32_t>(b->getObjectId())).get())->suppressed = true;
  OverlapTable table;
  buildOverlapTable(table, kOverlapRadius, {a, b}, 2, &api, &view);
  EXPECT_TRUE(table.pairs.empty());
  buildOverlapTable(table, kOverlapRadius, {a, b}, 2, nullptr, &view);
  EXPECT_TRUE(table.pairs.empty());
  buildOverlapTable(table, kOverlapRadius, {a}, 2, &api, &view);
  EXPECT_TRUE(table.pairs.empty());
  EXPECT_FALSE(isOverlapping(table, a.Get(), b.Get()));
}

}  // namespace rank_tests
}  // namespace expression
}  // namespace smartmap
