// The line obstacle producers: the lane overlay proxy, the grid lines of
// loaded grids at low zoom levels and the lane guide line of lane
// navigation.
#include <gtest/gtest.h>

#include "map_modules/collision/controller/overlay_collision_constants.h"
#include "map_modules/collision/controller/tests/overlay_collision_test_support.h"

namespace veld {
namespace linetest {

using namespace overlaytest;

// Points are stored as one flat run of x, y, z values, three integers to a point: feature(3) holds
// 0,0,0, 100,50,0, 200,100,0. The point count alone decides whether a line can be drawn, so
// feature(1) stands for a line too short to register.
std::shared_ptr<CollisionGridLineFeature> feature(size_t points, float width = 6.7f) {
  auto f = std::make_shared<CollisionGridLineFeature>();
  for (size_t i = 0; i < points; ++i) {
    f->points.push_back(static_cast<int32_t>(100 * i));
    f->points.push_back(static_cast<int32_t>(50 * i));
    f->points.push_back(0);
  }
  f->width = width;
  return f;
}

// hasData is set for every grid, so a grid built here differs from another only in its key, tile
// state and lines. The tests below get lines from states 7 and 8 and none from state 5.
CollisionGridView grid(uint64_t key, int32_t tileState, std::vector<CollisionGridLineFeaturePtr> lines) {
  CollisionGridView g;
  g.key = key;
  g.hasData = true;
  g.tileState = tileState;
  g.lines = std::move(lines);
  return g;
}

TEST(LaneOverlayProxy, OnlyLanePolylineItemsWithPointsBecomeLineItems) {
  FakeOverlayView view;
  RecordingOverlayMediator mediator(&view);
  LaneOverlayCollisionProxy proxy(&mediator);
  FakeLaneOverlay overlay;
  overlay.items.push_back({1, kLanePolylineItemType, {{1, 2, 0}, {3, 4, 0}}});
  overlay.items.push_back({2, 0x20, {{1, 2, 0}, {3, 4, 0}}});  // another item type
  overlay.items.push_back({3, kLanePolylineItemType, {}});     // no points
  // With the bits of the kinds it derives from.
  overlay.items.push_back({4, kLanePolylineItemType | 0x20, {{1, 2, 0}, {3, 4, 0}}});
  OverlayCollisionDefinition d = makeDefinition(70);
  d.layer.groupId = 4;
  d.layer.laneItemType = 0x800;
  std::vector<int32_t> touched;
  proxy.fillCollisionItem(overlay, d, touched, 15.0f);
  // Items 1 and 4 remain of the four. Item 4 carries an extra bit in its type, so a type check by
  // plain equality would lose it.
  ASSERT_EQ(mediator.calls.addedItemCount(), 2u);
  EXPECT_EQ(touched, (std::vector<int32_t>{1, 4}));
  const collision::MapCollisionItem& c = *mediator.calls.added[0][0];
  EXPECT_EQ(c.getTemplateType(), kLaneOverlayTemplate);
  // The registered type comes from the layer definition's laneItemType, not from the type of the
  // overlay's own item.
  EXPECT_EQ(c.getItemType(), 0x800u);
  EXPECT_EQ(c.getIdentity().itemId, 1u);
  EXPECT_EQ(c.getIdentity().groupId, 4u);
  EXPECT_FLOAT_EQ(c.getLevelRange().first, 10.0f);
  EXPECT_FLOAT_EQ(c.getLevelRange().second, 18.0f);

  // The result names item 1 only by its id; that is enough for the proxy to reach the overlay's
  // entry.
  collision::MapCollisionResult r;
  r.identity.itemId = 1;
  r.shown = false;
  proxy.applyResults(overlay, {r});
  // at() throws when no visibility was ever written for item 1, so a result that is silently
  // dropped fails here too.
  EXPECT_FALSE(overlay.visibility.at(1));

  // An item of a negative id goes under the key it came with.
  FakeLaneOverlay negative;
  negative.items.push_back({-2, kLanePolylineItemType, {{1, 2, 0}, {3, 4, 0}}});
  proxy.fillCollisionItem(negative, d, touched, 15.0f);
  // The key is read back from the registered item instead of being computed from -2, so the test
  // demands only that adding and removing agree on it.
  const uint64_t key = mediator.calls.added.back().at(0)->getIdentity().itemId;
  // Filling again from an empty overlay makes the proxy release what it registered before. A
  // removal under any other key would leave the line registered.
  negative.items.clear();
  proxy.fillCollisionItem(negative, d, touched, 15.0f);
  ASSERT_FALSE(mediator.calls.removed.empty());
  EXPECT_EQ(mediator.calls.removed.back().at(0).itemId, key);
}

class GridLinesTest : public ::testing::Test {
 protected:
  GridLinesTest() : mediator(&view) {}
  // The view must stay declared before the mediator, which is given its address: members are built
  // in declaration order and destroyed in reverse, so the view outlives the mediator.
  FakeOverlayView view;
  RecordingGridMediator mediator;
};

TEST_F(GridLinesTest, TheDefinitionHookAddsTheGridLayer) {
  mediator.onDefinitionHook();
  ASSERT_EQ(mediator.calls.layerDefinitions.size(), 1u);
  const collision::MapCollisionLayerDefinition& d = mediator.calls.layerDefinitions[0];
  EXPECT_EQ(d.groupId, kGridLineGroupId);
  EXPECT_EQ(d.layerId, kGridLineLayerId);
  EXPECT_EQ(d.laneItemType, kGridLineItemType);
  EXPECT_EQ(d.collisionSets, kGridLineCollisionSets);
  EXPECT_EQ(d.collisionRule, 3);
  EXPECT_EQ(d.resultType, 1);
}

TEST_F(GridLinesTest, LinesAreRegisteredUpToZoomSevenAndRemovedFromEight) {
  auto two = feature(2);
  auto three = feature(3, 2.9f);
  auto single = feature(1);
  // Grid 1 gives one line (the single point is skipped), grid 2 one, grid 3 none because of its
  // state 5, and grid 4 has no lines: two items from two grids.
  view.grids.grids = {grid(1, 8, {two, single}), grid(2, 7, {three}), grid(3, 5, {feature(2)}), grid(4, 9, {})};
  // 7.9 is just under the limit; the same grids at 8.0 further down must lose their lines.
  view.cameraLevel = 7.9f;
  EXPECT_TRUE(mediator.refreshGridLines());
  // The lines of both grids go out in a single add call.
  ASSERT_EQ(mediator.calls.added.size(), 1u);
  ASSERT_EQ(mediator.calls.addedItemCount(), 2u) << "a single-point feature and an unloaded grid give none";
  EXPECT_EQ(mediator.gridCount(), 2u);
  EXPECT_EQ(view.grids.askedScenes.back(), kGridLineSceneDefault);
  const collision::MapCollisionItem& c = *mediator.calls.added[0][1];
  EXPECT_EQ(c.getTemplateType(), kLineObstacleTemplate);
  EXPECT_EQ(c.getItemType(), kGridLineItemType);
  EXPECT_EQ(c.getPriority(), kGridLinePriority);
  EXPECT_LT(c.getOrderKey(), subOrderKey(0)) << "sub-order -1 goes behind items of sub-order 0";
  EXPECT_TRUE(mediator.isDirty());

  // Known grids are not registered again.
  EXPECT_FALSE(mediator.refreshGridLines());
  EXPECT_EQ(mediator.calls.added.size(), 1u);

  view.cameraLevel = 8.0f;
  EXPECT_TRUE(mediator.refreshGridLines());
  ASSERT_EQ(mediator.calls.removed.size(), 1u);
  EXPECT_EQ(mediator.calls.removedItemCount(), 2u);
  EXPECT_EQ(mediator.gridCount(), 0u);
  EXPECT_FALSE(mediator.refreshGridLines()) << "nothing left to remove";
}

TEST_F(GridLinesTest, AGridThatLeavesOrAMissingSceneLosesItsLines) {
  // One line in the first grid and two in the second, so the counts below tell which grid was
  // released.
  view.grids.grids = {grid(1, 8, {feature(2)}), grid(2, 8, {feature(2), feature(4)})};
  view.cameraLevel = 5.0f;
  view.grids.alternative = true;
  mediator.refreshGridLines();
  EXPECT_EQ(view.grids.askedScenes.back(), kGridLineSceneAlternative);
  ASSERT_EQ(mediator.calls.addedItemCount(), 3u);

  view.grids.grids.erase(view.grids.grids.begin() + 1);
  mediator.refreshGridLines();
  // The count adds up over all removals so far: 2 after the second grid leaves, then 3 once the
  // scene is gone.
  EXPECT_EQ(mediator.calls.removedItemCount(), 2u);
  EXPECT_EQ(mediator.gridCount(), 1u);

  // The first grid is still listed in the view, yet without a scene its line has to go as well.
  view.grids.hasScene = false;
  mediator.refreshGridLines();
  EXPECT_EQ(mediator.calls.removedItemCount(), 3u);
  EXPECT_EQ(mediator.gridCount(), 0u);
}

class LaneGuideTest : public ::testing::Test {
 protected:
  // Map state, points and width are all set up here because the guide line is registered only when
  // each is present; the groups decide how many items it gives.
  LaneGuideTest() : mediator(&view) {
    view.mapState = kLaneGuideMapState;
    view.guide.points = {{10, 20, 0}, {30, 40, 0}};
    view.guide.width = 12.6f;
    view.guide.groups = {3, 4, 5};
  }
  FakeOverlayView view;
  RecordingLaneMediator mediator;
};

TEST_F(LaneGuideTest, TheGuideLineIsRegisteredOncePerGroupAndUnchangedPointsCostNothing) {
  EXPECT_TRUE(mediator.refreshLaneLine());
  ASSERT_EQ(mediator.calls.layerDefinitions.size(), 3u);
  EXPECT_EQ(mediator.calls.layerDefinitions[0].layerId, kLaneGuideLayerId);
  EXPECT_EQ(mediator.calls.layerDefinitions[0].laneItemType, kLaneGuideItemType);
  EXPECT_EQ(mediator.calls.layerDefinitions[0].collisionSets, kLaneGuideCollisionSets);
  ASSERT_EQ(mediator.calls.added.size(), 1u);
  // One call carries one item per group, so index 2 is the item of group 5.
  ASSERT_EQ(mediator.calls.added[0].size(), 3u);
  EXPECT_EQ(mediator.calls.added[0][2]->getIdentity().groupId, 5u);
  EXPECT_EQ(mediator.calls.added[0][2]->getPriority(), kLaneGuidePriority);

  const size_t calls = mediator.calls.total();
  EXPECT_FALSE(mediator.refreshLaneLine());
  EXPECT_EQ(mediator.calls.total(), calls) << "unchanged points and groups make no calls";

  // New points alone re-add the items of every group.
  view.guide.points[1].x += 1.0;
  EXPECT_TRUE(mediator.refreshLaneLine());
  EXPECT_EQ(mediator.calls.added.size(), 2u);
  EXPECT_EQ(mediator.calls.layerDefinitions.size(), 3u);
  // The items are added again without a removal first, and the three definitions stay as they
  // were.
  EXPECT_TRUE(mediator.calls.removed.empty());

  // New groups rebuild everything.
  view.guide.groups = {3, 6};
  EXPECT_TRUE(mediator.refreshLaneLine());
  ASSERT_EQ(mediator.calls.removed.size(), 1u);
  // Group 3 is in both lists but is released with the others: three items and three definitions
  // go, then two items are added for groups 3 and 6.
  EXPECT_EQ(mediator.calls.removed[0].size(), 3u);
  EXPECT_EQ(mediator.calls.removedDefinitions.size(), 3u);
  EXPECT_EQ(mediator.calls.added.back().size(), 2u);
  EXPECT_EQ(mediator.groupIds(), (std::vector<int32_t>{3, 6}));
}

TEST_F(LaneGuideTest, AnyMissingPieceClearsItemsAndDefinitions) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*spoil)(FakeOverlayView&);
  };
  const Case cases[] = {
      {"width 0", [](FakeOverlayView& v) { v.guide.width = 0.0f; }},
      {"no points", [](FakeOverlayView& v) { v.guide.points.clear(); }},
      {"no provider", [](FakeOverlayView& v) { v.withGuide = false; }},
      {"another map state", [](FakeOverlayView& v) { v.mapState = 0; }},
  };
  for (const Case& c : cases) {
    // Each case gets its own view and mediator, so the recorded calls start from zero and the
    // fixture's pair stays out of it.
    FakeOverlayView v;
    v.mapState = kLaneGuideMapState;
    v.guide.points = {{10, 20, 0}, {30, 40, 0}};
    v.guide.width = 12.6f;
    v.guide.groups = {3, 4, 5};
    RecordingLaneMediator m(&v);
    // The line must be registered before it is spoiled, otherwise there would be nothing to clear
    // and the counts below would mean nothing.
    ASSERT_TRUE(m.refreshLaneLine()) << c.what;
    c.spoil(v);
    // Clearing counts as a change, so this refresh returns true; the next one finds nothing left
    // and returns false without a call.
    EXPECT_TRUE(m.refreshLaneLine()) << c.what;
    ASSERT_EQ(m.calls.removed.size(), 1u) << c.what;
    EXPECT_EQ(m.calls.removed[0].size(), 3u) << c.what << ": all three groups are released";
    EXPECT_EQ(m.calls.removedDefinitions.size(), 3u) << c.what;
    EXPECT_TRUE(m.groupIds().empty()) << c.what;
    EXPECT_EQ(m.linePointCount(), 0u) << c.what;
    const size_t calls = m.calls.total();
    EXPECT_FALSE(m.refreshLaneLine()) << c.what;
    EXPECT_EQ(m.calls.total(), calls) << c.what;
  }
}

TEST_F(LaneGuideTest, RemovingAGroupDefinitionDropsOnlyStoredGroups) {
  // Registers groups 3, 4 and 5 from the fixture, so 9 is unknown and 4 is stored.
  mediator.refreshLaneLine();
  const size_t before = mediator.calls.removedDefinitions.size();
  EXPECT_FALSE(mediator.removeGroupDef(9, 0xFFFFFFFFu));
  EXPECT_EQ(mediator.calls.removedDefinitions.size(), before) << "an unknown group only logs";
  EXPECT_TRUE(mediator.removeGroupDef(4, 0xFFFFFFFFu));
  ASSERT_EQ(mediator.calls.removedDefinitions.size(), before + 1);
  EXPECT_EQ(mediator.calls.removedDefinitions.back(), std::make_pair(4u, kLaneGuideLayerId));
  // Taking out the middle group leaves the other two in their order.
  EXPECT_EQ(mediator.groupIds(), (std::vector<int32_t>{3, 5}));
}

}  // namespace linetest
}  // namespace veld
