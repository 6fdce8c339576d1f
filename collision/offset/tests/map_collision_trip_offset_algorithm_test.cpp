#include "collision/offset/map_collision_trip_offset_algorithm.h"

#include <gtest/gtest.h>

#include <memory>

#include "collision/core/collision_log.h"
#include "collision/offset/map_collision_trip_intersect_checker.h"
#include "collision/offset/tests/trip_bubble_support.h"
#include "collision/offset/tests/trip_offset_test_support.h"

namespace veld {
namespace {

using collision::ICollisionItemPtr;
using collision::ICollisionItemPtrVector;
using trip_testing::BubbleSpec;
using trip_testing::LinearMapState;
using trip_testing::makeBubble;
using trip_testing::rect;

constexpr int32_t kMainRoute = 7;

// A main route up the screen at x 540, 40 pixels wide (x 520 to 560), on a
// 1080 x 2340 view.
class OffsetAlgorithmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto snapshot = std::make_shared<TripRouteSnapshot>();
    TripRouteItem route;
    route.id = kMainRoute;
    route.overlayItemType = kTripRouteItemTypeRoute;
    TripRouteLine line;
    line.points = {map.world(540, 3000), map.world(540, -500)};
    line.width = 80;
    route.lines.push_back(line);
    snapshot->items.push_back(route);
    routes = snapshot;
    algorithm.addChecker(TripCheckerPtr(checker.Get()));
    algorithm.setCollisionAlgorithm(1);
    trip_testing::addLayer(defs, 1, 2, trip_testing::offsetLayer());
  }
  void run(ICollisionItemPtrVector& items) {
    const collision::MapCollisionParam param = trip_testing::passParam(&map);
    TripRouteContext context(-1, kMainRoute, {}, routes, algorithm.passViewRect(param));
    checker->setPassData(1.0f, 16.0f, static_cast<float>(map.k), &context, &map);
    algorithm.runPass(param, defs, items);
    checker->clearContext();
  }
  const LastResult* result(uint64_t id) const {
    auto it = algorithm.lastResults().find(id);
    return it == algorithm.lastResults().end() ? nullptr : &it->second;
  }

  LinearMapState map;
  TripRouteSnapshotPtr routes;
  vitrel::SmartPtr<MapCollisionTripIntersectChecker> checker = vitrel::MakeSmart<MapCollisionTripIntersectChecker>();
  MapCollisionTripOffsetAlgorithm algorithm;
  collision::LayerDefinitionMapMap defs;
};

TEST_F(OffsetAlgorithmTest, AnchorsDecideTheDirectionsABubbleMay) {
  struct Case {
    const char* what;
    float ax, ay;
    size_t rects;
    bool anyUp, anyDown;
  } cases[] = {
      {"bottom centre moves only up", 0.5f, 1.0f, 1, true, false},
      {"top centre moves only down", 0.5f, 0.0f, 1, false, true},
      {"the centre gets no rectangle", 0.5f, 0.5f, 0, false, false},
      {"a side anchor gets up and down", 0.0f, 1.0f, 2, true, true},
  };
  for (const Case& c : cases) {
    BubbleSpec spec;
    spec.x = 200;
    spec.y = 1200;
    spec.anchors = {{c.ax, c.ay}};
    ICollisionItemPtrVector items{makeBubble(spec)};
    run(items);
    ASSERT_EQ(c.rects, algorithm.rects().size()) << c.what;
    bool up = false, down = false;
    for (const auto& r : algorithm.rects()) (r.rect.up ? up : down) = true;
    EXPECT_EQ(c.anyUp, up) << c.what;
    EXPECT_EQ(c.anyDown, down) << c.what;
    if (c.rects == 0) continue;
    const LastResult* last = result(1);
    ASSERT_NE(nullptr, last) << c.what;
    EXPECT_TRUE(last->visible) << c.what;
    if (c.ax == 0.5f) {
      EXPECT_EQ(0, last->offset[0]) << c.what;
    }
  }
}

TEST_F(OffsetAlgorithmTest, SideBubblesSlideOffTheCorridor) {
  struct Case {
    const char* what;
    double x;
    float ax;
    int32_t dx;
  } cases[] = {
      // Point on the route, bubble to its right: it slides right by the
      // minimum horizontal offset, onto the corridor's edge.
      {"right of a point on the route", 545, 0.0f, 15},
      // Bubble to its left: it slides left until it clears the corridor,
      // held to the maximum horizontal offset.
      {"left of a point on the route", 545, 1.0f, -25},
      // Far from the route the minimum offset is enough.
      {"away from the route", 200, 0.0f, 15},
  };
  for (const Case& c : cases) {
    BubbleSpec spec;
    spec.x = c.x;
    spec.y = 1200;
    spec.anchors = {{c.ax, 1.0f}};
    ICollisionItemPtrVector items{makeBubble(spec)};
    algorithm.setCollisionAlgorithm(1);
    run(items);
    const LastResult* last = result(1);
    ASSERT_NE(nullptr, last) << c.what;
    EXPECT_TRUE(last->visible) << c.what;
    EXPECT_EQ(c.dx, last->offset[0]) << c.what;
    EXPECT_EQ(0, last->offset[1]) << c.what;
    // The result is written into the item: its flags and the stored offset
    // (negated, as slot rectangles keep it).
    const auto* data = static_cast<collision::MapCollisionLineData*>(items[0]->getTemplateData());
    EXPECT_TRUE(data->offsetResultSet);
    EXPECT_TRUE(data->offsetVisible);
    EXPECT_EQ(-c.dx, data->primaryList[0].candidates[0].glyphs[0].offsetX) << c.what;
  }
}

