/*
 * Tests a route's name group from its buffers to the prepared frame. A group first gets buffers by
 * point and road counts, then the distances along the route and each road's range and length, and
 * after that it is prepared for a view, which sets the limit, box size and name mode. The tests
 * follow that order, since each step reads what the one before it left in the group. Several of
 * them call the preparation repeatedly on one group, because its settling counter and last
 * computed zoom carry over between frames.
 */
#include "labels/route/navi_route_name_group.h"

#include <gtest/gtest.h>
#include <limits.h>

#include "labels/route/navi_line_label_item.h"
#include "labels/route/tests/route_name_test_support.h"

namespace {

using route_test::MakeGroup;
using route_test::RoadRow;
using route_test::StraightRoute;

// Two points must come from the same form: one 2D and one 3D point do not add up to a line.
TEST(NaviRouteNameGroupTest, ValidityNeedsRoadsAndTwoPointsOfOneForm) {
  struct Case {
    int32_t points2D;
    int32_t points3D;
    int32_t roads;
    bool invalid;
  };
  const Case cases[] = {
      {1, 1, 1, true},   // one 2D and one 3D point
      {2, 0, 1, false},  // two 2D points, no 3D form
      {1, 2, 1, false},  // the 3D form alone
      {5, 5, 0, true},   // no roads
  };
  for (const Case& c : cases) {
    veld::NaviRouteNameGroupRef group = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
    ASSERT_TRUE(group->MallocNaviRouteNameBuffer(c.points2D, c.points3D, c.roads));
    EXPECT_EQ(c.invalid, group->IsInvalid()) << c.points2D << "/" << c.points3D << "/" << c.roads;
  }
  veld::NaviRouteNameGroupRef group = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
  // A negative count is refused, and the group remains invalid rather than half set up.
  EXPECT_FALSE(group->MallocNaviRouteNameBuffer(-1, 0, 1));
  EXPECT_TRUE(group->IsInvalid());
}

TEST(NaviRouteNameGroupTest, SameCountsKeepTheBuffersOtherCountsRenewThem) {
  veld::NaviRouteNameGroupRef group = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
  ASSERT_TRUE(group->MallocNaviRouteNameBuffer(3, 0, 1));
  // Marks left in the buffers show whether the next call kept or replaced them.
  group->points2D[1].x = 7;
  group->roads[0].type = 4;
  group->limit = 9;
  ASSERT_TRUE(group->MallocNaviRouteNameBuffer(3, 0, 1));
  EXPECT_EQ(7, group->points2D[1].x);
  EXPECT_EQ(4, group->roads[0].type);
  // The limit goes back to 0 even when the buffers are kept, so the group's settings do not
  // survive along with the points.
  EXPECT_EQ(0, group->limit);
  ASSERT_TRUE(group->MallocNaviRouteNameBuffer(4, 0, 1));
  EXPECT_EQ(0, group->points2D[1].x);
  EXPECT_EQ(0, group->roads[0].type);
  // Renewed roads start with no name position, not with 0, which would mean the first box.
  EXPECT_EQ(veld::kRouteNoShowFrom, group->roads[0].showFrom);
}

TEST(NaviRouteNameGroupTest, DistancesAndPointsAlongTheRoute) {
  // (0,0) -> (30,40) -> (30,100): segment lengths 50 and 60.
  std::vector<veld::RoutePoint> points(3);
  points[1].x = 30;
  points[1].y = 40;
  points[2].x = 30;
  points[2].y = 100;
  veld::NaviRouteNameGroupRef group = MakeGroup(points, {{u"A", 0, 3, 1.0f, 0, 1}});
  ASSERT_EQ(3, group->pointCount);
  // The distances are running sums, so the last one, 50 + 60 = 110, is also the length of a road
  // that covers all points.
  EXPECT_DOUBLE_EQ(0.0, group->distances[0]);
  EXPECT_DOUBLE_EQ(50.0, group->distances[1]);
  EXPECT_DOUBLE_EQ(110.0, group->distances[2]);
  EXPECT_DOUBLE_EQ(110.0, group->roads[0].length);
  struct Case {
    double d;
    double x;
    double y;
  };
  // Outside the route the end segments are extended. The first runs in direction (0.6, 0.8), so
  // -10 gives (-6, -8), and the last runs straight up in y, so 120 ends 10 beyond y 100.
  const Case cases[] = {
      {25.0, 15.0, 20.0},    // inside the first segment
      {50.0, 30.0, 40.0},    // exactly on the middle point
      {80.0, 30.0, 70.0},    // inside the second segment
      {110.0, 30.0, 100.0},  // the route's end
      {-10.0, -6.0, -8.0},   // before the start: along the first segment
      {120.0, 30.0, 110.0},  // after the end: along the last segment
  };
  for (const Case& c : cases) {
    const vitrel::Vector3d p = group->GetPointAtDistance(c.d);
    EXPECT_NEAR(c.x, p.x, 1e-9) << c.d;
    EXPECT_NEAR(c.y, p.y, 1e-9) << c.d;
  }
  // A segment shorter than a twentieth of the box size is not interpolated.
  group->boxSize = 2000.0;
  // The mark is now 2000 / 20 = 100, above the segment's 50, so the start point comes back instead
  // of the middle.
  const vitrel::Vector3d p = group->GetPointAtDistance(25.0);
  EXPECT_DOUBLE_EQ(0.0, p.x);
  EXPECT_DOUBLE_EQ(0.0, p.y);
}

TEST(NaviRouteNameGroupTest, RoadRangesAreUsedOnlyInsideThePoints) {
  struct Case {
    int64_t start;
    int64_t count;
    int64_t n;
    bool valid;
  };
  // A range is valid when it starts at 0 or later, has at least one point and ends within n: 9 + 1
  // fits into 10, 5 + 6 does not.
  const Case cases[] = {
      {0, 1, 1, true},           {0, 10, 10, true},
      {9, 1, 10, true},          {-1, 2, 10, false},
      {0, 0, 10, false},         {5, 6, 10, false},
      {INT32_MAX, 1, 10, false}, {INT32_MAX, INT32_MAX, 10, false},  // would wrap in 32 bits
      {1, INT32_MAX, 10, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.valid, veld::RouteRoadRangeValid(c.start, c.count, c.n)) << c.start << "+" << c.count << "/" << c.n;
  }
  // A road past the points keeps its old values, and no search reads
  // beyond them.
  veld::NaviRouteNameGroupRef group = MakeGroup(
      StraightRoute(10, 100, -450), {{u"Inside", 0, 10, 2.0f, 0, 1}, {u"Outside", INT32_MAX, 10, 1.0f, 0, 2}});
  // Ten points 100 apart have nine steps between them, which makes 900.
  EXPECT_DOUBLE_EQ(900.0, group->roads[0].length);
  EXPECT_DOUBLE_EQ(0.0, group->roads[1].length);
  EXPECT_FALSE(group->roads[1].HasValidRange());
  route_test::TestView view;
  const veld::LineLabelLevelStyle style = route_test::TestStyle();
  route_test::MakeItems(group.Get(), style);
  group->roads[1].length = 1e9;  // long enough to be searched
  // Preparation has to come before AddNaviRoadLabelToMap, which selects with the limit and box
  // size set here.
  group->PrepareNaviLineLabelItem(view.view, view.Resolution());
  veld::BaseLabelHashMap map;
  group->AddNaviRoadLabelToMap(view.view, map);
  // The search leaves a road without a valid range before it looks at the length, so even this
  // long road gets no boxes.
  EXPECT_TRUE(group->roads[1].rectList.empty());
  // Starts with one point so that the emptied result is visible. The tag keeps its -1, since
  // nothing is written to it for an invalid range.
  std::vector<veld::RoutePoint> polyline(1);
  int32_t tag = -1;
  group->items[1]->GetRoadPolyline(&polyline, &tag);
  EXPECT_TRUE(polyline.empty());
  EXPECT_EQ(-1, tag);
}

TEST(NaviRouteNameGroupTest, RoadsTakeTheirRangeOfTheShownForm) {
  veld::NaviRouteNameGroupRef group = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
  ASSERT_TRUE(group->MallocNaviRouteNameBuffer(4, 3, 1));
  // The steps differ, 10 in 2D and 100 in 3D, so the road's length tells which form was used.
  for (int32_t i = 0; i < 4; ++i) group->points2D[static_cast<size_t>(i)].x = i * 10;
  for (int32_t i = 0; i < 3; ++i) group->points3D[static_cast<size_t>(i)].x = i * 100;
  group->routeTag = 17;
  veld::NaviRouteNameItem& road = group->roads[0];
  route_test::SetName(&road, u"R");
  road.start2D = 1;
  road.count2D = 3;
  road.start3D = 0;
  road.count3D = 2;
  group->PrepareNaviRouteNameGroup();
  group->SetShowing3DRoad(false);
  // Points 1 to 3 of the 2D form run from x 10 to 30, hence 20. In 3D the range is points 0 and 1,
  // hence 100.
  EXPECT_DOUBLE_EQ(20.0, road.length);
  group->SetShowing3DRoad(true);
  EXPECT_EQ(3, group->pointCount);
  EXPECT_DOUBLE_EQ(100.0, road.length);
  EXPECT_EQ(17, road.routeTag);
  // With 3D roads shown but a 3D form of one point the group stays on 2D.
  veld::NaviRouteNameGroupRef flat = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
  ASSERT_TRUE(flat->MallocNaviRouteNameBuffer(4, 1, 1));
  route_test::SetName(&flat->roads[0], u"R");
  flat->roads[0].count2D = 4;
  flat->PrepareNaviRouteNameGroup();
  route_test::TestView view;
  view.view.show3DRoad = true;
  // The view asks for 3D, but one point makes no line, so the group must keep its four 2D points.
  flat->PrepareNaviLineLabelItem(view.view, view.Resolution());
  EXPECT_EQ(4, flat->pointCount);
}

TEST(NaviRouteNameGroupTest, RankFactorsOfTheRoadClasses) {
  struct Case {
    int32_t type;
    float factor;
  };
  // Two type codes share each factor. Code 5 and anything unlisted, negative values included, fall
  // back to 1.0 and so leave a length unchanged. LookForNaviRouteName uses this factor to decide
  // when the remaining roads are too short.
  const Case cases[] = {{0, 1.1f},      {41000, 1.1f},  {1, 1.08f},     {42000, 1.08f}, {2, 1.07f},
                        {51000, 1.07f}, {3, 1.04f},     {52000, 1.04f}, {4, 1.03f},     {53000, 1.03f},
                        {6, 1.09f},     {43000, 1.09f}, {7, 1.06f},     {44000, 1.06f}, {8, 1.05f},
                        {45000, 1.05f}, {5, 1.0f},      {-3, 1.0f},     {99999, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.factor, veld::NaviRouteNameGroup::GetRoadRankFactor(c.type)) << c.type;
}

TEST(NaviRouteNameGroupTest, CountLimitsPerLevel) {
  veld::NaviRouteNameGroupRef group = MakeGroup(StraightRoute(10, 100, -450), {{u"Main", 0, 10, 1.0f, 0, 1}});
  group->SetShowNaviRouteNameCountMap({{12, 3}, {16, 2}});
  EXPECT_EQ(3, group->countLimits[12]);
  EXPECT_EQ(2, group->countLimits[16]);
  // A new map replaces the old one entirely: level 12 is not named here and loses its limit of 3.
  group->SetShowNaviRouteNameCountMap({{16, 4}});
  EXPECT_EQ(veld::kRouteNameNoLimit, group->countLimits[12]);
  route_test::TestView view;
  const veld::LineLabelLevelStyle style = route_test::TestStyle();
  route_test::MakeItems(group.Get(), style);
  struct Case {
    float zoom;
    int32_t limit;
  };
  // A fractional zoom uses its integer level, so 16.4 takes the limit of 16. Levels end at 23, and
  // 24 and 30 must give no limit instead of reading past the table.
  const Case cases[] = {{16.4f, 4},
                        {12.0f, veld::kRouteNameNoLimit},
                        {23.5f, veld::kRouteNameNoLimit},
                        {24.0f, veld::kRouteNameNoLimit},
                        {30.0f, veld::kRouteNameNoLimit}};
  for (const Case& c : cases) {
    view.view.zoomLevel = c.zoom;
    group->PrepareNaviLineLabelItem(view.view, view.Resolution());
    EXPECT_EQ(c.limit, group->limit) << c.zoom;
  }
}

TEST(NaviRouteNameGroupTest, ZoomChangesRecomputeAcrossLevelsOrBeyondATenth) {
  struct Case {
    float from;
    float to;
    bool recomputes;
  };
  const Case cases[] = {
      {14.98f, 15.03f, true},   // a new integer level
      {15.00f, 15.05f, false},  // the same level, within a tenth
      {15.00f, 15.2f, true},    // more than a tenth
  };
  for (const Case& c : cases) {
    veld::NaviRouteNameGroupRef group = MakeGroup(StraightRoute(10, 100, -450), {{u"Main", 0, 10, 1.0f, 0, 1}});
    const veld::LineLabelLevelStyle style = route_test::TestStyle();
    route_test::MakeItems(group.Get(), style);
    route_test::TestView view(0.0f, c.from);
    group->PrepareNaviLineLabelItem(view.view, view.Resolution());
    // The first preparation already counts as a zoom change and starts the settling, so these
    // further calls run the counter down to 0 before the real change is tested.
    for (int32_t i = 0; i < veld::kRouteNameSettleFrames; ++i)
      group->PrepareNaviLineLabelItem(view.view, view.Resolution());
    ASSERT_EQ(0, group->settleFrames);
    // Plants a placed name with one box. Only a recompute empties the box list, which is how the
    // test tells the two outcomes apart.
    group->roads[0].showFrom = 3;
    group->roads[0].rectList.push_back(std::make_unique<veld::NameRect>());
    group->evaluatedCount = 1;
    view.view.zoomLevel = c.to;
    group->PrepareNaviLineLabelItem(view.view, view.Resolution());
    EXPECT_EQ(c.recomputes, group->roads[0].rectList.empty()) << c.from << " -> " << c.to;
    // The call that starts the settling already uses up one frame, so 5 shows as 4.
    EXPECT_EQ(c.recomputes ? veld::kRouteNameSettleFrames - 1 : 0, group->settleFrames);
    // Without a recompute the stored zoom stays at the old value, so small steps are measured from
    // the last computed zoom and cannot drift away unnoticed.
    EXPECT_DOUBLE_EQ(c.recomputes ? c.to : c.from, group->m_zoomLevel);
  }
}

TEST(NaviRouteNameGroupTest, PreparationSetsTheBoxSizeAndShortNameMode) {
  veld::NaviRouteNameGroupRef group = MakeGroup(StraightRoute(10, 100, -450), {{u"Main", 0, 10, 1.0f, 0, 1}});
  const veld::LineLabelLevelStyle style = route_test::TestStyle(20.0f);
  route_test::MakeItems(group.Get(), style);
  route_test::TestView view(0.0f, 14.5f);
  const float w = 2.0f;
  group->PrepareNaviLineLabelItem(view.view, w);
  // With no border, size 20, w 2 and plain spacing this is 20 x 2 x 1.1 + 2 = 46.
  EXPECT_DOUBLE_EQ((2.0 * 0.0 + 20.0) * w * 1.1 * 1.0 + 2.0, group->boxSize);
  EXPECT_TRUE(group->shortNameMode);
  view.view.zoomLevel = 15.0f;
  group->PrepareNaviLineLabelItem(view.view, w);
  EXPECT_FALSE(group->shortNameMode);
  // International names never use the short mode, even at zoom 14, which is below the limit of 15.
  group->international = true;
  view.view.zoomLevel = 14.0f;
  group->PrepareNaviLineLabelItem(view.view, w);
  EXPECT_FALSE(group->shortNameMode);
  // A hidden group is not prepared.
  group->SetVisible(false);
  view.view.zoomLevel = 18.0f;
  group->PrepareNaviLineLabelItem(view.view, w);
  // The zoom of the last visible preparation is still stored, which shows that the call at 18
  // returned without touching the group.
  EXPECT_DOUBLE_EQ(14.0, group->m_zoomLevel);
}

}  // namespace
