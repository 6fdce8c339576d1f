/*
 * Stores the byte blocks of building meshes by number and resolves layout elements to the bytes
 * they cover. Block numbers are list positions, and blocks are only appended, so a number stays
 * valid.
 */
#include "map_base/buildings/chapter/building_geometry.h"

#include <utility>

namespace maco {

const BuildingLayoutElement* BuildingPrimitive::Find(uint32_t key) const {
  for (const BuildingLayoutElement& e : elements) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

// Null bytes force the size to 0, whatever was passed.
BuildingDataBlock::BuildingDataBlock(int32_t kind, std::unique_ptr<uint8_t[]> bytes, uint32_t size)
    : kind_(kind), bytes_(std::move(bytes)), size_(bytes_ ? size : 0) {}

BuildingDataBlock::~BuildingDataBlock() = default;

BuildingGeometry::BuildingGeometry() = default;
BuildingGeometry::~BuildingGeometry() = default;

int32_t BuildingGeometry::AddBlock(int32_t kind, std::unique_ptr<uint8_t[]> bytes, uint32_t size) {
  const int32_t number = NextBlock();
  blocks_.push_back(vitrel::MakeSmart<BuildingDataBlock>(kind, std::move(bytes), size));
  return number;
}

const uint8_t* BuildingGeometry::ElementData(const BuildingLayoutElement& element) const {
  if (element.block < 0 || static_cast<size_t>(element.block) >= blocks_.size() || element.length < 0) return nullptr;
  const BuildingDataBlock& block = *blocks_[static_cast<size_t>(element.block)];
  // Summed in 64 bits so that a large offset cannot wrap. Offset 40 with length 24 ends at 64, so
  // a 60-byte block gives null.
  const uint64_t end = static_cast<uint64_t>(element.offset) + static_cast<uint64_t>(element.length);
  if (block.data() == nullptr || end > block.size()) return nullptr;
  return block.data() + element.offset;
}

}  // namespace maco
