// The lane value functions: the height-and-fade coding both ways, the
// fade windows, key folding, step splitting and the 4 x 4 inverse.
#include "map_lane/render/lane_tool_values.h"

#include <gtest/gtest.h>

namespace lane {
namespace {

using veld::lnds::LaneVec3d;

TEST(LaneToolValues, SplitAndJoinHeight) {
  struct Case {
    double z, height;
    float fade;
  };
  const Case cases[] = {
      {12.3545, 12.35, 0.4375f},  // digits 45
      {-0.4955, -0.5, 0.4375f},   // a negative height shifts by 1 first
      {12.351, 12.35, 0.0f},      // digits 10: no fade
      {12.359, 12.35, 1.0f},      // digits 90: full fade, the height stays below
      {12.3565, 12.35, 0.6875f},  // a fade above 0.5 does not lift the height
      {3.0, 3.0, 0.0f},           // digits 0 clamp to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    const LaneSplitHeight split = LaneTool::SplitHeight(c.z);
    EXPECT_NEAR(split.height, c.height, 1e-9);
    EXPECT_FLOAT_EQ(split.fade, c.fade);
  }
  EXPECT_NEAR(LaneTool::JoinHeight(12.35, 0.4375), 12.3545, 1e-12);
  EXPECT_NEAR(LaneTool::JoinHeight(1.0, 7.0), 1.009, 1e-12);  // fade clamped to 1
  // Round trip over the fade range.
  for (int k = 0; k <= 8; ++k) {
    const double fade = k / 8.0;
    const LaneSplitHeight back = LaneTool::SplitHeight(LaneTool::JoinHeight(7.25, fade));
    EXPECT_NEAR(back.height, 7.25, 1e-9);
    EXPECT_NEAR(back.fade, fade, 0.0126) << k;
  }
}

TEST(LaneToolValues, InterpolateEncodedKeepsTheCoding) {
  const LaneVec3d points[] = {{0, 0, LaneTool::JoinHeight(10.0, 0.0)}, {10, 20, LaneTool::JoinHeight(11.0, 1.0)}};
  const LaneVec3d mid = LaneTool::InterpolateEncoded(points, 2, 0, 0.5);
  EXPECT_DOUBLE_EQ(mid.x, 5);
  EXPECT_DOUBLE_EQ(mid.y, 10);
  const LaneSplitHeight split = LaneTool::SplitHeight(mid.z);
  EXPECT_NEAR(split.height, 10.5, 1e-9);
  EXPECT_NEAR(split.fade, 0.5, 0.0126);
  // Past the last segment: the last point; no points: zero.
  EXPECT_DOUBLE_EQ(LaneTool::InterpolateEncoded(points, 2, 1, 0.5).x, 10);
  EXPECT_DOUBLE_EQ(LaneTool::InterpolateEncoded(nullptr, 0, 0, 0.5).z, 0);
}

TEST(LaneToolValues, FadeWindows) {
  struct Case {
    double z;
    float fade;
  };
  const Case cases[] = {{12.3456, 0.575f}, {12.3405, 0.0f}, {12.3499, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(LaneTool::FadeFromDigits(c.z, kLaneFadeLow, kLaneFadeHigh, 1.0), c.fade, 1e-4) << c.z;
  }
  EXPECT_NEAR(LaneTool::FadeFromDigits(12.3499, kLaneFadeLow, kLaneFadeHigh, 0.5), 0.5f, 1e-6);
  EXPECT_NEAR(LaneTool::EdgeFade(true, 12.3405), 0.2f, 1e-6);
  EXPECT_NEAR(LaneTool::EdgeFade(false, 12.3405), 0.0f, 1e-6);
  EXPECT_NEAR(LaneTool::EdgeFadeTimes4(12.3456), 2.3f, 1e-4);
  EXPECT_NEAR(LaneTool::RoundHeight(1.234), 1.23, 1e-12);
  EXPECT_NEAR(LaneTool::RoundHeight(1.2396), 1.24, 1e-12);
  const float fades[] = {0.0f, 1.0f, 0.5f};
  EXPECT_TRUE(LaneTool::HasPartialFade(fades, 3));
  EXPECT_FALSE(LaneTool::HasPartialFade(fades, 2));
  const uint8_t codes[] = {1, 255};
  EXPECT_TRUE(LaneTool::HasFadeCode(codes, 2));
  EXPECT_FALSE(LaneTool::HasFadeCode(codes, 1));
}

TEST(LaneToolValues, KeysStepsAndCentiValues) {
  EXPECT_EQ(LaneTool::FoldMainKey(71013), 71012u);
  EXPECT_EQ(LaneTool::FoldMainKey(71015), 71014u);
  EXPECT_EQ(LaneTool::FoldMainKey(71017), 71017u);
  EXPECT_TRUE(LaneTool::IsRailType(58));
  EXPECT_TRUE(LaneTool::IsRailType(59));
  EXPECT_FALSE(LaneTool::IsRailType(57));

  const LaneStepSplit split = LaneTool::SplitByStep(7.5, 2);
  EXPECT_EQ(split.count, 15);
  EXPECT_FLOAT_EQ(split.remainder, 0.0f);
  EXPECT_DOUBLE_EQ(split.step, 0.5);
  const LaneStepSplit flat = LaneTool::SplitByStep(7.25, 0);
  EXPECT_EQ(flat.count, 7);
  EXPECT_FLOAT_EQ(flat.remainder, 0.25f);

  // factor 2: a = 12.34, j = trunc(12 + 0.9) = 12.
  EXPECT_NEAR(LaneTool::CentiValue(1234, 2), (12.34 + 12) * 0.01, 1e-12);

  float points[] = {1, 2, 3, 4, 5, 6};
  LaneTool::SwapXY(points, 2, 3);  // beyond the list: nothing
  EXPECT_EQ(points[0], 1);
  LaneTool::SwapXY(points, 2, 1);
  EXPECT_EQ(points[0], 2);
  EXPECT_EQ(points[1], 1);
  EXPECT_EQ(points[3], 4);
}

TEST(LaneToolValues, PlanesInverseAndBoxes) {
  const LanePlane plane = LaneTool::PlaneFromPoints({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
  EXPECT_DOUBLE_EQ(plane.c, 1);
  EXPECT_DOUBLE_EQ(plane.d, -2);

  const double m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};
  double inv[16] = {};
  ASSERT_TRUE(LaneTool::InvertMatrix4d(inv, m));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[r * 4 + k] * inv[k * 4 + c];
      EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12) << r << "," << c;
    }
  }
  double kept[16];
  for (double& v : kept) v = 9;
  double zeroRow[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3};
  EXPECT_FALSE(LaneTool::InvertMatrix4d(kept, zeroRow));
  EXPECT_EQ(kept[0], 9);

