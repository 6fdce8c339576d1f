/*
 * Pins down the planar hit tests on small shapes whose answers can be worked out by hand. The
 * cases climb from rectangles through points and segments to whole polygons, as the later tests
 * build on the earlier ones. Integer, float and double operands are mixed on purpose, because one
 * template serves them all and picks the type it calculates in. Several shapes are chosen so that
 * a single stage, such as the box check, a corner or an edge crossing, decides the result.
 */
#include "labels/geometry/polygon_tests.h"

#include <gtest/gtest.h>

#include "render/math/math.h"
#include "render/math/rectd.h"

namespace {

using veld::PlanePointD;
using veld::PlanePointF;
using veld::PlanePointI;
using veld::PlaneRectF;
using veld::PlaneRectI;

TEST(PolygonTestsTest, RectanglesSharingAnEdgeDoNotOverlapInAnyCoordinateType) {
  const PlaneRectI ai{0, 0, 10, 10};
  const PlaneRectI bi{10, 0, 20, 10};
  const PlaneRectF af{0, 0, 10, 10};
  const PlaneRectF bf{0, 10, 10, 20};
  const vitrel::Rectd ad{0, 0, 10, 10};
  const vitrel::Rectd bd{10, 10, 20, 20};
  EXPECT_FALSE(veld::RectsOverlap(ai, bi));
  EXPECT_FALSE(veld::RectsOverlap(af, bf));
  // These two share just the corner (10, 10), which strict comparison rejects like a shared edge.
  EXPECT_FALSE(veld::RectsOverlap(ad, bd));
  EXPECT_FALSE(veld::RectsOverlap(ad, bi));
  EXPECT_FALSE(veld::RectsOverlap(ad, bf));
  // A sliver more overlaps.
  EXPECT_TRUE(veld::RectsOverlap(vitrel::Rectd{0, 0, 10.001, 10}, bi));
  EXPECT_TRUE(veld::RectsOverlap(af, PlaneRectF{9.5f, 9.5f, 20, 20}));
}

TEST(PolygonTestsTest, ContainmentClassIsInclusiveBothWays) {
  const vitrel::Rectd outer{0, 0, 10, 10};
  // Equal rectangles contain each other; the first operand is tried first, so its answer wins.
  EXPECT_EQ(veld::RectContainment(outer, PlaneRectI{0, 0, 10, 10}), veld::kRectFirstContainsSecond);
  EXPECT_EQ(veld::RectContainment(outer, PlaneRectI{2, 2, 5, 5}), veld::kRectFirstContainsSecond);
  EXPECT_EQ(veld::RectContainment(PlaneRectF{2, 2, 5, 5}, outer), veld::kRectSecondContainsFirst);
  EXPECT_EQ(veld::RectContainment(outer, PlaneRectI{5, 5, 15, 15}), veld::kRectContainsNone);
}

TEST(PolygonTestsTest, EmptyPolygonHasTheEmptyBoxAndMeetsNothing) {
  const PlanePointI* noInts = nullptr;
  const PlaneRectI bi = veld::BoundingBox(noInts, 4);
  EXPECT_EQ(bi.minX, 2147483647);
  // The lower bound is the negated maximum, not the smallest int32_t, so the box is symmetric
  // about 0.
  EXPECT_EQ(bi.maxY, -2147483647);
  const PlanePointF quad[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The array is valid here, so the count alone must lead to the empty box.
  const PlaneRectF bf = veld::BoundingBox(quad, 0);
  EXPECT_EQ(bf.minX, 2147483648.0f);
  EXPECT_EQ(bf.maxX, -2147483648.0f);
  const PlanePointD* noDoubles = nullptr;
  EXPECT_EQ(veld::BoundingBox(noDoubles, 0).minX, 2147483647.0);
  // The empty box is inside out: its minX of 2147483648 is not below 1e9, so the overlap test
  // fails without a special case.
  EXPECT_FALSE(veld::RectsOverlap(bf, PlaneRectF{-1e9f, -1e9f, 1e9f, 1e9f}));
  EXPECT_FALSE(veld::PolygonIntersectsRect(quad, 0, PlaneRectF{-10, -10, 10, 10}));
  EXPECT_FALSE(veld::PolygonsIntersect(quad, 0, quad, 4));
  const PlaneRectF box = veld::BoundingBox(quad, 4);
  EXPECT_EQ(box.minX, 0.0f);
  EXPECT_EQ(box.maxY, 1.0f);
}

TEST(PolygonTestsTest, PointInRectangleIsInclusiveWithTheCallersTolerance) {
  const PlaneRectF r{0, 0, 10, 10};
  EXPECT_TRUE(veld::PointInRect(r, 10.0f, 5.0f, 0.0));
  EXPECT_TRUE(veld::PointInRect(r, 0.0f, 0.0f, 0.0));
  EXPECT_FALSE(veld::PointInRect(r, 10.5f, 5.0f, 0.0));
  // The limit is 1 + 1e-7: an excess of 5e-8 passes and 5e-7 does not. The double operands make
  // the sum run in double; in float the smaller excess would round away.
  EXPECT_TRUE(veld::PointInRect(vitrel::Rectd{0, 0, 1, 1}, 1.0 + 5e-8, 0.5f, veld::kPolygonPointTolerance));
  EXPECT_FALSE(veld::PointInRect(vitrel::Rectd{0, 0, 1, 1}, 1.0 + 5e-7, 0.5f, veld::kPolygonPointTolerance));
  EXPECT_TRUE(veld::PointInRect(PlaneRectI{0, 0, 10, 10}, 10, 10, 0.0));
}

TEST(PolygonTestsTest, PointInPolygonFollowsTheEvenOddRule) {
  // A concave "U": its notch is outside.
  const PlanePointF u[8] = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
  // Crossings left of the point decide. At (15, 20) the sides at x 0 and 10 make two, so the notch
  // is outside; at (25, 20) the side at 20 makes three, inside.
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {{5, 5, true}, {25, 20, true}, {15, 20, false}, {15, 5, true}, {35, 5, false}, {-1, 5, false}};
  const PlaneRectF box = veld::BoundingBox(u, 8);
  for (const Case& c : cases) {
    EXPECT_EQ(veld::PointInPolygon(u, 8, c.x, c.y), c.inside) << c.x << "," << c.y;
    // The box may only reject early, never change an answer: (35, 5) falls outside it, while (15,
    // 20) lies within and still needs the crossing count.
    EXPECT_EQ(veld::PointInPolygon(u, 8, static_cast<double>(c.x), static_cast<double>(c.y), &box), c.inside);
  }
  const PlanePointI square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(veld::PointInPolygon(square, 4, 5.0, 5.0));
  EXPECT_FALSE(veld::PointInPolygon(square, 4, 15.0, 5.0));
}

// In the passing case below, (6, 0) and (10, 3) lie on the same side of the diagonal. Their side
// values are 60 and -70, one being negated, and the negative product rules out a meeting.
TEST(PolygonTestsTest, SegmentsMeetAtEndsAndCrossingsGiveThePoint) {
  PlanePointD at{-1, -1};
  // Crossing.
  EXPECT_TRUE(
      veld::SegmentsIntersect(PlanePointF{0, 0}, PlanePointF{10, 10}, PlanePointF{0, 10}, PlanePointF{10, 0}, &at));
  // The divisor is -200 and the numerator -100, so t is 0.5, halfway from (0, 0) to (10, 10).
  EXPECT_NEAR(at.x, 5.0, 1e-6);
  EXPECT_NEAR(at.y, 5.0, 1e-6);
  // Touching at one end.
  EXPECT_TRUE(veld::SegmentsIntersect(PlanePointI{0, 0}, PlanePointI{10, 0}, PlanePointD{10, 0}, PlanePointD{10, 5}));
  // Collinear and overlapping: they meet, no point is written.
  at = PlanePointD{-1, -1};
  EXPECT_TRUE(
      veld::SegmentsIntersect(PlanePointF{0, 0}, PlanePointF{10, 0}, PlanePointF{5, 0}, PlanePointF{15, 0}, &at));
  // All side products are 0, so nothing rejects the pair, but the divisor is 0 too and the call
  // returns before writing.
  EXPECT_EQ(at.x, -1.0);
  // Boxes overlap but the segments pass each other.
  EXPECT_FALSE(veld::SegmentsIntersect(PlanePointF{0, 0}, PlanePointF{10, 10}, PlanePointF{6, 0}, PlanePointF{10, 3}));
  // Disjoint boxes.
  EXPECT_FALSE(veld::SegmentsIntersect(PlanePointF{0, 0}, PlanePointF{1, 1}, PlanePointF{2, 2}, PlanePointF{3, 3}));
}

TEST(PolygonTestsTest, QuadrilateralAndRectangleIntersectWhicheverHoldsTheOther) {
  const PlanePointF smallQuad[4] = {{4, 4}, {6, 4}, {6, 6}, {4, 6}};
  const PlanePointF bigQuad[4] = {{-10, 0}, {5, -10}, {20, 5}, {5, 20}};
  const PlaneRectF rect{0, 0, 10, 10};
  // The rectangle holds the quad's whole box, which settles it before any corner or edge is tried.
  EXPECT_TRUE(veld::PolygonIntersectsRect(smallQuad, 4, rect));
  // Here the rectangle lies wholly inside the quad and no edges cross, so only the corner test can
  // find it.
  EXPECT_TRUE(veld::PolygonIntersectsRect(bigQuad, 4, rect));
  // The double polygon member.
  const PlanePointD crossing[4] = {{-5, 5}, {15, 5}, {15, 6}, {-5, 6}};
  // The strip's vertices lie outside the rectangle and the rectangle's corners outside the strip;
  // crossing edges alone give the hit.
  EXPECT_TRUE(veld::PolygonIntersectsRect(crossing, 4, rect));
  const PlanePointF far[3] = {{30, 30}, {40, 30}, {40, 40}};
  EXPECT_FALSE(veld::PolygonIntersectsRect(far, 3, rect));
  // A triangle whose box overlaps the rectangle but which stays clear of it.
  const PlanePointF diagonal[3] = {{9, 20}, {20, 9}, {20, 20}};
  // The slanted side runs along x + y = 29, and the nearest corner (14, 14) reaches 28.
  EXPECT_FALSE(veld::PolygonIntersectsRect(diagonal, 3, PlaneRectF{0, 0, 14, 14}));
}

TEST(PolygonTestsTest, PolygonsIntersectByVerticesOrEdgesAndTheLastMatchingQuadIsReported) {
  const PlanePointF a[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const PlanePointF inside[4] = {{2, 2}, {3, 2}, {3, 3}, {2, 3}};
  const PlanePointF cross[4] = {{-5, 4}, {15, 4}, {15, 6}, {-5, 6}};
  const PlanePointF apart[4] = {{20, 20}, {30, 20}, {30, 30}, {20, 30}};
  const PlanePointD notch[3] = {{11, 9}, {20, 0}, {20, 9}};
  EXPECT_TRUE(veld::PolygonsIntersect(a, 4, inside, 4));
  // Swapping the operands matters: the small quad's vertices are now found by the second vertex
  // loop instead of the first.
  EXPECT_TRUE(veld::PolygonsIntersect(inside, 4, a, 4));
  EXPECT_TRUE(veld::PolygonsIntersect(a, 4, cross, 4));
  EXPECT_FALSE(veld::PolygonsIntersect(a, 4, apart, 4));
  // The boxes already part these, x 11 against 10, with double and float points mixed.
  EXPECT_FALSE(veld::PolygonsIntersect(notch, 3, a, 4));

  // Three quads of four points, back to back, as the stride of AnyPolygonIntersects requires.
  PlanePointF quads[12];
  for (int i = 0; i < 4; ++i) {
    quads[i] = inside[i];
    quads[4 + i] = apart[i];
    quads[8 + i] = cross[i];
  }
  // Quads 0 and 2 both meet the square; the walk starts at the end, so 2 is reported. With a count
  // of 2 it passes over quad 1 and reaches 0.
  EXPECT_EQ(veld::AnyPolygonIntersects(quads, 3, a, 4), 2);
  EXPECT_EQ(veld::AnyPolygonIntersects(quads, 2, a, 4), 0);
  EXPECT_EQ(veld::AnyPolygonIntersects(quads + 4, 1, a, 4), veld::kNoPolygonIntersects);
}

}  // namespace
