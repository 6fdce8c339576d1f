// Components of a map view. A component is a counted object that a scene
// owns; a component host keeps further components under static keys (the
// address of a ComponentKey identifies the kind); the view's component table
// keeps the scenes' components under 32-bit component ids.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <unordered_map>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace vitrel {

class Scene;

// The key of a component kind inside a host: one static object per kind,
// compared by address. The name is for logs.
struct ComponentKey {
  const char* name;
};

class Component : public RefCounted {
 public:
  Component() = default;
  ~Component() override {}
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Receives the scene that owns the component (not counted).
  virtual void AttachScene(Scene* scene) { scene_ = scene; }
  Scene* GetScene() const { return scene_; }

 private:
  Scene* scene_ = nullptr;
};

class ComponentHost : public Component {
 public:
  ComponentHost();
  // Releases every component.
  ~ComponentHost() override;

  // Stores the scene and hands it to every component held.
  void AttachScene(Scene* scene) override;
  // Takes a reference and keeps `component` under `key`. False (nothing
  // kept) for a null key or component, or a key already taken.
  bool AddComponent(const ComponentKey* key, Component* component);
  // A new reference to the component under `key`, or null.
  SmartPtr<Component> FindComponent(const ComponentKey* key);
  // Releases the component under `key`; false when none.
  bool RemoveComponent(const ComponentKey* key);
  size_t GetComponentCount();

 private:
  qtk::RWLock lock_;
  std::unordered_map<const ComponentKey*, SmartPtr<Component>> components_;
};

// The view's components by id. Registered in the engine's object registry,
// hence a registry object.
class ComponentTable : public RegistryObject {
 public:
  // `locked`: the table takes its own read-write lock around every
  // operation (for tables reached from several threads).
  explicit ComponentTable(bool locked);
  // Releases every component.
  ~ComponentTable() override;
  ComponentTable(const ComponentTable&) = delete;
  ComponentTable& operator=(const ComponentTable&) = delete;

  // Binds the table to its framework; true.
  bool Attach(Framework* framework);
  // Takes a reference and keeps `component` under `id`; false (nothing kept)
  // for a null component or a taken id.
  bool Add(int32_t id, Component* component);
  // A new reference to the component under `id`, or null.
  SmartPtr<Component> Find(int32_t id);
  // Releases the component under `id`; false when none.
  bool Remove(int32_t id);
  size_t Count();
  bool IsLocked() const { return lock_ != nullptr; }
  Framework* GetFramework() const { return framework_; }

 private:
  std::unique_ptr<qtk::RWLock> lock_;
  std::unordered_map<int32_t, SmartPtr<Component>> components_;
  Framework* framework_ = nullptr;
};

}  // namespace vitrel
