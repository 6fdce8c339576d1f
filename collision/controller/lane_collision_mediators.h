// The mediators that put lines into the view's collision system as
// obstacles: the grid lines of the loaded base-map grids at low zoom levels
// (kind 3) and the lane guide line of lane navigation (kind 5).
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "collision/mediator/collision_base_mediator.h"

namespace veld {

// Placeholder: the grid lines are not registered yet. The mediator has its
// kind and takes part in the controller's refresh step, but makes no line
// items, so labels do not keep clear of grid lines.
class GridLineCollisionMediator : public CollisionBaseMediator {
 public:
  explicit GridLineCollisionMediator(CollisionViewHost* view);
  ~GridLineCollisionMediator() override;

  // The controller's refresh step. Placeholder: registers nothing; false
  // (no line was registered).
  bool refreshGridLines();
};

// Placeholder: the lane guide provider is not built yet. The mediator has
// its kind and takes part in the controller's refresh step and in
// definition removals, but registers no guide line.
class LaneCollisionMediator : public CollisionBaseMediator {
 public:
  explicit LaneCollisionMediator(CollisionViewHost* view);
  ~LaneCollisionMediator() override;

  // The controller's refresh step. Placeholder: registers nothing; false.
  bool refreshLaneLine();
  // Placeholder: no group carries a guide line, so nothing is removed;
  // false.
  bool removeGroupDef(int32_t groupId, uint32_t layerId);
  void clearLaneLine() {}
};

}  // namespace veld
