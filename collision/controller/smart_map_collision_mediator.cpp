/*
 * Sets the smart-map mediator's kind and name and takes it out of the collision system on
 * destruction; its collect and refresh steps report false, and the preframe argument is not read.
 */
#include "collision/controller/smart_map_collision_mediator.h"

#include "collision/mediator/collision_mediator_constants.h"

namespace veld {

namespace {

constexpr char kSmartMediatorName[] = "smartMediator";

}  // namespace

SmartMapCollisionMediator::SmartMapCollisionMediator(CollisionViewHost* view) : CollisionBaseMediator(view) {
  setKind(kCollisionMediatorKindSmart);
  setName(kSmartMediatorName);
}

SmartMapCollisionMediator::~SmartMapCollisionMediator() { leaveCollisionSystem(); }

bool SmartMapCollisionMediator::syncSmartComponents() { return false; }

bool SmartMapCollisionMediator::refreshSmartItems(MapPreframeDataSource* preframe) {
  (void)preframe;
  return false;
}

}  // namespace veld
