/*
 * Collects rows in one vector in the order they were added and walks it for each lookup and sum,
 * so Find and Total take time proportional to the number of rows.
 */
#include "render/base/memory_table.h"

namespace vitrel {

void MemoryTable::Add(const std::string& name, uint64_t bytes, uint64_t cap) {
  MemoryRow row;
  row.name = name;
  row.bytes = bytes;
  row.cap = cap;
  rows_.push_back(row);
}

void MemoryTable::AddDetail(const std::string& name, uint64_t bytes) {
  MemoryRow row;
  row.name = name;
  row.bytes = bytes;
  row.detail = true;
  rows_.push_back(row);
}

void MemoryTable::AddEntries(const std::string& name, uint64_t entries, uint64_t cap, uint64_t bytes) {
  MemoryRow row;
  row.name = name;
  row.bytes = bytes;
  row.cap = cap;
  row.has_entries = true;
  row.entries = entries;
  rows_.push_back(row);
}

void MemoryTable::Append(const MemoryTable& other, const std::string& prefix) {
  for (const MemoryRow& row : other.rows_) {
    rows_.push_back(row);
    rows_.back().name = prefix + row.name;
  }
}

const MemoryRow* MemoryTable::Find(const std::string& name) const {
  for (const MemoryRow& row : rows_) {
    // The pointer goes into the vector's storage, so adding or clearing rows can leave it
    // dangling.
    if (row.name == name) return &row;
  }
  return nullptr;
}

uint64_t MemoryTable::Total() const {
  uint64_t total = 0;
  for (const MemoryRow& row : rows_) {
    // Rows of 100 and 50 bytes with a detail row of 40 give 150, as the 40 are already inside
    // another row.
    if (!row.detail) total += row.bytes;
  }
  return total;
}

}  // namespace vitrel
