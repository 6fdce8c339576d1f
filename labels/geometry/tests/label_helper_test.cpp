/*
 * Checks how sharply a label's line may bend, from the turn at a single vertex up to the score of
 * an anchor. Coordinate pairs go through one of two builders: Points makes the Vector3f array for
 * CheckSmoothness, and Line makes the flat floats and running lengths for the turn and scoring
 * calls. The scoring test runs its cases twice, from the bare line and with turn angles computed
 * beforehand, and wants the same answer from both. The tests share no state.
 */
#include "labels/geometry/label_helper.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

std::vector<vitrel::Vector3f> Points(const std::vector<std::pair<float, float>>& xy) {
  std::vector<vitrel::Vector3f> out;
  for (const auto& p : xy) out.emplace_back(p.first, p.second, 0.0f);
  return out;
}

// A polyline of 2D points with its cumulative lengths.
struct Line {
  // x and y alternate, so vertex i starts at 2 * i; the calls below pass 2 beside this array, then
  // the vertex count.
  std::vector<float> xy;
  // One entry per vertex, starting at 0: points at x 0, 10 and 20 give 0, 10, 20.
  std::vector<float> cumulative;

  explicit Line(const std::vector<std::pair<float, float>>& points) {
    float total = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
      if (i > 0) {
        const float dx = points[i].first - points[i - 1].first;
        const float dy = points[i].second - points[i - 1].second;
        total += sqrtf(dx * dx + dy * dy);
      }
      xy.push_back(points[i].first);
      xy.push_back(points[i].second);
      cumulative.push_back(total);
    }
  }
  int32_t count() const { return static_cast<int32_t>(cumulative.size()); }
};

// A line along x that bends by `degrees` at every vertex, `step` apart.
std::vector<std::pair<float, float>> Zigzag(int32_t vertices, float step, float degrees) {
  // The result has vertices + 2 points, because both ends are added to the bending ones: 6 gives 8
  // points with 6 bends.
  std::vector<std::pair<float, float>> out;
  float x = 0.0f, y = 0.0f, heading = 0.0f;
  out.emplace_back(x, y);
  for (int32_t i = 0; i < vertices + 1; ++i) {
    x += step * cosf(heading);
    y += step * sinf(heading);
    out.emplace_back(x, y);
    // The sign flips each round, so with 15 degrees the heading goes 0, 15, 0, 15 and the line
    // keeps advancing instead of curling up.
    heading += (i % 2 == 0 ? 1.0f : -1.0f) * degrees * kPi / 180.0f;
  }
  return out;
}

TEST(LabelHelperTest, TurnAnglesOfStraightRightAngleAndReversal) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> points;
    // A magnitude in radians: corners to either side both expect a positive quarter turn.
    float turn;
  } cases[] = {
      {"straight", {{0, 0}, {1, 0}, {2, 0}}, 0.0f},
      {"right angle", {{0, 0}, {1, 0}, {1, 1}}, kPi / 2.0f},
      {"right angle the other way", {{0, 0}, {1, 0}, {1, -1}}, kPi / 2.0f},
      {"reversal", {{0, 0}, {1, 0}, {0, 0}}, kPi},
  };
  for (const Case& c : cases) {
    Line line(c.points);
    // Prefilled with -1, so the zeros expected at both ends must have been written by the call.
    float turns[3] = {-1.0f, -1.0f, -1.0f};
    ASSERT_TRUE(veld::LabelHelper::ComputeTurnAngles(line.xy.data(), 2, 3, turns)) << c.what;
    EXPECT_EQ(turns[0], 0.0f) << c.what;
    EXPECT_EQ(turns[2], 0.0f) << c.what;
    EXPECT_NEAR(turns[1], c.turn, 1e-5f) << c.what;
  }
  float turns[2];
  // Two points have no inner vertex to turn at, and the call must report that. The temporary Line
  // lives until the call returns, so its data pointer stays valid.
  EXPECT_FALSE(veld::LabelHelper::ComputeTurnAngles(Line({{0, 0}, {1, 0}}).xy.data(), 2, 2, turns));
}

TEST(LabelHelperTest, CheckSmoothnessOfShortAndMissingLines) {
  const auto two = Points({{0, 0}, {10, 0}});
  // With one or two points there is no bend to judge, so these pass; a null array or a zero count
  // fails instead.
  EXPECT_TRUE(veld::LabelHelper::CheckSmoothness(two.data(), 2, 5.0f, veld::kLabelMaxTurnRadians));
  EXPECT_TRUE(veld::LabelHelper::CheckSmoothness(two.data(), 1, 5.0f, veld::kLabelMaxTurnRadians));
  EXPECT_FALSE(veld::LabelHelper::CheckSmoothness(nullptr, 2, 5.0f, veld::kLabelMaxTurnRadians));
  EXPECT_FALSE(veld::LabelHelper::CheckSmoothness(two.data(), 0, 5.0f, veld::kLabelMaxTurnRadians));
}

