/*
 * Drives reference-counted objects from start to release, in three containers that differ in how
 * they lock. The registry holds its optional lock across the calls it makes into its services,
 * while the table drops its mutex before stopping an object. The reclaim list takes no lock here:
 * objects enter it through an atomic flag, and a reclaim pass either drops the list's reference or
 * pushes the object back for a later pass. Closing that list cuts its link to the framework.
 */
#include "render/framework/framework_services.h"

#include "render/framework/framework.h"

namespace vitrel {

// ---------------------------------------------------------------------------
// LifecycleObject

bool LifecycleObject::Start() {
  // A hook that returns false leaves the state at stopped, so Start may be tried again.
  if (state_ != kStopped) return false;
  bool started = OnStart();
  if (started) state_ = kStarted;
  return started;
}

void LifecycleObject::Stop() {
  // The state changes before the hook, so OnStop already sees a stopped object. There is no state
  // check: OnStop also runs for an object that never started, and again on a repeated Stop.
  state_ = kStopped;
  OnStop();
}

// ---------------------------------------------------------------------------
// ServiceRegistry

ServiceRegistry::ServiceRegistry(bool locked) : lock_(locked ? std::make_unique<qtk::RWLock>() : nullptr) {
  if (lock_) qtk::RWLockInit(lock_.get());
  services_.max_load_factor(1.0f);
}

ServiceRegistry::~ServiceRegistry() {
  WriteLock();
  services_.clear();
  Unlock();
  if (lock_) qtk::RWLockDestroy(lock_.get());
}

void ServiceRegistry::ReadLock() {
  // Without a lock object the three helpers do nothing, and callers must keep the registry to one
  // thread themselves.
  if (lock_) qtk::RWLockReadLock(lock_.get());
}
void ServiceRegistry::WriteLock() {
  if (lock_) qtk::RWLockWriteLock(lock_.get());
}
void ServiceRegistry::Unlock() {
  if (lock_) qtk::RWLockUnlock(lock_.get());
}

bool ServiceRegistry::Add(int32_t id, LifecycleObject* object) {
  if (object == nullptr) return false;
  WriteLock();
  auto entry = services_.try_emplace(id);
  // The new entry starts out null and is filled before the unlock, because UpdateAll and StopAll
  // dereference entries unchecked.
  if (entry.second) entry.first->second = object;
  Unlock();
  return entry.second;
}

void ServiceRegistry::UpdateAll(int32_t argument) {
  ReadLock();
  // Update must not add to this registry: an insertion may rehash the map under this loop, and the
  // read lock is still held.
  for (auto& entry : services_) {
    if (entry.second->GetState() == LifecycleObject::kStarted) entry.second->Update(argument);
  }
  Unlock();
}

void ServiceRegistry::StopAll() {
  ReadLock();
  for (auto& entry : services_) entry.second->Stop();
  Unlock();
}

// ---------------------------------------------------------------------------
// LifecycleTable

LifecycleTable::LifecycleTable() { slots_by_id_.max_load_factor(1.0f); }

LifecycleTable::~LifecycleTable() {
  qtk::AutoLock guard(lock_);
  // Releases without calling Stop; objects that need their hook must go through StopAll first.
  slots_.clear();
}

int32_t LifecycleTable::Register(int32_t id, LifecycleObject* object) {
  if (object == nullptr) return kInvalidIndex;
  int32_t index = kInvalidIndex;
  {
    qtk::AutoLock guard(lock_);
    auto it = slots_by_id_.find(id);
    if (it == slots_by_id_.end()) {
      if (slots_.size() >= static_cast<size_t>(kInvalidIndex)) return kInvalidIndex;
      index = static_cast<int32_t>(slots_.size());
      slots_by_id_.emplace(id, index);
      slots_.emplace_back(object);
    } else if (slots_[static_cast<size_t>(it->second)] == nullptr) {
      index = it->second;
      slots_[static_cast<size_t>(index)] = object;
    }
  }
  if (index != kInvalidIndex) object->SetRegistryIndex(index);
  return index;
}

void LifecycleTable::StopAll() {
  for (size_t i = 0;; ++i) {
    SmartPtr<LifecycleObject> object;
    {
      // The mutex is held just long enough to copy the reference, so a Stop hook can call back
      // into the table. The size is read anew each round, which also reaches objects appended
      // meanwhile.
      qtk::AutoLock guard(lock_);
      if (i >= slots_.size()) break;
      object = slots_[i];
    }
    if (object) object->Stop();
  }
  qtk::AutoLock guard(lock_);
  for (SmartPtr<LifecycleObject>& object : slots_) object.Reset();
}

size_t LifecycleTable::Count() {
  qtk::AutoLock guard(lock_);
  size_t count = 0;
  for (const SmartPtr<LifecycleObject>& object : slots_) count += object != nullptr ? 1 : 0;
  return count;
}

// ---------------------------------------------------------------------------
// ReclaimList

ReclaimList::ReclaimList(Framework* framework) : framework_(framework), function_(&ReclaimList::StandardReclaim) {}

ReclaimList::~ReclaimList() = default;

bool ReclaimList::AddOnce(ReclaimObject* object) {
  if (object == nullptr || IsClosed()) return false;
  int32_t expected = 0;
  // The exchange lets one of several competing threads queue the object.
  if (!object->queued_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return false;
  list_.Push(SmartPtr<ReclaimObject>(object));
  return true;
}

void ReclaimList::Close() {
  closed_.store(true, std::memory_order_release);
  framework_.store(nullptr, std::memory_order_release);
  list_.TakeAll([](SmartPtr<ReclaimObject> object) { object.Reset(); });
}

bool ReclaimList::Reclaim(int32_t budget_ms) {
  if (list_.Empty()) return false;
  if (function_) function_(GetFramework(), this, budget_ms);
  return true;
}

void ReclaimList::ReclaimAll() {
  Framework* framework = GetFramework();
  int64_t now_ms = framework ? framework->GetFrameRecord().logic_begin_ms.load() : EngineTimeMillis();
  Process(now_ms, 1000.0f, false, 0);
}

float ReclaimList::PressureFactor(int32_t used, int32_t limit, float threshold) {
  if (limit <= 0) return 1.0f;
  // With 75 of 100 used and a threshold of 0.5, the pressure is 0.25 and the factor 1.25; at or
  // below the threshold it stays 1.
  float pressure = static_cast<float>(static_cast<double>(used) / static_cast<double>(limit)) - threshold;
  return pressure < 0.0f ? 1.0f : pressure + 1.0f;
}

void ReclaimList::StandardReclaim(Framework* framework, ReclaimList* list, int32_t budget_ms) {
  float factor = 1.0f;
  int64_t now_ms = EngineTimeMillis();
  if (framework) {
    FrameRecord& record = framework->GetFrameRecord();
    factor = PressureFactor(record.gpu_memory.used.load(std::memory_order_acquire), record.gpu_memory.limit,
                            record.gpu_memory.pressure_threshold);
    now_ms = record.logic_begin_ms.load();
  }
  list->Process(now_ms, factor, true, budget_ms);
}

void ReclaimList::Process(int64_t now_ms, float factor, bool timed, int32_t budget_ms) {
  // Three milliseconds of the budget are held back: a budget of 5 leaves 2.
  int64_t remaining = static_cast<int64_t>(budget_ms) - 3;
  int32_t released = 0;
  list_.TakeAll([&](SmartPtr<ReclaimObject> object) {
    int64_t started = EngineTimeMillis();
    // The time limit applies after the first release, so even a budget of 0 lets one eligible
    // object go. Objects that are kept use up time too.
    if (timed && released > 0 && remaining < 1) {
      list_.Push(std::move(object));
    } else if (object->GetRefCount() == kRefCountBias && object->CanReclaim(now_ms, factor)) {
      object.Reset();  // the list's reference was the last one
      ++released;
    } else {
      list_.Push(std::move(object));
    }
    remaining -= EngineTimeMillis() - started;
  });
}

}  // namespace vitrel
