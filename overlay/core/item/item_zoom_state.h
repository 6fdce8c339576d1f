// Where an item stands against the view's zoom: whether the view's zoom
// lies within the item's display levels at the last update, whether a
// visible item shows at a zoom, the zoom test itself, and whether the item
// shows in the view's state (ghost) mode.
// The body reads the item that holds it: map_base_overlay_item_zoom_state.cpp.
#pragma once

#include <atomic>

namespace veld {

class IMapView;
class MapBaseOverlayItem;

class ItemZoomState {
 public:
  explicit ItemZoomState(const MapBaseOverlayItem& item) : m_item(item) {}
  ItemZoomState(const ItemZoomState&) = delete;
  ItemZoomState& operator=(const ItemZoomState&) = delete;

  // Compares the item's display levels with the view's zoom (out of range
  // without a view or posture).
  void updateInZoomRange(IMapView* view);
  bool isInZoomRange() const { return m_inZoomRange.load(); }
  // Locked: the item is visible and `zoom` lies within its display levels.
  bool isVisibleInZoom(float zoom) const;
  void setShowInStateMode(bool show);  // locked
  bool isShowInStateMode() const;      // locked
  // minLevel < zoom < maxLevel, or zoom at either bound (in float).
  static bool ZoomInside(double minLevel, double maxLevel, float zoom);

 private:
  const MapBaseOverlayItem& m_item;
  std::atomic<bool> m_inZoomRange{true};
  bool m_showInStateMode = false;
};

}  // namespace veld
