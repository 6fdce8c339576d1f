// A table of what parts of the engine hold in memory: one row per object or
// kind of object, with the bytes it holds now and, for a cache or pool with
// a limit, the limit it may grow to. The parts fill their own rows from the
// sizes their objects really have (a texture's width x height x bytes per
// pixel, a buffer's byte count, a cache's byte count and cap); the table
// only collects them, so that a host or a tool can print where a map's
// memory goes.
//
// A detail row breaks down bytes that another row already counts (the share
// of one part in a kind, say); it is printed but not summed. Rows keep the
// order in which they were added.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace vitrel {

struct MemoryRow {
  std::string name;
  // Bytes held now.
  uint64_t bytes = 0;
  // The limit of a cache or pool (in bytes, or in entries for an entries
  // row); 0 when there is none.
  uint64_t cap = 0;
  // An entries row counts what it holds in entries (a cache of tiles, a
  // registry of programs); its bytes are 0 where it does not know them.
  bool has_entries = false;
  uint64_t entries = 0;
  // Counted in another row already: not part of the total.
  bool detail = false;
};

class MemoryTable {
 public:
  // A row of `bytes` held (with an optional cap in bytes).
  void Add(const std::string& name, uint64_t bytes, uint64_t cap = 0);
  // A breakdown row of bytes another row counts.
  void AddDetail(const std::string& name, uint64_t bytes);
  // An entries row: `entries` held, the holder's `cap` (0: no cap; a cap
  // need not bound every entry, as a tile table's bounds only its expired
  // tiles), `bytes` held where the holder knows them (else 0).
  void AddEntries(const std::string& name, uint64_t entries, uint64_t cap, uint64_t bytes);
  // Appends the rows of `other`, each name prefixed with `prefix`.
  void Append(const MemoryTable& other, const std::string& prefix);

  const std::vector<MemoryRow>& Rows() const { return rows_; }
  // The first row of that name, or null.
  const MemoryRow* Find(const std::string& name) const;
  // Bytes of the rows that are not details.
  uint64_t Total() const;
  bool Empty() const { return rows_.empty(); }
  void Clear() { rows_.clear(); }

 private:
  std::vector<MemoryRow> rows_;
};

}  // namespace vitrel