  const LaneVec3d half = LaneTool::BoxHalfExtents({{-1, 0, 2}, {3, 4, 2}});
  EXPECT_DOUBLE_EQ(half.x, 2);
  EXPECT_DOUBLE_EQ(half.y, 2);
  EXPECT_DOUBLE_EQ(half.z, 0);
}

}  // namespace
}  // namespace lane

namespace lane {
namespace {

TEST(LaneToolProfileValues, ValuesFollowTheNearestSegment) {
  const std::vector<LaneFloat3> line{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  const std::vector<float> values{0.0f, 0.5f, 1.0f};
  struct Case {
    LaneFloat3 point;
    float value;
  };
  const Case cases[] = {
      {{5, 1, 0}, 0.25f},   // over the first segment
      {{9, 5, 0}, 0.75f},   // nearer the second segment
      {{-3, -3, 0}, 0.0f},  // before the line: on no segment
      {{-3, 0, 0}, 0.5f},   // on the second segment's line, at its start
      {{15, 12, 0}, 0.0f},  // beyond its end
      {{10, 0, 0}, 0.5f},   // the corner
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(LaneTool::ProfileValueAt(c.point, line, values), c.value) << c.point.x << "," << c.point.y;
  }
  // Unusable lines write nothing.
  float out = 7.0f;
  LaneTool::ProfileValuesAt(1, &cases[0].point, line, {0.0f, 1.0f}, &out);
  EXPECT_EQ(out, 7.0f);
  LaneTool::ProfileValuesAt(1, &cases[0].point, {{0, 0, 0}}, {0.0f}, &out);
  EXPECT_EQ(out, 7.0f);
}

}  // namespace
}  // namespace lane
