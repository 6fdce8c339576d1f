// Pooled GPU objects. A RecycleObject is reference counted (biased count);
// its last release does not delete it but hands it back to the pool it came
// from. The pool keeps reset objects in a free list for reuse, defers the reset
// of objects that hold GPU names to the render thread (Reclaim, once per frame
// with a time budget), caps the number of kept objects and tears everything
// down at shutdown (Clear).
//
// Factories follow one pattern: Acquire from the kind's pool; when that yields
// nothing, construct a new object and give it the pool with SetPool.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "qtk/lock.h"
#include "render/base/engine_types.h"
#include "render/base/ref_counted.h"

namespace vitrel {

class RecycleObjectPool;

class RecycleObject : public IntrusiveListNode {
 public:
  // Reset at the last release on the releasing thread.
  static constexpr int32_t kRecycleImmediate = 1;
  // Reset on the render thread by the pool's Reclaim (GL object kinds).
  static constexpr int32_t kRecycleDeferred = 0;

  // Count at the bias (the creator's reference), recycle mode 1, no pool.
  RecycleObject();
  virtual ~RecycleObject();
  RecycleObject(const RecycleObject&) = delete;
  RecycleObject& operator=(const RecycleObject&) = delete;

  // Releases the GPU names, memory accounting and client copies and returns
  // the object to its empty, reusable state.
  virtual void Destroy() = 0;

  // Adds a reference; a count below 16,010,911 stops the process.
  void AddRef();
  // Drops a reference. A count below 16,010,911 is logged ("ref=%d") and stops
  // the process. The last reference hands the object to its pool, or deletes
  // it when it has none.
  void Release();
  // Releases the object in `*slot` (when there is one) and clears the slot.
  static void ReleaseAndClear(RecycleObject** slot);

  // Moves the object to `pool`: out of the old pool's in-use list (dropping
  // the reference on the old pool) and, for a non-null pool, into its in-use
  // list (with a reference on the pool). Nothing when `pool` is the owner.
  void SetPool(RecycleObjectPool* pool);
  RecycleObjectPool* GetPool() const { return pool_.Get(); }

  int32_t GetRefCount() const { return ref_count_.load(std::memory_order_acquire); }
  int32_t GetRecycleMode() const { return recycle_mode_; }

 protected:
  // Derived GL object kinds set mode 0 in their constructors.
  void SetRecycleMode(int32_t mode) { recycle_mode_ = mode; }

 private:
  friend class RecycleObjectPool;

  std::atomic<int32_t> ref_count_;
  int32_t recycle_mode_ = kRecycleImmediate;
  SmartPtr<RecycleObjectPool> pool_;
};

class RecycleObjectPool : public RefCounted {
 public:
  // Locked unless `unlocked` is non-zero; keeps at most `capacity` objects in
  // the free list.
  RecycleObjectPool(int unlocked, int capacity);
  // Clear, then frees the locks.
  ~RecycleObjectPool() override;
  RecycleObjectPool(const RecycleObjectPool&) = delete;
  RecycleObjectPool& operator=(const RecycleObjectPool&) = delete;

  // Render thread, once per frame: resets pending objects into the free list
  // (deleting those beyond the capacity) until more than `budget_ms`
  // milliseconds have passed; at least one when any is pending. Returns 0.
  virtual int32_t Reclaim(int32_t budget_ms);

  // The first object of the free list with one reference, moved to the in-use
  // list; null when the free list is empty.
  RecycleObject* Acquire();
  // Called by RecycleObject::Release at the last release: out of the in-use
  // list; mode 1 is reset at once into the free list (or deleted when the
  // free list is full); mode 0 waits in the pending list. True for an object.
  bool Restore(RecycleObject* object);
  // Shutdown: objects in use are reset and detached from the pool (their
  // holders delete them at their last release); pending and free objects
  // are deleted.
  void Clear();

  int32_t GetCapacity() const { return capacity_; }
  int32_t PendingCount() const;
  int32_t FreeCount() const;
  int32_t InUseCount() const;

 private:
  friend class RecycleObject;

  // Deletes `object` or, when there is room, resets it into the free list.
  void ResetIntoFreeList(RecycleObject* object);

  int32_t capacity_;
  IntrusiveList pending_;
  IntrusiveList free_;
  IntrusiveList in_use_;
  // Null for an unlocked pool.
  std::unique_ptr<qtk::Mutex> pending_lock_;
  std::unique_ptr<qtk::Mutex> free_lock_;
  std::unique_ptr<qtk::Mutex> in_use_lock_;
};

}  // namespace vitrel
