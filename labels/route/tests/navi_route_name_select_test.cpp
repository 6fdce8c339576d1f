// The per-frame route-name steps over a synthetic route through the view:
// the box test, the re-scan, the search limits, the selection with its
// count limit and same-name rule, and the glyph placement's spacing check
// and re-spreading.
#include <gtest/gtest.h>
#include <math.h>

#include "labels/route/navi_line_label_item.h"
#include "labels/route/navi_route_name_group.h"
#include "labels/route/tests/route_name_test_support.h"

namespace {

using route_test::kTargetX;
using route_test::kTargetY;
using route_test::MakeGroup;
using route_test::RoadRow;
using route_test::StraightRoute;

// A route along x through the view's centre: 41 points 100 apart from
// target x - 2000; route distance d lies at x = target x - 2000 + d.
constexpr int32_t kRoutePoints = 41;
constexpr int32_t kRouteStep = 100;
constexpr int32_t kRouteFrom = -2000;

class RouteNameStepsTest : public ::testing::Test {
 protected:
  void Build(const std::vector<RoadRow>& rows, float zoom = 16.0f) {
    group_ = MakeGroup(StraightRoute(kRoutePoints, kRouteStep, kRouteFrom), rows);
    route_test::MakeItems(group_.Get(), style_);
    view_ = std::make_unique<route_test::TestView>(0.0f, zoom);
    group_->PrepareNaviLineLabelItem(view_->view, view_->Resolution());
    group_->SetView(view_->view);
  }
  veld::NaviLineLabelItem* ItemOf(size_t road) {
    for (const veld::NaviLineLabelItemRef& item : group_->items) {
      if (item->GetRoad() == &group_->roads[road]) return item.Get();
    }
    return nullptr;
  }
  // A box at route distance d, at y offset dy from the route line.
  static std::unique_ptr<veld::NameRect> Box(double d, double dy = 0.0, int32_t kind = veld::kNameRectOnRoad) {
    auto box = std::make_unique<veld::NameRect>();
    box->distance = d;
    box->world[0] = kTargetX + kRouteFrom + d;
    box->world[1] = kTargetY + dy;
    box->kind = kind;
    return box;
  }
  double PixelUnit() const { return view_->Resolution(); }
  // Route distance of the view's centre.
  static constexpr double kCentre = -kRouteFrom;

