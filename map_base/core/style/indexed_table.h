// A keyed table whose rows keep their insertion order: each row a valid flag
// and a value, a hash map from key to row index. Rows are never removed; a
// row can be marked not valid and made valid again by a later insertion.
// An optional lock brackets every operation; without one the caller
// serialises access.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_base/core/style/style_ids.h"
#include "qtk/lock.h"

namespace maco {

template <class Key, class Value, class Hash = std::hash<Key>>
class IndexedTable {
 public:
  struct Row {
    uint8_t valid = 0;
    Value value{};
  };

  IndexedTable() { index_.max_load_factor(1.0f); }
  IndexedTable(const IndexedTable&) = delete;
  IndexedTable& operator=(const IndexedTable&) = delete;

  // Installs a lock that every later operation takes.
  void InstallLock() {
    if (!lock_) lock_ = std::make_unique<qtk::Mutex>();
  }
  bool HasLock() const { return lock_ != nullptr; }

  // New key: a valid row appended, its index returned. Known key: with
  // `overwrite` the value replaced; without it a valid row refuses
  // (kStyleNoIndex, nothing changed) and a row that is not valid becomes
  // valid with the value.
  int32_t Insert(const Key& key, Value value, bool overwrite) {
    qtk::OptionalAutoLock guard(lock_.get());
    auto found = index_.find(key);
    if (found == index_.end()) {
      int32_t row = static_cast<int32_t>(rows_.size());
      rows_.push_back(Row{1, std::move(value)});
      index_.emplace(key, row);
      return row;
    }
    Row& row = rows_[static_cast<size_t>(found->second)];
    if (!overwrite && row.valid) return kStyleNoIndex;
    row.value = std::move(value);
    row.valid = 1;
    return found->second;
  }

  // The value of the key's valid row, or null. The pointer stays usable
  // until the next insertion of a new key (with a lock installed, use
  // Lookup where other threads insert).
  Value* Find(const Key& key) {
    qtk::OptionalAutoLock guard(lock_.get());
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    Row& row = rows_[static_cast<size_t>(found->second)];
    return row.valid ? &row.value : nullptr;
  }

  // Copies the value of the key's valid row into `out` under the lock;
  // false when there is none.
  bool Lookup(const Key& key, Value* out) {
    qtk::OptionalAutoLock guard(lock_.get());
    auto found = index_.find(key);
    if (found == index_.end()) return false;
    const Row& row = rows_[static_cast<size_t>(found->second)];
    if (!row.valid) return false;
    if (out != nullptr) *out = row.value;
    return true;
  }

  // The row index of the key's valid row, or kStyleNoIndex.
  int32_t FindIndex(const Key& key) {
    qtk::OptionalAutoLock guard(lock_.get());
    auto found = index_.find(key);
    if (found == index_.end()) return kStyleNoIndex;
    return rows_[static_cast<size_t>(found->second)].valid ? found->second : kStyleNoIndex;
  }

  // The value of the valid row at `index`, or null.
  Value* At(int32_t index) {
    qtk::OptionalAutoLock guard(lock_.get());
    if (index < 0 || static_cast<size_t>(index) >= rows_.size()) return nullptr;
    Row& row = rows_[static_cast<size_t>(index)];
    return row.valid ? &row.value : nullptr;
  }

  // Marks the key's row not valid; false for an unknown key.
  bool Invalidate(const Key& key) {
    qtk::OptionalAutoLock guard(lock_.get());
    auto found = index_.find(key);
    if (found == index_.end()) return false;
    rows_[static_cast<size_t>(found->second)].valid = 0;
    return true;
  }

  int32_t RowCount() {
    qtk::OptionalAutoLock guard(lock_.get());
    return static_cast<int32_t>(rows_.size());
  }

  // Visits every valid row in insertion order: visit(index, value&).
  template <class Visit>
  void ForEachValid(Visit&& visit) {
    qtk::OptionalAutoLock guard(lock_.get());
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].valid) visit(static_cast<int32_t>(i), rows_[i].value);
    }
  }

 private:
  std::vector<Row> rows_;
  std::unordered_map<Key, int32_t, Hash> index_;
  std::unique_ptr<qtk::Mutex> lock_;
};

}  // namespace maco
