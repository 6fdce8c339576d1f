/*
 * Keeps references to style objects in one table by id and another by 64-bit key, and answers
 * look-ups with the key's object ahead of the id's. Each table pairs a hash index with a vector;
 * the index holds positions in that vector. The controller shares one lock with both tables, and
 * their methods take it themselves, so the controller does not hold it while calling them. Records
 * of a kind also go into a per-kind list, whose first record alone is put in the id table.
 */
#include "map_base/core/style/light_style_controler.h"

#include <utility>

namespace maco {

// ---------------------------------------------------------------------------
// StyleIdTable

int32_t StyleIdTable::InsertLocked(int32_t id, StyleObject* object) {
  // Set comes here only for a missing or invalid slot, so the refusal below is not taken from
  // there. Reviving a slot keeps its number and callback, without calling the callback.
  auto it = index_.find(id);
  if (it != index_.end()) {
    Slot& slot = slots_[static_cast<size_t>(it->second)];
    if (slot.valid) return kNoStyleSlot;
    slot.valid = true;
    slot.object = object;
    return it->second;
  }
  // Read before the push, the size is the new slot's position: with two slots present, the next id
  // gets 2.
  const int32_t number = static_cast<int32_t>(slots_.size());
  Slot slot;
  slot.valid = true;
  slot.object = object;
  slots_.push_back(std::move(slot));
  index_.emplace(id, number);
  return number;
}

int32_t StyleIdTable::Set(int32_t id, StyleObject* object) {
  StyleSlotCallback callback;
  int32_t number;
  {
    qtk::OptionalAutoLock guard(lock_);
    auto it = index_.find(id);
    if (it == index_.end() || !slots_[static_cast<size_t>(it->second)].valid) return InsertLocked(id, object);
    number = it->second;
    Slot& slot = slots_[static_cast<size_t>(number)];
    if (slot.object.Get() == object) return number;
    slot.object = object;
    // Copied under the lock, so a concurrent SetCallback cannot change the function while it is
    // being called below.
    callback = slot.callback;
  }
  // Called outside the lock: the callback may read the table.
  if (callback) callback();
  return number;
}

int32_t StyleIdTable::Find(int32_t id) const {
  qtk::OptionalAutoLock guard(lock_);
  auto it = index_.find(id);
  if (it == index_.end() || !slots_[static_cast<size_t>(it->second)].valid) return kNoStyleSlot;
  return it->second;
}

StyleObject* StyleIdTable::Get(int32_t id) const {
  qtk::OptionalAutoLock guard(lock_);
  auto it = index_.find(id);
  if (it == index_.end()) return nullptr;
  const Slot& slot = slots_[static_cast<size_t>(it->second)];
  return slot.valid ? slot.object.Get() : nullptr;
}

bool StyleIdTable::SetCallback(int32_t id, StyleSlotCallback callback) {
  qtk::OptionalAutoLock guard(lock_);
  auto it = index_.find(id);
  // Validity is not checked: an invalidated slot still accepts a callback, but an id that was
  // never set does not.
  if (it == index_.end()) return false;
  slots_[static_cast<size_t>(it->second)].callback = std::move(callback);
  return true;
}

void StyleIdTable::Invalidate() {
  qtk::OptionalAutoLock guard(lock_);
  // If id 7 has slot 0, Find(7) now answers kNoStyleSlot, and the next Set(7, ...) answers 0
  // again.
  for (Slot& slot : slots_) slot.valid = false;
}

bool StyleIdTable::Empty() const {
  qtk::OptionalAutoLock guard(lock_);
  // Counts invalid slots too, so the table is not empty again after Invalidate.
  return slots_.empty();
}

size_t StyleIdTable::SlotCount() const {
  qtk::OptionalAutoLock guard(lock_);
  return slots_.size();
}

// ---------------------------------------------------------------------------
// StyleKeyTable

void StyleKeyTable::Set(uint64_t key, StyleObject* object) {
  if (object == nullptr) return;
  qtk::OptionalAutoLock guard(lock_);
  auto it = index_.find(key);
  if (it != index_.end()) {
    objects_[it->second] = object;
    return;
  }
  // The position must be taken before the append; the two containers grow together.
  index_.emplace(key, objects_.size());
  objects_.emplace_back(object);
}

StyleObject* StyleKeyTable::Get(uint64_t key) const {
  qtk::OptionalAutoLock guard(lock_);
  auto it = index_.find(key);
  return it != index_.end() ? objects_[it->second].Get() : nullptr;
}

void StyleKeyTable::Clear() {
  qtk::OptionalAutoLock guard(lock_);
  // Both go together, since a leftover index entry would point past the end of the emptied vector.
  objects_.clear();
  index_.clear();
}

bool StyleKeyTable::Empty() const {
  qtk::OptionalAutoLock guard(lock_);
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
  // A key without an entry falls through to the id, so overrides need to be registered only for
  // the features that differ.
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

StyleObject* LightStyleControler::LookupById(int32_t id, int32_t sub_index) const {
  StyleObject* object = ids_.Get(id);
  return object != nullptr ? object->LookupSubStyle(sub_index) : nullptr;
}

int32_t LightStyleControler::AddRecordForKind(int32_t kind, StyleRecord* record) {
  if (record == nullptr) return -1;
  int32_t index;
  {
    qtk::OptionalAutoLock guard(lock_);
    std::vector<vitrel::SmartPtr<StyleRecord>>& records = by_kind_[kind];
    records.push_back(vitrel::SmartPtr<StyleRecord>(record));
    index = static_cast<int32_t>(records.size()) - 1;
  }
  // Later records leave the id slot alone. Clear empties the lists, so the next record gets index
  // 0 again and revives the kind's slot.
  if (index == 0) ids_.Set(kind, record);
  return index;
}

void LightStyleControler::AddRecordForPrimitives(const std::vector<uint64_t>& keys, StyleRecord* record) {
  SetByKeys(keys, record);
}

vitrel::SmartPtr<vitrel::RefCounted> LightStyleControler::FindRecord(int32_t kind, int32_t level) {
  // Checked before the narrowing cast, which would turn 65536 into level 0 and -1 into 65535.
  if (level < 0 || level > 0xFFFF) return nullptr;
  // SetById can store style objects that are not records; the cast turns those, and a missing
  // object, into null.
  auto* record = dynamic_cast<StyleRecord*>(ids_.Get(kind));
  return vitrel::SmartPtr<vitrel::RefCounted>(record != nullptr ? record->GetStyle(static_cast<uint16_t>(level))
                                                                : nullptr);
}

std::vector<vitrel::SmartPtr<StyleRecord>> LightStyleControler::GetRecordsForKind(int32_t kind) {
  qtk::OptionalAutoLock guard(lock_);
  auto found = by_kind_.find(kind);
  // Using find keeps a query from adding an empty list for an unknown kind. The caller gets a copy
  // to walk without the lock.
  return found != by_kind_.end() ? found->second : std::vector<vitrel::SmartPtr<StyleRecord>>();
}

vitrel::SmartPtr<StyleRecord> LightStyleControler::GetRecordForPrimitive(uint64_t key) {
  return vitrel::SmartPtr<StyleRecord>(dynamic_cast<StyleRecord*>(keys_.Get(key)));
}

void LightStyleControler::Clear() {
  // Declared before the guard, so it is destroyed after the unlock and the lists' references are
  // dropped outside the lock.
  std::unordered_map<int32_t, std::vector<vitrel::SmartPtr<StyleRecord>>> kinds;
  ids_.Invalidate();
  keys_.Clear();
  qtk::OptionalAutoLock guard(lock_);
  kinds.swap(by_kind_);
}

}  // namespace maco
