// The polygon item: one filled polygon given as a ring of points, in one
// fill colour that can follow the map theme through the item's theme token
// key. The ring is filled by an overlay mesh builder of the fill kind, which
// tessellates it with the odd winding rule, so a ring that runs round a hole
// and back (a keyhole: outer ring, a zero-width bridge, the inner ring the
// other way round) leaves the hole empty; taps use the same even-odd rule on
// the ring itself. The item converts the points, forwards colour, layout and
// taps, and resolves theme colours.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "canvas/overlay_mesh_builders.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"

namespace veld {

// Log tags of the polygon item: its points, and theme updates (which share
// the polyline item's tag).
inline constexpr char kPolygonLogTag[] = "overlay.polygon";
inline constexpr char kPolygonThemeLogTag[] = "overlay.polyline";

namespace polygon {
// Fewest ring points that enclose anything.
inline constexpr int32_t kMinPoints = 3;
// Most ring points a polygon takes.
inline constexpr int32_t kMaxPoints = 65536;
// Fill colour of a new item (ARGB, opaque black).
inline constexpr uint32_t kDefaultFillColor = 0xFF000000u;
// Draw-order key of polygon fills.
inline constexpr uint64_t kRenderKey = 0x1E848100035000ull;
}  // namespace polygon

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

  // The ring as given (world units), also one that is not filled.
  const std::vector<Coord3D<double>>& getRing() const { return m_ring; }
  // Whether the ring has triangles to draw: at least kMinPoints finite
  // points whose fill fits one mesh.
  bool hasFill() const;
  // Whether the world point lies inside a filled ring (even-odd).
  bool hitTest(double x, double y) const;
  const canvas_2d::OverlayMeshBuilder& mesh() const { return *m_mesh; }

 private:
  IMapView* ownerView() const;

  std::vector<Coord3D<double>> m_ring;
  std::unique_ptr<canvas_2d::OverlayMeshBuilder> m_mesh;
  // The colour is read without the item's lock, so it is kept atomic.
  std::atomic<uint32_t> m_color{polygon::kDefaultFillColor};
};

class MapPolygonOverlayItemProxy : public MapOverlayItemProxyOf<MapPolygonOverlayItem> {
 public:
  using MapOverlayItemProxyOf<MapPolygonOverlayItem>::MapOverlayItemProxyOf;

  void setPoints(const Coord3D<double>* p, int32_t n, OverlayCoordType t) { impl()->setPoints(p, n, t); }
  void setColor(uint32_t argb) { impl()->setColor(argb); }
  uint32_t getColor() const { return impl()->getColor(); }
};

}  // namespace veld
