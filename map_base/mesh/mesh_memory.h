// Storage helpers of the mesh buffers: zero-filled growth of a block and the
// power-of-two sizes of the vertex batches. A failed allocation, or a size
// that cannot be represented, stops the process (an impossible state for
// geometry of one tile).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace maco {

// A zero-filled block of `new_bytes` holding the first min(old, new) bytes of
// `block`, which is freed. Null for `new_bytes` 0 (the block is freed).
void* GrowZeroed(void* block, size_t old_bytes, size_t new_bytes);

// The smallest power of two >= n, for n >= 1 (1 for n <= 1). Sizes beyond
// 2^30 stop the process.
int32_t NextPowerOfTwo(int64_t n);

// `n` as an int32 byte or element count; a value beyond INT32_MAX (or below
// 0) stops the process. `what` names the count in the fatal line.
int32_t CheckedCount(int64_t n, const char* what);

}  // namespace maco
