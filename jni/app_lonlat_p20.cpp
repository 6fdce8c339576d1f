/*
 * Turns degrees into level-20 world units: angles are brought into range, projected to spherical
 * Mercator metres, then measured from the north-west corner and scaled.
 */
#include "jni/app_lonlat_p20.h"

#include <math.h>

#include <algorithm>
#include <limits>

#include "jni/level20_world.h"

namespace orvo_app {

namespace {

constexpr double kFullTurnDegrees = 360.0;
constexpr double kHalfTurnDegrees = 180.0;
constexpr double kQuarterTurnDegrees = 90.0;
constexpr double kWorldUnits = 268435456.0;  // 2^28

}  // namespace

P20Point LonLatToP20(double latitude, double longitude) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return P20Point{nan, nan};
  }
  // fmod keeps the sign and leaves less than one turn, so a single correction is enough: 190
  // becomes -170.
  double lon = fmod(longitude, kFullTurnDegrees);
  while (lon > kHalfTurnDegrees) lon -= kFullTurnDegrees;
  while (lon < -kHalfTurnDegrees) lon += kFullTurnDegrees;
  double lat = fmod(latitude, kHalfTurnDegrees);
  while (lat > kQuarterTurnDegrees) lat -= kHalfTurnDegrees;
  while (lat < -kQuarterTurnDegrees) lat += kHalfTurnDegrees;
  const double e = sin(lat / orvo_jni::kGeoDegreesPerRadian);
  const double xMetres = lon / orvo_jni::kGeoDegreesPerRadian * orvo_jni::kMercatorRadiusMetres;
  // Towards a pole e nears 1 or -1 and the logarithm grows without bound; the clamp below holds y
  // at 0 or 2^28.
  const double yMetres = 0.5 * log((1.0 + e) / (1.0 - e)) * orvo_jni::kMercatorRadiusMetres;
  P20Point p;
  p.x =
      std::clamp((xMetres + orvo_jni::kMercatorOriginShiftMetres) / orvo_jni::kMercatorMetresPerUnit, 0.0, kWorldUnits);
  p.y =
      std::clamp((orvo_jni::kMercatorOriginShiftMetres - yMetres) / orvo_jni::kMercatorMetresPerUnit, 0.0, kWorldUnits);
  return p;
}

}  // namespace orvo_app
