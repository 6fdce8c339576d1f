// Writer of tile content index stores (the SQLite table
// "KpzTileContentIndexTable" that ShareTileUrDBParser reads).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_data/adcode/share_tile_ur_db_parser.h"

namespace adcode_fixture {

// A bitmap from a text of '0' and '1', most significant bit first.
std::vector<uint8_t> bitsMsbFirst(const std::string& bits);

// Writes a store at `path` (replacing one that is there) holding `rows`;
// an empty table when `rows` is empty. False when that fails.
bool writeContentIndexStore(const std::string& path, const std::vector<adcode::ContentIndexRow>& rows);

// One row of the BMD-id avoid list table "KpzBmdIdTable".
struct BmdIdRow {
  int32_t updateRegionId = 0;
  int32_t adcode = 0;
  int32_t type = 0;
  std::vector<uint8_t> bmdTileList;
};

// Writes the lane-level data tile index ("data_tile_index_v4.kpz") at `path`
// (replacing one that is there): the content rows and the BMD-id rows.
bool writeLaneDataTileIndex(const std::string& path, const std::vector<adcode::ContentIndexRow>& rows,
                            const std::vector<BmdIdRow>& bmdRows);

}  // namespace adcode_fixture
