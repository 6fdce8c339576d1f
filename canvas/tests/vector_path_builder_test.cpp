/*
 * Checks the path builder on the CPU, without a graphics context, by reading back its command
 * stream, flattened points and mesh arrays. The tests follow the builder's own stages: recorded
 * commands, then flattening with point merging and winding, then stroke and fill meshes as
 * triangle lists or strips, and last the state that survives a reset. Mesh checks step through the
 * vertex arrays in units of kPathVertexFloats, where floats 0 and 1 are the anchor, 2 and 3 the
 * extrusion and 4 and 5 the texture coordinates. The build calls append to the arrays they are
 * given, which the strip test relies on.
 */
#include "canvas/vector_path_builder.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

namespace canvas_2d {
namespace {

constexpr float kPi = 3.14159265358979323846f;

// Counts one kind of command by walking the stream from command to command. Comparing each float
// with the code would not do, since a coordinate can have the same value as a code.
int32_t CountCommands(const std::vector<float>& c, int32_t code) {
  int32_t n = 0;
  size_t i = 0;
  while (i < c.size()) {
    const int32_t k = static_cast<int32_t>(c[i]);
    if (k == code) ++n;
    // Strides include the code itself: a bezier is 1 + 6 floats, a close is 1, and a move or line
    // is 1 + 2. The walk therefore needs a stream made of just these four commands.
    i += k == vitrel::kPathCommandBezier ? 7 : (k == vitrel::kPathCommandClose ? 1 : 3);
  }
  return n;
}

TEST(VectorPathBuilderCommands, ArcSweepsGiveTheirBezierCounts) {
  struct Case {
    int32_t direction;
    float a0, a1;
    int32_t beziers;
  };
  // In these cases one curve spans at most a quarter turn: 2pi takes four, 3pi/2 takes three and
  // 10 degrees takes one. Sweeps that run against the direction or past a full circle are first
  // brought into range.
  const Case cases[] = {
      {vitrel::kPathClockwise, 0.0f, 2.0f * kPi, 4},          // a full circle
      {vitrel::kPathClockwise, 0.0f, 3.5f * kPi, 4},          // 7pi/2 becomes 2pi
      {vitrel::kPathCounterClockwise, 0.0f, -2.0f * kPi, 4},  // a full circle the other way
      {vitrel::kPathClockwise, 0.0f, 10.0f * kPi / 180.0f, 1},
      {vitrel::kPathClockwise, 0.0f, -0.5f * kPi, 3},  // -pi/2 clockwise is 3pi/2
  };
  for (const Case& c : cases) {
    auto b = VectorPathBuilder::create();
    b->arc(c.direction, 0.0f, 0.0f, 10.0f, c.a0, c.a1);
    EXPECT_EQ(CountCommands(b->commands(), vitrel::kPathCommandBezier), c.beziers) << c.a1;
    // An arc on an empty path opens it with a single move to its start.
    EXPECT_EQ(CountCommands(b->commands(), vitrel::kPathCommandMove), 1) << c.a1;
  }
}

TEST(VectorPathBuilderCommands, DegenerateArcToIsALine) {
  struct Case {
    float x1, y1, x2, y2, r;
  };
  // Three ways to have no corner to round, seen from the current point (0, 0): all points on one
  // line, a radius of 0.005, and a first control point 0.001 away.
  const Case cases[] = {{10, 0, 20, 0, 5}, {10, 0, 10, 10, 0.005f}, {0.001f, 0, 10, 10, 5}};
  for (const Case& c : cases) {
    auto b = VectorPathBuilder::create();
    b->arcTo(c.x1, c.y1, c.x2, c.y2, c.r);
    EXPECT_TRUE(b->commands().empty()) << "an empty path takes no arc";
    b->moveTo(0, 0);
    b->arcTo(c.x1, c.y1, c.x2, c.y2, c.r);
    // Six floats are one move and one line of three each, so index 3 is the line's code and index
    // 4 its x.
    ASSERT_EQ(b->commands().size(), 6u);
    EXPECT_EQ(static_cast<int32_t>(b->commands()[3]), vitrel::kPathCommandLine);
    EXPECT_FLOAT_EQ(b->commands()[4], c.x1);
  }
  // A true corner rounds with curves.
  auto b = VectorPathBuilder::create();
  b->moveTo(0, 0);
  b->arcTo(10, 0, 10, 10, 2);
  EXPECT_GE(CountCommands(b->commands(), vitrel::kPathCommandBezier), 1);
}

TEST(VectorPathBuilderFlatten, RepeatedPointsMergeAndAClosingRepeatCloses) {
  auto b = VectorPathBuilder::create();
  b->moveTo(0, 0);
  b->lineTo(10, 0);
  // An exact repeat of the previous point, which addPoint drops.
  b->lineTo(10, 0);
  b->lineTo(10, 10);
  // About 0.007 from the start and so within the 0.01 tolerance: it is removed as a repeat of the
  // first point and closes the sub-path although closePath is not called.
  b->lineTo(0.005f, 0.005f);
  std::vector<float> pts;
  ASSERT_TRUE(b->getPathPoints(1, &pts));
  // Three points, closed: the first repeated at the end.
  ASSERT_EQ(pts.size(), 8u);
  EXPECT_EQ(b->subPaths()[0].count, 3);
  EXPECT_TRUE(b->subPaths()[0].closed);
  EXPECT_FLOAT_EQ(pts[6], pts[0]);
  // Sub-path indexes count from 1, so with one sub-path both 0 and 2 are out of range.
  EXPECT_FALSE(b->getPathPoints(0, &pts));
  EXPECT_FALSE(b->getPathPoints(2, &pts));
  float bounds[4];
  // The bounds are filled while flattening, so this reads what the getPathPoints call above left
  // behind.
  b->getBounds(bounds);
  EXPECT_FLOAT_EQ(bounds[0], 0.0f);
  EXPECT_FLOAT_EQ(bounds[2], 10.0f);
  EXPECT_FLOAT_EQ(bounds[3], 10.0f);
}

TEST(VectorPathBuilderFlatten, WindingFollowsThePointOrderWhenNotEnforced) {
  for (bool enforce : {true, false}) {
    for (bool reversed : {false, true}) {
      auto b = VectorPathBuilder::create();
      b->setEnforceWinding(enforce);
      const float xs[] = {0, 10, 10, 0};
      const float ys[] = {0, 0, 10, 10};
      for (int32_t i = 0; i < 4; ++i) {
        const int32_t k = reversed ? 3 - i : i;
        if (i == 0) {
          b->moveTo(xs[k], ys[k]);
        } else {
          b->lineTo(xs[k], ys[k]);
        }
      }
      b->closePath();
      std::vector<float> pts;
      ASSERT_TRUE(b->getPathPoints(1, &pts));
      // The given order measures -100 and the reversed one +100. Enforcing may turn the points
      // round, but the area keeps the sign it was measured with, hence the absolute value below.
      const float area = b->subPaths()[0].area;
      EXPECT_FLOAT_EQ(fabsf(area), 100.0f);
      if (enforce) {
        EXPECT_TRUE(b->isFirstPathCounterClockwise());
      } else {
        // The order as given: its area's sign decides.
        EXPECT_EQ(b->isFirstPathCounterClockwise(), area > 0.0f);
        EXPECT_EQ(pts[2], xs[reversed ? 2 : 1]) << "the points keep their order";
      }
    }
  }
}

TEST(VectorPathBuilderStroke, StraightButtStrokeKeepsAnchorsAndUnitExtrusions) {
  for (int32_t n : {2, 3, 6}) {
    auto b = VectorPathBuilder::create();
    b->setStrokeWidth(4.0f);
    b->moveTo(0, 0);
    for (int32_t i = 1; i < n; ++i) b->lineTo(10.0f * i, 0);
    std::vector<float> sv, fv;
    std::vector<int32_t> si, fi;
    b->buildTriangleMesh(&sv, &si, &fv, &fi, PathTextureBox(), vitrel::kPathBuildStroke, false);
    const size_t count = sv.size() / kPathVertexFloats;
    // Four vertices for each butt cap and a pair for each interior point: n = 3 gives 4 + 2 + 4 =
    // 10. A strip of 10 vertices makes 8 triangles, or 24 indexes.
    ASSERT_EQ(count, static_cast<size_t>(4 + 2 * (n - 2) + 4)) << n;
    EXPECT_EQ(si.size(), 3 * (count - 2)) << n;
    EXPECT_TRUE(fv.empty());
    for (size_t i = 0; i < count; ++i) {
      const float* v = &sv[i * kPathVertexFloats];
      EXPECT_FLOAT_EQ(v[1], 0.0f) << "anchored on the path";
      // The points lie 10 apart, so a remainder of 0 shows that the vertex sits on a path point
      // and that the stroke width went into the extrusion instead of the position.
      EXPECT_EQ(fmodf(v[0], 10.0f), 0.0f) << "anchored on a path point";
      EXPECT_NEAR(sqrtf(v[2] * v[2] + v[3] * v[3]), 1.0f, 1e-5f) << i;
    }
  }
}

TEST(VectorPathBuilderStroke, CentreVerticesOfRoundPartsKeepAZeroExtrusion) {
  auto b = VectorPathBuilder::create();
  b->setStrokeWidth(6.0f);
  b->setLineJoin(vitrel::kLineJoinRound);
  b->setLineCap(vitrel::kLineCapRound);
  b->moveTo(0, 0);
  b->lineTo(20, 0);
  b->lineTo(20, 20);
  std::vector<float> sv, fv;
  std::vector<int32_t> si, fi;
  b->buildTriangleMesh(&sv, &si, &fv, &fi, PathTextureBox(), vitrel::kPathBuildStroke, false);
  int32_t centres = 0;
  for (size_t i = 0; i < sv.size() / kPathVertexFloats; ++i) {
    const float* v = &sv[i * kPathVertexFloats];
    const float len = sqrtf(v[2] * v[2] + v[3] * v[3]);
    if (len == 0.0f) {
      ++centres;
      EXPECT_FLOAT_EQ(v[4], 0.5f);
    } else {
      EXPECT_NEAR(len, 1.0f, 1e-5f);
    }
  }
  // With half width 3 and tolerance 0.25 each round cap has four steps, each with a centre vertex,
  // so the two caps alone give eight.
  EXPECT_GT(centres, 4);
}

TEST(VectorPathBuilderFill, SquareWithAHoleKeepsTheHole) {
  auto b = VectorPathBuilder::create();
  b->moveTo(0, 0);
  b->lineTo(30, 0);
  b->lineTo(30, 30);
  b->lineTo(0, 30);
  b->closePath();
  // The inner square runs in the same direction as the outer one, so the hole does not depend on
  // opposed windings.
  b->moveTo(10, 10);
  b->lineTo(20, 10);
  b->lineTo(20, 20);
  b->lineTo(10, 20);
  b->closePath();
  std::vector<float> sv, fv;
  std::vector<int32_t> si, fi;
  b->buildTriangleMesh(&sv, &si, &fv, &fi, PathTextureBox(), vitrel::kPathBuildFill, true);
  ASSERT_FALSE(fi.empty());
  ASSERT_EQ(fi.size() % 3, 0u);
  double area = 0.0;
  bool hole_covered = false;
  for (size_t t = 0; t < fi.size(); t += 3) {
    const float* a = &fv[fi[t] * kPathVertexFloats];
    const float* c = &fv[fi[t + 1] * kPathVertexFloats];
    const float* d = &fv[fi[t + 2] * kPathVertexFloats];
    // Half the cross product of two edges is the triangle's area. Overlapping triangles would be
    // counted twice, so the sum below checks for overlaps as well as gaps.
    area += fabs((c[0] - a[0]) * (d[1] - a[1]) - (d[0] - a[0]) * (c[1] - a[1])) * 0.5;
    // A triangle that covered part of the hole could still leave the total right, so the centroids
    // are tested too.
    const float cx = (a[0] + c[0] + d[0]) / 3.0f, cy = (a[1] + c[1] + d[1]) / 3.0f;
    if (cx > 10 && cx < 20 && cy > 10 && cy < 20) hole_covered = true;
  }
  EXPECT_NEAR(area, 900.0 - 100.0, 1e-3);
  EXPECT_FALSE(hole_covered);
  // Texture coordinates from the fill's extent; the fringe in the stroke
  // vectors.
  for (size_t i = 0; i < fv.size() / kPathVertexFloats; ++i) {
    EXPECT_GE(fv[i * kPathVertexFloats + 4], 0.0f);
    EXPECT_LE(fv[i * kPathVertexFloats + 4], 1.0f);
  }
  EXPECT_FALSE(sv.empty());
  EXPECT_FALSE(b->subPaths()[0].convex && b->subPaths().size() == 1);
}

TEST(VectorPathBuilderStrips, RangesCountWholeVertices) {
  auto b = VectorPathBuilder::create();
  b->setStrokeWidth(2.0f);
  // Two separate triangles, the second moved 50 to the right, so that there is a second range
  // whose offsets can be checked.
  for (int32_t p = 0; p < 2; ++p) {
    const float o = 50.0f * p;
    b->moveTo(o, 0);
    b->lineTo(o + 10, 0);
    b->lineTo(o + 10, 10);
    b->closePath();
  }
  std::vector<PathDrawRange> ranges;
  std::vector<float> sv, fv;
  std::vector<int32_t> si, fi;
  b->buildStripMesh(&ranges, &sv, &si, &fv, &fi, vitrel::kPathBuildFill);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].fill_first, 0);
  // The ranges follow each other without a gap, in whole vertices and not in floats.
  EXPECT_EQ(ranges[1].fill_first, ranges[0].fill_count);
  EXPECT_EQ(ranges[1].first, ranges[0].count);
  EXPECT_EQ(static_cast<int32_t>(fv.size() / kPathVertexFloats), ranges[0].fill_count + ranges[1].fill_count);
  // Strip indexes restart at 0 for each range.
  EXPECT_EQ(fi[ranges[0].fill_count], 0);

