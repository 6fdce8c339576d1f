// Canvas path commands are stored in target pixels and flatten into the
// sub-paths fills and strokes expand: orientation, closing and the shape
// operations' corner radii.
#include "canvas/canvas_path.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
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

TEST(CanvasPathTest, FillExpansionOffsetsTheInteriorByHalfAFringe) {
  // Off the pixel edges (a rectangle on them has no fringe, below).
  PathCommandBuffer path;
  path.Rect(kIdentity, 10.25f, 10.25f, 20, 20);
  PathCache cache;
  FlattenPath(path, kTess, kDist, &cache);
  ExpandFill(&cache, 1.0f, vitrel::kLineJoinMiter, 2.4f, 1.0f);
  ASSERT_EQ(cache.paths.size(), 1u);
  const CanvasSubPath& sub = cache.paths[0];
  EXPECT_TRUE(sub.convex);
  ASSERT_EQ(sub.fill_count, 4);
  // Fringe: one pair a corner and the first pair again.
  ASSERT_EQ(sub.stroke_count, 10);
  for (int i = 0; i < 4; ++i) {
    const vitrel::PathPoint& p = cache.points[static_cast<size_t>(sub.first + i)];
    EXPECT_FLOAT_EQ(sub.fill[i].x, p.x + p.dmx * 0.5f);
    EXPECT_FLOAT_EQ(sub.fill[i].y, p.y + p.dmy * 0.5f);
    EXPECT_EQ(sub.fill[i].u, 0.5f);
    // Single convex path: the fringe's outer row starts at the same half
    // fringe with u 0.5.
    EXPECT_FLOAT_EQ(sub.stroke[2 * i].x, sub.fill[i].x);
    EXPECT_EQ(sub.stroke[2 * i].u, 0.5f);
    EXPECT_EQ(sub.stroke[2 * i + 1].u, 1.0f);
  }
  // The interior is inset by half a fringe (corner 10.25, 10.25 moves to
  // 10.75, 10.75); the fringe's inner row reaches half a fringe outside.
  float min_x = 1e9f, fringe_min_x = 1e9f;
  for (int i = 0; i < 4; ++i) min_x = std::min(min_x, sub.fill[i].x);
  for (int i = 0; i < sub.stroke_count; ++i) fringe_min_x = std::min(fringe_min_x, sub.stroke[i].x);
  EXPECT_FLOAT_EQ(min_x, 10.75f);
  EXPECT_FLOAT_EQ(fringe_min_x, 9.75f);

  // Without antialiasing the interior is the points themselves.
  ExpandFill(&cache, 0.0f, vitrel::kLineJoinMiter, 2.4f, 1.0f);
  EXPECT_EQ(cache.paths[0].fill_count, 4);
  EXPECT_EQ(cache.paths[0].stroke_count, 0);
  EXPECT_EQ(cache.paths[0].fill[0].x, cache.points[0].x);
}

// A rectangle on pixel edges with a one-pixel fringe is filled to its
// sides without a fringe: pixel centres lie half a pixel from every side,
// where the fringe would give them full or no coverage anyway.
TEST(CanvasPathTest, PixelAlignedRectanglesAreFilledToTheirSidesWithoutAFringe) {
  Affine2D turned;
  Rotate(turned, 0.7853982f);
  Affine2D doubled;
  Scale(doubled, 2.0f, 2.0f);
  const struct {
    const char* what;
    Affine2D transform;
    float x, y, w, h;
    float fringe;
    bool aligned;
  } cases[] = {
      {"on pixel edges", kIdentity, 10, 10, 20, 12, 1.0f, true},
      {"scaled onto pixel edges", doubled, 5.5f, 5, 10, 6, 1.0f, true},
      {"half a pixel off", kIdentity, 10.5f, 10, 20, 12, 1.0f, false},
      {"turned", turned, 10, 10, 20, 12, 1.0f, false},
      {"half a pixel fringe", kIdentity, 10, 10, 20, 12, 0.5f, false},
      {"thinner than a pixel", kIdentity, 10, 10, 20, 0.5f, 1.0f, false},
  };
  for (const auto& c : cases) {
    PathCommandBuffer path;
    path.Rect(c.transform, c.x, c.y, c.w, c.h);
    PathCache cache;
    FlattenPath(path, kTess, kDist, &cache);
    ExpandFill(&cache, c.fringe, vitrel::kLineJoinMiter, 2.4f, c.fringe);
    ASSERT_EQ(cache.paths.size(), 1u) << c.what;
    const CanvasSubPath& sub = cache.paths[0];
    EXPECT_EQ(sub.fill_count, 4) << c.what;
    if (c.aligned) {
      EXPECT_EQ(sub.stroke_count, 0) << c.what;
    } else {
      EXPECT_GE(sub.stroke_count, 10) << c.what << ": a pair of fringe vertices a corner at least";
    }
    if (!c.aligned || sub.fill_count != 4) continue;
    for (int i = 0; i < 4; ++i) {
      const vitrel::PathPoint& p = cache.points[static_cast<size_t>(sub.first + i)];
      EXPECT_EQ(sub.fill[i].x, p.x) << c.what;
      EXPECT_EQ(sub.fill[i].y, p.y) << c.what;
      EXPECT_EQ(sub.fill[i].u, 0.5f) << c.what;
      EXPECT_EQ(sub.fill[i].v, 1.0f) << c.what;
    }
  }
}

