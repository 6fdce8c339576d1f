/*
 * Keeps counted creators by key and runs them outside its lock. Create and Unregister both move a
 * reference into a local first, so creator code can call back into the registry without deadlock.
 */
#include "render/base/creator_registry.h"

namespace vitrel {

CreatorRegistry::CreatorRegistry() { qtk::RWLockInit(&lock_); }

CreatorRegistry::~CreatorRegistry() {
  // Emptied while the lock still exists, because a creator's destructor may use the registry.
  creators_.clear();
  qtk::RWLockDestroy(&lock_);
}

bool CreatorRegistry::Register(uint32_t key, Creator* creator) {
  if (creator == nullptr) return false;
  qtk::RWLockWriteLock(&lock_);
  bool added = creators_.find(key) == creators_.end();
  // The reference is taken only on success; a refused creator's count is unchanged.
  if (added) creators_.emplace(key, SmartPtr<Creator>(creator));
  qtk::RWLockUnlock(&lock_);
  return added;
}

bool CreatorRegistry::Unregister(uint32_t key) {
  // Released after the lock is dropped: a creator's destructor may use the
  // registry.
  SmartPtr<Creator> creator;
  qtk::RWLockWriteLock(&lock_);
  auto it = creators_.find(key);
  if (it != creators_.end()) {
    creator = std::move(it->second);
    creators_.erase(it);
  }
  qtk::RWLockUnlock(&lock_);
  return creator != nullptr;
}

RefCounted* CreatorRegistry::Create(const uint32_t& key, uint32_t argument) {
  SmartPtr<Creator> creator;
  qtk::RWLockReadLock(&lock_);
  auto it = creators_.find(key);
  // This reference keeps the creator alive if another thread unregisters the key during the call
  // below.
  if (it != creators_.end()) creator = it->second;
  qtk::RWLockUnlock(&lock_);
  if (creator == nullptr) return nullptr;
  return creator->Create(argument);
}

size_t CreatorRegistry::Count() {
  qtk::RWLockReadLock(&lock_);
  size_t n = creators_.size();
  qtk::RWLockUnlock(&lock_);
  return n;
}

}  // namespace vitrel
