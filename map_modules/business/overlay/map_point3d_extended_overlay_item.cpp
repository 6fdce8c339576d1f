/*
 * Marks a 3D point item with one more type bit and passes layout, hit tests and recalculation on
 * to MapPoint3DOverlayItem.
 */
#include "map_modules/business/overlay/map_point3d_extended_overlay_item.h"

#include "map_modules/business/overlay/map_overlay_type_codes.h"

namespace veld {

MapPoint3DExtendedOverlayItem::MapPoint3DExtendedOverlayItem(int32_t itemCode, bool threadSafe)
    : MapPoint3DOverlayItem(itemCode, threadSafe) {
  addItemType(kMapOverlayItemTypePoint3DExtended);
}

MapPoint3DExtendedOverlayItem::~MapPoint3DExtendedOverlayItem() = default;

// Goes through the virtual LayoutPoint, so an override in a further subclass is reached from here
// too, with null canvas and extra.
void MapPoint3DExtendedOverlayItem::Layout(vitrel::LayoutParameter* layout) { LayoutPoint(layout, nullptr, nullptr); }

void MapPoint3DExtendedOverlayItem::LayoutPoint(vitrel::LayoutParameter* layout, void* canvas, void* extra) {
  // The class name is needed: an unqualified call would dispatch back to this override and recurse
  // without end. The same holds for the other forwarding methods below.
  MapPoint3DOverlayItem::LayoutPoint(layout, canvas, extra);
}

bool MapPoint3DExtendedOverlayItem::isIntersectCircle(double x, double y, int32_t radius) const {
  return MapPoint3DOverlayItem::isIntersectCircle(x, y, radius);
}

bool MapPoint3DExtendedOverlayItem::hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const {
  return MapPoint3DOverlayItem::hitTestDefault(x, y, radius, result);
}

bool MapPoint3DExtendedOverlayItem::recalculate(IMapView* view, bool force) {
  return MapPoint3DOverlayItem::recalculate(view, force);
}

void MapPoint3DExtendedOverlayItem::updatePartBounds(IMapPosture* /*posture*/) {}

bool MapPoint3DExtendedOverlayItem::passesSkyBand(double /*skyHeight*/) const { return true; }

bool MapPoint3DExtendedOverlayItem::hitLayers(double /*x*/, double /*y*/) const { return false; }

}  // namespace veld
