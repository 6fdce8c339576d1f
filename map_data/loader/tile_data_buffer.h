// The data layer's value record for one tile blob: a byte range and the data
// type it belongs to. A buffer filled by a read holds bytes allocated with
// malloc that belong to the caller (free them with free); a buffer handed to
// a write stays with the caller.
#pragma once

#include <stdint.h>

namespace veld {

// A kind of map data, 1 to 123 (entry 0 of per-type tables is not used).
using DataType = int32_t;

constexpr DataType kFirstDataType = 1;
constexpr DataType kLastDataType = 123;
// Per-data-type tables have one entry per data type plus the unused entry 0.
constexpr int32_t kDataTypeTableSize = kLastDataType + 1;

inline bool isValidDataType(DataType type) { return type >= kFirstDataType && type <= kLastDataType; }

struct TileDataBuffer {
  uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t dataType = 0;
};

}  // namespace veld
