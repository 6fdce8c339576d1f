#include "map_base/geometry/contour/polyline_geometry.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "map_base/geometry/contour/point_segment_distance.h"

namespace {

using maco::CZvMapPointMatch;
using maco::IntPoint3;
using maco::PolylinePoint2d;
using vitrel::Vector3d;
using vitrel::Vector3f;

TEST(PointSegmentDistanceTest, ClampsTheProjectionToTheSegment) {
  struct Case {
    double px, py;
    double distance, t;
  };
  // Segment (0, 0) - (10, 0).
  const Case cases[] = {
      {-3, 4, 5, 0},       // before A
      {13, 4, 5, 1},       // beyond B
      {2.5, -2, 2, 0.25},  // inside
      {10, 0, 0, 1},       // on B
  };
  for (const Case& c : cases) {
    double t = -1;
    EXPECT_DOUBLE_EQ(c.distance, maco::PointSegmentDistance(c.px, c.py, 0, 0, 10, 0, &t)) << c.px;
    EXPECT_DOUBLE_EQ(c.t, t) << c.px;
  }
  // A segment without length measures to its point.
  double t = -1;
  EXPECT_DOUBLE_EQ(5.0, maco::PointSegmentDistance(3, 4, 0, 0, 0, 0, &t));
  EXPECT_EQ(0.0, t);
  EXPECT_DOUBLE_EQ(5.0, maco::PointSegmentDistance(3, 4, 0, 0, 0, 0));
}

TEST(SegmentHeadingTest, DirectionTurnedByAQuarter) {
  struct Case {
    Vector3d a, b;
    float heading;
  };
  const Case cases[] = {
      {{0, 0, 0}, {10, 0, 0}, 90},
      {{0, 0, 0}, {0, 10, 0}, 180},
      {{0, 0, 0}, {-10, 0, 0}, 270},
      {{0, 0, 0}, {0, -10, 0}, 360},
      {{0, 0, 0}, {10, 10, 0}, 135},
      // Points are truncated to integers first.
      {{0.9, 0.9, 0}, {1.9, 0.2, 0}, 90},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.heading, maco::SegmentHeading(c.a, c.b), 1e-4) << c.b.x << "," << c.b.y;
  }
}

TEST(PointMatchTest, TooFewPointsMatchNothing) {
  const IntPoint3 one[] = {{0, 0, 0}};
  Vector3d out(7, 7, 7);
  EXPECT_EQ(-1, CZvMapPointMatch::GetMapPointMatchInfo(Vector3d(0, 0, 0), 0.0f, one, 1, &out));
  EXPECT_EQ(-1, CZvMapPointMatch::GetMapPointMatchInfo(Vector3d(0, 0, 0), 0.0f, nullptr, 5, &out));
  const Vector3d single[] = {{0, 0, 0}};
  EXPECT_FALSE(CZvMapPointMatch::GetMapPointMatchInfo(Vector3d(0, 0, 0), single, 1, &out));
  EXPECT_FALSE(CZvMapPointMatch::GetMapPointMatchInfo(Vector3d(0, 0, 0), nullptr, 2, &out));
  EXPECT_EQ(7.0, out.x);
}

TEST(PointMatchTest, HeadingsWrapAroundTheTurn) {
  // Segment 0 runs towards -x (heading 270) 10 below the position, segment
  // 2 towards +x (heading 90) 10 above it; segment 1 is 50 away.
  const IntPoint3 road[] = {{100, 0, 5}, {0, 0, 5}, {0, 20, 7}, {100, 20, 7}};
  const Vector3d position(50, 10, 0);
  struct Case {
    float heading;
    int32_t segment;
  };
  const Case cases[] = {{-90, 0}, {270, 0}, {90, 2}, {450, 2}};
  for (const Case& c : cases) {
    Vector3d out;
    EXPECT_EQ(c.segment, CZvMapPointMatch::GetMapPointMatchInfo(position, c.heading, road, 4, &out)) << c.heading;
    EXPECT_DOUBLE_EQ(50.0, out.x) << c.heading;
    EXPECT_DOUBLE_EQ(c.segment == 0 ? 0.0 : 20.0, out.y) << c.heading;
    EXPECT_DOUBLE_EQ(c.segment == 0 ? 5.0 : 7.0, out.z) << c.heading;
  }

  // Segment 0 heads 360 (towards -y), segment 2 heads 180; a heading of 10
  // is 10 degrees from 360, not 350.
  const IntPoint3 vertical[] = {{0, 100, 0}, {0, 0, 0}, {20, 0, 0}, {20, 100, 0}};
  Vector3d out;
  EXPECT_EQ(0, CZvMapPointMatch::GetMapPointMatchInfo(Vector3d(10, 50, 0), 10.0f, vertical, 4, &out));
  EXPECT_EQ(0, CZvMapPointMatch::GetMapPointMatchInfo(Vector3d(10, 50, 0), 350.0f, vertical, 4, &out));
  EXPECT_EQ(2, CZvMapPointMatch::GetMapPointMatchInfo(Vector3d(10, 50, 0), 170.0f, vertical, 4, &out));
}

