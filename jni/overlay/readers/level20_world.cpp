/*
 * Converts between degrees and level-20 world units, rejecting non-finite input before the forward
 * projection; WorldIntPointOf builds on WorldPointOf, and LatLngOfWorldPoint goes back.
 */
#include "jni/overlay/readers/level20_world.h"

#include <math.h>

#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/values/sdk_utils.h"

namespace orvo_jni {

bool WorldPointOf(const LatLngValue& point, double* x, double* y) {
  if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude)) return false;
  LatLngToP20(point, x, y);
  return true;
}

bool WorldIntPointOf(const LatLngValue& point, int32_t* x, int32_t* y) {
  // The locals keep the caller's outputs untouched on failure.
  double wx = 0.0, wy = 0.0;
  if (!WorldPointOf(point, &wx, &wy)) return false;
  *x = TruncToInt32(wx);
  *y = TruncToInt32(wy);
  return true;
}

// When both scaled coordinates equal the origin shift, the result is (0, 0); a smaller y lies
// further north.
LatLngValue LatLngOfWorldPoint(double x, double y) {
  LatLngValue point;
  point.longitude =
      (x * kMercatorMetresPerUnit - kMercatorOriginShiftMetres) / kMercatorRadiusMetres * kGeoDegreesPerRadian;
  // asin((e - 1) / (e + 1)) with e = exp(2t) is asin(tanh(t)), which does
  // not overflow far outside the world.
  point.latitude = asin(tanh((kMercatorOriginShiftMetres - y * kMercatorMetresPerUnit) / kMercatorRadiusMetres)) *
                   kGeoDegreesPerRadian;
  return point;
}

}  // namespace orvo_jni
