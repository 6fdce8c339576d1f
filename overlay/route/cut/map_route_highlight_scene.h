// The highlight scene: a route not coloured by traffic status but split at
// its key points (points whose flag byte has bit value 2). The stretch
// between the second and the second-to-last key point is drawn in the
// highlight look, the rest in an outside look, each with its own arrow
// look; one route line item and one arrow item hold it all.
#pragma once

#include <stdint.h>

#include "overlay/route/cut/map_route_cutter.h"
#include "overlay/route/cut/route_cut_constants.h"

namespace veld {

// The overlay's highlight state: five ARGB colours (1 and 2 select fill
// and border of the highlight look, 3 and 4 those of the outside look, 5
// select fill of the outside arrow look) and the key point range (second
// and second-to-last key point; -1 until set).
struct RouteHighlightState {
  uint32_t colors[route_cut::kHighlightColors] = {0, 0, 0, 0, 0};
  int32_t firstKeyPoint = -1;
  int32_t lastKeyPoint = -1;
};

// One stretch between two consecutive key points.
struct RouteHighlightSegment {
  int32_t first = 0;
  int32_t count = 0;
  int32_t last = 0;
  int32_t lineKey = 0;
  int32_t arrowKey = 0;
};

// The segments of key points `keys` (in point order) with the key point
// range first..last: inside segments take key 40 and the arrow key 7, the
// others 41 and 42. Equal consecutive key points give no segment.
std::vector<RouteHighlightSegment> RouteHighlightSegments(const std::vector<int32_t>& keys, int32_t first,
                                                          int32_t last);

// Builds the route cut at its key points; true when it built the route,
// false (nothing built) when the traffic route is to be built instead.
bool parseRouteSegment(MapRouteCutter& cutter, RouteHighlightState& highlight, MapRouteScene scene,
                       const RouteOverlayParam* params, int32_t paramNum, int32_t select, const uint32_t* nPassedColor,
                       const CMapRouteOverLayParser* parser);

}  // namespace veld
