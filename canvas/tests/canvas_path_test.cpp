// Canvas path commands are stored in target pixels and flatten into the
// sub-paths fills and strokes expand: orientation, closing and the shape
// operations' corner radii.
#include "canvas/canvas_path.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

namespace canvas_2d {

bool operator==(const PathCommandBuffer& a, const PathCommandBuffer& b) { return a.commands() == b.commands(); }

namespace {

constexpr float kTess = 0.25f;
constexpr float kDist = 0.01f;
const Affine2D kIdentity{};

TEST(CanvasPathTest, RectangleFlattensToOneReversedPathOfNegativeArea) {
  PathCommandBuffer path;
  path.Rect(kIdentity, 0, 0, 10, 5);
  PathCache cache;
  FlattenPath(path, kTess, kDist, &cache);
  ASSERT_EQ(cache.paths.size(), 1u);
  const CanvasSubPath& sub = cache.paths[0];
  EXPECT_TRUE(sub.closed);
  ASSERT_EQ(sub.count, 4);
  EXPECT_FLOAT_EQ(sub.area, -50.0f);
  const float want[4][2] = {{0, 5}, {10, 5}, {10, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cache.points[static_cast<size_t>(i)].x, want[i][0]) << i;
    EXPECT_EQ(cache.points[static_cast<size_t>(i)].y, want[i][1]) << i;
  }
  EXPECT_EQ(cache.bounds[0], 0);
  EXPECT_EQ(cache.bounds[3], 5);
  // Reflowing again starts from an empty cache.
  FlattenPath(path, kTess, kDist, &cache);
  EXPECT_EQ(cache.paths.size(), 1u);
  EXPECT_EQ(cache.points.size(), 4u);
}

TEST(CanvasPathTest, CommandsAreStoredTransformed) {
  Affine2D t;
  Translate(t, 5, 5);
  PathCommandBuffer path;
  path.Rect(t, 0, 0, 10, 5);
  PathCache cache;
  FlattenPath(path, kTess, kDist, &cache);
  EXPECT_EQ(cache.bounds[0], 5);
  EXPECT_EQ(cache.bounds[1], 5);
  EXPECT_EQ(cache.bounds[2], 15);
  EXPECT_EQ(cache.bounds[3], 10);
}

TEST(CanvasPathTest, RoundedRectangleRadii) {
  PathCommandBuffer tiny;
  tiny.RoundedRect(kIdentity, 0, 0, 40, 20, 0.05f);
  PathCommandBuffer plain;
  plain.Rect(kIdentity, 0, 0, 40, 20);
  EXPECT_TRUE(tiny == plain);

  PathCommandBuffer round;
  round.RoundedRect(kIdentity, 0, 0, 40, 20, 100);
  const std::vector<float>& c = round.commands();
  ASSERT_GE(c.size(), 13u);
  // move (x, y + ry), line (x, y + h - ry), then the corner ends at
  // (x + rx, y + h): rx 20, ry 10.
  EXPECT_EQ(c[2], 10.0f);
  EXPECT_EQ(c[5], 10.0f);
  EXPECT_EQ(c[11], 20.0f);
  EXPECT_EQ(c[12], 20.0f);
  // Flattened, every point stays inside the box.
  PathCache cache;
  FlattenPath(round, kTess, kDist, &cache);
  ASSERT_EQ(cache.paths.size(), 1u);
  EXPECT_GE(cache.bounds[0], -1e-4f);
  EXPECT_LE(cache.bounds[2], 40 + 1e-4f);
  EXPECT_LE(cache.bounds[3], 20 + 1e-4f);
}

TEST(CanvasPathTest, QuadraticStartsFromTheLastPointBeforeBeginPath) {
  PathCommandBuffer path;
  path.MoveTo(kIdentity, 3, 4);
  path.Clear();
  path.QuadTo(kIdentity, 6, 4, 9, 4);
  const std::vector<float>& c = path.commands();
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(static_cast<int>(c[0]), vitrel::kPathCommandBezier);
  EXPECT_NEAR(c[1], 3 + 0.6666667f * 3, 1e-5f);
  EXPECT_NEAR(c[3], 9 - 0.6666667f * 3, 1e-5f);
  EXPECT_EQ(c[5], 9.0f);
}

TEST(CanvasPathTest, LineWithoutMoveStartsAPathAndNearPointsMerge) {
  PathCommandBuffer path;
  path.LineTo(kIdentity, 0, 0);
  path.LineTo(kIdentity, 10, 0);
  path.LineTo(kIdentity, 10, 0.001f);  // within the distance tolerance
  path.LineTo(kIdentity, 10, 10);
  PathCache cache;
  FlattenPath(path, kTess, kDist, &cache);
  ASSERT_EQ(cache.paths.size(), 1u);
  EXPECT_EQ(cache.paths[0].count, 3);
  EXPECT_FALSE(cache.paths[0].closed);
}

TEST(CanvasPathTest, CircleFlattensOntoItsCircle) {
  PathCommandBuffer path;
  path.Circle(kIdentity, 50, 50, 20);
  PathCache cache;
  FlattenPath(path, kTess, kDist, &cache);
  ASSERT_EQ(cache.paths.size(), 1u);
  EXPECT_GT(cache.paths[0].count, 8);
  for (const vitrel::PathPoint& p : cache.points) {
    EXPECT_NEAR(hypotf(p.x - 50, p.y - 50), 20.0f, 0.1f);
  }
  EXPECT_NEAR(fabsf(cache.paths[0].area), 3.14159f * 400, 10.0f);
}

}  // namespace
}  // namespace canvas_2d
