// List allocation in a blob arena with the size checked in 64 bits.
#pragma once

#include <stdint.h>

#include <limits>

#include "map_data/lnds_blob/lnds_blob_arena.h"
#include "map_data/lnds_blob/lnds_blob_constants.h"

namespace veld {
namespace lnds {

// count x T from the arena (zero-filled). A count of 0 leaves *out null and
// succeeds; a byte size beyond a block's 32-bit capacity is invalid data
// (-1); an arena that cannot supply it gives -3.
template <typename T>
int32_t AllocList(BlobArena* arena, uint64_t count, T** out) {
  *out = nullptr;
  if (count == 0) return kLndsDecodeOk;
  if (count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) / sizeof(T)) return kLndsDecodeInvalid;
  void* memory = BlobArena::alloc(arena, static_cast<int64_t>(count * sizeof(T)));
  if (memory == nullptr) return kLndsDecodeNoMemory;
  *out = static_cast<T*>(memory);
  return kLndsDecodeOk;
}

}  // namespace lnds
}  // namespace veld
