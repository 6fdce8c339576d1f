#include "overlay/arrow/arrow_collision_footprint.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace veld {
namespace footprint_test {

using vitrel::Vector3d;

double SegmentDistance(const Vector3d& p, const Vector3d& a, const Vector3d& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::max(0.0, std::min(1.0, t));
  return hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// How far the point is from the line (its nearest segment, or its only
// point).
double LineDistance(const Vector3d& p, const std::vector<Vector3d>& line) {
  if (line.size() == 1) return hypot(p.x - line[0].x, p.y - line[0].y);
  double best = std::numeric_limits<double>::max();
  for (size_t i = 1; i < line.size(); ++i) best = std::min(best, SegmentDistance(p, line[i - 1], line[i]));
  return best;
}

bool InsideTriangle(const Vector3d& p, const Vector3d& a, const Vector3d& b, const Vector3d& c) {
  auto side = [&p](const Vector3d& u, const Vector3d& v) {
    return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x);
  };
  const double s0 = side(a, b);
  const double s1 = side(b, c);
  const double s2 = side(c, a);
  return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

// An arrow's path ending at `end` heading `degrees`, with a pointed head
// as the solid mesh builds it: a triangle from `halfWidth` either side of
// the end to a tip `length` past it.
struct HeadedPath {
  std::vector<Vector3d> path;
  Vector3d left, tip, right;
};

HeadedPath MakeHeadedPath(double degrees, double halfWidth, double length) {
  const double a = degrees * M_PI / 180.0;
  const double dx = cos(a);
  const double dy = sin(a);
  const Vector3d end(1000.0, -500.0, 0.0);
  HeadedPath arrow;
  arrow.path = {Vector3d(end.x - 300.0 * dx + 40.0 * dy, end.y - 300.0 * dy - 40.0 * dx, 0.0),
                Vector3d(end.x - 120.0 * dx, end.y - 120.0 * dy, 0.0), end};
  arrow.left = Vector3d(end.x - halfWidth * dy, end.y + halfWidth * dx, 0.0);
  arrow.right = Vector3d(end.x + halfWidth * dy, end.y - halfWidth * dx, 0.0);
  arrow.tip = Vector3d(end.x + length * dx, end.y + length * dy, 0.0);
  return arrow;
}

// The band of the footprint (half a band to either side) covers every
// point of the head and of the shaft, and reaches nowhere further than
// half a band from them: no head shape or heading leaves a gap a glyph
// could sit in, or takes ground the arrow does not cover.
TEST(ArrowCollisionFootprintTest, TheBandCoversTheHeadAndNoMore) {
  constexpr double kHalfBand = 20.0;
  struct Case {
    double degrees;
    double halfWidth;
    double length;
  };
  const Case cases[] = {
      {0.0, 20.0, 40.0},     // a head as wide as the band
      {37.0, 60.0, 50.0},    // three bands wide, short
      {90.0, 30.0, 200.0},   // long and narrow
      {200.0, 8.0, 12.0},    // smaller than the band
      {-135.0, 45.0, 90.0},  // heading back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "heading " << c.degrees << ", half width " << c.halfWidth << ", length "
                                    << c.length);
    const HeadedPath arrow = MakeHeadedPath(c.degrees, c.halfWidth, c.length);
    // The mesh's head vertices, the end point among them, in no order.
    const std::vector<Vector3d> head = {arrow.tip, arrow.path.back(), arrow.left, arrow.right};
    const std::vector<Vector3d> line =
        ArrowCollisionFootprint(arrow.path.data(), static_cast<int32_t>(arrow.path.size()), head, kHalfBand);
    ASSERT_GE(line.size(), arrow.path.size());
    for (size_t i = 0; i < arrow.path.size(); ++i) {
      EXPECT_DOUBLE_EQ(line[i].x, arrow.path[i].x);
      EXPECT_DOUBLE_EQ(line[i].y, arrow.path[i].y);
    }
    const double minX = std::min({arrow.left.x, arrow.right.x, arrow.tip.x}) - 2.0 * kHalfBand;
    const double maxX = std::max({arrow.left.x, arrow.right.x, arrow.tip.x}) + 2.0 * kHalfBand;
    const double minY = std::min({arrow.left.y, arrow.right.y, arrow.tip.y}) - 2.0 * kHalfBand;
    const double maxY = std::max({arrow.left.y, arrow.right.y, arrow.tip.y}) + 2.0 * kHalfBand;
    int inside = 0;
    for (double x = minX; x <= maxX; x += 2.0) {
      for (double y = minY; y <= maxY; y += 2.0) {
        const Vector3d p(x, y, 0.0);
        const double toLine = LineDistance(p, line);
        if (InsideTriangle(p, arrow.left, arrow.tip, arrow.right)) {
          ++inside;
          ASSERT_LE(toLine, kHalfBand + 1e-6) << "head point " << x << ", " << y << " left uncovered";
          continue;
        }
        const double toHead =
            std::min({SegmentDistance(p, arrow.left, arrow.tip), SegmentDistance(p, arrow.tip, arrow.right),
                      SegmentDistance(p, arrow.right, arrow.left)});
        const double toShaft = LineDistance(p, arrow.path);
        if (std::min(toHead, toShaft) > kHalfBand + 1e-6) {
          ASSERT_GT(toLine, kHalfBand) << "point " << x << ", " << y << " beyond the arrow taken";
        }
      }
    }
    EXPECT_GT(inside, 0);
  }
}

// Without a head to cover (none, too few or only collinear points, points
// that are not numbers) or without a spacing, the footprint is the path;
// a spacing far below the head's size makes no more than the row cap.
TEST(ArrowCollisionFootprintTest, DegenerateHeadsAndSpacingsLeaveThePathOrAFewRows) {
  const HeadedPath arrow = MakeHeadedPath(30.0, 20.0, 40.0);
  const std::vector<Vector3d> triangle = {arrow.left, arrow.tip, arrow.right};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<Vector3d> head;
    double spacing;
  };
  const Case cases[] = {
      {"no head", {}, 20.0},
      {"two points", {arrow.left, arrow.tip}, 20.0},
      {"collinear points", {Vector3d(0, 0, 0), Vector3d(10, 20, 0), Vector3d(30, 60, 0), Vector3d(20, 40, 0)}, 20.0},
      {"points that are not numbers", {Vector3d(nan, 0, 0), Vector3d(0, nan, 0), arrow.tip, arrow.left}, 20.0},
      {"no spacing", triangle, 0.0},
      {"a spacing that is not a number", triangle, nan},
  };
  for (const Case& c : cases) {
    const std::vector<Vector3d> line =
        ArrowCollisionFootprint(arrow.path.data(), static_cast<int32_t>(arrow.path.size()), c.head, c.spacing);
    EXPECT_EQ(line.size(), arrow.path.size()) << c.what;
  }
  EXPECT_TRUE(ArrowCollisionFootprint(nullptr, 3, triangle, 20.0).empty());
  EXPECT_TRUE(ArrowCollisionFootprint(arrow.path.data(), 0, triangle, 20.0).empty());
  const std::vector<Vector3d> dense =
      ArrowCollisionFootprint(arrow.path.data(), static_cast<int32_t>(arrow.path.size()), triangle, 1e-9);
  EXPECT_LE(dense.size(), arrow.path.size() + triangle.size() + 1u + 2u * kArrowFootprintMaxRows);
  EXPECT_GT(dense.size(), arrow.path.size());
}

}  // namespace footprint_test
}  // namespace veld
