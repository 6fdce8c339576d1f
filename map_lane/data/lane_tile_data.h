// LaneTileData: the handle through which the lane tile cache, lane
// navigation and lane rendering hold one lane tile (lane_tile.fbs). Copies
// share the bytes (an atomic reference count); the bytes are immutable and
// freed with free() when the last copy goes. Bytes that reach a handle are
// checked with the FlatBuffers verifier first, so every view over the root
// reads inside the buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "map_lane/data/lane_tile_generated.h"

namespace veld {
namespace lnds {
class LndsTile;
}  // namespace lnds
}  // namespace veld

namespace lane {

// Status reported for a handle without a root.
constexpr int32_t kLaneTileNoRootStatus = 5;
// The verifier's limits for one lane tile buffer.
constexpr uint32_t kLaneTileMaxDepth = 64;
constexpr uint32_t kLaneTileMaxTables = 4000000;

// Whether `size` bytes hold a lane tile whose every offset, vector and
// string lies inside them.
bool VerifyLaneTileBytes(const uint8_t* data, size_t size);

class LaneTileData {
 public:
  LaneTileData() = default;
  LaneTileData(const LaneTileData&) = default;
  LaneTileData& operator=(const LaneTileData&) = default;
  // Moving hands the bytes over; the source is left empty.
  LaneTileData(LaneTileData&& other) noexcept : holder_(std::move(other.holder_)), root_(other.root_) {
    other.root_ = nullptr;
  }
  LaneTileData& operator=(LaneTileData&& other) noexcept {
    if (this != &other) {
      holder_ = std::move(other.holder_);
      root_ = other.root_;
      other.root_ = nullptr;
    }
    return *this;
  }

  // Takes `size` bytes: copied into a malloc block with `copy`, else the
  // given block (which must come from malloc) becomes the handle's own.
  // False, with the handle unchanged and the block not taken, for a null
  // pointer, a size of 0 or beyond 32 bits, bytes that do not verify as a
  // lane tile, or no memory for the copy.
  bool adoptBytes(uint8_t* data, size_t size, bool copy);

  const fb::LaneTile* root() const { return root_; }
  bool empty() const { return root_ == nullptr; }
  uint32_t tileId() const { return root_ != nullptr ? root_->tileId() : 0; }
  // The root's status, or kLaneTileNoRootStatus without a root.
  int32_t status() const { return root_ != nullptr ? root_->status() : kLaneTileNoRootStatus; }
  const uint8_t* bytes() const { return holder_ != nullptr ? holder_->data : nullptr; }
  uint32_t size() const { return holder_ != nullptr ? holder_->size : 0; }
  long useCount() const { return holder_.use_count(); }

  // The selection mask of the render-side conversion: any of bits 0-2 sets
  // all three; then any of bits 4, 5 and 12 sets all three.
  static uint32_t widenMask(uint32_t mask);

  // Reads the sections of `mask` (widened first) into `tile`, holding the
  // bytes for the whole read. False without a root or when the tile's arena
  // had no memory.
  bool fillLndsTile(veld::lnds::LndsTile& tile, uint32_t mask) const;

 private:
  struct Block {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ~Block();
  };

  std::shared_ptr<const Block> holder_;
  const fb::LaneTile* root_ = nullptr;
};

}  // namespace lane
