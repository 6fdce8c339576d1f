/*
 * Checks the route-name manager on one thread, from queued requests to the labels it hands out.
 * Adds and removals only wait in queues until processNaviRouteNameGroup applies them, so nearly
 * every test queues, processes and then looks at the group's items. The test host records style
 * lookups, refreshes and removed label types, and a group's reference count shows whether the
 * manager still holds it. The last two tests place names along a bending route and destroy a
 * manager with work still queued.
 */
#include "labels/manager/sources/zv_highlight_label_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "labels/manager/sources/tests/highlight_test_host.h"

namespace {

using route_test::MakeGroup;
using route_test::RoadRow;
using route_test::StraightRoute;

// A route along x through the view's centre, 41 points 100 apart.
veld::NaviRouteNameGroupRef RouteGroup(const std::vector<RoadRow>& rows, bool main = true) {
  // The 40 gaps of 100 run from -2000 to 2000, which puts the view's centre at the route's middle
  // point.
  return MakeGroup(StraightRoute(41, 100, -2000), rows, main);
}

// Ranks 1, 3 and 2 differ from the row order, so a list sorted by rank reads Oak, Ash, Elm. The
// spans share their end points: Elm takes points 0 to 18, Oak 18 to 22 and Ash 22 to 40.
const std::vector<RoadRow> kThreeRoads = {
    {u"Elm", 0, 19, 1.0f, 0, 1}, {u"Oak", 18, 5, 3.0f, 0, 2}, {u"Ash", 22, 19, 2.0f, 0, 3}};

class HighLightLabelMgrTest : public ::testing::Test {
 protected:
  // Declared before the manager so that it is destroyed after it: the manager still reports
  // removed labels to the host while it is being destroyed.
  highlight_test::TestHost host_;
  std::unique_ptr<veld::CZvHighLightLabelMgr> mgr_ = std::make_unique<veld::CZvHighLightLabelMgr>(&host_);
};

TEST_F(HighLightLabelMgrTest, AGroupWithoutRoadsIsNotQueued) {
  veld::NaviRouteNameGroupRef empty = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
  EXPECT_FALSE(mgr_->AddNaviRouteNameGroup(empty.Get()));
  EXPECT_FALSE(mgr_->AddNaviRouteNameGroup(nullptr));
  EXPECT_EQ(0u, mgr_->PendingAdds());
  // The bias alone means that the test's own reference is the only one, so a refused group was not
  // retained.
  EXPECT_EQ(vitrel::kRefCountBias, empty->GetRefCount());
}

TEST_F(HighLightLabelMgrTest, AnAddedGroupGetsOneLabelPerNamedRoadInRankOrder) {
  std::vector<RoadRow> rows = kThreeRoads;
  // The two extra roads have the highest ranks, 9 and 8. A label made for either would come first
  // and break the order checked below as well as the count of three.
  rows.push_back({u"", 0, 10, 9.0f, 0, 4});    // no glyphs
  rows.push_back({u"Fir", 5, 1, 8.0f, 0, 5});  // a single point
  veld::NaviRouteNameGroupRef group = RouteGroup(rows);
  group->styleSubId = veld::kRouteNameStyleOther;
  EXPECT_TRUE(mgr_->AddNaviRouteNameGroup(group.Get()));
  EXPECT_TRUE(mgr_->AddNaviRouteNameGroup(group.Get()));
  EXPECT_EQ(1u, mgr_->PendingAdds());
  EXPECT_TRUE(group->items.empty());
  mgr_->processNaviRouteNameGroup();
  ASSERT_EQ(1u, mgr_->GetGroups().size());
  EXPECT_EQ(veld::kRouteNameStyleClass, host_.lookedUpClass);
  EXPECT_EQ(veld::kRouteNameStyleOther, host_.lookedUpSubId);
  ASSERT_EQ(3u, group->items.size());
  const char16_t* order[] = {u"Oak", u"Ash", u"Elm"};
  for (size_t i = 0; i < 3; ++i) {
    veld::NaviLineLabelItem* item = group->items[i].Get();
    EXPECT_EQ(std::u16string(order[i]), std::u16string(reinterpret_cast<const char16_t*>(item->GetText())));
    EXPECT_TRUE(item->IsMainRoute());
    EXPECT_EQ(host_.styles->value1, item->GetStyleValue1());
    // The id is the tag plus the rank in millionths: Oak with rank 3.0 gets the tag plus 3000000.
    const uint64_t expected = veld::kNaviFeatureTag + static_cast<uint64_t>(item->GetRoad()->rank * 1000000.0f);
    EXPECT_EQ(expected, item->GetFeatureId());
  }
  EXPECT_FLOAT_EQ(20.0f, group->fontSize);
  EXPECT_TRUE(host_.routeNameOverride);
  EXPECT_EQ(std::vector<int32_t>{veld::kRouteNameRefreshSource}, host_.refreshes);
  EXPECT_TRUE(host_.removedTypes.empty());
}

TEST_F(HighLightLabelMgrTest, EqualRanksKeepTheRoadOrder) {
  veld::NaviRouteNameGroupRef group =
      RouteGroup({{u"Elm", 0, 19, 1.0f, 0, 1}, {u"Oak", 18, 5, 1.0f, 0, 2}, {u"Ash", 22, 19, 1.0f, 0, 3}});
  mgr_->AddNaviRouteNameGroup(group.Get());
  mgr_->processNaviRouteNameGroup();
  ASSERT_EQ(3u, group->items.size());
  // Pointer equality also shows that each label refers to the group's own road entry and not to a
  // copy, so the roads vector must not reallocate while labels point into it.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(&group->roads[i], group->items[i]->GetRoad());
}

TEST_F(HighLightLabelMgrTest, AddThenRemoveInOneFrameChangesNothing) {
  veld::NaviRouteNameGroupRef group = RouteGroup(kThreeRoads);
  mgr_->AddNaviRouteNameGroup(group.Get());
  // The removal cancels the waiting add instead of queueing behind it, since the group never
  // became current. Both queues end up empty and the reference is given back before any
  // processing.
  mgr_->RemoveNaviRouteNameGroup(group.Get());
  EXPECT_EQ(0u, mgr_->PendingAdds());
  EXPECT_EQ(0u, mgr_->PendingRemoves());
  EXPECT_EQ(vitrel::kRefCountBias, group->GetRefCount());
  mgr_->processNaviRouteNameGroup();
  EXPECT_TRUE(mgr_->GetGroups().empty());
  EXPECT_TRUE(host_.removedTypes.empty());
  EXPECT_TRUE(group->items.empty());
  EXPECT_FALSE(host_.routeNameOverride);
}

TEST_F(HighLightLabelMgrTest, RemovingAnUnknownGroupReleasesItWithoutTouchingTheLabels) {
  veld::NaviRouteNameGroupRef group = RouteGroup(kThreeRoads);
  mgr_->RemoveNaviRouteNameGroup(group.Get());
  mgr_->RemoveNaviRouteNameGroup(group.Get());
  EXPECT_EQ(1u, mgr_->PendingRemoves());
  // The removal queue keeps its own reference until it is processed, so a caller may drop the
  // group right after asking for the removal.
  EXPECT_GT(group->GetRefCount(), vitrel::kRefCountBias);
  mgr_->processNaviRouteNameGroup();
  EXPECT_EQ(0u, mgr_->PendingRemoves());
  EXPECT_EQ(vitrel::kRefCountBias, group->GetRefCount());
  EXPECT_TRUE(host_.removedTypes.empty());
  mgr_->RemoveNaviRouteNameGroup(nullptr);
  EXPECT_EQ(0u, mgr_->PendingRemoves());
}

TEST_F(HighLightLabelMgrTest, RemovingACurrentGroupDropsItsLabels) {
  veld::NaviRouteNameGroupRef group = RouteGroup(kThreeRoads);
  mgr_->AddNaviRouteNameGroup(group.Get());
  mgr_->processNaviRouteNameGroup();
  veld::BaseLabelHashMap labels;
  mgr_->CollectNaviRouteNames(labels);
  ASSERT_FALSE(group->shown.empty());
  // A label the label frame still holds outlives the group's roads.
  veld::NaviLineLabelItemRef held = group->shown[0];
  host_.refreshes.clear();
  mgr_->RemoveNaviRouteNameGroup(group.Get());
  mgr_->processNaviRouteNameGroup();
  // The label outlives its place in the group but has let go of the road, so it must refuse layout
  // and box collection instead of following a pointer to it.
  EXPECT_EQ(nullptr, held->GetRoad());
  EXPECT_FALSE(held->CanLayout(nullptr));
  std::vector<veld::LabelCandidatePoint> boxes;
  EXPECT_FALSE(held->CollectCandidateBoxes(nullptr, &boxes));
  EXPECT_TRUE(mgr_->GetGroups().empty());
  EXPECT_EQ(std::vector<uint32_t>{veld::kNaviRoadNameLabelType}, host_.removedTypes);
  EXPECT_EQ(std::vector<int32_t>{veld::kRouteNameRefreshSource}, host_.refreshes);
  EXPECT_FALSE(host_.routeNameOverride);
  EXPECT_TRUE(group->items.empty());
  // The held label is still alive here, so the count also shows that a label does not keep its
  // group alive.
  EXPECT_EQ(vitrel::kRefCountBias, group->GetRefCount());
}

TEST_F(HighLightLabelMgrTest, AddingACurrentGroupAgainMakesItAfresh) {
  veld::NaviRouteNameGroupRef group = RouteGroup(kThreeRoads);
  mgr_->AddNaviRouteNameGroup(group.Get());
  mgr_->processNaviRouteNameGroup();
  // Holding the old label keeps its memory in use, so a new label cannot land at the same address
  // and the pointer comparison below is sound.
  veld::NaviLineLabelItemRef first = group->items[0];
  mgr_->AddNaviRouteNameGroup(group.Get());
  mgr_->processNaviRouteNameGroup();
  ASSERT_EQ(1u, mgr_->GetGroups().size());
  ASSERT_EQ(3u, group->items.size());
  EXPECT_NE(first.Get(), group->items[0].Get());
  EXPECT_EQ(std::vector<uint32_t>{veld::kNaviRoadNameLabelType}, host_.removedTypes);
}

TEST_F(HighLightLabelMgrTest, MainRoutesGoToTheFront) {
  veld::NaviRouteNameGroupRef mainA = RouteGroup(kThreeRoads, true);
  veld::NaviRouteNameGroupRef other = RouteGroup(kThreeRoads, false);
  veld::NaviRouteNameGroupRef mainB = RouteGroup(kThreeRoads, true);
  mgr_->AddNaviRouteNameGroup(mainA.Get());
  mgr_->AddNaviRouteNameGroup(other.Get());
  mgr_->AddNaviRouteNameGroup(mainB.Get());
  mgr_->processNaviRouteNameGroup();
  const std::vector<veld::NaviRouteNameGroupRef>& groups = mgr_->GetGroups();
  ASSERT_EQ(3u, groups.size());
  // Each main route is put in front of what is already there: first A, then A and other, then B, A
  // and other. The main route added last therefore leads.
  EXPECT_EQ(mainB.Get(), groups[0].Get());
  EXPECT_EQ(mainA.Get(), groups[1].Get());
  EXPECT_EQ(other.Get(), groups[2].Get());
}

TEST_F(HighLightLabelMgrTest, RestylingKeepsOrRenewsTheLabels) {
  veld::NaviRouteNameGroupRef group = RouteGroup(kThreeRoads);
  mgr_->AddNaviRouteNameGroup(group.Get());
  mgr_->processNaviRouteNameGroup();
  std::vector<veld::NaviLineLabelItemRef> before;
  std::vector<uint64_t> ids;
  std::vector<veld::NaviRouteNameItem*> roads;
  for (const veld::NaviLineLabelItemRef& item : group->items) {
    before.push_back(item);
    roads.push_back(item->GetRoad());
    ids.push_back(item->GetFeatureId());
  }
  // The same line style at the new level: the labels stay.
  host_.currentZoom = 15.0f;
  mgr_->ResetNaviLabelItemStyle(false);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].Get(), group->items[i].Get());
  // Forced: new labels in the old order with the old feature ids.
  mgr_->ResetNaviLabelItemStyle(true);
  ASSERT_EQ(before.size(), group->items.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_NE(before[i].Get(), group->items[i].Get());
    EXPECT_EQ(roads[i], group->items[i]->GetRoad());
    EXPECT_EQ(nullptr, before[i]->GetRoad());  // the old label lets its road go
    EXPECT_EQ(ids[i], group->items[i]->GetFeatureId());
  }
  // A new style set (another record): renewed without force, in its size.
  host_.styles = vitrel::MakeSmart<highlight_test::StyleSet>(24.0f);
  mgr_->ResetNaviLabelItemStyle(false);
  EXPECT_EQ(24, group->items[0]->GetFontSize());
  EXPECT_FLOAT_EQ(24.0f, group->fontSize);
}

