/*
 * Checks serialized lane tile bytes with the FlatBuffers verifier, puts them under shared
 * ownership and reads chosen sections of them into a render-side tile.
 */
#include "map_lane/data/lane_tile_data.h"

#include <stdlib.h>
#include <string.h>

#include <limits>

#include "map_lane/data/lane_tile_reader.h"

namespace lane {

namespace {

constexpr uint32_t kMaskGroupBits = 0x7u;
constexpr uint32_t kMaskMarkingBits = (1u << 4) | (1u << 5) | (1u << 12);

}  // namespace

bool VerifyLaneTileBytes(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0 || size > std::numeric_limits<uint32_t>::max()) return false;
  flatbuffers::Verifier verifier(data, size, kLaneTileMaxDepth, kLaneTileMaxTables);
  return verifier.VerifyBuffer<fb::LaneTile>(nullptr);
}

LaneTileData::Block::~Block() { free(data); }

bool LaneTileData::adoptBytes(uint8_t* data, size_t size, bool copy) {
  if (!VerifyLaneTileBytes(data, size)) return false;
  auto block = std::make_shared<Block>();
  if (copy) {
    block->data = static_cast<uint8_t*>(malloc(size));
    if (block->data == nullptr) return false;
    memcpy(block->data, data, size);
  } else {
    block->data = data;
  }
  // The cast cannot truncate, because verification has already refused sizes above 32 bits.
  block->size = static_cast<uint32_t>(size);
  // The root points into the block, so both members change together; every failure returns earlier
  // and leaves the old pair intact.
  root_ = fb::GetLaneTile(block->data);
  holder_ = std::move(block);
  return true;
}

// For example, 0x10 becomes 0x1030 and 0x1 becomes 0x7. The groups share no bits, so widening one
// never triggers the other.
uint32_t LaneTileData::widenMask(uint32_t mask) {
  if ((mask & kMaskGroupBits) != 0) mask |= kMaskGroupBits;
  if ((mask & kMaskMarkingBits) != 0) mask |= kMaskMarkingBits;
  return mask;
}

bool LaneTileData::fillLndsTile(veld::lnds::LndsTile& tile, uint32_t mask) const {
  if (root_ == nullptr) return false;
  const std::shared_ptr<const Block> hold = holder_;
  return LaneTileReader::readLndsTile(*root_, tile, widenMask(mask));
}

}  // namespace lane
