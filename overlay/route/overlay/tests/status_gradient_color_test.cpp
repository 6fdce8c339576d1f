// Colour lists of route parts and the blended transition at their start:
// the transition length, where the walk inserts or copies points, the
// packed values along it, and the ownership rules of the lists.
#include "overlay/route/overlay/status_gradient_color.h"

#include <gtest/gtest.h>

#include <vector>

#include "overlay/route/items/map_route_overlay_item.h"
#include "overlay/route/items/tests/route_items_test_support.h"
#include "overlay/route/overlay/route_overlay_constants.h"
#include "overlay/route/tests/route_log_capture.h"

namespace veld {
namespace status_gradient_color_test {
namespace {

// A flat line along x with distances equal to x.
struct Line {
  explicit Line(const std::vector<int32_t>& x) : xs(x), ys(x.size(), 0) {
    for (int32_t v : x) dists.push_back(static_cast<float>(v));
  }
  RouteLineInfor view() const {
    RouteLineInfor l;
    l.xs = xs.data();
    l.ys = ys.data();
    l.distances = dists.data();
    l.count = static_cast<int32_t>(xs.size());
    return l;
  }
  std::vector<int32_t> xs;
  std::vector<int32_t> ys;
  std::vector<float> dists;
};

RouteOverlayParam Look(int32_t key) {
  RouteOverlayParam p;
  p.routeTexture = key;
  return p;
}

// A status line over `colors` with the given point counts.
PolylineOverlayParamNew StatusLine(GradientColor* colors, uint32_t points2D, int32_t points3D) {
  PolylineOverlayParamNew param;
  param.pGradientColor = colors;
  param.gradientType = kPolylineGradientStatus;
  param.point2DCount = points2D;
  param.point3DCount = points3D;
  return param;
}

// One output point: x and its colour value.
struct Out {
  int32_t x;
  int32_t color;
  bool operator==(const Out& o) const { return x == o.x && color == o.color; }
};
std::ostream& operator<<(std::ostream& os, const Out& o) {
  return os << "(" << o.x << ", 0x" << std::hex << o.color << std::dec << ")";
}

// Runs ComputerColorArray for a line of status `own` starting from
// `first` (through `second` when not -1) and answers the output points.
std::vector<Out> Blend(const std::vector<int32_t>& x, int32_t own, int32_t first, int32_t second = -1) {
  Line line(x);
  RouteLineInfor view = line.view();
  std::unique_ptr<GradientColor> colors = CreateGradientColor();
  PolylineOverlayParamNew param;
  param.gradientType = kPolylineGradientStatus;
  param.pGradientColor = colors.get();
  const RouteOverlayParam ownLook = Look(own);
  const RouteOverlayParam firstLook = Look(first);
  const RouteOverlayParam secondLook = Look(second);
  GradientColorOperator op;
  op.status().setLineParamColor(param, &ownLook);
  op.ComputerColorArray(&view, param, &firstLook, second >= 0 ? &secondLook : nullptr);
  std::vector<Out> out;
  EXPECT_EQ(param.point3DCount, param.point3DCountCopy);
  for (int32_t i = 0; i < param.point3DCount; ++i) out.push_back({param.xs[i], colors->colorList3D()[i]});
  // The line's own colour is what it was.
  EXPECT_EQ(colors->currentColor(), own);
  return out;
}

TEST(RouteGradientColor, TransitionLengthIsTheLineUpTo400ElseThreeHundred) {
  struct Case {
    std::vector<int32_t> x;
    int32_t expected;
  } cases[] = {
      {{0, 250}, 250}, {{0, 200, 350}, 350}, {{0, 400}, 400},
      {{0, 401}, 300}, {{0, 100, 501}, 300}, {{5, 5}, 300},  // zero length
  };
  for (const Case& c : cases) {
    Line line(c.x);
    EXPECT_EQ(GradientColorOperator::TransitionLength(line.view()), c.expected) << c.x.back();
  }
}

TEST(RouteGradientColor, PackedValueHoldsFractionEndAndStartStatus) {
  EXPECT_EQ(PackGradientStatus(0.5f, 5, 3), 127 | (5 << 8) | (3 << 16));
  EXPECT_EQ(PackGradientStatus(1.0f, 0, 0), 255);
  EXPECT_EQ(PackGradientStatus(0.0f, 0x12, 0x34), 0x341200);
}

TEST(RouteGradientColor, WalkInsertsCopiesAndBlendsAlongTheTransition) {
  const int32_t A = 2;  // status it comes from
  const int32_t S = 5;  // the line's own
  auto P = [&](float f) { return PackGradientStatus(f, S, A); };
  struct Case {
    const char* what;
    std::vector<int32_t> x;
    std::vector<Out> expected;
  } cases[] = {
      // T = 300; a point is inserted 300 into the first 500-unit segment,
      // the segment's end follows with the own status.
      {"insert in a long segment", {0, 500}, {{0, A}, {300, S}, {500, S}}},
      // 15 short of T = 300: the transition ends on that point.
      {"end on a point near T", {0, 285, 1000}, {{0, A}, {285, S}, {1000, S}}},
      // Points inside the transition carry packed values by distance / T.
      {"blend then insert",
       {0, 100, 200, 1000},
       {{0, A}, {100, P(100.0f / 300)}, {200, P(200.0f / 300)}, {300, S}, {1000, S}}},
      // A line of 250 units: T = 250, its end lies on T.
      {"short line", {0, 100, 250}, {{0, A}, {100, P(100.0f / 250)}, {250, S}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Blend(c.x, S, A), c.expected) << c.what;
}

TEST(RouteGradientColor, TwoStageTransitionPassesTheIntermediateStatus) {
  // From 2 through the join look 4 to 5: each half is T / 2 = 150 long.
  const std::vector<Out> out = Blend({0, 100, 1000}, 5, 2, 4);
  const std::vector<Out> expected = {
      {0, 2}, {100, PackGradientStatus(100.0f / 150, 4, 2)}, {150, 4}, {300, 5}, {1000, 5}};
  EXPECT_EQ(out, expected);
}

TEST(RouteGradientColor, LinesOfOnePointAndMissingInputLeaveNoPoints) {
  std::unique_ptr<GradientColor> colors = CreateGradientColor();
  PolylineOverlayParamNew param;
  param.gradientType = kPolylineGradientStatus;
  param.pGradientColor = colors.get();
  const RouteOverlayParam look = Look(3);
  GradientColorOperator op;
  Line one({7});
  RouteLineInfor view = one.view();
  op.ComputerColorArray(&view, param, &look, nullptr);
  EXPECT_EQ(param.point3DCount, 0);
  EXPECT_EQ(colors->colorList3D(), nullptr);

  routetest::RouteLogCapture log;
  op.ComputerColorArray(nullptr, param, &look, nullptr);
  EXPECT_EQ(op.ComputerTransitColorArray(&view, param, nullptr, 300), 0);
  EXPECT_TRUE(log.Contains("Input parameter error! pLineInfor = "));
}

TEST(RouteGradientColor, ListAllocationRefusesEmptyCountsAndLogs) {
  routetest::RouteLogCapture log;
  std::unique_ptr<GradientColor> c = CreateGradientColor();
  EXPECT_FALSE(c->alloc2DColorList(0));
  EXPECT_TRUE(log.Contains("Input parameter error! iPointCnt = [0]"));
  EXPECT_FALSE(c->alloc3DColorList(-1));
  EXPECT_TRUE(log.Contains("Input parameter error! i3DPointCnt = [-1]"));
  EXPECT_EQ(c->colorList2D(), nullptr);
  ASSERT_TRUE(c->alloc2DColorList(4));
  EXPECT_EQ(c->colorList2DSize(), 4);
}

TEST(RouteGradientColor, ReplacingThe2DListMovesThe3DListOver) {
  StatusGradientColorOperator op;
  std::unique_ptr<GradientColor> from = CreateGradientColor();
  std::unique_ptr<GradientColor> to = CreateGradientColor();
  ASSERT_TRUE(from->alloc3DColorList(3));
  ASSERT_TRUE(to->alloc2DColorList(8));
  from->setCurrentColor(9);
  from->fill3DColors(0, 3);
  int32_t* moved = from->colorList3D();
  op.replace2DColorListWith3D(kPolylineGradientStatus, from.get(), to.get());
  EXPECT_EQ(to->colorList2D(), moved);
  EXPECT_EQ(to->colorList2DSize(), 3);
  EXPECT_EQ(to->colorList2D()[2], 9);
  // The source let go of it: each list has one holder, none is freed twice.
  EXPECT_EQ(from->colorList3D(), nullptr);
  from.reset();
  EXPECT_EQ(to->colorList2D()[0], 9);
  // Other gradient types leave the lists alone.
  std::unique_ptr<GradientColor> other = CreateGradientColor();
  ASSERT_TRUE(other->alloc3DColorList(2));
  op.replace2DColorListWith3D(kPolylineGradientNone, other.get(), to.get());
  EXPECT_EQ(to->colorList2DSize(), 3);
  EXPECT_NE(other->colorList3D(), nullptr);
}

TEST(RouteGradientColor, StatusOperationsActOnlyForTheStatusGradient) {
  routetest::RouteLogCapture log;
  StatusGradientColorOperator op;
  std::unique_ptr<GradientColor> colors = CreateGradientColor();
  PolylineOverlayParamNew param;
  param.pGradientColor = colors.get();
  param.point2DCount = 3;
  const RouteOverlayParam look = Look(6);
  // Type 0: nothing.
  op.setLineParamColor(param, &look);
  op.deepCopyLineParam2DColorList(param, &look);
  EXPECT_EQ(colors->currentColor(), 0);
  EXPECT_EQ(colors->colorList2D(), nullptr);
  // Type 1: the look's key, in every 2D entry.
  param.gradientType = kPolylineGradientStatus;
  op.setLineParamColor(param, &look);
  op.deepCopyLineParam2DColorList(param, &look);
  EXPECT_EQ(colors->currentColor(), 6);
  ASSERT_EQ(colors->colorList2DSize(), 3);
  EXPECT_EQ(colors->colorList2D()[2], 6);
  // Missing inputs are logged.
  op.setLineParamColor(param, nullptr);
  EXPECT_TRUE(log.Contains("Input parameter error! lineParam.pGradientColor = "));
  op.calcGradientColor(colors.get(), param, nullptr, 0.5f);
  EXPECT_TRUE(log.Contains("Input parameters error! pColor = "));
  EXPECT_EQ(colors->currentColor(), 6);
  op.setItemPolylineColor(nullptr, param);
  EXPECT_TRUE(log.Contains("Input parameter error! item = "));
}

// An item takes a status line's lists only: the 2D or the 3D one, set or
// appended, with no more entries than the line has points of that kind.
TEST(RouteGradientColor, ItemsTakeTheStatusListsOfAStatusLine) {
  using Take = void (StatusGradientColorOperator::*)(MapRouteOverlayItem*, const PolylineOverlayParamNew&) const;
  struct Case {
    const char* name;
    Take take;
    PolylineGradientType_e gradientType;
    int32_t want2D;
    int32_t want3D;
  };
  const Case cases[] = {
      {"set 2D: the line's two points of the list's three", &StatusGradientColorOperator::setItem2DColorList,
       kPolylineGradientStatus, 2, 0},
      {"set 3D: the whole list of one, fewer than the points", &StatusGradientColorOperator::setItem3DColorList,
       kPolylineGradientStatus, 0, 1},
      {"add 2D: the last two of the item's three points", &StatusGradientColorOperator::addItem2DColorList,
       kPolylineGradientStatus, 3, 0},
      {"add 3D: the last of the item's three points", &StatusGradientColorOperator::addItem3DColorList,
       kPolylineGradientStatus, 0, 3},
      {"another gradient type: nothing", &StatusGradientColorOperator::setItem2DColorList, kPolylineGradientNone, 0, 0},
      {"another gradient type: nothing in 3D", &StatusGradientColorOperator::addItem3DColorList, kPolylineGradientNone,
       0, 0},
  };
  const std::vector<Coord3D<double>> points = {route_item_test::Pixel(-100, 0), route_item_test::Pixel(0, 30),
                                               route_item_test::Pixel(100, 0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapRouteOverlayItem item(0, false, false);
    item.Points().setPointsTotalNum(3);
    item.setPoints(points.data(), 3, kOverlayCoordWorld20);
    item.Points().setPoints3DTotalNum(3);
    item.setPoints3D(points.data(), 3, kOverlayCoordWorld20);
    // A 2D list of three and a 3D list of one, both of the look's key.
    std::unique_ptr<GradientColor> colors = CreateGradientColor();
    PolylineOverlayParamNew param = StatusLine(colors.get(), 3, 1);
    const RouteOverlayParam look = Look(6);
    StatusGradientColorOperator op;
    op.deepCopyLineParam2DColorList(param, &look);
    op.deepCopyLineParam3DColorList(param, &look);
    param.point2DCount = 2;
    param.point3DCount = 3;
    param.gradientType = c.gradientType;
    (op.*c.take)(&item, param);
    const MapPolylineStatusProperty* status = item.colors().statusProperty();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->status().count, c.want2D);
    EXPECT_EQ(status->status3D().count, c.want3D);
    if (c.want2D > 0) EXPECT_EQ(status->status().at(c.want2D - 1), 6);
    if (c.want3D > 0) EXPECT_EQ(status->status3D().at(c.want3D - 1), 6);
  }
}

TEST(RouteGradientColor, AStatusLineWithoutPointsOfAKindHasNoListOfItLogged) {
  StatusGradientColorOperator op;
  std::unique_ptr<GradientColor> colors = CreateGradientColor();
  PolylineOverlayParamNew param = StatusLine(colors.get(), 0, 2);
  const RouteOverlayParam look = Look(6);
  routetest::RouteLogCapture log;
  op.deepCopyLineParam2DColorList(param, &look);
  EXPECT_TRUE(log.Contains("Alloc 2D ColorList Failure!"));
  EXPECT_EQ(colors->colorList2D(), nullptr);
  op.deepCopyLineParam3DColorList(param, &look);
  EXPECT_FALSE(log.Contains("Alloc 3D ColorList Failure!"));
  ASSERT_EQ(colors->colorList3DSize(), 2);
  EXPECT_EQ(colors->colorList3D()[1], 6);
  param.point3DCount = 0;
  op.deepCopyLineParam3DColorList(param, &look);
  EXPECT_TRUE(log.Contains("Alloc 3D ColorList Failure!"));
}

}  // namespace
}  // namespace status_gradient_color_test
}  // namespace veld
