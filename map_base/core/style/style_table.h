// The style table of a style file (shared by reference count between the
// parser that fills it and the style managers that use it): the raw
// contents of the kinds that are decoded on first use, by kind index, and
// the table entries of the decoded kinds (properties, materials, style
// definitions, fonts and colour look-up tables) by id. A table may be
// linked to a group table (the table of the style group file), asked for
// what the table itself lacks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/style/style_kinds.h"

namespace maco {

// Entry categories of a style table.
enum class StyleTableCategory : int32_t {
  kProperty = 0,
  kMaterial = 1,
  kStyle = 2,
  kFont = 3,
  kLut = 4,
};
inline constexpr int32_t kStyleTableCategoryCount = 5;

// An entry of a style table. Fonts carry their name and size; the other
// categories an opaque value.
struct StyleTableEntry {
  int32_t id = 0;
  std::string name;
  std::string value;
  float size = 0.0f;
};

class StyleTable;
// The group table is a style table of its own.
using StyleGroupTable = StyleTable;

class StyleTable {
 public:
  StyleTable() = default;
  StyleTable(const StyleTable&) = delete;
  StyleTable& operator=(const StyleTable&) = delete;

  // Links the group table (null unlinks).
  void SetGroupTable(std::shared_ptr<StyleGroupTable> group);
  std::shared_ptr<StyleGroupTable> GetGroupTable() const;

  // Keeps a copy of the raw contents of a kind (replacing earlier ones) and
  // sets its bit in the mask. False for a kind outside 0..10.
  bool SetRawContents(int32_t kind, const uint8_t* data, size_t length);
  // A shared copy of the kind's raw contents, asking the group table when
  // the table has none; null when neither has them.
  std::shared_ptr<const std::string> GetRawContents(int32_t kind) const;
  // Bit k set for every kind whose raw contents the table keeps.
  uint32_t GetKindMask() const;

  // Adds or replaces an entry.
  void AddEntry(StyleTableCategory category, StyleTableEntry entry);
  // The entry of the id, asking the group table when the table has none.
  std::shared_ptr<const StyleTableEntry> FindEntry(StyleTableCategory category, int32_t id) const;
  size_t GetEntryCount(StyleTableCategory category) const;

  // Takes over every raw kind and entry of `other` (the other's win) and
  // its group table when this table has none.
  void Merge(const StyleTable& other);

 private:
  using EntryMap = std::unordered_map<int32_t, std::shared_ptr<const StyleTableEntry>>;

  mutable std::mutex lock_;
  std::shared_ptr<StyleGroupTable> group_;
  std::shared_ptr<const std::string> raw_[kStyleKindCount];
  uint32_t kind_mask_ = 0;
  EntryMap entries_[kStyleTableCategoryCount];
};

// A feature state of the state map: the record of a feature code in that
// state.
struct StyleStateEntry {
  int32_t state = 0;
  int32_t styleId = 0;
  int32_t subId = 0;
};
// The state map of a style file: feature code -> its states in file order.
using StyleStateMap = std::map<int32_t, std::vector<StyleStateEntry>>;

}  // namespace maco
