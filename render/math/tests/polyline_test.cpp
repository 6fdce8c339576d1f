#include "render/math/polyline.h"

#include <gtest/gtest.h>
#include <math.h>

namespace vitrel {
namespace {

// Three segments of length 1, 2 and 3 along x.
Polyline3d Straight() { return {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {6, 0, 0}}; }

TEST(PolylinePositionTest, AdvanceForwardAndBackward) {
  const Polyline3d line = Straight();
  struct Case {
    PolylinePosition start;
    double distance;
    int32_t answer;
    int32_t index;
    double fraction;
  } cases[] = {
      {{0, 0.0}, 0.0005, PolylinePosition::kAdvanceMoved, 0, 0.0},  // below the threshold
      {{0, 0.0}, -0.0005, PolylinePosition::kAdvanceMoved, 0, 0.0},
      {{0, 0.0}, 0.5, PolylinePosition::kAdvanceMoved, 0, 0.5},
      {{0, 0.5}, 0.5, PolylinePosition::kAdvanceMoved, 1, 0.0},  // lands on a vertex: next segment
      {{0, 0.0}, 2.0, PolylinePosition::kAdvanceMoved, 1, 0.5},
      {{1, 0.5}, 100.0, PolylinePosition::kAdvanceEndReached, 2, 1.0},
      {{2, 0.5}, -2.5, PolylinePosition::kAdvanceMoved, 1, 0.5},
      {{2, 0.5}, -100.0, PolylinePosition::kAdvanceStartReached, 0, 0.0},
      {{5, 0.0}, 1.0, PolylinePosition::kAdvanceInvalid, 5, 0.0},
      {{-1, 0.0}, 1.0, PolylinePosition::kAdvanceInvalid, -1, 0.0},
  };
  for (const Case& c : cases) {
    PolylinePosition p = c.start;
    EXPECT_EQ(p.Advance(line, c.distance), c.answer)
        << c.start.index << "+" << c.start.fraction << " by " << c.distance;
    EXPECT_EQ(p.index, c.index) << c.distance;
    EXPECT_NEAR(p.fraction, c.fraction, 1e-12) << c.distance;
  }
}

TEST(PolylinePositionTest, AdvanceSkipsZeroLengthSegments) {
  const Polyline3d line = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  PolylinePosition p(0, 0.5);
  EXPECT_EQ(p.Advance(line, 1.0), PolylinePosition::kAdvanceMoved);
  EXPECT_EQ(p.index, 2);
  EXPECT_NEAR(p.fraction, 0.5, 1e-12);
  EXPECT_EQ(p.Advance(line, -1.0), PolylinePosition::kAdvanceMoved);
  EXPECT_EQ(p.index, 0);
  EXPECT_NEAR(p.fraction, 0.5, 1e-12);
}

TEST(PolylinePositionTest, NormalizeCompareAndPoints) {
  const Polyline3d line = Straight();
  PolylinePosition end_of_first(0, 1.0 - 1e-9);
  EXPECT_TRUE(end_of_first.Normalize(line));
  EXPECT_EQ(end_of_first.index, 1);
  EXPECT_EQ(end_of_first.fraction, 0.0);
  PolylinePosition last_point(3, 0.0);
  EXPECT_FALSE(last_point.IsValid(line));
  EXPECT_EQ(last_point.GetPoint(line).x, 6.0);
  EXPECT_TRUE(last_point.Normalize(line));
  EXPECT_EQ(last_point.index, 2);
  EXPECT_EQ(last_point.fraction, 1.0);
  PolylinePosition last_segment_end(2, 1.0);
  EXPECT_FALSE(last_segment_end.Normalize(line));  // the last segment has no next one

  EXPECT_TRUE(PolylinePosition(0, 0.999995).Equals(PolylinePosition(1, 0.0)));
  EXPECT_TRUE(PolylinePosition(1, 0.0).Equals(PolylinePosition(0, 0.999995)));
  EXPECT_FALSE(PolylinePosition(0, 0.9).Equals(PolylinePosition(1, 0.0)));
  EXPECT_FALSE(PolylinePosition(0, 0.999995).Equals(PolylinePosition(2, 0.0)));
  EXPECT_TRUE(PolylinePosition(0, 0.5).Less(PolylinePosition(1, 0.1)));
  EXPECT_TRUE(PolylinePosition(1, 0.5).Greater(PolylinePosition(1, 0.1)));

  EXPECT_EQ(PolylinePosition(1, 0.25).GetPoint(line).x, 1.5);
  const Vector3d off = PolylinePosition(7, 0.5).GetPoint(line);
  EXPECT_EQ(off.x, 0.0);
  EXPECT_EQ(off.y, 0.0);
}

TEST(PolylineTest, ExtractSubPolyline) {
  const Polyline3d line = Straight();
  Polyline3d out = {{9, 9, 9}};
  ExtractSubPolyline(PolylinePosition(0, 0.5), PolylinePosition(2, 0.5), line, &out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].x, 0.5);
  EXPECT_EQ(out[1].x, 1.0);
  EXPECT_EQ(out[2].x, 3.0);
  EXPECT_EQ(out[3].x, 4.5);

