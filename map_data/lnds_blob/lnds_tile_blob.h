// Decode entry points of lane tile blobs: the blob (an 8-byte prefix, then
// the MSB-first bit stream of lnds_tile_blob_records.h) becomes one
// LndsTileRecord in an arena of its own, all or nothing.
#pragma once

#include <stdint.h>

#include "map_data/lnds_blob/lnds_blob_arena.h"
#include "map_data/lnds_blob/lnds_tile_blob_records.h"

namespace veld {
namespace lnds {

struct LndsTileSource {
  const uint8_t* data;
  int32_t length;
  // Bits 0, 1 and 2 select sections 1, 2 and 3.
  uint32_t sectionMask;
  BlobAllocateFn allocate;
  BlobReleaseFn release;
};

// First block size for a blob of `length` bytes decoded with `mask`.
int64_t LndsTileInitialArenaSize(int64_t length, uint32_t mask);

// A length of 0 or a null pointer answers 0 and leaves *out untouched; 0
// otherwise stores the root into *out (release it with ReleaseLndsTile); a
// failure answers its status and hands out nothing.
int32_t DecodeLndsTileBlob(const LndsTileSource& source, LndsTileRecord** out);

// Releases a decoded lane tile (the root lived in the arena and is gone
// afterwards); null is ignored.
void ReleaseLndsTile(LndsTileRecord* root);

class BitReader;
// The container decoder over a reader at stream byte 0 and a root that is
// the arena's first allocation.
int32_t DecodeLndsTileRoot(BitReader& reader, BlobArena* arena, LndsTileRecord* root, uint32_t sectionMask);

// Whether a group is decoded for an entry of list type 15 or 16 whose first
// code is `code`.
bool LndsFeatureCodeAccepted(uint32_t listType, uint16_t code);

}  // namespace lnds
}  // namespace veld
