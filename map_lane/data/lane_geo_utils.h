// Geographic and numeric helpers of the lane code: metres to level-20 world
// units at a latitude or a world point, angle wrapping, the single-precision
// arc tangent and the fused linear interpolation of points. The level-20
// pixel to longitude and latitude conversion with its one wrap of the
// longitude is veld::Pixel20ToLonLat (qtk/geo_converter.h, wrap on), and the
// spin lock over one 32-bit word is veld::SpinLock (qtk/lock.h).
#pragma once

#include "map_lane/data/lane_tile_model.h"

namespace lane {

// Metres per level-20 world unit at the equator.
constexpr double kLaneMetresPerWorldUnit = 0.14929107086948518;
// Degrees to radians as the lane code writes it.
constexpr double kLaneDegreesToRadians = 0.017453292519943;
// The latitudes (inclusive) inside which a length converts.
constexpr double kLaneMaxLatitude = 85.0511287798;
constexpr float kLaneFullTurnDegrees = 360.0f;

// A length in metres at `latitude` (degrees) in level-20 world units:
// length / (cos(latitude) * kLaneMetresPerWorldUnit) with the latitude, its
// radians and the cosine each rounded to single precision. 0 outside
// +-kLaneMaxLatitude (or for a latitude that is not a number).
double MetresToWorldAtLatitude(double latitude, double metres);
// MetresToWorldAtLatitude at the latitude of the level-20 world point (x, y).
double MetresToWorldAtPoint(double x, double y, float metres);

// atan2(y, x) in double precision, rounded to float.
float atan2Float(float y, float x);
// A value in [0, 360) unchanged; any other v becomes v - floor(v / 360) * 360
// (one fused multiply-subtract in float).
float wrapDegrees360(float degrees);
// a * (1 - t) + b * t per component: b * t plainly, then a * (1 - t) fused.
veld::lnds::LaneVec3d lerpVec3(const veld::lnds::LaneVec3d& a, const veld::lnds::LaneVec3d& b, double t);

}  // namespace lane
