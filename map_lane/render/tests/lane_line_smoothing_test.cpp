// Corner rounding, offset lines, polyline parameters, miter directions and
// the ear clipping of cap polygons.
#include "map_lane/render/lane_line_smoothing.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <vector>

namespace lane {
namespace {

using veld::lnds::LaneVec3d;

void ExpectPoint(const LaneVec3d& p, double x, double y, double z = 0.0) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

TEST(LaneLineSmoothing, ARightAngleBecomesAQuadraticCurveOfElevenPoints) {
  std::vector<LaneVec3d> line = {{100, 50, 2}, {120, 50, 2}, {120, 70, 2}};
  ASSERT_TRUE(LaneTool::SmoothLine(line, 10.0, 0.2));
  ASSERT_EQ(line.size(), 13u);
  ExpectPoint(line[0], 100, 50, 2);
  ExpectPoint(line[1], 115, 50, 2);        // 5 before the corner
  ExpectPoint(line[6], 118.75, 51.25, 2);  // the quadratic at t = 0.5
  ExpectPoint(line[11], 120, 55, 2);       // 5 after it
  ExpectPoint(line[12], 120, 70, 2);
  // The curve runs inside its control triangle, moving on at every sample.
  for (size_t i = 2; i <= 11; ++i) {
    EXPECT_GT(line[i].x, line[i - 1].x) << i;
    EXPECT_GT(line[i].y, line[i - 1].y) << i;
    EXPECT_LE(line[i].x, 120.0) << i;
    EXPECT_LE(line[i].y - 50.0, line[i].x - 115.0 + 1e-9) << i;
  }
}

TEST(LaneLineSmoothing, CornersCloserThanTheWeightFormOneCurve) {
  std::vector<LaneVec3d> line = {{0, 0, 0}, {20, 0, 0}, {24, 3, 0}, {27, 7, 0}, {27, 30, 0}};
  std::vector<double> weights(line.size(), 10.0);
  ASSERT_TRUE(LaneTool::RoundCorners(line, weights));
  // 5 control points (A, three corners, B): 10 * 5 - 20 + 1 samples.
  ASSERT_EQ(line.size(), 1u + 31u + 1u);
  ExpectPoint(line[1], 15, 0);
  ExpectPoint(line[31], 27, 12);
  ExpectPoint(line[32], 27, 30);
  ASSERT_EQ(weights.size(), line.size());
  EXPECT_EQ(weights[16], 10.0);
}

TEST(LaneLineSmoothing, EndGapsKeepHardVertices) {
  // A first segment shorter than the gap keeps its second point.
  std::vector<LaneVec3d> shortStart = {{0, 0, 0}, {0.1, 0, 0}, {20, 0, 0}, {20, 20, 0}};
  ASSERT_TRUE(LaneTool::SmoothLine(shortStart, 10.0, 0.2));
  ASSERT_EQ(shortStart.size(), 14u);
  ExpectPoint(shortStart[1], 0.1, 0);
  ExpectPoint(shortStart[2], 15, 0);
  ExpectPoint(shortStart[13], 20, 20);

  // A first segment between the gap and the weight gets a hard point one
  // gap along it; the curve still starts half the weight before the corner.
  std::vector<LaneVec3d> mid = {{0, 0, 0}, {8, 0, 0}, {8, 20, 0}};
  ASSERT_TRUE(LaneTool::SmoothLine(mid, 10.0, 0.2));
  ASSERT_EQ(mid.size(), 14u);
  ExpectPoint(mid[1], 0.2, 0);
  ExpectPoint(mid[2], 3, 0);
  ExpectPoint(mid[12], 8, 5);
}

TEST(LaneLineSmoothing, LinesThatCannotBeRoundedStayAsTheyAre) {
  std::vector<LaneVec3d> two = {{0, 0, 0}, {10, 0, 0}};
  EXPECT_FALSE(LaneTool::SmoothLine(two, 10.0, 0.2));
  EXPECT_EQ(two.size(), 2u);

  // The segment before the corner is shorter than half the weight: no A.
  std::vector<LaneVec3d> stub = {{0, 0, 0}, {3, 0, 0}, {3, 20, 0}};
  std::vector<double> weights(3, 10.0);
  EXPECT_FALSE(LaneTool::RoundCorners(stub, weights));
  ExpectPoint(stub[1], 3, 0);
  EXPECT_EQ(stub.size(), 3u);

  std::vector<double> zero(3, 0.0);
  std::vector<LaneVec3d> line = {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}};
  EXPECT_FALSE(LaneTool::RoundCorners(line, zero));
  std::vector<bool> tooFew(2, true);
  std::vector<double> w(3, 10.0);
  EXPECT_FALSE(LaneTool::SmoothLineEx(line, false, false, tooFew, w, 0.2));
  EXPECT_EQ(line.size(), 3u);
}

TEST(LaneLineSmoothing, OffsetLinesAndTheirMiters) {
  std::vector<LaneVec3f> left;
  std::vector<LaneVec3f> right;
  ASSERT_TRUE(LaneTool::OffsetLine({{5, 5, 1}, {15, 5, 1}}, left, right, false, 2.0));
  ASSERT_EQ(left.size(), 2u);
  // The normal is (dy, -dx): for a line heading +x "left" lies at -y.
  EXPECT_EQ(left[0].x, 5.0f);
  EXPECT_EQ(left[0].y, 4.0f);
  EXPECT_EQ(left[0].z, 1.0f);
  EXPECT_EQ(right[1].x, 15.0f);
  EXPECT_EQ(right[1].y, 6.0f);

  struct Case {
    double turnDegrees, innerOffset;
  };
  const Case cases[] = {
      {0.0, 1.0},
      {90.0, sqrt(2.0)},  // 1 / cos 45
      {170.0, 2.0},       // 1 / cos 85 = 11.5, clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turnDegrees);
    const double a = c.turnDegrees * M_PI / 180.0;
    const std::vector<LaneVec3d> centre = {{0, 0, 0}, {10, 0, 0}, {10 + 10 * cos(a), 10 * sin(a), 0}};
    ASSERT_TRUE(LaneTool::OffsetLineEx(centre, left, right, {2.0, 2.0, 2.0}, false));
    EXPECT_NEAR(hypot(left[1].x - 10.0, left[1].y), c.innerOffset, 1e-5);
    EXPECT_NEAR(hypot(right[1].x - 10.0, right[1].y), c.innerOffset, 1e-5);
  }

  EXPECT_FALSE(LaneTool::OffsetLineEx({{0, 0, 0}, {1, 0, 0}}, left, right, {1.0}, false));
  EXPECT_TRUE(left.empty());
  EXPECT_FALSE(LaneTool::OffsetLine({{0, 0, 0}}, left, right, false, 1.0));
}

TEST(LaneLineSmoothing, PointConversionsAndParameters) {
  const std::vector<LaneVec3d> line = {{0, 0, 0}, {10, 0, 2}, {10, 10, 4}};
  struct Case {
    LaneLineParam param;
    LaneVec3d expected;
  };
  const Case cases[] = {
      {{0, 0.0}, {0, 0, 0}},       {{0, 0.5}, {5, 0, 1}},
      {{1, 0.25}, {10, 2.5, 2.5}}, {{2, 0.5}, {10, 10, 4}},  // the last point has no segment
      {{7, 0.5}, {10, 10, 4}},     {{-3, 0.0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.param.segment << " " << c.param.fraction);
    ExpectPoint(LaneTool::PointAtParameter(line, c.param), c.expected.x, c.expected.y, c.expected.z);
  }
  ExpectPoint(LaneTool::PointAtParameter({}, {0, 0.5}), 0, 0, 0);

  std::vector<LaneVec3f> floats;
  LaneTool::ToFloatPoints({{0.1, 1e8 + 1, -2}}, floats);
  ASSERT_EQ(floats.size(), 1u);
  EXPECT_EQ(floats[0].x, 0.1f);
  EXPECT_EQ(floats[0].y, 1e8f);
  std::vector<LaneVec3d> doubles;
  LaneTool::ToDoublePoints(floats, doubles);
  EXPECT_EQ(doubles[0].x, static_cast<double>(0.1f));
  EXPECT_EQ(doubles[0].z, -2.0);
}

TEST(LaneLineSmoothing, OffsetPolygonDirections) {
  std::vector<LaneVec2d> out;
  // A closed counter-clockwise square: corners point outwards at sqrt 2.
  LaneTool::OffsetPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_NEAR(out[0].x, -1.0, 1e-12);
  EXPECT_NEAR(out[0].y, -1.0, 1e-12);
  EXPECT_NEAR(out[2].x, 1.0, 1e-12);
  EXPECT_NEAR(out[2].y, 1.0, 1e-12);
  // Open: the ends take their one segment's direction twice (divided by 2).
  LaneTool::OffsetPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(out[0].x, 0.0, 1e-12);
  EXPECT_NEAR(out[0].y, -1.0, 1e-12);
  EXPECT_NEAR(out[2].x, 1.0, 1e-12);
  EXPECT_NEAR(out[2].y, 0.0, 1e-12);
}

// Sum of the triangles' areas, and whether each triangle's centroid lies
// inside the polygon (even-odd crossing test).
double TriangleArea(const std::vector<LaneVec3d>& p, const std::vector<uint32_t>& idx, bool* centroidsInside) {
  double total = 0.0;
  *centroidsInside = true;
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    const LaneVec3d& a = p[idx[t]];
    const LaneVec3d& b = p[idx[t + 1]];
    const LaneVec3d& c = p[idx[t + 2]];
    total += fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5;
    const double cx = (a.x + b.x + c.x) / 3.0;
    const double cy = (a.y + b.y + c.y) / 3.0;
    bool inside = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
      if ((p[i].y > cy) != (p[j].y > cy) && cx < (p[j].x - p[i].x) * (cy - p[i].y) / (p[j].y - p[i].y) + p[i].x) {
        inside = !inside;
      }
    }
    if (!inside) *centroidsInside = false;
  }
  return total;
}

