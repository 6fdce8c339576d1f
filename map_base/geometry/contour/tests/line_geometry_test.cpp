#include "map_base/geometry/contour/line_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using maco::LineGeometry;
using maco::LineGeometry2D;
using maco::LineGeometry3D;

void ExpectEmptyBounds(const LineGeometry& g) {
  EXPECT_EQ(2147483647.0, g.GetBounds().minX);
  EXPECT_EQ(2147483647.0, g.GetBounds().minY);
  EXPECT_EQ(-2147483647.0, g.GetBounds().maxX);
  EXPECT_EQ(-2147483647.0, g.GetBounds().maxY);
}

TEST(LineGeometryTest, BoundsAreEmptyAfterConstructionAndAfterClear) {
  LineGeometry2D g(8);
  ExpectEmptyBounds(g);
  ASSERT_EQ(1, g.BeginContour(-3, 4));
  ASSERT_EQ(1, g.AddPoint(5, -2));
  EXPECT_EQ(-3.0, g.GetBounds().minX);
  EXPECT_EQ(-2.0, g.GetBounds().minY);
  EXPECT_EQ(5.0, g.GetBounds().maxX);
  EXPECT_EQ(4.0, g.GetBounds().maxY);
  g.Clear();
  ExpectEmptyBounds(g);
  EXPECT_EQ(0u, g.PointCount());
  EXPECT_EQ(0u, g.ContourCount());
}

TEST(LineGeometryTest, RefusedPointsLeaveTheGeometryUnchanged) {
  LineGeometry3D g(8);
  // No contour yet.
  EXPECT_EQ(0, g.AddPoint(1, 2, 3));
  EXPECT_EQ(0u, g.PointCount());

  ASSERT_EQ(1, g.BeginContour(1, 2, 3));
  // Within 1e-6 on every axis: the same point.
  EXPECT_EQ(0, g.AddPoint(1.0000005f, 2, 3));
  EXPECT_EQ(1u, g.PointCount());
  // 2e-6 apart in z only is a new point in 3D.
  EXPECT_EQ(1, g.AddPoint(1, 2, 3.000002f));
  EXPECT_EQ(2u, g.PointCount());

  // A 2D geometry ignores z, so the same point in x and y is refused.
  LineGeometry2D flat(4);
  ASSERT_EQ(1, flat.BeginContour(1, 2));
  EXPECT_EQ(0, flat.AddPoint(1, 2, 5));
}

TEST(LineGeometryTest, LockedGeometryAcceptsNothingAndClearKeepsTheLock) {
  LineGeometry2D g(4);
  ASSERT_EQ(1, g.BeginContour(0, 0));
  g.SetLocked(true);
  EXPECT_EQ(0, g.AddPoint(1, 1));
  EXPECT_EQ(0, g.BeginContour(2, 2));
  EXPECT_EQ(1u, g.PointCount());
  g.Clear();
  EXPECT_TRUE(g.Locked());
  EXPECT_EQ(0, g.BeginContour(2, 2));
  g.SetLocked(false);
  EXPECT_EQ(1, g.BeginContour(2, 2));
}

TEST(LineGeometryTest, LongSegmentIsSplitIntoEqualPieces) {
  LineGeometry2D g(4);
  g.SetTrackLengths(true);
  g.SetMaxSegmentLength(10.0f);
  ASSERT_EQ(1, g.BeginContour(0, 0));
  // 25 at most 10 apart: trunc(2.5) = 2, so points at 1/3, 2/3 and the end.
  ASSERT_EQ(1, g.AddPoint(25, 0));
  ASSERT_EQ(4u, g.PointCount());
  EXPECT_EQ(4u, g.ContourPointCount(0));
  const float expectedX[] = {0.0f, 25.0f / 3.0f, 50.0f / 3.0f, 25.0f};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(expectedX[i], g.Point(i).x, 1e-4) << i;
    EXPECT_EQ(0.0f, g.Point(i).y) << i;
  }
  EXPECT_EQ(25.0f, g.Point(3).x);  // the end point is the given one
  EXPECT_EQ(0.0f, g.SegmentLength(0));
  for (uint32_t i = 1; i < 4; ++i) EXPECT_NEAR(25.0f / 3.0f, g.SegmentLength(i), 1e-5) << i;
  EXPECT_NEAR(25.0f, g.ContourLength(0), 1e-4);
  EXPECT_EQ(25.0, g.GetBounds().maxX);

  // A segment of exactly the maximum is not split.
  ASSERT_EQ(1, g.AddPoint(25, 10));
  EXPECT_EQ(5u, g.PointCount());
}

