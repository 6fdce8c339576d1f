// A small chained scratch arena of the lane tile consumers: blocks from
// malloc, first fit from the head of the chain, kept across resets.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace lane {

constexpr uint32_t kLaneScratchDefaultBlock = 4096;

class LaneScratchArena {
 public:
  LaneScratchArena() = default;
  ~LaneScratchArena() { release(); }
  LaneScratchArena(const LaneScratchArena&) = delete;
  LaneScratchArena& operator=(const LaneScratchArena&) = delete;

  // Sets the block size and takes a first zero-filled block; false when no
  // memory can be had.
  bool start(uint32_t blockSize);
  // size rounded up to 4, from the first block with room, else from a new
  // block of max(block size, size) appended to the chain; null without
  // memory (or for a size beyond 32 bits).
  void* allocate(size_t size);
  // Every block is empty again (kept, not cleared).
  void reset();
  // Frees every block; the block size is the default again.
  void release();

  uint32_t blockSize() const { return blockSize_; }
  size_t blockCount() const;

 private:
  struct Block {
    uint32_t size;
    uint32_t remaining;
    Block* next;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
  };
  static_assert(sizeof(Block) == 16, "the block header is 16 bytes");

  Block* newBlock(uint32_t size);

  uint32_t blockSize_ = kLaneScratchDefaultBlock;
  Block* head_ = nullptr;
};

}  // namespace lane
