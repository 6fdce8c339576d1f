// A registry of creators keyed by 32-bit ids. Each registered creator is a
// reference-counted object whose Create operation makes a new object for an
// argument; look-ups take the registry's read lock.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace vitrel {

class Creator : public RefCounted {
 public:
  // A new object (with its creator's reference) for `argument`, or null.
  virtual RefCounted* Create(uint32_t argument) = 0;
};

class CreatorRegistry {
 public:
  CreatorRegistry();
  ~CreatorRegistry();
  CreatorRegistry(const CreatorRegistry&) = delete;
  CreatorRegistry& operator=(const CreatorRegistry&) = delete;

  // Registers `creator` under `key` (taking a reference). False for a null
  // creator or a key that is already registered.
  bool Register(uint32_t key, Creator* creator);
  // Removes and releases the creator of `key`; false when none.
  bool Unregister(uint32_t key);
  // Runs the creator of `key` with `argument` (outside the lock) and returns
  // its new object, or null when nothing is registered under `key`.
  RefCounted* Create(const uint32_t& key, uint32_t argument);
  size_t Count();

 private:
  qtk::RWLock lock_;
  std::unordered_map<uint32_t, SmartPtr<Creator>> creators_;
};

}  // namespace vitrel