TEST(LineGeometryTest, SplittingIsOffAtOrBelowTheMinimumLength) {
  for (float max : {0.0f, 1e-5f, 1e-4f}) {
    LineGeometry3D g(4);
    g.SetMaxSegmentLength(max);
    ASSERT_EQ(1, g.BeginContour(0, 0, 0));
    ASSERT_EQ(1, g.AddPoint(100, 0, 0));
    EXPECT_EQ(2u, g.PointCount()) << max;
  }
}

TEST(LineGeometryTest, SplitOfAnEndlessSegmentIsRefused) {
  LineGeometry2D g(4);
  g.SetMaxSegmentLength(0.001f);
  ASSERT_EQ(1, g.BeginContour(0, 0));
  // Millions of pieces: refused instead of filling memory.
  EXPECT_EQ(0, g.AddPoint(1e7f, 0));
  EXPECT_EQ(0, g.AddPoint(1e38f, 1e38f));
  EXPECT_EQ(1u, g.PointCount());
  EXPECT_EQ(4u, g.PointCapacity());
}

TEST(LineGeometryTest, GrowthKeepsEveryContourReadable) {
  LineGeometry g(2, 128, true);
  g.SetTrackLengths(true);
  // Three contours (one more than the capacity), 129 points in all.
  ASSERT_EQ(1, g.BeginContour(0, 0));
  for (int i = 1; i < 50; ++i) ASSERT_EQ(1, g.AddPoint(static_cast<float>(i), 0));
  ASSERT_EQ(1, g.BeginContour(0, 1000));
  for (int i = 1; i < 40; ++i) ASSERT_EQ(1, g.AddPoint(static_cast<float>(i), 1000));
  ASSERT_EQ(1, g.BeginContour(0, 2000));
  for (int i = 1; i < 38; ++i) ASSERT_EQ(1, g.AddPoint(static_cast<float>(i), 2000));
  EXPECT_EQ(128u, g.PointCount());
  EXPECT_EQ(128u, g.PointCapacity());
  ASSERT_EQ(1, g.AddPoint(38, 2000));  // the 129th point
  EXPECT_EQ(129u, g.PointCount());
  EXPECT_EQ(256u, g.PointCapacity());
  EXPECT_EQ(4u, g.ContourCapacity());

  const uint32_t counts[] = {50, 40, 39};
  const float ys[] = {0, 1000, 2000};
  uint32_t first = 0;
  for (uint32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(counts[c], g.ContourPointCount(c));
    EXPECT_EQ(first, g.ContourFirstPoint(c));
    const float* p = g.ContourPoints(c);
    ASSERT_NE(nullptr, p);
    for (uint32_t i = 0; i < counts[c]; ++i) {
      EXPECT_EQ(static_cast<float>(i), p[2 * i]) << c << "/" << i;
      EXPECT_EQ(ys[c], p[2 * i + 1]) << c << "/" << i;
    }
    EXPECT_FLOAT_EQ(static_cast<float>(counts[c] - 1), g.ContourLength(c)) << c;
    first += counts[c];
  }
  EXPECT_EQ(nullptr, g.ContourPoints(3));
}

TEST(LineGeometryTest, LengthsOfAContourBegunAfterGrowthAreRecorded) {
  // The second contour is begun within the original contour capacity but
  // after the points grew; its segment lengths must land in storage.
  LineGeometry g(2, 4, true);
  g.SetTrackLengths(true);
  ASSERT_EQ(1, g.BeginContour(0, 0));
  for (int i = 1; i < 6; ++i) ASSERT_EQ(1, g.AddPoint(static_cast<float>(i), 0));
  ASSERT_EQ(1, g.BeginContour(0, 10));
  ASSERT_EQ(1, g.AddPoint(3, 14));
  EXPECT_EQ(5.0f, g.SegmentLength(7));
  EXPECT_EQ(5.0f, g.ContourLength(1));
  EXPECT_EQ(5.0f, g.ContourLength(0));
}

