/*
 * Checks small helpers with values worked out by hand: colour packing, random numbers, signs, byte
 * order, time and map geometry. The helpers are called directly and need no Java VM. The geometry
 * tests cover both ordinary shapes and degenerate input, such as a negative radius, a zero-length
 * segment or a wrong number of points.
 */
#include "jni/values/sdk_utils.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace orvo_jni {
namespace {

TEST(SdkUtilsTest, ColourConversions) {
  RgbaFloats rgba;
  // The bytes run alpha, red, green, blue from the top, so 0x80 is an alpha of 128 and 0xFF a full
  // red.
  ArgbToRgbaFloats(0x80FF0000u, rgba);
  EXPECT_FLOAT_EQ(rgba.r, 1.0f);
  EXPECT_FLOAT_EQ(rgba.g, 0.0f);
  EXPECT_FLOAT_EQ(rgba.b, 0.0f);
  EXPECT_FLOAT_EQ(rgba.a, 128.0f / 255.0f);

  float a = 0, r = 0, g = 0, b = 0;
  // The return value is the alpha, 0x40 = 64 of 255.
  EXPECT_FLOAT_EQ(ArgbToFloats(0x40102030u, a, r, g, b), 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(r, 16.0f / 255.0f);
  EXPECT_FLOAT_EQ(g, 32.0f / 255.0f);
  EXPECT_FLOAT_EQ(b, 48.0f / 255.0f);

  int32_t packed = 0;
  FloatsToArgb(1.0f, 1.0f, 0.0f, 0.0f, packed);
  EXPECT_EQ(static_cast<uint32_t>(packed), 0xFFFF0000u);
  // Round trip of every channel value.
  for (uint32_t v : {0u, 1u, 127u, 128u, 254u, 255u}) {
    const uint32_t argb = (v << 24) | (v << 16) | (v << 8) | v;
    ArgbToFloats(argb, a, r, g, b);
    FloatsToArgb(a, r, g, b, packed);
    EXPECT_EQ(static_cast<uint32_t>(packed), argb) << v;
  }
}

TEST(SdkUtilsTest, RandomSignAndBytes) {
  srand(7);
  const int first = rand();
  // The same seed repeats the same sequence. If the call below drew a number, the next rand()
  // would give the second value instead of first.
  srand(7);
  EXPECT_EQ(RandomInRange(2.0f, 2.0f), 2.0f);
  EXPECT_EQ(rand(), first);  // equal bounds did not draw
  for (int i = 0; i < 100; ++i) {
    const float v = RandomInRange(-3.0f, 5.0f);
    EXPECT_GE(v, -3.0f);
    EXPECT_LE(v, 5.0f);
  }
  EXPECT_EQ(SignOf(0.5), 1.0);
  EXPECT_EQ(SignOf(0.0), 0.0);
  EXPECT_EQ(SignOf(-0.0), 0.0);
  EXPECT_EQ(SignOf(-2.0), -1.0);

  uint8_t bytes[8] = {};
  // 16909060 is 0x01020304, so the lowest byte, 4, comes first.
  WriteU32LE(bytes, 16909060u);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[1], 3);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[3], 1);
  WriteU64LE(bytes, 0x0102030405060708ull);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], 8 - i);
  WriteU32LE(bytes, 0xA1B2C3D4u);
  EXPECT_EQ(ReadU32LE(bytes), 0xA1B2C3D4u);  // little-endian machine
  EXPECT_GT(CurrentTimeMillis(), 1600000000000LL);
}

