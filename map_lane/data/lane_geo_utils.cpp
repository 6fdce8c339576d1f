/*
 * Converts metres to level-20 world units and supplies small angle and interpolation helpers. A
 * world point is first turned into its latitude, which then sets the scale of the length.
 */
#include "map_lane/data/lane_geo_utils.h"

#include <math.h>

#include <cmath>

#include "qtk/geo_converter.h"

namespace lane {

double MetresToWorldAtLatitude(double latitude, double metres) {
  // Written as a negated range test because a NaN fails both comparisons and so also returns 0.
  if (!(latitude >= -kLaneMaxLatitude && latitude <= kLaneMaxLatitude)) return 0.0;
  const float degrees = static_cast<float>(latitude);
  const float radians = static_cast<float>(static_cast<double>(degrees) * kLaneDegreesToRadians);
  const float cosine = static_cast<float>(cos(static_cast<double>(radians)));
  return metres / (static_cast<double>(cosine) * kLaneMetresPerWorldUnit);
}

double MetresToWorldAtPoint(double x, double y, float metres) {
  double lon = 0.0;
  double lat = 0.0;
  veld::Pixel20ToLonLat(x, y, true, lon, lat);
  return MetresToWorldAtLatitude(lat, static_cast<double>(metres));
}

float atan2Float(float y, float x) { return static_cast<float>(atan2(static_cast<double>(y), static_cast<double>(x))); }

float wrapDegrees360(float degrees) {
  if (degrees >= 0.0f && degrees < kLaneFullTurnDegrees) return degrees;
  // floorf rounds down, so negative angles work too: -90 is -1 turn and gives 270, 725 is 2 turns
  // and gives 5.
  const float turns = floorf(degrees / kLaneFullTurnDegrees);
  return std::fma(-turns, kLaneFullTurnDegrees, degrees);
}

veld::lnds::LaneVec3d lerpVec3(const veld::lnds::LaneVec3d& a, const veld::lnds::LaneVec3d& b, double t) {
  const double keep = 1.0 - t;
  return {std::fma(a.x, keep, b.x * t), std::fma(a.y, keep, b.y * t), std::fma(a.z, keep, b.z * t)};
}

}  // namespace lane
