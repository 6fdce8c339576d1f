// The zoom state of MapBaseOverlayItem, run on the item that holds it; declared
// below the item, the body is built on it.
#include <math.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/core/item/item_zoom_state.h"
#include "overlay/core/map_base_overlay_item.h"

namespace veld {

void ItemZoomState::updateInZoomRange(IMapView* view) {
  IMapViewPosture* posture = view ? view->getPosture() : nullptr;
  if (posture == nullptr) {
    // Stored rather than left alone, so a result from an earlier view does not linger.
    m_inZoomRange.store(false);
    return;
  }
  double minLevel = 0.0, maxLevel = 0.0;
  m_item.getDisplayLevel(minLevel, maxLevel);
  m_inZoomRange.store(ZoomInside(minLevel, maxLevel, posture->getZoomLevel()));
}

bool ItemZoomState::isVisibleInZoom(float zoom) const {
  if (!m_item.m_itemVisible.load(std::memory_order_acquire)) return false;
  // Minimum and maximum are loaded as one value, so a concurrent setDisplayLevel cannot mix an old
  // bound with a new one.
  const MapBaseOverlayItem::DisplayLevels levels = m_item.m_displayLevels.load();
  return ZoomInside(levels.minimum, levels.maximum, zoom);
}

void ItemZoomState::setShowInStateMode(bool show) {
  MapBaseOverlayItem::ItemLock itemLock(&m_item, __LINE__);
  m_showInStateMode = show;
}

bool ItemZoomState::isShowInStateMode() const {
  MapBaseOverlayItem::ItemLock itemLock(&m_item, __LINE__);
  return m_showInStateMode;
}

bool ItemZoomState::ZoomInside(double minLevel, double maxLevel, float zoom) {
  // The bounds are narrowed to the zoom's own precision first. A minimum of 3.3 as a double is
  // slightly above 3.3f, so a zoom of 3.3f would otherwise fall outside its own bound.
  const float lo = static_cast<float>(minLevel);
  const float hi = static_cast<float>(maxLevel);
  const float eps = 1e-8f;
  // The last two tests admit the bounds themselves: levels 12 to 12 still accept zoom 12, which
  // the strict test refuses.
  return (lo < zoom && zoom < hi) || fabsf(lo - zoom) <= eps || fabsf(hi - zoom) <= eps;
}

}  // namespace veld
