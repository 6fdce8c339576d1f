/*
 * Gives the grid line and lane mediators their kinds and takes them out of the collision system on
 * destruction, while the refresh and removal steps report false and change no state.
 */
#include "collision/controller/lane_collision_mediators.h"

#include "collision/mediator/collision_mediator_constants.h"

namespace veld {

GridLineCollisionMediator::GridLineCollisionMediator(CollisionViewHost* view) : CollisionBaseMediator(view) {
  setKind(kCollisionMediatorKindGridLine);
}

// Leaving happens here, while the object is still a complete mediator, before the base destructor
// runs.
GridLineCollisionMediator::~GridLineCollisionMediator() { leaveCollisionSystem(); }

bool GridLineCollisionMediator::refreshGridLines() { return false; }

LaneCollisionMediator::LaneCollisionMediator(CollisionViewHost* view) : CollisionBaseMediator(view) {
  setKind(kCollisionMediatorKindLane);
}

LaneCollisionMediator::~LaneCollisionMediator() {
  clearLaneLine();
  leaveCollisionSystem();
}

bool LaneCollisionMediator::refreshLaneLine() { return false; }

bool LaneCollisionMediator::removeGroupDef(int32_t groupId, uint32_t layerId) {
  (void)groupId;
  (void)layerId;
  return false;
}

}  // namespace veld
