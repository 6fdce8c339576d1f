/*
 * Checks line and polygon helpers on small hand-worked shapes whose answers can be verified on
 * paper. The first half covers segments, polygons and polylines against rectangles and points,
 * with tolerances chosen on both sides of the true distance. The sweep tests run in the order real
 * use needs: SweepFrames turns a polyline into frames, and SweepMesh then combines those frames
 * with a profile into vertices and triangles. Several tests pass the same output containers to
 * successive calls, so they also require each call to replace earlier results.
 */
#include "map_base/geometry/contour/polyline_routines.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

namespace maco {
namespace {

using vitrel::Vector3d;
using vitrel::Vector3f;

// Minimum x and y come first, then the maximum; swapping them would invert the rectangle.
const BoundsD kSquare{0.0, 0.0, 10.0, 10.0};

TEST(SegmentsNearRectTest, ToleranceDecidesASegmentBesideTheRectangle) {
  // Passes 0.5 above the top edge.
  const Vector3d beside[] = {{-5.0, 10.5, 0.0}, {15.0, 10.5, 0.0}};
  // Passes 0.5 beyond a corner, diagonally.
  const double c = 10.0 + 0.5 / sqrt(2.0);
  // This line satisfies x + y = 2c, so its distance from the corner (10, 10) is (2c - 20) /
  // sqrt(2) = 0.5. Its bounding box overlaps the square, so a box test alone would wrongly report
  // a hit at 0.4.
  const Vector3d corner[] = {{c - 5.0, c + 5.0, 0.0}, {c + 5.0, c - 5.0, 0.0}};
  // Ends 0.5 left of the rectangle.
  const Vector3d endNear[] = {{-20.0, 5.0, 0.0}, {-0.5, 5.0, 0.0}};
  struct Case {
    const char* name;
    const Vector3d* points;
    double tolerance;
    bool hit;
  };
  // All three shapes lie 0.5 away, so tolerance 1 must hit and 0.4 must miss.
  const Case cases[] = {{"beside, 1", beside, 1.0, true},    {"beside, 0.4", beside, 0.4, false},
                        {"corner, 1", corner, 1.0, true},    {"corner, 0.4", corner, 0.4, false},
                        {"end near, 1", endNear, 1.0, true}, {"end near, 0.4", endNear, 0.4, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(SegmentsNearRect(k.points, 2, 0, 1, kSquare, k.tolerance), k.hit);
  }
}

TEST(SegmentsNearRectTest, LongRangesFindAHitInTheirLastRun) {
  std::vector<Vector3d> line;
  for (int i = 0; i < 250; ++i) line.emplace_back(100.0 + i, 100.0, 0.0);
  line.emplace_back(5.0, 5.0, 0.0);  // the last segment dives into the rectangle
  const int32_t n = static_cast<int32_t>(line.size());
  // The range is given by first and last point index, both included. With 251 points, n - 1 = 250
  // includes the segment 249-250 that enters the square, while n - 2 stops just before it.
  EXPECT_TRUE(SegmentsNearRect(line.data(), n, 0, n - 1, kSquare, 0.0));
  EXPECT_FALSE(SegmentsNearRect(line.data(), n, 0, n - 2, kSquare, 0.0));
  // Ranges outside the array or of no segment answer false.
  EXPECT_FALSE(SegmentsNearRect(line.data(), n, 0, n, kSquare, 0.0));
  EXPECT_FALSE(SegmentsNearRect(line.data(), n, -1, 3, kSquare, 0.0));
  EXPECT_FALSE(SegmentsNearRect(line.data(), n, 4, 4, kSquare, 0.0));
  EXPECT_FALSE(SegmentsNearRect(nullptr, n, 0, 1, kSquare, 0.0));
}

TEST(FirstSegmentNearPointTest, FirstAcceptedSegmentInOrderAcrossRuns) {
  // A line along y = 100 that dips to y = 0 at points 20 and 41.
  std::vector<Vector3d> line;
  // Points are 10 apart in x, so the dips are at (200, 0) and (410, 0).
  for (int i = 0; i < 60; ++i) line.emplace_back(10.0 * i, (i == 20 || i == 41) ? 0.0 : 100.0, 0.0);
  const int32_t n = static_cast<int32_t>(line.size());
  // Segments 19-20 and 20-21 meet at (200, 0), on both sides of a run
  // boundary; the first wins.
  EXPECT_EQ(FirstSegmentNearPoint(line.data(), n, {200.0, 1.0}, 2.0), 19);
  // The nearest spot on the line is the dip's tip at (200, 0), 3 away and beyond the tolerance of
  // 2.
  EXPECT_EQ(FirstSegmentNearPoint(line.data(), n, {200.0, -3.0}, 2.0), -1);
  // A zero tolerance still accepts a point exactly on the line. Segments 40 and 41 share this tip,
  // and the lower index is returned.
  EXPECT_EQ(FirstSegmentNearPoint(line.data(), n, {410.0, 0.0}, 0.0), 40);
  struct SkipBefore30 : SegmentFilter {
    // Judges a segment by its starting index, so segments 19 and 20 are refused and 40 passes.
    bool accept(int32_t from, int32_t) const override { return from >= 30; }
  } filter;
  // Both segments within reach are refused, and the search must not settle for one farther away.
  EXPECT_EQ(FirstSegmentNearPoint(line.data(), n, {200.0, 1.0}, 2.0, &filter), -1);
  EXPECT_EQ(FirstSegmentNearPoint(line.data(), n, {410.0, 1.0}, 2.0, &filter), 40);
  EXPECT_EQ(FirstSegmentNearPoint(line.data(), 1, {0.0, 100.0}, 2.0), -1);
  // The point is the line's own first point, so the invalid tolerance alone causes the miss, here
  // and with NAN below.
  EXPECT_EQ(FirstSegmentNearPoint(line.data(), n, {0.0, 100.0}, -1.0), -1);
  EXPECT_EQ(FirstSegmentNearPoint(line.data(), n, {0.0, 100.0}, NAN), -1);
}

TEST(SegmentRectTest, EdgesInsideCrossingAndBeside) {
  struct Case {
    const char* name;
    Point2d a, b;
    bool hit;
  };
  // The last case has a bounding box that overlaps the square, yet the line x + y = 21 passes the
  // corner (10, 10) at about 0.71. Comparing boxes is therefore not enough.
  const Case cases[] = {
      {"along the bottom edge", {-2, 0}, {12, 0}, true}, {"inside", {2, 2}, {3, 3}, true},
      {"one end inside", {5, 5}, {20, 5}, true},         {"crossing", {-5, 5}, {15, 5}, true},
      {"diagonal across", {-1, 9}, {9, -1}, true},       {"left of it", {-5, -5}, {-1, 20}, false},
      {"past a corner", {9, 12}, {12, 9}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SegmentIntersectsRect(kSquare, c.a, c.b), c.hit);
    const Vector3d pts[] = {{c.a.x, c.a.y, 0}, {c.b.x, c.b.y, 0}};
    // With zero tolerance the range test must agree with the single-segment test, including for
    // contact along an edge.
    EXPECT_EQ(SegmentsNearRect(pts, 2, 0, 1, kSquare, 0.0), c.hit);
  }
}

TEST(SegmentsIntersectTest, PointsAndParallels) {
  Point2d p;
  bool hasPoint = false;
  EXPECT_TRUE(SegmentsIntersect({0, 0}, {10, 10}, {0, 10}, {10, 0}, &p, &hasPoint));
  EXPECT_TRUE(hasPoint);
  EXPECT_NEAR(p.x, 5.0, 1e-5);
  EXPECT_NEAR(p.y, 5.0, 1e-5);
  // Overlapping parallels meet without a point.
  EXPECT_TRUE(SegmentsIntersect({0, 0}, {10, 0}, {5, 0}, {15, 0}, &p, &hasPoint));
  EXPECT_FALSE(hasPoint);
  EXPECT_FALSE(SegmentsIntersect({0, 0}, {10, 0}, {0, 1}, {10, 1}, &p, &hasPoint));
  // The infinite lines cross at (3, 3), which is on the first segment but outside the second. Both
  // outputs are optional and may be null.
  EXPECT_FALSE(SegmentsIntersect({0, 0}, {4, 4}, {6, 0}, {10, -4}, nullptr, nullptr));
  // Touching at an end point counts.
  EXPECT_TRUE(SegmentsIntersect({0, 0}, {5, 5}, {5, 5}, {9, 0}, nullptr, nullptr));
}

TEST(PolygonTest, PointInPolygonAndPolygonAgainstRectangle) {
  // A U shape: the notch between x 4 and 6 above y 4 is outside.
  const Point2d u[] = {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}};
  EXPECT_TRUE(PointInPolygon({2, 8}, u, 8));
  EXPECT_FALSE(PointInPolygon({5, 8}, u, 8));
  EXPECT_TRUE(PointInPolygon({5, 2}, u, 8));
  const BoundsD clip{0, 0, 3, 3};
  // The point is inside the U, but the clip bounds end at x 3, so it is rejected.
  EXPECT_FALSE(PointInPolygon({5, 2}, u, 8, &clip));
  // Two points enclose no area.
  EXPECT_FALSE(PointInPolygon({5, 2}, u, 2));

  struct Case {
    const char* name;
    BoundsD rect;
    bool hit;
  };
  // The notch rectangle lies within the polygon's bounds but outside its area. The arm and
  // covering cases have no crossing edges, so they are hits only through containment, one in each
  // direction.
  const Case cases[] = {{"inside the notch", {4.5, 6, 5.5, 9}, false},
                        {"inside an arm", {1, 6, 2, 8}, true},
                        {"covering it", {-1, -1, 11, 11}, true},
                        {"across the notch", {3, 6, 7, 7}, true},
                        {"disjoint", {20, 20, 30, 30}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PolygonIntersectsRect(u, 8, c.rect), c.hit);
  }
}

TEST(ClipPolylineTest, LeavingAndReenteringGivesTwoPiecesOnTheBorder) {
  const ClipRectF rect{0.0f, 10.0f, 10.0f, 0.0f};  // top is the larger y
  const Vector3f line[] = {{-5, 5, 0}, {5, 5, 2}, {5, 15, 2}, {8, 15, 2}, {8, 5, 4}, {15, 5, 4}};
  std::vector<std::vector<Vector3f>> pieces;
  std::vector<ClipEntry> entries;
  ClipPolyline(line, 6, rect, &pieces, &entries);
  ASSERT_EQ(pieces.size(), 2u);
  // Each piece contributes two entries, its start and then its end, so piece i owns entries 2i and
  // 2i + 1.
  ASSERT_EQ(entries.size(), 4u);
  const auto onBorder = [&](const Vector3f& p) {
    // Exact comparison is intended: a cut end must carry the border coordinate itself, not an
    // interpolated value that is off by rounding.
    return p.x == rect.left || p.x == rect.right || p.y == rect.top || p.y == rect.bottom;
  };
  for (const auto& piece : pieces) {
    ASSERT_GE(piece.size(), 2u);
    EXPECT_TRUE(onBorder(piece.front()));
    EXPECT_TRUE(onBorder(piece.back()));
  }
  // First piece: enters at x 0 (z interpolated), keeps (5, 5), leaves at
  // y 10.
  EXPECT_EQ(pieces[0].size(), 3u);
  EXPECT_FLOAT_EQ(pieces[0][0].x, 0.0f);
  EXPECT_FLOAT_EQ(pieces[0][0].z, 1.0f);
  EXPECT_FLOAT_EQ(pieces[0][2].y, 10.0f);
  EXPECT_EQ(entries[0].segment, 0);
  EXPECT_FLOAT_EQ(entries[0].t, 0.5f);
  EXPECT_EQ(entries[1].segment, 1);
  EXPECT_FLOAT_EQ(entries[1].t, 0.5f);
  // Second piece: enters at y 10 on segment 3, leaves at x 10.
  EXPECT_EQ(entries[2].segment, 3);
  // Segment 4 runs from (8, 5) to (15, 5) at constant z 4, so the cut at x 10 keeps that z.
  EXPECT_FLOAT_EQ(pieces[1].back().x, 10.0f);
  EXPECT_FLOAT_EQ(pieces[1].back().z, 4.0f);
}

TEST(ClipPolylineTest, InsideOutsideAndDegenerate) {
  const ClipRectF rect{0.0f, 10.0f, 10.0f, 0.0f};
  const Vector3f inside[] = {{1, 1, 0}, {2, 2, 0}, {3, 1, 0}};
  std::vector<std::vector<Vector3f>> pieces;
  std::vector<ClipEntry> entries;
  ClipPolyline(inside, 3, rect, &pieces, &entries);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].size(), 3u);
  ASSERT_EQ(entries.size(), 2u);
  // An uncut line ends on its last segment at t 1, not at the start of a segment that does not
  // exist.
  EXPECT_EQ(entries[1].segment, 1);
  EXPECT_EQ(entries[1].t, 1.0f);
  // The bounding box of this line covers the whole rectangle, but neither segment enters it. The
  // piece from the previous call must also be gone.
  const Vector3f outside[] = {{-5, -5, 0}, {-5, 20, 0}, {20, 20, 0}};
  ClipPolyline(outside, 3, rect, &pieces, &entries);
  EXPECT_TRUE(pieces.empty());
  ClipPolyline(inside, 1, rect, &pieces, &entries);
  EXPECT_TRUE(pieces.empty());
}

