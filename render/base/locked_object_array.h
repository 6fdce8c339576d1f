// A counted array of object references with an optional lock. Every
// operation brackets itself with the lock's Lock and Unlock when a lock is
// installed; without one the array is for a single thread. References leave
// the array only through Clear, RemoveIf, Remove and the destructor, which
// release them after the lock is dropped (a released object's destructor
// may use the array again).
//
// Hosting: an array of HostedObject elements also keeps a stable slot per
// element identifier (Add, Remove, getRefById), sorts by the elements' order
// key, and retires elements onto a lock-free stack (RetiredViewStack) from
// which a reclaim pass releases them once their owner lets them go. Read
// operations take the lock shared when it is a read-write lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {

// The lock object of a LockedObjectArray. Shared (read) locking is plain
// locking unless the lock is a read-write lock.
class ArrayLock {
 public:
  virtual ~ArrayLock() {}
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual void LockShared() { Lock(); }
  virtual void UnlockShared() { Unlock(); }
};

// An ArrayLock over a mutex.
std::unique_ptr<ArrayLock> MakeMutexArrayLock();
// An ArrayLock over a read-write lock (qtk::RWLock).
std::unique_ptr<ArrayLock> MakeReadWriteArrayLock();

// An element that a LockedObjectArray hosts by identifier.
class HostedObject : public RefCounted {
 public:
  ~HostedObject() override {}
  // The identifier that selects the element's slot.
  virtual int32_t GetHostId() const = 0;
  // The slot the array gave the element; kInvalidIndex when not hosted.
  virtual void SetHostSlot(int32_t slot) = 0;
  // Sort key of Sort.
  virtual float GetHostOrder() const = 0;
  // Set to 1 when the element is retired.
  virtual void SetHostStopped(int32_t stopped) = 0;
  // Whether the element wants to be drawn (AnyRenderable).
  virtual bool IsHostRenderable() const { return true; }
};

// Lock-free stack of retired elements. The head is a 64-bit word with an
// 8-bit change tag in bits 48-55 and the node address in the other bits;
// every compare-and-swap on a head increments the tag (modulo 256). Nodes
// come from the stack's pool: its tagged free list, or the C allocator when
// the list is empty; a freed node goes back to the list unless the capacity
// is positive and reached.
class RetiredViewStack {
 public:
  // `capacity` bounds the free list; -1 leaves it unlimited.
  explicit RetiredViewStack(int32_t capacity = -1);
  // Releases the elements still on the stack and frees every node.
  ~RetiredViewStack();
  RetiredViewStack(const RetiredViewStack&) = delete;
  RetiredViewStack& operator=(const RetiredViewStack&) = delete;

  // Pushes `element`; its reference moves onto the stack.
  void Push(HostedObject* element);
  bool IsEmpty() const;
  // Takes the whole stack at once and visits it in push order. `reclaim`
  // answers true when the element is let go (the stack's reference is then
  // dropped); otherwise it is pushed back for the next pass. True when the
  // stack is empty afterwards (also when it was empty).
  bool Reclaim(const std::function<bool(HostedObject*)>& reclaim);
  // Free nodes in the pool.
  int32_t FreeNodeCount() const { return free_count_.load(std::memory_order_acquire); }

 private:
  struct Node {
    std::atomic<uint64_t> next{0};
    HostedObject* element = nullptr;
  };

  Node* TakeNode();
  void GiveNode(Node* node);
  static void PushTagged(std::atomic<uint64_t>& head, Node* node);
  static Node* PopTagged(std::atomic<uint64_t>& head);

  std::atomic<uint64_t> head_{0};
  std::atomic<int32_t> free_count_{0};
  const int32_t capacity_;
  std::atomic<uint64_t> free_head_{0};
};

class LockedObjectArray : public RefCounted {
 public:
  LockedObjectArray() = default;
  // With `with_lock`, a read-write lock is installed at once.
  explicit LockedObjectArray(bool with_lock);
  // Releases every element.
  ~LockedObjectArray() override;
  LockedObjectArray(const LockedObjectArray&) = delete;
  LockedObjectArray& operator=(const LockedObjectArray&) = delete;

  // Installs (or, with null, removes) the lock. Called before the array is
  // shared between threads.
  void SetLock(std::unique_ptr<ArrayLock> lock) { lock_ = std::move(lock); }
  bool HasLock() const { return lock_ != nullptr; }

