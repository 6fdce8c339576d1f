#include "qtk/geo_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// Reference values are computed here in long double from the textbook
// spherical Web Mercator formulas, independently of the code under test.
constexpr long double kRefPi = 3.14159265358979323846264338327950288L;
constexpr long double kRefMaxLat = 85.0511287798L;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kP27 = 134217728.0;
constexpr double kP28 = 268435456.0;

// Unrounded world coordinates at `level` (world of 256 * 2^level units).
void RefWorld(int level, long double lon, long double lat, long double& x, long double& y) {
  if (lat > kRefMaxLat) lat = kRefMaxLat;
  if (lat < -kRefMaxLat) lat = -kRefMaxLat;
  const long double w = std::ldexp(256.0L, level);
  const long double phi = lat * kRefPi / 180;
  x = (lon + 180) / 360 * w;
  y = (0.5L - std::log(std::tan(kRefPi / 4 + phi / 2)) / (2 * kRefPi)) * w;
}

TEST(GeoConverterForward, OriginIsTheWorldCentre) {
  double x = 0, y = 0;
  veld::LonLatToPixel20(0, 0, x, y);
  EXPECT_NEAR(x, kP27 + 0.5, 1e-6);
  EXPECT_NEAR(y, kP27 + 0.5, 1e-6);
  EXPECT_EQ(static_cast<int64_t>(x), 1 << 27);
  EXPECT_EQ(static_cast<int64_t>(y), 1 << 27);

  int32_t ix = 0, iy = 0;
  veld::LonLatToPixelInt(20, 0, 0, ix, iy);
  EXPECT_EQ(ix, 1 << 27);
  EXPECT_EQ(iy, 1 << 27);

  double z = -1;
  veld::LonLatToPixel20WithHeight(0, 0, 0, x, y, z);
  EXPECT_EQ(x, kP27);
  EXPECT_EQ(y, kP27);
  EXPECT_EQ(z, 0.0);
}

TEST(GeoConverterForward, MatchesReferenceAtAllLevels) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> lon_d(-180, 180);
  std::uniform_real_distribution<double> lat_d(-85.05, 85.05);
  for (int level = 0; level <= 22; ++level) {
    for (int i = 0; i < 50; ++i) {
      const double lon = lon_d(rng), lat = lat_d(rng);
      SCOPED_TRACE(testing::Message() << level << ": " << lon << "," << lat);
      long double rx, ry;
      RefWorld(level, lon, lat, rx, ry);
      double x, y;
      veld::LonLatToPixel(level, lon, lat, x, y);
      // The converter's constants carry 14 to 16 digits (degrees to radians
      // is 0.017453292519943), which moves high latitudes by up to about
      // 1e-13 of the world width.
      const double tol = 1e-6 + std::ldexp(256.0, level) * 1e-12;
      EXPECT_NEAR(x, static_cast<double>(rx + 0.5L), tol);
      EXPECT_NEAR(y, static_cast<double>(ry + 0.5L), tol);

      // Whole-unit world coordinates: x and the distance from the south edge
      // are rounded half up; y is the world width minus the latter.
      const long double w = std::ldexp(256.0L, level);
      double px, py, pz;
      veld::LonLatToP20(lon, lat, 250.0, level, px, py, pz);
      const long double want_x = std::floor(rx + 0.5L);
      const long double want_y = w - std::floor((w - ry) + 0.5L);
      // Allow one unit where the value lies within rounding of a half.
      EXPECT_LE(std::fabs(px - static_cast<double>(want_x)), std::fabs(rx - std::floor(rx) - 0.5L) < 1e-3L ? 1.0 : 0.0);
      EXPECT_LE(std::fabs(py - static_cast<double>(want_y)), std::fabs(ry - std::floor(ry) - 0.5L) < 1e-3L ? 1.0 : 0.0);
      // 250 m in world units: W / circumference per metre, truncated.
      EXPECT_EQ(pz, static_cast<double>(std::trunc(250.0L * w / 40075016.68557857L)));
    }
  }
}