TEST(LaneLineSmoothing, EarClipKeepsConcaveCapsInsideTheirOutline) {
  struct Case {
    const char* name;
    std::vector<LaneVec3d> polygon;
    double area;
    size_t triangles;  // 0: as many as the tessellator makes
  };
  const std::vector<Case> cases = {
      {"clockwise square", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, 1.0, 2},
      // The first clockwise corners (0, 1, 2) and (1, 2, 3) hold the notch
      // vertex 4: clipping them would cover the notch.
      {"clockwise notch", {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}, {2, 3, 0}}, 10.0, 3},
      // Counter-clockwise: the clockwise corner (0, 1, 2) is the notch, not
      // an ear.
      {"counter-clockwise square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1.0, 2},
      {"counter-clockwise notch", {{0, 0, 0}, {2, 3, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, 10.0, 3},
      // Vertex 4 touches the edge (1, 2), making a figure of eight (loops
      // of 4.5 and 0.5): every corner the walk reaches holds a vertex, so
      // the tessellator takes the whole ring and fills both loops.
      {"touching vertex", {{3, 4, 0}, {4, 1, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}, {1, 4, 0}}, 5.0, 0},
      {"triangle", {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}}, 2.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> idx;
    ASSERT_TRUE(LaneTool::EarClip(c.polygon.data(), c.polygon.size(), idx));
    if (c.triangles > 0) EXPECT_EQ(idx.size(), c.triangles * 3);
    EXPECT_GT(idx.size(), 0u);
    bool inside = false;
    EXPECT_NEAR(TriangleArea(c.polygon, idx, &inside), c.area, 1e-9);
    EXPECT_TRUE(inside);
    for (uint32_t i : idx) EXPECT_LT(i, c.polygon.size());
  }
  // The clockwise square clips in ring order: (0, 1, 2), then (0, 2, 3).
  const std::vector<LaneVec3d> square = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  std::vector<uint32_t> idx;
  ASSERT_TRUE(LaneTool::EarClip(square.data(), square.size(), idx));
  EXPECT_EQ(idx, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<LaneVec3d> broken = {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {0, 1, 0}};
  idx.clear();
  EXPECT_FALSE(LaneTool::EarClip(broken.data(), broken.size(), idx));
  EXPECT_FALSE(LaneTool::EarClip(square.data(), 2, idx));
}

}  // namespace
}  // namespace lane
