// The route as the route-aware bubble offset sees it: one line per line
// item of a route or polyline overlay (its world points and its line
// width), so that bubbles can be kept off the drawn route.
#pragma once

#include <stdint.h>

#include "collision/offset/trip_offset_types.h"

namespace veld {

class MapBaseOverlay;

// The route item `id` of the line items of `overlay` (route arrow items and
// items of fewer than two points left out), of overlay item type
// `overlayItemType` (kTripRouteItemTypeRoute for a route overlay,
// kTripRouteItemTypePolyline for a polyline overlay). Reads the items'
// points under the overlay's lock.
TripRouteItem MakeTripRouteItem(const MapBaseOverlay& overlay, int32_t id, int32_t overlayItemType);

}  // namespace veld