TEST(LabelHelperTest, RightAngleCornerFailsTheFortyDegreeCheckInAnyWindow) {
  const auto corner = Points({{0, 0}, {10, 0}, {20, 0}, {20, 10}, {20, 20}});
  // The 90 degrees at (20, 0) exceed the limit alone, so even a window of 1, shorter than the
  // segments, must reject the line.
  for (float window : {1.0f, 15.0f, 100.0f}) {
    EXPECT_FALSE(veld::LabelHelper::CheckSmoothness(corner.data(), 5, window, veld::kLabelMaxTurnRadians)) << window;
  }
  const auto straight = Points({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
  EXPECT_TRUE(veld::LabelHelper::CheckSmoothness(straight.data(), 5, 100.0f, veld::kLabelMaxTurnRadians));
}

TEST(LabelHelperTest, SmallBendsFailTogetherOnlyWhenOneWindowHoldsThem) {
  // Bends of 15 degrees, 10 apart: each is below 40 degrees; three within
  // one window exceed it.
  const auto bends = Points(Zigzag(6, 10.0f, 15.0f));
  const int32_t n = static_cast<int32_t>(bends.size());
  // Turns have to add up as magnitudes: three make 45, over 40, while signed values of +15, -15,
  // +15 would leave 15 and pass.
  EXPECT_FALSE(veld::LabelHelper::CheckSmoothness(bends.data(), n, 30.0f, veld::kLabelMaxTurnRadians));
  // A window shorter than the bends' spacing holds one bend at a time.
  EXPECT_TRUE(veld::LabelHelper::CheckSmoothness(bends.data(), n, 5.0f, veld::kLabelMaxTurnRadians));
}

TEST(LabelHelperTest, NegativeWindowKeepsTheNewestBendAndStillJudges) {
  const auto corner = Points({{0, 0}, {10, 0}, {20, 0}, {20, 10}});
  EXPECT_FALSE(veld::LabelHelper::CheckSmoothness(corner.data(), 4, -1.0f, veld::kLabelMaxTurnRadians));
  // Without a bend the negative window must pass, which shows that the failure above comes from
  // the corner and not from the window.
  const auto straight = Points({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  EXPECT_TRUE(veld::LabelHelper::CheckSmoothness(straight.data(), 4, -1.0f, veld::kLabelMaxTurnRadians));
}

TEST(LabelHelperTest, AnchorScoresOfStraightBentAndTooShortLines) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> points;
    // Index of the segment's first vertex: 1 with the anchor at x 15 is the stretch from 10 to 20.
    int32_t segment;
    vitrel::Vector3f anchor;
    // Half lies on each side of the anchor. A length of 10 at x 2 would start at -3, before the
    // line, and at x 18 would end at 23, past its end at 20.
    float labelLength;
    bool fits;
    int32_t score;
  } cases[] = {
      {"straight", {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}, 1, {15, 0, 0}, 20.0f, true, 100},
      // One 20 degree bend inside the label: 1 - 20/40 = half the score.
      {"one bend",
       {{0, 0}, {20, 0}, {40, 0}, {40 + 20 * cosf(kPi / 9), 20 * sinf(kPi / 9)}},
       1,
       {30, 0, 0},
       30.0f,
       true,
       50},
      {"label longer than the line behind", {{0, 0}, {10, 0}, {20, 0}}, 0, {2, 0, 0}, 10.0f, false, 0},
      {"label longer than the line ahead", {{0, 0}, {10, 0}, {20, 0}}, 1, {18, 0, 0}, 10.0f, false, 0},
      {"corner", {{0, 0}, {10, 0}, {20, 0}, {20, 10}, {20, 20}}, 1, {15, 0, 0}, 20.0f, false, 0},
  };
  for (const Case& c : cases) {
    Line line(c.points);
    std::vector<float> turns(line.cumulative.size(), 0.0f);
    veld::LabelHelper::ComputeTurnAngles(line.xy.data(), 2, line.count(), turns.data());
    // 77 is no expected score, so the cases that do not fit also prove that 0 is written when the
    // call returns false.
    uint8_t score = 77;
    uint8_t scoreWithTurns = 77;
    const float window = c.labelLength;
    EXPECT_EQ(
        veld::LabelHelper::ScoreAnchorSmoothness(line.xy.data(), 2, line.count(), c.segment, c.anchor, c.labelLength,
                                                 line.cumulative.data(), window, veld::kLabelMaxTurnRadians, &score),
        c.fits)
        << c.what;
    EXPECT_EQ(veld::LabelHelper::ScoreAnchorSmoothnessWithTurns(line.xy.data(), 2, line.count(), c.segment, c.anchor,
                                                                c.labelLength, line.cumulative.data(), turns.data(),
                                                                window, veld::kLabelMaxTurnRadians, &scoreWithTurns),
              c.fits)
        << c.what;
    // One point of slack, since the bend's 50 comes from float trigonometry and ends up in an
    // integer. The two variants must still agree exactly.
    EXPECT_NEAR(score, c.score, 1) << c.what;
    EXPECT_EQ(score, scoreWithTurns) << c.what;
  }
}

}  // namespace
