// What the view side plugs into a collision system: the collision proxies
// that adjust the items of a pass before or after the groups collide, and the
// listeners that take a mediator's results.
#pragma once

#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_records.h"
#include "collision/core/collision_scene.h"

namespace veld {
namespace collision {

// Added to a system's before-list or after-list; the pass calls it on the
// collision thread with its parameter, the layer definitions and every item
// of the active runtimes.
class MapCollisionProxy {
 public:
  virtual ~MapCollisionProxy() {}
  virtual void executeCollision(const MapCollisionParam& param, const LayerDefinitionMapMap& layerDefinitions,
                                ICollisionItemPtrVector& items) {
    (void)param;
    (void)layerDefinitions;
    (void)items;
  }
};

// Receives the results of each pass.
class IMapCollisionListener {
 public:
  virtual ~IMapCollisionListener() {}
  virtual void onCollisionResult(const std::vector<MapCollisionResult>& results) = 0;
};

}  // namespace collision
}  // namespace veld

// The view side names both without the namespace.
using veld::collision::IMapCollisionListener;
using veld::collision::MapCollisionProxy;
