/*
 * Implements two id-keyed tables that own counted references, one for objects updated each logic
 * frame and one for entries released after a hold time, plus the process-wide registry that
 * contains a table of the second kind. Lookups and updates share a read lock, while inserting,
 * removing and sweeping take the write lock. Find hands out its own reference, so a caller may
 * keep the object after the table drops it.
 */
#include "render/framework/framework.h"

#include "qtk/clock.h"

namespace vitrel {

namespace {

class FrameworkMutexGuard {
 public:
  // A null lock is allowed and makes the guard do nothing, which is how an ObjectRegistry built
  // with locked false runs without its mutex.
  explicit FrameworkMutexGuard(qtk::Mutex* lock) : lock_(lock) {
    if (lock_) lock_->Lock();
  }
  ~FrameworkMutexGuard() {
    if (lock_) lock_->Unlock();
  }
  FrameworkMutexGuard(const FrameworkMutexGuard&) = delete;
  FrameworkMutexGuard& operator=(const FrameworkMutexGuard&) = delete;

 private:
  qtk::Mutex* lock_;
};

class FrameworkRWGuard {
 public:
  FrameworkRWGuard(qtk::RWLock* lock, bool write) : lock_(lock) {
    if (write) {
      qtk::RWLockWriteLock(lock_);
    } else {
      qtk::RWLockReadLock(lock_);
    }
  }
  ~FrameworkRWGuard() { qtk::RWLockUnlock(lock_); }
  FrameworkRWGuard(const FrameworkRWGuard&) = delete;
  FrameworkRWGuard& operator=(const FrameworkRWGuard&) = delete;

 private:
  qtk::RWLock* lock_;
};

}  // namespace

int64_t EngineTimeMillis() { return qtk::WallClockMillis(); }

// ---------------------------------------------------------------------------
// ObjectRegistry

ObjectRegistry::ObjectRegistry(bool locked) : lock_(locked ? std::make_unique<qtk::Mutex>() : nullptr) {
  qtk::RWLockInit(&map_lock_);
  objects_.max_load_factor(1.0f);
}

ObjectRegistry::~ObjectRegistry() {
  // Emptied by hand because the map member itself is destroyed only after this body, when
  // map_lock_ is already gone.
  objects_.clear();
  qtk::RWLockDestroy(&map_lock_);
}

bool ObjectRegistry::Add(int32_t id, RegistryObject* object) {
  if (object == nullptr) return false;
  FrameworkMutexGuard guard(lock_.get());
  FrameworkRWGuard map_guard(&map_lock_, true);
  // The entry starts out null and is filled under the same write lock, so no reader sees it empty.
  // A duplicate id keeps the object it has and leaves the change count alone.
  auto entry = objects_.try_emplace(id);
  if (entry.second) {
    entry.first->second = object;
    changes_.fetch_add(1, std::memory_order_acq_rel);
  }
  return entry.second;
}

bool ObjectRegistry::Remove(int32_t id) {
  // Released outside the locks: the object's destructor may use the registry.
  SmartPtr<RegistryObject> object;
  {
    FrameworkMutexGuard guard(lock_.get());
    FrameworkRWGuard map_guard(&map_lock_, true);
    auto it = objects_.find(id);
    if (it == objects_.end()) return false;
    object = std::move(it->second);
    objects_.erase(it);
    changes_.fetch_add(1, std::memory_order_acq_rel);
  }
  return true;
}

SmartPtr<RegistryObject> ObjectRegistry::Find(int32_t id) {
  // Closing does not release the objects; they stay in the map, but lookups stop answering them.
  if (GetState() == kStateClosed) return SmartPtr<RegistryObject>();
  FrameworkMutexGuard guard(lock_.get());
  FrameworkRWGuard map_guard(&map_lock_, false);
  auto it = objects_.find(id);
  return it == objects_.end() ? SmartPtr<RegistryObject>() : it->second;
}

void ObjectRegistry::UpdateAll(int32_t budget_ms) {
  if (GetState() == kStateClosed) return;
  FrameworkMutexGuard guard(lock_.get());
  FrameworkRWGuard map_guard(&map_lock_, false);
  // Both guards span the whole pass, so an Add or Remove on another thread waits until the last
  // Update has returned.
  for (auto& entry : objects_) entry.second->Update(budget_ms);
}

size_t ObjectRegistry::Count() {
  FrameworkRWGuard map_guard(&map_lock_, false);
  return objects_.size();
}

// ---------------------------------------------------------------------------
// DelayedReleaseCache

DelayedReleaseCache::DelayedReleaseCache() { qtk::RWLockInit(&lock_); }

DelayedReleaseCache::~DelayedReleaseCache() {
  {
    FrameworkRWGuard guard(&lock_, true);
    entries_.clear();
  }
  qtk::RWLockDestroy(&lock_);
}

bool DelayedReleaseCache::Add(uint64_t id, DelayedReleaseEntry* entry) {
  if (entry == nullptr) return false;
  FrameworkRWGuard guard(&lock_, true);
  auto added = entries_.try_emplace(id);
  if (added.second) added.first->second = entry;
  return added.second;
}

SmartPtr<DelayedReleaseEntry> DelayedReleaseCache::Find(uint64_t id) {
  FrameworkRWGuard guard(&lock_, false);
  auto it = entries_.find(id);
  return it == entries_.end() ? SmartPtr<DelayedReleaseEntry>() : it->second;
}

void DelayedReleaseCache::Sweep(int64_t now_ms) {
  // The write lock keeps Find from handing out a new reference between the count test and the
  // erase.
  FrameworkRWGuard guard(&lock_, true);
  int32_t total = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    DelayedReleaseEntry* entry = it->second.Get();
    // The hold time runs from the first sweep, not from Add. With a hold of 100 first seen at
    // 1000, a sweep at 1100 keeps the entry and one at 1101 may release it.
    if (!entry->seen_) {
      entry->seen_ = true;
      entry->first_seen_ms_ = now_ms;
    } else if (now_ms - entry->first_seen_ms_ > entry->hold_ms_ && entry->GetRefCount() == kRefCountBias) {
      // The cache's reference was the last one.
      it = entries_.erase(it);
      continue;
    }
    total += entry->size_bytes_;
    ++it;
  }
  total_bytes_.store(total, std::memory_order_release);
}

size_t DelayedReleaseCache::Count() {
  FrameworkRWGuard guard(&lock_, false);
  return entries_.size();
}

EngineRegistry* GetEngineRegistry() {
  // Made once, never destroyed: objects of any thread may still reach it
  // while the process exits.
  static EngineRegistry* registry = new EngineRegistry();
  return registry;
}

namespace {
// Made when the library is loaded.
EngineRegistry* const g_engine_registry_at_load = GetEngineRegistry();
}  // namespace

}  // namespace vitrel
