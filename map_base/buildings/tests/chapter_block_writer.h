// Writes building chapter blocks for tests: little-endian bytes, VarUInts
// and most-significant-first bit sections, and a bmd tile that carries a
// block as its building model chapter.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_data/bmd/bmd_constants.h"

namespace chapter_test {

// Little-endian bytes, VarUInts and most-significant-first bit sections.
class Block {
 public:
  Block& U8(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Block& U16(uint32_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Block& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Block& U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
  Block& Var(uint32_t v) {
    do {
      uint8_t byte = v & 0x7F;
      v >>= 7;
      if (v != 0) byte |= 0x80;
      bytes.push_back(byte);
    } while (v != 0);
    return *this;
  }
  Block& Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
    return *this;
  }
  Block& EndBits() {
    for (size_t i = 0; i < bits_.size(); i += 8) {
      uint8_t byte = 0;
      for (size_t j = 0; j < 8; ++j) byte = static_cast<uint8_t>((byte << 1) | (i + j < bits_.size() && bits_[i + j]));
      bytes.push_back(byte);
    }
    bits_.clear();
    return *this;
  }
  Block& Append(const Block& other) {
    bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
    return *this;
  }

  std::vector<uint8_t> bytes;

 private:
  std::vector<bool> bits_;
};

// `tile` (an encoded bmd main buffer) with `block` appended as its
// building model chapter.
inline std::string WithModelChapter(std::string tile, const std::vector<uint8_t>& block) {
  tile.push_back(static_cast<char>(bmd::kChapterBuildingModels));
  const uint32_t n = static_cast<uint32_t>(block.size());
  for (int b = 0; b < 4; ++b) tile.push_back(static_cast<char>((n >> (8 * b)) & 0xFF));
  tile.append(block.begin(), block.end());
  tile[bmd::kHeaderChapterCountOffset] = static_cast<char>(tile[bmd::kHeaderChapterCountOffset] + 1);
  return tile;
}

// A bmd main buffer of no chapter but the building model chapter.
inline std::string ModelChapterTile(const std::vector<uint8_t>& block) {
  std::string tile = {static_cast<char>(bmd::kMagic0),
                      static_cast<char>(bmd::kMagic1),
                      static_cast<char>(bmd::kDataVersion & 0xFF),
                      static_cast<char>(bmd::kDataVersion >> 8),
                      0,
                      0};
  return WithModelChapter(tile, block);
}

}  // namespace chapter_test
