// The indicative-arrow overlay (overlay type 26): holds indicative-arrow
// point items like any overlay. Its one behaviour of its own: while the
// map's zoom (its integer part) lies outside the overlay's display levels,
// every item finishes its animations, so an arrow that comes back into its
// levels starts from a settled state instead of mid-animation. An overlay
// hidden by its own switch while the zoom lies inside its levels leaves the
// animations as they are.
#pragma once

#include <stdint.h>

#include "overlay/core/map_base_overlay.h"

namespace veld {

class MapIndicativeArrowOverlay : public MapBaseOverlay {
 public:
  explicit MapIndicativeArrowOverlay(bool lock);
  ~MapIndicativeArrowOverlay() override;

  // The base's hook; when it declines the frame and the zoom lies outside
  // the display levels, the items finish their animations.
  bool prepareLayout(vitrel::LayoutParameter* layout, bool focusPass) override;
};

}  // namespace veld
