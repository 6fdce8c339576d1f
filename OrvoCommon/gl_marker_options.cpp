/*
 * Both setters end in one rule that derives the level from the top flag and z-index.
 */
#include "OrvoCommon/gl_marker_options.h"

#include <limits>

#include "OrvoCommon/gl_overlay_constants.h"

GLMarkerOptions::GLMarkerOptions() : GLOverlayOptions(orvo_common::kTypeMarker), levelBeforeTop_(Level()) {}

void GLMarkerOptions::SetZIndex(int32_t zIndex) {
  GLOverlayOptions::SetZIndex(zIndex);
  ApplyTopLevel();
}

void GLMarkerOptions::SetTop(bool top) {
  if (top == top_) return;
  top_ = top;
  ApplyTopLevel();
}

void GLMarkerOptions::ApplyTopLevel() {
  const bool raised = top_ || GetZIndex() == std::numeric_limits<int32_t>::max();
  if (raised) {
    // A repeated raise finds the level already at the maximum, which must not overwrite the saved
    // one.
    if (Level() != orvo_common::kMaxOverlayLevel) levelBeforeTop_ = Level();
    SetLevel(orvo_common::kMaxOverlayLevel);
  } else if (Level() == orvo_common::kMaxOverlayLevel) {
    SetLevel(levelBeforeTop_);
  }
}