TEST(PointMatchTest, LaterSegmentMustWinByMoreThanTheMargin) {
  // Both -x segments share the first segment's heading; the last one lies
  // `gap` from the position against 10 for the first.
  struct Case {
    double gap;
    double matchedY;
  };
  const Case cases[] = {{10.0, 0.0}, {9.95, 0.0}, {9.8, 19.8}};
  for (const Case& c : cases) {
    const double y = 10.0 + c.gap;
    const Vector3d road[] = {{100, 0, 0}, {0, 0, 0}, {100, y, 0}, {0, y, 0}};
    Vector3d out(-1, -1, -1);
    ASSERT_TRUE(CZvMapPointMatch::GetMapPointMatchInfo(Vector3d(50, 10, 0), road, 4, &out)) << c.gap;
    EXPECT_DOUBLE_EQ(c.matchedY, out.y) << c.gap;
  }
}

std::vector<Vector3d> Points(std::initializer_list<Vector3d> list) { return list; }

TEST(PolylineSimplifyTest, KeepsOnlyPointsBeyondTheTolerance) {
  std::vector<Vector3d> line;
  for (int i = 0; i < 100; ++i) line.emplace_back(i * 2.0, i * 3.0, i * 1.0);
  std::vector<Vector3d> out;
  maco::PolylineSimplify(line, &out, 0.01);
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ(0.0, out[0].x);
  EXPECT_EQ(198.0, out[1].x);

  struct Case {
    std::vector<Vector3d> points;
    double tolerance;
    size_t kept;
  };
  const Case cases[] = {
      // A point exactly at the tolerance is dropped, just beyond it kept.
      {Points({{0, 0, 0}, {5, 1, 0}, {10, 0, 0}}), 1.0, 2},
      {Points({{0, 0, 0}, {5, 1, 0}, {10, 0, 0}}), 0.999, 3},
      // Coinciding ends: plain distance to the start point (5 here).
      {Points({{0, 0, 0}, {3, 4, 0}, {0, 0, 0}}), 5.0, 2},
      {Points({{0, 0, 0}, {3, 4, 0}, {0, 0, 0}}), 4.9, 3},
      // Distance in 3D.
      {Points({{0, 0, 0}, {5, 0, 2}, {10, 0, 0}}), 1.5, 3},
  };
  for (const Case& c : cases) {
    maco::PolylineSimplify(c.points, &out, c.tolerance);
    EXPECT_EQ(c.kept, out.size()) << c.tolerance;
  }

  // Fewer than two points leave the output as it was.
  out = Points({{1, 1, 1}});
  maco::PolylineSimplify(Points({{5, 5, 5}}), &out, 1.0);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(1.0, out[0].x);
}

