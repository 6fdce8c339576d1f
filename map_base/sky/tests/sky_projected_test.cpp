// The dome camera of the projected skies: its projection, its view
// direction by the map's pitch, and the animated sky's sun.
#include "map_base/sky/sky_projected.h"

#include <gtest/gtest.h>
#include <math.h>

namespace maco {
namespace {

TEST(ProjectedSkyTest, ProjectionHasTheDomeFieldOfViewAndDepthRange) {
  for (float aspect : {1.0f, 2.0f, 0.5f}) {
    SCOPED_TRACE(aspect);
    float view[16];
    float projection[16];
    ASSERT_TRUE(ComputeProjectedSkyMatrices(45.0f, aspect, view, projection));
    const float expected[16] = {
        1.0f / (aspect * 0.6370703f), 0, 0, 0, 0, 1.5696855f, 0, 0, 0, 0, -1.002f, -1.0f, 0, 0, -2.002f, 0};
    for (int n = 0; n < 16; ++n) EXPECT_NEAR(projection[n], expected[n], 1e-5f) << n;
  }
  float view[16];
  float projection[16];
  for (float aspect : {0.0f, -1.0f, NAN}) EXPECT_FALSE(ComputeProjectedSkyMatrices(45.0f, aspect, view, projection));
}

// The view looks straight down the dome at pitch 0 and at its horizon at
// pitch 90, turned -0.179342 about the vertical; the offset (0, 2, -3)
// moves it.
TEST(ProjectedSkyTest, ViewLooksDownTheDomeByThePitch) {
  const float turn = -0.179342f;
  const struct {
    float pitch;
    float forward[3];  // in the dome: y up
  } kCases[] = {
      {0.0f, {0.0f, -1.0f, 0.0f}},
      {70.0f,
       {cosf(20.0f * 3.14159265f / 180.0f) * sinf(turn), -sinf(20.0f * 3.14159265f / 180.0f),
        -cosf(20.0f * 3.14159265f / 180.0f) * cosf(turn)}},
      {90.0f, {sinf(turn), 0.0f, -cosf(turn)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pitch);
    float view[16];
    float projection[16];
    ASSERT_TRUE(ComputeProjectedSkyMatrices(c.pitch, 1.0f, view, projection));
    // The view's -z axis in the dome: minus the third row of the rotation.
    for (int n = 0; n < 3; ++n) EXPECT_NEAR(-view[n * 4 + 2], c.forward[n], 1e-5f) << n;
    // The rotation keeps lengths: its rows are unit vectors.
    for (int row = 0; row < 3; ++row) {
      float length = 0.0f;
      for (int col = 0; col < 3; ++col) length += view[col * 4 + row] * view[col * 4 + row];
      EXPECT_NEAR(length, 1.0f, 1e-5f) << row;
    }
    EXPECT_EQ(view[12], 0.0f);
    EXPECT_EQ(view[13], 2.0f);
    EXPECT_EQ(view[14], -3.0f);
    EXPECT_EQ(view[15], 1.0f);
  }
}

TEST(ProjectedSkyTest, AnimatedSunCirclesWithTheTime) {
  const struct {
    float time;
    float sun[4];
  } kCases[] = {
      {0.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
      {0.1f, {0.0f, sinf(0.003f), cosf(0.003f), 1.0f}},
      {3.14159265f / 0.06f, {0.0f, 1.0f, 0.0f, 1.0f}},  // the sun at its height
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.time);
    float sun[4];
    AnimatedSkySun(c.time, sun);
    for (int n = 0; n < 4; ++n) EXPECT_NEAR(sun[n], c.sun[n], 1e-5f) << n;
  }
}

}  // namespace
}  // namespace maco
