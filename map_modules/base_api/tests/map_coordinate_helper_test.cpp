/*
 * Checks the shared coordinate helper from two sides. A table of screens pins the density scale,
 * which three entry points must agree on, and single conversions pin the zeroed outputs for a
 * missing position, the level 20 round trip and the length of a metre at the equator and at a
 * pole.
 */
#include "map_modules/base_api/map_coordinate_helper.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

TEST(MapCoordinateHelperTest, DensityScaleFollowsTheDpiBands) {
  struct Case {
    int32_t width, height;
    float dpi, density;
    float expected;
  };
  // The rows straddle band edges: at 160 dpi 480 x 480 gives 1.2, but one more pixel on either
  // side gives 1.0.
  const Case cases[] = {
      {480, 480, 120.0f, 1.0f, 1.0f},   {480, 480, 160.0f, 1.0f, 1.2f},     {481, 480, 160.0f, 1.0f, 1.0f},
      {480, 481, 160.0f, 1.0f, 1.0f},   {999, 999, 240.0f, 1.5f, 0.7f},     {1000, 999, 240.0f, 1.5f, 0.6f},
      {1080, 1920, 320.0f, 2.0f, 1.0f}, {1080, 1920, 320.0f, 2.75f, 1.37f}, {1080, 1920, 480.0f, 3.0f, 0.5f},
      {1440, 2560, 640.0f, 4.0f, 0.4f},
  };
  MapCoordinateHelper* helper = GetMapCoordinateHelper();
  ASSERT_EQ(helper, GetMapCoordinateHelper());
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.expected, helper->ScreenScale(c.width, c.height, c.dpi, c.density))
        << c.width << " x " << c.height << " at " << c.dpi;
    EXPECT_FLOAT_EQ(c.expected, helper->ScreenScaleAgain(c.width, c.height, c.dpi, c.density));
    EXPECT_FLOAT_EQ(c.expected, ComputeDensityScale(c.width, c.height, c.dpi, c.density));
  }
  EXPECT_EQ(85.0, helper->LatitudeLimit());
}

TEST(MapCoordinateHelperTest, ConversionsHonourTheNoPositionMarkerAndThePoles) {
  MapCoordinateHelper* helper = GetMapCoordinateHelper();
  // The outputs start at 1 so that a 0 afterwards must have been written by the call.
  double x = 1.0, y = 1.0, z = 1.0;
  helper->LonLatToPixel20(kNoPosition, 30.0, x, y);
  EXPECT_EQ(0.0, x);
  EXPECT_EQ(0.0, y);
  helper->LonLatToPixel20WithHeight(116.0, kNoPosition, 10.0, x, y, z);
  EXPECT_EQ(0.0, x);
  EXPECT_EQ(0.0, z);
  int32_t ix = 1, iy = 1;
  helper->LonLatToPixelInt(10, kNoPosition, 0.0, ix, iy);
  EXPECT_EQ(0, ix);
  EXPECT_EQ(0, iy);
  // Round trip through level 20.
  helper->LonLatToPixel20(116.4, 39.9, x, y);
  double lon = 0.0, lat = 0.0;
  helper->Pixel20ToLonLat(x, y, false, lon, lat);
  EXPECT_NEAR(116.4, lon, 1e-5);
  EXPECT_NEAR(39.9, lat, 1e-5);
  // Metres along a parallel: 2^28 units per circumference; nothing at a pole.
  const double equator = helper->MetersToWorldUnits(0.0, 0.0, 1000.0);
  EXPECT_NEAR(268435456.0 / (2.0 * 3.1415926535898 * 6378137.0) * 1000.0, equator, 1e-6);
  // The comparison is exact: a plain cosine of 90 degrees leaves about 6e-17 in doubles and would
  // fail it.
  EXPECT_EQ(0.0, helper->MetersToWorldUnits(0.0, 90.0, 1000.0));
}

}  // namespace
}  // namespace veld
