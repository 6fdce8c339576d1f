// Lengths in metres to level-20 world units, angle wrapping, the float arc
// tangent and the point interpolation.
#include "map_lane/data/lane_geo_utils.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>

#include "qtk/geo_converter.h"

namespace lane {
namespace {

using veld::lnds::LaneVec3d;

TEST(LaneGeoUtils, MetresToWorldRoundsLatitudeAndCosineToFloat) {
  struct Case {
    double latitude, metres, expected;
  };
  // Literals from the single-precision rounding of the latitude, its
  // radians and the cosine; the plain double formula differs in the fifth
  // to seventh digit.
  const Case cases[] = {
      {0.0, 1.0, 0x1.acb1582faef0ap+2},
      {60.0, 10.0, 0x1.0beed829bc2e8p+7},
      {39.9, 3.5, 0x1.e8f37500f38c7p+4},
      {-39.9, 3.5, 0x1.e8f37500f38c7p+4},
      {kLaneMaxLatitude, 1.0, 0x1.369644ac7e144p+6},  // the bound is inside
      {-kLaneMaxLatitude, 1.0, 0x1.369644ac7e144p+6},
      {85.06, 1.0, 0.0},
      {-85.06, 1.0, 0.0},
      {90.0, 1.0, 0.0},
      {std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latitude);
    EXPECT_EQ(MetresToWorldAtLatitude(c.latitude, c.metres), c.expected);
  }
}

TEST(LaneGeoUtils, MetresToWorldAtPointUsesThePointsWrappedLatitude) {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  veld::LonLatToPixel20WithHeight(116.39, 39.9, 0.0, x, y, z);
  double lon = 0.0;
  double lat = 0.0;
  veld::Pixel20ToLonLat(x, y, true, lon, lat);
  EXPECT_EQ(MetresToWorldAtPoint(x, y, 3.5f), MetresToWorldAtLatitude(lat, 3.5));
  EXPECT_NEAR(MetresToWorldAtPoint(x, y, 3.5f), 30.5594, 1e-3);
  // A point one world width east converts at the same latitude; its
  // longitude of 181 degrees comes back as -179.
  const double east = veld::kWorldSizeP20 * (181.0 + 180.0) / 360.0;
  veld::Pixel20ToLonLat(east, y, true, lon, lat);
  EXPECT_NEAR(lon, -179.0, 1e-9);
  EXPECT_EQ(MetresToWorldAtPoint(east, y, 3.5f), MetresToWorldAtLatitude(lat, 3.5));
  veld::Pixel20ToLonLat(veld::kWorldSizeP20 * (-181.0 + 180.0) / 360.0, y, true, lon, lat);
  EXPECT_NEAR(lon, 179.0, 1e-9);
  // Beyond the latitude range (north of the world's top edge): 0.
  EXPECT_EQ(MetresToWorldAtPoint(x, -1.0e7, 3.5f), 0.0);
}

TEST(LaneGeoUtils, WrapDegrees360) {
  struct Case {
    float in, out;
  };
  const Case cases[] = {
      {0.0f, 0.0f},   {359.5f, 359.5f}, {-90.0f, 270.0f}, {360.0f, 0.0f},
      {725.0f, 5.0f}, {-720.0f, 0.0f},  {-0.5f, 359.5f},  {1080.25f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(wrapDegrees360(c.in), c.out);
  }
  EXPECT_TRUE(isnan(wrapDegrees360(std::numeric_limits<float>::quiet_NaN())));
}

TEST(LaneGeoUtils, Atan2FloatIsTheDoubleResultRounded) {
  EXPECT_EQ(atan2Float(1.0f, 3.0f), 0.32175055146217346f);
  EXPECT_EQ(atan2Float(0.0f, -1.0f), static_cast<float>(M_PI));
  EXPECT_EQ(atan2Float(-1.0f, 0.0f), static_cast<float>(-M_PI / 2.0));
}

TEST(LaneGeoUtils, LerpVec3) {
  const LaneVec3d a{1.5, -2.25, 1e9};
  const LaneVec3d b{-3.0, 7.125, 3.0};
  const LaneVec3d at0 = lerpVec3(a, b, 0.0);
  const LaneVec3d at1 = lerpVec3(a, b, 1.0);
  EXPECT_EQ(at0.x, a.x);
  EXPECT_EQ(at0.y, a.y);
  EXPECT_EQ(at0.z, a.z);
  EXPECT_EQ(at1.x, b.x);
  EXPECT_EQ(at1.y, b.y);
  EXPECT_EQ(at1.z, b.z);
  const LaneVec3d half = lerpVec3(a, b, 0.5);
  EXPECT_EQ(half.x, -0.75);
  EXPECT_EQ(half.y, 2.4375);
}

}  // namespace
}  // namespace lane
