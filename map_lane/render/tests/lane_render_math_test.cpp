// The lane vector and matrix operations, compared bit for bit with results
// worked out by hand in the operation order the creators rely on (each
// case is one where a plain or differently ordered evaluation differs).
#include "map_lane/render/lane_render_math.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

namespace lane {
namespace {

using veld::lnds::LaneVec3d;

TEST(LaneRenderMath, DistancesFuseTheXThenTheZProduct) {
  // Plain sums give ...75d here.
  EXPECT_EQ(LaneMath::Distance(LaneVec3d{0.843, 4.042, 1.82}, LaneVec3d{4.289, 3.564, 4.91}), 0x1.29ccac3ae375cp+2);
  EXPECT_EQ(LaneMath::Distance(LaneVec3d{1, 2, 3}, LaneVec3d{1, 2, 3}), 0.0);
  // Plain float sums give 9.218208.
  EXPECT_EQ(LaneMath::Distance(LaneVec3f{-2.725f, -4.319f, 0.887f}, LaneVec3f{-2.13f, 3.102f, -4.549f}),
            0x1.26fb8ep+3f);
}

TEST(LaneRenderMath, InPlaceArithmeticAndPairOrder) {
  LaneVec3d p{1.5, -2.0, 1e12};
  LaneMath::SubtractInPlace(p, LaneVec3d{0.5, 1.0, -1.0});
  EXPECT_EQ(p.x, 1.0);
  EXPECT_EQ(p.y, -3.0);
  EXPECT_EQ(p.z, 1e12 + 1.0);
  LaneMath::AddInPlace(p, LaneVec3f{0.1f, 0.0f, 0.5f});
  EXPECT_EQ(p.x, 1.0 + static_cast<double>(0.1f));  // widened, not 1.1
  EXPECT_EQ(p.z, 1e12 + 1.5);

  struct Case {
    LaneVec2d a, b;
    bool less;
  };
  const Case cases[] = {
      {{1, 2}, {1, 3}, true}, {{1, 3}, {1, 2}, false}, {{1, 2}, {1, 2}, false},
      {{0, 9}, {1, 0}, true}, {{2, 0}, {1, 9}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " < " << c.b.x << "," << c.b.y);
    EXPECT_EQ(LaneMath::PairLess(c.a, c.b), c.less);
  }
  std::vector<LaneVec2d> sorted = {{2, 1}, {1, 3}, {1, 2}, {0, 5}};
  std::sort(sorted.begin(), sorted.end(), LaneMath::PairLess);
  EXPECT_EQ(sorted[0].x, 0.0);
  EXPECT_EQ(sorted[1].y, 2.0);
  EXPECT_EQ(sorted[2].y, 3.0);
}

TEST(LaneRenderMath, RotationAboutZ) {
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  struct Case {
    double angle, c, s;
  };
  const Case cases[] = {
      {0.0, 1.0, 0.0},
      {5e-9, 1.0, 0.0},
      {-5e-9, 1.0, 0.0},
      {M_PI / 2.0, 0x1.1a62633145c07p-54, 1.0},  // about 6.1e-17, not 0
      {0.3, 0x1.e921dd42f09bap-1, 0x1.2e9cd95baba33p-2},
      {-0.3, 0x1.e921dd42f09bap-1, -0x1.2e9cd95baba33p-2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    double m[16];
    LaneMath::RotationZ(c.angle, m);
    double expected[16];
    std::copy(identity, identity + 16, expected);
    expected[0] = c.c;
    expected[1] = c.s;
    expected[4] = -c.s;
    expected[5] = c.c;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]) << i;
  }
}

// A perspective-like matrix (bottom row not (0, 0, 0, 1)) and a point where
// a plain evaluation of every row differs in its last bit.
vitrel::Matrix4x4f SampleMatrix() {
  return {{-1.02f, -1.66f, 1.87f, 0.0091f, 2.12f, 1.84f, 1.91f, -0.0011f, -1.64f, 0.11f, -0.87f, 0.002f, -2.83f, -1.32f,
           -1.44f, 1.0f}};
}
constexpr LaneVec3f kSamplePoint{87.4f, 97.61f, 91.0f};

TEST(LaneRenderMath, TransformPointIgnoresTheBottomRow) {
  const LaneVec3f q = LaneMath::TransformPoint(kSamplePoint, SampleMatrix());
  EXPECT_EQ(q.x, -0x1.124748p+5f);
  EXPECT_EQ(q.y, 0x1.59aacep+5f);
  EXPECT_EQ(q.z, 0x1.0d435ap+8f);
}

TEST(LaneRenderMath, TransformWithDivisionHonoursStridesAndAliasing) {
  // Vertex records of 5 floats (position then two other values) into
  // records of 4; the other values must stay untouched.
  float source[10] = {kSamplePoint.x, kSamplePoint.y, kSamplePoint.z, 7.0f, 8.0f, 1.0f, 2.0f, 3.0f, 9.0f, 10.0f};
  float destination[8] = {-1, -1, -1, 42.0f, -1, -1, -1, 43.0f};
  LaneMath::TransformPointsDivide(destination, 4 * sizeof(float), source, 5 * sizeof(float), SampleMatrix(), 2);
  EXPECT_EQ(destination[0], -0x1.2559cep+4f);
  EXPECT_EQ(destination[1], 0x1.71b424p+4f);
  EXPECT_EQ(destination[2], 0x1.1ffc98p+7f);
  EXPECT_EQ(destination[3], 42.0f);
  EXPECT_EQ(destination[7], 43.0f);
  EXPECT_EQ(source[3], 7.0f);

  // In place: the same buffer for both.
  float inPlace[5] = {kSamplePoint.x, kSamplePoint.y, kSamplePoint.z, 7.0f, 8.0f};
  LaneMath::TransformPointsDivide(inPlace, sizeof(inPlace), inPlace, sizeof(inPlace), SampleMatrix(), 1);
  EXPECT_EQ(inPlace[0], destination[0]);
  EXPECT_EQ(inPlace[2], destination[2]);
  EXPECT_EQ(inPlace[3], 7.0f);

  // Bottom row (0, 0, 0, 1): the same as the transform without division.
  vitrel::Matrix4x4f affine = SampleMatrix();
  affine.m[3] = affine.m[7] = affine.m[11] = 0.0f;
  float out[3];
  LaneMath::TransformPointsDivide(out, sizeof(out), &kSamplePoint, sizeof(kSamplePoint), affine, 1);
  const LaneVec3f plain = LaneMath::TransformPoint(kSamplePoint, affine);
  EXPECT_EQ(out[0], plain.x);
  EXPECT_EQ(out[1], plain.y);
  EXPECT_EQ(out[2], plain.z);

  // Zero points: nothing is read or written.
  LaneMath::TransformPointsDivide(nullptr, 12, nullptr, 12, SampleMatrix(), 0);
}

}  // namespace
}  // namespace lane
