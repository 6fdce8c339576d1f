#include "map_data/lnds_blob/lnds_bmd_id_blob.h"

#include <stdlib.h>
#include <string.h>

#include "map_data/lnds_blob/lnds_bit_reader.h"
#include "map_data/lnds_blob/lnds_blob_arena.h"
#include "map_data/lnds_blob/lnds_blob_constants.h"
#include "map_data/lnds_blob/lnds_blob_lists.h"

namespace veld {
namespace lnds {

namespace {

// Bits of the stream after the reader's position; 0 once it read past the
// end.
uint64_t bitsLeft(const BitReader& reader) {
  const uint64_t total = uint64_t{reader.size()} * kBitsPerByte;
  return reader.bitPos() < total ? total - reader.bitPos() : 0;
}

// True when the reader has not run past the end of its stream.
bool withinStream(const BitReader& reader) { return reader.bitPos() <= uint64_t{reader.size()} * kBitsPerByte; }

// Every count is held to the bits its records need before anything is
// allocated for it, and every field read must lie inside the stream: a
// truncated blob is invalid data, never a record padded with zeros.
int32_t decodeBmdIdRoot(BitReader& reader, BlobArena* arena, BmdIdTileRecord* root) {
  const uint32_t count = reader.readVarU32();
  if (!withinStream(reader)) return kLndsDecodeInvalid;
  if (count == 0) {
    root->arenaUsed = arena->used;
    return kLndsDecodeOk;
  }
  if (uint64_t{count} * kBmdIdEntryMinBits > bitsLeft(reader)) return kLndsDecodeInvalid;
  int32_t status = AllocList(arena, count, &root->entries);
  if (status != kLndsDecodeOk) return status;
  root->entryCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    BmdIdEntry& entry = root->entries[i];
    entry.key = reader.readBits(kBitReaderMaxWidth);
    entry.idCount = reader.readVarU16();
    if (!withinStream(reader)) return kLndsDecodeInvalid;
    if (entry.idCount == 0) continue;
    if (uint64_t{entry.idCount} * kBitReaderMaxWidth64 > bitsLeft(reader)) return kLndsDecodeInvalid;
    status = AllocList(arena, entry.idCount, &entry.ids);
    if (status != kLndsDecodeOk) return status;
    for (uint16_t k = 0; k < entry.idCount; ++k) entry.ids[k] = reader.readBits64(kBitReaderMaxWidth64);
  }
  if (!withinStream(reader)) return kLndsDecodeInvalid;
  root->arenaUsed = arena->used;
  return kLndsDecodeOk;
}

}  // namespace

int32_t DecodeBlobWithRetry(const uint8_t* blob, uint32_t length, BmdIdTileRecord** out) {
  if (blob == nullptr || length == 0) return kLndsDecodeOk;
  int64_t size = kBmdIdBufferFactor * int64_t{length};
  if (size > kArenaMaxBytes) return kLndsDecodeNoMemory;
  auto* buffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
  if (buffer == nullptr) return kLndsDecodeNoMemory;
  const uint32_t streamSize = length > kLndsBlobPrefixBytes ? length - kLndsBlobPrefixBytes : 0;
  int32_t status = kLndsDecodeNoMemory;
  for (int32_t attempt = 0; attempt < kBmdIdMaxAttempts; ++attempt) {
    memset(buffer, 0, static_cast<size_t>(size));
    BlobArena arena;
    arena.data = buffer;
    arena.capacity = static_cast<int32_t>(size);
    arena.free = arena.capacity;
    arena.fixed = true;
    status = kLndsDecodeNoMemory;
    auto* root = static_cast<BmdIdTileRecord*>(BlobArena::alloc(&arena, sizeof(BmdIdTileRecord)));
    if (root != nullptr) {
      BitReader reader(blob + (length > kLndsBlobPrefixBytes ? kLndsBlobPrefixBytes : length), streamSize);
      status = decodeBmdIdRoot(reader, &arena, root);
    }
    if (status == kLndsDecodeOk) {
      *out = root;
      return kLndsDecodeOk;
    }
    // Only a buffer too small is retried, and never past the arena limit.
    if (status != kLndsDecodeNoMemory || attempt + 1 == kBmdIdMaxAttempts || size * 2 > kArenaMaxBytes) break;
    size *= 2;
    auto* bigger = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
    if (bigger == nullptr) break;
    free(buffer);
    buffer = bigger;
  }
  free(buffer);
  return status;
}

}  // namespace lnds
}  // namespace veld
