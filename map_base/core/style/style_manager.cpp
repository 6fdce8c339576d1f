/*
 * Keeps one style's records in a registry and its raw tables, states, groups and overrides behind
 * one mutex. Style data arrives through the take and merge calls; RebuildKind then decodes the raw
 * kinds of the style table, merges the resulting records into the main set and tells the
 * observers. Getters of guarded data hand out copies or shared pointers, so callers never hold a
 * reference into a map after the lock is released. Calls on the record registry are made without
 * taking this mutex.
 */
#include "map_base/core/style/style_manager.h"

#include <utility>

#include "map_base/core/style/style_material_table.h"
#include "map_base/core/style/style_record_builders.h"

namespace maco {

namespace {

// Copies the value under `key` to `out` (when given); false without one.
template <typename Map>
bool CopyFound(const Map& map, const typename Map::key_type& key, typename Map::mapped_type* out) {
  // Takes no lock itself, so the caller must hold the one guarding the map. A null out turns the
  // call into a plain test for presence, and out is left untouched when the key is missing.
  auto found = map.find(key);
  if (found == map.end()) return false;
  if (out != nullptr) *out = found->second;
  return true;
}

}  // namespace

// The registry is built from the member name_, not from the parameter, which has been moved from
// by then. This relies on name_ being declared before records_ in the class.
StyleManager::StyleManager(uint64_t id, std::string name, StyleRecordComponent* recordSource, uint64_t version)
    : id_(id),
      name_(std::move(name)),
      record_source_(recordSource),
      version_(version),
      records_(vitrel::MakeSmart<StyleRecordRegistry>(name_)) {}

StyleManager::StyleManager(StyleRecordComponent* recordSource) : StyleManager(0, std::string(), recordSource, 0) {}

StyleManager::~StyleManager() {}

std::string StyleManager::GetVersionText() const {
  std::lock_guard<std::mutex> hold(lock_);
  return version_text_;
}

void StyleManager::SetVersionText(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  version_text_ = text;
}

void StyleManager::ClearStateMap() {
  std::lock_guard<std::mutex> hold(lock_);
  state_map_.clear();
}

void StyleManager::TakeStateMap(StyleStateMap&& map) {
  std::lock_guard<std::mutex> hold(lock_);
  state_map_ = std::move(map);
}

std::vector<StyleStateEntry> StyleManager::GetStates(int32_t featureCode) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = state_map_.find(featureCode);
  return found != state_map_.end() ? found->second : std::vector<StyleStateEntry>();
}

std::shared_ptr<StyleTable> StyleManager::GetStyleTable() const {
  std::lock_guard<std::mutex> hold(lock_);
  return table_;
}

// The group table is linked before the style table is published, so a reader of GetStyleTable does
// not see it without its groups. It also means that the material table's mutex is never taken
// while lock_ is held. A null table is accepted and drops the present one.
void StyleManager::TakeStyleTable(std::shared_ptr<StyleTable> table) {
  CZvStyleMaterialTable* material = GetMaterialTable();
  if (table != nullptr && material != nullptr) {
    std::shared_ptr<StyleGroupTable> group = material->GetGroupTable();
    if (group != nullptr) table->SetGroupTable(std::move(group));
  }
  std::lock_guard<std::mutex> hold(lock_);
  table_ = std::move(table);
}

void StyleManager::MergeStyleTable(const StyleTable& table) {
  std::shared_ptr<StyleTable> target;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (table_ == nullptr) table_ = std::make_shared<StyleTable>();
    // The shared pointer keeps the target alive once the lock is released, so a long merge does
    // not block the other getters.
    target = table_;
  }
  target->Merge(table);
}

uint32_t StyleManager::GetStyleKindMask() const {
  std::shared_ptr<StyleTable> table = GetStyleTable();
  return table != nullptr ? table->GetKindMask() : 0;
}

