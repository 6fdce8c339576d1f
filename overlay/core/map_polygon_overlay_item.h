// The polygon item: one filled polygon given as a ring of points, in one
// fill colour that can follow the map theme through the item's theme token
// key. The item owns a polygon drawer that triangulates, draws and hit
// tests the ring; the item converts the points, forwards colour, layout
// and taps, and resolves theme colours.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/render/polygon_drawer.h"

namespace veld {

// Log tags of the polygon item: its points, and theme updates (which share
// the polyline item's tag).
inline constexpr char kPolygonLogTag[] = "overlay.polygon";
inline constexpr char kPolygonThemeLogTag[] = "overlay.polyline";

class MapPolygonOverlayItem : public MapBaseOverlayItem {
 public:
  MapPolygonOverlayItem(int32_t priority, bool lock);
  ~MapPolygonOverlayItem() override;

  // Draws when the owner overlay has a map view and the item is visible.
  void Layout(vitrel::LayoutParameter* layout) override;
  // The tap at screen point (x, y): inside the ring (even-odd), for a
  // visible, clickable item of an overlay with a view. `radius` plays no
  // part: the fill is its own target.
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  void updateTheme(const std::string& theme, int32_t mode) override;
  // Re-reads the view's current theme and applies it.
  void refreshStyle() override;

  // Locked. Null points change nothing; a negative count counts as 0.
  // Longitude/latitude types (0 and 4) convert x and y to world units and
  // keep the third value; other types are taken as they are. Counts above
  // polygon::kMaxPoints are refused and change nothing.
  void setPoints(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType type);
  void setColor(uint32_t argb);  // locked
  uint32_t getColor() const;

  const PolygonDrawer& drawer() const { return *m_drawer; }

 private:
  IMapView* ownerView() const;

  std::unique_ptr<PolygonDrawer> m_drawer;
};

class MapPolygonOverlayItemProxy : public MapOverlayItemProxyOf<MapPolygonOverlayItem> {
 public:
  using MapOverlayItemProxyOf<MapPolygonOverlayItem>::MapOverlayItemProxyOf;

  void setPoints(const Coord3D<double>* p, int32_t n, OverlayCoordType t) { impl()->setPoints(p, n, t); }
  void setColor(uint32_t argb) { impl()->setColor(argb); }
  uint32_t getColor() const { return impl()->getColor(); }
};

}  // namespace veld
