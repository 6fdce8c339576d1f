/*
 * Pairs a map from key to position with an array of references, both under one mutex. The array
 * never shrinks, so positions stay valid: keys 7 and 9 get 0 and 1, and after 7 is removed it
 * still returns to 0 while a new key gets 2.
 */
#include "render/base/device_table.h"

namespace vitrel {

int32_t DeviceTable::Enter(int32_t key, RefCounted* object) {
  if (object == nullptr) return kInvalidIndex;
  // Declared before the lock so that it is destroyed after it: the replaced object's destructor
  // then runs unlocked.
  SmartPtr<RefCounted> previous;
  qtk::AutoLock lock(lock_);
  auto found = positions_.find(key);
  if (found == positions_.end()) {
    const int32_t position = static_cast<int32_t>(objects_.size());
    objects_.emplace_back(object);
    positions_.emplace(key, position);
    return position;
  }
  previous = std::move(objects_[static_cast<size_t>(found->second)]);
  objects_[static_cast<size_t>(found->second)] = SmartPtr<RefCounted>(object);
  return found->second;
}

int32_t DeviceTable::Remove(int32_t key) {
  SmartPtr<RefCounted> released;
  qtk::AutoLock lock(lock_);
  auto found = positions_.find(key);
  if (found == positions_.end()) return kInvalidIndex;
  released = std::move(objects_[static_cast<size_t>(found->second)]);
  // The key stays in the map, so removing it again returns the same position.
  return found->second;
}

int32_t DeviceTable::PositionOf(int32_t key) {
  qtk::AutoLock lock(lock_);
  auto found = positions_.find(key);
  return found == positions_.end() ? kInvalidIndex : found->second;
}

SmartPtr<RefCounted> DeviceTable::At(int32_t position) {
  qtk::AutoLock lock(lock_);
  if (position < 0 || static_cast<size_t>(position) >= objects_.size()) return SmartPtr<RefCounted>();
  return objects_[static_cast<size_t>(position)];
}

DeviceTable& GetDeviceTable() {
  static DeviceTable* table = new DeviceTable;  // lives with the process
  return *table;
}

}  // namespace vitrel
