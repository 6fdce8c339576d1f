#include "render/geometry/vector_path.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "render/geometry/path_joins.h"

namespace vitrel {
namespace {

constexpr float kPi = 3.14159265358979323846f;

int32_t CountCommands(const VectorPath& path, int32_t code) {
  const std::vector<float>& c = path.commands();
  int32_t count = 0;
  for (size_t i = 0; i < c.size();) {
    const int32_t here = static_cast<int32_t>(c[i]);
    if (here == code) ++count;
    i += here == kPathCommandBezier ? 7 : (here == kPathCommandClose ? 1 : (here == kPathCommandWinding ? 2 : 3));
  }
  return count;
}

// Sum of the triangles' absolute areas, and every index in range.
double TriangleArea(const std::vector<float>& positions, const std::vector<int32_t>& indices) {
  EXPECT_EQ(indices.size() % 3, 0u);
  double area = 0.0;
  const int32_t vertices = static_cast<int32_t>(positions.size() / 2);
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(indices[t + k], 0);
      EXPECT_LT(indices[t + k], vertices);
      if (indices[t + k] < 0 || indices[t + k] >= vertices) return -1.0;
    }
    const float* a = &positions[indices[t] * 2];
    const float* b = &positions[indices[t + 1] * 2];
    const float* c = &positions[indices[t + 2] * 2];
    area += fabs(0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])));
  }
  return area;
}

TEST(VectorPathTest, ArcPieces) {
  struct Case {
    int32_t direction;
    float a0, a1;
    int32_t cubics;
  } cases[] = {
      {kPathClockwise, 0.0f, 2 * kPi, 4},      {kPathClockwise, 0.0f, 0.1f, 1},
      {kPathCounterClockwise, 0.0f, -0.1f, 1}, {kPathClockwise, 0.0f, 7 * kPi, 4},  // beyond a full turn: one turn
      {kPathCounterClockwise, 0.0f, kPi, 2},                                        // the long way round: -pi
      {kPathClockwise, 1.0f, 1.0f, 1},                                              // empty sweep
  };
  for (const Case& c : cases) {
    std::unique_ptr<VectorPath> path = CreateVectorPath();
    path->Arc(c.direction, 10.0f, 20.0f, 5.0f, c.a0, c.a1);
    EXPECT_EQ(CountCommands(*path, kPathCommandMove), 1);
    EXPECT_EQ(CountCommands(*path, kPathCommandBezier), c.cubics) << c.a0 << ".." << c.a1;
    for (float v : path->commands()) EXPECT_TRUE(isfinite(v)) << c.a0 << ".." << c.a1;
  }
  // A full circle flattens onto the circle.
  std::unique_ptr<VectorPath> circle = CreateVectorPath();
  circle->Arc(kPathClockwise, 0.0f, 0.0f, 50.0f, 0.0f, 2 * kPi);
  circle->ClosePath();
  std::vector<float> points;
  ASSERT_TRUE(circle->GetPathPoints(1, &points));
  EXPECT_GT(points.size(), 16u);
  for (size_t i = 0; i < points.size(); i += 2) EXPECT_NEAR(hypotf(points[i], points[i + 1]), 50.0f, 0.3f);
  // An arc after other commands starts with a line.
  std::unique_ptr<VectorPath> joined = CreateVectorPath();
  joined->MoveTo(0, 0);
  joined->Arc(kPathClockwise, 10.0f, 0.0f, 5.0f, 0.0f, 1.0f);
  EXPECT_EQ(CountCommands(*joined, kPathCommandMove), 1);
  EXPECT_EQ(CountCommands(*joined, kPathCommandLine), 1);
}

TEST(VectorPathTest, ArcToDegeneratesToALine) {
  struct Case {
    float x1, y1, x2, y2, radius;
    int32_t lines, cubics;
  } cases[] = {
      {10, 0, 20, 0, 5, 1, 0},        // collinear
      {10, 0, 10, 10, 0.001f, 1, 0},  // radius below the distance tolerance
      {0, 0, 10, 10, 5, 1, 0},        // first corner point on the current point
      {10, 0, 10, 10, 5, 1, 1},       // a real corner: a line to the arc, then the arc
  };
  for (const Case& c : cases) {
    std::unique_ptr<VectorPath> path = CreateVectorPath();
    path->ArcTo(c.x1, c.y1, c.x2, c.y2, c.radius);
    EXPECT_TRUE(path->commands().empty());  // nothing without a current point
    path->MoveTo(0, 0);
    path->ArcTo(c.x1, c.y1, c.x2, c.y2, c.radius);
    EXPECT_EQ(CountCommands(*path, kPathCommandLine), c.lines) << c.x2 << "," << c.y2 << " r " << c.radius;
    EXPECT_EQ(CountCommands(*path, kPathCommandBezier), c.cubics) << c.x2 << "," << c.y2 << " r " << c.radius;
  }
  // The rounded corner of radius 5 at (10, 0) ends on the second line at
  // (10, 5).
  std::unique_ptr<VectorPath> path = CreateVectorPath();
  path->MoveTo(0, 0);
  path->ArcTo(10, 0, 10, 10, 5);
  const std::vector<float>& c = path->commands();
  EXPECT_NEAR(c[c.size() - 2], 10.0f, 1e-4f);
  EXPECT_NEAR(c[c.size() - 1], 5.0f, 1e-4f);
}

