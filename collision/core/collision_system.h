// What a mediator needs of its collision system: the task that carries a
// change to the collision thread, the thread that runs it, and the system
// that owns the thread, the scene and the view filter table.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "collision/core/collision_scene.h"
#include "collision/core/collision_shape.h"

namespace veld {
namespace collision {

// Ids of systems, mediators and triggers; one counter for all of them.
uint32_t nextCollisionGuid();

// Categories of collision tasks: 4 carries items (and the passes), 8 the
// definition and removal changes.
inline constexpr int32_t kCollisionTaskItems = 4;
inline constexpr int32_t kCollisionTaskChanges = 8;

struct CollisionTask {
  int32_t kind = 0;
  int32_t category = kCollisionTaskChanges;
  // Guid of the system or mediator that posted it.
  uint32_t ownerGuid = 0;
  int32_t tag = 1001;
  std::string name;
  std::function<void()> body;
};

// A task named "collision-<kind>-<monotonic microseconds>".
std::unique_ptr<CollisionTask> makeCollisionTask(int32_t kind, int32_t category, uint32_t ownerGuid,
                                                 std::function<void()> body);

// Placeholder: runs every task at once on the posting thread, as a collision
// thread that is not enabled does; the worker on the view's task proxy is not
// built, so enabling it fails.
class CollisionThread {
 public:
  void addTask(std::unique_ptr<CollisionTask> task);
  bool setThreadEnabled(bool enabled);
  bool isThreadEnabled() const { return false; }
  uint64_t tasksRun() const { return m_tasksRun; }

 private:
  uint64_t m_tasksRun = 0;
};

using CollisionViewFilterTable = std::unordered_map<std::string, CollisionRectI>;

// Placeholder: owns the scene, the thread and the view filter table its
// mediators change; runs no passes and keeps no mediator list.
class MapCollisionSystemImpl {
 public:
  MapCollisionSystemImpl() : m_guid(nextCollisionGuid()) {}
  MapCollisionSystemImpl(const MapCollisionSystemImpl&) = delete;
  MapCollisionSystemImpl& operator=(const MapCollisionSystemImpl&) = delete;

  uint32_t guid() const { return m_guid; }
  CollisionThread* collisionThread() { return &m_thread; }
  CollisionSceneData* scene() { return &m_scene; }
  const MapCollisionOwnerSystem* ownerRecord() const { return &m_owner; }
  CollisionViewFilterTable& viewFilters() { return m_viewFilters; }

 private:
  uint32_t m_guid;
  CollisionSceneData m_scene;
  CollisionThread m_thread;
  MapCollisionOwnerSystem m_owner;
  CollisionViewFilterTable m_viewFilters;
};

}  // namespace collision
}  // namespace veld