TEST(PolylineSimplifyTest, FirstOfEqualDistancesIsKeptWithItsIdentifier) {
  // Points 1 and 2 are both 2 from the line of the ends; point 1 wins and
  // point 2 is then within the tolerance of (1, 3).
  const auto points = Points({{0, 0, 0}, {3, 2, 0}, {7, 2, 0}, {10, 0, 0}});
  const std::vector<uint32_t> ids = {100, 101, 102, 103};
  std::vector<Vector3d> out;
  std::vector<uint32_t> outIds;
  maco::PolylineSimplifyWithIds(points, &out, ids, &outIds, 1.5);
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ(3.0, out[1].x);
  EXPECT_EQ((std::vector<uint32_t>{100, 101, 103}), outIds);

  // A zigzag keeps its turns, identifiers in step.
  const auto zigzag = Points({{0, 0, 0}, {1, 0.1, 0}, {2, 5, 0}, {3, 5.1, 0}, {4, 0, 0}, {5, 0, 0}});
  const std::vector<uint32_t> zigIds = {1, 2, 3, 4, 5, 6};
  maco::PolylineSimplifyWithIds(zigzag, &out, zigIds, &outIds, 0.5);
  ASSERT_EQ(out.size(), outIds.size());
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6}), outIds);
  // At 1.0 both inner points of the first leg lie 0.81 from its line.
  maco::PolylineSimplifyWithIds(zigzag, &out, zigIds, &outIds, 1.0);
  EXPECT_EQ((std::vector<uint32_t>{1, 4, 6}), outIds);
  EXPECT_EQ(3.0, out[1].x);

  // Too few identifiers: both outputs unchanged.
  maco::PolylineSimplifyWithIds(zigzag, &out, {1, 2}, &outIds, 0.5);
  EXPECT_EQ(3u, out.size());
  EXPECT_EQ(3u, outIds.size());
}

TEST(CubicBezierTest, EndsAndMiddle) {
  const Vector3f p0(0, 0, 0), p1(8, 0, 8), c0(0, 8, 0), c1(8, 8, 0);
  const Vector3f start = maco::CubicBezier(p0, p1, c0, c1, 0.0f);
  const Vector3f end = maco::CubicBezier(p0, p1, c0, c1, 1.0f);
  const Vector3f middle = maco::CubicBezier(p0, p1, c0, c1, 0.5f);
  EXPECT_EQ(0.0f, start.x);
  EXPECT_EQ(0.0f, start.y);
  EXPECT_EQ(8.0f, end.x);
  EXPECT_EQ(8.0f, end.z);
  // (p0 + 3 c0 + 3 c1 + p1) / 8.
  EXPECT_FLOAT_EQ(4.0f, middle.x);
  EXPECT_FLOAT_EQ(6.0f, middle.y);
  EXPECT_FLOAT_EQ(1.0f, middle.z);
}

bool AllFinite(const std::vector<Vector3d>& points) {
  for (const auto& p : points) {
    if (!isfinite(p.x) || !isfinite(p.y) || !isfinite(p.z)) return false;
  }
  return true;
}

TEST(SmoothPolylineTest, OneSampledCurvePerVertex) {
  const auto square = Points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const auto closed = maco::SmoothPolyline(square, true, 10, 0.5f);
  ASSERT_EQ(44u, closed.size());  // 11 per vertex
  ASSERT_TRUE(AllFinite(closed));
  // Curve k runs from vertex k + 1 to vertex k + 2.
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(square[(k + 1) % 4].x, closed[k * 11].x, 1e-5) << k;
    EXPECT_NEAR(square[(k + 1) % 4].y, closed[k * 11].y, 1e-5) << k;
    EXPECT_NEAR(square[(k + 2) % 4].x, closed[k * 11 + 10].x, 1e-5) << k;
    EXPECT_NEAR(square[(k + 2) % 4].y, closed[k * 11 + 10].y, 1e-5) << k;
  }
  // Between (10, 0) and (10, 10) the curve bulges outward by symmetry.
  EXPECT_NEAR(5.0, closed[5].y, 1e-4);
  EXPECT_GT(closed[5].x, 10.0);

  // An open polyline: one curve per segment from the first to the last point.
  const auto open = maco::SmoothPolyline(Points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}), false, 4, 0.5f);
  ASSERT_EQ(10u, open.size());
  EXPECT_EQ(0.0, open.front().x);
  EXPECT_NEAR(10.0, open.back().y, 1e-5);
  EXPECT_TRUE(AllFinite(open));

  // Coinciding points and zero samples stay finite.
  EXPECT_TRUE(AllFinite(maco::SmoothPolyline(Points({{3, 3, 0}, {3, 3, 0}}), true, 10, 0.5f)));
  EXPECT_EQ(4u, maco::SmoothPolyline(Points({{0, 0, 0}, {1, 0, 0}}), true, 0, 0.5f).size());
  EXPECT_EQ(1u, maco::SmoothPolyline(Points({{1, 2, 3}}), true, 10, 0.5f).size());
}

std::vector<PolylinePoint2d> Flat(std::initializer_list<PolylinePoint2d> list) { return list; }

