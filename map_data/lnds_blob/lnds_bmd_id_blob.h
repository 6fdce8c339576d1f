// BMD-id tiles: lists of 64-bit base-map feature ids per 32-bit tile key.
//
// Format (after the 8-byte prefix, MSB-first bits): entryCount = u32v; per
// entry: key = b32, idCount = u16v, idCount x 64-bit id. Every count is held
// to the bits left in the blob and every field must lie inside it: a
// truncated blob (one shorter than its prefix and count included) is
// invalid data.
#pragma once

#include <stdint.h>

namespace veld {
namespace lnds {

struct BmdIdEntry {
  uint32_t key;
  uint16_t idCount;
  uint64_t* ids;  // null when idCount is 0
};

// Lies at the start of its buffer; the caller releases it with free().
struct BmdIdTileRecord {
  int32_t reserved;
  // Bytes of the buffer the decoded record uses.
  int32_t arenaUsed;
  uint32_t entryCount;
  BmdIdEntry* entries;  // null when entryCount is 0
};

// Decodes a BMD-id blob into one buffer of 2 x length bytes, doubled on
// every attempt that runs out of room (at most ten attempts, never beyond
// the arena limit). A null blob or a length of 0 answers 0 and leaves *out
// untouched; 0 otherwise stores the record into *out; a failure answers its
// status (-1 for a truncated blob or a count its bytes cannot hold, -3 when
// the buffer never sufficed) and hands out nothing.
int32_t DecodeBlobWithRetry(const uint8_t* blob, uint32_t length, BmdIdTileRecord** out);

}  // namespace lnds
}  // namespace veld