TEST(SdkUtilsTest, CirclePoints) {
  // A negative radius still gives 360 points, each equal to the centre.
  const std::vector<GeoLatLng> degenerate = GeoCirclePoints(39.9, 116.3, -5.0);
  ASSERT_EQ(degenerate.size(), 360u);
  for (const GeoLatLng& p : degenerate) {
    EXPECT_EQ(p.latitude, 39.9);
    EXPECT_EQ(p.longitude, 116.3);
  }
  const std::vector<GeoLatLng> circle = GeoCirclePoints(0.0, 10.0, 111194.94043265983);
  ASSERT_EQ(circle.size(), 360u);
  // One degree of arc on the equator: east first, then north at 90.
  EXPECT_NEAR(circle[0].latitude, 0.0, 1e-12);
  // Index i is the bearing in degrees counted from east: 10 + 1 = 11 at index 0.
  EXPECT_NEAR(circle[0].longitude, 11.0, 1e-9);
  EXPECT_NEAR(circle[90].latitude, 1.0, 1e-9);
  EXPECT_NEAR(circle[90].longitude, 10.0, 1e-9);
}

TEST(SdkUtilsTest, PerpendicularPoints) {
  struct Case {
    qtk::geo::IntPoint a, b, c;
    int32_t n;
    double scale;
    qtk::geo::IntPoint want;
  };
  // The offset is k = n * scale, to the left of the direction from a to b with y pointing up. In
  // the first case k = 2 * 1.5 = 3 moves (5, 5) to (5, 8). Reversing the vertical segment moves
  // the point to the other side: 3 - 4 = -1 becomes 3 + 4 = 7.
  const Case cases[] = {
      // Horizontal segment: straight up from c by k.
      {{0, 0}, {10, 0}, {5, 5}, 2, 1.5, {5, 8}},
      // A 45-degree segment: k / sqrt 2 along each axis (truncated).
      {{0, 0}, {10, 10}, {0, 0}, 10, 1.0, {-7, 7}},
      // Vertical segments: the formula's limit, horizontal offset.
      {{3, 0}, {3, 10}, {3, 5}, 4, 1.0, {-1, 5}},
      {{3, 10}, {3, 0}, {3, 5}, 4, 1.0, {7, 5}},
      // A zero-length segment gives c.
      {{3, 3}, {3, 3}, {9, 9}, 4, 1.0, {9, 9}},
  };
  for (const Case& t : cases) {
    const qtk::geo::IntPoint p = PerpendicularPoint(t.a, t.b, t.c, t.n, t.scale);
    EXPECT_EQ(p.x, t.want.x) << t.n << " " << t.c.x;
    EXPECT_EQ(p.y, t.want.y) << t.n << " " << t.c.x;
  }
  // Out-of-range offsets saturate instead of overflowing.
  const qtk::geo::IntPoint far = PerpendicularPoint({0, 0}, {10, 0}, {0, 0}, 1, 1e300);
  EXPECT_EQ(far.y, INT32_MAX);
}

TEST(SdkUtilsTest, QuadraticArc) {
  std::vector<qtk::geo::IntPoint> out;
  ASSERT_TRUE(QuadraticArcPoints({{0, 0}, {10, 10}, {20, 0}}, 1.0, out));
  ASSERT_EQ(out.size(), 11u);
  EXPECT_EQ(out[0].x, 0);
  EXPECT_EQ(out[0].y, 0);
  // Halfway, the weights are 1/4, 1/2 and 1/4, so x = 5 + 5 = 10 and y = 10 / 2 = 5.
  EXPECT_EQ(out[5].x, 10);
  EXPECT_EQ(out[5].y, 5);
  EXPECT_EQ(out[10].x, 20);
  EXPECT_EQ(out[10].y, 0);
  // Appends; any other count appends nothing.
  EXPECT_FALSE(QuadraticArcPoints({{0, 0}, {1, 1}}, 1.0, out));
  EXPECT_FALSE(QuadraticArcPoints({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 1.0, out));
  EXPECT_EQ(out.size(), 11u);
  ASSERT_TRUE(QuadraticArcPoints({{0, 0}, {10, 10}, {20, 0}}, 3.0, out));
  EXPECT_EQ(out.size(), 22u);
  // The second arc starts at index 11, so 16 is its midpoint, matching 5 in the first.
  EXPECT_GT(out[16].y, out[5].y);  // a heavier middle pulls the arc toward it
}

}  // namespace
}  // namespace orvo_jni
