/*
 * Holds two material maps, one for the default and one for the custom theme, with a loaded flag
 * for each and the group table's data. Prepare records which theme is in use and marks custom data
 * as out of date, ApplyMaterials swaps in a freshly built map, and FindMaterial reads custom first
 * and default second. One mutex covers all of this state.
 */
#include "map_base/core/style/style_material_table.h"

#include <utility>

namespace {

// Every state other than the default one shares index 1, the undecided state included.
size_t ThemeIndex(int32_t state) { return state == maco::kStyleThemeDefault ? 0 : 1; }

}  // namespace

void CZvStyleMaterialTable::Prepare(int32_t themeState, uint64_t themeHash) {
  std::lock_guard<std::mutex> hold(lock_);
  const bool stateChanged = themeState != theme_state_;
  // The hash counts only under the custom theme. With state 1, going from hash 5 to 7 clears the
  // flag and version; with state 0 the same change is merely stored.
  const bool hashChanged = themeState == maco::kStyleThemeCustom && themeHash != theme_hash_;
  if (stateChanged || hashChanged) {
    // Only the flag is cleared. The old custom map stays and keeps answering FindMaterial until
    // ApplyMaterials replaces it, and the default theme's flag is not touched.
    loaded_[ThemeIndex(maco::kStyleThemeCustom)] = false;
    group_version_ = 0;
  }
  theme_state_ = themeState;
  theme_hash_ = themeHash;
}

int32_t CZvStyleMaterialTable::GetThemeState() const {
  std::lock_guard<std::mutex> hold(lock_);
  return theme_state_;
}

bool CZvStyleMaterialTable::IsLoaded(int32_t state) const {
  std::lock_guard<std::mutex> hold(lock_);
  return loaded_[ThemeIndex(state)];
}

void CZvStyleMaterialTable::SetLoaded(int32_t state, bool loaded) {
  std::lock_guard<std::mutex> hold(lock_);
  loaded_[ThemeIndex(state)] = loaded;
}

void CZvStyleMaterialTable::ApplyMaterials(const std::vector<maco::StyleTableEntry>& materials, bool current) {
  MaterialMap fresh;
  for (const maco::StyleTableEntry& entry : materials) {
    // For a repeated id the last entry wins. The map is filled before the lock is taken, so
    // readers wait only for the swap.
    fresh[entry.id] = std::make_shared<const maco::StyleTableEntry>(entry);
  }
  const size_t index = current ? ThemeIndex(maco::kStyleThemeCustom) : ThemeIndex(maco::kStyleThemeDefault);
  std::lock_guard<std::mutex> hold(lock_);
  materials_[index] = std::move(fresh);
  loaded_[index] = true;
}

std::shared_ptr<const maco::StyleTableEntry> CZvStyleMaterialTable::FindMaterial(int32_t id) const {
  std::lock_guard<std::mutex> hold(lock_);
  // The choice follows the theme state, not the loaded flags. An id absent from the custom map
  // falls through to the default one, so a custom theme needs to carry only the materials it
  // changes.
  if (theme_state_ == maco::kStyleThemeCustom) {
    const MaterialMap& custom = materials_[ThemeIndex(maco::kStyleThemeCustom)];
    auto found = custom.find(id);
    if (found != custom.end()) return found->second;
  }
  const MaterialMap& base = materials_[ThemeIndex(maco::kStyleThemeDefault)];
  auto found = base.find(id);
  return found != base.end() ? found->second : nullptr;
}

std::shared_ptr<maco::StyleGroupTable> CZvStyleMaterialTable::GetGroupTable() const {
  std::lock_guard<std::mutex> hold(lock_);
  return group_table_;
}

// StyleManager::TakeStyleTable reads this pointer when it takes a table, so setting a new one here
// does not by itself reach style tables linked earlier.
void CZvStyleMaterialTable::SetGroupTable(std::shared_ptr<maco::StyleGroupTable> table) {
  std::lock_guard<std::mutex> hold(lock_);
  group_table_ = std::move(table);
}

std::string CZvStyleMaterialTable::GetGroupFileName() const {
  std::lock_guard<std::mutex> hold(lock_);
  return group_file_name_;
}

void CZvStyleMaterialTable::SetGroupFileName(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock_);
  group_file_name_ = name;
}

uint64_t CZvStyleMaterialTable::GetGroupVersion() const {
  std::lock_guard<std::mutex> hold(lock_);
  return group_version_;
}

void CZvStyleMaterialTable::SetGroupVersion(uint64_t version) {
  std::lock_guard<std::mutex> hold(lock_);
  group_version_ = version;
}
