/*
 * Hands out zeroed memory from a chain of blocks and gives it back only as a whole. After
 * initBlock has set up the first block, alloc takes the first block with room and appends a new
 * one when none has it. The first block's fixed flag and callbacks govern this growth for the
 * whole chain. releaseChain ends the life of every pointer handed out.
 */
#include "map_data/lnds_blob/lnds_blob_arena.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "map_data/lnds_blob/lnds_blob_constants.h"

namespace veld {
namespace lnds {

namespace {

int64_t roundUp(int64_t value, int64_t step) { return (value + step - 1) / step * step; }

// One callback alone counts as none, so a caller's allocate is never paired with free.
bool callbacks(BlobAllocateFn allocate, BlobReleaseFn release) { return allocate != nullptr && release != nullptr; }

}  // namespace

BlobArena* BlobArena::newHeader(BlobAllocateFn allocate, BlobReleaseFn release) {
  void* memory = callbacks(allocate, release) ? allocate(sizeof(BlobArena)) : malloc(sizeof(BlobArena));
  return memory != nullptr ? new (memory) BlobArena() : nullptr;
}

void BlobArena::deleteHeader(BlobArena* header, BlobAllocateFn allocate, BlobReleaseFn release) {
  if (header == nullptr) return;
  header->~BlobArena();
  if (callbacks(allocate, release)) {
    release(header, sizeof(BlobArena));
  } else {
    ::free(header);
  }
}

// Takes a new or released block: next is overwritten, so a linked chain would be lost. On failure
// the block stays as it was. From here on free + used equals capacity, as alloc moves bytes from
// one to the other.
bool BlobArena::initBlock(BlobArena* block, int64_t capacity, BlobAllocateFn allocate, BlobReleaseFn release) {
  if (block == nullptr || capacity < 1 || capacity > kArenaMaxBytes) return false;
  const int64_t rounded = roundUp(capacity, kArenaAlignment);
  void* memory =
      callbacks(allocate, release) ? allocate(static_cast<size_t>(rounded)) : malloc(static_cast<size_t>(rounded));
  if (memory == nullptr) return false;
  block->data = static_cast<uint8_t*>(memory);
  block->capacity = static_cast<int32_t>(rounded);
  block->free = block->capacity;
  block->used = 0;
  block->next = nullptr;
  memset(block->data, 0, static_cast<size_t>(rounded));
  block->allocate = allocate;
  block->release = release;
  return true;
}

// Starts from twice the request or the last capacity, whichever is larger. Below the small step
// this is rounded up; from there on it drops to a fixed step, which can be smaller than the
// request, so alloc checks the fit afterwards.
int64_t BlobArena::nextBlockSize(int64_t previousCapacity, int64_t n) {
  const int64_t s = std::max(2 * n, previousCapacity);
  if (s < kArenaStepSmall) return roundUp(s, kArenaBlockRound);
  if (s < kArenaStepMedium) return kArenaStepSmall;
  if (s < kArenaStepLarge) return kArenaStepMedium;
  if (s < kArenaStepHuge) return kArenaStepLarge;
  return kArenaBlockHuge;
}

void* BlobArena::alloc(BlobArena* arena, int64_t n) {
  if (arena == nullptr || n <= 0 || n > kArenaMaxBytes) return nullptr;
  const int64_t need = roundUp(n, kArenaAlignment);
  int64_t total = 0;
  BlobArena* last = nullptr;
  for (BlobArena* block = arena; block != nullptr; block = block->next) {
    // A released arena has no data and ends here.
    if (block->data == nullptr) return nullptr;
    // Strictly greater: a request never takes a block's last bytes.
    if (block->free > need) {
      void* out = block->data + block->used;
      block->free -= static_cast<int32_t>(need);
      block->used += static_cast<int32_t>(need);
      return out;
    }
    total += block->capacity;
    last = block;
  }
  if (arena->fixed) return nullptr;
  const int64_t size = nextBlockSize(last->capacity, need);
  if (total + size > kArenaMaxBytes) return nullptr;
  BlobArena* added = newHeader(arena->allocate, arena->release);
  if (added == nullptr) return nullptr;
  if (!initBlock(added, size, arena->allocate, arena->release)) {
    deleteHeader(added, arena->allocate, arena->release);
    return nullptr;
  }
  last->next = added;
  // The block is already linked: when it is too small for this request the result is null, but it
  // stays in the chain for later ones.
  if (added->free <= need) return nullptr;
  void* out = added->data;
  added->free -= static_cast<int32_t>(need);
  added->used += static_cast<int32_t>(need);
  return out;
}

namespace {

void releaseData(BlobArena* block) {
  if (block->data == nullptr) return;
  if (callbacks(block->allocate, block->release)) {
    block->release(block->data, static_cast<size_t>(block->capacity));
  } else {
    ::free(block->data);
  }
  block->data = nullptr;
}

}  // namespace

// The first header stays with the caller, emptied; alloc on it returns null until initBlock runs
// again.
void BlobArena::releaseChain(BlobArena* block) {
  if (block == nullptr) return;
  BlobArena* next = block->next;
  releaseData(block);
  block->capacity = 0;
  block->free = 0;
  block->used = 0;
  block->next = nullptr;
  // The headers after the first belong to the chain.
  while (next != nullptr) {
    // Read before deleteHeader frees the header that holds it.
    BlobArena* following = next->next;
    const BlobAllocateFn allocate = next->allocate;
    const BlobReleaseFn release = next->release;
    releaseData(next);
    deleteHeader(next, allocate, release);
    next = following;
  }
}

}  // namespace lnds
}  // namespace veld