  // The arrays still hold the fill's output and the call appends to them, while the range list is
  // started afresh. The first stroke range therefore begins after the fringe vertices already in
  // sv.
  b->buildStripMesh(&ranges, &sv, &si, &fv, &fi, vitrel::kPathBuildStroke);
  ASSERT_EQ(ranges.size(), 2u);
  const int32_t fringe_vertices = ranges[0].first;  // after the fill part's fringes
  EXPECT_GT(fringe_vertices, 0);
  EXPECT_EQ(ranges[1].first, ranges[0].first + ranges[0].count);
  // The stroke pass does not set the fill fields, so they keep their default of -1.
  EXPECT_EQ(ranges[0].fill_first, -1);
  EXPECT_EQ(static_cast<int32_t>(sv.size() / kPathVertexFloats), ranges[1].first + ranges[1].count);
}

TEST(VectorPathBuilderState, ResetKeepsSettingsAndMultiplierFollowsWidths) {
  auto b = VectorPathBuilder::create();
  b->setStrokeWidth(5.0f);
  b->setDevicePixelRatio(2.0f);
  b->moveTo(0, 0);
  b->lineTo(10, 0);
  std::vector<float> pts;
  ASSERT_TRUE(b->getPathPoints(1, &pts));
  EXPECT_EQ(b->getPathCount(), 1);
  b->reset();
  EXPECT_EQ(b->getPathCount(), 0);
  EXPECT_TRUE(b->commands().empty());
  // fringe 0.5: (5 / 2 + 0.25) / 0.5 and (0.25 + 0.25) / 0.5.
  EXPECT_FLOAT_EQ(b->getStrokeMultiplier(false), 5.5f);
  EXPECT_FLOAT_EQ(b->getStrokeMultiplier(true), 1.0f);
  auto other = VectorPathBuilder::create();
  other->moveTo(1, 1);
  other->lineTo(2, 2);
  // The builder was reset above and is empty, so appending must leave a stream equal to the
  // source's. The null append that follows must add nothing.
  b->appendPath(other.get());
  b->appendPath(nullptr);
  EXPECT_EQ(b->commands(), other->commands());
}

}  // namespace
}  // namespace canvas_2d
