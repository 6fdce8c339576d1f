/*
 * Checks how a line geometry list gathers polylines, running distances and attribute arrays in one
 * set, and how clearing empties it. Expected lengths are worked out separately through LonLatToP20
 * at level 20, so stored distances must be in those units. Both tests keep hold of the list's
 * first set while adding more, so later adds must reach that same object.
 */
#include "scene/line_component/line_geometry.h"

#include <gtest/gtest.h>
#include <math.h>

#include "qtk/geo_converter.h"

namespace veld {
namespace {

// Height enters as the raw difference of the two alt values; the converted az and bz are not used.
double WorldDistance(const LinePoint& a, const LinePoint& b) {
  double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
  LonLatToP20(a.lon, a.lat, a.alt, 20, ax, ay, az);
  LonLatToP20(b.lon, b.lat, b.alt, 20, bx, by, bz);
  return sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay) + (b.alt - a.alt) * (b.alt - a.alt));
}

TEST(LineGeometry, DistancesContinueFromOnePolylineToTheNext) {
  LineGeometryList list;
  const LinePointVector first = {{116.39, 39.90, 0}, {116.40, 39.90, 0}, {116.40, 39.91, 10}};
  list.addPolyline(first, true);
  ASSERT_EQ(list.size(), 1u);
  const LineGeometrySet& set = *list.sets().front();
  ASSERT_EQ(set.distances().size(), 3u);
  EXPECT_DOUBLE_EQ(set.distances()[0], 0.0);
  EXPECT_NEAR(set.distances()[1], WorldDistance(first[0], first[1]), 1e-6);
  EXPECT_NEAR(set.distances()[2], set.distances()[1] + WorldDistance(first[1], first[2]), 1e-6);
  // A one-point polyline repeats the last distance; a second polyline
  // starts there too.
  list.addPolyline({{117.0, 40.0, 0}}, true);
  ASSERT_EQ(set.distances().size(), 4u);
  EXPECT_DOUBLE_EQ(set.distances()[3], set.distances()[2]);
  const LinePointVector third = {{117.0, 40.0, 0}, {117.01, 40.0, 0}};
  list.addPolyline(third, true);
  // Indexes 0 to 2 belong to the first polyline and 3 to the single point, so 4 is the next one's
  // start: the gap between polylines adds no length.
  EXPECT_DOUBLE_EQ(set.distances()[4], set.distances()[3]);
  EXPECT_NEAR(set.distances()[5], set.distances()[4] + WorldDistance(third[0], third[1]), 1e-6);
  // Without distances only the points are kept; empty input is ignored.
  list.addPolyline(first, false);
  list.addPolyline({}, true);
  // Four polylines, counting the repeated first, but still 3 + 1 + 2 = 6 distances.
  EXPECT_EQ(set.polylines().size(), 4u);
  EXPECT_EQ(set.distances().size(), 6u);
  EXPECT_EQ(list.size(), 1u);
}

TEST(LineGeometry, AttributesAreKeptInAddOrderAndClearedWithTheSet) {
  LineGeometryList list;
  list.addAttributes(nullptr);
  list.addAttributes(std::make_shared<const LineAttributeArray>());
  EXPECT_EQ(list.size(), 0u) << "nothing to keep makes no set";
  list.addAttributes(std::make_shared<const LineAttributeArray>(LineAttributeArray{1, 2}));
  list.addAttributes(std::make_shared<const LineAttributeArray>(LineAttributeArray{3}));
  // This copy of the pointer keeps the set alive past clear(), so its emptied state can be read.
  const std::shared_ptr<LineGeometrySet> set = list.sets().front();
  ASSERT_NE(set->attributesAt(1), nullptr);
  EXPECT_EQ((*set->attributesAt(1))[0], 3u);
  EXPECT_EQ(set->attributesAt(2), nullptr);
  list.addPolyline({{116.0, 39.0, 0}, {116.1, 39.0, 0}}, true);
  const std::shared_ptr<LinePointVector> points = set->polylines().front();
  list.clear();
  EXPECT_EQ(list.size(), 0u);
  EXPECT_TRUE(points->empty()) << "a polyline still shared elsewhere is emptied";
  EXPECT_TRUE(set->distances().empty());
  EXPECT_EQ(set->attributeCount(), 0u);
}

}  // namespace
}  // namespace veld
