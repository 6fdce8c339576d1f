#include "qtk/tile_math.h"

#include <math.h>

namespace {

// Pi as the Mercator helpers use it, and the matching degrees-to-radians
// divisor (pi / 180).
constexpr double kTileMathPi = 3.1415926535898;
constexpr double kTileMathDegPerRadDivisor = 0.017453292519943334;
constexpr double kTileMathMercatorLatLimit = 85.2;

// Pi, earth radius and angle scale of the great-circle distance.
constexpr double kTileMathDistancePi = 3.141592653589793;
constexpr double kTileMathEarthRadiusKm = 6374.0;
constexpr double kTileMathMilliArcSecPerHalfTurn = 6.48e8;
constexpr int64_t kTileMathMilliArcSecHalfTurnUnits = 648000000;

// Degree units: 2^31 per 180 degrees.
constexpr double kTileMathUnitsPerHalfTurn = 2147483648.0;

// The grid levels the integer tile path can represent.
constexpr int kTileMathMaxUnitsLevel = 19;

// Truncation toward zero into int32, saturating out-of-range values and
// mapping NaN to 0, so that no input makes the conversion undefined.
int32_t TileMathTruncToInt32(double v) {
  if (v != v) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Rounding down into uint32: negative values and NaN give 0, values of 2^32
// and more give 0xFFFFFFFF.
uint32_t TileMathFloorToUint32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

// Shift amount between degree units and grid units of a level:
// (33 - level - extra_bits) mod 32, computed without signed overflow.
unsigned TileMathShift(int level, int extra_bits) {
  return (33u - static_cast<unsigned>(level) - static_cast<unsigned>(extra_bits)) & 31u;
}

// Arithmetic (flooring) right shift of a signed value.
int32_t TileMathShiftRight(int32_t v, unsigned s) {
  if (v >= 0) return v >> s;
  return ~(~v >> s);
}
int64_t TileMathShiftRight64(int64_t v, unsigned s) {
  if (v >= 0) return v >> s;
  return ~(~v >> s);
}

// Left shift with 32-bit two's-complement wrap-around.
int32_t TileMathShiftLeftWrap(int32_t v, unsigned s) { return static_cast<int32_t>(static_cast<uint32_t>(v) << s); }

double TileMathClamp(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Spreads the low 15 bits of v to the even bit positions 0, 2, ..., 28.
uint32_t TileMathSpreadBits(uint32_t v) {
  uint32_t out = 0;
  for (unsigned i = 0; i < 15; ++i) out |= ((v >> i) & 1u) << (2 * i);
  return out;
}

// Gathers the bits at the even positions 0, 2, ..., 28 into the low 15 bits.
int32_t TileMathGatherBits(uint32_t v) {
  uint32_t out = 0;
  for (unsigned i = 0; i < 15; ++i) out |= ((v >> (2 * i)) & 1u) << i;
  return static_cast<int32_t>(out);
}

}  // namespace

double lonLatToMercator(double lon, double lat, double& x, double& y) {
  lon = TileMathClamp(lon, -180.0, 180.0);
  lat = TileMathClamp(lat, -kTileMathMercatorLatLimit, kTileMathMercatorLatLimit);
  x = lon * qtk::geo::kMercatorHalfWorld / 180.0;
  y = log(tan((lat + 90.0) * kTileMathPi / 360.0)) / kTileMathDegPerRadDivisor * qtk::geo::kMercatorHalfWorld / 180.0;
  return y;
}

int32_t degreesToUnits(double degrees) {
  if (fabs(degrees - 180.0) <= 1e-6) return 0x7FFFFFFF;
  return TileMathTruncToInt32(degrees * kTileMathUnitsPerHalfTurn / 180.0 + 0.5);
}

uint32_t mortonTileId(int32_t x, int32_t y, int32_t level) {
  // y + 0x7FFFFFFF cannot overflow for a negative y.
  const int32_t row = y < 0 ? y + 0x7FFFFFFF : y;
  const uint32_t bits = TileMathSpreadBits(static_cast<uint32_t>(x) & 0x7FFFu) |
                        (TileMathSpreadBits(static_cast<uint32_t>(row) & 0x7FFFu) << 1);
  // The marker shift wraps at 32, so a level of 16 adds 1.
  const unsigned shift = (16u + static_cast<unsigned>(level)) & 31u;
  return bits + (1u << shift);
}

namespace qtk {
namespace geo {

void LonLatToNorthWestMetres(double lon, double lat, double& x, double& y) {
  double mx = 0.0;
  double my = 0.0;
  lonLatToMercator(lon, lat, mx, my);
  mx = TileMathClamp(mx, -kMercatorHalfWorld, kMercatorHalfWorld);
  my = TileMathClamp(my, -kMercatorHalfWorld, kMercatorHalfWorld);
  x = mx + kMercatorHalfWorld;
  y = kMercatorHalfWorld - my;
}

void LonLatToTilePixel(int zoom, double lon, double lat, uint32_t& px, uint32_t& py, double* fx, double* fy) {
  double x = 0.0;
  double y = 0.0;
  LonLatToNorthWestMetres(lon, lat, x, y);
  // metres / (kMetresPerPixelZoom0 / 2^zoom), written as a scaling of the
  // quotient by 2^zoom: the same value, and no division by zero at huge
  // zooms.
  const double qx = ldexp(x / kMetresPerPixelZoom0, zoom);
  const double qy = ldexp(y / kMetresPerPixelZoom0, zoom);
  px = TileMathFloorToUint32(qx);
  py = TileMathFloorToUint32(qy);
  if (fx != nullptr) *fx = qx;
  if (fy != nullptr) *fy = qy;
}

GeoBounds TileBounds(int32_t column, int32_t row, int level) {
  const double n = ldexp(1.0, level);
  const double c = column;
  const double r = row;
  GeoBounds b;
  b.south = (n - r - 1.0) * 180.0 / n - 90.0;
  b.west = c * 360.0 / n - 180.0;
  b.north = (n - r) * 180.0 / n - 90.0;
  b.east = (c + 1.0) * 360.0 / n - 180.0;
  return b;
}

void TileOfLonLat(int level, double lat, double lon, int32_t& column, int32_t& row) {
  const double n = ldexp(1.0, level);
  column = TileMathTruncToInt32((lon + 180.0) / (360.0 / n));
  const double q = trunc((lat + 90.0) / (180.0 / n));
  row = TileMathTruncToInt32(n - 1.0 - q);
}

bool TileOfLonLatUnits(int level, double lat, double lon, int32_t& column, int32_t& row) {
  if (level < 0 || level > kTileMathMaxUnitsLevel) return false;
  const int extra = level < 4 ? 11 : (level < 10 ? 13 : 14);
  const unsigned s = TileMathShift(level, extra);

  int32_t ux = 0;
  int32_t uy = 0;
  GeoToUnits(level, extra, true, lon, lat, ux, uy);

  // Tile size in degree units: 360 / 2^level degrees wide and 180 / 2^level
  // high, that is 2^(32 - level) and 2^(31 - level) units. From level 2 on
  // this is exactly degreesToUnits of the size in degrees; at levels 0 and 1
  // the width (and at level 0 the height) is 180 degrees or more, which
  // degreesToUnits would saturate, so the exact 64-bit value is used.
  int64_t tw;
  int64_t th;
  if (level >= 2) {
    tw = degreesToUnits(ldexp(360.0, -level));
    th = degreesToUnits(ldexp(180.0, -level));
  } else {
    tw = int64_t{1} << (32 - level);
    th = int64_t{1} << (31 - level);
  }
  tw = TileMathShiftRight64(tw, s);
  th = TileMathShiftRight64(th, s);

  // Origin at the south-west corner of the world: add 180 and 90 degrees in
  // grid units. 64-bit, since at S = 0 this exceeds 31 bits.
  const int64_t xs = int64_t{ux} - TileMathShiftRight(-0x7FFFFFFF, s);
  const int64_t ys = int64_t{uy} - TileMathShiftRight(-0x3FFFFFFF, s);

  const int64_t qx = tw != 0 ? xs / tw : 0;
  const int64_t qy = th != 0 ? ys / th : 0;
  column = static_cast<int32_t>(qx);
  row = static_cast<int32_t>((int64_t{1} << level) - 1 - qy);
  return true;
}

void GeoToUnits(int level, int extra_bits, bool degrees, double lon, double lat, int32_t& x, int32_t& y) {
  if (!degrees) {
    lon /= 3600.0;
    lat /= 3600.0;
  }
  lon = TileMathClamp(lon, -180.0, 180.0);
  lat = TileMathClamp(lat, -90.0, 90.0);
  const unsigned s = TileMathShift(level, extra_bits);
  x = TileMathShiftRight(degreesToUnits(lon), s);
  y = TileMathShiftRight(degreesToUnits(lat), s);
}

void UnitsToDegrees(int level, int extra_bits, int32_t x, int32_t y, int32_t dx, int32_t dy, double& lon, double& lat) {
  const unsigned s = TileMathShift(level, extra_bits);
  // Sums wrap like the 32-bit grid arithmetic they model.
  const int32_t sx = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(dx));
  const int32_t sy = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(dy));
  const int32_t ux = TileMathShiftLeftWrap(sx, s);
  const int32_t uy = TileMathShiftLeftWrap(sy, s);
  const double unit = 180.0 / kTileMathUnitsPerHalfTurn;
  if (ux < 0 && sx > 0) {
    // The shift overflowed at +180 degrees.
    lon = 0x7FFFFFFF * unit;
  } else {
    lon = ux * unit;
  }
  lat = uy * unit;
}

void TileSouthWestUnits(int level, int extra_bits, int32_t column, int32_t row, int32_t& x, int32_t& y) {
  const GeoBounds b = TileBounds(column, row, level);
  GeoToUnits(level, extra_bits, true, b.west, b.south, x, y);
}

bool MortonDecode(uint32_t key, int32_t& column, int32_t& row, int32_t& level) {
  for (int n = 15; n >= 0; --n) {
    const uint32_t marker = 1u << (16 + n);
    if ((key & marker) == 0) continue;
    const uint32_t bits = key & ~marker;
    level = n;
    column = TileMathGatherBits(bits);
    row = TileMathGatherBits(bits >> 1);
    return true;
  }
  return false;
}

double GreatCircleDistance(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2) {
  if (lon1 == lon2 && lat1 == lat2) return 0.0;
  const double to_radians = kTileMathDistancePi / kTileMathMilliArcSecPerHalfTurn;
  const double b1 = lat1 * to_radians;
  const double b2 = lat2 * to_radians;
  // Differences are taken in integers first so that points a few units
  // apart keep every bit of them.
  const double db = static_cast<double>(int64_t{lat2} - int64_t{lat1}) * to_radians;
  // The longitude difference is wrapped into half a turn either way, so that
  // points just across the date line are as exact as any others.
  int64_t lon_units = int64_t{lon2} - int64_t{lon1};
  const int64_t half_turn = kTileMathMilliArcSecHalfTurnUnits;
  if (lon_units > half_turn) lon_units -= 2 * half_turn;
  if (lon_units < -half_turn) lon_units += 2 * half_turn;
  const double dl = static_cast<double>(lon_units) * to_radians;
  const double sin_b1 = sin(b1), cos_b1 = cos(b1);
  const double sin_b2 = sin(b2), cos_b2 = cos(b2);
  const double sin_dl = sin(dl), cos_dl = cos(dl);
  const double sin_half_dl = sin(dl / 2);
  // Central angle as atan2(|a x b|, a . b) of the two unit vectors: well
  // conditioned for every separation, from a few centimetres (where the
  // arc cosine of a value near 1 loses everything) to antipodal points.
  // The north component cos b1 sin b2 - sin b1 cos b2 cos dl is written as
  // sin(db) + sin b1 cos b2 (1 - cos dl) so that close points do not lose it
  // to cancellation.
  const double cross_east = cos_b2 * sin_dl;
  const double cross_north = sin(db) + sin_b1 * cos_b2 * 2.0 * sin_half_dl * sin_half_dl;
  const double cross = sqrt(cross_east * cross_east + cross_north * cross_north);
  const double dot = sin_b1 * sin_b2 + cos_b1 * cos_b2 * cos_dl;
  return atan2(cross, dot) * kTileMathEarthRadiusKm * 1000.0;
}

float DirectionAngle(float dy, float dx) {
  const float eps = 1e-6f;
  if (fabsf(dx) <= eps) {
    if (dy > 0.0f) return 90.0f;
    if (dy < 0.0f) return -90.0f;
    return 0.0f;
  }
  if (dx < 0.0f && fabsf(dy) < eps) return 180.0f;
  const float q = dy / dx;
  const float a = atanf(q) * 57.29578f;
  if (dy >= 0.0f && dx >= 0.0f) return a;
  const float m = fabsf(a);
  if (dy > 0.0f && dx < 0.0f) return 180.0f - m;
  if (dy < 0.0f && dx < 0.0f) return m - 180.0f;
  if (dx > 0.0f && dy < 0.0f) return -m;
  return m;
}

float DirectionBetween(IntPoint p1, IntPoint p2) {
  // Differences in 64 bits: the full 32-bit range must not overflow.
  const float dy = static_cast<float>(int64_t{p2.y} - p1.y);
  const float dx = static_cast<float>(int64_t{p2.x} - p1.x);
  float a = DirectionAngle(dy, dx);
  if (a < 0.0f) a += 360.0f;
  // A tiny negative angle rounds up to 360 in single precision; that
  // direction is 0.
  if (a >= 360.0f) a = 0.0f;
  return a;
}

}  // namespace geo
}  // namespace qtk
