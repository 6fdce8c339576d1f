#include "map_base/custom/custom_collision.h"

#include <utility>

namespace maco {

bool CustomCollisionRegistrar::Register(uint64_t id, renderer::ModelEntity* entity, uint32_t kinds, int32_t priority) {
  if (entity == nullptr) return false;
  CustomCollisionItem item;
  item.entity = entity;
  item.kinds = kinds;
  item.priority = priority;
  std::lock_guard<std::mutex> guard(lock_);
  items_[id] = std::move(item);
  return true;
}

bool CustomCollisionRegistrar::Unregister(uint64_t id) {
  CustomCollisionItem gone;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = items_.find(id);
  if (it == items_.end()) return false;
  gone = std::move(it->second);
  items_.erase(it);
  return true;
}

void CustomCollisionRegistrar::ClearAll() {
  std::unordered_map<uint64_t, CustomCollisionItem> gone;
  std::lock_guard<std::mutex> guard(lock_);
  gone.swap(items_);
}

size_t CustomCollisionRegistrar::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return items_.size();
}

bool CustomCollisionRegistrar::Contains(uint64_t id) const {
  std::lock_guard<std::mutex> guard(lock_);
  return items_.count(id) != 0;
}

}  // namespace maco