TEST(LineGeometryTest, RemoveLastPointTakesItsLengthAlong) {
  LineGeometry2D g(4);
  g.RemoveLastPoint();  // nothing to remove
  EXPECT_EQ(0u, g.PointCount());

  g.SetTrackLengths(true);
  ASSERT_EQ(1, g.BeginContour(0, 0));
  ASSERT_EQ(1, g.AddPoint(3, 4));
  ASSERT_EQ(1, g.AddPoint(3, 10));
  EXPECT_EQ(11.0f, g.ContourLength(0));
  g.RemoveLastPoint();
  EXPECT_EQ(2u, g.PointCount());
  EXPECT_EQ(5.0f, g.ContourLength(0));
  ASSERT_EQ(1, g.AddPoint(3, 5));
  EXPECT_EQ(6.0f, g.ContourLength(0));

  // A contour that loses its only point goes with it.
  ASSERT_EQ(1, g.BeginContour(50, 50));
  EXPECT_EQ(2u, g.ContourCount());
  g.RemoveLastPoint();
  EXPECT_EQ(1u, g.ContourCount());
  EXPECT_EQ(3u, g.PointCount());
}

TEST(LineGeometryTest, CopiesChangeThePointSize) {
  LineGeometry g(2, 4, false);
  g.SetTrackLengths(true);
  ASSERT_EQ(1, g.BeginContour(1, 2, 3));
  ASSERT_EQ(1, g.AddPoint(4, 6, 3));
  ASSERT_EQ(1, g.BeginContour(7, 8, 9));

  auto same = g.Clone();
  ASSERT_EQ(3u, same->Stride());
  EXPECT_EQ(3u, same->PointCount());
  EXPECT_EQ(9.0f, same->Point(2).z);
  EXPECT_EQ(5.0f, same->ContourLength(0));
  EXPECT_EQ(5.0f, same->SegmentLength(1));

  auto flat = g.CopyWithStride(2);
  ASSERT_TRUE(flat->Is2D());
  ASSERT_EQ(2u, flat->ContourCount());
  EXPECT_EQ(7.0f, flat->ContourPoints(1)[0]);
  EXPECT_EQ(8.0f, flat->ContourPoints(1)[1]);
  EXPECT_EQ(g.GetBounds().maxY, flat->GetBounds().maxY);

  auto wide = flat->CopyWithStride(3);
  EXPECT_EQ(0.0f, wide->Point(2).z);
  EXPECT_EQ(7.0f, wide->Point(2).x);

  // Appending to a copy grows it first, and even an empty copy can grow.
  EXPECT_EQ(1, wide->AddPoint(20, 20, 20));
  EXPECT_EQ(4u, wide->PointCount());
  LineGeometry2D empty(0);
  auto emptyCopy = empty.Clone();
  EXPECT_EQ(1, emptyCopy->BeginContour(1, 1));
  EXPECT_EQ(1, emptyCopy->AddPoint(2, 2));
}

TEST(LineGeometryTest, ExportPointsWritesAtTheGivenStep) {
  LineGeometry2D g(4);
  ASSERT_EQ(1, g.BeginContour(1, 2));
  ASSERT_EQ(1, g.AddPoint(3, 4));
  std::vector<float> out(8, -1.0f);
  // 17 bytes round down to 16: four floats per point.
  ASSERT_TRUE(g.ExportPoints(out.data(), out.size() * sizeof(float), 17));
  const std::vector<float> expected = {1, 2, -1, -1, 3, 4, -1, -1};
  EXPECT_EQ(expected, out);
  // Too short a step, or too small a buffer, writes nothing.
  EXPECT_FALSE(g.ExportPoints(out.data(), out.size() * sizeof(float), 7));
  EXPECT_FALSE(g.ExportPoints(out.data(), 5 * sizeof(float), 16));
  EXPECT_EQ(expected, out);
}

}  // namespace
