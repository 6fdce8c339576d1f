// The random generator of a playing effect, range draws, easing, motion and
// the packed colour operations.
#include "particle/runtime/particle_values.h"

#include <gtest/gtest.h>

#include "particle/runtime/particle_runtime_constants.h"
#include "particle/runtime/play_state.h"

namespace particle {
namespace {

TEST(ParticleValuesTest, RandomIsTheSeededCongruentialGenerator) {
  PlayState state(0);
  // The seed moves on first and the value comes from the new seed: from 0 it becomes 12345, and
  // 12345 / 32766 is about 0.377. The largest remainder is 32766, so a draw can reach exactly 1.
  EXPECT_FLOAT_EQ(state.Random(), static_cast<float>(12345 % 32767) / 32766.0f);
  EXPECT_EQ(state.seed, 12345);
  // The next seed wraps in 32 bits and drops the sign bit.
  const uint32_t expected = (12345u * 1103515245u + 12345u) & 0x7FFFFFFFu;
  state.Random();
  EXPECT_EQ(static_cast<uint32_t>(state.seed), expected);
  // Two states with the same seed draw the same values; every value is in
  // [0, 1] for a negative seed too.
  PlayState a(-77), b(-77);
  for (int i = 0; i < 200; ++i) {
    const float v = a.Random();
    EXPECT_EQ(v, b.Random());
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST(ParticleValuesTest, RangesDrawFromTheSecondBoundTowardsTheFirst) {
  // A second state with the same seed foretells the draws, so the expected values need no copy of
  // the generator's formula.
  PlayState probe(5);
  const float r1 = probe.Random();
  const float r2 = probe.Random();
  const float r3 = probe.Random();

  PlayState state(5);
  EXPECT_FLOAT_EQ(Draw(state, RangeF32{10.0f, 2.0f}), 2.0f + r1 * 8.0f);
  EXPECT_FLOAT_EQ(Draw(state, RangeI32{4, 4}), 4.0f);  // equal bounds give the bound
  // A fresh state, since the draws above moved the first one on; x, y and z must take r1, r2 and
  // r3 in that order.
  PlayState vs(5);
  const Vector3 w = Draw(vs, RangeVec3{{1, 2, 3}, {0, 0, 0}});
  EXPECT_FLOAT_EQ(w.x, r1 * 1);
  EXPECT_FLOAT_EQ(w.y, r2 * 2);
  EXPECT_FLOAT_EQ(w.z, r3 * 3);
}

TEST(ParticleValuesTest, EasingMotionAndNormalize) {
  // The first coefficient weighs the cube of t, the last t itself: 10 + 10 x 0.25 = 12.5 and 8 x
  // 0.125 = 1.
  const EasingCoefficients linear{0, 0, 1};
  EXPECT_FLOAT_EQ(Easing(linear, 10, 20, 0.25f), 12.5f);
  const EasingCoefficients cubic{1, 0, 0};
  EXPECT_FLOAT_EQ(Easing(cubic, 0, 8, 0.5f), 1.0f);
  const Vector3 e = Easing(linear, Vector3{0, 0, 0}, Vector3{2, 4, 6}, 0.5f);
  EXPECT_FLOAT_EQ(e.y, 2.0f);
  EXPECT_FLOAT_EQ(Motion(10, 0, 1, 0), 10);
  // Time comes first, then position, velocity and acceleration: 1 + 1 x 2 + 3 x 2 x 2 / 2 = 9.
  EXPECT_FLOAT_EQ(Motion(2, 1, 1, 3), 1 + 2 + 6);
  const Vector3 n = Normalize(Vector3{0, 3, 4});
  EXPECT_FLOAT_EQ(n.y, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  // A length of about 0.000014 gives the x axis; plain division would give 0.707 for both.
  const Vector3 tiny = Normalize(Vector3{0.00001f, 0, 0.00001f});
  EXPECT_EQ(tiny.x, 1.0f);
  EXPECT_EQ(tiny.z, 0.0f);
}

TEST(ParticleValuesTest, ColourOperationsWorkPerChannelAndClamp) {
  const uint32_t c = PackColour(10, 128, 200, 77);
  EXPECT_EQ(ColourChannel(c, 0), 10);
  EXPECT_EQ(ColourChannel(c, 3), 77);
  // Products are divided by 255 and truncated: 128 x 128 / 255 = 64.25 gives 64. At weight 3 a
  // channel of 100 would reach 565 towards white and -200 towards black, and must stop at 255 and
  // 0.
  struct Case {
    const char* name;
    uint32_t got, expected;
  } cases[] = {
      {"white times c", MultiplyColours(kColourWhite, c), c},
      {"c times white", MultiplyColours(c, kColourWhite), c},
      {"truncation", MultiplyColours(PackColour(128, 1, 255, 0), PackColour(128, 254, 0, 9)), PackColour(64, 0, 0, 0)},
      {"lerp at 0", LerpColours(c, kColourWhite, 0.0f), c},
      {"lerp at 1", LerpColours(c, kColourWhite, 1.0f), kColourWhite},
      {"lerp black to white at half", LerpColours(PackColour(0, 0, 0, 0), kColourWhite, 0.5f),
       PackColour(127, 127, 127, 127)},
      {"lerp beyond 1 clamps", LerpColours(PackColour(100, 200, 0, 0), kColourWhite, 3.0f), kColourWhite},
      {"lerp past black clamps at 0", LerpColours(PackColour(100, 200, 50, 9), 0u, 3.0f), 0u},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.expected) << k.name;
}

}  // namespace
}  // namespace particle
