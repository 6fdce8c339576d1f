// The map core's gateway to the data service, as far as grids use it.
#pragma once

#include <stdint.h>

// Placeholder: only the presence test of stored tiles that grid predicates
// use. There is no data manager behind it yet: the base answers that no tile
// is stored.
class DataAccessMgr {
 public:
  DataAccessMgr() = default;
  virtual ~DataAccessMgr() {}
  DataAccessMgr(const DataAccessMgr&) = delete;
  DataAccessMgr& operator=(const DataAccessMgr&) = delete;

  // True when the local store holds the tile of `key` (column, row, level)
  // for the map-core data type `data_type`.
  virtual bool IsTileAvailable(uint64_t key, int32_t data_type) {
    (void)key;
    (void)data_type;
    return false;
  }
};