  ExtractSubPolyline(PolylinePosition(), PolylinePosition(), line, &out);
  ASSERT_EQ(out.size(), 4u);  // unset ends: the whole polyline
  EXPECT_EQ(out[0].x, 0.0);
  EXPECT_EQ(out[3].x, 6.0);

  // A start at the end of its segment and an end at the start of its
  // segment add no interpolated point of their own.
  ExtractSubPolyline(PolylinePosition(0, 0.9999995), PolylinePosition(2, 0.0), line, &out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].x, 1.0);
  EXPECT_EQ(out[1].x, 3.0);

  ExtractSubPolyline(PolylinePosition(0, 0.0), PolylinePosition(9, 0.5), line, &out);
  EXPECT_TRUE(out.empty());
}

TEST(PolylineTest, ProjectPointOnPolyline) {
  const Polyline3d line = Straight();
  PolylinePosition position;
  double distance = -1.0;
  Vector3d p = ProjectPointOnPolyline({2.0, 1.0, 0.0}, line, &position, &distance);
  EXPECT_EQ(p.x, 2.0);
  EXPECT_EQ(position.index, 1);
  EXPECT_NEAR(position.fraction, 0.5, 1e-12);
  EXPECT_NEAR(distance, 1.0, 1e-12);

  // Past the end: clamped to the last point.
  p = ProjectPointOnPolyline({8.0, 0.0, 0.0}, line, &position, &distance);
  EXPECT_EQ(p.x, 6.0);
  EXPECT_EQ(position.index, 2);
  EXPECT_EQ(position.fraction, 1.0);
  EXPECT_NEAR(distance, 2.0, 1e-12);

  // Equally near to two segments: the earlier wins, and the position at
  // the end of it is normalised to the start of the next.
  p = ProjectPointOnPolyline({1.0, 1.0, 0.0}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, &position, &distance);
  EXPECT_EQ(position.index, 1);
  EXPECT_EQ(position.fraction, 0.0);

  // Every segment of zero length: the first point.
  const Polyline3d collapsed = {{5, 5, 0}, {5, 5, 0}, {5, 5, 0}};
  p = ProjectPointOnPolyline({0.0, 0.0, 0.0}, collapsed, &position, &distance);
  EXPECT_EQ(p.x, 5.0);
  EXPECT_EQ(position.index, 0);
  EXPECT_NEAR(distance, sqrt(50.0), 1e-12);

  p = ProjectPointOnPolyline({3.0, 4.0, 0.0}, {{0, 0, 0}}, &position, &distance);
  EXPECT_EQ(p.x, 0.0);
  EXPECT_NEAR(distance, 5.0, 1e-12);
}