  // Takes a reference and appends `object`; false (nothing added) for null.
  bool Append(RefCounted* object);
  // The element at `index` without a new reference; null when out of range.
  RefCounted* At(size_t index) const;
  size_t Count() const;
  bool IsEmpty() const { return Count() == 0; }
  // Calls `visit` for every element in order, under the lock.
  void ForEach(const std::function<void(RefCounted*)>& visit) const;
  // A new reference to the first element for which `match` is true, or null.
  SmartPtr<RefCounted> FindFirst(const std::function<bool(RefCounted*)>& match) const;
  // Removes and releases every element for which `match` is true; the number
  // removed.
  size_t RemoveIf(const std::function<bool(RefCounted*)>& match);
  // Releases every element and empties the array (hosted elements get
  // slot kInvalidIndex and the identifier map ends empty); sets dirty.
  void Clear();

  // --- hosting (elements are HostedObject) ---------------------------------

  size_t size() const { return Count(); }
  // A new reference to element `index`; null when out of range.
  SmartPtr<HostedObject> getRefAt(size_t index) const;
  // A new reference to the element whose slot `id` maps to; null when none.
  SmartPtr<HostedObject> getRefById(int32_t id) const;
  // Hosts `element`: a new identifier gets the next slot; a known one keeps
  // its slot and succeeds only while that slot is free. On success takes a
  // reference, stores the slot in the element, appends it and sets dirty.
  // The slot, or kInvalidIndex (null element, slot taken).
  int32_t Add(HostedObject* element);
  // Frees the slot of the element's identifier; when it was mapped, takes
  // the element out (slot kInvalidIndex, reference dropped) and sets dirty.
  bool Remove(HostedObject* element);
  // Frees the slot of `id`; when it was mapped, moves the first element with
  // that identifier onto the retired stack (with its reference), sets its
  // stopped flag to 1 and sets dirty.
  bool Retire(int32_t id);
  // When dirty: mode 1 sorts ascending by order key, any other non-zero mode
  // descending; clears dirty. Mode 0 does nothing.
  void Sort(int32_t mode);
  // Some element answers IsHostRenderable.
  bool AnyRenderable() const;
  // The reclaim pass over the retired stack (see RetiredViewStack::Reclaim);
  // true when the stack is empty afterwards. Takes no lock.
  bool ReclaimRetired(const std::function<bool(HostedObject*)>& reclaim) { return retired_.Reclaim(reclaim); }
  bool HasRetired() const { return !retired_.IsEmpty(); }
  // Set by every Add, Remove, Retire and Clear; cleared by Sort and
  // ClearDirty.
  bool IsDirty() const { return dirty_.load(std::memory_order_acquire); }
  void ClearDirty() { dirty_.store(false, std::memory_order_release); }
  // The element at `index` without a new reference and without the lock,
  // for the thread that alone changes the array.
  HostedObject* HostedAt(size_t index) const;

 private:
  class Guard;
  class SharedGuard;

  std::unique_ptr<ArrayLock> lock_;
  std::vector<SmartPtr<RefCounted>> items_;
  std::unordered_map<int32_t, int32_t> id_map_;
  std::vector<HostedObject*> slots_;
  RetiredViewStack retired_;
  std::atomic<bool> dirty_{false};
};

// A LockedObjectArray whose elements are all of class T (T derives from
// RefCounted); the accessors hand out T.
template <class T>
class TypedObjectArray : public LockedObjectArray {
 public:
  TypedObjectArray() = default;
  explicit TypedObjectArray(bool with_lock) : LockedObjectArray(with_lock) {}
  bool Append(T* object) { return LockedObjectArray::Append(object); }
  T* At(size_t index) const { return static_cast<T*>(LockedObjectArray::At(index)); }
  void ForEach(const std::function<void(T*)>& visit) const {
    LockedObjectArray::ForEach([&visit](RefCounted* item) { visit(static_cast<T*>(item)); });
  }
  SmartPtr<T> FindFirst(const std::function<bool(T*)>& match) const {
    SmartPtr<RefCounted> found =
        LockedObjectArray::FindFirst([&match](RefCounted* item) { return match(static_cast<T*>(item)); });
    return SmartPtr<T>(static_cast<T*>(found.Detach()), AdoptRef());
  }
  size_t RemoveIf(const std::function<bool(T*)>& match) {
    return LockedObjectArray::RemoveIf([&match](RefCounted* item) { return match(static_cast<T*>(item)); });
  }
};

}  // namespace vitrel
