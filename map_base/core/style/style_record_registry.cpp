/*
 * Keeps style records in rows keyed by id, with one reference per slot in each row, and lets a
 * whole slot be replaced while other threads read. Rows and listeners are reached under one lock;
 * the slot-valid flags are atomics read without it. A replacement lowers the flag, swaps the
 * records under the lock, runs the listeners outside it and raises the flag again.
 */
#include "map_base/core/style/style_record_registry.h"

namespace maco {

StyleRecordRegistry::StyleRecordRegistry(std::string name) : NamedStyleObject(std::move(name)) {
  // The array has no initialiser in the class, so the flags get their first value here; an empty
  // slot counts as valid.
  for (std::atomic<uint8_t>& valid : slot_valid_) valid.store(1, std::memory_order_relaxed);
}

StyleRecordRegistry::~StyleRecordRegistry() {}

int32_t StyleRecordRegistry::FindIndex(uint64_t id, int32_t hint) {
  (void)hint;
  qtk::AutoLock lock(lock_);
  return rows_.FindIndex(id);
}

StyleRecord* StyleRecordRegistry::GetAt(int32_t index, int32_t slot) {
  if (!ValidSlot(slot)) return nullptr;
  qtk::AutoLock lock(lock_);
  Row* row = rows_.At(index);
  return row != nullptr ? row->records[slot].Get() : nullptr;
}

StyleRecord* StyleRecordRegistry::GetById(uint64_t id, int32_t slot) {
  if (!ValidSlot(slot)) return nullptr;
  qtk::AutoLock lock(lock_);
  Row* row = rows_.Find(id);
  return row != nullptr ? row->records[slot].Get() : nullptr;
}

// The reference is copied while the lock is held, so a replacement that follows at once cannot
// destroy the record under the caller. GetAt and GetById give no such hold.
vitrel::SmartPtr<StyleRecord> StyleRecordRegistry::GetRefAt(int32_t index, int32_t slot, uint16_t extra) {
  (void)extra;
  if (!ValidSlot(slot)) return nullptr;
  qtk::AutoLock lock(lock_);
  Row* row = rows_.At(index);
  return row != nullptr ? row->records[slot] : nullptr;
}

vitrel::SmartPtr<StyleRecord> StyleRecordRegistry::GetRefById(uint64_t id, int32_t slot) {
  if (!ValidSlot(slot)) return nullptr;
  qtk::AutoLock lock(lock_);
  Row* row = rows_.Find(id);
  return row != nullptr ? row->records[slot] : nullptr;
}

// The caller must hold lock_. An existing row changes in this slot alone: filing id 7 in slot 1
// keeps the record that id 7 has in slot 0.
void StyleRecordRegistry::FileRecordLocked(int32_t slot, StyleRecord* record) {
  if (record == nullptr) return;
  Row* row = rows_.Find(record->GetId());
  if (row != nullptr) {
    row->records[slot] = vitrel::SmartPtr<StyleRecord>(record);
    return;
  }
  Row fresh;
  fresh.records[slot] = vitrel::SmartPtr<StyleRecord>(record);
  rows_.Insert(record->GetId(), std::move(fresh), true);
}

// Rows are emptied but not removed, so GetRowCount does not shrink. If two records share an id,
// the later one stays.
void StyleRecordRegistry::SetRecords(int32_t slot, StyleRecord* const* records, int32_t count) {
  if (!ValidSlot(slot)) return;
  slot_valid_[slot].store(0, std::memory_order_release);
  std::vector<Listener> listeners;
  {
    // The records dropped here may be the last references: they are let go
    // after the lock.
    std::vector<vitrel::SmartPtr<StyleRecord>> dropped;
    qtk::AutoLock lock(lock_);
    rows_.ForEachValid([&](int32_t, Row& row) {
      if (row.records[slot]) dropped.push_back(std::move(row.records[slot]));
    });
    if (records != nullptr && count > 0) {
      for (int32_t i = 0; i < count; ++i) FileRecordLocked(slot, records[i]);
    }
    // Copied so that the listeners run without the lock and may call back into the registry.
    listeners = listeners_[slot];
  }
  for (const Listener& listener : listeners) {
    if (listener) listener(slot);
  }
  // Raised after the last listener returns, so a listener that asks IsSlotValid for this slot gets
  // false.
  slot_valid_[slot].store(1, std::memory_order_release);
}

void StyleRecordRegistry::AddRecord(int32_t slot, StyleRecord* record) {
  if (!ValidSlot(slot)) return;
  qtk::AutoLock lock(lock_);
  FileRecordLocked(slot, record);
}

void StyleRecordRegistry::AddListener(int32_t slot, Listener listener) {
  if (!ValidSlot(slot)) return;
  qtk::AutoLock lock(lock_);
  listeners_[slot].push_back(std::move(listener));
}

bool StyleRecordRegistry::IsSlotValid(int32_t slot) const {
  return ValidSlot(slot) && slot_valid_[slot].load(std::memory_order_acquire) != 0;
}

int32_t StyleRecordRegistry::GetRowCount() {
  qtk::AutoLock lock(lock_);
  return rows_.RowCount();
}

}  // namespace maco
