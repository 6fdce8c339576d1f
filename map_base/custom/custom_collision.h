// The collision bookkeeping of the custom scene: the registrar keeps the
// collision items of the custom models by entity id, each holding its
// entity until it is unregistered or cleared; the filter is the scene's
// gate of collision work.
//
// Threads: the registrar locks every operation.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <unordered_map>

#include "model/model_entity.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

class CustomScene;

// One collision item of a custom model.
struct CustomCollisionItem {
  vitrel::SmartPtr<renderer::ModelEntity> entity;
  // Collision kinds the item was added to (a bit mask).
  uint32_t kinds = 0;
  int32_t priority = 0;
};

class CustomCollisionRegistrar {
 public:
  explicit CustomCollisionRegistrar(CustomScene* scene) : scene_(scene) {}
  CustomCollisionRegistrar(const CustomCollisionRegistrar&) = delete;
  CustomCollisionRegistrar& operator=(const CustomCollisionRegistrar&) = delete;

  // Keeps (or replaces) the item of `id` with a reference to its entity;
  // false for a null entity.
  bool Register(uint64_t id, renderer::ModelEntity* entity, uint32_t kinds, int32_t priority);
  // False when `id` has no item.
  bool Unregister(uint64_t id);
  // Removes every item.
  void ClearAll();
  size_t Count() const;
  bool Contains(uint64_t id) const;
  CustomScene* GetScene() const { return scene_; }

 private:
  CustomScene* scene_;
  mutable std::mutex lock_;
  std::unordered_map<uint64_t, CustomCollisionItem> items_;
};

// Placeholder: the filter only records its owner; it runs no collision
// passes of its own yet, so nothing is hidden by it.
class CustomCollisionFilter {
 public:
  explicit CustomCollisionFilter(vitrel::Framework* owner) : owner_(owner) {}
  vitrel::Framework* GetOwner() const { return owner_; }

 private:
  vitrel::Framework* owner_;
};

}  // namespace maco
