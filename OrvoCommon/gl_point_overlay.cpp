/*
 * Implements the point overlay's defaults for showing its information window and for reporting its
 * screen rectangle.
 */
#include "OrvoCommon/gl_point_overlay.h"

#include "OrvoCommon/gl_overlay_options.h"

void GLPointOverlay::SetInfoWindowShown(bool shown) {
  infoWindowShown_ = shown;
  // Set even when the value is unchanged, so a repeated call marks the window again.
  infoWindowDirty_ = true;
}

GLScreenBounds GLPointOverlay::GetScreenBounds() {
  const GLOverlayOptions* options = GetOptions();
  if (options == nullptr) {
    return GLScreenBounds{kPointNoScreenBounds, kPointNoScreenBounds, kPointNoScreenBounds, kPointNoScreenBounds};
  }
  const GLOverlayOptions::Rect& r = options->GetBounds();
  return GLScreenBounds{r.left, r.top, r.width, r.height};
}
