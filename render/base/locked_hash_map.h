// A hash map from 32-bit keys to object pointers, optionally guarded by a
// read-write lock. The map never owns the objects it holds.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>

#include "qtk/lock.h"

namespace zrc {

template <typename T>
class LockedHashMap {
 public:
  // With `locked`, insertions take the map's write lock and look-ups its
  // read lock; without it the caller serialises access.
  explicit LockedHashMap(bool locked) {
    if (locked) {
      lock_ = std::make_unique<qtk::RWLock>();
      qtk::RWLockInit(lock_.get());
    }
  }
  ~LockedHashMap() {
    if (lock_ != nullptr) {
      qtk::RWLockDestroy(lock_.get());
    }
  }
  LockedHashMap(const LockedHashMap&) = delete;
  LockedHashMap& operator=(const LockedHashMap&) = delete;

  // Inserts `object` under `key`. False for a null object or a key that is
  // already present (the present object stays).
  bool insert(const uint32_t& key, T* object) {
    if (object == nullptr) return false;
    if (lock_ != nullptr) qtk::RWLockWriteLock(lock_.get());
    bool inserted = map_.emplace(key, object).second;
    if (lock_ != nullptr) qtk::RWLockUnlock(lock_.get());
    return inserted;
  }

  // The object under `key`, or null.
  T* find(const uint32_t& key) const {
    if (lock_ != nullptr) qtk::RWLockReadLock(lock_.get());
    auto it = map_.find(key);
    T* found = it != map_.end() ? it->second : nullptr;
    if (lock_ != nullptr) qtk::RWLockUnlock(lock_.get());
    return found;
  }

 private:
  std::unique_ptr<qtk::RWLock> lock_;  // null when the caller serialises access
  std::unordered_map<uint32_t, T*> map_;
};

}  // namespace zrc
