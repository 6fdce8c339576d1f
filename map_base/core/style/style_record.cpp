/*
 * Implements a style record, which maps levels to styles, the textured style items, and the record
 * table that files items under a mode and sub-mode key. For each key the table keeps an owning
 * list in order of arrival and a level table of bare pointers into it for direct access by level.
 * Look-ups for the current mode may fall back to key (0, 0), while those that name a mode do not.
 * Resources are attached to the items afterwards, by binding from a source or by requesting them
 * from a loader.
 */
#include "map_base/core/style/style_record.h"

#include <string.h>

#include <algorithm>

namespace maco {

StyleRecord::~StyleRecord() { styles_.clear(); }

// The first style of a level stays: a second one for the same level, or a level out of range, is
// refused with false and no reference is taken.
bool StyleRecord::AddStyle(uint16_t level, vitrel::RefCounted* style) {
  if (!InRange(level)) return false;
  if (styles_.find(level) != styles_.end()) return false;
  styles_.emplace(level, vitrel::SmartPtr<vitrel::RefCounted>(style));
  return true;
}

// The result is borrowed from the record. Only the exact level is tried, with no search of
// neighbouring levels.
vitrel::RefCounted* StyleRecord::GetStyle(uint16_t level) {
  if (!InRange(level)) return nullptr;
  auto found = styles_.find(level);
  return found != styles_.end() ? found->second.Get() : nullptr;
}

StyleObject* StyleRecord::LookupSubStyle(int32_t sub_index) {
  // Checked before narrowing to 16 bits, since 65541 would otherwise wrap to level 5 and answer
  // with the wrong style.
  if (sub_index < 0 || sub_index > 0xFFFF) return nullptr;
  // The map stores plain ref-counted objects, so the cast gives null for a style that is not a
  // StyleObject.
  return dynamic_cast<StyleObject*>(GetStyle(static_cast<uint16_t>(sub_index)));
}

// One stored style serves every level in range, whatever level it was added under.
vitrel::RefCounted* UniformStyleRecord::GetStyle(uint16_t level) {
  if (!InRange(level) || styles_.empty()) return nullptr;
  return styles_.begin()->second.Get();
}

// --- style items -----------------------------------------------------------------

void TexturedStyleItem::SetTextureId(int32_t index, int32_t id) {
  if (index >= 0 && index < kStyleTextureSlots) texture_ids_[index] = id;
}

void TexturedStyleItem::Prepare(StyleResourceLoader* loader) {
  if (loader == nullptr) return;
  for (int32_t i = 0; i < kStyleTextureSlots; ++i) {
    // Ids of 0 or less mean no request, and filled slots are left alone, so a repeated call asks
    // only for textures still missing.
    if (texture_ids_[i] > 0 && !textures_[i]) textures_[i] = loader->Request(this, texture_ids_[i]);
  }
  // Set even when a request gave nothing; it records that a loader has been through, not that all
  // textures are there.
  prepared_ = 1;
}

StyleTextureSlot TexturedStyleItem::GetTexture(int32_t index) const {
  if (index < 0 || index >= kStyleTextureSlots) return StyleTextureSlot();
  return StyleTextureSlot{texture_ids_[index], textures_[index].Get()};
}

// Id and texture are set together here, whereas TexturedStyleItem gets only the id and fetches the
// texture in Prepare.
void TripleRefStyleItem::SetTexture(int32_t index, int32_t id, vitrel::RefCounted* texture) {
  if (index < 0 || index >= kStyleTextureSlots) return;
  texture_ids_[index] = id;
  textures_[index] = vitrel::SmartPtr<vitrel::RefCounted>(texture);
}

StyleTextureSlot TripleRefStyleItem::GetTexture(int32_t index) const {
  if (index < 0 || index >= kStyleTextureSlots) return StyleTextureSlot();
  return StyleTextureSlot{texture_ids_[index], textures_[index].Get()};
}

// --- record table ----------------------------------------------------------------

StyleRecordTable::StyleRecordTable(int32_t value) : value_(value) {
  mode_blobs_.max_load_factor(1.0f);
  mode_lists_.max_load_factor(1.0f);
  record_lists_.max_load_factor(1.0f);
  level_tables_.max_load_factor(1.0f);
  mode_values_.max_load_factor(1.0f);
}

StyleRecordTable::~StyleRecordTable() {
  ClearData();
  // The level tables point at items owned by the record lists, so they go first and never hold
  // dangling pointers.
  level_tables_.clear();
  record_lists_.clear();
  mode_values_.clear();
}

void StyleRecordTable::MergeRecord(StyleItem* item) { MergeRecordForMode(item, mode_, sub_mode_); }

// Each item joins the list, but a level belongs to the first item that covers it. After items for
// 3..10 and then 8..15, levels 8 to 10 still give the first and 11 to 15 the second. An item lying
// wholly outside, such as 25..30, is listed but fills no level, as low 25 exceeds high 22.
void StyleRecordTable::MergeRecordForMode(StyleItem* item, int32_t mode, uint8_t subMode) {
  if (item == nullptr) return;
  // The overall range is widened by the item's own limits, before any clamping, so it can reach
  // beyond the levels the table can answer.
  min_level_ = std::min(min_level_, item->GetMinLevel());
  max_level_ = std::max(max_level_, item->GetMaxLevel());
  uint32_t key = MakeStyleModeKey(mode, subMode);
  record_lists_[key].push_back(vitrel::SmartPtr<StyleItem>(item));
  LevelTable& table = level_tables_[key];
  // Sized in full on first use; the look-ups test only for an empty table and then index by level
  // directly.
  if (table.empty()) table.assign(kStyleLevelCount, nullptr);
  // The table has one entry per level 0..22: a range reaching outside is
  // clamped so that it never indexes past the table.
  int32_t low = std::max<int32_t>(item->GetMinLevel(), kStyleLowestLevel);
  int32_t high = std::min<int32_t>(item->GetMaxLevel(), kStyleHighestLevel);
  for (int32_t level = low; level <= high; ++level) {
    if (table[static_cast<size_t>(level)] == nullptr) table[static_cast<size_t>(level)] = item;
  }
}

const std::vector<vitrel::SmartPtr<StyleItem>>* StyleRecordTable::ListFor(uint32_t key) const {
  auto found = record_lists_.find(key);
  return found != record_lists_.end() ? &found->second : nullptr;
}

const std::vector<vitrel::SmartPtr<StyleItem>>* StyleRecordTable::CurrentList() const {
  const std::vector<vitrel::SmartPtr<StyleItem>>* list = ListFor(MakeStyleModeKey(mode_, sub_mode_));
  // Falls back as a whole when the current list is missing or empty. Mode 0 with a non-zero
  // sub-mode does not fall back.
  if ((list == nullptr || list->empty()) && fall_back_ && mode_ != 0) list = ListFor(MakeStyleModeKey(0, 0));
  return list;
}

StyleItem* StyleRecordTable::GetRecord(int32_t level) {
  if (level < kStyleLowestLevel || level > kStyleHighestLevel) return nullptr;
  auto lookup = [this, level](uint32_t key) -> StyleItem* {
    auto found = level_tables_.find(key);
    if (found == level_tables_.end() || found->second.empty()) return nullptr;
    return found->second[static_cast<size_t>(level)];
  };
  StyleItem* item = lookup(MakeStyleModeKey(mode_, sub_mode_));
  // The fallback is decided per level: a current mode that has items but none at level 12 still
  // gets the item of key (0, 0) there.
  if (item == nullptr && fall_back_ && mode_ != 0) item = lookup(MakeStyleModeKey(0, 0));
  return item;
}

// Falls back per index, unlike GetRecordCount. With 2 items in the current list and 5 under key
// (0, 0), the count is 2 but index 3 still answers from the second list, so loops should be
// bounded by the count.
StyleItem* StyleRecordTable::GetRecordList(int32_t index) {
  auto at = [index](const std::vector<vitrel::SmartPtr<StyleItem>>* list) -> StyleItem* {
    if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->size()) return nullptr;
    return (*list)[static_cast<size_t>(index)].Get();
  };
  StyleItem* item = at(ListFor(MakeStyleModeKey(mode_, sub_mode_)));
  if (item == nullptr && fall_back_ && mode_ != 0) item = at(ListFor(MakeStyleModeKey(0, 0)));
  return item;
}

