/*
 * Keeps counted components in two maps, one keyed by the address of a static key and one by
 * integer id. Both follow one pattern: a scoped guard takes the read or write lock, the map holds
 * one reference per entry, and lookups return a further reference. Component code that might call
 * back is run after the guard has ended.
 */
#include "render/framework/component_table.h"

#include <vector>

namespace vitrel {

namespace {

// Holds a read-write lock for a scope; a null lock holds nothing.
class RWGuard {
 public:
  RWGuard(qtk::RWLock* lock, bool write) : lock_(lock) {
    if (lock_ == nullptr) return;
    if (write) {
      qtk::RWLockWriteLock(lock_);
    } else {
      qtk::RWLockReadLock(lock_);
    }
  }
  ~RWGuard() {
    // One unlock call ends both read and write holds, so the mode need not be remembered.
    if (lock_) qtk::RWLockUnlock(lock_);
  }
  RWGuard(const RWGuard&) = delete;
  RWGuard& operator=(const RWGuard&) = delete;

 private:
  qtk::RWLock* lock_;
};

}  // namespace

// ---------------------------------------------------------------------------
// ComponentHost

ComponentHost::ComponentHost() {
  qtk::RWLockInit(&lock_);
  components_.max_load_factor(1.0f);
}

ComponentHost::~ComponentHost() {
  components_.clear();
  qtk::RWLockDestroy(&lock_);
}

void ComponentHost::AttachScene(Scene* scene) {
  Component::AttachScene(scene);
  // Handed on outside the lock: a component may use the host.
  std::vector<SmartPtr<Component>> held;
  {
    // The copied references keep each component alive through the loop below, even if another
    // thread removes it meanwhile. A component added after this copy is not handed the scene by
    // this call.
    RWGuard guard(&lock_, false);
    held.reserve(components_.size());
    for (auto& entry : components_) held.push_back(entry.second);
  }
  for (SmartPtr<Component>& component : held) component->AttachScene(scene);
}

bool ComponentHost::AddComponent(const ComponentKey* key, Component* component) {
  // A host holding itself would keep its own count above zero and make AttachScene call itself
  // without end.
  if (key == nullptr || component == nullptr || component == this) return false;
  RWGuard guard(&lock_, true);
  auto entry = components_.try_emplace(key);
  if (entry.second) entry.first->second = component;
  return entry.second;
}

SmartPtr<Component> ComponentHost::FindComponent(const ComponentKey* key) {
  RWGuard guard(&lock_, false);
  auto it = components_.find(key);
  // The returned reference is taken while the read lock is still held, so a concurrent removal
  // cannot release the component first.
  return it == components_.end() ? SmartPtr<Component>() : it->second;
}

bool ComponentHost::RemoveComponent(const ComponentKey* key) {
  // Released after the lock is dropped: a component's destructor may use the
  // host.
  SmartPtr<Component> removed;
  {
    RWGuard guard(&lock_, true);
    auto it = components_.find(key);
    if (it == components_.end()) return false;
    removed = std::move(it->second);
    components_.erase(it);
  }
  return true;
}

size_t ComponentHost::GetComponentCount() {
  RWGuard guard(&lock_, false);
  return components_.size();
}

// ---------------------------------------------------------------------------
// ComponentTable

ComponentTable::ComponentTable(bool locked) {
  // Without a lock the guards receive null and do nothing, so callers must then keep the table to
  // one thread at a time.
  if (locked) {
    lock_ = std::make_unique<qtk::RWLock>();
    qtk::RWLockInit(lock_.get());
  }
  components_.max_load_factor(1.0f);
}

ComponentTable::~ComponentTable() {
  components_.clear();
  if (lock_) qtk::RWLockDestroy(lock_.get());
}

bool ComponentTable::Attach(Framework* framework) {
  framework_ = framework;
  return true;
}

bool ComponentTable::Add(int32_t id, Component* component) {
  if (component == nullptr) return false;
  RWGuard guard(lock_.get(), true);
  // A taken id leaves the stored component untouched. A new entry starts null and is filled under
  // the same write lock, so no reader of a locked table sees it empty.
  auto entry = components_.try_emplace(id);
  if (entry.second) entry.first->second = component;
  return entry.second;
}

SmartPtr<Component> ComponentTable::Find(int32_t id) {
  RWGuard guard(lock_.get(), false);
  auto it = components_.find(id);
  return it == components_.end() ? SmartPtr<Component>() : it->second;
}

bool ComponentTable::Remove(int32_t id) {
  // Declared outside the locked block so that a last reference is dropped after the unlock, when
  // the component's destructor may take the lock itself.
  SmartPtr<Component> removed;
  {
    RWGuard guard(lock_.get(), true);
    auto it = components_.find(id);
    if (it == components_.end()) return false;
    removed = std::move(it->second);
    components_.erase(it);
  }
  return true;
}

size_t ComponentTable::Count() {
  RWGuard guard(lock_.get(), false);
  return components_.size();
}

}  // namespace vitrel
