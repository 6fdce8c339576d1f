/*
 * Colours a route part in one flat look and holds the collaborators the cutting works with.
 * RoutePlainColoring gives each run entry the look's own key as its status, reports no gradient at
 * the joins and leaves items as they are. MapRouteCutter receives its colouring from outside, next
 * to the overlay, the item registry, an owner for log lines and a creation flag.
 */
#include "map_modules/business/overlay/route/cut/map_route_cutter.h"

#include "map_modules/business/overlay/map_base_overlay.h"

namespace veld {

// Replaces whatever the list held with the look key, so a count of 3 and a routeTexture of 5 give
// 5, 5, 5. A zero or negative count empties the list; it is tested before the cast, because a
// negative count turned into size_t would ask for a huge allocation.
void RoutePlainColoring::runStatuses(const RouteOverlayParam& look, int32_t count, std::vector<int32_t>& out) {
  out.assign(count > 0 ? static_cast<size_t>(count) : 0u, look.routeTexture);
}
// The gradient argument is not written, so a caller must go by the false answer and not read it.
bool RoutePlainColoring::joinGradient(const RouteRunPoints&, const RouteOverlayParam&, const RouteOverlayParam*,
                                      const RouteOverlayParam&, RouteJoinGradient&) {
  return false;
}
void RoutePlainColoring::smoothItem(MapRouteOverlayItem&, IMapView*) {}

MapRouteCutter::MapRouteCutter(MapBaseOverlay& overlay, RouteItemRegistry& registry, RouteCutColoring& coloring,
                               const void* logOwner, bool itemCreationFlag)
    : m_overlay(overlay),
      m_registry(registry),
      m_coloring(coloring),
      m_logOwner(logOwner),
      m_itemCreationFlag(itemCreationFlag) {}

// Placeholder: the cutting is being written; nothing is built yet.
void MapRouteCutter::calRouteItemPntNum(MapRouteScene, const RouteOverlayParam*, int32_t,
                                        std::vector<RouteOverlayItemInfo>&, std::vector<RouteOverlayItemInfo>&,
                                        const CMapRouteOverLayParser*) {}
void MapRouteCutter::parseRoute(MapRouteScene, const RouteOverlayParam*, int32_t, int32_t, const uint32_t*,
                                const CMapRouteOverLayParser*, const std::vector<RouteOverlayItemInfo>&,
                                const std::vector<RouteOverlayItemInfo>&) {}
void MapRouteCutter::parseColorRoute(MapRouteScene, const RouteOverlayParam*, int32_t, int32_t, const uint32_t*,
                                     const CMapRouteOverLayParser*) {}
void MapRouteCutter::parse3DColorRoute(MapRouteScene, const RouteOverlayParam*, int32_t, int32_t, const uint32_t*,
                                       const CMapRouteOverLayParser*) {}
MapOverlayItemWrap MapRouteCutter::getItem(int32_t, bool, bool& isNew) {
  isNew = false;
  return MapOverlayItemWrap();
}
void MapRouteCutter::addItem(int32_t, MapOverlayItemWrap& item, bool&) { item = MapOverlayItemWrap(); }
MapOverlayItemWrap MapRouteCutter::buildRun(RouteRunBuild&) { return MapOverlayItemWrap(); }
void MapRouteCutter::finishItem(MapRouteOverlayItem&, uint32_t, uint32_t, const MapRouteColorPalette&) {}
void MapRouteCutter::applyLook(MapRouteOverlayItem&, const RouteRunBuild&, const RouteJoinGradient*,
                               const std::vector<int32_t>&) {}
void MapRouteCutter::appendRun(MapRouteOverlayItem&, const RouteRunBuild&, const RouteJoinGradient*,
                               const std::vector<int32_t>&) {}

}  // namespace veld
