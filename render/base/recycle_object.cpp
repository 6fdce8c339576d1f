/*
 * Moves pooled objects among three lists (in use, pending, free), where a count of 16,010,910
 * means nobody holds the object. The last Release goes to Restore, which resets the object at once
 * in mode 1 and otherwise queues it for Reclaim; Acquire hands free objects out again. An object
 * keeps its reference on the pool in whichever list it sits, so the pool outlives its objects
 * unless Clear cuts that link. Each list has its own lock, and an object changing lists is briefly
 * in none.
 */
#include "render/base/recycle_object.h"

#include "qtk/clock.h"
#include "render/base/log.h"

namespace vitrel {

namespace {

// Count of an object that nobody references any more (one below the bias).
constexpr int32_t kRecycleUnreferenced = kRefCountBias - 1;

RecycleObject* RecycleFromNode(IntrusiveListNode* node) { return static_cast<RecycleObject*>(node); }

}  // namespace

// ---------------------------------------------------------------------------
// RecycleObject

RecycleObject::RecycleObject() : ref_count_(kRefCountBias) {}

RecycleObject::~RecycleObject() { ref_count_.store(0, std::memory_order_relaxed); }

void RecycleObject::AddRef() {
  int32_t count = ref_count_.load(std::memory_order_relaxed);
  if (count < kRefCountBias) {
    VITREL_FATAL(kLogTagCore, "ref=%d", count);
  }
  ref_count_.fetch_add(1, std::memory_order_acq_rel);
}

void RecycleObject::Release() {
  int32_t count = ref_count_.load(std::memory_order_relaxed);
  if (count < kRefCountBias) {
    VITREL_FATAL(kLogTagCore, "ref=%d", count);
  }
  // fetch_sub yields the count before the drop: 16,010,912 returns here with one reference left,
  // while 16,010,911 has just become 16,010,910 and the object must be disposed of.
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) != kRefCountBias) return;
  if (RecycleObjectPool* pool = pool_.Get()) {
    pool->Restore(this);
  } else {
    delete this;
  }
}

void RecycleObject::ReleaseAndClear(RecycleObject** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  RecycleObject* object = *slot;
  *slot = nullptr;
  object->Release();
}

void RecycleObject::SetPool(RecycleObjectPool* pool) {
  if (pool == pool_.Get()) return;
  if (RecycleObjectPool* old = pool_.Get()) {
    {
      // This scope must close before pool_.Reset, which may drop the old pool's last reference and
      // free the mutex with it.
      qtk::OptionalAutoLock guard(old->in_use_lock_.get());
      old->in_use_.Remove(this);
    }
    pool_.Reset();
  }
  if (pool != nullptr) {
    pool_ = pool;
    qtk::OptionalAutoLock guard(pool->in_use_lock_.get());
    pool->in_use_.PushBack(this);
  }
}

// ---------------------------------------------------------------------------
// RecycleObjectPool

RecycleObjectPool::RecycleObjectPool(int unlocked, int capacity) : capacity_(capacity) {
  if (unlocked == 0) {
    pending_lock_ = std::make_unique<qtk::Mutex>();
    free_lock_ = std::make_unique<qtk::Mutex>();
    in_use_lock_ = std::make_unique<qtk::Mutex>();
  }
}

RecycleObjectPool::~RecycleObjectPool() {
  // Needs the locks, so it runs before they are freed. When the last Release brought us here the
  // lists are already empty, since a listed object would still hold a reference.
  Clear();
  pending_lock_.reset();
  free_lock_.reset();
  in_use_lock_.reset();
}

// Takes the object that has been free longest. AddRef would stop the process on its count of
// 16,010,910, so the count is raised directly.
RecycleObject* RecycleObjectPool::Acquire() {
  RecycleObject* object;
  {
    qtk::OptionalAutoLock guard(free_lock_.get());
    object = RecycleFromNode(free_.PopFront());
  }
  if (object == nullptr) return nullptr;
  // Back from no reference to the caller's one.
  object->ref_count_.fetch_add(1, std::memory_order_acq_rel);
  qtk::OptionalAutoLock guard(in_use_lock_.get());
  in_use_.PushBack(object);
  return object;
}

void RecycleObjectPool::ResetIntoFreeList(RecycleObject* object) {
  bool full;
  {
    qtk::OptionalAutoLock guard(free_lock_.get());
    full = free_.Count() >= capacity_;
  }
  if (full) {
    // Deleted with the lock released, because this can drop the pool's last reference and destroy
    // the mutex. A capacity of 0 always ends here.
    delete object;
    return;
  }
  // Runs unlocked, so a slow reset does not hold up other threads using the free list.
  object->Destroy();
  {
    // Checked again: another thread may have filled the list meanwhile.
    qtk::OptionalAutoLock guard(free_lock_.get());
    full = free_.Count() >= capacity_;
    if (!full) free_.PushBack(object);
  }
  if (full) delete object;
}

