// Fixtures of the system and pass tests: a projection proxy that counts its
// calls and its live clones, a mediator that keeps its last results, layer
// definitions, and a framework whose task pool has a collision worker.
#pragma once

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "collision/core/collision_mediator.h"
#include "collision/core/collision_system.h"
#include "collision/core/tests/collision_test_support.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "render/framework/tasks/tests/task_test_support.h"

namespace veld {
namespace collision {
namespace testing {

struct ProjectionCalls {
  std::atomic<int> lonLat{0}, checked{0}, plain{0}, unproject{0};
  std::atomic<int> clones{0}, liveClones{0};
  // Back to zero (the live clones stay counted).
  void reset() {
    lonLat = 0;
    checked = 0;
    plain = 0;
    unproject = 0;
    clones = 0;
  }
};

// Screen = world (one world unit a pixel); counts what the pass asks of it.
class CountingProxy : public MapCollisionSystemProxy {
 public:
  explicit CountingProxy(std::shared_ptr<ProjectionCalls> calls, bool isClone = false)
      : m_calls(std::move(calls)), m_isClone(isClone) {
    if (m_isClone) m_calls->liveClones.fetch_add(1);
  }
  ~CountingProxy() override {
    if (m_isClone) m_calls->liveClones.fetch_sub(1);
  }
  std::unique_ptr<MapCollisionSystemProxy> clone() const override {
    m_calls->clones.fetch_add(1);
    return std::make_unique<CountingProxy>(m_calls, true);
  }
  bool lonLatToScreen(double x, double y, double, float* sx, float* sy) const override {
    m_calls->lonLat.fetch_add(1);
    return put(x, y, sx, sy);
  }
  bool worldToScreenChecked(double x, double y, double, float* sx, float* sy) const override {
    m_calls->checked.fetch_add(1);
    return put(x, y, sx, sy);
  }
  bool worldToScreen(double x, double y, double, float* sx, float* sy) const override {
    m_calls->plain.fetch_add(1);
    return put(x, y, sx, sy);
  }
  bool screenToWorld(int32_t x, int32_t y, double* wx, double* wy) const override {
    m_calls->unproject.fetch_add(1);
    *wx = x;
    *wy = y;
    return true;
  }
  const ProjectionCalls& calls() const { return *m_calls; }

 private:
  static bool put(double x, double y, float* sx, float* sy) {
    *sx = static_cast<float>(x);
    *sy = static_cast<float>(y);
    return true;
  }
  std::shared_ptr<ProjectionCalls> m_calls;
  bool m_isClone;
};

// Keeps the results of its last delivery by item id.
class ResultMediator : public MapCollisionMediator {
 public:
  ~ResultMediator() override { leaveCollisionSystem(); }
  void onCollisionResult(const std::vector<MapCollisionResult>& results) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++deliveries;
    last.clear();
    for (const MapCollisionResult& r : results) last[r.identity.itemId] = r;
    changed.notify_all();
  }
  // 1 shown, 0 hidden, -1 not reported.
  int shown(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = last.find(id);
    return it == last.end() ? -1 : (it->second.shown ? 1 : 0);
  }
  int deliveryCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return deliveries;
  }
  bool waitDeliveries(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return deliveries >= count; });
  }
  using MapCollisionMediator::registerProxies;

  std::mutex mutex;
  std::condition_variable changed;
  int deliveries = 0;
  std::map<uint64_t, MapCollisionResult> last;
};

// A view-side producer that stands for no item.
class FixedKeyProxy : public MapCollisionItemProxy {
 public:
  explicit FixedKeyProxy(uint64_t id) : m_id(id) {}
  ICollisionItemPtr fillCollisionItem(const vitrel::Camera*) override { return nullptr; }
  void fillItemIdRecord(MapCollisionIdentity& record) const override {
    record.groupId = kCollisionGlobalGroupId;
    record.layerId = 0xDFFFFFFFu;
    record.itemId = m_id;
  }
  uint32_t getLayerId() const override { return 0xDFFFFFFFu; }
  uint64_t getItemId() const override { return 0; }

 private:
  uint64_t m_id;
};

// Its items (type 1) collide with each other.
inline MapCollisionLayerDefinition layerDefinition(uint32_t groupId, uint32_t layerId, float priority) {
  MapCollisionLayerDefinition d;
  d.collisionSets = 1;
  d.groupId = groupId;
  d.layerId = layerId;
  d.priority = priority;
  return d;
}

// A point item of the given group and layer with a w x h box centred on
// (x, y).
inline ICollisionItemPtr groupItem(uint32_t groupId, uint32_t layerId, uint64_t id, float x, float y, float w = 20,
                                   float h = 20, int32_t priority = 0, uint32_t itemType = 1) {
  ICollisionItemPtr item = makePointItem(id, x, y, w, h, priority, itemType);
  item->setIdentity(groupId, layerId, id, -1, 0);
  return item;
}

// A view's pass request over a width x height view at level 16.
inline MapCollisionExecuteParam viewParam(float width, float height, float level = 16.0f) {
  MapCollisionExecuteParam p;
  MapCollisionGroupEntry entry;
  entry.groupId = 1;
  p.entries.push_back(entry);
  p.viewRight = width;
  p.viewBottom = height;
  p.level = level;
  p.pitch = 0.0f;
  return p;
}

// A framework with the task pool of a view: one general worker and the
// collision worker, registered under key 0.
class PoolFramework {
 public:
  static constexpr int32_t kEngineId = 9;
  PoolFramework() {
    m_framework.Init();
    m_proxy = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&m_framework);
    m_framework.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, m_proxy.Get());
    vitrel::AsyncState::Start(m_proxy.Get());
    std::vector<zrc::ThreadAttribute> attributes(1);
    zrc::ThreadAttribute collision;
    collision.kind = zrc::kThreadServesQueue;
    collision.queueKind = zrc::kQueueKindTime;
    collision.key = static_cast<int32_t>(zrc::kTaskTypeCollision);
    attributes.push_back(collision);
    m_proxy->CreateThreadPool(attributes, nullptr, nullptr, kEngineId);
    m_proxy->StartThreadPool();
  }
  ~PoolFramework() {
    m_proxy->Shut();
    m_proxy->DestroyThreadPool();
    m_framework.Uninit();
  }
  vitrel::Framework* framework() { return &m_framework; }
  zrc::AsyncTaskProxy* proxy() { return m_proxy.Get(); }

 private:
  vitrel::Framework m_framework;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> m_proxy;
};

// Holds the collision worker while it is closed.
class WorkerGate {
 public:
  // Posts a collision-type task of category 8 that waits here; true once the
  // worker is inside.
  bool block(zrc::AsyncTaskProxy* proxy) {
    CollisionTaskPtr task = makeCollisionTask(99, kCollisionTaskChanges, 0, [this] { m_gate.Enter(); });
    if (!zrc::AsyncTaskProxy::addTaskIfRunning(proxy, task.Get())) return false;
    return m_gate.WaitInside(1);
  }
  void open() { m_gate.Open(); }

 private:
  tasktest::Gate m_gate;
};

// Waits for a condition, polling, within a generous bound.
template <class F>
bool waitUntil(F done) {
  return tasktest::WaitFor(done);
}

}  // namespace testing
}  // namespace collision
}  // namespace veld