  veld::LineLabelLevelStyle style_ = route_test::TestStyle(20.0f);
  veld::NaviRouteNameGroupRef group_;
  std::unique_ptr<route_test::TestView> view_;
};

TEST_F(RouteNameStepsTest, BoxOnScreenIncludesTheEdges) {
  Build({{u"Elm", 0, kRoutePoints, 1.0f, 0, 1}});
  veld::NaviLineLabelItem* item = ItemOf(0);
  const double pu = PixelUnit();
  struct Case {
    double dx;  // pixels from the centre
    int32_t kind;
    bool onScreen;
  };
  const Case cases[] = {
      {256.0, veld::kNameRectOnRoad, true},                    // exactly on the right edge
      {-256.0, veld::kNameRectBeyond, true},                   // exactly on the left edge
      {257.0, veld::kNameRectOnRoad, false},                   // one pixel beyond
      {0.0, veld::kNameRectBend, true},      {0.0, 3, false},  // not a box kind
  };
  for (const Case& c : cases) {
    std::unique_ptr<veld::NameRect> box = Box(kCentre + c.dx * pu, 0.0, c.kind);
    EXPECT_EQ(c.onScreen, group_->CheckRectOnScreen(item, box.get())) << c.dx;
    if (c.onScreen) {
      EXPECT_EQ(veld::kNameRectOnScreen, box->status);
      EXPECT_NEAR(box->screen[0] - 16.0, box->screenBox[0], 1e-4);  // half side = 20 x 0.8
    }
  }
  EXPECT_FALSE(group_->CheckRectOnScreen(item, nullptr));
}

TEST_F(RouteNameStepsTest, RescanRestartsAtABendAndEndsBeforeAnOffScreenBox) {
  Build({{u"Elm", 0, kRoutePoints, 1.0f, 0, 1}});
  veld::NaviRouteNameItem& road = group_->roads[0];
  const double pu = PixelUnit();
  // Boxes 0..5 on screen (box 2 a bend), box 6 off screen.
  for (int32_t i = 0; i < 6; ++i) {
    road.rectList.push_back(
        Box(kCentre + (i - 3) * 30.0 * pu, 0.0, i == 2 ? veld::kNameRectBend : veld::kNameRectOnRoad));
  }
  road.rectList.push_back(Box(kCentre + 400.0 * pu));
  const int32_t n = group_->SelectForward(ItemOf(0), 4, true);
  EXPECT_EQ(4, n);
  EXPECT_EQ(2, road.showFrom);
  EXPECT_EQ(2, road.runStart);
  EXPECT_EQ(5, road.runEnd);
  EXPECT_DOUBLE_EQ(road.rectList[5]->distance, road.lastBoxDistance);
  // Five glyphs find no run.
  road.showFrom = veld::kRouteNoShowFrom;
  EXPECT_EQ(0, group_->SelectForward(ItemOf(0), 5, true));
  EXPECT_EQ(veld::kRouteNoShowFrom, road.showFrom);
}

TEST_F(RouteNameStepsTest, ShortRoadsAreSkippedOrEndTheSearch) {
  // Five glyphs need 4 box sizes (100 with boxes of 25); twice the box size
  // is 50.
  Build({{u"Cedar", 0, kRoutePoints, 1.0f, 0, 1}});
  struct Case {
    double length;
    int32_t type;
    bool goesOn;
  };
  const Case cases[] = {
      {90.0, 0, true},      // 90 x 1.1 = 99 >= 50: the next road is tried
      {30.0, 0, false},     // 33 < 50: the roads after it are shorter still
      {46.0, 41000, true},  // 46 x 1.1 = 50.6
  };
  for (const Case& c : cases) {
    group_->boxSize = 25.0;
    group_->shortNameMode = false;
    veld::NaviRouteNameItem& road = group_->roads[0];
    road.length = c.length;
    road.type = c.type;
    EXPECT_EQ(c.goesOn, group_->LookForNaviRouteName(ItemOf(0))) << c.length;
    EXPECT_DOUBLE_EQ(100.0, road.requiredLength);
    EXPECT_TRUE(road.rectList.empty());
  }
  // Short-name mode: half the glyphs, rounded up.
  struct Short {
    const char16_t* name;
    bool shortMode;
    double required;
  };
  const Short shorts[] = {{u"Cedar", true, 75.0}, {u"E", true, 25.0}, {u"E", false, 0.0}};
  for (const Short& s : shorts) {
    route_test::SetName(&group_->roads[0], s.name);
    group_->boxSize = 25.0;
    group_->shortNameMode = s.shortMode;
    group_->roads[0].length = 0.0;
    group_->roads[0].showFrom = veld::kRouteNoShowFrom;
    group_->LookForNaviRouteName(ItemOf(0));
    EXPECT_DOUBLE_EQ(s.required, group_->roads[0].requiredLength);
  }
}

TEST_F(RouteNameStepsTest, CountLimitKeepsTheFirstNamesOfTheLastFrame) {
  // Three roads across the view, each with a stretch on screen.
  Build({{u"Elm", 0, 19, 3.0f, 0, 1}, {u"Oak", 18, 5, 2.0f, 0, 2}, {u"Ash", 22, 19, 1.0f, 0, 3}});
  group_->SetShowNaviRouteNameCountMap({{16, 3}});
  group_->PrepareNaviLineLabelItem(view_->view, view_->Resolution());
  veld::BaseLabelHashMap map;
  group_->AddNaviRoadLabelToMap(view_->view, map);
  ASSERT_EQ(3u, group_->shown.size());
  EXPECT_EQ(3u, map.size());
  for (const veld::NaviLineLabelItemRef& item : group_->shown) {
    EXPECT_GE(item->GetRoad()->showFrom, 0);
    EXPECT_EQ(item->GetRoad()->GlyphCount(), item->Glyphs().Count());
    EXPECT_EQ(1, item->layout_state);
    EXPECT_EQ(1u, map.count(item->GetLabelKey()));
  }
  std::vector<veld::NaviLineLabelItem*> order;
  for (const veld::NaviLineLabelItemRef& item : group_->shown) order.push_back(item.Get());
  // The next frame allows two: the first two stay, in their order.
  group_->SetShowNaviRouteNameCountMap({{16, 2}});
  group_->PrepareNaviLineLabelItem(view_->view, view_->Resolution());
  veld::BaseLabelHashMap next;
  group_->AddNaviRoadLabelToMap(view_->view, next);
  ASSERT_EQ(2u, group_->shown.size());
  EXPECT_EQ(order[0], group_->shown[0].Get());
  EXPECT_EQ(order[1], group_->shown[1].Get());
  EXPECT_EQ(veld::kRouteNoShowFrom, order[2]->GetRoad()->showFrom);
  EXPECT_FALSE(order[2]->Glyphs().Allocated());
  EXPECT_EQ(2u, next.size());
  // A limit of 0 shows nothing and clears the placements.
  group_->SetShowNaviRouteNameCountMap({{16, 0}});
  group_->PrepareNaviLineLabelItem(view_->view, view_->Resolution());
  veld::BaseLabelHashMap none;
  group_->AddNaviRoadLabelToMap(view_->view, none);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(group_->shown.empty());
  EXPECT_EQ(veld::kRouteNoShowFrom, order[0]->GetRoad()->showFrom);
}

TEST_F(RouteNameStepsTest, OfTwoRoadsWithOneNameOnlyTheFirstShows) {
  Build({{u"Elm", 0, 21, 2.0f, 0, 7}, {u"Elm", 20, 21, 1.0f, 0, 7}, {u"Oak", 20, 21, 0.5f, 0, 8}});
  veld::BaseLabelHashMap map;
  group_->AddNaviRoadLabelToMap(view_->view, map);
  ASSERT_EQ(2u, group_->shown.size());
  EXPECT_EQ(&group_->roads[0], group_->shown[0]->GetRoad());
  EXPECT_EQ(&group_->roads[2], group_->shown[1]->GetRoad());
  EXPECT_EQ(veld::kRouteNoShowFrom, group_->roads[1].showFrom);
}

TEST_F(RouteNameStepsTest, SpacingCheckDecidesWhetherTheNameIsRespread) {
  // Two glyphs of size 20 at 100 %: e = 20 and the mean spacing is
  // (20 + d) / 2 for boxes d pixels apart. The boxes lie 50 units off the
  // route line: glyphs on the boxes keep that offset, re-spread glyphs lie
  // on the route.
  struct Case {
    double meanOverE;
    bool respread;
  };
  const Case cases[] = {{0.9, true}, {0.97, true}, {0.99, false}, {1.05, false}, {1.12, true}};
  for (const Case& c : cases) {
    Build({{u"Elm", 0, kRoutePoints, 1.0f, 0, 1}});
    veld::NaviRouteNameItem& road = group_->roads[0];
    veld::NaviLineLabelItem* item = ItemOf(0);
    route_test::SetName(&road, u"AB");
    const double d = 2.0 * 20.0 * c.meanOverE - 20.0;
    const double pu = PixelUnit();
    road.rectList.push_back(Box(kCentre, 50.0));
    road.rectList.push_back(Box(kCentre + d * pu, 50.0));
    // A box after the run: a short re-spread may compress the name.
    road.rectList.push_back(Box(kCentre + 2.0 * d * pu, 50.0));
    for (auto& box : road.rectList) group_->CheckRectOnScreen(item, box.get());
    road.showFrom = 0;
    road.runStart = 0;
    road.runEnd = 1;
    road.nameLength = d * pu;
    road.reference[0] = static_cast<int32_t>(kTargetX);
    road.reference[1] = static_cast<int32_t>(kTargetY);
    ASSERT_TRUE(group_->CalLabelItem(item)) << c.meanOverE;
    ASSERT_EQ(2, item->Glyphs().Count());
    EXPECT_NEAR(c.respread ? 0.0 : 50.0, item->Glyphs().currentSet.worldOffsets[0].y, 1e-3) << c.meanOverE;
    EXPECT_EQ(1u, group_->shown.size());
  }
}

TEST_F(RouteNameStepsTest, RespreadFailsCompressesOrPlaces) {
  // Three glyphs: target 2 x 20 = 40 pixels. The run spans `span` pixels of
  // route; the name's own length is half of it.
  struct Case {
    double span;
    int32_t searchState;
    bool runAtLastBox;
    bool placed;
  };
  const Case cases[] = {
      {12.0, veld::kRouteSearchForward, false, false},   // 70 % short: fails
      {20.0, veld::kRouteSearchNoBackward, true, true},  // 50 % short, no box follows: compressed
      {20.0, veld::kRouteSearchForward, false, true},    // a box follows the run: compressed
      {20.0, veld::kRouteSearchForward, true, false},    // the search may still go on: fails
      {60.0, veld::kRouteSearchForward, true, true},     // long enough: spread
  };
  for (const Case& c : cases) {
    Build({{u"Elm", 0, kRoutePoints, 1.0f, 0, 1}});
    veld::NaviRouteNameItem& road = group_->roads[0];
    veld::NaviLineLabelItem* item = ItemOf(0);
    const double pu = PixelUnit();
    road.rectList.push_back(Box(kCentre));
    road.rectList.push_back(Box(kCentre + c.span * pu));
    if (!c.runAtLastBox) road.rectList.push_back(Box(kCentre + 2.0 * c.span * pu));
    road.showFrom = 0;
    road.runStart = 0;
    road.runEnd = 1;
    road.searchState = c.searchState;
    road.nameLength = c.span * pu / 2.0;
    road.keep = false;
    EXPECT_EQ(c.placed, group_->ReCalLabelItem(item, 20.0f)) << c.span << "/" << c.searchState;
    EXPECT_EQ(!c.placed, road.keep);
    EXPECT_EQ(c.placed ? 0 : veld::kRouteNoShowFrom, road.showFrom);
  }
}

TEST_F(RouteNameStepsTest, ForwardExpansionNeverStartsAtTheFirstBox) {
  Build({{u"Cedar", 10, 11, 1.0f, 0, 1}});
  veld::NaviRouteNameItem& road = group_->roads[0];
  veld::NaviLineLabelItem* item = ItemOf(0);
  const double pu = PixelUnit();
  // All boxes of the road on screen: the run would start at box 0.
  road.rectList.push_back(Box(kCentre - 40.0 * pu));
  road.rectList.push_back(Box(kCentre - 10.0 * pu));
  road.rectList.push_back(Box(kCentre + 20.0 * pu));
  for (auto& box : road.rectList) group_->CheckRectOnScreen(item, box.get());
  road.nameLength = group_->boxSize * 4;
  road.requiredLength = group_->boxSize * 4;
  EXPECT_FALSE(group_->ExpandForward(item));
  // A backward expansion that meets the route's start ends with state 4,
  // and the next search of the road only re-scans.
  road.searchState = veld::kRouteSearchForward;
  road.startDistance = road.rectList[0]->distance;
  group_->ExpandBackward(item);
  EXPECT_EQ(veld::kRouteSearchNoBackward, road.searchState);
  const size_t boxes = road.rectList.size();
  road.showFrom = veld::kRouteNoShowFrom;
  group_->LookForNameRect(item);
  EXPECT_EQ(boxes, road.rectList.size());
}

TEST_F(RouteNameStepsTest, AKeptSearchGoesOnFromTheRunAtTheEnd) {
  // Re-spreading the name failed on boxes 0..3 (Keep): the search goes on
  // past the off-screen box 4, and the name's run starts after it.
  Build({{u"Elm", 0, kRoutePoints, 1.0f, 0, 1}});
  veld::NaviRouteNameItem& road = group_->roads[0];
  veld::NaviLineLabelItem* item = ItemOf(0);
  const double h = group_->boxSize;
  for (int32_t i = 0; i < 6; ++i) road.rectList.push_back(Box(kCentre + (i - 3) * h, i == 4 ? 10000.0 : 0.0));
  road.keep = true;
  road.searchState = veld::kRouteSearchForward;
  ASSERT_TRUE(group_->LookForNameRect(item));
  EXPECT_EQ(5, road.runStart);
  EXPECT_GE(road.showFrom, 5);
  for (int32_t j = road.showFrom; j < road.showFrom + 3; ++j) {
    EXPECT_EQ(veld::kNameRectOnScreen, road.rectList[static_cast<size_t>(j)]->status) << j;
  }
}

TEST_F(RouteNameStepsTest, AWholeRoadInViewDropsItsBoxesOnce) {
  Build({{u"Elm", 18, 5, 1.0f, 0, 1}});
  veld::NaviRouteNameItem& road = group_->roads[0];
  road.rectList.push_back(Box(kCentre));
  // Not while the names settle.
  group_->settleFrames = 2;
  EXPECT_FALSE(group_->CheckRoadInView(&road));
  group_->settleFrames = 0;
  EXPECT_TRUE(group_->CheckRoadInView(&road));
  EXPECT_TRUE(road.rectList.empty());
  EXPECT_TRUE(road.wholeRoadInView);
  EXPECT_FALSE(group_->CheckRoadInView(&road));
  // One of its boxes off screen re-arms it.
  std::unique_ptr<veld::NameRect> off = Box(kCentre, 10000.0);
  EXPECT_FALSE(group_->CheckRectOnScreen(ItemOf(0), off.get()));
  EXPECT_FALSE(road.wholeRoadInView);
  EXPECT_TRUE(group_->CheckRoadInView(&road));
  // A road reaching out of the view never counts as inside it.
  Build({{u"Elm", 0, kRoutePoints, 1.0f, 0, 1}});
  group_->settleFrames = 0;
  EXPECT_FALSE(group_->CheckRoadInView(&group_->roads[0]));
}

TEST_F(RouteNameStepsTest, ForwardExpansionReachesPastTheRoadByTheNamesMargin) {
  // A road ending at the view's centre with its last three boxes on screen
  // and a name of 6 glyphs: in short-name mode the name needs 3 box sizes
  // of its 5, so boxes may go up to 2 box sizes past the road's end; never
  // past the route's end, and not at all outside short-name mode.
  struct Case {
    bool shortMode;
    double roadEnd;  // route distance of the road's end
    size_t added;
  };
  const double routeEnd = (kRoutePoints - 1) * kRouteStep;
  const Case cases[] = {{true, kCentre, 2}, {false, kCentre, 0}};
  for (const Case& c : cases) {
    Build({{u"Cedars", 0, kRoutePoints, 1.0f, 0, 1}});
    veld::NaviRouteNameItem& road = group_->roads[0];
    veld::NaviLineLabelItem* item = ItemOf(0);
    const double h = group_->boxSize;
    road.endDistance = c.roadEnd;
    road.startDistance = c.roadEnd - 10.0 * h;
    road.nameLength = 5.0 * h;
    road.requiredLength = c.shortMode ? 3.0 * h : road.nameLength;
    road.rectList.push_back(Box(c.roadEnd - 3.0 * h, 10000.0));  // off screen
    for (int32_t i = 2; i >= 0; --i) road.rectList.push_back(Box(c.roadEnd - i * h));
    for (auto& box : road.rectList) group_->CheckRectOnScreen(item, box.get());
    road.searchState = veld::kRouteSearchReachedEnd;
    EXPECT_FALSE(group_->ExpandForward(item));  // 3 + 2 boxes are too few for 6 glyphs
    EXPECT_EQ(4u + c.added, road.rectList.size()) << c.shortMode;
    for (size_t i = 4; i < road.rectList.size(); ++i) {
      EXPECT_EQ(veld::kNameRectBeyond, road.rectList[i]->kind);
      EXPECT_LE(road.rectList[i]->distance, c.roadEnd + 2.0 * h + 1e-6);
    }
    EXPECT_EQ(veld::kRouteSearchExpanded, road.searchState);
  }
  // Near the route's end the margin stops there.
  Build({{u"Cedars", 0, kRoutePoints, 1.0f, 0, 1}});
  group_->screenRect[0] = -100000;
  group_->screenRect[1] = -100000;
  group_->screenRect[2] = 100000;
  group_->screenRect[3] = 100000;
  veld::NaviRouteNameItem& road = group_->roads[0];
  const double h = group_->boxSize;
  road.endDistance = routeEnd - 0.5 * h;
  road.nameLength = 5.0 * h;
  road.requiredLength = 3.0 * h;
  road.rectList.push_back(Box(road.endDistance - 3.0 * h, 1e9));
  for (int32_t i = 2; i >= 0; --i) road.rectList.push_back(Box(road.endDistance - i * h));
  for (auto& box : road.rectList) group_->CheckRectOnScreen(ItemOf(0), box.get());
  group_->ExpandForward(ItemOf(0));
  EXPECT_EQ(4u, road.rectList.size());
}

TEST(RouteNameViewTest, RectangleAgainstTheFootprint) {
  // A diamond footprint around (0, 0) with its corners 10 away.
  const double diamond[4][2] = {{0, -10}, {10, 0}, {0, 10}, {-10, 0}};
  struct Case {
    double rect[4];
    bool overlaps;
  };
  const Case cases[] = {
      {{20, 20, 30, 30}, false},   // apart
      {{-20, -20, 20, 20}, true},  // holds the footprint
      {{-1, -1, 1, 1}, true},      // inside it
      {{7, 7, 12, 12}, false},     // in the bounds' corner, off the diamond
      {{-2, 8, 2, 12}, true},      // over the top corner
      {{10, -5, 15, 5}, false},    // only touches the bounds' edge
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.overlaps, veld::NaviRouteNameGroup::RectOverlapsView(c.rect, diamond))
        << c.rect[0] << "," << c.rect[1] << "," << c.rect[2] << "," << c.rect[3];
  }
}

}  // namespace
