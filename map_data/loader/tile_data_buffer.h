// The data layer's value record for one tile blob: a byte range and the data
// type it belongs to. A buffer filled by a read holds bytes allocated with
// malloc that belong to the caller (free them with free); a buffer handed to
// a write stays with the caller.
#pragma once

#include <stdint.h>

#include "map_data/tile/tile_constants.h"

namespace veld {

// A kind of map data, kDataTypeMin to kDataTypeMax (entry 0 of per-type
// tables, kDataTypeTableSize long, is not used).
using DataType = int32_t;

inline bool isValidDataType(DataType type) { return type >= kDataTypeMin && type <= kDataTypeMax; }

struct TileDataBuffer {
  uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t dataType = 0;
};

}  // namespace veld
