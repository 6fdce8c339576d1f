/*
 * Keeps style records in two independent tables, one listing records per kind and one holding a
 * single record per primitive key. One lock guards both, and lookups return references or copies,
 * so callers can go on using a result after another thread clears the tables.
 */
#include "map_base/style/light_style_controler.h"

namespace maco {

int32_t LightStyleControler::AddRecordForKind(int32_t kind, StyleRecord* record) {
  if (record == nullptr) return -1;
  qtk::AutoLock lock(lock_);
  std::vector<vitrel::SmartPtr<StyleRecord>>& records = by_kind_[kind];
  records.push_back(vitrel::SmartPtr<StyleRecord>(record));
  return static_cast<int32_t>(records.size()) - 1;
}

void LightStyleControler::AddRecordForPrimitives(const std::vector<uint64_t>& keys, StyleRecord* record) {
  if (record == nullptr) return;
  qtk::AutoLock lock(lock_);
  for (uint64_t key : keys) by_primitive_[key] = vitrel::SmartPtr<StyleRecord>(record);
}

vitrel::SmartPtr<vitrel::RefCounted> LightStyleControler::FindRecord(int32_t kind, int32_t level) {
  // The level is narrowed to 16 bits below; without this test 65536 would wrap to level 0.
  if (level < 0 || level > 0xFFFF) return nullptr;
  qtk::AutoLock lock(lock_);
  auto found = by_kind_.find(kind);
  if (found == by_kind_.end() || found->second.empty()) return nullptr;
  return vitrel::SmartPtr<vitrel::RefCounted>(found->second.front()->GetStyle(static_cast<uint16_t>(level)));
}

std::vector<vitrel::SmartPtr<StyleRecord>> LightStyleControler::GetRecordsForKind(int32_t kind) {
  qtk::AutoLock lock(lock_);
  auto found = by_kind_.find(kind);
  return found != by_kind_.end() ? found->second : std::vector<vitrel::SmartPtr<StyleRecord>>();
}

vitrel::SmartPtr<StyleRecord> LightStyleControler::GetRecordForPrimitive(uint64_t key) {
  qtk::AutoLock lock(lock_);
  auto found = by_primitive_.find(key);
  return found != by_primitive_.end() ? found->second : nullptr;
}

void LightStyleControler::Clear() {
  // Swapping the tables into locals declared outside the locked block lets the records be released
  // after the lock is free, so no record's destructor runs under it.
  std::unordered_map<int32_t, std::vector<vitrel::SmartPtr<StyleRecord>>> kinds;
  std::unordered_map<uint64_t, vitrel::SmartPtr<StyleRecord>> primitives;
  {
    qtk::AutoLock lock(lock_);
    kinds.swap(by_kind_);
    primitives.swap(by_primitive_);
  }
}

}  // namespace maco
