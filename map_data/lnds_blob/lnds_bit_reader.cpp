/*
 * Decodes bit fields, variable-length integers, strings and half floats from a byte buffer. The
 * typed reads all go through readBits, which serves fields from a cache of up to 32 bits and calls
 * refill when the cache runs out. bitPos_ is the logical position and decides whether a read is
 * still inside the stream, while bytePos_ marks the next byte to load into the cache.
 */
#include "map_data/lnds_blob/lnds_bit_reader.h"

#include <string.h>

#include "map_data/lnds_blob/lnds_blob_arena.h"
#include "map_data/lnds_blob/lnds_blob_constants.h"

namespace veld {
namespace lnds {

namespace {

uint64_t mask64(uint32_t bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; }

}  // namespace

void BitReader::reset(const uint8_t* data, uint32_t size) {
  data_ = data;
  size_ = data != nullptr ? size : 0;
  cache_ = 0;
  cacheBits_ = 0;
  bitPos_ = 0;
  bytePos_ = 0;
  refill();
}

// Takes a multiple of 8: loading starts at the first bit of the byte, so 13 would set bitPos_ to
// 13 but read from bit 8.
void BitReader::seekToByte(uint64_t bitPosition) {
  cache_ = 0;
  cacheBits_ = 0;
  bitPos_ = bitPosition;
  const uint64_t byte = bitPosition / kBitsPerByte;
  // A position beyond the stream leaves nothing to load: every read there
  // yields zeros.
  bytePos_ = byte < size_ ? static_cast<uint32_t>(byte) : size_;
  refill();
}

// Replaces the cache, so leftover bits must be saved first. Exactly four remaining bytes take the
// loop below, which builds the same big-endian value.
void BitReader::refill() {
  if (size_ > bytePos_ && size_ - bytePos_ > kBitReaderCacheBytes) {
    const uint8_t* at = data_ + bytePos_;
    cache_ = (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
    bytePos_ += kBitReaderCacheBytes;
    cacheBits_ = static_cast<int32_t>(kBitReaderMaxWidth);
    return;
  }
  cache_ = 0;
  const uint32_t left = size_ > bytePos_ ? size_ - bytePos_ : 0;
  for (uint32_t i = 0; i < left; ++i) cache_ = (cache_ << kBitsPerByte) | data_[bytePos_++];
  cacheBits_ = static_cast<int32_t>(left * kBitsPerByte);
}

uint32_t BitReader::readBits(uint32_t n) {
  n &= 0xFFu;
  bitPos_ += n;
  // The position has moved even when the read fails, so later reads fail as well; a field only
  // partly inside the stream yields 0, not its first bits.
  if (n > kBitReaderMaxWidth || bitPos_ > uint64_t{size_} * kBitsPerByte) return 0;
  if (cacheBits_ > static_cast<int32_t>(n)) {
    cacheBits_ -= static_cast<int32_t>(n);
    return static_cast<uint32_t>((uint64_t{cache_} >> cacheBits_) & mask64(n));
  }
  // With 20 bits cached and n = 24, high takes those 20, rest is 4, and the top 4 bits of the new
  // cache go below them. An exact fit comes here too, with rest 0. The shifts use 64 bits because
  // a count can reach 32.
  const uint64_t high = uint64_t{cache_} & mask64(static_cast<uint32_t>(cacheBits_));
  const uint32_t rest = n - static_cast<uint32_t>(cacheBits_);
  refill();
  // The position check above keeps enough bits in the stream; a cache that
  // still falls short can only come from an inconsistent seek.
  if (cacheBits_ < static_cast<int32_t>(rest)) {
    cacheBits_ = 0;
    return 0;
  }
  cacheBits_ -= static_cast<int32_t>(rest);
  return static_cast<uint32_t>((((uint64_t{cache_} >> cacheBits_) & mask64(rest)) | (high << rest)) & mask64(n));
}

uint64_t BitReader::readBits64(uint32_t n) {
  if (n <= kBitReaderMaxWidth) return readBits(n);
  if (n > kBitReaderMaxWidth64) n = kBitReaderMaxWidth64;
  const uint64_t high = readBits(kBitReaderMaxWidth);
  const uint64_t low = readBits(n - kBitReaderMaxWidth);
  return (high << (n - kBitReaderMaxWidth)) | low;
}

int32_t BitReader::readSigned(uint32_t n) {
  const uint32_t v = readBits(n);
  if (n >= 1 && n < kBitReaderMaxWidth && ((v >> (n - 1)) & 1u) != 0) {
    // The top bit counts as negative: for n = 4, the bits 1110 read as 14, and 14 - 16 gives -2.
    return static_cast<int32_t>(static_cast<int64_t>(v) - (int64_t{1} << n));
  }
  return static_cast<int32_t>(v);
}

uint64_t BitReader::readVarUInt(uint32_t maxBytes) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < maxBytes; ++i) {
    // Past the end the byte is 0, whose clear continue bit stops the loop.
    const uint32_t byte = readBits(kBitsPerByte);
    value = (value << kVarGroupBits) | (byte & kVarGroupMask);
    if ((byte & kVarContinueBit) == 0) break;
  }
  return value;
}

uint16_t BitReader::readVarU16() { return static_cast<uint16_t>(readVarUInt(kVarU16MaxBytes)); }
uint32_t BitReader::readVarU32() { return static_cast<uint32_t>(readVarUInt(kVarU32MaxBytes)); }
uint64_t BitReader::readVarU64() { return readVarUInt(kVarU64MaxBytes); }

void BitReader::alignTo(uint32_t n) {
  if (n == 0) return;
  const uint32_t r = static_cast<uint32_t>(bitPos_ % n);
  if (r != 0) readBits(n - r);
}

char* BitReader::readString(BlobArena* arena) {
  const uint32_t length = readVarU16();
  auto* text = static_cast<char*>(BlobArena::alloc(arena, int64_t{length} + 1));
  if (text == nullptr) return nullptr;
  bool ended = false;
  for (uint32_t i = 0; i < length; ++i) {
    // Bytes after the first NUL are still read, so the position ends behind the whole field; their
    // places stay zero from the arena's memset.
    const char c = static_cast<char>(readBits(kBitsPerByte));
    if (c == '\0') ended = true;
    if (!ended) text[i] = c;
  }
  text[length] = '\0';
  return text;
}

float HalfToFloat(uint16_t half) {
  const uint32_t sign = (uint32_t{half} & kHalfSignBit) << kFloatSignShift;
  const uint32_t exponent = (uint32_t{half} >> kHalfExponentShift) & kHalfExponentMask;
  const uint32_t mantissa = uint32_t{half} & kHalfMantissaMask;
  uint32_t bits = 0;
  if (exponent == 0 && mantissa == 0) {
    bits = sign;
  } else if (exponent == kHalfExponentMax) {
    bits = mantissa == 0 ? (sign | kFloatInfinityBits) : kFloatQuietNanBits;
  } else if (exponent == 0) {
    const float value = static_cast<float>(mantissa) * kHalfSubnormalScale;
    return sign != 0 ? -value : value;
  } else {
    // For 1.0, which is 0x3C00, the exponent 15 is rebiased to 127.
    bits = sign | ((exponent + kHalfToFloatBias) << kFloatExponentShift) | (mantissa << kFloatMantissaShift);
  }
  float out = 0.0f;
  memcpy(&out, &bits, sizeof(out));
  return out;
}

float BitReader::readHalfFloat() { return HalfToFloat(static_cast<uint16_t>(readBits(16))); }

}  // namespace lnds
}  // namespace veld
