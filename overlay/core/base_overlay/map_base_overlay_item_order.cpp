// The item order of MapBaseOverlay, run on the overlay that holds them;
// declared below the overlay, the body is built on it.
#include "overlay/core/base_overlay/overlay_item_order.h"
#include "overlay/core/map_base_overlay.h"

namespace veld {

bool CompareOverlayItemPriority(const MapOverlayItemWrap& a, const MapOverlayItemWrap& b) {
  if (!a || !b) return false;
  return a->getItemCode() < b->getItemCode();
}

void OverlayItemOrder::setItemComparator(OverlayItemComparator comparator) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  m_comparator = comparator != nullptr ? comparator : CompareOverlayItemPriority;
}

void OverlayItemOrder::attachSortTrigger(IOverlaySortTrigger* trigger, int32_t value) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  if (trigger == nullptr) return;
  m_resort.store(true);
  trigger->onSortRequested(value);
}

void OverlayItemOrder::setSortEnabled(bool enabled) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  m_sortEnabled = enabled;
}

}  // namespace veld
