// The native options of a marker (type code 5).
#pragma once

#include <stdint.h>

#include "OrvoCommon/gl_overlay_options.h"

// Placeholder: only the top flag and its level rule; the marker's own
// fields (position, icons, anchor, ...) are not in this build.
class GLMarkerOptions : public GLOverlayOptions {
 public:
  GLMarkerOptions();

  // While the top flag is set, or the z-index is the open top, the marker
  // is drawn in the top level; the level it had comes back after.
  void SetZIndex(int32_t zIndex) override;
  void SetTop(bool top);
  bool IsTop() const { return top_; }

 private:
  void ApplyTopLevel();

  bool top_ = false;
  int32_t levelBeforeTop_;
};
