#include "map_modules/business/overlay/route/cut/map_route_highlight_scene.h"

namespace veld {

// Placeholder: the highlight scene is being written; it answers false so
// that the traffic route is built.
std::vector<RouteHighlightSegment> RouteHighlightSegments(const std::vector<int32_t>&, int32_t, int32_t) {
  return {};
}
bool parseRouteSegment(MapRouteCutter&, RouteHighlightState&, MapRouteScene, const RouteOverlayParam*, int32_t, int32_t,
                       const uint32_t*, const CMapRouteOverLayParser*) {
  return false;
}

}  // namespace veld
