// Per-point distances of the distance item, the 3D point store and the
// colour and status properties: sizing by the capacity hints, appends
// that track their allocations, reads past the data, palettes and grades.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/route/items/map_polyline3d.h"
#include "overlay/route/items/map_polyline3d_distance_overlay_item.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

// The distance item with its render-queue flag readable.
class DistanceItem : public MapPolyline3DDistanceOverlayItem {
 public:
  // Stands in for the real item so that tests can count render-queue marks and read the protected
  // mesh state. Each mark is counted and then passed on to the base class, so the item behaves as
  // it does in use.
  DistanceItem() : MapPolyline3DDistanceOverlayItem(0, false) {}
  void markQueuesDirty() override {
    ++marks;
    MapPolyline3DDistanceOverlayItem::markQueuesDirty();
  }
  int32_t marks = 0;
  bool meshValid() const { return isMeshValid(); }
  // Grows the item's own points to `n` (world coordinates on a line).
  void setPointCount(int32_t n) {
    // Point i lies at (1000 + i, 500), so neighbouring points are one unit apart. The type given
    // to setPoints says these are world coordinates already.
    std::vector<Coord3D<double>> pts(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) pts[static_cast<size_t>(i)].x = 1000.0 + i;
    for (auto& p : pts) p.y = 500.0;
    setPoints(pts.data(), n, kOverlayCoordWorld20);
  }
};

// Consecutive values from `first`: Dist(3, 100) gives 100, 101, 102. Every entry differs from its
// neighbours, so a value stored one place off fails the comparison.
std::vector<float> Dist(int32_t n, float first) {
  std::vector<float> out;
  for (int32_t i = 0; i < n; ++i) out.push_back(first + static_cast<float>(i));
  return out;
}