TEST(SweepTest, MiterScaleOfJoints) {
  struct Case {
    const char* name;
    Vector3f prev, p, next;
    double scale;
  };
  // The scale is 1 / cos(half the turn): a 90 degree turn gives 1 / cos(45) = 1.414. The almost
  // reversed joint would reach about 20000 by that formula, and falls back to 1 so the sweep does
  // not spike.
  const Case cases[] = {{"right angle", {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, sqrt(2.0)},
                        {"straight", {0, 0, 0}, {10, 0, 0}, {20, 0, 0}, 1.0},
                        {"reversed", {0, 0, 0}, {10, 0, 0}, {0, 0.001f, 0}, 1.0},
                        {"60 degrees", {0, 0, 0}, {10, 0, 0}, {15, 8.660254f, 0}, 1.0 / cos(M_PI / 6.0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(JointMiterScale(c.prev, c.p, c.next), c.scale, 1e-3);
  }
}

TEST(SweepTest, FramesFollowTheLine) {
  const Vector3f line[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  std::vector<Frame> frames;
  ASSERT_TRUE(SweepFrames(line, 3, false, false, &frames));
  ASSERT_EQ(frames.size(), 3u);
  // The start frame takes the reference axis (0, 1, 0) along +x and sits
  // at the first point.
  const Vector3d along = FrameApply(frames[0], Vector3d(0, 1, 0));
  EXPECT_NEAR(along.x, 1.0, 1e-9);
  EXPECT_NEAR(along.y, 0.0, 1e-9);
  const Vector3d end = FrameApply(frames[2], Vector3d(0, 0, 0));
  EXPECT_NEAR(end.y, 10.0, 1e-9);
  // The joint frame stretches across the line by the miter scale.
  const Vector3d o = FrameApply(frames[1], Vector3d(0, 0, 0));
  const Vector3d across = FrameApply(frames[1], Vector3d(1, 0, 0));
  // Subtracting the transformed origin removes the frame's translation, leaving only the stretched
  // axis.
  EXPECT_NEAR(hypot(across.x - o.x, across.y - o.y), sqrt(2.0), 1e-6);
  // Closed ends have no frame of their own.
  ASSERT_TRUE(SweepFrames(line, 3, true, false, &frames));
  // Each closed end removes one frame: three points give 3, 2 or 1. Two points closed at both ends
  // would leave none, hence the failure below.
  EXPECT_EQ(frames.size(), 2u);
  ASSERT_TRUE(SweepFrames(line, 3, true, true, &frames));
  EXPECT_EQ(frames.size(), 1u);
  const Vector3f two[] = {{0, 0, 0}, {1, 0, 0}};
  EXPECT_FALSE(SweepFrames(two, 2, true, true, &frames));
  EXPECT_FALSE(SweepFrames(two, 1, false, false, &frames));
  // Opposite directions rotate about z.
  const Frame turn = RotationBetween(Vector3d(0, 1, 0), Vector3d(0, -1, 0));
  // Opposite vectors have a zero cross product, which yields no rotation axis, so this case needs
  // an axis chosen separately.
  const Vector3d flipped = FrameApply(turn, Vector3d(0, 1, 0));
  EXPECT_NEAR(flipped.y, -1.0, 1e-9);
  EXPECT_NEAR(flipped.z, 0.0, 1e-9);
}

TEST(SweepTest, MeshGridAndErrors) {
  const Vector3f line[] = {{0, 0, 0}, {10, 0, 0}};
  std::vector<Frame> frames;
  ASSERT_TRUE(SweepFrames(line, 2, false, false, &frames));
  SweepProfile profile;
  profile.points = {{-1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}};
  profile.u = {0.0f, 1.0f, 2.0f};
  profile.vScale = 5.0f;
  std::vector<SweepProfile> profiles{profile};
  SweepMeshOut out;
  ASSERT_TRUE(SweepMesh(frames, {0.0f, 10.0f}, profiles, 0, 0.0f, &out));
  EXPECT_EQ(out.positions.size(), 6u);
  // Vertex index is frame * 3 + profile point. The quad between points 0 and 1 uses vertices 0, 1,
  // 3 and 4, split into 0-1-3 and 1-4-3.
  EXPECT_EQ(out.indexes, (std::vector<uint32_t>{0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4}));
  EXPECT_FLOAT_EQ(out.texcoords[1].x, 0.5f);
  // Vertex 4 belongs to the second frame, where v is 10; divided by vScale 5 that gives 2.
  EXPECT_FLOAT_EQ(out.texcoords[4].y, 2.0f);
  // The profile's up axis is the world's z.
  EXPECT_NEAR(out.positions[1].z, 1.0f, 1e-6);

  profiles[0].closed = true;
  profiles[0].flipWinding = true;
  profiles[0].halfU = 1;
  ASSERT_TRUE(SweepMesh(frames, {0.0f, 10.0f}, profiles, 0, 0.0f, &out));
  // Closing the profile adds a quad from its last point back to its first: 3 quads of 6 indexes
  // make 18. Flipped winding swaps the last two indexes of each triangle.
  EXPECT_EQ(out.indexes.size(), 18u);
  EXPECT_EQ(std::vector<uint32_t>(out.indexes.begin(), out.indexes.begin() + 6),
            (std::vector<uint32_t>{0, 3, 1, 1, 3, 4}));
  EXPECT_FLOAT_EQ(out.texcoords[2].x, 0.5f);

  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::vector<float> v;
    int32_t index;
  };
  SweepProfile shortU = profile;
  shortU.u = {0.0f};
  // Appending makes index 1 the faulty profile and index 2 the first one out of range, which the
  // cases below rely on.
  profiles.push_back(shortU);
  const Case bad[] = {{"no frames", {}, {}, 0},
                      {"v of another length", frames, {0.0f}, 0},
                      {"profile out of range", frames, {0.0f, 1.0f}, 2},
                      {"negative profile", frames, {0.0f, 1.0f}, -1},
                      {"u shorter than the points", frames, {0.0f, 1.0f}, 1}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(SweepMesh(c.frames, c.v, profiles, c.index, 0.0f, &out));
  }
}

TEST(SweepTest, VertexNormalsOfAFlatQuadPointUp) {
  const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}};
  std::vector<Vector3f> normals;
  // The last triangle names vertex 9 of only five, and must neither be read nor disturb the
  // normals of vertices 0 and 1.
  VertexNormals(positions, {0, 1, 2, 1, 3, 2, 0, 1, 9}, &normals);
  ASSERT_EQ(normals.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(normals[i].z, 1.0f, 1e-6);
  EXPECT_EQ(normals[4].z, 0.0f);  // in no triangle: left as it is
}

TEST(LengthsTest, CumulativeLengthsAndLocating) {
  const Vector3f line[] = {{0, 0, 0}, {3, 4, 0}, {3, 10, 7}};
  const std::vector<float> lengths = CumulativeLengths(line, 3);
  // Lengths are measured in x and y only: the second step adds 6 for y and ignores the z change of
  // 7.
  EXPECT_EQ(lengths, (std::vector<float>{0.0f, 5.0f, 11.0f}));
  struct Case {
    float s;
    bool found;
    int32_t index;
    float fraction;
  };
  // Distance 8 is (8 - 5) / 6 = 0.5 along the second segment. Past the end the result stays on the
  // last point with fraction 0, whereas a negative distance is not found.
  const Case cases[] = {{0.0f, true, 0, 0.0f},  {2.5f, true, 0, 0.5f},  {8.0f, true, 1, 0.5f},
                        {11.0f, true, 2, 0.0f}, {20.0f, true, 2, 0.0f}, {-1.0f, false, 0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    int32_t index = -1;
    float fraction = -1.0f;
    ASSERT_EQ(LocateDistance(lengths, c.s, &index, &fraction), c.found);
    if (!c.found) continue;
    EXPECT_EQ(index, c.index);
    EXPECT_FLOAT_EQ(fraction, c.fraction);
  }
  EXPECT_FALSE(LocateDistance({}, 0.0f, nullptr, nullptr));
}

TEST(RectTest, ContainmentAndPointSegmentDistance) {
  EXPECT_EQ(RectiContainment({0, 0, 10, 10}, {2, 2, 5, 5}), kRectFirstContains);
  EXPECT_EQ(RectiContainment({2, 2, 5, 5}, {0, 0, 10, 10}), kRectSecondContains);
  // Partial overlap counts as containment for neither rectangle.
  EXPECT_EQ(RectiContainment({0, 0, 10, 10}, {5, 5, 15, 15}), kRectNoContainment);
  double t = 0.0;
  EXPECT_DOUBLE_EQ(PointSegmentDistance({5, 3}, {0, 0}, {10, 0}, &t), 3.0);
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_DOUBLE_EQ(PointSegmentDistance({13, 4}, {0, 0}, {10, 0}, &t), 5.0);
  // The distance is measured to the nearer end (10, 0), a 3-4-5 triangle, but t is not clamped and
  // reports 13 / 10.
  EXPECT_DOUBLE_EQ(t, 1.3);
  // A segment of zero length is treated as a point, which avoids dividing by its length.
  EXPECT_DOUBLE_EQ(PointSegmentDistance({3, 4}, {0, 0}, {0, 0}, nullptr), 5.0);
}

}  // namespace
}  // namespace maco
