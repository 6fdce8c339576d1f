/*
 * Stores light styles under 64-bit keys and under integer ids, and looks them up with the key
 * taking precedence over the id. The id table gives each id a lasting slot number and only marks
 * slots invalid when cleared, while the key table really drops its entries. Each table operation
 * takes that table's optional lock for itself, so calls that touch several entries or both tables
 * are not one atomic step.
 */
#include "map_base/param/light_style_controler.h"

#include <utility>

namespace maco {

namespace {

// Holds an optional lock for a scope.
class ScopedOptionalLock {
 public:
  // A null lock means the table runs without locking.
  explicit ScopedOptionalLock(qtk::ISynchronizable* lock) : lock_(lock) {
    if (lock_ != nullptr) lock_->Lock();
  }
  ~ScopedOptionalLock() {
    if (lock_ != nullptr) lock_->Unlock();
  }
  // A copy would unlock the same lock a second time.
  ScopedOptionalLock(const ScopedOptionalLock&) = delete;
  ScopedOptionalLock& operator=(const ScopedOptionalLock&) = delete;

 private:
  qtk::ISynchronizable* lock_;
};

}  // namespace

// ---------------------------------------------------------------------------
// StyleIdTable

int32_t StyleIdTable::InsertLocked(int32_t id, StyleObject* object) {
  // The caller must hold the lock. An invalidated slot is revived under its old number with its
  // callback kept: if ids 7 and 9 got slots 0 and 1, setting 7 after Invalidate gives 0 again.
  auto it = index_.find(id);
  if (it != index_.end()) {
    Slot& slot = slots_[static_cast<size_t>(it->second)];
    if (slot.valid) return kNoStyleSlot;
    slot.valid = true;
    slot.object = object;
    return it->second;
  }
  const int32_t number = static_cast<int32_t>(slots_.size());
  Slot slot;
  slot.valid = true;
  slot.object = object;
  slots_.push_back(std::move(slot));
  index_.emplace(id, number);
  return number;
}

// The callback runs only when a valid slot changes to a different object, not for a new or revived
// id or for the same object. A null object still makes a valid slot: Find then returns its number
// while Get returns null.
int32_t StyleIdTable::Set(int32_t id, StyleObject* object) {
  StyleSlotCallback callback;
  int32_t number;
  {
    ScopedOptionalLock guard(lock_);
    auto it = index_.find(id);
    if (it == index_.end() || !slots_[static_cast<size_t>(it->second)].valid) return InsertLocked(id, object);
    number = it->second;
    Slot& slot = slots_[static_cast<size_t>(number)];
    if (slot.object.Get() == object) return number;
    slot.object = object;
    // Copied under the lock, because once it is released another thread may replace the callback
    // or grow `slots_` and move the slot.
    callback = slot.callback;
  }
  // Called outside the lock: the callback may read the table.
  if (callback) callback();
  return number;
}

int32_t StyleIdTable::Find(int32_t id) const {
  ScopedOptionalLock guard(lock_);
  auto it = index_.find(id);
  if (it == index_.end() || !slots_[static_cast<size_t>(it->second)].valid) return kNoStyleSlot;
  return it->second;
}

StyleObject* StyleIdTable::Get(int32_t id) const {
  ScopedOptionalLock guard(lock_);
  auto it = index_.find(id);
  if (it == index_.end()) return nullptr;
  const Slot& slot = slots_[static_cast<size_t>(it->second)];
  return slot.valid ? slot.object.Get() : nullptr;
}

// Works for an invalidated id too, but returns false for one that was never set.
bool StyleIdTable::SetCallback(int32_t id, StyleSlotCallback callback) {
  ScopedOptionalLock guard(lock_);
  auto it = index_.find(id);
  if (it == index_.end()) return false;
  slots_[static_cast<size_t>(it->second)].callback = std::move(callback);
  return true;
}

// Index, objects and callbacks stay, so slot numbers handed out earlier keep their ids.
void StyleIdTable::Invalidate() {
  ScopedOptionalLock guard(lock_);
  for (Slot& slot : slots_) slot.valid = false;
}

// Invalidated slots still count, so this stays false after Invalidate.
bool StyleIdTable::Empty() const {
  ScopedOptionalLock guard(lock_);
  return slots_.empty();
}

size_t StyleIdTable::SlotCount() const {
  ScopedOptionalLock guard(lock_);
  return slots_.size();
}

// ---------------------------------------------------------------------------
// StyleKeyTable

void StyleKeyTable::Set(uint64_t key, StyleObject* object) {
  // A null is ignored, so it cannot erase an existing entry.
  if (object == nullptr) return;
  ScopedOptionalLock guard(lock_);
  auto it = index_.find(key);
  if (it != index_.end()) {
    objects_[it->second] = object;
    return;
  }
  // The size before the append is the position the new object will take.
  index_.emplace(key, objects_.size());
  objects_.emplace_back(object);
}

StyleObject* StyleKeyTable::Get(uint64_t key) const {
  ScopedOptionalLock guard(lock_);
  auto it = index_.find(key);
  return it != index_.end() ? objects_[it->second].Get() : nullptr;
}

void StyleKeyTable::Clear() {
  ScopedOptionalLock guard(lock_);
  // The index holds positions in `objects_`, so the two must be emptied together.
  objects_.clear();
  index_.clear();
}

bool StyleKeyTable::Empty() const {
  ScopedOptionalLock guard(lock_);
  return objects_.empty();
}

// ---------------------------------------------------------------------------
// LightStyleControler

void LightStyleControler::SetByKeys(const std::vector<uint64_t>& keys, StyleObject* object) {
  if (object == nullptr) return;
  for (uint64_t key : keys) keys_.Set(key, object);
}

StyleObject* LightStyleControler::Lookup(uint64_t key, int32_t id, int32_t sub_index) const {
  (void)sub_index;
  // A key that misses falls through to the id. `sub_index` plays no part here; LookupSubStyle
  // applies it to the object found.
  if (!keys_.Empty()) {
    if (StyleObject* object = keys_.Get(key)) return object;
  }
  if (!ids_.Empty()) return ids_.Get(id);
  return nullptr;
}

StyleObject* LightStyleControler::LookupSubStyle(uint64_t key, int32_t id, int32_t sub_index) const {
  StyleObject* object = Lookup(key, id, sub_index);
  return object != nullptr ? object->LookupSubStyle(sub_index) : nullptr;
}

// Skips the key table, so a style set by key cannot hide the one held for the id.
StyleObject* LightStyleControler::LookupById(int32_t id, int32_t sub_index) const {
  StyleObject* object = ids_.Get(id);
  return object != nullptr ? object->LookupSubStyle(sub_index) : nullptr;
}

void LightStyleControler::Clear() {
  ids_.Invalidate();
  keys_.Clear();
}

}  // namespace maco