bool RecycleObjectPool::Restore(RecycleObject* object) {
  if (object == nullptr) return false;
  int32_t count = object->GetRefCount();
  if (count != kRecycleUnreferenced) {
    VITREL_LOGI(kLogTagUtility, "[RecyclePool-Restore] Ref:%d", count);
  }
  {
    qtk::OptionalAutoLock guard(in_use_lock_.get());
    in_use_.Remove(object);
  }
  if (object->recycle_mode_ == RecycleObject::kRecycleImmediate) {
    // May delete the object and, through its reference, the pool, so no member is touched
    // afterwards.
    ResetIntoFreeList(object);
  } else {
    qtk::OptionalAutoLock guard(pending_lock_.get());
    pending_.PushBack(object);
  }
  return true;
}

int32_t RecycleObjectPool::Reclaim(int32_t budget_ms) {
  {
    qtk::OptionalAutoLock guard(pending_lock_.get());
    if (pending_.Count() == 0) return 0;
  }
  // Deleting a surplus object drops its reference on this pool, which may be
  // one of the last; the pool stays alive until the loop is done.
  SmartPtr<RecycleObjectPool> self(this);
  const int64_t start = qtk::WallClockMillis();
  for (;;) {
    RecycleObject* object;
    {
      qtk::OptionalAutoLock guard(pending_lock_.get());
      object = RecycleFromNode(pending_.PopFront());
    }
    if (object == nullptr) break;
    int32_t count = object->GetRefCount();
    if (count != kRecycleUnreferenced) {
      VITREL_LOGI(kLogTagUtility, "[RecycleObjectPool-Reclaim] Ref:%d", count);
    }
    ResetIntoFreeList(object);
    // Checked after each object, so one reset can overrun the budget. With a budget of 2 ms and
    // resets of 1 ms, the third brings the elapsed time to 3 and ends the loop; the rest wait for
    // the next call.
    if (qtk::WallClockMillis() - start > budget_ms) break;
  }
  return 0;
}

void RecycleObjectPool::Clear() {
  // Every object of the pool holds a reference on it. Those references are
  // taken out of the objects and dropped at the very end, where the last of
  // them may delete the pool.
  int32_t detached = 0;
  {
    qtk::OptionalAutoLock guard(in_use_lock_.get());
    while (RecycleObject* object = RecycleFromNode(in_use_.PopBack())) {
      int32_t count = object->GetRefCount();
      if (count != kRecycleUnreferenced) {
        VITREL_LOGI(kLogTagUtility, "[RecyclePool-Clear-Restore] obj:%p Ref:%d", static_cast<void*>(object), count);
      }
      object->Destroy();
      // With no pool left, the holder's last Release deletes the object. Detach does not lower the
      // pool's count, so the reference is tallied for the loop at the end.
      if (object->pool_.Detach() != nullptr) ++detached;
    }
  }
  {
    qtk::OptionalAutoLock guard(pending_lock_.get());
    while (RecycleObject* object = RecycleFromNode(pending_.PopBack())) {
      int32_t count = object->GetRefCount();
      if (count != kRecycleUnreferenced) {
        VITREL_LOGI(kLogTagUtility, "[RecyclePool-Clear-Restore] Ref:%d", count);
      }
      if (object->pool_.Detach() != nullptr) ++detached;
      // pool_ is already empty, so this deletion cannot release the pool while its lock is held.
      delete object;
    }
  }
  {
    qtk::OptionalAutoLock guard(free_lock_.get());
    while (RecycleObject* object = RecycleFromNode(free_.PopBack())) {
      int32_t count = object->GetRefCount();
      if (count != kRecycleUnreferenced) {
        VITREL_LOGI(kLogTagUtility, "[RecyclePool-Clear-reusable] Ref:%d", count);
      }
      if (object->pool_.Detach() != nullptr) ++detached;
      delete object;
    }
  }
  // Only locals are read between releases, so the loop ends properly even when the last one
  // deletes the pool.
  for (int32_t i = 0; i < detached; ++i) Release();
}

int32_t RecycleObjectPool::PendingCount() const {
  qtk::OptionalAutoLock guard(pending_lock_.get());
  return pending_.Count();
}

int32_t RecycleObjectPool::FreeCount() const {
  qtk::OptionalAutoLock guard(free_lock_.get());
  return free_.Count();
}

int32_t RecycleObjectPool::InUseCount() const {
  qtk::OptionalAutoLock guard(in_use_lock_.get());
  return in_use_.Count();
}

}  // namespace vitrel
