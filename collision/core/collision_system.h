// The collision system of a map view: the facade callers hold, the
// implementation that owns the scene, the mediator and proxy lists and the
// visibility guards, the collision thread front through which every change
// and every pass runs as a task on the framework's task pool (key 0, the
// collision worker), the refresh trigger, and the process-wide registry of
// systems.
//
// Threads: until the thread is enabled every task runs at once on the
// posting thread. Once it is enabled, tasks run on the view's collision
// worker, first in, first out; the scene, the items and their shapes belong
// to that worker. addMediator, setSystemProxy, setFramework,
// setFullSizeGlyphBoxes and the thread flags are set by the owner while it
// sets the view up, before it enables the thread.
//
// Tasks carry the guid of the system or mediator that posted them. Before a
// system or a mediator goes, its waiting tasks are deleted and its running
// one is waited for (from a collision task only the waiting ones go: the
// running one is the caller itself).
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_mediator_host.h"
#include "collision/core/collision_records.h"
#include "collision/core/collision_scene.h"
#include "collision/core/collision_shape.h"
#include "collision/core/collision_thread.h"
#include "collision/core/map_collision_proxy.h"
#include "render/base/ref_counted.h"
#include "render/framework/tasks/task.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {
namespace collision {

class MapCollisionMediator;
class MapCollisionSystem;

// The pass state a guard keeps of its last update.
struct CollisionGuardState {
  double centerX = 0.0, centerY = 0.0;
  double zero = 0.0;
  float level = 0.0f;
  float pitch = 0.0f;
  int32_t zeroWord = 0;
  bool isMapStable = true;
};

// Keeps items that were hidden a moment ago hidden while the map moves.
class CollisionVisibilityGuard {
 public:
  explicit CollisionVisibilityGuard(int64_t holdTimeMs) : m_holdTime(holdTimeMs) {}
  void update(const CollisionGuardState& state);
  void apply(MapCollisionItem& item) const;

  int64_t holdTime() const { return m_holdTime; }
  int64_t lastUpdate() const { return m_lastUpdate; }
  float previousLevel() const { return m_previousLevel; }
  const CollisionGuardState& state() const { return m_state; }

 private:
  int64_t m_holdTime;
  int64_t m_lastUpdate = 0;
  CollisionGuardState m_state;
  float m_previousLevel = 0.0f;
};
inline constexpr int64_t kCollisionGuardHoldMs = 2000;

class MapCollisionSystemImpl : public CollisionMediatorHost {
 public:
  explicit MapCollisionSystemImpl(int32_t ownerId = 0, bool typeFlag = false);
  ~MapCollisionSystemImpl();
  MapCollisionSystemImpl(const MapCollisionSystemImpl&) = delete;
  MapCollisionSystemImpl& operator=(const MapCollisionSystemImpl&) = delete;

  // Sends one pass; an execute parameter without entries gets one entry of
  // its own area block and group id and the view rectangle (0, 0, 10000,
  // 10000).
  void execute(const MapCollisionExecuteParam& param);
  void addMediator(MapCollisionMediator* mediator);
  void removeMediator(MapCollisionMediator* mediator);
  // Stages 0 (before the groups collide) and 1 (after); others do nothing.
  void addCollisionProxy(MapCollisionProxy* proxy, int32_t stage);
  void removeCollisionProxy(MapCollisionProxy* proxy, int32_t stage);
  void setSystemProxy(MapCollisionSystemProxy* proxy) { m_systemProxy = proxy; }
  void postEmptyTask(int32_t value);
  void setGroupActive(uint32_t groupId, bool active);
  void setThreadEnabled(bool enabled);
  void stopThread();
  // Stops the thread and waits for its running task; what waited is deleted.
  void drainThread();
  void setFramework(vitrel::Framework* framework);
  void setFullSizeGlyphBoxes(bool full);
  // Trigger bodies.
  void postRefreshAll();
  void postRefreshGroup(uint32_t groupId);

  // One pass; on the collision thread.
  void executeCollision(MapCollisionParam& param, bool skipResults);
  void onMediatorDestroyed(MapCollisionMediator* mediator) override;

  uint32_t guid() const { return m_guid; }
  int32_t ownerId() const { return m_ownerId; }
  bool typeFlag() const { return m_typeFlag; }
  bool fullSizeGlyphBoxes() const { return m_owner.fullSizeGlyphBoxes; }
  float previousLevel() const { return m_previousLevel; }
  float previousPitch() const { return m_previousPitch; }
  CollisionThread* collisionThread() override { return m_thread.get(); }
  CollisionSceneData* scene() override { return &m_scene; }
  const MapCollisionOwnerSystem* ownerRecord() const override { return &m_owner; }
  CollisionViewFilterTable& viewFilters() override { return m_viewFilters; }
  std::vector<MapCollisionMediator*> mediators() const;
  const std::vector<MapCollisionProxy*>& beforeList() const { return m_before; }
  const std::vector<MapCollisionProxy*>& afterList() const { return m_after; }
  const std::vector<std::shared_ptr<CollisionVisibilityGuard>>& guards() const { return m_guards; }
  MapCollisionSystemProxy* systemProxy() const { return m_systemProxy; }
  vitrel::Framework* framework() const override { return m_framework; }
  // Worlds made since the system was built (a world is made again only
  // when the view size changes).
  uint64_t worldsBuilt() const { return m_worldsBuilt; }
  // Passes from scratch that ended (their results delivered), read from
  // any thread.
  uint64_t scratchPassesRun() const { return m_scratchPasses.load(std::memory_order_acquire); }