TEST_F(OffsetAlgorithmTest, ABubbleOverTheRouteIsHiddenWhenItsRuleAllowsNoProblem) {
  auto def = trip_testing::offsetLayer();
  def.collisionRule = 0;
  trip_testing::addLayer(defs, 1, 3, def);
  BubbleSpec onRoute;
  onRoute.id = 1;
  onRoute.x = 540;
  onRoute.y = 1200;
  onRoute.layer = 3;
  BubbleSpec beside = onRoute;
  beside.id = 2;
  beside.x = 800;
  ICollisionItemPtrVector items{makeBubble(onRoute), makeBubble(beside)};
  run(items);
  ASSERT_NE(nullptr, result(1));
  ASSERT_NE(nullptr, result(2));
  EXPECT_FALSE(result(1)->visible);
  EXPECT_TRUE(result(2)->visible);
  EXPECT_FALSE(items[0]->getTemplateData()->offsetVisible);
}

TEST_F(OffsetAlgorithmTest, OfTwoBubblesOnOneSpotTheHigherOrderWins) {
  BubbleSpec a;
  a.id = 1;
  a.x = 200;
  a.y = 1200;
  BubbleSpec b = a;
  b.id = 2;
  ICollisionItemPtrVector items{makeBubble(a), makeBubble(b)};
  run(items);
  ASSERT_NE(nullptr, result(1));
  ASSERT_NE(nullptr, result(2));
  // The second is made later: its order is higher.
  EXPECT_FALSE(result(1)->visible);
  EXPECT_TRUE(result(2)->visible);
  // Apart they both show.
  items[0]->setWorldPosition(800, 1200, 0);
  run(items);
  EXPECT_TRUE(result(1)->visible);
  EXPECT_TRUE(result(2)->visible);
}

// A bubble that loses its place is held hidden for that pass; the next
// pass, which finds it hidden last time, gives it the normal search, so it
// shows again as soon as it fits, within its hold time.
TEST_F(OffsetAlgorithmTest, ABubbleHeldHiddenIsSearchedAgainInTheNextPass) {
  BubbleSpec a;
  a.id = 1;
  a.x = 200;
  a.y = 1200;
  BubbleSpec b = a;
  b.id = 2;
  ICollisionItemPtrVector alone{makeBubble(a)};
  run(alone);
  ASSERT_NE(nullptr, result(1));
  EXPECT_TRUE(result(1)->visible);
  // The higher-order bubble takes the spot: the first one is held hidden.
  ICollisionItemPtrVector both{alone[0], makeBubble(b)};
  run(both);
  ASSERT_NE(nullptr, result(1));
  EXPECT_FALSE(result(1)->visible);
  EXPECT_TRUE(result(2)->visible);
  // The spot is free again at once: shown, its hold not run out.
  both[1]->setWorldPosition(800, 1200, 0);
  run(both);
  ASSERT_NE(nullptr, result(1));
  EXPECT_TRUE(result(1)->visible);
  EXPECT_TRUE(result(2)->visible);
}

TEST_F(OffsetAlgorithmTest, VisitsStopAtTheLimitPerRectangle) {
  ICollisionItemPtrVector items;
  for (uint64_t id = 1; id <= 40; ++id) {
    BubbleSpec s;
    s.id = id;
    s.x = 200 + (id % 3);
    s.y = 1200 + (id % 4);
    s.anchors = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    items.push_back(makeBubble(s));
  }
  run(items);
  for (const auto& r : algorithm.rects()) EXPECT_LE(r.visits, kTripMaxVisits);
  size_t shown = 0;
  for (const auto& entry : algorithm.lastResults()) shown += entry.second.visible ? 1 : 0;
  EXPECT_GE(shown, 1u);
  EXPECT_LT(shown, items.size());
}

