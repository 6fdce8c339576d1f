// The smart-map collision mediator (kind 1, "smartMediator"): the collision
// items of the smart-map components of a view.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "collision/mediator/collision_base_mediator.h"

namespace veld {

class MapPreframeDataSource;

// Placeholder: the smart-map components are not built yet. The mediator has
// its kind and name and takes part in the controller's refresh step, but
// makes no collision items.
class SmartMapCollisionMediator : public CollisionBaseMediator {
 public:
  explicit SmartMapCollisionMediator(CollisionViewHost* view);
  ~SmartMapCollisionMediator() override;

  // The label refresh controller's collect step. Placeholder: no components
  // to read; false.
  bool syncSmartComponents();
  // The controller's refresh step. Placeholder: no items; false.
  bool refreshSmartItems(MapPreframeDataSource* preframe);
};

}  // namespace veld