TEST(PolylineTest, Normals2D) {
  Polyline3d out;
  PolylineNormals2D({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {1, 1, 5}}, &out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_NEAR(out[0].x, 0.0, 1e-12);  // right of +x is -y
  EXPECT_NEAR(out[0].y, -1.0, 1e-12);
  EXPECT_NEAR(out[1].x, sqrt(0.5), 1e-12);  // the corner: mean of -y and +x
  EXPECT_NEAR(out[1].y, -sqrt(0.5), 1e-12);
  EXPECT_EQ(out[1].z, 0.0);
  // The zero-length last segment adds nothing: the point keeps its one
  // segment's normal.
  EXPECT_NEAR(out[2].x, 1.0, 1e-12);
  EXPECT_NEAR(out[3].x, 0.0, 1e-12);
  EXPECT_NEAR(out[3].y, 0.0, 1e-12);
}

TEST(GaussianKernelTest, InitAndSmooth) {
  GaussianKernel kernel;
  kernel.Init(-1.0f);
  EXPECT_EQ(kernel.length, 0);

  kernel.Init(2.0f);
  EXPECT_EQ(kernel.length, 11);
  EXPECT_EQ(kernel.half_width, 5);
  float sum = 0.0f;
  for (float w : kernel.weights) sum += w;
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  EXPECT_NEAR(kernel.weights[6] / kernel.weights[5], expf(-0.25f), 1e-6f);

  Polyline3d out;
  const Polyline3d five = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  EXPECT_FALSE(kernel.Smooth(&out, five));  // half width 5 needs six points
  EXPECT_FALSE(kernel.Smooth(&out, {{0, 0, 0}}));

  // A straight, evenly spaced line is its own smoothing (point reflection
  // continues it past both ends); a corner is rounded off.
  Polyline3d straight;
  for (int i = 0; i < 12; ++i) straight.push_back({static_cast<double>(i), 2.0 * i, 0.0});
  ASSERT_TRUE(kernel.Smooth(&out, straight));
  ASSERT_EQ(out.size(), straight.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_NEAR(out[i].x, straight[i].x, 1e-5) << i;
    EXPECT_NEAR(out[i].y, straight[i].y, 1e-5) << i;
  }
  Polyline3d corner;
  for (int i = 0; i <= 6; ++i) corner.push_back({static_cast<double>(i), 0.0, 0.0});
  for (int i = 1; i <= 6; ++i) corner.push_back({6.0, static_cast<double>(i), 0.0});
  ASSERT_TRUE(kernel.Smooth(&out, corner));
  EXPECT_LT(out[6].x, 6.0 - 0.1);
  EXPECT_GT(out[6].y, 0.1);
}

// The smoothing against a direct weighted sum with point reflection at both
// ends, for kernels of half width 3 and 5 on an uneven line; and the
// refusals at the half width.
TEST(GaussianKernelTest, SmoothingIsTheReflectedWeightedSum) {
  const Polyline3d line = {{0, 0, 0}, {3, 1, 2}, {4, 5, 1}, {9, 4, 0}, {10, 10, 3}, {14, 9, 1}, {15, 15, 0}};
  const int32_t n = static_cast<int32_t>(line.size());
  for (float sigma : {0.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(sigma);
    GaussianKernel kernel;
    kernel.Init(sigma);
    const int32_t h = static_cast<int32_t>(sigma) + 3;
    ASSERT_EQ(kernel.half_width, h);
    // exp(-i^2 / sigma^2), normalised; sigma 0 keeps only the centre.
    std::vector<double> w(static_cast<size_t>(2 * h + 1));
    double total = 0.0;
    for (int32_t i = -h; i <= h; ++i) {
      w[static_cast<size_t>(i + h)] = i == 0 ? 1.0 : (sigma > 0.0f ? exp(-double(i * i) / (sigma * sigma)) : 0.0);
      total += w[static_cast<size_t>(i + h)];
    }
    Polyline3d out;
    if (h >= n) {
      EXPECT_FALSE(kernel.Smooth(&out, line));
      continue;
    }
    ASSERT_TRUE(kernel.Smooth(&out, line));
    ASSERT_EQ(out.size(), line.size());
    for (int32_t i = 0; i < n; ++i) {
      Vector3d want;
      for (int32_t k = -h; k <= h; ++k) {
        const int32_t j = i + k;
        const Vector3d p = j < 0 ? line[0] * 2.0 - line[static_cast<size_t>(-j)]
                           : j >= n
                               ? line[static_cast<size_t>(n - 1)] * 2.0 - line[static_cast<size_t>(2 * (n - 1) - j)]
                               : line[static_cast<size_t>(j)];
        want = want + p * (w[static_cast<size_t>(k + h)] / total);
      }
      EXPECT_NEAR(out[static_cast<size_t>(i)].x, want.x, 1e-5) << i;
      EXPECT_NEAR(out[static_cast<size_t>(i)].y, want.y, 1e-5) << i;
      EXPECT_NEAR(out[static_cast<size_t>(i)].z, want.z, 1e-5) << i;
    }
  }
  // Half width 5: six points are the fewest it takes.
  GaussianKernel kernel;
  kernel.Init(2.0f);
  Polyline3d out;
  EXPECT_FALSE(kernel.Smooth(&out, Polyline3d(line.begin(), line.begin() + 5)));
  EXPECT_TRUE(kernel.Smooth(&out, Polyline3d(line.begin(), line.begin() + 6)));
  EXPECT_FALSE(kernel.Smooth(&out, Polyline3d(line.begin(), line.begin() + 1)));
}

}  // namespace
}  // namespace vitrel
