/*
 * Serves short-lived requests from a chain of calloc blocks, so a caller gives everything back at
 * once instead of piece by piece. Each block tracks its fill with remaining alone: the next free
 * byte lies at size - remaining, and reset rewinds a block by restoring that count. start puts its
 * block at the head, where allocate looks first, while blocks added by allocate go to the tail.
 * Pointers handed out may be overwritten after reset and are invalid after release. Nothing here
 * locks, so concurrent use needs outside ordering.
 */
#include "map_lane/data/lane_scratch_arena.h"

#include <stdlib.h>
#include <string.h>

#include <limits>

namespace lane {

namespace {

constexpr uint64_t kScratchAlignment = 4;

uint64_t roundUp4(uint64_t value) { return (value + kScratchAlignment - 1) / kScratchAlignment * kScratchAlignment; }

}  // namespace

LaneScratchArena::Block* LaneScratchArena::newBlock(uint32_t size) {
  auto* block = static_cast<Block*>(calloc(1, sizeof(Block) + size));
  if (block == nullptr) return nullptr;
  block->size = size;
  block->remaining = size;
  block->next = nullptr;
  return block;
}

bool LaneScratchArena::start(uint32_t blockSize) {
  blockSize_ = blockSize;
  const uint64_t rounded = roundUp4(blockSize);
  if (rounded > std::numeric_limits<uint32_t>::max()) return false;
  Block* block = newBlock(static_cast<uint32_t>(rounded));
  if (block == nullptr) return false;
  block->next = head_;
  head_ = block;
  return true;
}

void* LaneScratchArena::allocate(size_t size) {
  const uint64_t need = roundUp4(size);
  if (need > std::numeric_limits<uint32_t>::max()) return nullptr;
  Block* last = nullptr;
  for (Block* block = head_; block != nullptr; block = block->next) {
    if (block->remaining >= need) {
      // With a fresh 4096-byte block, a request for 10 takes 12 and returns offset 0; the next
      // request starts at offset 12.
      void* out = block->bytes() + (block->size - block->remaining);
      block->remaining -= static_cast<uint32_t>(need);
      return out;
    }
    last = block;
  }
  const uint32_t size32 = need > blockSize_ ? static_cast<uint32_t>(need) : blockSize_;
  Block* block = newBlock(size32);
  if (block == nullptr) return nullptr;
  if (last == nullptr) {
    head_ = block;
  } else {
    last->next = block;
  }
  block->remaining -= static_cast<uint32_t>(need);
  return block->bytes();
}

void LaneScratchArena::reset() {
  for (Block* block = head_; block != nullptr; block = block->next) block->remaining = block->size;
}

void LaneScratchArena::release() {
  while (head_ != nullptr) {
    Block* next = head_->next;
    free(head_);
    head_ = next;
  }
  blockSize_ = kLaneScratchDefaultBlock;
}

size_t LaneScratchArena::blockCount() const {
  size_t count = 0;
  for (const Block* block = head_; block != nullptr; block = block->next) ++count;
  return count;
}

}  // namespace lane