 private:
  void post(int32_t kind, int32_t category, std::function<void()> body);
  void runPass(const MapCollisionExecuteParam& param);
  void collideRuntime(const MapCollisionParam& param, CollisionLayerRuntime& runtime,
                      std::vector<CollisionWorld*>& worlds, const CollisionViewFilters& filters);
  void deliverResults();

  // Guards the mediator list between the owner's thread and the delivery.
  mutable std::recursive_mutex m_mediatorMutex;
  std::vector<MapCollisionMediator*> m_mediators;
  CollisionSceneData m_scene;
  uint32_t m_guid;
  int32_t m_ownerId;
  bool m_typeFlag;
  MapCollisionOwnerSystem m_owner;
  float m_previousLevel = 0.0f;
  float m_previousPitch = 0.0f;
  std::vector<MapCollisionProxy*> m_before;
  std::vector<MapCollisionProxy*> m_after;
  std::vector<std::shared_ptr<CollisionVisibilityGuard>> m_guards;
  std::unique_ptr<CollisionThread> m_thread;
  MapCollisionSystemProxy* m_systemProxy = nullptr;
  std::unique_ptr<MapCollisionSystemProxy> m_passContext;
  CollisionViewFilterTable m_viewFilters;
  vitrel::Framework* m_framework = nullptr;
  uint64_t m_worldsBuilt = 0;
  std::atomic<uint64_t> m_scratchPasses{0};
  // Scratch of the pass, kept for its room.
  ICollisionItemPtrVector m_allItems;
  std::vector<MapCollisionItem*> m_runtimeItems;
  std::vector<MapCollisionResult> m_results;
};

// Posts refreshes to the systems attached to it.
class MapCollisionTrigger {
 public:
  MapCollisionTrigger();
  virtual ~MapCollisionTrigger();
  MapCollisionTrigger(const MapCollisionTrigger&) = delete;
  MapCollisionTrigger& operator=(const MapCollisionTrigger&) = delete;

  // Every group-state entry of every attached system is marked for refresh.
  virtual void refreshAll();
  // The group's entry (made when missing) is marked for refresh.
  virtual void refreshGroup(uint32_t groupId);

  int64_t guid() const { return m_guid; }
  size_t systemCount() const;

 private:
  friend class MapCollisionSystem;
  void attach(MapCollisionSystem* system);
  void detach(MapCollisionSystem* system);

  mutable std::mutex m_mutex;
  std::vector<MapCollisionSystem*> m_systems;
  int64_t m_guid;
};

// What callers hold of a system.
class MapCollisionSystem {
 public:
  // Shared system when bit 0 of `type` is clear (made on first use), a new
  // private one when it is set; bit 1 is the type flag.
  static MapCollisionSystem* getCollisionSystem(int32_t type, int32_t ownerId);
  // Deletes a private system once; the shared system and unknown pointers
  // only log.
  static void destroyCollisionSystem(MapCollisionSystem* system);
  // Whether `system` is a private system of the registry.
  static bool isRegistered(const MapCollisionSystem* system);

  MapCollisionSystem(int32_t ownerId, bool typeFlag);
  virtual ~MapCollisionSystem();
  MapCollisionSystem(const MapCollisionSystem&) = delete;
  MapCollisionSystem& operator=(const MapCollisionSystem&) = delete;

  virtual void execute(const MapCollisionExecuteParam& param) { m_impl->execute(param); }
  virtual void addMediator(MapCollisionMediator* mediator) { m_impl->addMediator(mediator); }
  virtual void removeMediator(MapCollisionMediator* mediator) { m_impl->removeMediator(mediator); }
  virtual void attachTrigger(MapCollisionTrigger* trigger);
  virtual void detachTrigger(MapCollisionTrigger* trigger);
  virtual void addCollisionProxy(MapCollisionProxy* proxy, int32_t stage) { m_impl->addCollisionProxy(proxy, stage); }
  virtual void removeCollisionProxy(MapCollisionProxy* proxy, int32_t stage) {
    m_impl->removeCollisionProxy(proxy, stage);
  }

  void setSystemProxy(MapCollisionSystemProxy* proxy) { m_impl->setSystemProxy(proxy); }
  void postEmptyTask(int32_t value) { m_impl->postEmptyTask(value); }
  void setGroupActive(uint32_t groupId, bool active) { m_impl->setGroupActive(groupId, active); }
  void setThreadEnabled(bool enabled) { m_impl->setThreadEnabled(enabled); }
  void stopThread() { m_impl->stopThread(); }
  void drainThread() { m_impl->drainThread(); }
  void setFramework(vitrel::Framework* framework) { m_impl->setFramework(framework); }
  void setFullSizeGlyphBoxes(bool full) { m_impl->setFullSizeGlyphBoxes(full); }

  MapCollisionSystemImpl* impl() const { return m_impl.get(); }

 private:
  friend class MapCollisionTrigger;
  void forgetTrigger(MapCollisionTrigger* trigger);

  std::unique_ptr<MapCollisionSystemImpl> m_impl;
  std::mutex m_triggersMutex;
  std::vector<MapCollisionTrigger*> m_triggers;
};

}  // namespace collision
}  // namespace veld
