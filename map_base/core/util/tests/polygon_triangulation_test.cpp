#include "map_base/core/util/polygon_triangulation.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <utility>
#include <vector>

#include "map_base/core/util/tests/awkward_rings.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

maco::TriangulatedPolygon PolygonOf(const Points& points) {
  maco::TriangulatedPolygon polygon;
  for (const auto& p : points) polygon.AppendPoint(p.first, p.second);
  return polygon;
}

// Sum of the triangles' unsigned areas; checks every index on the way.
double TriangleArea(const maco::TriangulatedPolygon& polygon) {
  const std::vector<float>& v = polygon.GetVertices();
  const std::vector<uint16_t>& idx = polygon.GetIndices();
  double area = 0.0;
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    for (size_t k = 0; k < 3; ++k) EXPECT_LT(idx[i + k], polygon.GetVertexCount());
    const float* a = &v[idx[i] * 3];
    const float* b = &v[idx[i + 1] * 3];
    const float* c = &v[idx[i + 2] * 3];
    area += fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0;
  }
  return area;
}

// Whether a triangle of the polygon covers (x, y) (inside, not on an edge).
bool Covers(const maco::TriangulatedPolygon& polygon, float x, float y) {
  const std::vector<float>& v = polygon.GetVertices();
  const std::vector<uint16_t>& idx = polygon.GetIndices();
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    const float* a = &v[idx[i] * 3];
    const float* b = &v[idx[i + 1] * 3];
    const float* c = &v[idx[i + 2] * 3];
    const float d1 = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    const float d2 = (c[0] - b[0]) * (y - b[1]) - (c[1] - b[1]) * (x - b[0]);
    const float d3 = (a[0] - c[0]) * (y - c[1]) - (a[1] - c[1]) * (x - c[0]);
    if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) return true;
  }
  return false;
}

TEST(PolygonTriangulationTest, FillsSimpleAndSelfIntersectingOutlines) {
  const struct {
    const char* name;
    Points points;
    int32_t triangles;
    double area;
  } cases[] = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2, 1.0},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 2, 1.0},
      {"triangle", {{0, 0}, {4, 0}, {0, 3}}, 1, 6.0},
      // Concave: an L of three unit squares.
      {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4, 3.0},
      // A bow tie crosses itself: the tessellator adds the crossing point and
      // both lobes are filled.
      {"bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 2, 2.0},
  };
  for (const auto& c : cases) {
    const Points& points = c.points;
    maco::TriangulatedPolygon polygon = PolygonOf(points);
    ASSERT_TRUE(maco::TriangulatePolygon(&polygon)) << c.name;
    EXPECT_EQ(polygon.GetIndexCount(), c.triangles * 3) << c.name;
    EXPECT_EQ(static_cast<size_t>(polygon.GetIndexCount()), polygon.GetIndices().size());
    EXPECT_EQ(static_cast<size_t>(polygon.GetVertexCount()) * 3, polygon.GetVertices().size());
    EXPECT_NEAR(TriangleArea(polygon), c.area, 1e-5) << c.name;
    // The contour is kept as given.
    EXPECT_EQ(polygon.GetContourCount(), static_cast<int32_t>(points.size()));
  }
}

// With the odd rule the centre of a pentagram (enclosed twice) stays empty:
// only its five points are filled.
TEST(PolygonTriangulationTest, APentagramLeavesItsCentreOpen) {
  maco::TriangulatedPolygon polygon;
  for (int i = 0; i < 5; ++i) {
    const double angle = M_PI / 2 + i * 4 * M_PI / 5;
    polygon.AppendPoint(static_cast<float>(cos(angle)), static_cast<float>(sin(angle)));
  }
  ASSERT_TRUE(maco::TriangulatePolygon(&polygon));
  // The five crossings are added to the five points.
  EXPECT_EQ(polygon.GetVertexCount(), 10);
  EXPECT_EQ(polygon.GetIndexCount(), 5 * 3);
  // No triangle covers the centre.
  const std::vector<float>& v = polygon.GetVertices();
  const std::vector<uint16_t>& idx = polygon.GetIndices();
  for (size_t i = 0; i < idx.size(); i += 3) {
    const float cx = (v[idx[i] * 3] + v[idx[i + 1] * 3] + v[idx[i + 2] * 3]) / 3;
    const float cy = (v[idx[i] * 3 + 1] + v[idx[i + 1] * 3 + 1] + v[idx[i + 2] * 3 + 1]) / 3;
    EXPECT_GT(cx * cx + cy * cy, 0.1f * 0.1f);
  }
}

