// The skeleton overlay (overlay type 10): holds skeleton-animation items.
// It lays its items out only within its display levels, makes them give up
// their GPU resources when it leaves its view, and tells the view's
// business-data facet before it clears.
#pragma once

#include <stdint.h>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"

namespace veld {

// Layer priorities below this one always announce a clear.
inline constexpr int32_t kSkeletonClearNoticePriorityLimit = 81;
// The skeleton mode whose items make a clear announced.
inline constexpr int32_t kSkeletonNoticeMode = 1;

class MapSkeletonOverlay : public MapBaseOverlay {
 public:
  explicit MapSkeletonOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeSkeleton, lock) {}
  ~MapSkeletonOverlay() override;

  // Nothing without a view, while hidden or outside the display levels;
  // otherwise the base's pre-layout and every item in list order.
  void Layout(vitrel::LayoutParameter* layout) override;
  // Leaving the view releases every item's skeleton first.
  void setMapView(IMapView* view) override;
  // Sends business message 77 when an item is in skeleton mode 1 or the
  // layer priority is below 81 (with a live view), then clears.
  void clearAll() override;
};

}  // namespace veld