TEST(VectorPathTest, FlatteningClosesAndEnforcesWinding) {
  // A clockwise square whose last point repeats the first.
  const float square[][2] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  for (uint8_t enforce : {uint8_t{1}, uint8_t{0}}) {
    std::unique_ptr<VectorPath> path = CreateVectorPath();
    path->SetEnforceWinding(enforce);
    path->MoveTo(square[0][0], square[0][1]);
    for (int i = 1; i < 5; ++i) path->LineTo(square[i][0], square[i][1]);
    ASSERT_EQ(path->GetPathCount(), 1);
    const PathRecord& record = path->paths()[0];
    EXPECT_EQ(record.count, 4);
    EXPECT_EQ(record.closed, 1);
    std::vector<float> points;
    ASSERT_TRUE(path->GetPathPoints(1, &points));
    ASSERT_EQ(points.size(), 10u);  // the first point repeated at the end
    if (enforce) {
      EXPECT_FLOAT_EQ(record.area, 100.0f);
      EXPECT_EQ(points[0], 10.0f);  // reversed: (10,0) (10,10) (0,10) (0,0)
      EXPECT_EQ(points[1], 0.0f);
      EXPECT_EQ(points[2], 10.0f);
      EXPECT_EQ(points[3], 10.0f);
      EXPECT_TRUE(path->IsFirstPathPositive());
    } else {
      EXPECT_FLOAT_EQ(record.area, -100.0f);
      EXPECT_EQ(points[2], 0.0f);  // as given
      EXPECT_EQ(points[3], 10.0f);
      EXPECT_FALSE(path->IsFirstPathPositive());
    }
    float bounds[4];
    path->GetBounds(bounds);
    EXPECT_EQ(bounds[0], 0.0f);
    EXPECT_EQ(bounds[3], 10.0f);
    EXPECT_FALSE(path->GetPathPoints(2, &points));
    EXPECT_FALSE(path->GetPathPoints(0, &points));
  }
  // The area is the polygon's wherever it lies.
  std::unique_ptr<VectorPath> moved = CreateVectorPath();
  moved->MoveTo(100, 100);
  moved->LineTo(101, 100);
  moved->LineTo(101, 101);
  moved->LineTo(100, 101);
  moved->ClosePath();
  ASSERT_EQ(moved->GetPathCount(), 1);
  EXPECT_NEAR(moved->paths()[0].area, 1.0f, 1e-3f);
}

TEST(VectorPathTest, CommandsAfterABuildAreFlattenedAgain) {
  std::unique_ptr<VectorPath> path = CreateVectorPath();
  path->MoveTo(0, 0);
  path->LineTo(10, 0);
  std::vector<float> positions, fill_positions;
  std::vector<int32_t> indices, fill_indices;
  path->BuildPlain(&positions, &indices, &fill_positions, &fill_indices, kPathBuildStroke);
  EXPECT_EQ(path->GetPathCount(), 1);
  path->MoveTo(0, 20);
  path->LineTo(10, 20);
  EXPECT_EQ(path->GetPathCount(), 2);
  path->Clear();
  EXPECT_EQ(path->GetPathCount(), 0);
  EXPECT_FALSE(path->IsFirstPathPositive());
}

TEST(VectorPathTest, QuadraticAsCubic) {
  std::unique_ptr<VectorPath> path = CreateVectorPath();
  path->MoveTo(0, 0);
  path->QuadTo(3, 6, 6, 0);
  const std::vector<float>& c = path->commands();
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(static_cast<int32_t>(c[3]), kPathCommandBezier);
  EXPECT_NEAR(c[4], 2.0f, 1e-5f);
  EXPECT_NEAR(c[5], 4.0f, 1e-5f);
  EXPECT_NEAR(c[6], 4.0f, 1e-5f);
  EXPECT_NEAR(c[7], 4.0f, 1e-5f);
}

