// Thinning of a polyline's points for the view's zoom: the distance below
// which points are dropped (from the line width and the zoom), and the 3D
// thinning that keeps the special pairs the kind names (the plain 2D pass
// is the item's markSkippedPoints, which kinds extend). No lock: the logic
// thread's layout.
// The body reads the item that holds it:
// map_polyline_overlay_item_thinning.cpp.
#pragma once

#include <stdint.h>

namespace veld {

class IMapView;
class MapPolylineOverlayItem;

class PolylineThinning {
 public:
  explicit PolylineThinning(MapPolylineOverlayItem& item) : m_item(item) {}
  PolylineThinning(const PolylineThinning&) = delete;
  PolylineThinning& operator=(const PolylineThinning&) = delete;

  // A new distance marks the skipped points again.
  void updateThinning(IMapView* view);
  // True when the distance changed.
  bool updateThinningDistance(IMapView* view);
  void markSkippedPoints3D(IMapView* view);
  // The current distance in world units (0: keep every point).
  int32_t& distance() { return m_distance; }

 private:
  MapPolylineOverlayItem& m_item;
  int32_t m_distance = 0;
};

}  // namespace veld