void ExpectPoints(const std::vector<PolylinePoint2d>& expected, const std::vector<PolylinePoint2d>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(expected[i].x, actual[i].x, 1e-9) << i;
    EXPECT_NEAR(expected[i].y, actual[i].y, 1e-9) << i;
  }
}

TEST(CleanCornersTest, RightAnglesStayAndAClosedLineMeetsInTheMiddle) {
  const auto u = Flat({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  ExpectPoints(u, maco::CleanCorners(u, 2, false, 1.0f));
  ExpectPoints(Flat({{50, 0}, {100, 0}, {100, 100}, {0, 100}, {50, 0}}), maco::CleanCorners(u, 2, true, 1.0f));
  // Fewer than four points come back as given.
  const auto three = Flat({{0, 0}, {1, 0}, {1, 1}});
  ExpectPoints(three, maco::CleanCorners(three, 2, true, 5.0f));
}

TEST(CleanCornersTest, RepeatsAndShortStraightBendsGoFirst) {
  const auto line = Flat({{0, 0}, {10, 0}, {10, 0}, {20, 0}, {30, 0}});
  // The repeat goes; the straight 10 + 10 is not shorter than 2 x 1.
  ExpectPoints(Flat({{0, 0}, {10, 0}, {20, 0}, {30, 0}}), maco::CleanCorners(line, 2, false, 1.0f));
  // With half width 11 the walk erases the repeat, then the bend at
  // (20, 0) that now follows it: three points remain.
  ExpectPoints(Flat({{0, 0}, {10, 0}, {30, 0}}), maco::CleanCorners(line, 2, false, 11.0f));
}

TEST(CleanCornersTest, SharpCornerIsCutOnItsLegs) {
  // The tip at (100, 0) between two nearly opposite legs.
  const auto v = Flat({{0, 0}, {100, 0}, {0, 10}, {-100, 10}});
  const auto out = maco::CleanCorners(v, 2, false, 1.0f);
  ASSERT_EQ(5u, out.size());
  // Both cut points lie at the same distance t from the tip, one per leg.
  const double t1 = hypot(100 - out[1].x, out[1].y);
  const double t2 = hypot(100 - out[2].x, out[2].y);
  EXPECT_NEAR(t1, t2, 1e-9);
  EXPECT_GT(t1, 1.0);
  EXPECT_LT(t1 + 1.0, 100.0);
  EXPECT_DOUBLE_EQ(0.0, out[1].y);
  EXPECT_NEAR(10.0 / hypot(100, 10), out[2].y / t2, 1e-9);
  EXPECT_EQ(-100.0, out.back().x);
}

TEST(FitPolylineTest, OutlinesOfRings) {
  // Three points or fewer come back unchanged.
  const auto triangle = Points({{0, 0, 1}, {10, 0, 1}, {0, 10, 1}});
  const auto same = maco::FitPolyline(triangle, 2, true, 10, 1.0f, 0.5f, 0.5f);
  ASSERT_EQ(3u, same.size());
  EXPECT_EQ(1.0, same[2].z);

  // A ring too small for its width collapses and comes back empty.
  const auto tiny = Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  EXPECT_TRUE(maco::FitPolyline(tiny, 2, true, 10, 50.0f, 0.5f, 0.5f).empty());

  // A circle of 40 points: a smooth, flat outline near the circle (inside
  // it by at most the sagitta of the simplified chords).
  std::vector<Vector3d> circle;
  for (int i = 0; i < 40; ++i) {
    const double a = i * 2.0 * M_PI / 40.0;
    circle.emplace_back(1000 + 100 * cos(a), 2000 + 100 * sin(a), 9);
  }
  for (int32_t side : {0, 1, 2}) {
    const auto outline = maco::FitPolyline(circle, side, true, 10, 2.0f, 0.5f, 0.5f);
    ASSERT_GT(outline.size(), 2u) << side;
    ASSERT_TRUE(AllFinite(outline)) << side;
    // A closed outline ends where it starts.
    EXPECT_DOUBLE_EQ(outline.front().x, outline.back().x) << side;
    EXPECT_DOUBLE_EQ(outline.front().y, outline.back().y) << side;
    for (const auto& p : outline) {
      EXPECT_EQ(0.0, p.z);
      const double r = hypot(p.x - 1000, p.y - 2000);
      EXPECT_GT(r, 90.0) << side;
      EXPECT_LT(r, 101.0) << side;
    }
  }
}

}  // namespace
