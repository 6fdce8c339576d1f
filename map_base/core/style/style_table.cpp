/*
 * Stores a style file's raw contents by kind and its decoded entries by category and id, and asks
 * a linked group table for what it lacks itself. Contents and entries are handed out as shared
 * pointers to constant data, so a reader keeps what it got even after a replacement. Each table
 * has one mutex, and no method holds the mutexes of two tables at once; look-ups and Merge both
 * copy pointers out of one table before they lock the other.
 */
#include "map_base/core/style/style_table.h"

#include <utility>

namespace maco {

namespace {

bool ValidKind(int32_t kind) { return kind >= 0 && kind < kStyleKindCount; }

// A negative category turns into a huge index, so the callers' single upper bound check rejects it
// too.
size_t CategoryIndex(StyleTableCategory category) { return static_cast<size_t>(category); }

}  // namespace

void StyleTable::SetGroupTable(std::shared_ptr<StyleGroupTable> group) {
  // A table never becomes its own group (nor the group of its group).
  if (group.get() == this) return;
  std::lock_guard<std::mutex> hold(lock_);
  group_ = std::move(group);
}

std::shared_ptr<StyleGroupTable> StyleTable::GetGroupTable() const {
  std::lock_guard<std::mutex> hold(lock_);
  return group_;
}

bool StyleTable::SetRawContents(int32_t kind, const uint8_t* data, size_t length) {
  if (!ValidKind(kind)) return false;
  // Built before the lock is taken, which keeps the byte copy out of the locked part. Null data
  // becomes an empty string, and that still counts as held: it sets the mask bit and hides the
  // group's contents of this kind.
  auto copy = std::make_shared<const std::string>(data != nullptr ? reinterpret_cast<const char*>(data) : "",
                                                  data != nullptr ? length : 0);
  std::lock_guard<std::mutex> hold(lock_);
  raw_[kind] = std::move(copy);
  kind_mask_ |= StyleKindBit(kind);
  return true;
}

std::shared_ptr<const std::string> StyleTable::GetRawContents(int32_t kind) const {
  if (!ValidKind(kind)) return nullptr;
  std::shared_ptr<StyleGroupTable> group;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A non-null pointer is enough, so empty contents are returned as such and the group is not
    // asked.
    if (raw_[kind] != nullptr) return raw_[kind];
    group = group_;
  }
  // The group table is asked for its own contents only (no further groups),
  // so a chain of links can never loop.
  if (group == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(group->lock_);
  return group->raw_[kind];
}

// Covers this table alone; a kind that only the group holds has no bit here, although
// GetRawContents would return it.
uint32_t StyleTable::GetKindMask() const {
  std::lock_guard<std::mutex> hold(lock_);
  return kind_mask_;
}

void StyleTable::AddEntry(StyleTableCategory category, StyleTableEntry entry) {
  const size_t index = CategoryIndex(category);
  if (index >= static_cast<size_t>(kStyleTableCategoryCount)) return;
  // Read before the entry is moved from on the next line.
  const int32_t id = entry.id;
  auto shared = std::make_shared<const StyleTableEntry>(std::move(entry));
  std::lock_guard<std::mutex> hold(lock_);
  entries_[index][id] = std::move(shared);
}

std::shared_ptr<const StyleTableEntry> StyleTable::FindEntry(StyleTableCategory category, int32_t id) const {
  const size_t index = CategoryIndex(category);
  if (index >= static_cast<size_t>(kStyleTableCategoryCount)) return nullptr;
  std::shared_ptr<StyleGroupTable> group;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = entries_[index].find(id);
    if (found != entries_[index].end()) return found->second;
    group = group_;
  }
  if (group == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(group->lock_);
  auto found = group->entries_[index].find(id);
  return found != group->entries_[index].end() ? found->second : nullptr;
}

size_t StyleTable::GetEntryCount(StyleTableCategory category) const {
  const size_t index = CategoryIndex(category);
  if (index >= static_cast<size_t>(kStyleTableCategoryCount)) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  return entries_[index].size();
}

// Copies pointers, not contents, so both tables share the same strings and entries afterwards. If
// both hold entry 4 of a category, this table ends up with the other's.
void StyleTable::Merge(const StyleTable& other) {
  if (&other == this) return;
  // Copy the other's content first, so that the two locks are never held
  // together.
  std::shared_ptr<const std::string> raw[kStyleKindCount];
  EntryMap entries[kStyleTableCategoryCount];
  std::shared_ptr<StyleGroupTable> group;
  uint32_t mask = 0;
  {
    std::lock_guard<std::mutex> hold(other.lock_);
    for (int32_t k = 0; k < kStyleKindCount; ++k) raw[k] = other.raw_[k];
    for (int32_t c = 0; c < kStyleTableCategoryCount; ++c) entries[c] = other.entries_[c];
    group = other.group_;
    mask = other.kind_mask_;
  }
  std::lock_guard<std::mutex> hold(lock_);
  for (int32_t k = 0; k < kStyleKindCount; ++k) {
    // A kind the other table lacks keeps the contents already here.
    if (raw[k] != nullptr) raw_[k] = raw[k];
  }
  kind_mask_ |= mask;
  for (int32_t c = 0; c < kStyleTableCategoryCount; ++c) {
    for (auto& item : entries[c]) entries_[c][item.first] = item.second;
  }
  // The second test keeps a table from becoming its own group when it is the group of the table
  // merged in.
  if (group_ == nullptr && group.get() != this) group_ = std::move(group);
}

}  // namespace maco
