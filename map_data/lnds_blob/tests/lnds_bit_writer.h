// Test-side writer of MSB-first bit streams in the lane-level blob format:
// fields, variable-length integers, alignment and patched byte offsets.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace veld {
namespace lnds {
namespace testing {

class BitWriter {
 public:
  BitWriter& bits(uint64_t value, uint32_t n) {
    for (uint32_t i = n; i > 0; --i) bit(static_cast<uint32_t>((value >> (i - 1)) & 1u));
    return *this;
  }
  BitWriter& bit(uint32_t v) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if (v != 0) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bitCount_ % 8));
    ++bitCount_;
    return *this;
  }
  BitWriter& signedBits(int64_t value, uint32_t n) { return bits(static_cast<uint64_t>(value), n); }
  // Most significant 7-bit group first; every group but the last has bit 7.
  BitWriter& var(uint64_t value) {
    uint32_t groups = 1;
    while (groups < 10 && (value >> (7 * groups)) != 0) ++groups;
    for (uint32_t g = groups; g > 0; --g) {
      const uint64_t group = (value >> (7 * (g - 1))) & 0x7Fu;
      bits(group | (g > 1 ? 0x80u : 0u), 8);
    }
    return *this;
  }
  BitWriter& align() {
    while (bitCount_ % 8 != 0) bit(0);
    return *this;
  }
  BitWriter& str(const std::string& text) {
    var(text.size());
    for (char c : text) bits(static_cast<uint8_t>(c), 8);
    return *this;
  }
  // An aligned 32-bit offset to patch later; answers where it stands.
  size_t offsetSlot() {
    align();
    const size_t at = bitCount_;
    bits(0, 32);
    return at;
  }
  // A plain 32-bit field to patch later (no alignment).
  size_t rawSlot() {
    const size_t at = bitCount_;
    bits(0, 32);
    return at;
  }
  void patchOffset(size_t slotBit, uint32_t byteOffset) {
    for (uint32_t i = 0; i < 32; ++i) {
      const size_t pos = slotBit + i;
      const uint8_t maskBit = static_cast<uint8_t>(0x80u >> (pos % 8));
      if ((byteOffset >> (31 - i)) & 1u) {
        bytes_[pos / 8] |= maskBit;
      } else {
        bytes_[pos / 8] &= static_cast<uint8_t>(~maskBit);
      }
    }
  }
  // Aligns and answers the byte offset of what comes next.
  uint32_t here() {
    align();
    return static_cast<uint32_t>(bitCount_ / 8);
  }
  size_t bitCount() const { return bitCount_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // The stream behind an 8-byte prefix: a whole blob.
  std::vector<uint8_t> blob() const {
    std::vector<uint8_t> out(8, 0xEE);
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};

}  // namespace testing
}  // namespace lnds
}  // namespace veld