TEST(GeoConverterForward, LatitudeClampAndNoPosition) {
  // Beyond the square world a latitude lands on the top or bottom edge.
  for (double lat : {89.0, 85.0511287798, 90.0, 1e9}) {
    SCOPED_TRACE(lat);
    double x, y;
    veld::LonLatToPixel20(10, lat, x, y);
    EXPECT_EQ(static_cast<int64_t>(y), 0);
    veld::LonLatToPixel20(10, -lat, x, y);
    EXPECT_EQ(static_cast<int64_t>(y), static_cast<int64_t>(kP28));
    double px, py, pz;
    veld::LonLatToP20(10, lat, 0, 20, px, py, pz);
    EXPECT_EQ(py, 0.0);
  }

  // No position: lon or lat within the tolerance of -9999999.
  const struct {
    double lon, lat;
  } none[] = {{-9999999, 30}, {30, -9999999}, {-9999999 + 5e-9, 0}, {0, -9999999 - 5e-9}};
  for (const auto& c : none) {
    SCOPED_TRACE(testing::Message() << c.lon << "," << c.lat);
    EXPECT_TRUE(veld::IsNoPosition(c.lon, c.lat));
    double x = 5, y = 5, z = 5;
    veld::LonLatToPixel20(c.lon, c.lat, x, y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    x = y = 5;
    veld::LonLatToPixel20WithHeight(c.lon, c.lat, 100, x, y, z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
    int32_t ix = 5, iy = 5;
    veld::LonLatToPixelInt(12, c.lon, c.lat, ix, iy);
    EXPECT_EQ(ix, 0);
    EXPECT_EQ(iy, 0);
  }
  EXPECT_FALSE(veld::IsNoPosition(-9999999 + 1e-6, 0));
}

TEST(GeoConverterForward, IntegerResultsNeverOverflow) {
  int32_t x = 1, y = 1;
  // A level-30 world is 2^38 units wide: saturates at the int32 limit.
  veld::LonLatToPixelInt(30, 179, -80, x, y);
  EXPECT_EQ(x, INT32_MAX);
  EXPECT_EQ(y, INT32_MAX);
  veld::LonLatToPixelInt(20, -1e12, 0, x, y);  // longitudes are not clamped
  EXPECT_EQ(x, INT32_MIN);
  veld::LonLatToPixelInt(20, kNaN, kNaN, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  veld::LonLatToPixelInt(100000, 10, 10, x, y);
  EXPECT_EQ(x, INT32_MAX);

  double px, py, pz;
  veld::LonLatToP20(kInf, kNaN, kInf, 20, px, py, pz);
  EXPECT_EQ(px, static_cast<double>(INT64_MAX));
  EXPECT_EQ(py, kP28);
  EXPECT_EQ(pz, static_cast<double>(INT64_MAX));
  veld::LonLatToPixel20WithHeight(0, 0, -1e300, px, py, pz);
  EXPECT_EQ(pz, static_cast<double>(INT64_MIN));
}

TEST(GeoConverterInverse, InvertsAndMatchesReference) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> lon_d(-180, 180);
  std::uniform_real_distribution<double> lat_d(-85.05, 85.05);
  for (int level = 0; level <= 20; ++level) {
    const long double w = std::ldexp(256.0L, level);
    for (int i = 0; i < 50; ++i) {
      const double lon = lon_d(rng), lat = lat_d(rng);
      SCOPED_TRACE(testing::Message() << level << ": " << lon << "," << lat);
      double x, y;
      veld::LonLatToPixel(level, lon, lat, x, y);
      const double ix = std::trunc(x), iy = std::trunc(y);
      double lon2, lat2;
      veld::PixelToLonLat(level, ix, iy, lon2, lat2);
      double x2, y2;
      veld::LonLatToPixel(level, lon2, lat2, x2, y2);
      EXPECT_LE(std::fabs(std::trunc(x2) - ix), 1.0);
      EXPECT_LE(std::fabs(std::trunc(y2) - iy), 1.0);

      // Inverse Mercator in long double.
      const long double rlon = ix / w * 360 - 180;
      const long double rlat = (2 * std::atan(std::exp((0.5L - iy / w) * 2 * kRefPi)) - kRefPi / 2) * 180 / kRefPi;
      EXPECT_NEAR(lon2, static_cast<double>(rlon), 1e-9);
      EXPECT_NEAR(lat2, static_cast<double>(rlat), 1e-9);
    }
  }
}

TEST(GeoConverterInverse, WrapMovesTheLongitudeOnce) {
  double lon, lat;
  veld::Pixel20ToLonLat(kP28 + kP28 / 4, kP27, false, lon, lat);
  EXPECT_NEAR(lon, 270.0, 1e-9);
  EXPECT_NEAR(lat, 0.0, 1e-9);
  veld::Pixel20ToLonLat(kP28 + kP28 / 4, kP27, true, lon, lat);
  EXPECT_NEAR(lon, -90.0, 1e-9);
  veld::Pixel20ToLonLat(-kP28 / 4, kP27, true, lon, lat);
  EXPECT_NEAR(lon, 90.0, 1e-9);
  veld::Pixel20ToLonLat(3 * kP28, kP27, true, lon, lat);
  EXPECT_NEAR(lon, 540.0, 1e-9);  // 900 - 360, once only
  veld::Pixel20ToLonLat(kP28, 0, true, lon, lat);
  EXPECT_NEAR(lon, 180.0, 1e-9);  // 180 itself is kept
  EXPECT_NEAR(lat, 85.0511287798, 1e-9);
}

TEST(GeoConverterLengths, MetresToWorldUnits) {
  // At the equator 100 m are 669.83 units: truncated to 669.
  EXPECT_EQ(veld::MetersToPixel20(kP27, kP27, 100.0f), 669);
  EXPECT_EQ(veld::MetersToPixel20(kP27, kP27, -100.0f), -669);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> lat_d(-85, 85);
  for (int i = 0; i < 200; ++i) {
    const double lat = lat_d(rng);
    long double rx, ry;
    RefWorld(20, 33.0L, lat, rx, ry);
    const float metres = 500.0f;
    const long double want = metres / (std::cos(lat * kRefPi / 180) * 0.14929107086948518L);
    const int32_t got = veld::MetersToPixel20(static_cast<double>(rx), static_cast<double>(ry), metres);
    // Single-precision cosine: within one unit of the exact length.
    EXPECT_LE(std::fabs(got - std::trunc(want)), 1.0L) << lat;

    const double units = veld::MetersToWorldUnits(999.0, lat, 100.0);
    const long double want_units = kP28 / (2 * kRefPi * 6378137.0L * std::cos(lat * kRefPi / 180)) * 100.0L;
    EXPECT_NEAR(units, static_cast<double>(want_units), 1e-9 * static_cast<double>(want_units));
  }
  // Outside the square world, or not a number: 0.
  EXPECT_EQ(veld::MetersToPixel20(kP27, -1000.0, 100.0f), 0);
  EXPECT_EQ(veld::MetersToPixel20(kP27, kP28 + 1000.0, 100.0f), 0);
  EXPECT_EQ(veld::MetersToPixel20(kNaN, kNaN, 100.0f), 0);
  // Lengths that do not fit 32 bits saturate; NaN gives 0.
  EXPECT_EQ(veld::MetersToPixel20(kP27, kP27, 1e30f), INT32_MAX);
  EXPECT_EQ(veld::MetersToPixel20(kP27, kP27, -1e30f), INT32_MIN);
  EXPECT_EQ(veld::MetersToPixel20(kP27, kP27, std::numeric_limits<float>::quiet_NaN()), 0);

  EXPECT_NEAR(veld::MetersToWorldUnits(0, 0, 100.0), 669.8324, 1e-4);
  EXPECT_EQ(veld::MetersToWorldUnits(0, 90, 100.0), 0.0);
  EXPECT_EQ(veld::MetersToWorldUnits(0, -90, 100.0), 0.0);
  EXPECT_EQ(veld::MetersToWorldUnits(0, kNaN, 100.0), 0.0);
}

TEST(GeoConverterValidity, LonLatAndPixel20) {
  const struct {
    double lon, lat;
    bool valid;
  } lonlat[] = {
      {180, 0, true},       {-180, 0, true},     {180 + 5e-9, 0, true},    {180 + 1e-7, 0, false},
      {180.5, 0, false},    {0, 85.06, false},   {0, 85.0511287798, true}, {0, -85.0511287798 - 5e-9, true},
      {0, -85.0512, false}, {12.5, 45.25, true}, {kNaN, 0, false},         {0, kInf, false},
      {-9999999, 0, false},
  };
  for (const auto& c : lonlat) {
    EXPECT_EQ(veld::IsValidLonLat(c.lon, c.lat), c.valid) << c.lon << "," << c.lat;
  }
  const struct {
    double x, y;
    bool valid;
  } p20[] = {
      {0, 0, true},     {-5e-9, 5, true}, {-1e-6, 5, false}, {kP28 - 1, 1, true}, {kP28, 1, false},
      {1, kP28, false}, {kNaN, 1, false}, {1, -kInf, false}, {kP27, kP27, true},
  };
  for (const auto& c : p20) {
    EXPECT_EQ(veld::IsValidPixel20(c.x, c.y), c.valid) << c.x << "," << c.y;
  }
}

TEST(GeoConverterScreen, ScaleByDpi) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int32_t w, h;
    float dpi, density;
    double want;
  } cases[] = {
      {1080, 1920, 320, 2.0f, 1.0},  {480, 320, 160, 1.0f, 1.2},    {1080, 1920, 480, 3.0f, 0.5},
      {100, 100, 120, 1.0f, 1.0},    {480, 480, 120.5f, 1.0f, 1.2}, {481, 100, 160, 1.0f, 1.0},
      {999, 999, 240, 1.5f, 0.7},    {1000, 999, 200, 1.5f, 0.6},   {720, 1280, 300, 2.75f, 1.37},
      {720, 1280, 241, 2.019f, 1.0}, {720, 1280, 481, 3.0f, 0.4},   {720, 1280, nan, 3.0f, 0.4},
      {720, 1280, 300, nan, 0.0},    {720, 1280, 300, -1.0f, -0.5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(veld::ScreenScale(c.w, c.h, c.dpi, c.density), static_cast<float>(c.want))
        << c.w << "x" << c.h << " dpi " << c.dpi << " density " << c.density;
  }
  // A huge density saturates instead of overflowing the percentage.
  EXPECT_EQ(veld::ScreenScale(1, 1, 300, 1e30f), static_cast<float>(INT32_MAX / 100.0));
}

class GeoConverterDestroyProbe : public veld::GeoObject {
 public:
  explicit GeoConverterDestroyProbe(int* deleted) : deleted_(deleted) {}
  ~GeoConverterDestroyProbe() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(GeoConverterObject, ForwardsToTheFreeFunctions) {
  veld::GeoConverter* conv = veld::GeoConverter::Instance();
  ASSERT_NE(conv, nullptr);
  EXPECT_EQ(conv, veld::GeoConverter::Instance());

  EXPECT_EQ(conv->LatitudeLimit(), 85.0);
  EXPECT_EQ(conv->PassThrough(true, 12.25), 12.25);
  EXPECT_EQ(conv->PassThrough(false, -3.5), -3.5);
  EXPECT_TRUE(std::signbit(conv->PassThrough(false, -0.0)));
  EXPECT_EQ(conv->ScreenScale(480, 320, 160, 1.0f), static_cast<float>(1.2));
  EXPECT_EQ(conv->ScreenScaleAgain(480, 320, 160, 1.0f), static_cast<float>(1.2));

  double x, y, z;
  conv->LonLatToPixel20(0, 0, x, y);
  EXPECT_NEAR(x, kP27 + 0.5, 1e-6);
  conv->LonLatToPixel20(-9999999, 0, x, y);
  EXPECT_EQ(x, 0.0);
  conv->LonLatToPixel20WithHeight(0, 0, 100, x, y, z);
  EXPECT_EQ(x, kP27);
  EXPECT_EQ(z, 669.0);
  double lon, lat;
  conv->Pixel20ToLonLat(kP28 + kP28 / 4, kP27, true, lon, lat);
  EXPECT_NEAR(lon, -90.0, 1e-9);
  conv->PixelToLonLat(192, 128, 0, lon, lat);
  EXPECT_NEAR(lon, 90.0, 1e-9);
  EXPECT_NEAR(lat, 0.0, 1e-9);
  int32_t ix, iy;
  conv->LonLatToPixelInt(0, 90, 0, ix, iy);
  EXPECT_EQ(ix, 192);
  EXPECT_EQ(iy, 128);
  EXPECT_EQ(conv->MetersToPixel20(kP27, kP27, 100.0f), 669);
  EXPECT_NEAR(conv->MetersToWorldUnits(50, 0, 100.0), 669.8324, 1e-4);

  int deleted = 0;
  conv->Destroy(new GeoConverterDestroyProbe(&deleted));
  EXPECT_EQ(deleted, 1);
  conv->Destroy(nullptr);
  EXPECT_EQ(deleted, 1);
}

TEST(GeoConverterTest, LonLatToSphere) {
  struct Case {
    double lon, lat, height;
    double x, y, z;
  };
  const double r = veld::kEarthRadius;
  const Case cases[] = {
      {0.0, 0.0, 0.0, 0.0, r, 0.0},
      {90.0, 0.0, 0.0, r, 0.0, 0.0},
      {0.0, 90.0, 10.0, 0.0, 0.0, r + 10.0},
      {180.0, 0.0, -r, 0.0, 0.0, 0.0},
      {45.0, 45.0, 0.0, r * 0.5, r * 0.5, r * std::sqrt(0.5)},
  };
  for (const Case& c : cases) {
    double x = 0, y = 0, z = 0;
    veld::LonLatToSphere(c.lon, c.lat, c.height, r, x, y, z);
    // The degree factor has 14 digits: allow for its error on the radius.
    EXPECT_NEAR(c.x, x, 1e-3) << c.lon << "," << c.lat;
    EXPECT_NEAR(c.y, y, 1e-3) << c.lon << "," << c.lat;
    EXPECT_NEAR(c.z, z, 1e-3) << c.lon << "," << c.lat;
  }
}

}  // namespace

// Degrees taken to level-20 units and kept as doubles come back as the same
// degrees: the inverse removes the rounding half of the forward conversion,
// so that a position read back and set again many times stays where it is
// (each trip through the plain inverse moved it half a unit south-east).
TEST(GeoConverterInverse, KeptUnitsGoBackToTheSameDegreesTripAfterTrip) {
  struct Case {
    double lon;
    double lat;
  };
  const Case cases[] = {{0.0, 0.0}, {116.397, 39.908}, {-73.9857, 40.7484}, {151.2093, -33.8688}, {-179.5, 84.0}};
  constexpr int kTrips = 1000;
  // A hundredth of a level-20 unit at the equator, in degrees.
  constexpr double kTolerance = 360.0 / kP28 / 100.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lon);
    double lon = c.lon;
    double lat = c.lat;
    for (int trip = 0; trip < kTrips; ++trip) {
      double x = 0.0;
      double y = 0.0;
      veld::LonLatToPixel20(lon, lat, x, y);
      veld::KeptPixel20ToLonLat(x, y, true, lon, lat);
    }
    EXPECT_NEAR(lon, c.lon, kTolerance);
    EXPECT_NEAR(lat, c.lat, kTolerance);
  }
}