TEST(VectorPathTest, FillInteriorCoversThePolygon) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> rings;
    double area;
  } cases[] = {
      {"L shape", {{0, 0, 20, 0, 20, 10, 10, 10, 10, 30, 0, 30}}, 400.0},
      {"square with a hole", {{0, 0, 30, 0, 30, 30, 0, 30}, {10, 10, 20, 10, 20, 20, 10, 20}}, 800.0},
      // Two overlapping squares: the overlap is enclosed twice, so empty.
      {"odd overlap", {{0, 0, 20, 0, 20, 20, 0, 20}, {10, 10, 30, 10, 30, 30, 10, 30}}, 600.0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<VectorPath> path = CreateVectorPath();
    for (const std::vector<float>& ring : c.rings) {
      path->MoveTo(ring[0], ring[1]);
      for (size_t i = 2; i < ring.size(); i += 2) path->LineTo(ring[i], ring[i + 1]);
      path->ClosePath();
    }
    std::vector<float> positions, fill_positions;
    std::vector<int32_t> indices, fill_indices;
    path->BuildPlain(&positions, &indices, &fill_positions, &fill_indices, kPathBuildFill);
    EXPECT_TRUE(positions.empty()) << c.name;
    EXPECT_NEAR(TriangleArea(fill_positions, fill_indices), c.area, c.area * 1e-4) << c.name;
  }
}

TEST(VectorPathTest, StrokeGeometry) {
  // A straight line stroked 4 wide with butt caps covers 20 x 4.
  std::unique_ptr<VectorPath> line = CreateVectorPath();
  line->SetStrokeWidth(4.0f);
  line->MoveTo(0, 0);
  line->LineTo(10, 0);
  line->LineTo(20, 0);
  std::vector<float> positions, fill_positions;
  std::vector<int32_t> indices, fill_indices;
  line->BuildPlain(&positions, &indices, &fill_positions, &fill_indices, kPathBuildStroke);
  EXPECT_NEAR(TriangleArea(positions, indices), 80.0, 1e-3);
  EXPECT_TRUE(fill_positions.empty());

  // Round caps: ncap points on each half circle; for a half width of 5
  // and the default tolerance ncap is 6, so 4 * 6 + 6 vertices.
  std::unique_ptr<VectorPath> round = CreateVectorPath();
  round->SetStrokeWidth(10.0f);
  round->SetLineCap(kLineCapRound);
  round->MoveTo(0, 0);
  round->LineTo(10, 0);
  round->LineTo(20, 0);
  positions.clear();
  indices.clear();
  round->BuildPlain(&positions, &indices, &fill_positions, &fill_indices, kPathBuildStroke);
  EXPECT_EQ(positions.size() / 2, 30u);
  EXPECT_EQ(indices.size(), 28u * 3);
  // The round ends are half polygons of five sides inscribed in a circle
  // of radius 5, on the 20 x 10 body.
  EXPECT_NEAR(TriangleArea(positions, indices), 200.0 + 25.0 * 5 * sin(kPi / 5), 1e-3);

  // Width 0 strokes nothing; an unknown cap draws none.
  std::unique_ptr<VectorPath> none = CreateVectorPath();
  none->SetStrokeWidth(0.0f);
  none->MoveTo(0, 0);
  none->LineTo(10, 0);
  positions.clear();
  indices.clear();
  none->BuildAntialiased(&positions, &indices, nullptr, &fill_positions, &fill_indices, nullptr, nullptr, nullptr,
                         kPathBuildStroke);
  EXPECT_TRUE(positions.empty());
  EXPECT_TRUE(indices.empty());

  // A closed square stroked with bevel joins: a ring of 10 - 2 outside and
  // inside the outline, with the corners cut.
  std::unique_ptr<VectorPath> square = CreateVectorPath();
  square->SetStrokeWidth(2.0f);
  square->SetLineJoin(kLineJoinMiter);
  square->MoveTo(0, 0);
  square->LineTo(10, 0);
  square->LineTo(10, 10);
  square->LineTo(0, 10);
  square->ClosePath();
  positions.clear();
  indices.clear();
  square->BuildPlain(&positions, &indices, &fill_positions, &fill_indices, kPathBuildStroke);
  // Miter joins: exactly the ring between the 12 x 12 and 8 x 8 squares.
  EXPECT_NEAR(TriangleArea(positions, indices), 144.0 - 64.0, 1e-3);
}

