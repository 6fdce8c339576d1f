// The MSB-first bit reader of the lane-level blobs: the first bit of a
// stream is bit 7 of byte 0 and an n-bit field is the next n bits taken as a
// big-endian number. Reading past the end is no error: it yields zeros (and
// the position still advances), so a truncated blob decodes into zero-filled
// records; the reader never touches a byte beyond `size`.
#pragma once

#include <stdint.h>

namespace veld {
namespace lnds {

struct BlobArena;

class BitReader {
 public:
  BitReader() = default;
  BitReader(const uint8_t* data, uint32_t size) { reset(data, size); }

  void reset(const uint8_t* data, uint32_t size);
  // Moves to an absolute bit position (a byte offset of the format times 8,
  // computed by the caller in 64 bits).
  void seekToByte(uint64_t bitPosition);
  void refill();

  // n from 0 to 32 (a wider n reads nothing and yields 0).
  uint32_t readBits(uint32_t n);
  // n from 0 to 64.
  uint64_t readBits64(uint32_t n);
  // n from 1 to 32, two's complement of width n.
  int32_t readSigned(uint32_t n);
  // Variable-length unsigned integers, most significant group first, of at
  // most 3, 5 and 10 bytes; the 16- and 32-bit forms keep the low bits.
  uint16_t readVarU16();
  uint32_t readVarU32();
  uint64_t readVarU64();
  uint64_t readVarUInt(uint32_t maxBytes);
  // Skips to the next multiple of n bits.
  void alignTo(uint32_t n);
  // A u16v length and that many bytes, copied into the arena up to the first
  // NUL and NUL-terminated; null when the arena cannot supply length + 1
  // bytes (nothing more is read then).
  char* readString(BlobArena* arena);
  float readHalfFloat();

  uint64_t bitPos() const { return bitPos_; }
  uint32_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  // Loaded but not yet consumed bits, right-aligned.
  uint32_t cache_ = 0;
  int32_t cacheBits_ = 0;
  uint64_t bitPos_ = 0;
  uint32_t bytePos_ = 0;
};

// Widens an IEEE 754 binary16 value to binary32 (a NaN becomes 0xFFC00000).
float HalfToFloat(uint16_t half);

}  // namespace lnds
}  // namespace veld
