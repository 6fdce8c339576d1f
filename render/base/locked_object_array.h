// A counted array of object references with an optional lock. Every
// operation brackets itself with the lock's Lock and Unlock when a lock is
// installed; without one the array is for a single thread. References leave
// the array only through Clear, RemoveIf and the destructor, which release
// them after the lock is dropped (a released object's destructor may use the
// array again).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {

// The lock object of a LockedObjectArray.
class ArrayLock {
 public:
  virtual ~ArrayLock() {}
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

// An ArrayLock over a mutex.
std::unique_ptr<ArrayLock> MakeMutexArrayLock();

class LockedObjectArray : public RefCounted {
 public:
  LockedObjectArray() = default;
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
  // Releases every element and empties the array.
  void Clear();

 private:
  class Guard;

  std::unique_ptr<ArrayLock> lock_;
  std::vector<SmartPtr<RefCounted>> items_;
};

// A LockedObjectArray whose elements are all of class T (T derives from
// RefCounted); the accessors hand out T.
template <class T>
class TypedObjectArray : public LockedObjectArray {
 public:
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
