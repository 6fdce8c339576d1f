#include "render/math/color.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

TEST(ColorTest, ArgbBytesScaleByTheByteScaleInRgbaOrder) {
  float c[4];
  ColorARGBToVector4f(0x80FF0001u, c);
  EXPECT_FLOAT_EQ(c[0], 255 * 0.00392f);
  EXPECT_FLOAT_EQ(c[1], 0.0f);
  EXPECT_FLOAT_EQ(c[2], 0.00392f);
  EXPECT_FLOAT_EQ(c[3], 128 * 0.00392f);
  // Opaque white stays just below 1: packing it back to bytes gives 254.
  ColorARGBToVector4f(0xFFFFFFFFu, c);
  EXPECT_LT(c[3], 1.0f);
  EXPECT_EQ(static_cast<int>(c[3] * 255.0f), 254);
}

}  // namespace
}  // namespace veld