void StyleManager::ReplaceRecords(int32_t set, const std::vector<vitrel::SmartPtr<StyleRecord>>& records) {
  // The bare pointers are borrowed from the caller's vector, whose references keep the records
  // alive during the call.
  std::vector<StyleRecord*> list;
  list.reserve(records.size());
  for (const vitrel::SmartPtr<StyleRecord>& record : records) list.push_back(record.Get());
  InstallRecords(set, list.data(), static_cast<int32_t>(list.size()));
}

void StyleManager::InstallRecords(int32_t set, StyleRecord* const* records, int32_t count) {
  records_->SetRecords(set, records, count);
}

void StyleManager::MergeRecords(int32_t set, const std::vector<vitrel::SmartPtr<StyleRecord>>& records) {
  for (const vitrel::SmartPtr<StyleRecord>& record : records) records_->AddRecord(set, record.Get());
}

int32_t StyleManager::FindRecordIndex(uint64_t id) { return records_->FindIndex(id); }

StyleRecord* StyleManager::GetRecordAt(int32_t index) { return records_->GetAt(index, kStyleRecordSetMain); }

void StyleManager::SetRecordGroup(int32_t key, StyleRecordGroup group) {
  std::lock_guard<std::mutex> hold(lock_);
  groups_[key] = std::move(group);
}

bool StyleManager::GetRecordGroup(int32_t key, StyleRecordGroup* out) const {
  std::lock_guard<std::mutex> hold(lock_);
  return CopyFound(groups_, key, out);
}

void StyleManager::SetRecordOverride(uint64_t id, const StyleRecordOverride& value) {
  std::lock_guard<std::mutex> hold(lock_);
  overrides_[id] = value;
}

bool StyleManager::GetRecordOverride(uint64_t id, StyleRecordOverride* out) const {
  std::lock_guard<std::mutex> hold(lock_);
  return CopyFound(overrides_, id, out);
}

// Works on a snapshot of the style table, so a table taken meanwhile does not affect a running
// rebuild. A kind is skipped when it is not asked for, not in the mask, or has no raw bytes; with
// no table at all, nothing is built and the result is 0.
int32_t StyleManager::RebuildKind(int32_t kind) {
  std::shared_ptr<StyleTable> table = GetStyleTable();
  std::vector<vitrel::SmartPtr<StyleRecord>> built;
  if (table != nullptr) {
    const uint32_t mask = table->GetKindMask();
    for (int32_t k = 0; k < kStyleKindCount; ++k) {
      if (kind != kStyleKindEvery && k != kind) continue;
      if ((mask & StyleKindBit(k)) == 0) continue;
      std::shared_ptr<const std::string> raw = table->GetRawContents(k);
      if (raw == nullptr || raw->empty()) continue;
      DecodeContainerRecords(reinterpret_cast<const uint8_t*>(raw->data()), raw->size(), k, table.get(), &built);
    }
  }
  // Lane records are resolved against this manager before the merge, so that readers of the main
  // set do not meet them half finished.
  for (vitrel::SmartPtr<StyleRecord>& record : built) {
    if (record->GetType() == kStyleKindLaneRender || record->GetType() == kStyleKindLaneLabel) {
      ResolveStyleRecord(record.Get(), this);
    }
  }
  MergeRecords(kStyleRecordSetMain, built);
  std::vector<Observer> observers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Observers are called from a copy with the lock released, because the mutex is not recursive
    // and an observer that calls a locking getter would deadlock. One added during the calls is
    // first told at the next rebuild.
    observers = observers_;
  }
  for (const Observer& observer : observers) {
    // Runs even when nothing was built, and passes the kind as requested, so kStyleKindEvery
    // arrives as one call and not one per kind. Empty functions are skipped since calling one
    // throws.
    if (observer) observer(kind);
  }
  return static_cast<int32_t>(built.size());
}

// There is no removal, so whatever an observer captures has to stay valid as long as the manager
// can rebuild.
void StyleManager::AddObserver(Observer observer) {
  std::lock_guard<std::mutex> hold(lock_);
  observers_.push_back(std::move(observer));
}

}  // namespace maco
