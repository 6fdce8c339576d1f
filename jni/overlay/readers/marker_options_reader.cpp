/*
 * Copies a bound Java MarkerOptions into the native marker options and then has the marker overlay
 * apply them. ReadBound converts the position to integer world coordinates and the descriptors'
 * bitmaps to images, and passes the remaining fields on directly. Visibility skips the options and
 * is set on the overlay itself.
 */
#include "jni/overlay/readers/marker_options_reader.h"

#include <utility>
#include <vector>

#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/overlay_option_bindings.h"
#include "jni/overlay/readers/bound_options_reader.inc"
#include "jni/overlay/readers/level20_world.h"
#include "jni/values/sdk_utils.h"
#include "jni/values/shared_image.h"

namespace orvo_jni {

// The header only forward-declares the three argument types, so the template is instantiated here,
// where their definitions are included.
template class BoundOptionsReader<MarkerOptionsBinding, GLMarkerOptions, GLMarkerOverlay>;

MarkerOptionsReader::MarkerOptionsReader() : BoundOptionsReader(orvo_common::kTypeMarker) {}

void MarkerOptionsReader::ReadBound(MarkerOptionsBinding& java, GLMarkerOptions* markerOptions,
                                    GLMarkerOverlay* marker) {
  // The nested flags object is bound with the options; a null one reads all
  // false.
  const MarkerUpdateFlagsBinding& flags = java.updateFlags;

  // Either flag triggers the write, but isGps alone chooses which of the two points is used.
  if (flags.latlngUpdate != 0 || flags.gpsLatLngUpdate != 0) {
    const LatLngValue point = LatLngValueOf(java.isGps != 0 ? java.gpsLatLng : java.latLng);
    // A point that is not finite has no place: the marker keeps its own.
    int32_t x = 0, y = 0;
    if (WorldIntPointOf(point, &x, &y)) markerOptions->SetPosition(x, y);
  }

  markerOptions->SetAltitude(java.altitude);
  markerOptions->SetTitle(java.title.str());
  markerOptions->SetAnchorU(java.anchorU);
  markerOptions->SetAnchorV(java.anchorV);
  markerOptions->SetAngleOffset(java.angleOffset);
  markerOptions->SetRotate(java.rotate);
  markerOptions->SetPeriod(java.period);
  markerOptions->SetScreenX(java.screenX);
  markerOptions->SetScreenY(java.screenY);
  markerOptions->SetViewMode(java.isViewMode != 0);
  markerOptions->SetOffsetX(java.offsetX);
  markerOptions->SetOffsetY(java.offsetY);
  markerOptions->SetFlat(java.isFlat != 0);
  markerOptions->SetAlpha(java.alpha);
  markerOptions->SetZIndex(TruncToInt32(java.zIndex));
  markerOptions->SetCollisionDetection(java.isOpenCollisionDetection != 0);

  if (flags.bitmapDescriptorsUpdate != 0) {
    std::vector<orvo_common::ImageRef> icons;
    // One element (and its bitmap) alive at a time; null elements give no
    // icon.
    forEachListElement<BitmapDescriptorProxy>(getJniEnv(), java.bitmapDescriptors.get(),
                                              [&](const BitmapDescriptorProxy& descriptor, int32_t) {
                                                // Null elements are skipped, not kept as gaps: a
                                                // list of A, null, B hands over two icons.
                                                if (!descriptor.isNull())
                                                  icons.push_back(importBitmap(descriptor.mBitmap.get()));
                                              });
    markerOptions->SetIcons(std::move(icons));
  }

  // Must follow the setters above, so that the overlay takes over the values of this read.
  marker->ApplyOptions(markerOptions);
  marker->SetHidden(java.isVisible == 0);
}

}  // namespace orvo_jni
