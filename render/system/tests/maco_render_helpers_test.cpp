/*
 * Checks the render state defaults, the conversion from Euler angles to quaternion to matrix, and
 * the wall clock in seconds. The matrix test builds its input with the quaternion function, so a
 * fault there can fail both tests.
 */
#include "render/system/maco_render_helpers.h"

#include <gtest/gtest.h>
#include <math.h>

#include "qtk/clock.h"
#include "render/base/current_time.h"

namespace maco {
namespace {

TEST(MacoRenderHelpersTest, RenderStateDescIsOpaqueWriteAll) {
  RenderStateDesc d;
  EXPECT_EQ(d.write_red, 1);
  EXPECT_EQ(d.write_green, 1);
  EXPECT_EQ(d.write_blue, 1);
  EXPECT_EQ(d.write_alpha, 1);
  EXPECT_EQ(d.enable, 0u);
  EXPECT_EQ(d.color_op, 0u);
  EXPECT_EQ(d.alpha_op, 0u);
  EXPECT_EQ(d.color_src, 1u);
  EXPECT_EQ(d.alpha_src, 1u);
  EXPECT_EQ(d.color_dst, 0u);
  EXPECT_EQ(d.alpha_dst, 0u);
}

TEST(MacoRenderHelpersTest, QuaternionFromEulerSingleAxes) {
  // A quaternion holds the half angle: a quarter turn gives sin 45° = cos 45° = sqrt(0.5), about
  // 0.7071, in both the axis part and w.
  const double h = sqrt(0.5);
  struct Case {
    double ax, ay, az;
    double x, y, z, w;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 1},        {M_PI / 2, 0, 0, h, 0, 0, h}, {0, M_PI / 2, 0, 0, h, 0, h},
      {0, 0, M_PI / 2, 0, 0, h, h}, {M_PI, 0, 0, 1, 0, 0, 0},     {0, 0, -M_PI / 2, 0, 0, -h, h},
  };
  for (const Case& c : cases) {
    vitrel::Quaterniond q = QuaternionFromEuler(c.ax, c.ay, c.az);
    // The signs are compared too, so the negated quaternion fails although it describes the same
    // rotation.
    EXPECT_NEAR(q.x, c.x, 1e-12) << c.ax << " " << c.ay << " " << c.az;
    EXPECT_NEAR(q.y, c.y, 1e-12);
    EXPECT_NEAR(q.z, c.z, 1e-12);
    EXPECT_NEAR(q.w, c.w, 1e-12);
  }
  // Mixed angles give a unit quaternion.
  vitrel::Quaterniond q = QuaternionFromEuler(0.3, -1.1, 2.0);
  EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-12);
}

// The rotation matrix turns the axes as its quaternion does (column-major,
// column vectors), and keeps the last row and column of the identity.
TEST(MacoRenderHelpersTest, QuaternionToMatrixTurnsTheAxes) {
  struct Case {
    double ax, ay, az;
    double in[3];
    double out[3];
  } cases[] = {
      {0, 0, 0, {1, 2, 3}, {1, 2, 3}},
      {M_PI / 2, 0, 0, {0, 1, 0}, {0, 0, 1}},
      {0, M_PI / 2, 0, {0, 0, 1}, {1, 0, 0}},
      {0, 0, M_PI / 2, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ax << " " << c.ay << " " << c.az);
    const vitrel::Matrix4x4f m = QuaternionToMatrix(QuaternionFromEuler(c.ax, c.ay, c.az));
    for (int row = 0; row < 3; ++row) {
      // Each column takes four floats, so a row's terms lie 4 apart: row 2 reads elements 2, 6 and
      // 10. The tolerance is wider than for the quaternions because the elements are floats.
      EXPECT_NEAR(m.m[row] * c.in[0] + m.m[4 + row] * c.in[1] + m.m[8 + row] * c.in[2], c.out[row], 1e-6);
      EXPECT_EQ(m.m[12 + row], 0.0f);
      EXPECT_EQ(m.m[row * 4 + 3], 0.0f);
    }
    EXPECT_EQ(m.m[15], 1.0f);
  }
}

TEST(CurrentTimeTest, WholeSecondsOfTheWallClock) {
  // Reading the clock on both sides lets the test pass when a second ends between the calls, as
  // long as the clock isn't set back meanwhile.
  int64_t before = qtk::WallClockMicros() / 1000000;
  int64_t now = GetCurrentTimeSec();
  int64_t after = qtk::WallClockMicros() / 1000000;
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
  EXPECT_GT(now, 1600000000);  // seconds, not milli- or microseconds
}

}  // namespace
}  // namespace maco
