// A style manager: the parsed style records of one style file (or of the
// static style and its merged variants) for the map core, under a 64-bit
// id. It holds the record sets (a record registry with one set per slot),
// the shared style table with the kinds kept raw, the state map, record
// groups and per-record overrides, and refers to the material data of its
// custom style key. The style controller creates, fills and binds style
// managers; plugins read their records.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_registry.h"
#include "map_base/core/style/style_table.h"
#include "render/base/ref_counted.h"

class CZvStyleMaterialTable;

namespace maco {

class StyleRecordComponent;

// A record group: records shown together, with their level and value.
struct StyleRecordGroup {
  std::vector<uint64_t> recordIds;
  int16_t level = 0;
  uint8_t value = 0;
};

// Per-record override of level and value.
struct StyleRecordOverride {
  int32_t level = 0;
  uint8_t value = 0;
  uint8_t enabled = 0;
};

class StyleManager : public vitrel::RefCounted {
 public:
  // Called with the kind after RebuildKind.
  using Observer = std::function<void(int32_t kind)>;

  StyleManager(uint64_t id, std::string name, StyleRecordComponent* recordSource, uint64_t version);
  // A context-only manager (no id, no name) on a record source.
  explicit StyleManager(StyleRecordComponent* recordSource);
  ~StyleManager() override;
  StyleManager(const StyleManager&) = delete;
  StyleManager& operator=(const StyleManager&) = delete;

  uint64_t GetId() const { return id_; }
  void SetId(uint64_t id) { id_ = id; }
  const std::string& GetName() const { return name_; }
  StyleRecordComponent* GetRecordSource() const { return record_source_; }
  uint64_t GetVersion() const { return version_; }
  void SetVersion(uint64_t version) { version_ = version; }
  uint64_t GetRuntimeThemeHash() const { return theme_hash_; }
  void SetRuntimeThemeHash(uint64_t hash) { theme_hash_ = hash; }
  // The style file's version text (a copy).
  std::string GetVersionText() const;
  void SetVersionText(const std::string& text);

  // The material data (borrowed from the style controller) and its key.
  CZvStyleMaterialTable* GetMaterialTable() const { return material_table_.load(std::memory_order_acquire); }
  void SetMaterialTable(CZvStyleMaterialTable* table) { material_table_.store(table, std::memory_order_release); }
  uint16_t GetMaterialKey() const { return material_key_; }
  void SetMaterialKey(uint16_t key) { material_key_ = key; }

  // Keyed raw entries: the state map of the style file.
  void ClearStateMap();
  void TakeStateMap(StyleStateMap&& map);
  // The states of a feature code (a copy; empty when none).
  std::vector<StyleStateEntry> GetStates(int32_t featureCode) const;

  // The style table (shared). TakeStyleTable links the group table of the
  // manager's material data when it has one.
  std::shared_ptr<StyleTable> GetStyleTable() const;
  void TakeStyleTable(std::shared_ptr<StyleTable> table);
  // Merges `table` into the manager's (a new table when it has none).
  void MergeStyleTable(const StyleTable& table);
  // The kinds kept raw in the style table.
  uint32_t GetStyleKindMask() const;

  // Record sets.
  StyleRecordRegistry* GetRecordSet() const { return records_.Get(); }
  // Replaces set `set` by the list.
  void ReplaceRecords(int32_t set, const std::vector<vitrel::SmartPtr<StyleRecord>>& records);
  // Installs set `set` from an array.
  void InstallRecords(int32_t set, StyleRecord* const* records, int32_t count);
  // Adds the records to set `set`, replacing those with the same id.
  void MergeRecords(int32_t set, const std::vector<vitrel::SmartPtr<StyleRecord>>& records);
  // The row of a record id in the main set, or kStyleNoIndex; the main
  // set's record of a row (borrowed).
  virtual int32_t FindRecordIndex(uint64_t id);
  virtual StyleRecord* GetRecordAt(int32_t index);

  // Record groups by key.
  void SetRecordGroup(int32_t key, StyleRecordGroup group);
  bool GetRecordGroup(int32_t key, StyleRecordGroup* out) const;
  // Per-record overrides.
  void SetRecordOverride(uint64_t id, const StyleRecordOverride& value);
  bool GetRecordOverride(uint64_t id, StyleRecordOverride* out) const;

  // The runtime custom theme flag byte.
  uint8_t GetRuntimeCustomFlag() const { return runtime_custom_.load(std::memory_order_acquire); }
  void SetRuntimeCustomFlag(uint8_t flag) { runtime_custom_.store(flag, std::memory_order_release); }

  // Builds the records of the raw kind (kStyleKindEvery: every kind of the
  // style table's mask) into the main set, replacing records with the same ids,
  // and calls the observers with `kind`. Answers the number of records
  // built.
  int32_t RebuildKind(int32_t kind);
  void AddObserver(Observer observer);

 private:
  uint64_t id_ = 0;
  std::string name_;
  StyleRecordComponent* record_source_ = nullptr;
  uint64_t version_ = 0;
  uint64_t theme_hash_ = 0;
  std::atomic<CZvStyleMaterialTable*> material_table_{nullptr};
  uint16_t material_key_ = 0;
  std::atomic<uint8_t> runtime_custom_{0};
  vitrel::SmartPtr<StyleRecordRegistry> records_;

  mutable std::mutex lock_;  // guards the fields below
  std::string version_text_;
  StyleStateMap state_map_;
  std::shared_ptr<StyleTable> table_;
  std::unordered_map<int32_t, StyleRecordGroup> groups_;
  std::unordered_map<uint64_t, StyleRecordOverride> overrides_;
  std::vector<Observer> observers_;
};

}  // namespace maco
