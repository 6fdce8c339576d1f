// LaneTileArena: the bump arena that owns every nested array of one lane
// tile. Blocks form a singly linked list; allocations are rounded up to 4
// bytes and taken from the first block with room; a reset makes every block
// free again (its bytes are reused, not cleared); clear frees the blocks.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace lane {

constexpr uint32_t kLaneArenaClearedBlockBytes = 4096;
constexpr uint32_t kLaneArenaGranule = 4;
constexpr uint32_t kLaneArenaMaxAlign = 16;

class LaneTileArena {
 public:
  LaneTileArena() = default;
  ~LaneTileArena();
  LaneTileArena(const LaneTileArena&) = delete;
  LaneTileArena& operator=(const LaneTileArena&) = delete;

  // Sets the default block size and allocates a first zero-filled block of
  // it (rounded up to 4 bytes); false when that allocation fails.
  bool init(uint32_t blockBytes);
  // `size` bytes (rounded up to 4) at an offset that is a multiple of
  // `align` (a power of two up to 16; records of doubles need 8), or null
  // when the system has no memory for a new block or the size does not fit
  // 32 bits.
  void* allocate(size_t size, size_t align = kLaneArenaGranule);
  void reset();
  void clear();

  uint32_t defaultBlockBytes() const { return defaultBlockBytes_; }
  uint32_t blockCount() const;

 private:
  struct Block {
    uint32_t capacity;
    uint32_t remaining;
    Block* next;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
  };

  Block* newBlock(uint32_t capacity);

  uint32_t defaultBlockBytes_ = kLaneArenaClearedBlockBytes;
  Block* head_ = nullptr;
};

}  // namespace lane
