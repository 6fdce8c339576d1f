#include "app/geo_conversions.h"

#include <gtest/gtest.h>
#include <math.h>

namespace orvo_app {
namespace {

constexpr double kHalfWorld = 134217728.0;  // 2^27

TEST(GeoConversionsTest, OriginLandsExactlyOnTheWorldCentre) {
  const P20Point p = LonLatToP20(0.0, 0.0);
  EXPECT_EQ(kHalfWorld, p.x);
  EXPECT_EQ(kHalfWorld, p.y);
}

TEST(GeoConversionsTest, FoldsAndClampsOutOfRangeDegrees) {
  struct Case {
    double latitude, longitude;  // input
    double sameLat, sameLon;     // the folded input it must equal
  };
  const Case cases[] = {
      {10.0, 190.0, 10.0, -170.0}, {10.0, -190.0, 10.0, 170.0}, {10.0, 540.0, 10.0, 180.0},
      {100.0, 20.0, -80.0, 20.0},  {-100.0, 20.0, 80.0, 20.0},
  };
  for (const Case& c : cases) {
    const P20Point a = LonLatToP20(c.latitude, c.longitude);
    const P20Point b = LonLatToP20(c.sameLat, c.sameLon);
    EXPECT_DOUBLE_EQ(b.x, a.x) << c.latitude << ", " << c.longitude;
    EXPECT_DOUBLE_EQ(b.y, a.y) << c.latitude << ", " << c.longitude;
  }
  // Beyond the Mercator square the y is held at the world's edges.
  EXPECT_EQ(0.0, LonLatToP20(89.9, 0.0).y);
  EXPECT_EQ(kGeoWorldSizeP20, LonLatToP20(-89.9, 0.0).y);
  EXPECT_EQ(0.0, LonLatToP20(90.0, 0.0).y);
  EXPECT_EQ(kGeoWorldSizeP20, LonLatToP20(-90.0, 0.0).y);
}

TEST(GeoConversionsTest, RoundTripsThroughTheInverse) {
  const double points[][2] = {{30.0, 120.0}, {-33.9, 151.2}, {51.5, -0.12}, {0.0, 0.0}, {84.0, -179.0}};
  for (const auto& pt : points) {
    const P20Point p = LonLatToP20(pt[0], pt[1]);
    const LatLonDegrees back = P20ToLonLat(p.x, p.y);
    EXPECT_NEAR(pt[0], back.latitude, 1e-9) << pt[0] << ", " << pt[1];
    EXPECT_NEAR(pt[1], back.longitude, 1e-9) << pt[0] << ", " << pt[1];
  }
  // The half circumference is a whole number of metres: x 0 is not exactly
  // -180.
  const LatLonDegrees west = P20ToLonLat(0.0, kHalfWorld);
  EXPECT_NEAR(0.0, west.latitude, 1e-12);
  EXPECT_NEAR(-179.9999969, west.longitude, 1e-7);
  EXPECT_GT(west.longitude, -180.0);
  // Inputs beyond one world are reduced first.
  const LatLonDegrees wrapped = P20ToLonLat(kHalfWorld + kGeoWorldSizeP20, kHalfWorld);
  EXPECT_NEAR(0.0, wrapped.longitude, 1e-9);
}

TEST(GeoConversionsTest, GroundScaleFollowsTheLatitude) {
  EXPECT_DOUBLE_EQ(kGeoMetresPerP20, MetresPerP20(0.0));
  EXPECT_NEAR(MetresPerP20(0.0) / 2.0, MetresPerP20(60.0), 1e-15);
  EXPECT_EQ(0.0, MetresPerP20(91.0));
  EXPECT_EQ(0.0, MetresPerP20(-90.5));
  EXPECT_DOUBLE_EQ(1.0 / kGeoMetresPerP20, P20PerMetre(0.0));
  EXPECT_TRUE(isinf(P20PerMetre(91.0)));
}

TEST(GeoConversionsTest, HorizonDistanceGrowsWithTheEyeHeight) {
  // From z P20 units above the equator, the horizon lies about
  // sqrt(2 R h) away.
  const double z = 1000.0 / kGeoMetresPerP20;  // 1 km
  const double d = HorizonDistance(kHalfWorld, kHalfWorld, z, 0.0);
  EXPECT_NEAR(sqrt(2.0 * kGeoEarthRadiusMetres * 1000.0), d, 0.01 * d);
  EXPECT_GT(HorizonDistance(kHalfWorld, kHalfWorld, 2.0 * z, 0.0), d);
  EXPECT_EQ(0.0, HorizonDistance(kHalfWorld, kHalfWorld, 0.0, 0.0));
}

}  // namespace
}  // namespace orvo_app
