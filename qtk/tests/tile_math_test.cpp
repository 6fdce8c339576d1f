#include "qtk/tile_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// Reference values are computed here in long double from the textbook
// formulas, independently of the code under test.
constexpr long double kRefHalfWorld = 20037508.342789285L;
constexpr long double kTileRefPi = 3.14159265358979323846264338327950288L;
constexpr double kTileNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTileInf = std::numeric_limits<double>::infinity();

long double RefClamp(long double v, long double lo, long double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Web Mercator metres with the Mercator helpers' clamps (lon to +-180, lat
// to +-85.2).
void RefMercator(long double lon, long double lat, long double& x, long double& y) {
  lon = RefClamp(lon, -180.0L, 180.0L);
  lat = RefClamp(lat, -85.2L, 85.2L);
  x = lon / 180.0L * kRefHalfWorld;
  y = std::log(std::tan(kTileRefPi / 4.0L + lat * kTileRefPi / 360.0L)) / kTileRefPi * kRefHalfWorld;
}

TEST(TileMathMercator, MatchesReferenceAndClamps) {
  struct Case {
    double lon, lat;
  };
  const Case cases[] = {{0, 0},  {180, 85.2}, {-180, -85.2}, {116.4, 39.9}, {-73.98, 40.75}, {151.2, -33.86},
                        {0, 89}, {0, -89},    {200, 10},     {-1000, -10},  {45, 85.19},     {1e-9, -1e-9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lon << "," << c.lat);
    long double rx, ry;
    RefMercator(c.lon, c.lat, rx, ry);
    double x = -1, y = -1;
    const double ret = lonLatToMercator(c.lon, c.lat, x, y);
    EXPECT_NEAR(x, static_cast<double>(rx), 1e-6);
    EXPECT_NEAR(y, static_cast<double>(ry), 1e-6);
    EXPECT_EQ(ret, y);
  }
  double x, y;
  lonLatToMercator(180, 85.2, x, y);
  EXPECT_DOUBLE_EQ(x, 20037508.342789285);
  // 89 degrees is treated as 85.2, which lies beyond the square world.
  double x89, y89;
  lonLatToMercator(0, 89, x89, y89);
  lonLatToMercator(0, 85.2, x, y);
  EXPECT_EQ(y89, y);
  EXPECT_GT(y, 20037508.342789285);
}

TEST(TileMathMercator, NorthWestMetresAndTilePixels) {
  double x, y;
  qtk::geo::LonLatToNorthWestMetres(-180, 85.2, x, y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);  // y was clamped to the top edge
  qtk::geo::LonLatToNorthWestMetres(180, -89, x, y);
  EXPECT_DOUBLE_EQ(x, 2 * 20037508.342789285);
  EXPECT_DOUBLE_EQ(y, 2 * 20037508.342789285);
  qtk::geo::LonLatToNorthWestMetres(-73.98, 40.75, x, y);
  long double rx, ry;
  RefMercator(-73.98, 40.75, rx, ry);
  EXPECT_NEAR(x, static_cast<double>(rx + kRefHalfWorld), 1e-6);
  EXPECT_NEAR(y, static_cast<double>(kRefHalfWorld - ry), 1e-6);

  uint32_t px = 7, py = 7;
  qtk::geo::LonLatToTilePixel(0, -180, 85.2, px, py);
  EXPECT_EQ(px, 0u);
  EXPECT_EQ(py, 0u);

  // Pixels of 256-pixel tiles: world of 256 * 2^z pixels.
  struct Case {
    int zoom;
    double lon, lat;
  };
  const Case cases[] = {{0, 10, 20}, {5, 116.4, 39.9}, {15, -73.98, 40.75}, {20, 151.2, -33.86}, {23, 179.9, -80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    long double mx, my;
    RefMercator(c.lon, c.lat, mx, my);
    const long double scale = 256.0L * std::ldexp(1.0L, c.zoom) / (2 * kRefHalfWorld);
    const long double fx_ref = (mx + kRefHalfWorld) * scale;
    const long double fy_ref = (kRefHalfWorld - my) * scale;
    double fx = 0, fy = 0;
    qtk::geo::LonLatToTilePixel(c.zoom, c.lon, c.lat, px, py, &fx, &fy);
    EXPECT_NEAR(fx, static_cast<double>(fx_ref), 1e-6 * (1 << 10));
    EXPECT_NEAR(fy, static_cast<double>(fy_ref), 1e-6 * (1 << 10));
    EXPECT_EQ(px, static_cast<uint32_t>(std::floor(fx_ref)));
    EXPECT_EQ(py, static_cast<uint32_t>(std::floor(fy_ref)));
  }

  // Beyond 32 bits the pixel saturates instead of overflowing; NaN gives 0.
  qtk::geo::LonLatToTilePixel(24, 180, -85.2, px, py);
  EXPECT_EQ(px, 0xFFFFFFFFu);
  EXPECT_EQ(py, 0xFFFFFFFFu);
  qtk::geo::LonLatToTilePixel(100000, 10, 10, px, py);
  EXPECT_EQ(px, 0xFFFFFFFFu);
  qtk::geo::LonLatToTilePixel(-100000, 10, 10, px, py);
  EXPECT_EQ(px, 0u);
  qtk::geo::LonLatToTilePixel(3, kTileNaN, kTileNaN, px, py);
  EXPECT_EQ(px, 0u);
  EXPECT_EQ(py, 0u);
}

TEST(TileMathGrid, TileBounds) {
  struct Case {
    int col, row, level;
    double south, west, north, east;
  };
  const Case cases[] = {
      {0, 0, 0, -90, -180, 90, 180},
      {0, 0, 1, 0, -180, 90, 0},
      {1, 1, 1, -90, 0, 0, 180},
      {3, 1, 2, 0, 90, 45, 180},
      {512, 511, 10, 0, 0, 180.0 / 1024, 360.0 / 1024},
      {0, 32767, 15, -90, -180, -90 + 180.0 / 32768, -180 + 360.0 / 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row << "@" << c.level);
    const qtk::geo::GeoBounds b = qtk::geo::TileBounds(c.col, c.row, c.level);
    EXPECT_DOUBLE_EQ(b.south, c.south);
    EXPECT_DOUBLE_EQ(b.west, c.west);
    EXPECT_DOUBLE_EQ(b.north, c.north);
    EXPECT_DOUBLE_EQ(b.east, c.east);
  }
}

TEST(TileMathGrid, FloatAndUnitPathsFindTheContainingTile) {
  int32_t col = -5, row = -5;
  qtk::geo::TileOfLonLat(10, 0, 0, col, row);
  EXPECT_EQ(col, 512);
  EXPECT_EQ(row, 511);
  col = row = -5;
  ASSERT_TRUE(qtk::geo::TileOfLonLatUnits(10, 0, 0, col, row));
  EXPECT_EQ(col, 512);
  EXPECT_EQ(row, 511);

  // Random points away from tile borders: both paths give the tile of the
  // exact grid, at every level the unit path supports.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> lon_d(-180, 180);
  std::uniform_real_distribution<double> lat_d(-90, 90);
  for (int level = 0; level <= 19; ++level) {
    const long double n = std::ldexp(1.0L, level);
    int checked = 0;
    for (int i = 0; i < 400; ++i) {
      const double lon = lon_d(rng);
      const double lat = lat_d(rng);
      const long double cx = (lon + 180.0L) * n / 360.0L;
      const long double cy = (lat + 90.0L) * n / 180.0L;
      // Skip points within about 1e-5 degrees of a border.
      const long double gx = 1e-5L * n / 360.0L;
      const long double gy = 1e-5L * n / 180.0L;
      if (cx - std::floor(cx) < gx || std::ceil(cx) - cx < gx) continue;
      if (cy - std::floor(cy) < gy || std::ceil(cy) - cy < gy) continue;
      const int32_t want_col = static_cast<int32_t>(std::floor(cx));
      const int32_t want_row = static_cast<int32_t>(n) - 1 - static_cast<int32_t>(std::floor(cy));
      SCOPED_TRACE(testing::Message() << "level " << level << " lon " << lon << " lat " << lat);
      qtk::geo::TileOfLonLat(level, lat, lon, col, row);
      EXPECT_EQ(col, want_col);
      EXPECT_EQ(row, want_row);
      ASSERT_TRUE(qtk::geo::TileOfLonLatUnits(level, lat, lon, col, row));
      EXPECT_EQ(col, want_col);
      EXPECT_EQ(row, want_row);
      ++checked;
    }
    EXPECT_GT(checked, 300);
  }
}

TEST(TileMathGrid, EdgesOfTheWorld) {
  int32_t col, row;
  // The float path: latitude 90 is row -1 and longitude 180 column 2^level.
  qtk::geo::TileOfLonLat(4, 90, 180, col, row);
  EXPECT_EQ(col, 16);
  EXPECT_EQ(row, -1);
  qtk::geo::TileOfLonLat(4, -90, -180, col, row);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 15);
  // The unit path keeps longitude 180 in the last column (0x7FFFFFFF units),
  // including at levels 0 and 1, whose tile widths do not fit 32-bit units.
  for (int level = 0; level <= 15; ++level) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(qtk::geo::TileOfLonLatUnits(level, -90, 180, col, row));
    EXPECT_EQ(col, (1 << level) - 1);
    EXPECT_EQ(row, (1 << level) - 1);
    ASSERT_TRUE(qtk::geo::TileOfLonLatUnits(level, 89.999, -180, col, row));
    EXPECT_EQ(col, 0);
    EXPECT_EQ(row, 0);
  }
  // Non-finite input never leaves the grid's integer range undefined.
  qtk::geo::TileOfLonLat(10, kTileNaN, kTileInf, col, row);
  EXPECT_EQ(col, INT32_MAX);
  EXPECT_EQ(row, 0);
  ASSERT_TRUE(qtk::geo::TileOfLonLatUnits(10, kTileNaN, kTileNaN, col, row));
  EXPECT_EQ(col, 512);
  EXPECT_EQ(row, 511);

  // Levels whose grid does not fit the units are rejected, outputs intact.
  for (int level : {-1, 20, 31, 64, INT32_MIN, INT32_MAX}) {
    col = row = 77;
    EXPECT_FALSE(qtk::geo::TileOfLonLatUnits(level, 10, 10, col, row));
    EXPECT_EQ(col, 77);
    EXPECT_EQ(row, 77);
  }
}