int32_t StyleRecordTable::GetRecordCount() {
  const std::vector<vitrel::SmartPtr<StyleItem>>* list = CurrentList();
  return list != nullptr ? static_cast<int32_t>(list->size()) : 0;
}

int32_t StyleRecordTable::GetModeRecordCount(int32_t mode, uint8_t subMode) const {
  const std::vector<vitrel::SmartPtr<StyleItem>>* list = ListFor(MakeStyleModeKey(mode, subMode));
  return list != nullptr ? static_cast<int32_t>(list->size()) : 0;
}

StyleItem* StyleRecordTable::GetModeRecordAt(int32_t mode, uint8_t subMode, int32_t index) const {
  const std::vector<vitrel::SmartPtr<StyleItem>>* list = ListFor(MakeStyleModeKey(mode, subMode));
  if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->size()) return nullptr;
  return (*list)[static_cast<size_t>(index)].Get();
}

// Exact in mode and sub-mode: null here means that this key has no item at the level, even if key
// (0, 0) has one.
StyleItem* StyleRecordTable::GetModeRecord(int32_t level, int32_t mode, uint8_t subMode) const {
  if (level < kStyleLowestLevel || level > kStyleHighestLevel) return nullptr;
  auto found = level_tables_.find(MakeStyleModeKey(mode, subMode));
  if (found == level_tables_.end() || found->second.empty()) return nullptr;
  return found->second[static_cast<size_t>(level)];
}

