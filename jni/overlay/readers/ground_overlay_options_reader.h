// The options reader of ground overlays (type code 7): gives the overlay
// its bearing, anchor, alpha, visibility and image from a Java
// GroundOverlayOptions, and the options the rectangle the image covers, in
// level-20 world units: from a position with a size in metres, or from two
// corners, which win when both are given.
#pragma once

#include "jni/overlay/java_binding.h"
#include "jni/overlay/readers/bound_options_reader.h"
#include "jni/overlay/readers/options_reader_registry.h"
#include "jni/values/geo_constants.h"

class GLGroundOverlayOptions;
class GLGroundOverlay;

namespace orvo_jni {

struct GroundOverlayOptionsBinding;

// Metres per degree of latitude on the sphere of the distances.
inline constexpr double kGroundMetresPerDegree = kGeoMetresPerDegree;

// The corners (south-west, north-east) of the rectangle of `width` by
// `height` metres whose anchor point (u from the west edge, v from the
// north edge, as fractions) lies at `position`. A coordinate that is not a
// number becomes the far end of the range (the largest finite double in the
// south-west corner, its negative in the north-east one).
void GroundRectangle(const LatLngValue& position, float width, float height, float anchorU, float anchorV,
                     LatLngValue* southWest, LatLngValue* northEast);

class GroundOverlayOptionsReader
    : public BoundOptionsReader<GroundOverlayOptionsBinding, GLGroundOverlayOptions, GLGroundOverlay> {
 public:
  GroundOverlayOptionsReader();

 protected:
  // Nothing for a null Java object, or options and overlay that are not a
  // ground overlay's.
  void ReadBound(GroundOverlayOptionsBinding& java, GLGroundOverlayOptions* options, GLGroundOverlay* overlay) override;
};

}  // namespace orvo_jni