TEST_F(OffsetAlgorithmTest, ThePassKeepsThePlacementsOfLastTimeUntilTheAlgorithmChanges) {
  BubbleSpec s;
  s.x = 545;
  s.y = 1200;
  s.anchors = {{0.0f, 1.0f}, {1.0f, 1.0f}};
  ICollisionItemPtrVector items{makeBubble(s)};
  run(items);
  ASSERT_NE(nullptr, result(1));
  const int32_t first = result(1)->rectIndex;
  // Small camera moves keep the same side.
  for (int step = 1; step <= 4; ++step) {
    items[0]->setWorldPosition(545 + step * 2, 1200 - step * 3, 0);
    run(items);
    ASSERT_NE(nullptr, result(1));
    EXPECT_EQ(first, result(1)->rectIndex) << step;
    EXPECT_TRUE(result(1)->visible);
  }
  algorithm.setCollisionAlgorithm(2);
  ICollisionItemPtrVector none;
  run(none);
  EXPECT_EQ(nullptr, result(1));
}

TEST_F(OffsetAlgorithmTest, TheHostsViewRectangleIsHeldToTheViewport) {
  // A rectangle far beyond the screen would count its corridor bands by the
  // million.
  algorithm.setViewRect(rect(0, 1000000, 0, 2000000000));
  BubbleSpec s;
  s.x = 200;
  s.y = 1200;
  ICollisionItemPtrVector items{makeBubble(s)};
  run(items);
  EXPECT_EQ(234, algorithm.polygonChecker().bandCount());
  ASSERT_NE(nullptr, result(1));
  EXPECT_TRUE(result(1)->visible);
}

TEST_F(OffsetAlgorithmTest, APinnedBubbleKeepsItsLastPlacement) {
  BubbleSpec pinned;
  pinned.x = 545;
  pinned.y = 1200;
  pinned.anchors = {{0.0f, 1.0f}, {1.0f, 1.0f}};
  pinned.pinned = true;
  ICollisionItemPtrVector items{makeBubble(pinned)};
  run(items);
  ASSERT_NE(nullptr, result(1));
  ASSERT_TRUE(result(1)->visible);
  const LastResult first = *result(1);
  // A rival on the same spot does not move it: it is held in place and
  // counts as a point the rival must not cover.
  auto def = trip_testing::offsetLayer(kTripCheckMainRoute | kTripCheckPoints);
  trip_testing::addLayer(defs, 1, 4, def);
  BubbleSpec rival = pinned;
  rival.id = 2;
  rival.pinned = false;
  rival.layer = 4;
  items.push_back(makeBubble(rival));
  run(items);
  ASSERT_NE(nullptr, result(1));
  EXPECT_TRUE(result(1)->visible);
  EXPECT_EQ(first.rectIndex, result(1)->rectIndex);
  EXPECT_EQ(first.offset[0], result(1)->offset[0]);
  EXPECT_EQ(first.offset[1], result(1)->offset[1]);
  EXPECT_TRUE(algorithm.rects().empty() || algorithm.rects().front().itemId.itemId == 2u);
}

// A bubble whose layer allows no problem hides under a view filter that
// covers more of it than the threshold less the view offset.
TEST_F(OffsetAlgorithmTest, ViewFiltersAndTheViewOffsetHideBubbles) {
  auto def = trip_testing::offsetLayer(kTripCheckViewFilters);
  def.collisionRule = 0;
  def.ratioTable[kTripCheckViewFilters] = 0.5f;
  trip_testing::addLayer(defs, 1, 5, def);
  struct Case {
    const char* what;
    TripRect filter;
    float viewOffset;
    bool visible;
  } cases[] = {
      {"no filter over it", rect(900, 1000, 0, 100), 0.0f, true},
      // The bubble spans x 150 to 250, y 1150 to 1200 (anchor at its bottom
      // centre); moving up does not leave a filter as tall as the view.
      {"a filter over 30 % of it", rect(0, 180, 0, 2340), 0.0f, true},
      {"a filter over all of it", rect(0, 1080, 0, 2340), 0.0f, false},
      {"30 % with a view offset of 0.4", rect(0, 180, 0, 2340), 0.4f, false},
  };
  for (const Case& c : cases) {
    algorithm.clearViewFilters();
    algorithm.setViewFilters({{"f", "", c.filter}});
    algorithm.setViewOffset(c.viewOffset);
    algorithm.setCollisionAlgorithm(1);
    BubbleSpec s;
    s.x = 200;
    s.y = 1200;
    s.layer = 5;
    ICollisionItemPtrVector items{makeBubble(s)};
    run(items);
    ASSERT_NE(nullptr, result(1)) << c.what;
    EXPECT_EQ(c.visible, result(1)->visible) << c.what;
  }
}

TEST_F(OffsetAlgorithmTest, ABubbleWithoutItsLayerIsLeftAlone) {
  BubbleSpec s;
  s.x = 200;
  s.y = 1200;
  s.layer = 99;
  ICollisionItemPtrVector items{makeBubble(s)};
  run(items);
  EXPECT_TRUE(algorithm.rects().empty());
  EXPECT_FALSE(items[0]->getTemplateData()->offsetResultSet);
}

}  // namespace
}  // namespace veld