void StyleRecordTable::AddModeList(const std::vector<int32_t>& list, int32_t mode, uint8_t subMode) {
  // A list already stored under the key is kept, as emplace does not overwrite; ClearData has to
  // come first to replace it.
  mode_lists_.emplace(MakeStyleModeKey(mode, subMode), list);
  SetCleared(false);
}

const std::vector<int32_t>* StyleRecordTable::GetModeList(int32_t mode, uint8_t subMode) const {
  auto found = mode_lists_.find(MakeStyleModeKey(mode, subMode));
  return found != mode_lists_.end() ? &found->second : nullptr;
}

void StyleRecordTable::SetModeBlob(const void* blob, size_t length, int32_t mode, uint8_t subMode) {
  if (blob == nullptr || length == 0) return;
  SetCleared(false);
  uint32_t key = MakeStyleModeKey(mode, subMode);
  // The first blob of a key wins as well, but the table already counts as not cleared by then. The
  // bytes are copied below, so the caller may free its buffer afterwards.
  if (mode_blobs_.find(key) != mode_blobs_.end()) return;
  ModeBlob record;
  record.data = std::make_unique<uint8_t[]>(length);
  memcpy(record.data.get(), blob, length);
  record.length = length;
  mode_blobs_.emplace(key, std::move(record));
}

// The pointer is borrowed and ends with ClearData or the table. A missing key sets the length to
// 0.
const uint8_t* StyleRecordTable::GetModeBlob(int32_t mode, uint8_t subMode, size_t* length) const {
  auto found = mode_blobs_.find(MakeStyleModeKey(mode, subMode));
  if (found == mode_blobs_.end()) {
    if (length != nullptr) *length = 0;
    return nullptr;
  }
  if (length != nullptr) *length = found->second.length;
  return found->second.data.get();
}

// Drops only the blobs and lists; items, level tables and mode values stay usable.
void StyleRecordTable::ClearData() {
  SetCleared(true);
  mode_blobs_.clear();
  mode_lists_.clear();
}

void StyleRecordTable::BindResources(StyleResourceSource* source) {
  for (auto& entry : record_lists_) {
    for (vitrel::SmartPtr<StyleItem>& item : entry.second) {
      int32_t id = item->GetResourceId();
      // A null source thus unbinds every item, which lets the resources be released while the
      // items stay.
      if (id == kStyleNoResource || source == nullptr) {
        item->SetResource(nullptr);
      } else {
        // The local reference keeps the resource alive until the item has been given it.
        vitrel::SmartPtr<vitrel::RefCounted> resource = source->GetResource(id);
        item->SetResource(resource.Get());
      }
    }
  }
}

void StyleRecordTable::PrepareResources(StyleResourceLoader* loader) {
  if (loader == nullptr) return;
  for (auto& entry : record_lists_) {
    for (vitrel::SmartPtr<StyleItem>& item : entry.second) {
      // Only items with a positive id and no resource yet are requested, so a call after
      // BindResources fills just the gaps, and a request that gave nothing is tried again next
      // time.
      if (item->GetResourceId() > 0 && item->GetResource() == nullptr) {
        vitrel::SmartPtr<vitrel::RefCounted> resource = loader->Request(item.Get(), kStyleNoResource);
        item->SetResource(resource.Get());
      }
      // Runs for every item, since its textures may be missing even when its main resource is
      // present.
      item->Prepare(loader);
    }
  }
}

// A key never set and a key set to 0 both answer 0.
int32_t StyleRecordTable::GetModeValue(int32_t mode, uint8_t subMode) const {
  auto found = mode_values_.find(MakeStyleModeKey(mode, subMode));
  return found != mode_values_.end() ? found->second : 0;
}

void StyleRecordTable::SetModeValue(int32_t mode, uint8_t subMode, int32_t value) {
  // Overwrites an earlier value, unlike the blobs and lists, which keep the first.
  mode_values_[MakeStyleModeKey(mode, subMode)] = value;
}

}  // namespace maco
