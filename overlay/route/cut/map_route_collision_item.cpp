/*
 * Copies an overlay's polyline items, in the overlay's order, into plain lines of points and a
 * width that hold no reference to the items.
 */
#include "overlay/route/cut/map_route_collision_item.h"

#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/route/items/map_route_overlay_item.h"

namespace veld {

TripRouteItem MakeTripRouteItem(const MapBaseOverlay& overlay, int32_t id, int32_t overlayItemType) {
  TripRouteItem out;
  out.id = id;
  out.overlayItemType = overlayItemType;
  const int32_t count = overlay.getItemCount();
  std::vector<vitrel::Vector3d> points;
  for (int32_t i = 0; i < count; ++i) {
    MapOverlayItemWrap wrap = overlay.getItemAt(i);
    const auto* item = wrap ? dynamic_cast<const MapPolylineOverlayItem*>(wrap->getImpl()) : nullptr;
    if (item == nullptr) continue;
    // A plain polyline fails this cast and is kept; only a route item marked as an arrow is
    // dropped.
    const auto* route = dynamic_cast<const MapRouteOverlayItem*>(item);
    if (route != nullptr && route->isArrowItem()) continue;
    item->getPoints(points);
    if (points.size() < 2) continue;
    TripRouteLine line;
    line.points.reserve(points.size());
    for (const vitrel::Vector3d& p : points) line.points.push_back({p.x, p.y, p.z});
    // getWidths hands out both widths, and the border width is read here only to be dropped.
    int32_t border = 0;
    item->getWidths(line.width, border);
    out.lines.push_back(std::move(line));
  }
  return out;
}

}  // namespace veld
