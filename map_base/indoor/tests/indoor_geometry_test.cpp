// Indoor outline operations: simplification, normals, offsets, corners, the
// wall band and the height classes of extruded items.
#include "map_base/indoor/indoor_geometry.h"

#include <gtest/gtest.h>
#include <math.h>

#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/tests/indoor_records_test_support.h"
#include "map_base/mesh/mesh_builder_base.h"

namespace {

using indoor_records_test::Rect;
using maco::IndoorPolygon;
using vitrel::Vector3f;

constexpr float kTolerance = 1e-4f;

float Distance(const Vector3f& a, const Vector3f& b) {
  const Vector3f d = a - b;
  return sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
}

// A builder that never splits a path at a sharp turn, so that every point
// it takes is one path point.
class PathBuilder : public maco::MeshBuilderBase {
 public:
  PathBuilder() { split_sharp_turns = 0; }
  int32_t PointCount() const { return points.count; }
};

TEST(IndoorGeometryTest, SimplifyDropsPointsWithoutATurn) {
  // A square with an extra point in the middle of its bottom side and a
  // closing point equal to the first.
  IndoorPolygon mid_side = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  ASSERT_TRUE(maco::SimplifyIndoorPolygon(&mid_side));
  ASSERT_EQ(4u, mid_side.size());
  EXPECT_FLOAT_EQ(10.0f, mid_side[1].x);
  EXPECT_FLOAT_EQ(0.0f, mid_side[1].y);

  IndoorPolygon closed = Rect(0, 0, 10, 10);
  closed.push_back({0, 0, 0});
  // The closing point makes no turn with the first either way: one of the
  // two equal points goes, and the four corners stay.
  ASSERT_TRUE(maco::SimplifyIndoorPolygon(&closed));
  EXPECT_EQ(4u, closed.size());

  IndoorPolygon two = {{0, 0, 0}, {1, 0, 0}};
  EXPECT_FALSE(maco::SimplifyIndoorPolygon(&two));
  EXPECT_EQ(2u, two.size());
}

TEST(IndoorGeometryTest, NormalsAreUnitBisectorsOnOneSide) {
  std::vector<Vector3f> normals;
  EXPECT_FALSE(maco::IndoorVertexNormals({{0, 0, 0}, {1, 0, 0}}, &normals));
  EXPECT_TRUE(normals.empty());

  const IndoorPolygon square = Rect(0, 0, 10, 10);
  ASSERT_TRUE(maco::IndoorVertexNormals(square, &normals));
  ASSERT_EQ(4u, normals.size());
  const float h = sqrtf(0.5f);
  // Every normal is a diagonal of its corner and all point the same way
  // relative to the outline (all in or all out).
  const Vector3f centre(5, 5, 0);
  int outward = 0;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(h, fabsf(normals[i].x), kTolerance);
    EXPECT_NEAR(h, fabsf(normals[i].y), kTolerance);
    if (Vector3f::Dot(normals[i], square[i] - centre) > 0) ++outward;
  }
  EXPECT_TRUE(outward == 0 || outward == 4) << outward;

  // Moving by the normals needs one normal per point.
  IndoorPolygon moved = square;
  EXPECT_FALSE(maco::MoveIndoorPolygonByNormals(&moved, {normals[0]}, 1.0f));
  ASSERT_TRUE(maco::MoveIndoorPolygonByNormals(&moved, normals, 2.0f));
  EXPECT_NEAR(2.0f, Distance(moved[0], square[0]), kTolerance);
}

TEST(IndoorGeometryTest, OffsetOrEmitWithoutDistanceEmitsThePolygon) {
  const IndoorPolygon square = Rect(0, 0, 10, 10);
  PathBuilder plain;
  maco::OffsetOrEmitIndoorPolygon(square, &plain, false, 0.0f);
  ASSERT_EQ(4, plain.PointCount());
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(square[i].x, plain.points.points[i].x);
    EXPECT_FLOAT_EQ(square[i].y, plain.points.points[i].y);
  }
  PathBuilder reversed;
  maco::OffsetOrEmitIndoorPolygon(square, &reversed, true, 0.0f);
  ASSERT_EQ(4, reversed.PointCount());
  EXPECT_FLOAT_EQ(square[3].y, reversed.points.points[0].y);

  PathBuilder offset;
  maco::OffsetOrEmitIndoorPolygon(square, &offset, false, 1.0f);
  ASSERT_EQ(4, offset.PointCount());
  EXPECT_NEAR(1.0f, Distance(offset.points.points[0], square[0]), kTolerance);
}

