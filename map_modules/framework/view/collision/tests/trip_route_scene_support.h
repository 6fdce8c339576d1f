// The scene of the route-aware pass tests: a bubble layer and a route layer
// in one group, and a 2,000-point route winding up a phone-sized screen.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "collision/core/tests/collision_system_support.h"
#include "collision/offset/tests/trip_bubble_support.h"
#include "collision/offset/tests/trip_offset_test_support.h"
#include "collision/offset/trip_offset_types.h"

namespace veld {
namespace trip_testing {

constexpr int32_t kSceneRouteId = 7;
constexpr uint32_t kSceneGroup = 1, kSceneBubbleLayer = 2;
constexpr int32_t kSceneRoutePoints = 2000;

// The route's screen x at screen y: around x 540.
inline double windingRouteX(double y) { return 540.0 + 120.0 * std::sin(y / 400.0); }

// The bubble layer (checked against the main route and the points) above
// the route's own layer.
inline void addBubbleAndRouteLayers(collision::testing::ResultMediator& mediator) {
  auto def = offsetLayer(kTripCheckMainRoute | kTripCheckPoints);
  def.groupId = kSceneGroup;
  def.layerId = kSceneBubbleLayer;
  def.priority = 2.0f;
  mediator.addLayerDefinition(def);
  collision::MapCollisionLayerDefinition routeLayer;
  routeLayer.groupId = kSceneGroup;
  routeLayer.layerId = kSceneRouteId;
  routeLayer.priority = 1.0f;
  mediator.addLayerDefinition(routeLayer);
}

// The winding route, 60 wide, from screen y 2600 up past the top.
inline TripRouteSnapshotPtr makeWindingRoute(const LinearMapState& map) {
  auto routes = std::make_shared<TripRouteSnapshot>();
  TripRouteItem route;
  route.id = kSceneRouteId;
  route.overlayItemType = kTripRouteItemTypeRoute;
  TripRouteLine line;
  for (int32_t i = 0; i < kSceneRoutePoints; ++i) {
    const double y = 2600.0 - i * (3000.0 / kSceneRoutePoints);
    line.points.push_back(map.world(windingRouteX(y), y));
  }
  line.width = 60;
  route.lines.push_back(line);
  routes->items.push_back(route);
  return routes;
}

// The route's own collision item, which names the main route.
inline collision::ICollisionItemPtr makeMainRouteItem() {
  BubbleSpec routeItem;
  routeItem.id = 1000;
  routeItem.layer = kSceneRouteId;
  routeItem.itemType = kTripItemMainRoute;
  routeItem.x = 1;
  routeItem.y = 1;
  return makeBubble(routeItem);
}

}  // namespace trip_testing
}  // namespace veld
