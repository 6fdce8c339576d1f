/*
 * Gives the nested arrays of a tile aligned memory that is freed together. init drops earlier
 * blocks and sets the default size, allocate walks the chain and appends a block when none has
 * room, and reset and clear rewind or free the chain. The fill mark is capacity - remaining,
 * shared by all these steps. Pointers stay usable until reset lets their bytes be taken again or
 * clear frees them. Nothing here locks.
 */
#include "map_lane/data/lane_tile_arena.h"

#include <stdlib.h>

#include <limits>

namespace lane {

namespace {

constexpr uint64_t kMaxBlockBytes = std::numeric_limits<uint32_t>::max() - kLaneArenaGranule;

uint64_t roundUp(uint64_t size) { return (size + kLaneArenaGranule - 1) / kLaneArenaGranule * kLaneArenaGranule; }

}  // namespace

LaneTileArena::~LaneTileArena() { clear(); }

LaneTileArena::Block* LaneTileArena::newBlock(uint32_t capacity) {
  static_assert(sizeof(void*) != 8 || sizeof(Block) % kLaneArenaMaxAlign == 0, "block bytes start aligned");
  void* memory = calloc(1, sizeof(Block) + capacity);
  if (memory == nullptr) return nullptr;
  Block* block = static_cast<Block*>(memory);
  block->capacity = capacity;
  block->remaining = capacity;
  block->next = nullptr;
  return block;
}

bool LaneTileArena::init(uint32_t blockBytes) {
  clear();
  const uint64_t rounded = roundUp(blockBytes);
  if (rounded > kMaxBlockBytes) return false;
  defaultBlockBytes_ = static_cast<uint32_t>(rounded);
  head_ = newBlock(defaultBlockBytes_);
  return head_ != nullptr;
}

void* LaneTileArena::allocate(size_t size, size_t align) {
  const uint64_t rounded = roundUp(size);
  if (rounded > kMaxBlockBytes || align == 0 || align > kLaneArenaMaxAlign || (align & (align - 1)) != 0) {
    return nullptr;
  }
  const uint32_t want = static_cast<uint32_t>(rounded);
  Block* last = nullptr;
  for (Block* block = head_; block != nullptr; block = block->next) {
    const uint32_t used = block->capacity - block->remaining;
    // Bytes skipped to reach the alignment: with 12 used and align 8 this is 4, so the result lies
    // at offset 16; with 16 used it is 0.
    const uint32_t padding = static_cast<uint32_t>((align - used % align) % align);
    // The sum is formed in 64 bits because a size near the 32-bit limit plus padding could wrap
    // and seem to fit.
    if (block->remaining >= static_cast<uint64_t>(want) + padding) {
      void* out = block->bytes() + used + padding;
      block->remaining -= want + padding;
      return out;
    }
    last = block;
  }
  // A new block's bytes start at a 16-byte boundary.
  Block* block = newBlock(want > defaultBlockBytes_ ? want : defaultBlockBytes_);
  // A failed block leaves the chain as it was, so earlier allocations remain valid.
  if (block == nullptr) return nullptr;
  if (last != nullptr) {
    last->next = block;
  } else {
    head_ = block;
  }
  block->remaining -= want;
  return block->bytes();
}

void LaneTileArena::reset() {
  for (Block* block = head_; block != nullptr; block = block->next) block->remaining = block->capacity;
}

void LaneTileArena::clear() {
  Block* block = head_;
  while (block != nullptr) {
    Block* next = block->next;
    free(block);
    block = next;
  }
  head_ = nullptr;
  defaultBlockBytes_ = kLaneArenaClearedBlockBytes;
}

uint32_t LaneTileArena::blockCount() const {
  uint32_t n = 0;
  for (const Block* block = head_; block != nullptr; block = block->next) ++n;
  return n;
}

}  // namespace lane
