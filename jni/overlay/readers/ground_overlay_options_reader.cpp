/*
 * Places an image overlay on the map by turning a Java position and size, or two corners, into an
 * integer world rectangle. ReadBound first hands the look and the image to the overlay, then sets
 * the bounds on the options. GroundRectangle does the metre-to-degree arithmetic, and SetBoundsOf
 * projects the two corners. The position goes first and the corners second, because the later
 * SetBounds call replaces the earlier one; with neither given, the bounds stay as they were.
 */
#include "jni/overlay/readers/ground_overlay_options_reader.h"

#include <float.h>
#include <math.h>

#include <algorithm>

#include "OrvoCommon/gl_ground_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "jni/overlay/overlay_option_bindings.h"
#include "jni/overlay/readers/bound_options_reader.inc"
#include "jni/overlay/readers/level20_world.h"
#include "jni/values/sdk_utils.h"
#include "jni/values/shared_image.h"

namespace orvo_jni {

template class BoundOptionsReader<GroundOverlayOptionsBinding, GLGroundOverlayOptions, GLGroundOverlay>;

namespace {

// A bound point: not set when its Java field was null.
LatLngValue PointOf(LatLngBinding& binding) { return binding.isNull() ? kNotSetPoint : LatLngValueOf(binding); }

// Also puts the edges in order when a negative size swaps them. The test m == m fails only for
// NaN, so the result is never NaN.
double MinOf(double a, double b) {
  const double m = std::min(a, b);
  return m == m ? m : DBL_MAX;
}
double MaxOf(double a, double b) {
  const double m = std::max(a, b);
  return m == m ? m : -DBL_MAX;
}

// The corners' world rectangle into the options; false (nothing set) when a
// corner is not finite.
bool SetBoundsOf(GLGroundOverlayOptions* options, const LatLngValue& a, const LatLngValue& b) {
  // Both corners are projected into locals first, so one bad corner leaves the old bounds whole.
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!WorldIntPointOf(a, &x1, &y1) || !WorldIntPointOf(b, &x2, &y2)) return false;
  options->SetBounds(x1, y1, x2, y2);
  return true;
}

}  // namespace

void GroundRectangle(const LatLngValue& position, float width, float height, float anchorU, float anchorV,
                     LatLngValue* southWest, LatLngValue* northEast) {
  const double dLat = height / kGroundMetresPerDegree;
  // A degree of longitude covers fewer metres away from the equator, so the same width spans more
  // degrees there.
  const double dLng = width / MetresPerLongitudeDegree(position.latitude);
  // The anchor splits the height: with anchorV = 0.25, a quarter of dLat lies north of the
  // position and three quarters south, which together make dLat.
  const double south = position.latitude - (1.0 - anchorV) * dLat;
  const double north = position.latitude + anchorV * dLat;
  const double west = position.longitude - anchorU * dLng;
  const double east = position.longitude + (1.0 - anchorU) * dLng;
  *southWest = LatLngValue{MinOf(south, north), MinOf(west, east)};
  *northEast = LatLngValue{MaxOf(south, north), MaxOf(west, east)};
}

GroundOverlayOptionsReader::GroundOverlayOptionsReader() : BoundOptionsReader(orvo_common::kTypeGround) {}

void GroundOverlayOptionsReader::ReadBound(GroundOverlayOptionsBinding& java, GLGroundOverlayOptions* groundOptions,
                                           GLGroundOverlay* ground) {
  // A null Java point becomes kNotSetPoint, which the IsNotSet tests below rely on to tell it from
  // a real point at (0, 0).
  const LatLngValue position = PointOf(java.latLng);
  const LatLngValue southWest = PointOf(java.southwest);
  const LatLngValue northEast = PointOf(java.northeast);

  groundOptions->SetZIndex(TruncToInt32(java.zIndex));
  ground->SetBearing(java.bearing);
  ground->SetAnchor(java.anchorU, java.anchorV);
  // Java gives transparency and the overlay takes opacity: 0.25 becomes 0.75.
  ground->SetAlpha(1.0f - java.transparency);
  ground->SetHidden(java.isVisible == 0);
  // Without a descriptor the overlay loses its image.
  ground->SetImage(java.bitmapDescriptor.isNull() ? nullptr : importBitmap(java.bitmapDescriptor.mBitmap.get()));

  if (!IsNotSet(position)) {
    LatLngValue a, b;
    GroundRectangle(position, java.width, java.height, java.anchorU, java.anchorV, &a, &b);
    SetBoundsOf(groundOptions, a, b);
  }
  // Explicit corners win over position and size.
  if (!IsNotSet(southWest) && !IsNotSet(northEast)) SetBoundsOf(groundOptions, southWest, northEast);
}

}  // namespace orvo_jni
