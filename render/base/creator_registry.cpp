#include "render/base/creator_registry.h"

namespace vitrel {

CreatorRegistry::CreatorRegistry() { qtk::RWLockInit(&lock_); }

CreatorRegistry::~CreatorRegistry() {
  for (auto& item : creators_) item.second->Release();
  creators_.clear();
  qtk::RWLockDestroy(&lock_);
}

bool CreatorRegistry::Register(uint32_t key, Creator* creator) {
  if (creator == nullptr) return false;
  qtk::RWLockWriteLock(&lock_);
  bool added = creators_.emplace(key, creator).second;
  if (added) creator->AddRef();
  qtk::RWLockUnlock(&lock_);
  return added;
}

bool CreatorRegistry::Unregister(uint32_t key) {
  Creator* creator = nullptr;
  qtk::RWLockWriteLock(&lock_);
  auto it = creators_.find(key);
  if (it != creators_.end()) {
    creator = it->second;
    creators_.erase(it);
  }
  qtk::RWLockUnlock(&lock_);
  if (creator == nullptr) return false;
  creator->Release();
  return true;
}

RefCounted* CreatorRegistry::Create(const uint32_t& key, uint32_t argument) {
  Creator* creator = nullptr;
  qtk::RWLockReadLock(&lock_);
  auto it = creators_.find(key);
  if (it != creators_.end()) {
    creator = it->second;
    creator->AddRef();
  }
  qtk::RWLockUnlock(&lock_);
  if (creator == nullptr) return nullptr;
  RefCounted* object = creator->Create(argument);
  creator->Release();
  return object;
}

size_t CreatorRegistry::Count() {
  qtk::RWLockReadLock(&lock_);
  size_t n = creators_.size();
  qtk::RWLockUnlock(&lock_);
  return n;
}

}  // namespace vitrel
