// What a mediator asks of the collision system it has joined: the thread its
// tasks run on, the scene its items enter, the view's framework, the owner
// record and view filters of its passes, and word of its going. The system
// implements it; the mediator knows the system only through it.
#pragma once

#include "collision/core/collision_thread.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {
namespace collision {

class CollisionSceneData;
class MapCollisionMediator;
struct MapCollisionOwnerSystem;

class CollisionMediatorHost {
 public:
  virtual CollisionThread* collisionThread() = 0;
  virtual CollisionSceneData* scene() = 0;
  virtual vitrel::Framework* framework() const = 0;
  virtual const MapCollisionOwnerSystem* ownerRecord() const = 0;
  virtual CollisionViewFilterTable& viewFilters() = 0;
  // A mediator that goes while attached: its tasks are deleted, a running
  // one waited for, and it leaves the list before the next delivery.
  virtual void onMediatorDestroyed(MapCollisionMediator* mediator) = 0;

 protected:
  virtual ~CollisionMediatorHost() = default;
};

}  // namespace collision
}  // namespace veld
