// The level-20 world conversion of the overlay options readers, on top of
// the peer's projection (LatLngToP20: longitude clamped to +-360 degrees,
// latitude to the Mercator limit, y growing south): points that are not
// finite are dropped instead of projected, and integral coordinates are
// truncated toward zero with saturation at the 32-bit range.
#pragma once

#include <stdint.h>

#include "jni/overlay/java_binding.h"
#include "jni/values/geo_constants.h"

namespace orvo_jni {

// The geographic point the Java side did not give (degrees).
inline constexpr double kNotSetDegrees = -1000000.0;
inline constexpr LatLngValue kNotSetPoint{kNotSetDegrees, kNotSetDegrees};
// Not set when either coordinate is exactly kNotSetDegrees.
inline bool IsNotSet(const LatLngValue& p) { return p.latitude == kNotSetDegrees || p.longitude == kNotSetDegrees; }

// World coordinates of `point`; false (outputs untouched) when a coordinate
// is not finite.
bool WorldPointOf(const LatLngValue& point, double* x, double* y);
// The same, each coordinate truncated toward zero to 32 bits (saturating).
bool WorldIntPointOf(const LatLngValue& point, int32_t* x, int32_t* y);
// The geographic point of level-20 world coordinates (inverse Mercator).
LatLngValue LatLngOfWorldPoint(double x, double y);

}  // namespace orvo_jni
