// BMD-id tiles as read from a store: the decode with its retry rule either
// hands out a record whose lists stay inside its own buffer or nothing, and
// a record it hands out was read from the blob's own bits (every entry's
// key, id count and ids inside the stream after the 8-byte prefix).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <limits>

#include "map_data/lnds_blob/lnds_bmd_id_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > std::numeric_limits<uint32_t>::max()) return 0;
  veld::lnds::BmdIdTileRecord* record = nullptr;
  const int32_t status = veld::lnds::DecodeBlobWithRetry(data, static_cast<uint32_t>(size), &record);
  if (status != 0) {
    if (record != nullptr) __builtin_trap();
    return 0;
  }
  if (record == nullptr) return 0;
  const auto* begin = reinterpret_cast<const uint8_t*>(record);
  const auto* end = begin + record->arenaUsed;
  uint64_t sum = 0;
  uint64_t bits = 8;  // the entry count takes a byte at least
  for (uint32_t i = 0; i < record->entryCount; ++i) {
    const veld::lnds::BmdIdEntry& entry = record->entries[i];
    if (entry.idCount > 0 && (reinterpret_cast<const uint8_t*>(entry.ids) < begin ||
                              reinterpret_cast<const uint8_t*>(entry.ids + entry.idCount) > end)) {
      __builtin_trap();
    }
    for (uint16_t k = 0; k < entry.idCount; ++k) sum += entry.ids[k];
    bits += 32 + 8 + 64 * uint64_t{entry.idCount};
  }
  if (size < 8 || bits > 8 * (uint64_t{size} - 8)) __builtin_trap();
  free(record);
  return sum == 1 ? 0 : 0;
}
