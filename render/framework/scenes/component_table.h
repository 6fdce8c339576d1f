// Components of a map view. A component host is a counted object that owns
// components under 32-bit keys and hands them out on request, so that one
// part of the map core can ask an object for a capability without knowing
// its class. A component shares its host's count: a reference to a
// component keeps the whole host alive. The view's component table keeps the
// plugins' hosts under 32-bit component ids.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <unordered_map>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace vitrel {

class ComponentHost;
class Scene;

// What hosts and components answer alike: a look-up by key that hands out a
// new reference, and the reference operations.
class ComponentObject {
 public:
  // The key that answers the host itself (-268,435,457 as int32).
  static constexpr uint32_t kHostKey = 0xEFFFFFFFu;

  virtual ~ComponentObject() = default;

  // The host (kHostKey) or the component under `key`, with a new reference;
  // null when there is none.
  virtual SmartPtr<ComponentObject> QueryComponent(const uint32_t& key) = 0;
  virtual void AddRef() const = 0;
  virtual void Release() const = 0;
};

// Owned by its host (not counted on its own).
class Component : public ComponentObject {
 public:
  Component() = default;
  // Clears the host pointer.
  ~Component() override { host_ = nullptr; }
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Forwarded to the host; null / nothing while the component has none.
  SmartPtr<ComponentObject> QueryComponent(const uint32_t& key) override;
  void AddRef() const override;
  void Release() const override;

  ComponentHost* GetHost() const { return host_; }

 private:
  friend class ComponentHost;

  ComponentHost* host_ = nullptr;
};

class ComponentHost : public RefCounted, public ComponentObject {
 public:
  // `locked`: the host guards its components with a read-write lock; hosts
  // that only one thread ever reaches may go without.
  explicit ComponentHost(bool locked = true);
  // Deletes every component.
  ~ComponentHost() override;
  ComponentHost(const ComponentHost&) = delete;
  ComponentHost& operator=(const ComponentHost&) = delete;

  // kHostKey answers the host; other keys are looked up (under the read
  // lock). The object found gains a reference.
  SmartPtr<ComponentObject> QueryComponent(const uint32_t& key) override;
  void AddRef() const override { RefCounted::AddRef(); }
  void Release() const override { RefCounted::Release(); }
  // Receives the scene that the host serves (not counted); the builder
  // hands it over before the host goes into the view's component table.
  virtual void AttachScene(Scene* scene) { scene_ = scene; }
  Scene* GetScene() const { return scene_; }

  // Under the write lock: keeps `component` under `key` and makes this host
  // its host; the host then owns it. False for a null component, a
  // component that already has a host, or a taken key: the caller keeps the
  // component, whose host stays null.
  bool AddComponent(const uint32_t& key, Component* component);
  // The same for a component the caller owns: taken over on success, left
  // with the caller otherwise.
  bool AddComponent(const uint32_t& key, std::unique_ptr<Component>& component);
  // The component under `key` (no reference), or null.
  Component* GetComponent(const uint32_t& key);
  size_t GetComponentCount();

 protected:
  // Deletes every component now, for subclasses whose components use
  // members that go before the base is destroyed.
  void DeleteComponents();

 private:
  std::unique_ptr<qtk::RWLock> lock_;
  std::unordered_map<uint32_t, std::unique_ptr<Component>> components_;
  Scene* scene_ = nullptr;
};

// A new reference to what `from` answers for `key`, as a T; null when there
// is nothing under the key or it is no T.
template <class T>
SmartPtr<T> QueryComponentAs(ComponentObject* from, uint32_t key) {
  if (from == nullptr) return SmartPtr<T>();
  SmartPtr<ComponentObject> found = from->QueryComponent(key);
  return SmartPtr<T>(dynamic_cast<T*>(found.Get()));
}

// The view's component hosts by id. Registered in the engine's object
// registry, hence a registry object.
class ComponentTable : public RegistryObject {
 public:
  // `locked`: the table takes its own read-write lock around every
  // operation (for tables reached from several threads).
  explicit ComponentTable(bool locked);
  // Releases every host.
  ~ComponentTable() override;
  ComponentTable(const ComponentTable&) = delete;
  ComponentTable& operator=(const ComponentTable&) = delete;

  // Binds the table to its framework; true.
  bool Attach(Framework* framework);
  // Takes a reference and keeps `host` under `id`; false (nothing kept)
  // for a null host or a taken id.
  bool Add(int32_t id, ComponentHost* host);
  // A new reference to the host under `id`, or null.
  SmartPtr<ComponentHost> Find(int32_t id);
  // Releases the host under `id`; false when none.
  bool Remove(int32_t id);
  size_t Count();
  bool IsLocked() const { return lock_ != nullptr; }
  Framework* GetFramework() const { return framework_; }

 private:
  std::unique_ptr<qtk::RWLock> lock_;
  std::unordered_map<int32_t, SmartPtr<ComponentHost>> components_;
  Framework* framework_ = nullptr;
};

}  // namespace vitrel
