#include "map_modules/framework/view/animation/map_json_timeline_overlays.h"

#include <utility>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {

MapJsonTimelineOverlays::MapJsonTimelineOverlays(vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays)
    : m_overlays(std::move(overlays)) {}

MapJsonTimelineOverlays::~MapJsonTimelineOverlays() = default;

bool MapJsonTimelineOverlays::overlayType(int64_t overlayGuid, int32_t* type) const {
  if (!m_overlays || type == nullptr) return false;
  const MapOverlayWrap overlay = m_overlays->findOverlayByGuid(overlayGuid);
  if (!overlay) return false;
  *type = overlay->getType();
  return true;
}

bool MapJsonTimelineOverlays::hasItem(int64_t overlayGuid, uint32_t itemGuid) const {
  if (!m_overlays) return false;
  const MapOverlayWrap overlay = m_overlays->findOverlayByGuid(overlayGuid);
  return overlay && overlay->getItemById(static_cast<int32_t>(itemGuid));
}

void MapJsonTimelineOverlays::setEntryVisible(const OverlayOptions& entry, bool visible) {
  if (!m_overlays) return;
  const MapOverlayWrap overlay = m_overlays->findOverlayByGuid(entry.overlayGuid);
  if (!overlay) return;
  // Showing an item shows its overlay; hiding it leaves the overlay's other
  // items alone.
  if (visible) overlay->setVisible(true);
  const MapOverlayItemWrap item = overlay->getItemById(static_cast<int32_t>(entry.itemGuid));
  if (item) item->setItemVisible(visible);
}

bool MapJsonTimelineOverlays::startEntryAnimation(const OverlayOptions& entry, int32_t sourceKind,
                                                  std::vector<uint32_t>* ids) {
  (void)entry;
  (void)sourceKind;
  (void)ids;
  // Placeholder: the items start no engine animation by animation type yet
  // (line drawing, value, path and preset animations of an entry); the entry
  // is shown and starts nothing, so it never holds its step.
  return false;
}

void MapJsonTimelineOverlays::cancelEntryAnimations(const OverlayOptions& entry) {
  // Nothing was started for the entry (see startEntryAnimation).
  (void)entry;
}

}  // namespace veld
