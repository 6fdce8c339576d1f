// Small per-framework containers: lifecycle objects, the service registry
// whose started services are updated every logic frame, the lifecycle table
// of objects stopped with the framework, and the reclaim list that releases
// queued objects a few at a time within the frame's remaining time.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/handoff/frame_buffers.h"

namespace vitrel {

class Framework;

class LifecycleObject : public RefCounted {
 public:
  static constexpr int32_t kStopped = 1;
  static constexpr int32_t kStarted = 2;

  LifecycleObject() = default;
  ~LifecycleObject() override {}

  virtual bool OnStart() { return true; }
  virtual bool OnPause() { return true; }
  virtual bool OnResume() { return true; }
  virtual bool OnStop() { return true; }
  // Services of the service registry override these two.
  virtual void OnAttach() {}
  virtual void Update(int32_t argument) { (void)argument; }

  // In state 1 only: OnStart; true from the hook makes the state 2.
  bool Start();
  // State 1, then OnStop.
  void Stop();

  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  int32_t GetRegistryIndex() const { return registry_index_; }
  void SetRegistryIndex(int32_t index) { registry_index_ = index; }
  int32_t GetState() const { return state_; }

 private:
  int32_t id_ = -1;
  int32_t registry_index_ = kInvalidIndex;
  int32_t state_ = kStopped;
};

class ServiceRegistry {
 public:
  explicit ServiceRegistry(bool locked = false);
  ~ServiceRegistry();
  ServiceRegistry(const ServiceRegistry&) = delete;
  ServiceRegistry& operator=(const ServiceRegistry&) = delete;

  // Inserts with a reference when the id is new; false for null or a taken id.
  bool Add(int32_t id, LifecycleObject* object);
  // Update (argument) on every started service.
  void UpdateAll(int32_t argument);
  // Stop on every service.
  void StopAll();
  size_t Count() const { return services_.size(); }

 private:
  void ReadLock();
  void WriteLock();
  void Unlock();

  std::unique_ptr<qtk::RWLock> lock_;
  std::unordered_map<int32_t, SmartPtr<LifecycleObject>> services_;
};

class LifecycleTable {
 public:
  LifecycleTable();
  ~LifecycleTable();
  LifecycleTable(const LifecycleTable&) = delete;
  LifecycleTable& operator=(const LifecycleTable&) = delete;

  // Stores the object (with a reference) under `id` unless a live object
  // holds it; the slot index (also stored in the object) or kInvalidIndex.
  int32_t Register(int32_t id, LifecycleObject* object);
  // Stop on every object, then releases all and empties the slots.
  void StopAll();
  size_t Count();

 private:
  qtk::Mutex lock_;
  std::unordered_map<int32_t, int32_t> slots_by_id_;
  std::vector<SmartPtr<LifecycleObject>> slots_;
};

// An object the reclaim list can release: a queued flag and the test that
// tells whether it may go now.
class ReclaimObject : public RefCounted {
 public:
  ReclaimObject() = default;
  ~ReclaimObject() override {}
  // `now_ms`: the logic frame's start; `factor` >= 1, higher under GPU
  // memory pressure.
  virtual bool CanReclaim(int64_t now_ms, float factor) {
    (void)now_ms;
    (void)factor;
    return true;
  }
  bool IsQueued() const { return queued_.load(std::memory_order_acquire) != 0; }

 private:
  friend class ReclaimList;
  std::atomic<int32_t> queued_{0};
};

// The framework holds its list by a counted reference, and so does every
// grid table that feeds it: a table that outlives the framework's Uninit
// finds the list closed, never freed.
class ReclaimList : public RefCounted {
 public:
  // Called as (framework, list, budget ms); the framework's standard one by
  // default.
  using ReclaimFunction = void (*)(Framework* framework, ReclaimList* list, int32_t budget_ms);

  explicit ReclaimList(Framework* framework);
  // Releases every object still queued.
  ~ReclaimList() override;
  ReclaimList(const ReclaimList&) = delete;
  ReclaimList& operator=(const ReclaimList&) = delete;

  // Any thread: queues the object once (with a reference); false for null,
  // an object already queued or a closed list. The flag is never cleared.
  bool AddOnce(ReclaimObject* object);
  // The framework's teardown: releases every queued object, forgets the
  // framework and refuses new objects from then on (their holders release
  // them themselves).
  void Close();
  bool IsClosed() const { return closed_.load(std::memory_order_acquire); }
  // Logic thread: false when empty; else runs the reclaim function.
  bool Reclaim(int32_t budget_ms);
  // Everything that can go goes (factor 1000, no time limit).
  void ReclaimAll();

  void SetReclaimFunction(ReclaimFunction function) { function_ = function; }
  bool Empty() const { return list_.Empty(); }
  // The framework that owns the list (its frame time stamps the objects
  // that feed the list); null for a list made without one and once closed.
  Framework* GetFramework() const { return framework_.load(std::memory_order_acquire); }

  // The standard reclaim function.
  static void StandardReclaim(Framework* framework, ReclaimList* list, int32_t budget_ms);
  // Pressure factor for `used` of `limit` bytes above `threshold`.
  static float PressureFactor(int32_t used, int32_t limit, float threshold);

 private:
  void Process(int64_t now_ms, float factor, bool timed, int32_t budget_ms);

  std::atomic<Framework*> framework_;
  std::atomic<bool> closed_{false};
  LockFreeList<SmartPtr<ReclaimObject>> list_;
  ReclaimFunction function_;
};

}  // namespace vitrel