TEST(CanvasPathTest, DegenerateFillsDrawNothingButTheirStroke) {
  PathCommandBuffer path;
  path.MoveTo(kIdentity, 0, 0);
  path.LineTo(kIdentity, 10, 0);
  path.LineTo(kIdentity, 20, 0);
  PathCache cache;
  FlattenPath(path, kTess, kDist, &cache);
  ExpandFill(&cache, 1.0f, vitrel::kLineJoinMiter, 2.4f, 1.0f);
  ASSERT_EQ(cache.paths.size(), 1u);
  EXPECT_EQ(cache.paths[0].fill_count, 0);
  EXPECT_EQ(cache.paths[0].stroke_count, 0);
  ExpandStroke(&cache, 2.0f, 1.0f, vitrel::kLineCapButt, vitrel::kLineJoinMiter, 10.0f, kTess);
  EXPECT_EQ(cache.paths[0].fill_count, 0);
  // Butt caps of four vertices each and one pair at the middle point.
  EXPECT_EQ(cache.paths[0].stroke_count, 10);
  EXPECT_FLOAT_EQ(cache.paths[0].stroke[0].x, -0.5f);
}

TEST(CanvasPathTest, StrokeCapsAndJoinsSetTheirVertexCounts) {
  struct Case {
    int32_t cap;
    int32_t join;
    bool closed;
  };
  const Case cases[] = {{vitrel::kLineCapButt, vitrel::kLineJoinMiter, false},
                        {vitrel::kLineCapSquare, vitrel::kLineJoinBevel, false},
                        {vitrel::kLineCapRound, vitrel::kLineJoinRound, false},
                        {vitrel::kLineCapButt, vitrel::kLineJoinMiter, true},
                        {vitrel::kLineCapButt, vitrel::kLineJoinRound, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cap << "/" << c.join << "/" << c.closed);
    PathCommandBuffer path;
    path.MoveTo(kIdentity, 0, 0);
    path.LineTo(kIdentity, 40, 0);
    path.LineTo(kIdentity, 40, 40);
    if (c.closed) path.Close();
    PathCache cache;
    FlattenPath(path, kTess, kDist, &cache);
    ExpandStroke(&cache, 4.0f, 1.0f, c.cap, c.join, 10.0f, kTess);
    const CanvasSubPath& sub = cache.paths[0];
    ASSERT_GT(sub.stroke_count, 0);
    // Every vertex lies within the reach of the half width (a miter of the
    // 45 degree corner reaches 2.62 half widths) and u is 0 or 1 except on
    // the centre line.
    for (int i = 0; i < sub.stroke_count; ++i) {
      const RenderVertex& v = sub.stroke[i];
      EXPECT_GE(v.x, -11.0f);
      EXPECT_LE(v.x, 51.0f);
      EXPECT_GE(v.y, -11.0f);
      EXPECT_LE(v.y, 51.0f);
      EXPECT_TRUE(v.u == 0.0f || v.u == 1.0f || v.u == 0.5f);
    }
    if (c.closed) {
      // A loop ends on its first pair again.
      EXPECT_EQ(sub.stroke[sub.stroke_count - 2].x, sub.stroke[0].x);
      EXPECT_EQ(sub.stroke[sub.stroke_count - 1].y, sub.stroke[1].y);
    }
  }
}

TEST(CanvasPathTest, ArcsAndArcToFollowTheCircle) {
  PathCommandBuffer arc;
  arc.Arc(kIdentity, vitrel::kPathClockwise, 50, 50, 20, 0.0f, 3.14159265f);
  ASSERT_FALSE(arc.Empty());
  EXPECT_EQ(arc.commands()[0], static_cast<float>(vitrel::kPathCommandMove));
  PathCache cache;
  FlattenPath(arc, kTess, kDist, &cache);
  for (const vitrel::PathPoint& p : cache.points) {
    EXPECT_NEAR(hypotf(p.x - 50, p.y - 50), 20.0f, 0.3f);
    EXPECT_GE(p.y, 49.9f);  // clockwise on screen from 0 to pi passes below the centre
  }
  // Half a turn is two curves; a second arc continues with a line.
  ASSERT_EQ(arc.commands().size(), 17u);
  arc.Arc(kIdentity, vitrel::kPathCounterClockwise, 0, 0, 5, 0.0f, 1.0f);
  EXPECT_EQ(arc.commands()[17], static_cast<float>(vitrel::kPathCommandLine));

  PathCommandBuffer empty;
  empty.ArcTo(kIdentity, 10, 0, 10, 10, 5, kDist);
  EXPECT_TRUE(empty.Empty());

  PathCommandBuffer corner;
  corner.MoveTo(kIdentity, 0, 0);
  corner.ArcTo(kIdentity, 10, 0, 10, 10, 5, kDist);
  FlattenPath(corner, kTess, kDist, &cache);
  // The corner is rounded about (5, 5): every point but the start at 5.
  ASSERT_GT(cache.points.size(), 3u);
  for (const vitrel::PathPoint& p : cache.points) {
    if (p.x == 0.0f && p.y == 0.0f) continue;
    EXPECT_NEAR(hypotf(p.x - 5, p.y - 5), 5.0f, 0.1f);
  }
  // Collinear points degenerate into a line to the corner.
  PathCommandBuffer straight;
  straight.MoveTo(kIdentity, 0, 0);
  straight.ArcTo(kIdentity, 10, 0, 20, 0, 5, kDist);
  EXPECT_EQ(straight.commands().size(), 6u);
  EXPECT_EQ(straight.commands()[3], static_cast<float>(vitrel::kPathCommandLine));
}

}  // namespace
}  // namespace canvas_2d
