/*
 * Keeps keyed components inside a counted host, and hosts by id inside a table. A component is
 * owned by its host's map and has no count of its own: its reference calls go to the host, so
 * holding one component keeps the host and its siblings alive. Look-ups that hand out a reference
 * take it while the read lock is held. DeleteComponents and Remove move objects out under the
 * write lock and let go of them after it.
 */
#include "render/framework/scenes/component_table.h"

namespace vitrel {

// ---------------------------------------------------------------------------
// Component

SmartPtr<ComponentObject> Component::QueryComponent(const uint32_t& key) {
  return host_ != nullptr ? host_->QueryComponent(key) : SmartPtr<ComponentObject>();
}

void Component::AddRef() const {
  if (host_ != nullptr) host_->AddRef();
}

void Component::Release() const {
  if (host_ != nullptr) host_->Release();
}

// ---------------------------------------------------------------------------
// ComponentHost

ComponentHost::ComponentHost(bool locked) {
  if (locked) {
    lock_ = std::make_unique<qtk::RWLock>();
    qtk::RWLockInit(lock_.get());
  }
  components_.max_load_factor(1.0f);
}

ComponentHost::~ComponentHost() {
  // Deletion still takes the lock, so the lock is destroyed last. If a subclass has already called
  // this, the map is empty and the second call deletes nothing.
  DeleteComponents();
  if (lock_) qtk::RWLockDestroy(lock_.get());
}

void ComponentHost::DeleteComponents() {
  // Moved out first, then deleted outside the lock: a component's
  // destructor may still look at the host.
  std::unordered_map<uint32_t, std::unique_ptr<Component>> doomed;
  {
    qtk::RWLockWriteGuard guard(lock_.get());
    doomed.swap(components_);
  }
  doomed.clear();
}

SmartPtr<ComponentObject> ComponentHost::QueryComponent(const uint32_t& key) {
  // The host's own key is answered before the map is searched, so a component stored under it is
  // reached only through GetComponent.
  if (key == kHostKey) return SmartPtr<ComponentObject>(this);
  qtk::RWLockReadGuard guard(lock_.get());
  auto it = components_.find(key);
  return it == components_.end() ? SmartPtr<ComponentObject>() : SmartPtr<ComponentObject>(it->second.get());
}

bool ComponentHost::AddComponent(const uint32_t& key, Component* component) {
  if (component == nullptr || component->host_ != nullptr) return false;
  qtk::RWLockWriteGuard guard(lock_.get());
  auto entry = components_.try_emplace(key);
  // A taken key leaves the earlier entry untouched, and host_ is set only past this point, so a
  // refused component can be offered again under another key.
  if (!entry.second) return false;
  entry.first->second.reset(component);
  component->host_ = this;
  return true;
}

bool ComponentHost::AddComponent(const uint32_t& key, std::unique_ptr<Component>& component) {
  if (!AddComponent(key, component.get())) return false;
  (void)component.release();  // owned by the host now
  return true;
}

Component* ComponentHost::GetComponent(const uint32_t& key) {
  qtk::RWLockReadGuard guard(lock_.get());
  auto it = components_.find(key);
  // The bare pointer outlives the lock but not the component, so the caller needs its own hold on
  // the host.
  return it == components_.end() ? nullptr : it->second.get();
}

size_t ComponentHost::GetComponentCount() {
  qtk::RWLockReadGuard guard(lock_.get());
  return components_.size();
}

// ---------------------------------------------------------------------------
// ComponentTable

ComponentTable::ComponentTable(bool locked) {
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

bool ComponentTable::Add(int32_t id, ComponentHost* component) {
  if (component == nullptr) return false;
  qtk::RWLockWriteGuard guard(lock_.get());
  auto entry = components_.try_emplace(id);
  if (entry.second) entry.first->second = component;
  return entry.second;
}

SmartPtr<ComponentHost> ComponentTable::Find(int32_t id) {
  qtk::RWLockReadGuard guard(lock_.get());
  auto it = components_.find(id);
  return it == components_.end() ? SmartPtr<ComponentHost>() : it->second;
}

bool ComponentTable::Remove(int32_t id) {
  // Declared outside the locked block so that, if this is the last reference, the host and its
  // components are destroyed after the unlock.
  SmartPtr<ComponentHost> removed;
  {
    qtk::RWLockWriteGuard guard(lock_.get());
    auto it = components_.find(id);
    if (it == components_.end()) return false;
    removed = std::move(it->second);
    components_.erase(it);
  }
  return true;
}

size_t ComponentTable::Count() {
  qtk::RWLockReadGuard guard(lock_.get());
  return components_.size();
}

}  // namespace vitrel
