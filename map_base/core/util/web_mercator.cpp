/*
 * Converts between geographic degrees and the square Web Mercator world, using a sphere for the
 * earth. One function goes from pixels through metres to degrees, the other from degrees to
 * metres; they share only constants. Null outputs are skipped, and in both signatures latitude
 * comes before longitude despite the names.
 */
#include "map_base/core/util/web_mercator.h"

#include <math.h>

#include <algorithm>

namespace maco {

namespace {
constexpr double kWorldCircumference = 40075016.68557857;
constexpr double kHalfWorldMetres = 20037508.342789285;
constexpr double kEarthRadius = 6378137.0;
constexpr double kTilePixels = 256.0;
constexpr double kHalfPi = 1.5707963267949;
constexpr double kPi = 3.1415926535898;
constexpr double kRadToDeg = 57.295779513082195;
constexpr double kDegToRad = 0.017453292519943;
constexpr double kHalfTurnDegrees = 180.0;
constexpr double kQuarterTurnDegrees = 90.0;
constexpr double kFullTurnDegrees = 360.0;
}  // namespace

void PixelToLonLat(int32_t x, int32_t y, int32_t level, double* latitude, double* longitude) {
  // Metres per pixel: about 156543 at level 0, halved by each further level.
  const double resolution = kWorldCircumference / ldexp(kTilePixels, level);
  const double lon = (x * resolution - kHalfWorldMetres) / kEarthRadius;
  // Pixel rows count from the north edge, so subtracting from half the world gives metres north of
  // the equator.
  const double lat = kHalfPi - 2.0 * atan(exp(-(kHalfWorldMetres - y * resolution) / kEarthRadius));
  if (latitude != nullptr) *latitude = lat * kRadToDeg;
  if (longitude != nullptr) *longitude = lon * kRadToDeg;
}

void LonLatToMercator(double* x, double* y, double latitude, double longitude) {
  const double lon = std::min(std::max(longitude, -kHalfTurnDegrees), kHalfTurnDegrees);
  // At the poles the logarithm below would diverge; the limit keeps y within the square world.
  const double lat = std::min(std::max(latitude, -kMercatorLatitudeLimit), kMercatorLatitudeLimit);
  if (x != nullptr) *x = lon * kHalfWorldMetres / kHalfTurnDegrees;
  if (y != nullptr) {
    *y = log(tan((lat + kQuarterTurnDegrees) * kPi / kFullTurnDegrees)) / kDegToRad * kHalfWorldMetres /
         kHalfTurnDegrees;
  }
}

}  // namespace maco
