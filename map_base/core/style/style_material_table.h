// The material data of one custom style key (key 0: the default style):
// the materials of the default and of the custom theme, the style group
// table with the name and version of its group file, and which theme's
// materials are loaded. The style controller creates one per key; a style
// manager refers to the one of its key. Every operation takes the table's
// mutex, so style-load tasks and the logic thread may use it at once;
// strings and tables are handed out as copies or shared pointers.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_table.h"

class CZvStyleMaterialTable {
 public:
  CZvStyleMaterialTable() = default;
  CZvStyleMaterialTable(const CZvStyleMaterialTable&) = delete;
  CZvStyleMaterialTable& operator=(const CZvStyleMaterialTable&) = delete;

  // Records the runtime theme state (0 default, 1 custom) and hash. A
  // change of the state, or of the hash while the custom theme is in use,
  // clears the custom theme's loaded flag and the group version.
  void Prepare(int32_t themeState, uint64_t themeHash);
  int32_t GetThemeState() const;

  // Whether the materials of theme `state` (0 default, else custom) are
  // loaded.
  bool IsLoaded(int32_t state) const;
  void SetLoaded(int32_t state, bool loaded);

  // Replaces the materials of the current (custom) theme (`current`) or of
  // the default theme with `materials` and marks them loaded.
  void ApplyMaterials(const std::vector<maco::StyleTableEntry>& materials, bool current);
  // The material of the id: the current theme's when the custom theme is
  // in use and has it, else the default theme's; null when none.
  std::shared_ptr<const maco::StyleTableEntry> FindMaterial(int32_t id) const;

  // The style group table (null until a group file was applied).
  std::shared_ptr<maco::StyleGroupTable> GetGroupTable() const;
  void SetGroupTable(std::shared_ptr<maco::StyleGroupTable> table);
  // The group file's name (a copy) and version (0: ask for the file again).
  std::string GetGroupFileName() const;
  void SetGroupFileName(const std::string& name);
  uint64_t GetGroupVersion() const;
  void SetGroupVersion(uint64_t version);

 private:
  using MaterialMap = std::unordered_map<int32_t, std::shared_ptr<const maco::StyleTableEntry>>;

  mutable std::mutex lock_;
  int32_t theme_state_ = maco::kStyleThemeUndecided;
  uint64_t theme_hash_ = 0;
  bool loaded_[2] = {false, false};
  MaterialMap materials_[2];
  std::shared_ptr<maco::StyleGroupTable> group_table_;
  std::string group_file_name_;
  uint64_t group_version_ = 0;
};
