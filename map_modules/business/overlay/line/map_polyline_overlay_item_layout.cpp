// The layout path of the polyline item: rebuild decisions, thinning,
// clipped building, the two draw passes, render parameters, hit tests and
// label avoidance areas.
//
// Placeholder: every operation here does nothing and answers failure
// (nothing rebuilt, nothing drawn, no hit) until the layout is built.
#include "map_modules/business/overlay/line/map_polyline_overlay_item.h"

namespace veld {

bool MapPolylineOverlayItem::recalculate(IMapView* /*view*/, bool /*force*/) { return false; }
void MapPolylineOverlayItem::updateBuildRegion(IMapView* /*view*/) {}
void MapPolylineOverlayItem::updateThinning(IMapView* /*view*/) {}
bool MapPolylineOverlayItem::updateThinningDistance(IMapView* /*view*/) { return false; }
void MapPolylineOverlayItem::markSkippedPoints(IMapView* /*view*/) {}
void MapPolylineOverlayItem::markSkippedPoints3D(IMapView* /*view*/) {}
void MapPolylineOverlayItem::clipAndBuildLine(IMapView* /*view*/, bool /*flag*/) {}
void MapPolylineOverlayItem::LayoutLine(IMapView* /*view*/, vitrel::LayoutParameter* /*layout*/, bool /*second*/) {}
void MapPolylineOverlayItem::drawTexturedLine(IMapView* /*view*/, vitrel::LayoutParameter* /*layout*/, bool /*skip*/) {}
void MapPolylineOverlayItem::updateRenderParameters(IMapView* /*view*/) {}
void MapPolylineOverlayItem::updateAnimation(IMapView* /*view*/) {}
bool MapPolylineOverlayItem::hitTestPoints(int32_t /*extraTolerance*/, const vitrel::Vector3d* /*points*/,
                                           int32_t /*count*/, double /*x*/, double /*y*/) const {
  return false;
}
bool MapPolylineOverlayItem::hitTestRectPoints(double /*left*/, double /*right*/, double /*top*/, double /*bottom*/,
                                               const vitrel::Vector3d* /*points*/, int32_t /*count*/) const {
  return false;
}
bool MapPolylineOverlayItem::intersectRectPoints(double /*left*/, double /*right*/, double /*top*/, double /*bottom*/,
                                                 const vitrel::Vector3d* /*points*/, int32_t /*count*/,
                                                 std::vector<Rect<double>>* /*out*/) const {
  return false;
}
bool MapPolylineOverlayItem::intersectRectPieces(double /*left*/, double /*right*/, double /*top*/, double /*bottom*/,
                                                 const vitrel::Vector3d* /*points*/, int32_t /*count*/,
                                                 std::vector<Rect<double>>* /*out*/) const {
  return false;
}
bool MapPolylineOverlayItem::worldRectsToScreen(IMapView* /*view*/, const std::vector<LineWorldBound>& /*rects*/,
                                                const Rect<double>& /*clip*/,
                                                std::vector<Rect<double>>* /*out*/) const {
  return false;
}
void MapPolylineOverlayItem::removeAvoidanceAreas() {}
void MapPolylineOverlayItem::addAvoidanceArea(int32_t& /*counter*/, double /*x0*/, double /*y0*/, double /*x1*/,
                                              double /*y1*/, float /*halfWidth*/) {}
void MapPolylineOverlayItem::updateAvoidanceAreas(IMapView* /*view*/, const vitrel::Vector3d* /*points*/,
                                                  int32_t /*count*/, double /*cx*/, double /*cy*/) {}

}  // namespace veld