// Rings of one polygon are tessellated together: a ring inside another is
// a hole whatever the directions of the two, a ring in the hole an island.
TEST(PolygonTriangulationTest, RingsInsideRingsAreHolesAndIslands) {
  const Points outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Points outer_cw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const Points hole = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
  const Points hole_cw = {{2, 2}, {2, 8}, {8, 8}, {8, 2}};
  const Points island = {{4, 4}, {6, 4}, {6, 6}, {4, 6}};
  const Points apart = {{20, 0}, {23, 0}, {23, 3}};
  const Points sliver = {{5, 1}, {5, 9}};
  const struct {
    const char* name;
    std::vector<Points> rings;
    double area;
    // A point that must stay open, and one that must be filled.
    std::pair<float, float> open, filled;
  } cases[] = {
      {"hole, same direction", {outer, hole}, 100 - 36, {5, 5}, {1.3f, 4.7f}},
      {"hole, opposite direction", {outer, hole_cw}, 100 - 36, {5, 5}, {1.3f, 4.7f}},
      {"clockwise outer, hole", {outer_cw, hole}, 100 - 36, {5, 5}, {1.3f, 4.7f}},
      {"hole given first", {hole, outer}, 100 - 36, {5, 5}, {9.1f, 6.3f}},
      {"island in the hole", {outer, hole, island}, 100 - 36 + 4, {3, 3}, {5.3f, 4.6f}},
      {"two outer rings", {outer, apart}, 100 + 4.5, {15, 1}, {22, 1}},
      // A two-point ring encloses nothing and changes nothing.
      {"two-point ring", {outer, sliver, hole}, 100 - 36, {5, 5}, {1.3f, 4.7f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    maco::TriangulatedPolygon polygon;
    size_t points = 0;
    for (const Points& ring : c.rings) {
      for (const auto& p : ring) polygon.AppendPoint(p.first, p.second);
      polygon.EndContour();
      points += ring.size();
    }
    EXPECT_EQ(polygon.GetRingCount(), static_cast<int32_t>(c.rings.size()));
    ASSERT_TRUE(maco::TriangulatePolygon(&polygon));
    EXPECT_NEAR(TriangleArea(polygon), c.area, 1e-4);
    // The rings' points are the first vertices, in order.
    ASSERT_GE(polygon.GetVertexCount(), static_cast<int32_t>(points));
    for (size_t i = 0; i < points * 3; ++i) EXPECT_EQ(polygon.GetVertices()[i], polygon.GetContour()[i]) << i;
    EXPECT_FALSE(Covers(polygon, c.open.first, c.open.second));
    EXPECT_TRUE(Covers(polygon, c.filled.first, c.filled.second));
  }
}

TEST(PolygonTriangulationTest, EndingContoursCountsRingsWithPointsOnly) {
  maco::TriangulatedPolygon polygon;
  polygon.EndContour();
  EXPECT_EQ(polygon.GetRingCount(), 0);
  polygon.AppendPoint(0, 0);
  EXPECT_EQ(polygon.GetRingCount(), 1);
  polygon.EndContour();
  polygon.EndContour();
  EXPECT_EQ(polygon.GetRingCount(), 1);
  polygon.AppendPoint(1, 0);
  EXPECT_EQ(polygon.GetRingCount(), 2);
  EXPECT_EQ(polygon.GetContourCount(), 2);
  polygon.Clear();
  EXPECT_EQ(polygon.GetRingCount(), 0);
  // After a clear the next points form one ring again: a unit square.
  for (const auto& p : Points{{0, 0}, {1, 0}, {1, 1}, {0, 1}}) polygon.AppendPoint(p.first, p.second);
  ASSERT_TRUE(maco::TriangulatePolygon(&polygon));
  EXPECT_NEAR(TriangleArea(polygon), 1.0, 1e-6);
}

TEST(PolygonTriangulationTest, DegenerateContoursGiveNoTriangles) {
  for (const Points& points : {Points{}, Points{{0, 0}, {1, 1}}, Points{{0, 0}, {1, 1}, {2, 2}}}) {
    maco::TriangulatedPolygon polygon = PolygonOf(points);
    ASSERT_TRUE(maco::TriangulatePolygon(&polygon));
    EXPECT_EQ(polygon.GetIndexCount(), 0);
  }
}

TEST(PolygonTriangulationTest, AContourWithoutFiniteCoordinatesLeavesThePolygonUnchanged) {
  maco::TriangulatedPolygon polygon = PolygonOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  ASSERT_TRUE(maco::TriangulatePolygon(&polygon));
  polygon.AppendPoint(std::numeric_limits<float>::quiet_NaN(), 0.0f);
  EXPECT_FALSE(maco::TriangulatePolygon(&polygon));
  EXPECT_EQ(polygon.GetIndexCount(), 6);
  EXPECT_EQ(polygon.GetVertexCount(), 4);
  EXPECT_FALSE(maco::TriangulatePolygon(nullptr));
}

TEST(PolygonTriangulationTest, ALargeCircleKeepsItsArea) {
  maco::TriangulatedPolygon polygon;
  const int kPoints = 2000;
  for (int i = 0; i < kPoints; ++i) {
    const double angle = 2 * M_PI * i / kPoints;
    polygon.AppendPoint(static_cast<float>(100 * cos(angle)), static_cast<float>(100 * sin(angle)));
  }
  ASSERT_TRUE(maco::TriangulatePolygon(&polygon));
  EXPECT_EQ(polygon.GetIndexCount(), (kPoints - 2) * 3);
  EXPECT_NEAR(TriangleArea(polygon), kPoints / 2.0 * 100 * 100 * sin(2 * M_PI / kPoints), 1.0);
}

maco::TriangulatedPolygon PolygonOfRings(const maco::ringtest::AwkwardPolygon& rings) {
  maco::TriangulatedPolygon polygon;
  for (const maco::ringtest::Ring& ring : rings.rings) {
    for (const maco::ringtest::RingPoint& p : ring)
      polygon.AppendPoint(static_cast<float>(p.x), static_cast<float>(p.y));
    polygon.EndContour();
  }
  return polygon;
}

// The triangles' corners (x, y), three per triangle, each index checked.
std::vector<maco::ringtest::RingPoint> TriangleCorners(const maco::TriangulatedPolygon& polygon) {
  std::vector<maco::ringtest::RingPoint> corners;
  for (uint16_t index : polygon.GetIndices()) {
    EXPECT_LT(index, polygon.GetVertexCount());
    if (index >= polygon.GetVertexCount()) return {};
    corners.push_back({polygon.GetVertices()[index * 3u], polygon.GetVertices()[index * 3u + 1]});
  }
  return corners;
}

// The awkward polygons (collinear runs, touching holes, self-touching rings,
// spikes, repeated points), their rings given as contours of one polygon:
// the odd rule fills exactly the polygon, so the triangles cover its area
// once and nothing outside it, and they turn as the contours do on the
// whole.
TEST(PolygonTriangulationTest, AwkwardPolygonsAreCoveredExactly) {
  for (const maco::ringtest::AwkwardPolygon& awkward : maco::ringtest::AwkwardPolygonsTurned()) {
    SCOPED_TRACE(awkward.name);
    maco::TriangulatedPolygon polygon = PolygonOfRings(awkward);
    ASSERT_TRUE(maco::TriangulatePolygon(&polygon));
    const double area = maco::ringtest::PolygonArea(awkward);
    const maco::ringtest::Coverage coverage = maco::ringtest::MeasureCoverage(awkward, TriangleCorners(polygon));
    EXPECT_NEAR(coverage.area, area, 1e-6 * area);
    EXPECT_NEAR(fabs(coverage.signed_area), area, 1e-6 * area);
    EXPECT_EQ(coverage.inside_wrong, 0) << "of " << coverage.samples_inside;
    EXPECT_EQ(coverage.outside_covered, 0);
    double turn = 0.0;
    for (const maco::ringtest::Ring& ring : awkward.rings) turn += maco::ringtest::SignedAreaOf(ring);
    EXPECT_EQ(coverage.signed_area > 0, turn > 0);
  }
}

// Rings that cross themselves or each other (at edges, at a shared point, a
// hole reaching out of its ring, and all of it turned so that crossings
// fall between float points) are filled by the odd rule: each region as
// often as the rings enclose it, taken odd or even.
TEST(PolygonTriangulationTest, CrossingRingsAreFilledByTheOddRule) {
  using maco::ringtest::MakeRing;
  using maco::ringtest::Square;
  const struct {
    maco::ringtest::AwkwardPolygon polygon;
    double area;
  } cases[] = {
      {{"two squares overlapping", {Square(0, 0, 4, 4), Square(2, 2, 6, 6)}}, 16 + 16 - 2 * 4},
      {{"hole reaching out of its ring", {Square(0, 0, 10, 10), Square(8, 4, 12, 6)}}, 100},
      {{"ring crossing itself at one of its points", {MakeRing({0, 0, 1, 1, 2, 2, 2, 0, 1, 1, 0, 2})}}, 2},
      {{"bow tie", {MakeRing({0, 0, 4, 4, 4, 0, 0, 4})}}, 8},
      // Round the middle twice: left open there.
      {{"ring winding twice", {MakeRing({0, 0, 6, 0, 6, 6, 1, 6, 1, 1, 5, 1, 5, 5, 0, 5})}}, 19},
      {{"square and a ring crossing it twice", {Square(0, 0, 6, 6), MakeRing({2, -2, 4, -2, 4, 8, 2, 8})}},
       36 + 20 - 24},
  };
  for (const auto& c : cases) {
    for (int degrees : {0, 90, 33, 241}) {
      const maco::ringtest::AwkwardPolygon turned = maco::ringtest::Turned(c.polygon, degrees, degrees == 33);
      SCOPED_TRACE(turned.name);
      maco::TriangulatedPolygon polygon = PolygonOfRings(turned);
      ASSERT_TRUE(maco::TriangulatePolygon(&polygon));
      const maco::ringtest::Coverage coverage = maco::ringtest::MeasureCoverage(turned, TriangleCorners(polygon));
      EXPECT_NEAR(coverage.area, c.area, 1e-5 * c.area);
      EXPECT_EQ(coverage.inside_wrong, 0) << "of " << coverage.samples_inside;
      EXPECT_EQ(coverage.outside_covered, 0);
    }
  }
}

}  // namespace