TEST(TileMathUnits, DegreesToUnits) {
  struct Case {
    double degrees;
    int32_t units;
  };
  const Case cases[] = {
      {90, 1073741824},
      {180, 0x7FFFFFFF},
      {180 - 5e-7, 0x7FFFFFFF},
      {180 + 5e-7, 0x7FFFFFFF},
      {-90, -1073741823},
      {-180, -2147483647},
      {0, 0},
      {45, 536870912},
      {1, 11930465},
      {-1, -11930464},  // toward zero, not nearest
      {360, INT32_MAX},
      {-360, INT32_MIN},
      {kTileInf, INT32_MAX},
      {-kTileInf, INT32_MIN},
      {kTileNaN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(degreesToUnits(c.degrees), c.units);
  }
  // Ordinary values follow degrees * 2^31 / 180 + 0.5, truncated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> d(-179.9, 179.9);
  for (int i = 0; i < 1000; ++i) {
    const double deg = d(rng);
    const long double ref = deg * 2147483648.0L / 180.0L + 0.5L;
    EXPECT_EQ(degreesToUnits(deg), static_cast<int32_t>(std::trunc(ref))) << deg;
  }
}

TEST(TileMathUnits, GeoToUnitsShiftsAndClamps) {
  struct Case {
    int level, extra;
    bool degrees;
    double lon, lat;
    int32_t x, y;
  };
  const Case cases[] = {
      // S = 33 - 10 - 14 = 9; negative values shift arithmetically (floor).
      {10, 14, true, 90, -90, 1 << 21, -2097152},
      // Arc-seconds: 324000" = 90 degrees.
      {10, 14, false, 324000, -324000, 1 << 21, -2097152},
      // Clamped to 180 and 90 degrees.
      {10, 14, true, 500, 100, 0x7FFFFFFF >> 9, 1 << 21},
      {10, 14, true, -500, -100, -4194304, -2097152},
      // S = (33 - 0 - 0) mod 32 = 1.
      {0, 0, true, 90, 45, 1 << 29, 1 << 28},
      // S = (33 - 20 - 14) mod 32 = 31.
      {20, 14, true, 90, -90, 0, -1},
      // S = 0.
      {19, 14, true, 90, -45, 1 << 30, -536870911},
      {2, 11, true, kTileNaN, kTileNaN, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << "/" << c.extra << " " << c.lon << "," << c.lat);
    int32_t x = 1, y = 1;
    qtk::geo::GeoToUnits(c.level, c.extra, c.degrees, c.lon, c.lat, x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST(TileMathUnits, UnitsToDegreesInvertsAndHandlesTheEastEdge) {
  double lon, lat;
  // S = 9: 4194303 << 9 fits, 4194304 << 9 overflows at +180 degrees.
  qtk::geo::UnitsToDegrees(10, 14, 4194303, 1 << 21, 0, 0, lon, lat);
  EXPECT_DOUBLE_EQ(lon, 4194303.0 * 512 * 180 / 2147483648.0);
  EXPECT_DOUBLE_EQ(lat, 90.0);
  qtk::geo::UnitsToDegrees(10, 14, 4194303, 0, 1, 0, lon, lat);
  EXPECT_DOUBLE_EQ(lon, 179.99999991618097);
  qtk::geo::UnitsToDegrees(10, 14, -4194304, -(1 << 21), 0, 0, lon, lat);
  EXPECT_DOUBLE_EQ(lon, -180.0);
  EXPECT_DOUBLE_EQ(lat, -90.0);
  // Offsets are added before the shift.
  qtk::geo::UnitsToDegrees(10, 14, 100, 200, -100, -400, lon, lat);
  EXPECT_DOUBLE_EQ(lon, 0.0);
  EXPECT_DOUBLE_EQ(lat, -200.0 * 512 * 180 / 2147483648.0);
  // Wrapping sums stay defined.
  qtk::geo::UnitsToDegrees(10, 14, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, lon, lat);

  // Round trip through grid units is within one grid unit.
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> lon_d(-180, 180);
  std::uniform_real_distribution<double> lat_d(-90, 90);
  // degreesToUnits rounds negative values toward zero, so a result may lie
  // up to about one degree unit above the input.
  const double fine = 2 * 180.0 / 2147483648.0;
  for (int level : {2, 5, 10, 15}) {
    const int extra = level < 4 ? 11 : (level < 10 ? 13 : 14);
    const double unit = std::ldexp(180.0, 33 - level - extra - 31);
    for (int i = 0; i < 200; ++i) {
      const double lo = lon_d(rng), la = lat_d(rng);
      int32_t x, y;
      qtk::geo::GeoToUnits(level, extra, true, lo, la, x, y);
      qtk::geo::UnitsToDegrees(level, extra, x, y, 0, 0, lon, lat);
      EXPECT_LE(lon, lo + fine);
      EXPECT_GT(lon, lo - unit);
      EXPECT_LE(lat, la + fine);
      EXPECT_GT(lat, la - unit);
    }
  }
}

TEST(TileMathUnits, TileSouthWestUnits) {
  int32_t x, y;
  // Level 2 with 11 extra bits: S = 20.
  qtk::geo::TileSouthWestUnits(2, 11, 0, 3, x, y);
  EXPECT_EQ(x, -2048);
  EXPECT_EQ(y, -1024);
  qtk::geo::TileSouthWestUnits(2, 11, 2, 1, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // The corner lies in its own tile on the unit path.
  for (int level : {4, 9, 12, 15}) {
    const int extra = level < 10 ? 13 : 14;
    const int32_t c = (1 << level) / 3, r = (1 << level) / 5;
    qtk::geo::TileSouthWestUnits(level, extra, c, r, x, y);
    double lon, lat;
    qtk::geo::UnitsToDegrees(level, extra, x, y, 1, 1, lon, lat);
    int32_t col, row;
    ASSERT_TRUE(qtk::geo::TileOfLonLatUnits(level, lat, lon, col, row));
    EXPECT_EQ(col, c) << level;
    EXPECT_EQ(row, r) << level;
  }
}

TEST(TileMathKeys, MortonPackAndDecode) {
  struct Case {
    int32_t x, y, level;
    uint32_t key;
  };
  // Tiles inside their level's grid (column and row below 2^level).
  const Case cases[] = {
      {1, 1, 0, 3u + 65536u},
      {0, 0, 0, 65536u},
      {0x7FFF, 0, 15, 0x15555555u + 0x80000000u},
      {0x1234, 0x7FFF, 15, 0x2AAAAAAAu + 0x01040510u + 0x80000000u},
      {5, 2, 7, 0x19u + (1u << 23)},  // x 101 -> 0b10001, y 10 -> 0b1000
      {1, 0, 1, 0x1u + (1u << 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "@" << c.level);
    const uint32_t key = mortonTileId(c.x, c.y, c.level);
    EXPECT_EQ(key, c.key);
    int32_t col = -1, row = -1, level = -1;
    ASSERT_TRUE(qtk::geo::MortonDecode(key, col, row, level));
    EXPECT_EQ(col, c.x);
    EXPECT_EQ(row, c.y);
    EXPECT_EQ(level, c.level);
  }
  // Only the low 15 bits of column and row are packed; a negative row is
  // first increased by 0x7FFFFFFF (-1 -> 0x7FFFFFFE, INT32_MIN -> -1).
  EXPECT_EQ(mortonTileId(0x8001, 0x18002, 1), 0x9u + (1u << 17));
  EXPECT_EQ(mortonTileId(0, -1, 4), 0x2AAAAAA8u + (1u << 20));
  EXPECT_EQ(mortonTileId(0, INT32_MIN, 4), 0x2AAAAAAAu + (1u << 20));
  int32_t col, row, level;
  // The marker shift wraps at 32 bits: level 16 adds 1, level 32 adds 2^16.
  EXPECT_EQ(mortonTileId(0, 0, 16), 1u);
  EXPECT_EQ(mortonTileId(0, 0, 32), 65536u);
  EXPECT_EQ(mortonTileId(0, 0, -16), 1u);
  mortonTileId(0, 0, INT32_MIN);

  // The highest marker wins; lower bits are tile bits.
  ASSERT_TRUE(qtk::geo::MortonDecode(0x80000000u | 0x10000u, col, row, level));
  EXPECT_EQ(level, 15);
  EXPECT_EQ(col, 256);
  EXPECT_EQ(row, 0);
  // No marker in bits 16..31: rejected, outputs untouched.
  col = row = level = 14;
  EXPECT_FALSE(qtk::geo::MortonDecode(0xFFFFu, col, row, level));
  EXPECT_FALSE(qtk::geo::MortonDecode(0u, col, row, level));
  EXPECT_EQ(col, 14);
  EXPECT_EQ(row, 14);
  EXPECT_EQ(level, 14);
}

// Great-circle distance in long double by the haversine formula.
long double RefDistance(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2) {
  const auto rad = [](int32_t v) { return v * kTileRefPi / 6.48e8L; };
  const long double dlat = rad(lat2) - rad(lat1);
  const long double dlon = rad(lon2) - rad(lon1);
  const long double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                        std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * std::asin(std::sqrt(std::min(1.0L, h))) * 6374000.0L;
}

TEST(TileMathDistance, GreatCircle) {
  EXPECT_EQ(qtk::geo::GreatCircleDistance(123, 456, 123, 456), 0.0);
  const int32_t deg = 3600000;
  EXPECT_NEAR(qtk::geo::GreatCircleDistance(0, 0, deg, 0), static_cast<double>(6374000.0L * kTileRefPi / 180), 1e-3);
  EXPECT_NEAR(qtk::geo::GreatCircleDistance(0, 90 * deg, 0, -90 * deg), static_cast<double>(6374000.0L * kTileRefPi),
              1e-3);

  std::mt19937 rng(4);
  std::uniform_int_distribution<int32_t> lon_d(-180 * deg, 180 * deg);
  std::uniform_int_distribution<int32_t> lat_d(-90 * deg, 90 * deg);
  for (int i = 0; i < 1000; ++i) {
    const int32_t a = lon_d(rng), b = lat_d(rng), c = lon_d(rng), d = lat_d(rng);
    EXPECT_NEAR(qtk::geo::GreatCircleDistance(a, b, c, d), static_cast<double>(RefDistance(a, b, c, d)), 0.5);
  }

  // Nearly equal and nearly antipodal points whose cosine rounds one step
  // outside [-1, 1] still get their distance, not an error value.
  const int32_t near[] = {20492, 381782, 20490, 381782};
  const double dn = qtk::geo::GreatCircleDistance(near[0], near[1], near[2], near[3]);
  EXPECT_GE(dn, 0.0);
  EXPECT_NEAR(dn, static_cast<double>(RefDistance(near[0], near[1], near[2], near[3])), 0.5);
  const int32_t anti[] = {-454004546, 231377021, 193995454, -231377021};
  EXPECT_NEAR(qtk::geo::GreatCircleDistance(anti[0], anti[1], anti[2], anti[3]),
              static_cast<double>(6374000.0L * kTileRefPi), 1.0);
}

// The arc-cosine form the distance used to be computed with; exact enough
// once points are kilometres apart.
double AcosDistance(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2) {
  const double k = 3.141592653589793 / 6.48e8;
  const double c =
      std::sin(lat1 * k) * std::sin(lat2 * k) + std::cos((lon2 - lon1) * k) * std::cos(lat1 * k) * std::cos(lat2 * k);
  return std::acos(std::max(-1.0, std::min(1.0, c))) * 6374000.0;
}

TEST(TileMathDistance, GreatCircleShortDistancesKeepTheirPrecision) {
  // One unit is 1/3,600,000 degree, about 3 cm along the equator.
  struct Case {
    int32_t lon1, lat1, lon2, lat2;
  };
  const int32_t deg = 3600000;
  const Case cases[] = {
      {0, 0, 1, 0},  // ~3 cm east on the equator
      {0, 0, 2, 0},  // ~6 cm
      {0, 0, 0, 3},  // ~9 cm north
      {116 * deg, 40 * deg, 116 * deg + 2, 40 * deg + 1},
      {-73 * deg, -33 * deg, -73 * deg - 3, -33 * deg + 2},
      {10 * deg, 89 * deg, 10 * deg + 5, 89 * deg},  // near the pole
      {180 * deg - 1, 0, -180 * deg + 1, 0},         // across the date line
      {20492, 381782, 20490, 381782},
      {0, 45 * deg, 32, 45 * deg + 32},      // ~1 m
      {0, 45 * deg, 3200, 45 * deg - 3200},  // ~100 m
  };
  for (const Case& c : cases) {
    const double got = qtk::geo::GreatCircleDistance(c.lon1, c.lat1, c.lon2, c.lat2);
    const double want = static_cast<double>(RefDistance(c.lon1, c.lat1, c.lon2, c.lat2));
    EXPECT_GT(got, 0.0) << c.lon1 << "," << c.lat1 << " " << c.lon2 << "," << c.lat2;
    EXPECT_NEAR(got, want, want * 1e-9) << c.lon1 << "," << c.lat1 << " " << c.lon2 << "," << c.lat2;
    EXPECT_NEAR(got, qtk::geo::GreatCircleDistance(c.lon2, c.lat2, c.lon1, c.lat1), want * 1e-9);
  }
  // Along the equator the arc is exactly the longitude difference.
  for (int32_t units : {1, 2, 3, 10, 1000}) {
    const double flat = units * 6374000.0 * 3.141592653589793 / 6.48e8;
    EXPECT_NEAR(qtk::geo::GreatCircleDistance(5 * deg, 0, 5 * deg + units, 0), flat, flat * 1e-12);
  }
}

TEST(TileMathDistance, GreatCircleLongDistancesMatchTheArcCosineForm) {
  const int32_t deg = 3600000;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> lon_d(-180 * deg, 180 * deg);
  std::uniform_int_distribution<int32_t> lat_d(-90 * deg, 90 * deg);
  int compared = 0;
  for (int i = 0; i < 2000; ++i) {
    const int32_t a = lon_d(rng), b = lat_d(rng), c = lon_d(rng), d = lat_d(rng);
    const double old_form = AcosDistance(a, b, c, d);
    // Below 10 km and within 10 km of the antipode the arc cosine itself is
    // the inexact one.
    if (old_form < 1e4 || old_form > 6374000.0 * 3.141592653589793 - 1e4) continue;
    ++compared;
    EXPECT_NEAR(qtk::geo::GreatCircleDistance(a, b, c, d), old_form, old_form * 1e-9);
  }
  EXPECT_GT(compared, 1900);

  // Antipodal pairs give half the circumference; identical points give 0.
  const double half = 6374000.0 * 3.141592653589793;
  EXPECT_NEAR(qtk::geo::GreatCircleDistance(0, 0, 180 * deg, 0), half, half * 1e-12);
  EXPECT_NEAR(qtk::geo::GreatCircleDistance(30 * deg, 20 * deg, -150 * deg, -20 * deg), half, half * 1e-12);
  EXPECT_NEAR(qtk::geo::GreatCircleDistance(0, 90 * deg, 77 * deg, -90 * deg), half, half * 1e-12);
  EXPECT_EQ(qtk::geo::GreatCircleDistance(-5, 7, -5, 7), 0.0);
  EXPECT_NEAR(qtk::geo::GreatCircleDistance(0, 90 * deg, 45 * deg, 90 * deg), 0.0, 1e-6);
}

TEST(TileMathDirection, AnglesAndDirections) {
  struct Case {
    int32_t x1, y1, x2, y2;
    float degrees;
  };
  const Case cases[] = {
      {0, 0, 0, -5, 270},
      {0, 0, -5, 0, 180},
      {0, 0, 5, 0, 0},
      {0, 0, 0, 5, 90},
      {0, 0, 5, 5, 45},
      {0, 0, -5, 5, 135},
      {0, 0, -5, -5, 225},
      {0, 0, 5, -5, 315},
      {7, 7, 7, 7, 0},
      {10, 20, 10 + 1732, 20 + 1000, 30},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 45},
      {INT32_MAX, 0, INT32_MIN, 0, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x2 - int64_t{c.x1} << "," << c.y2 - int64_t{c.y1});
    EXPECT_NEAR(qtk::geo::DirectionBetween({c.x1, c.y1}, {c.x2, c.y2}), c.degrees, 2e-3);
  }

  // Single-precision angle against atan2 over all quadrants.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> v(-100000, 100000);
  for (int i = 0; i < 2000; ++i) {
    const int32_t dx = v(rng), dy = v(rng);
    if (dx == 0 && dy == 0) continue;
    long double ref = std::atan2(static_cast<long double>(dy), static_cast<long double>(dx)) * 180.0L / kTileRefPi;
    const float got = qtk::geo::DirectionAngle(static_cast<float>(dy), static_cast<float>(dx));
    EXPECT_NEAR(got, static_cast<double>(ref), 1e-3) << dx << "," << dy;
    if (ref < 0) ref += 360;
    EXPECT_NEAR(qtk::geo::DirectionBetween({0, 0}, {dx, dy}), static_cast<double>(ref), 1e-3);
  }

  // Near-vertical and near-horizontal handling.
  EXPECT_EQ(qtk::geo::DirectionAngle(3.0f, 1e-7f), 90.0f);
  EXPECT_EQ(qtk::geo::DirectionAngle(-3.0f, -1e-7f), -90.0f);
  EXPECT_EQ(qtk::geo::DirectionAngle(0.0f, 0.0f), 0.0f);
  EXPECT_EQ(qtk::geo::DirectionAngle(1e-7f, -3.0f), 180.0f);

  // A tiny clockwise angle does not round up to 360: the result stays in
  // [0, 360).
  const float tiny = qtk::geo::DirectionBetween({0, 0}, {1 << 30, -1});
  EXPECT_GE(tiny, 0.0f);
  EXPECT_LT(tiny, 360.0f);
}

}  // namespace