TEST_F(HighLightLabelMgrTest, CollectsTheShownNamesOfEveryGroup) {
  veld::NaviRouteNameGroupRef group = RouteGroup(kThreeRoads);
  group->SetShowNaviRouteNameCountMap({{16, 2}});
  veld::BaseLabelHashMap labels;
  EXPECT_EQ(0u, mgr_->CollectNaviRouteNames(labels));
  mgr_->AddNaviRouteNameGroup(group.Get());
  mgr_->processNaviRouteNameGroup();
  EXPECT_EQ(2u, mgr_->CollectNaviRouteNames(labels));
  ASSERT_EQ(2u, labels.size());
  for (const veld::NaviLineLabelItemRef& item : group->shown) EXPECT_EQ(item.Get(), labels[item->GetLabelKey()].Get());
}

TEST(HighLightLabelMgrEndToEnd, TwentyNamedRoadsAlongARouteAtPitch50) {
  // A route that crosses the 512 x 512 view diagonally and bends, cut into
  // 20 named roads of 10 points each, the count limit 6 at level 16.
  highlight_test::TestHost host(50.0f, 16.0f);
  veld::CZvHighLightLabelMgr mgr(&host);
  std::vector<veld::RoutePoint> points;
  for (int32_t i = 0; i <= 200; ++i) {
    veld::RoutePoint p;
    const double t = (i - 100) * 12.0;
    p.x = static_cast<int32_t>(route_test::kTargetX + t);
    p.y = static_cast<int32_t>(route_test::kTargetY + 0.5 * t + 80.0 * sin(i / 15.0));
    points.push_back(p);
  }
  static const char16_t* kNames[20] = {u"Alder", u"Birch", u"Cedar",   u"Dogwood", u"Elm",    u"Fir",   u"Ginkgo",
                                       u"Hazel", u"Ivy",   u"Juniper", u"Kapok",   u"Larch",  u"Maple", u"Nutmeg",
                                       u"Oak",   u"Pine",  u"Quince",  u"Rowan",   u"Spruce", u"Teak"};
  std::vector<RoadRow> rows;
  // Road r takes points r * 10 to r * 10 + 10, so neighbours share a point and road 19 ends on
  // point 200, the last one. Ranks fall from 100 to 81, so no two are equal.
  for (int32_t r = 0; r < 20; ++r) rows.push_back({kNames[r], r * 10, 11, 100.0f - r, r % 9, 100 + r});
  veld::NaviRouteNameGroupRef group = MakeGroup(points, rows);
  group->SetShowNaviRouteNameCountMap({{16, 6}});
  ASSERT_TRUE(mgr.AddNaviRouteNameGroup(group.Get()));
  mgr.processNaviRouteNameGroup();
  ASSERT_EQ(20u, group->items.size());
  size_t lastShown = 0;
  // Nothing is queued any more, so repeated frames only place the names again; the limit and the
  // positions must hold in each of them, not just in the first.
  for (int32_t frame = 0; frame < 8; ++frame) {
    mgr.processNaviRouteNameGroup();
    veld::BaseLabelHashMap labels;
    lastShown = mgr.CollectNaviRouteNames(labels);
    ASSERT_LE(lastShown, 6u);
    ASSERT_EQ(lastShown, group->shown.size());
    for (const veld::NaviLineLabelItemRef& item : group->shown) {
      const veld::NaviRouteNameItem* road = item->GetRoad();
      ASSERT_EQ(road->GlyphCount(), item->Glyphs().Count());
      // Every glyph lies on the screen, near its road's part of the route.
      for (int32_t j = 0; j < item->Glyphs().Count(); ++j) {
        // Glyph offsets are relative to the label's world position in x and y, while z is taken
        // from the offset alone.
        const vitrel::Vector3f& o = item->Glyphs().currentSet.worldOffsets[static_cast<size_t>(j)];
        const vitrel::Vector3d world(item->world_x + o.x, item->world_y + o.y, o.z);
        vitrel::Vector3f screen;
        ASSERT_TRUE(host.view.camera.WorldToScreenPoint(world, screen, false));
        EXPECT_GE(screen.x, 0.0f);
        EXPECT_LE(screen.x, route_test::kViewSize);
        EXPECT_GE(screen.y, 0.0f);
        EXPECT_LE(screen.y, route_test::kViewSize);
        double nearest = 1e18;
        for (const veld::RoutePoint& p : points) nearest = std::min(nearest, hypot(p.x - world.x, p.y - world.y));
        // Neighbouring route points lie at most about 16.5 apart (12 in x, up to 6 + 80 / 15 =
        // 11.3 in y), so a glyph on the line is within about 8.3 of one. The limit of 12 leaves
        // some room.
        EXPECT_LT(nearest, 12.0);
      }
    }
  }
  // The route crosses the view: names are shown.
  EXPECT_GE(lastShown, 2u);
}

TEST(HighLightLabelMgrLifetime, DestructionReleasesEveryGroupAndItsLabels) {
  highlight_test::TestHost host;
  veld::NaviRouteNameGroupRef current = RouteGroup(kThreeRoads);
  veld::NaviRouteNameGroupRef queued = RouteGroup(kThreeRoads);
  veld::NaviRouteNameGroupRef leaving = RouteGroup(kThreeRoads);
  {
    // The three groups are in different states when the manager goes: one current, one waiting to
    // be added and one waiting to be removed.
    veld::CZvHighLightLabelMgr mgr(&host);
    mgr.AddNaviRouteNameGroup(current.Get());
    mgr.processNaviRouteNameGroup();
    mgr.AddNaviRouteNameGroup(queued.Get());
    mgr.RemoveNaviRouteNameGroup(leaving.Get());
  }
  EXPECT_EQ(std::vector<uint32_t>{veld::kNaviRoadNameLabelType}, host.removedTypes);
  for (const veld::NaviRouteNameGroup* g : {current.Get(), queued.Get(), leaving.Get()}) {
    EXPECT_EQ(vitrel::kRefCountBias, g->GetRefCount());
    EXPECT_TRUE(g->items.empty());
  }
}

}  // namespace
