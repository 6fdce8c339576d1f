/*
 * Converts between longitude and latitude in degrees and square Mercator world units, whose width
 * is 256 * 2^level, with x growing east and y growing south. The forward functions go through
 * Mercator metres, then scale and flip y; PixelToLonLat runs the same steps backwards. Level 20 is
 * the common working grid, and its forward functions turn a missing position into zeros. The class
 * methods forward to the free functions and keep no state, so the single shared instance needs no
 * lock.
 */
#include "qtk/geo_converter.h"

#include <math.h>

namespace {

// Truncation toward zero, saturating out-of-range values and mapping NaN to
// 0, so that no input makes the conversion undefined.
int32_t GeoConvTruncToInt32(double v) {
  // NaN fails both range comparisons below, so it has to be caught before the cast.
  if (v != v) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int64_t GeoConvTruncToInt64(double v) {
  if (v != v) return 0;
  // INT64_MAX has no exact double, so the test is against 2^63 with >=. The lower bound -2^63 is
  // exact and may be cast, hence the strict comparison.
  if (v >= 9223372036854775808.0) return INT64_MAX;
  if (v < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

bool GeoConvNear(double a, double b) { return fabs(a - b) <= veld::kGeoTolerance; }

// Width of the world at `level` in units: 256 * 2^level.
double GeoConvWorldWidth(int level) { return ldexp(256.0, level); }

// Spherical Mercator metres of a longitude and latitude in degrees, the
// latitude clamped to the square world.
void GeoConvMercatorMetres(double lon, double lat, double& mx, double& my) {
  const double lon_rad = lon * veld::kDegToRad;
  double lat_rad = lat * veld::kDegToRad;
  // Without the clamp, the tangent grows without bound towards the north pole and the logarithm
  // runs to minus infinity at the south pole.
  if (lat_rad > veld::kMaxLatitudeRad) lat_rad = veld::kMaxLatitudeRad;
  if (lat_rad < -veld::kMaxLatitudeRad) lat_rad = -veld::kMaxLatitudeRad;
  mx = lon_rad * veld::kEarthRadius;
  my = log(tan((lat_rad + veld::kGeoHalfPi) * 0.5)) * veld::kEarthRadius;
}

// Scale results of the screen-scale table: a percentage over 100 in double
// precision, then single precision.
float GeoConvPercent(int percent) { return static_cast<float>(percent / 100.0); }

// The one converter of the process. Constant-initialised: no start-up order
// or first-use race.
class GeoConvProcessConverter final : public veld::GeoConverter {
 public:
  constexpr GeoConvProcessConverter() = default;
};
GeoConvProcessConverter geo_conv_instance;

}  // namespace

namespace veld {

// One coordinate near the marker is enough to make the whole position count as missing.
bool IsNoPosition(double lon, double lat) { return GeoConvNear(lon, kNoPosition) || GeoConvNear(lat, kNoPosition); }

void LonLatToPixel(int level, double lon, double lat, double& x, double& y) {
  double mx = 0.0;
  double my = 0.0;
  GeoConvMercatorMetres(lon, lat, mx, my);
  const double w = GeoConvWorldWidth(level);
  const double k = w * kUnitsPerMetreScale;
  x = (mx + kHalfWorldMetres) * k + kPixelRoundingHalf;
  // Metres count north from the equator, so the scaled value is taken from the world width to make
  // y count down from the north edge. At level 0, longitude 0 and latitude 0 land at 128 on both
  // axes, before the added kPixelRoundingHalf.
  y = w - k * (my + kHalfWorldMetres) + kPixelRoundingHalf;
}

void LonLatToPixel20(double lon, double lat, double& x, double& y) {
  x = 0.0;
  y = 0.0;
  if (IsNoPosition(lon, lat)) return;
  LonLatToPixel(20, lon, lat, x, y);
}

void LonLatToPixelInt(int level, double lon, double lat, int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
  if (IsNoPosition(lon, lat)) return;
  double fx = 0.0;
  double fy = 0.0;
  LonLatToPixel(level, lon, lat, fx, fy);
  // LonLatToPixel has already added the rounding offset, so only the fraction is cut here.
  x = GeoConvTruncToInt32(fx);
  y = GeoConvTruncToInt32(fy);
}

void LonLatToP20(double lon, double lat, double height, int level, double& x, double& y, double& z) {
  double mx = 0.0;
  double my = 0.0;
  GeoConvMercatorMetres(lon, lat, mx, my);
  const double w = GeoConvWorldWidth(level);
  const double k = w * kUnitsPerMetreScale;
  x = static_cast<double>(GeoConvTruncToInt64((mx + kHalfWorldMetres) * k + 0.5));
  // The northward distance is rounded before the subtraction, so halves fall differently than in
  // LonLatToPixel: at width 256, a distance of 100.5 becomes 101 and y is 155. The height below is
  // cut without rounding, 2.7 to 2.
  y = w - static_cast<double>(GeoConvTruncToInt64((my + kHalfWorldMetres) * k + 0.5));
  z = static_cast<double>(GeoConvTruncToInt64(k * height));
}

void LonLatToSphere(double lon, double lat, double height, double radius, double& x, double& y, double& z) {
  const double r = height + radius;
  const double lonRad = lon * kDegToRad;
  const double latRad = lat * kDegToRad;
  // Longitude 0 on the equator points along z of this formula's second axis, y, longitude 90 along
  // x, and the north pole along z.
  x = r * cos(latRad) * sin(lonRad);
  y = r * cos(latRad) * cos(lonRad);
  z = r * sin(latRad);
}

void LonLatToPixel20WithHeight(double lon, double lat, double height, double& x, double& y, double& z) {
  x = 0.0;
  y = 0.0;
  z = 0.0;
  if (IsNoPosition(lon, lat)) return;
  LonLatToP20(lon, lat, height, 20, x, y, z);
}

void PixelToLonLat(int level, double x, double y, double& lon, double& lat) {
  const double w = GeoConvWorldWidth(level);
  const double d = kWorldCircumference / w;
  // Takes the coordinates as exact and removes no rounding offset; KeptPixel20ToLonLat does that
  // for values that carry one. At level 0, x = 128 gives 0 metres and longitude 0.
  const double mx = x * d - kHalfWorldMetres;
  const double my = (w - y) * d - kHalfWorldMetres;
  lon = mx * kInvEarthRadius * kRadToDeg;
  lat = (2.0 * atan(exp(my * kInvEarthRadius)) - kGeoHalfPi) * kRadToDeg;
}

void Pixel20ToLonLat(double x, double y, bool wrap, double& lon, double& lat) {
  PixelToLonLat(20, x, y, lon, lat);
  if (wrap) {
    // Shifts by one turn at most: 190 becomes -170, but 545 becomes 185 and stays out of range.
    if (lon > 180.0) {
      lon -= 360.0;
    } else if (lon < -180.0) {
      lon += 360.0;
    }
  }
}

void KeptPixel20ToLonLat(double x, double y, bool wrap, double& lon, double& lat) {
  Pixel20ToLonLat(x - kPixelRoundingHalf, y - kPixelRoundingHalf, wrap, lon, lat);
}

int32_t MetersToPixel20(double x, double y, float metres) {
  double lon = 0.0;
  double lat = 0.0;
  Pixel20ToLonLat(x, y, true, lon, lat);
  // Written as a negated range so that a NaN latitude also returns 0.
  if (!(lat >= -kMaxLatitude && lat <= kMaxLatitude)) return 0;
  const float a = static_cast<float>(lat * kGeoPi / 180.0);
  const float c = static_cast<float>(cos(static_cast<double>(a)));
  // Units cover less ground away from the equator, so the same length needs more of them: at
  // latitude 60 the cosine is 0.5 and the count doubles. The fraction is cut and large results
  // saturate.
  return GeoConvTruncToInt32(static_cast<double>(metres) / (c * kMetresPerP20Unit));
}

double MetersToWorldUnits(double lon, double lat, double metres) {
  (void)lon;
  const double parallel = fabs(2.0 * cos(lat * kGeoPi / 180.0) * kGeoPi * kEarthRadius);
  // Near a pole the parallel shrinks towards zero length; under one metre, or for NaN, the result
  // is 0 instead of a huge quotient.
  if (!(parallel >= 1.0)) return 0.0;
  return kWorldSizeP20 / parallel * metres;
}

bool IsValidLonLat(double lon, double lat) {
  if (!isfinite(lon) || !isfinite(lat)) return false;
  // The tolerance admits the limits themselves and values that rounding pushed just past them.
  const bool lon_ok = (lon > -180.0 && lon < 180.0) || GeoConvNear(lon, -180.0) || GeoConvNear(lon, 180.0);
  const bool lat_ok =
      (lat > -kMaxLatitude && lat < kMaxLatitude) || GeoConvNear(lat, -kMaxLatitude) || GeoConvNear(lat, kMaxLatitude);
  return lon_ok && lat_ok;
}

bool IsValidPixel20(double x, double y) {
  const auto ok = [](double v) {
    if (!isfinite(v)) return false;
    // The range is half open: 0 passes, even when slightly negative within the tolerance, while
    // the far edge kWorldSizeP20 does not.
    return (v > 0.0 && v < kWorldSizeP20) || GeoConvNear(v, 0.0);
  };
  return ok(x) && ok(y);
}

float ScreenScale(int32_t width, int32_t height, float dpi, float density) {
  if (dpi <= 120.0f) return GeoConvPercent(100);
  if (dpi <= 160.0f) {
    // Both sides must be small: 480 by 480 gives 1.2, while 481 by 300 gives 1.0.
    return (width < 481 && height < 481) ? GeoConvPercent(120) : GeoConvPercent(100);
  }
  if (dpi <= 240.0f) {
    return (width <= 999 && height <= 999) ? GeoConvPercent(70) : GeoConvPercent(60);
  }
  if (dpi <= 320.0f) {
    const float scaled = density * 50.0f;
    // The percentage is cut to a whole number: density 2.25 gives 112.5, then 112, then 1.12.
    return GeoConvPercent(GeoConvTruncToInt32(scaled));
  }
  if (dpi <= 480.0f) return GeoConvPercent(50);
  return GeoConvPercent(40);
}

GeoConverter* GeoConverter::Instance() { return &geo_conv_instance; }

// A fixed answer for callers; the conversions here clamp and test against their own constants.
double GeoConverter::LatitudeLimit() const { return 85.0; }

double GeoConverter::PassThrough(bool flag, double value) const {
  (void)flag;
  return value;
}

float GeoConverter::ScreenScale(int32_t width, int32_t height, float dpi, float density) const {
  return veld::ScreenScale(width, height, dpi, density);
}

float GeoConverter::ScreenScaleAgain(int32_t width, int32_t height, float dpi, float density) const {
  return veld::ScreenScale(width, height, dpi, density);
}

void GeoConverter::Pixel20ToLonLat(double x, double y, bool wrap, double& lon, double& lat) const {
  // The veld:: prefix is needed, since the bare name would find this method and recurse without
  // end.
  veld::Pixel20ToLonLat(x, y, wrap, lon, lat);
}

void GeoConverter::LonLatToPixel20(double lon, double lat, double& x, double& y) const {
  veld::LonLatToPixel20(lon, lat, x, y);
}

void GeoConverter::LonLatToPixel20WithHeight(double lon, double lat, double height, double& x, double& y,
                                             double& z) const {
  veld::LonLatToPixel20WithHeight(lon, lat, height, x, y, z);
}

void GeoConverter::PixelToLonLat(int32_t x, int32_t y, int level, double& lon, double& lat) const {
  // The level comes last in the method but first in the free function.
  veld::PixelToLonLat(level, x, y, lon, lat);
}

void GeoConverter::LonLatToPixelInt(int level, double lon, double lat, int32_t& x, int32_t& y) const {
  veld::LonLatToPixelInt(level, lon, lat, x, y);
}

int32_t GeoConverter::MetersToPixel20(double x, double y, float metres) const {
  return veld::MetersToPixel20(x, y, metres);
}

double GeoConverter::MetersToWorldUnits(double lon, double lat, double metres) const {
  return veld::MetersToWorldUnits(lon, lat, metres);
}

// `object` must come from new and is gone afterwards; null does nothing.
void GeoConverter::Destroy(GeoObject* object) const { delete object; }

}  // namespace veld
