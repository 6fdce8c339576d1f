/*
 * Maps class names to creator functions behind a read-write lock. Creation looks the function up
 * first and runs it once the lock is free, so a creator may itself register or create classes.
 */
#include "render/base/class_registry.h"

namespace vitrel {

namespace {

// Holds the lock until the end of the scope, so return values are built before it is released; one
// unlock call ends either mode.
class LockGuard {
 public:
  LockGuard(qtk::RWLock* lock, bool write) : lock_(lock) {
    if (write) {
      qtk::RWLockWriteLock(lock_);
    } else {
      qtk::RWLockReadLock(lock_);
    }
  }
  ~LockGuard() { qtk::RWLockUnlock(lock_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  qtk::RWLock* lock_;
};

}  // namespace

ClassRegistry* ClassRegistry::Get() {
  // Never destroyed: static initialisers of other files may register and
  // static destructors may still look names up.
  static ClassRegistry* registry = new ClassRegistry();
  return registry;
}

ClassRegistry::ClassRegistry() {
  qtk::RWLockInit(&lock_);
  creators_.max_load_factor(1.0f);
}

ClassRegistry::~ClassRegistry() { qtk::RWLockDestroy(&lock_); }

bool ClassRegistry::RegisterLayoutNodeCreator(const char* name, ClassCreator creator) {
  if (name == nullptr || name[0] == '\0' || creator == nullptr) return false;
  LockGuard guard(&lock_, true);
  // The key is a string copy of the name, so the caller's buffer may go afterwards.
  return creators_.emplace(name, creator).second;
}

ClassCreator ClassRegistry::Find(const char* name) {
  if (name == nullptr) return nullptr;
  LockGuard guard(&lock_, false);
  auto it = creators_.find(name);
  return it == creators_.end() ? nullptr : it->second;
}

SmartPtr<RefCounted> ClassRegistry::Create(const char* name) {
  ClassCreator creator = Find(name);
  if (creator == nullptr) return SmartPtr<RefCounted>();
  // Adopting takes over the reference the creator hands out; adding another would leak the object.
  return SmartPtr<RefCounted>(creator(), AdoptRef());
}

size_t ClassRegistry::Count() {
  LockGuard guard(&lock_, false);
  return creators_.size();
}

}  // namespace vitrel
