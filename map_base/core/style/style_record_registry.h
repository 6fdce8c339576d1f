// The registry of style records by 64-bit id. Each row holds two record
// slots; the style framework replaces a slot's records as a whole
// (SetRecords) and tells the slot's listeners. Readers find a row by id and
// take a slot's record at that row.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "map_base/core/style/indexed_table.h"
#include "map_base/core/style/style_record.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace maco {

// Base of the named style objects (the record registry, the rule manager).
class NamedStyleObject : public vitrel::RefCounted {
 public:
  explicit NamedStyleObject(std::string name = std::string()) : name_(std::move(name)) {}
  ~NamedStyleObject() override {}
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

 private:
  std::string name_;
};

class StyleRecordRegistry : public NamedStyleObject {
 public:
  using Listener = std::function<void(int32_t slot)>;

  explicit StyleRecordRegistry(std::string name = std::string());
  ~StyleRecordRegistry() override;
  StyleRecordRegistry(const StyleRecordRegistry&) = delete;
  StyleRecordRegistry& operator=(const StyleRecordRegistry&) = delete;

  // The row of the id, or kStyleNoIndex. The hint is accepted for the
  // callers' sake; rows are found by id alone.
  virtual int32_t FindIndex(uint64_t id, int32_t hint = 0);
  // The record of the slot at the row (borrowed), or null.
  virtual StyleRecord* GetAt(int32_t index, int32_t slot);
  virtual StyleRecord* GetById(uint64_t id, int32_t slot);
  // A new reference to the record of the slot at the row, or null. `extra`
  // is the caller's qualifier, unused by this registry.
  virtual vitrel::SmartPtr<StyleRecord> GetRefAt(int32_t index, int32_t slot, uint16_t extra = 0);
  virtual vitrel::SmartPtr<StyleRecord> GetRefById(uint64_t id, int32_t slot);

  // Replaces the slot's records: clears the slot-valid flag, drops the
  // slot's record of every row, files each non-null record under its id,
  // calls the slot's listeners with the slot number and sets the flag again.
  void SetRecords(int32_t slot, StyleRecord* const* records, int32_t count);
  // Files one record in the slot (no listeners, no flags).
  void AddRecord(int32_t slot, StyleRecord* record);
  void AddListener(int32_t slot, Listener listener);
  bool IsSlotValid(int32_t slot) const;
  int32_t GetRowCount();

 private:
  struct Row {
    vitrel::SmartPtr<StyleRecord> records[kStyleRegistrySlots];
  };
  static bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kStyleRegistrySlots; }
  void FileRecordLocked(int32_t slot, StyleRecord* record);

  // Guards the rows against the style framework's replacement while layout
  // code reads them.
  qtk::Mutex lock_;
  IndexedTable<uint64_t, Row> rows_;
  std::vector<Listener> listeners_[kStyleRegistrySlots];
  std::atomic<uint8_t> slot_valid_[kStyleRegistrySlots];
};

}  // namespace maco