TEST(RoutePointDistanceTest, SetsAndAppendsByTheCapacityHint) {
  struct Case {
    const char* name;
    int32_t hint;
    int32_t set;
    int32_t add;
    int32_t allocatedAfterSet;
    int32_t allocatedAfterAdd;
    bool addLogged;
  };
  // A set allocates the larger of hint and count: 10 for hint 10 and 4 values, 4 for hint 3. An
  // add keeps that array while the sum fits, otherwise it grows to the exact sum, 4 + 3 = 7. A
  // hint of 0 means no hint, so growing under it is not logged.
  const Case cases[] = {
      {"hint holds both", 10, 4, 3, 10, 10, false},
      {"hint too small for the add", 5, 4, 3, 5, 7, true},
      {"no hint: exact sizes", 0, 4, 3, 4, 7, false},
      {"hint too small for the set", 3, 4, 3, 4, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    maptest::MapLogCapture log;
    DistanceItem item;
    item.Points().setPointsTotalNum(c.hint);
    const std::vector<float> first = Dist(c.set, 0.0f);
    item.set2DPointDistance(first.data(), c.set);
    EXPECT_EQ(item.distance2DCount(), c.set);
    EXPECT_EQ(item.distance2DAllocated(), c.allocatedAfterSet);
    // Of the four rows only the last warns here: hint 3 is set and below the 4 values. A hint of 0
    // is below them too but must stay silent.
    EXPECT_EQ(log.Contains("routepoint:numPoint > _pointsTotalNum"), c.hint != 0 && c.hint < c.set);
    const float* before = item.points2DDistance();
    const std::vector<float> more = Dist(c.add, 100.0f);
    item.add2DPointDistance(more.data(), c.add);
    EXPECT_EQ(item.distance2DCount(), c.set + c.add);
    EXPECT_EQ(item.distance2DAllocated(), c.allocatedAfterAdd);
    // An unchanged allocation must mean the same array, written in place; a changed one must mean
    // a new array. Callers holding the pointer can rely on it only in the first case.
    EXPECT_EQ(item.points2DDistance() == before, c.allocatedAfterAdd == c.allocatedAfterSet);
    char expected[128];
    // The text has to match the log line exactly. For hint 5 it reads _pointsCount = 7,
    // totalNumPoint = 5: the count after the add, then the hint.
    snprintf(expected, sizeof expected, "_p2DPointDist _pointsCount = %d, totalNumPoint = %d", c.set + c.add, c.hint);
    EXPECT_EQ(log.Contains(expected), c.addLogged);
    for (int32_t i = 0; i < c.set; ++i) EXPECT_EQ(item.distance2DAt(i), first[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < c.add; ++i) EXPECT_EQ(item.distance2DAt(c.set + i), more[static_cast<size_t>(i)]);
    // Past the valid entries, and before them, a read answers 0.
    EXPECT_EQ(item.distance2DAt(c.set + c.add), 0.0f);
    EXPECT_EQ(item.distance2DAt(-1), 0.0f);
  }
}

TEST(RoutePointDistanceTest, ThreeDUsesItsOwnHintAndAppendsGrowPastARaisedHint) {
  maptest::MapLogCapture log;
  DistanceItem item;
  // The 2D hint of 100 would hold the 4 values without a warning. The warning and the allocation
  // of 4 can therefore come only from the 3D hint of 2.
  item.Points().setPointsTotalNum(100);
  item.Points().setPoints3DTotalNum(2);
  const std::vector<float> d = Dist(4, 0.0f);
  item.set3DPointDistance(d.data(), 4);
  EXPECT_TRUE(log.Contains("routepoint:numPoint > _points3DTotalNum"));
  EXPECT_EQ(item.distance3DAllocated(), 4);

  // An add without a set allocates.
  DistanceItem fresh;
  fresh.Points().setPoints3DTotalNum(8);
  fresh.add3DPointDistance(d.data(), 4);
  EXPECT_EQ(fresh.distance3DCount(), 4);
  EXPECT_EQ(fresh.distance3DAt(3), 3.0f);

  // The hint raised after the set: the add grows the array instead of
  // writing past it.
  DistanceItem raised;
  // The array is made for 4 values while the hint says 50 by the time of the add. The 14 values
  // fit the hint but not the array, so the add has to compare against the allocated size. The last
  // value is 10 + 9 = 19.
  raised.Points().setPointsTotalNum(4);
  raised.set2DPointDistance(d.data(), 4);
  raised.Points().setPointsTotalNum(50);
  const std::vector<float> more = Dist(10, 10.0f);
  raised.add2DPointDistance(more.data(), 10);
  EXPECT_EQ(raised.distance2DCount(), 14);
  EXPECT_GE(raised.distance2DAllocated(), 14);
  EXPECT_EQ(raised.distance2DAt(13), 19.0f);
}

// Marks are expected even for calls that carry no values, so a caller may count on a redraw after
// each of these operations. Until a split position is set, both getters answer -1.
TEST(RoutePointDistanceTest, EveryOperationMarksTheQueuesDirty) {
  DistanceItem item;
  EXPECT_EQ(item.getSplit2DPosition(), -1.0f);
  EXPECT_EQ(item.getSplit3DPosition(), -1.0f);
  EXPECT_TRUE(item.getItemType() & kItemTypeBitDistance);
  const float one = 1.0f;
  struct Op {
    const char* name;
    // Lambdas without captures convert to plain function pointers, so an operation reaches the
    // item and the value only through its arguments.
    void (*run)(DistanceItem&, const float*);
  };
  const Op ops[] = {
      {"add of nothing", [](DistanceItem& i, const float* v) { i.add2DPointDistance(v, 0); }},
      {"set of nothing", [](DistanceItem& i, const float* v) { i.set2DPointDistance(v, 0); }},
      {"3D add", [](DistanceItem& i, const float* v) { i.add3DPointDistance(v, 1); }},
      {"split 2D", [](DistanceItem& i, const float*) { i.setSplit2DPosition(12.5f); }},
      {"split 3D", [](DistanceItem& i, const float*) { i.setSplit3DPosition(7.0f); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    // One item runs all the operations in turn, so each is judged by the rise in the count and not
    // by its total.
    const int32_t before = item.marks;
    op.run(item, &one);
    EXPECT_EQ(item.marks, before + 1);
  }
  EXPECT_EQ(item.distance2DCount(), 0);
  EXPECT_EQ(item.getSplit2DPosition(), 12.5f);
  EXPECT_EQ(item.getSplit3DPosition(), 7.0f);
}

TEST(RoutePoint3DStoreTest, SetConvertsSizesAndReplacesTheBound) {
  DistanceItem item;
  // The hint is above the 3 points on purpose: the array gets 8 entries, and the 5 spare ones are
  // checked to be zero further down.
  item.Points().setPoints3DTotalNum(8);
  MapPolyline3D store(&item);
  const Coord3D<double> geo[3] = {{116.30, 39.90, 1000.0}, {116.31, 39.91, 0.0}, {116.32, 39.89, 50.0}};
  PolylineWorldRegion bound;
  bound.minX = -5;  // replaced, not merged
  store.setPoints3D(geo, 3, bound, kOverlayCoordLonLat);
  EXPECT_EQ(store.points3DCount(), 3);
  EXPECT_EQ(store.points3DAllocated(), 8);
  double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
  for (int32_t i = 0; i < 3; ++i) {
    double x = 0, y = 0;
    // The expected position comes from the converter directly. Stored points keep their fractions,
    // while the bound holds whole units, hence the cast through int64_t before the minima and
    // maxima are taken.
    LonLatToPixel20(geo[i].x, geo[i].y, x, y);
    const vitrel::Vector3d& p = store.points3D()[i];
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
    EXPECT_DOUBLE_EQ(p.z, item.convertLength(geo[i].z, kOverlayCoordLonLat));
    minX = std::min(minX, static_cast<double>(static_cast<int64_t>(x)));
    maxX = std::max(maxX, static_cast<double>(static_cast<int64_t>(x)));
    minY = std::min(minY, static_cast<double>(static_cast<int64_t>(y)));
    maxY = std::max(maxY, static_cast<double>(static_cast<int64_t>(y)));
  }
  // Centimetres: 1000 becomes 66 world units.
  EXPECT_EQ(static_cast<int32_t>(store.points3D()[0].z), 66);
  for (int32_t i = 3; i < 8; ++i) EXPECT_EQ(store.points3D()[i].x, 0.0);
  EXPECT_EQ(bound.minX, minX);
  EXPECT_EQ(bound.maxX, maxX);
  EXPECT_EQ(bound.minY, minY);
  EXPECT_EQ(bound.maxY, maxY);

  // No points: store and bound unchanged.
  const PolylineWorldRegion kept = bound;
  // A zero count and a null pointer are each refused on their own, the second even with a count of
  // 3.
  store.setPoints3D(geo, 0, bound, kOverlayCoordLonLat);
  store.setPoints3D(nullptr, 3, bound, kOverlayCoordLonLat);
  EXPECT_EQ(store.points3DCount(), 3);
  EXPECT_EQ(bound.minX, kept.minX);
}

TEST(RoutePoint3DStoreTest, AppendsWriteKnownTypesAndGrow) {
  DistanceItem item;
  item.Points().setPoints3DTotalNum(4);
  MapPolyline3D store(&item);
  const Coord3D<double> a[3] = {{10, 20, 1}, {11, 21, 2}, {12, 22, 3}};
  PolylineWorldRegion bound;
  store.setPoints3D(a, 3, bound, kOverlayCoordScreen);  // copied as given
  EXPECT_EQ(store.points3D()[2].y, 22.0);
  // Set to valid first, so that the append is what makes it invalid. That happens even though this
  // append writes no coordinates.
  item.setMeshValid(true);
  // Screen coordinates are copied by a set but not by an append. The count still rises to 4, which
  // uses up the hint, and the new entry stays zero.
  store.addPoints3D(a, 1, kOverlayCoordScreen);  // not written on append
  EXPECT_EQ(store.points3DCount(), 4);
  EXPECT_EQ(store.points3D()[3].x, 0.0);
  EXPECT_FALSE(item.meshValid());
  // Past the hint: grown, the old points kept.
  store.addPoints3D(a, 3, kOverlayCoordWorld20);
  // 4 + 3 = 7 points exceed the 4 allocated. The last appended point, a[2], lands at index 6 with
  // its z of 3.
  EXPECT_EQ(store.points3DCount(), 7);
  EXPECT_GE(store.points3DAllocated(), 7);
  EXPECT_EQ(store.points3D()[0].x, 10.0);
  EXPECT_EQ(store.points3D()[6].z, 3.0);
  // A store without an owner does nothing.
  MapPolyline3D orphan(nullptr);
  orphan.addPoints3D(a, 3, kOverlayCoordWorld20);
  EXPECT_EQ(orphan.points3DCount(), 0);
}

TEST(RouteColorPropertyTest, AppendsFollowTheItemsPoints) {
  DistanceItem item;
  item.Points().setPointsTotalNum(5);
  MapPolyline3D store(&item);
  MapPolylineColorProperty colors(&item, &store);
  // The item needs its points before the colours come, because an append takes its place from the
  // item's point count: 8 - 3 = 5 in the second round below.
  item.setPointCount(5);
  const int32_t fill[5] = {1, 2, 3, 4, 5};
  const int32_t side[5] = {11, 12, 13, 14, 15};
  colors.setColors(fill, nullptr, 5);  // null side colours: only _colors
  EXPECT_EQ(colors.colors().count, 5);
  EXPECT_EQ(colors.sideColors().data(), nullptr);
  colors.setColors(fill, side, 5);

  // The item grows to 8 points; the 3 new colours land at 5..7.
  item.Points().setPointsTotalNum(8);
  item.setPointCount(8);
  const int32_t more[3] = {6, 7, 8};
  colors.addColors(more, more, 3);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(colors.colorAt(i), i + 1) << i;
  // Index 4 keeps the last side colour of the set, and index 5 holds the first one of the append.
  EXPECT_EQ(colors.sideColorAt(4), 15);
  EXPECT_EQ(colors.sideColorAt(5), 6);
  // Past the array: its last entry.
  EXPECT_EQ(colors.colorAt(20), 8);
  EXPECT_TRUE(colors.colorDiffers(0, 1));
  // An index past the end counts as no difference. It is not read as the last entry, or colours 1
  // and 8 would differ.
  EXPECT_FALSE(colors.colorDiffers(0, 99));

  // More values than points are refused.
  maptest::MapLogCapture log;
  // All zeros, so a write that slipped through would turn colour 0 from 1 into 0.
  const int32_t many[9] = {};
  colors.addColors(many, nullptr, 9);
  EXPECT_EQ(colors.colorAt(0), 1);
  EXPECT_TRUE(log.Contains("9 values for 8 points refused"));

  // A 3D append without a set allocates for the store's points.
  const Coord3D<double> p[2] = {{1, 1, 0}, {2, 2, 0}};
  PolylineWorldRegion bound;
  // The store must hold its 2 points before the 3D colours are added, since their array is sized
  // from the store's count.
  store.setPoints3D(p, 2, bound, kOverlayCoordWorld20);
  const int32_t c3[2] = {70, 71};
  colors.addColors3D(c3, nullptr, 2);
  EXPECT_EQ(colors.color3DAt(1), 71);
  EXPECT_EQ(colors.sideColor3DAt(1), 0);  // no side colours: 0
}

TEST(RouteStatusPropertyTest, StatusesAndTheirGrades) {
  maptest::MapLogCapture log;
  DistanceItem item;
  item.Points().setPointsTotalNum(3);
  item.Points().setPoints3DTotalNum(3);
  MapPolyline3D store(&item);
  MapPolylineStatusProperty status(&item, &store);
  const int32_t s[4] = {1, 2, 3, 4};
  // The 3D set runs first because it must log nothing, although 4 statuses exceed its hint of 3.
  // The 2D set after it does log under the same hint.
  status.setStatus3D(s, 4);
  EXPECT_EQ(log.Count("routepoint"), 0);
  status.setStatus(s, 4);
  EXPECT_TRUE(log.Contains("routepoint:numPoint > _pointsTotalNum"));
  EXPECT_EQ(status.status3DAt(9), 4);
  EXPECT_TRUE(status.statusDiffers(0, 1));

  item.setPointCount(4);
  // Grades are numbered in the order they are added: 0 covers zoom 6 to 9 and 1 covers 3 to 6,
  // each with its threshold.
  status.addGrade(6, 9, 25000);
  status.addGrade(3, 6, 50000);
  EXPECT_FALSE(status.allocSmoothStatusOfGrade(0));  // smoothing not ready
  status.setSmoothingReady(true);
  ASSERT_TRUE(status.allocSmoothStatusOfGrade(0));
  // Entry 2 is 3 in the plain statuses, so a 16 can only come from a grade. Grade 0 must be marked
  // done before grade 1 is allocated, which then starts from its values.
  status.setGradeStatusAt(0, 2, 16);
  status.setGradeDone(0, true);
  ASSERT_TRUE(status.allocSmoothStatusOfGrade(1));  // from grade 0's result
  EXPECT_EQ(status.gradeStatus(1)[2], 16);
  EXPECT_EQ(status.gradeThreshold(1), 50000);
  EXPECT_EQ(status.gradeThreshold(2), -1);
  EXPECT_EQ(status.gradeStatus(-1), nullptr);
  status.addStatusSegment(5, 0, 1, 1, 1.0);  // no such grade: ignored
  status.addStatusSegment(0, 0, 2, 1, 10.0);
  EXPECT_EQ(status.gradeSegments(0)->size(), 1u);

  struct Case {
    float zoom;
    int32_t expected;
  };
  // Grade 0 (6..9) is done, grade 1 (3..6) is not.
  const Case cases[] = {{7.5f, 16}, {6.0f, 16}, {9.0f, 3}, {4.0f, 3}, {12.0f, 3}};
  for (const Case& c : cases) EXPECT_EQ(status.statusAt(2, c.zoom), c.expected) << c.zoom;
  // Past the statuses: the last entry.
  EXPECT_EQ(status.statusAt(50, 12.0f), 4);
}

TEST(RouteStatusPropertyTest, PaletteAndThemedPalette) {
  DistanceItem item;
  MapPolyline3D store(&item);
  MapPolylineStatusProperty status(&item, &store);
  // Two entries of four floats each: red, green, blue, alpha.
  const float fill[8] = {1, 0, 0, 1, 0, 1, 0, 0.5f};
  const float side[8] = {0, 0, 1, 1, 0, 0, 0, 1};
  status.setPalette(fill, side, fill, side, 2);
  const float* array = status.paletteFill(false);
  status.setPalette(side, fill, side, fill, 2);  // same size: same arrays, new contents
  EXPECT_EQ(status.paletteFill(false), array);
  EXPECT_EQ(status.paletteFill(false)[2], 1.0f);

  status.colorIndex = 1;
  // Colours pack as alpha, red, green, blue from the top byte. An alpha of 0.5 gives 127.5, cut to
  // 127 or 0x7F.
  EXPECT_EQ(status.sideColor(), 0x7F00FF00u);  // entry 1 of the side array now: fill[1]
  const float themed[4] = {0, 0, 1, 1};
  // With 2 entries the valid indexes are 0 and 1. The refused call must not create the themed
  // arrays either, so the pointer is still null.
  status.setThemedColor(2, themed, themed, themed, themed);  // index == size: ignored
  EXPECT_EQ(status.paletteFill(true), nullptr);
  status.setThemedColor(1, themed, themed, themed, themed);
  ASSERT_NE(status.paletteFill(true), nullptr);
  status.useThemedPalette = true;
  EXPECT_EQ(status.fillColor(), 0xFF0000FFu);
  status.resetThemedPalette();
  EXPECT_FALSE(status.useThemedPalette);
  // The themed array outlives the reset and can still be read.
  EXPECT_EQ(status.paletteFill(true)[4], status.paletteFill(false)[4]);
  status.colorIndex = 5;
  EXPECT_EQ(status.fillColor(), 0u);  // no such entry
}

}  // namespace
}  // namespace veld
