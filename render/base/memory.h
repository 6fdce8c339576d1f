// Guarded heap helpers of the render engine. A failed allocation is an
// impossible state and stops the process.
#pragma once

#include <stddef.h>

namespace vitrel {

// malloc of `size` bytes; null for size 0 (nothing is allocated).
void* MemAlloc(size_t size);
// A zero-filled block of `size` bytes; null for size 0.
void* MemCalloc(size_t size);
// free; null is fine.
void MemFree(void* block);
// Copies `len` bytes only when dst and src are not null and len is not 0.
// Returns dst.
void* MemCopy(void* dst, const void* src, size_t len);
// memset that does nothing for a null buffer or a length of 0. Returns buffer.
void* MemSet(void* buffer, int value, size_t len);
// Frees the block `*block` points to and sets `*block` to null.
void FreeAndClear(void** block);

}  // namespace vitrel