TEST(VectorPathTest, AntialiasedBuildsAndMultiplier) {
  std::unique_ptr<VectorPath> path = CreateVectorPath();
  path->SetStrokeWidth(3.0f);
  path->MoveTo(0, 0);
  path->LineTo(10, 0);
  path->LineTo(10, 10);
  path->LineTo(0, 10);
  path->ClosePath();
  std::vector<float> positions, uvs, fill_positions, fill_uvs;
  std::vector<int32_t> indices, fill_indices;
  float multiplier = 0.0f, reserved = 0.0f;
  path->BuildAntialiased(&positions, &indices, &uvs, &fill_positions, &fill_indices, &fill_uvs, &multiplier, &reserved,
                         kPathBuildFill | kPathBuildStroke);
  // Bit 0 set: the fringe takes the stroke width's place.
  EXPECT_FLOAT_EQ(multiplier, 1.0f);
  EXPECT_FLOAT_EQ(path->GetStrokeMultiplier(kPathBuildStroke), (3.0f * 0.5f + 0.5f) / 1.0f);
  EXPECT_EQ(reserved, -1.0f);
  EXPECT_EQ(uvs.size(), positions.size());
  EXPECT_EQ(fill_uvs.size(), fill_positions.size());
  // The interior covers the square; the fringe straddles the outline, one
  // fringe width to each side (the ring between the 12 x 12 and 8 x 8
  // squares).
  EXPECT_NEAR(TriangleArea(fill_positions, fill_indices), 100.0 + 80.0, 1e-3);
  // The stroke: half of 3 plus half a fringe to each side of the outline
  // (the ring between the 14 x 14 and 6 x 6 squares).
  EXPECT_NEAR(TriangleArea(positions, indices), 196.0 - 36.0, 1e-3);

  // The outline strip of BuildWithOutline goes to the main outputs only for
  // fills larger than 3 square units.
  for (float side : {10.0f, 1.0f}) {
    std::unique_ptr<VectorPath> fill = CreateVectorPath();
    fill->MoveTo(0, 0);
    fill->LineTo(side, 0);
    fill->LineTo(side, side);
    fill->LineTo(0, side);
    fill->ClosePath();
    positions.clear();
    indices.clear();
    uvs.clear();
    fill_positions.clear();
    fill_indices.clear();
    fill->BuildWithOutline(&positions, &indices, &uvs, &fill_positions, &fill_indices, kPathBuildFill);
    EXPECT_NEAR(TriangleArea(fill_positions, fill_indices), side * side, side * side * 1e-4);
    if (side > 2.0f) {
      EXPECT_EQ(positions.size(), uvs.size());
      // A band two fringes wide inside the outline.
      EXPECT_NEAR(TriangleArea(positions, indices), 100.0 - 6.0 * 6.0, 1e-2);
    } else {
      EXPECT_TRUE(positions.empty());
    }
  }
}

TEST(VectorPathTest, DevicePixelRatio) {
  std::unique_ptr<VectorPath> path = CreateVectorPath();
  path->SetDevicePixelRatio(2.0f);
  EXPECT_FLOAT_EQ(path->GetStrokeMultiplier(1), 1.0f);
  EXPECT_FLOAT_EQ(path->GetStrokeMultiplier(0), (0.5f + 0.25f) / 0.5f);
  for (float bad : {0.0f, -1.0f, NAN, INFINITY}) path->SetDevicePixelRatio(bad);
  EXPECT_FLOAT_EQ(path->GetStrokeMultiplier(0), (0.5f + 0.25f) / 0.5f);
}

// The divisions of a round join or cap: at least 2 and at most the limit,
// whatever the width (a stroke width from a command may be NaN, infinite
// or huge).
TEST(PathJoinsTest, CurveDivisionsStayInTheirRange) {
  EXPECT_EQ(PathCurveDivisions(NAN, 3.14159f, 0.25f), 2);
  EXPECT_EQ(PathCurveDivisions(INFINITY, 3.14159f, 0.25f), 2);
  EXPECT_EQ(PathCurveDivisions(1e30f, 3.14159f, 0.25f), kPathMaxCurveDivisions);
  EXPECT_EQ(PathCurveDivisions(10.0f, NAN, 0.25f), 2);
  const int32_t divisions = PathCurveDivisions(10.0f, 3.14159f, 0.25f);
  EXPECT_GT(divisions, 2);
  EXPECT_LT(divisions, 32);
  EXPECT_EQ(CountWithin(NAN, 2, 8), 2);
  EXPECT_EQ(CountWithin(INFINITY, 2, 8), 8);
  EXPECT_EQ(CountWithin(-INFINITY, 2, 8), 2);
  EXPECT_EQ(CountWithin(5.7f, 2, 8), 5);
}

}  // namespace
}  // namespace vitrel
