// The bump arena that decoded lane-level records live in: a chain of
// zero-filled blocks, the first of which is the arena. Records are never
// freed one by one; the whole chain goes at once. All blocks of one chain
// together never exceed kArenaMaxBytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {
namespace lnds {

// Memory callbacks of a pooled caller; used only when both are set,
// otherwise the arena takes malloc and free.
using BlobAllocateFn = void* (*)(size_t bytes);
using BlobReleaseFn = void (*)(void* memory, size_t bytes);

struct BlobArena {
  uint8_t* data = nullptr;
  // A multiple of 8.
  int32_t capacity = 0;
  int32_t free = 0;
  // The next allocation starts at data + used.
  int32_t used = 0;
  BlobArena* next = nullptr;
  BlobAllocateFn allocate = nullptr;
  BlobReleaseFn release = nullptr;
  // A fixed arena is one block over a caller's buffer: it never appends.
  bool fixed = false;

  // n bytes rounded up to a multiple of 8, zero-filled; null for n <= 0,
  // when no block can hold them or when the chain would pass its limit.
  static void* alloc(BlobArena* arena, int64_t n);
  // Takes capacity (rounded up to 8) bytes for the block; false for a null
  // block, a capacity below 1 or above the arena limit, or no memory.
  static bool initBlock(BlobArena* block, int64_t capacity, BlobAllocateFn allocate, BlobReleaseFn release);
  // Releases the block's memory and every block after it (their headers
  // too); the block's own header is the caller's.
  static void releaseChain(BlobArena* block);
  // Capacity of the block appended after one of previousCapacity for a
  // request of n bytes.
  static int64_t nextBlockSize(int64_t previousCapacity, int64_t n);

  // Header memory for a block, through the callbacks when both are set.
  static BlobArena* newHeader(BlobAllocateFn allocate, BlobReleaseFn release);
  static void deleteHeader(BlobArena* header, BlobAllocateFn allocate, BlobReleaseFn release);
};

}  // namespace lnds
}  // namespace veld
