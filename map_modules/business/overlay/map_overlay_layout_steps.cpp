/*
 * Runs layout steps on an overlay from outside its class, choosing by type code between a kind's
 * own step and a generic one. Preparing decides whether the overlay takes part at all; items are
 * then laid out by index or by held pointer, and the focused item has a step of its own. The zoom
 * comes from the view's posture, so an overlay without a view or posture fails the generic
 * prepare.
 */
#include "map_modules/business/overlay/map_overlay_layout_steps.h"

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/overlay/map_base_overlay.h"
#include "map_modules/business/overlay/map_group_overlay.h"
#include "map_modules/business/overlay/map_overlay_kinds.h"
#include "map_modules/business/overlay/map_point_overlay.h"

namespace veld {

namespace {

// Null means the overlay is neither a point nor a GPS overlay and takes the generic or level-range
// step.
MapPointOverlay* AsPointOverlay(MapBaseOverlay& overlay) {
  const int32_t type = overlay.getType();
  return (type == kMapOverlayTypePoint || type == kMapOverlayTypeGPS) ? static_cast<MapPointOverlay*>(&overlay)
                                                                      : nullptr;
}

}  // namespace

// m_overlay stays null for an overlay made without locking, so the destructor unlocks only what
// was locked here. The monitor is constructed before lock() runs and already exists during any
// wait for the lock.
OverlayLockScope::OverlayLockScope(const MapBaseOverlay* overlay, const char* file, int32_t line, const char* name)
    : m_overlay(overlay->isThreadSafe() ? overlay : nullptr), m_monitor(file, line, name) {
  if (m_overlay) m_overlay->lock();
}

OverlayLockScope::~OverlayLockScope() {
  if (m_overlay) m_overlay->unlock();
}

bool GetOverlayViewZoom(const MapBaseOverlay& overlay, float& zoom) {
  IMapView* view = overlay.getMapView();
  IMapViewPosture* posture = view ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  zoom = posture->getZoomLevel();
  return true;
}

bool PrepareOverlayLayoutGeneric(MapBaseOverlay& overlay, bool focusPass) {
  if (!overlay.isVisible() || overlay.getMapView() == nullptr) return false;
  if (focusPass && !overlay.getFocusItem()) return false;
  float zoom = 0.0f;
  if (!GetOverlayViewZoom(overlay, zoom)) return false;
  double minLevel = 0.0, maxLevel = 0.0;
  overlay.getDisplayLevel(minLevel, maxLevel);
  // Both ends count: with levels 3 to 10, zoom 10 passes and 10.5 fails.
  return zoom >= minLevel && zoom <= maxLevel;
}

bool OverlayPrepareLayout(MapBaseOverlay& overlay, vitrel::LayoutParameter* layout, bool focusPass) {
  if (MapPointOverlay* point = AsPointOverlay(overlay)) return point->prepareLayout(layout, focusPass);
  return PrepareOverlayLayoutGeneric(overlay, focusPass);
}

bool OverlayLayoutItemAt(MapBaseOverlay& overlay, vitrel::LayoutParameter* layout, int32_t index) {
  if (MapPointOverlay* point = AsPointOverlay(overlay)) return point->layoutItemAt(layout, index);
  if (overlay.getType() == kMapOverlayTypeLevelRange)
    return static_cast<MapLevelRangeOverlay&>(overlay).layoutItemAt(layout, index);
  MapOverlayItemWrap item = overlay.getItem(index);
  // The focused item is left to OverlayLayoutFocusedItem; laying it out here as well would do it
  // twice.
  if (!item || item == overlay.getFocusItem()) return false;
  item->getImpl()->Layout(layout);
  return true;
}

bool OverlayLayoutHeldItem(MapBaseOverlay& overlay, vitrel::LayoutParameter* layout, const MapOverlayItemWrap& item,
                           bool focused) {
  if (!item) return false;
  // Point overlays go straight to the layout call, so their focused item is laid out here as well.
  if (AsPointOverlay(overlay) == nullptr) {
    // The generic step and the level-range kind skip the focused item; the
    // level-range kind also an item outside its own zoom range.
    if (focused) return false;
    if (overlay.getType() == kMapOverlayTypeLevelRange) {
      float zoom = 0.0f;
      if (!GetOverlayViewZoom(overlay, zoom) || !item->isVisibleInZoom(zoom)) return false;
    }
  }
  item->getImpl()->Layout(layout);
  return true;
}

void OverlayLayoutFocusedItem(MapBaseOverlay& overlay, vitrel::LayoutParameter* layout) {
  if (overlay.getType() == kMapOverlayTypeGroup) {
    static_cast<MapGroupOverlay&>(overlay).layoutFocusedItem(layout);
    return;
  }
  MapOverlayItemWrap focus = overlay.getFocusItem();
  // In the generic case a hidden overlay, or a zoom outside its levels, leaves out even a visible
  // focused item.
  if (!focus || !OverlayPrepareLayout(overlay, layout, true) || !focus->isItemVisible()) return;
  focus->getImpl()->Layout(layout);
}

bool OverlayHasRunningAnimation(MapBaseOverlay& overlay) {
  // A group answers through its own method, before the visibility and zoom checks below.
  if (overlay.getType() == kMapOverlayTypeGroup) return static_cast<MapGroupOverlay&>(overlay).hasRunningAnimation();
  // The generic check serves point overlays too, so asking about animations does not run their
  // prepareLayout.
  if (!PrepareOverlayLayoutGeneric(overlay, false)) return false;
  float zoom = 0.0f;
  GetOverlayViewZoom(overlay, zoom);
  for (int32_t i = 0, n = overlay.getItemCount(); i < n; ++i) {
    MapOverlayItemWrap item = overlay.getItem(i);
    if (item && item->isItemVisible() && item->isAnimating() && item->isVisibleInZoom(zoom)) return true;
  }
  return false;
}

bool OverlayCanLayout(MapBaseOverlay& /*overlay*/, vitrel::LayoutParameter* /*layout*/, bool /*flag*/) { return true; }

}  // namespace veld