TEST(IndoorGeometryTest, CornerArcIsTangentAtTheRadius) {
  // A right-angle corner at the origin, sides along +x and +y.
  const Vector3f corner(0, 0, 0);
  const Vector3f to_previous(1, 0, 0);
  const Vector3f to_next(0, 1, 0);
  struct Case {
    int32_t type;
    size_t points;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {7, 7}, {100000, 32}};
  for (const Case& c : cases) {
    std::vector<Vector3f> points;
    std::vector<Vector3f> normals;
    ASSERT_TRUE(maco::IndoorCorner(corner, to_previous, to_next, c.type, &points, &normals, 2.0f));
    ASSERT_EQ(c.points, points.size()) << c.type;
    ASSERT_EQ(points.size(), normals.size());
    if (c.type == 1) {
      EXPECT_FLOAT_EQ(0.0f, points[0].x);
      continue;
    }
    // First and last at the radius along each side.
    EXPECT_NEAR(2.0f, points.front().x, kTolerance);
    EXPECT_NEAR(0.0f, points.front().y, kTolerance);
    EXPECT_NEAR(0.0f, points.back().x, kTolerance);
    EXPECT_NEAR(2.0f, points.back().y, kTolerance);
    if (c.type < 3) continue;
    // Arc points lie on the circle of radius 2 about (2, 2), their normals
    // along the radius.
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(2.0f, Distance(points[i], Vector3f(2, 2, 0)), kTolerance) << c.type << " " << i;
      const Vector3f radial = points[i] - Vector3f(2, 2, 0);
      EXPECT_NEAR(1.0f, fabsf(Vector3f::Dot(normals[i], radial)) / 2.0f, kTolerance);
    }
  }
}

TEST(IndoorGeometryTest, CornerRadiusIsAFifthOfTheShorterSideAtMostFive) {
  struct Case {
    float previous;
    float next;
    float radius;
  } cases[] = {{10, 40, 2}, {40, 10, 2}, {100, 200, 5}, {25, 25, 5}, {1, 1000, 0.2f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.radius, maco::IndoorCornerRadius(c.previous, c.next));

  // Through the wall band: a 10 x 40 rectangle with arcs of 4 points puts
  // the first point 2 from the corner along the side to the previous point.
  PathBuilder builder;
  std::vector<Vector3f> normals;
  ASSERT_TRUE(maco::IndoorWallBand(Rect(0, 0, 10, 40), &builder, &normals, 4, 1.0f, 0.0f));
  EXPECT_NEAR(0.0f, builder.points.points[0].x, kTolerance);
  EXPECT_NEAR(2.0f, builder.points.points[0].y, kTolerance);
}

TEST(IndoorGeometryTest, WallBandPathCounts) {
  // n points, corner type t: each ring has n t points (n for type 1), plus
  // the outline's first point again and the copy's first point.
  struct Case {
    int32_t type;
    int32_t points;
  } cases[] = {{1, 2 * 4 + 2}, {2, 2 * 8 + 2}, {4, 2 * 16 + 2}};
  for (const Case& c : cases) {
    PathBuilder builder;
    std::vector<Vector3f> normals;
    ASSERT_TRUE(maco::IndoorWallBand(Rect(0, 0, 100, 200), &builder, &normals, c.type, 3.0f, 0.0f));
    EXPECT_EQ(c.points, builder.PointCount()) << c.type;
    EXPECT_EQ(static_cast<size_t>(c.points), normals.size()) << c.type;
  }
  PathBuilder builder;
  std::vector<Vector3f> normals;
  EXPECT_FALSE(maco::IndoorWallBand({{0, 0, 0}, {1, 0, 0}}, &builder, &normals, 1, 3.0f, 0.0f));
}

TEST(IndoorGeometryTest, WallBandWidthAndShift) {
  const IndoorPolygon square = Rect(0, 0, 10, 10);
  std::vector<Vector3f> vertex_normals;
  ASSERT_TRUE(maco::IndoorVertexNormals(square, &vertex_normals));
  PathBuilder builder;
  std::vector<Vector3f> normals;
  ASSERT_TRUE(maco::IndoorWallBand(square, &builder, &normals, 1, 2.0f, 1.0f));
  // Ring A is the outline shifted by 1, ring B by 1 + 2, along the normals.
  const Vector3f a0 = builder.points.points[0];
  const Vector3f b0 = builder.points.points[5];
  EXPECT_NEAR(1.0f, Distance(a0, square[0]), kTolerance);
  EXPECT_NEAR(3.0f, Distance(b0, square[0]), kTolerance);
  // A positive width turns the copy's normals around; the outline keeps
  // its vertex normals.
  EXPECT_NEAR(1.0f, Vector3f::Dot(normals[0], vertex_normals[0]), kTolerance);
  EXPECT_NEAR(-1.0f, Vector3f::Dot(normals[5], vertex_normals[0]), kTolerance);
}

TEST(IndoorGeometryTest, HeightClasses) {
  const float h = maco::kIndoorHeightUnit;
  struct Case {
    float height;
    int32_t height_class;
  } cases[] = {{0.0f, 1}, {60 * h, 1}, {65.9f * h, 1}, {66 * h, 2}, {131 * h, 2}, {132 * h, 3}, {1000 * h, 3}};
  for (const Case& c : cases) EXPECT_EQ(c.height_class, maco::IndoorHeightClass(c.height)) << c.height / h;
}

}  // namespace
