/*
 * Reads integers and bit fields from a borrowed buffer, checking the remaining length before
 * touching memory. Byte reads advance the position directly. Bit reads move a separate cursor that
 * starts at the position, and the position catches up only in EndBits, so a bit section has to be
 * closed before byte reads continue behind it. Outputs are written only on success.
 */
#include "map_base/core/util/byte_reader.h"

#include <stdint.h>

namespace maco {

namespace {
constexpr int32_t kBitsPerByte = 8;
constexpr uint32_t kVarIntPayloadMask = 0x7F;
constexpr uint8_t kVarIntMoreFlag = 0x80;
constexpr int32_t kVarIntBitsPerByte = 7;
// The fifth byte of a number is taken whole.
constexpr int32_t kVarIntMaxBytes = 5;
}  // namespace

void ByteReader::Reset() { *this = ByteReader(); }

void ByteReader::Attach(const uint8_t* data, uint32_t size) {
  Reset();
  data_ = data;
  // The cap lets the signed position represent every offset up to the end.
  size_ = data != nullptr ? (size > kMaxSize ? kMaxSize : size) : 0;
}

uint64_t ByteReader::ReadLittleEndian(int32_t bytes) {
  uint64_t value = 0;
  // Widening before the shift is needed for bytes 4 to 7 of a 64-bit value. Bounds are the
  // caller's job. Bytes 0x34 0x12 give 0x1234.
  for (int32_t i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(data_[pos_ + i]) << (kBitsPerByte * i);
  pos_ += bytes;
  return value;
}

bool ByteReader::ReadByte(uint8_t* out) {
  if (out == nullptr || !Has(sizeof(uint8_t))) return false;
  *out = static_cast<uint8_t>(ReadLittleEndian(sizeof(uint8_t)));
  return true;
}

bool ByteReader::ReadUInt16(uint16_t* out) {
  if (out == nullptr || !Has(sizeof(uint16_t))) return false;
  *out = static_cast<uint16_t>(ReadLittleEndian(sizeof(uint16_t)));
  return true;
}

bool ByteReader::ReadUInt32(uint32_t* out) {
  if (out == nullptr || !Has(sizeof(uint32_t))) return false;
  *out = static_cast<uint32_t>(ReadLittleEndian(sizeof(uint32_t)));
  return true;
}

bool ByteReader::ReadUInt64(uint64_t* out) {
  if (out == nullptr || !Has(sizeof(uint64_t))) return false;
  *out = ReadLittleEndian(sizeof(uint64_t));
  return true;
}

bool ByteReader::Skip(uint32_t count) {
  if (!Has(count)) return false;
  pos_ += static_cast<int32_t>(count);
  return true;
}

bool ByteReader::ReadVarUInt(uint32_t* out) {
  if (out == nullptr) return false;
  uint32_t value = 0;
  for (int32_t i = 0; i < kVarIntMaxBytes; ++i) {
    uint8_t byte = 0;
    if (!ReadByte(&byte)) return false;
    const int32_t shift = kVarIntBitsPerByte * i;
    if (i == kVarIntMaxBytes - 1) {
      // The fifth byte is not masked, and its top bit does not ask for another byte.
      value |= static_cast<uint32_t>(byte) << shift;
      break;
    }
    // Bytes 0xAC 0x02 decode as 0x2C + (2 << 7) = 300.
    value |= (byte & kVarIntPayloadMask) << shift;
    if ((byte & kVarIntMoreFlag) == 0) break;
  }
  *out = value;
  return true;
}

bool ByteReader::BeginBits() {
  if (data_ == nullptr || !Has(1)) return false;
  // Since ReadBits leaves the position alone, a second BeginBits without EndBits starts over at
  // the same byte.
  bitPtr_ = data_ + pos_;
  bitShift_ = 0;
  bitsLeft_ = kBitsPerByte;
  bitsRead_ = 0;
  return true;
}

bool ByteReader::ReadBits(int32_t count, uint32_t* out) {
  if (out == nullptr || data_ == nullptr || bitPtr_ == nullptr || count <= 0 || count > kMaxBits) return false;
  const uint64_t offset = static_cast<uint64_t>(bitPtr_ - data_);
  // Counts the current byte even if partly read: at shift 6, five bits need (6 + 5 + 7) / 8 = 2
  // bytes.
  const uint64_t bytesNeeded = (static_cast<uint64_t>(bitShift_) + count + kBitsPerByte - 1) / kBitsPerByte;
  if (offset + bytesNeeded > size_) return false;
  // The bit count is signed 32-bit (reachable with buffers above 256 MB).
  if (bitsRead_ > INT32_MAX - count) return false;

  // The unread bits of the current byte, then whole bytes, then the top bits
  // of a byte that stays partly unread.
  uint64_t value = 0;
  int32_t wanted = count;
  const uint8_t* byte = bitPtr_;
  int32_t shift = bitShift_;
  while (wanted > 0) {
    const int32_t left = kBitsPerByte - shift;
    const uint32_t unread = static_cast<uint32_t>(*byte) & ((1u << left) - 1u);
    if (wanted < left) {
      // With byte 0xB4, shift 2 and 3 bits wanted, unread is 0x34 and the result is 0x34 >> 3 = 6.
      // The shift becomes 5.
      value = (value << wanted) | (unread >> (left - wanted));
      shift += wanted;
      wanted = 0;
    } else {
      value = (value << left) | unread;
      wanted -= left;
      ++byte;
      shift = 0;
    }
  }
  // The loop worked on local copies; the cursor is stored only once the whole field has been read.
  bitPtr_ = byte;
  bitShift_ = static_cast<uint16_t>(shift);
  bitsLeft_ = static_cast<uint16_t>(kBitsPerByte - shift);
  bitsRead_ += count;
  *out = static_cast<uint32_t>(value);
  return true;
}

bool ByteReader::ReadSignedBits(int32_t count, int32_t* out) {
  uint32_t bits = 0;
  if (out == nullptr || !ReadBits(count, &bits)) return false;
  // Four bits 1101 have bit 3 set, so the upper bits are filled and the result is -3. A full
  // 32-bit field needs no extension, and shifting by 32 would be undefined.
  if (count < kMaxBits && (bits & (1u << (count - 1))) != 0) bits |= ~((1u << count) - 1u);
  *out = static_cast<int32_t>(bits);
  return true;
}

void ByteReader::EndBits() {
  if (bitPtr_ == nullptr) return;
  // Byte reads in bit mode may have moved the position too: it never passes
  // the end.
  const uint32_t advance = (static_cast<uint32_t>(bitsRead_) + kBitsPerByte - 1) / kBitsPerByte;
  // Eleven bits read advance the position by two bytes; the five unread bits of the second are
  // dropped.
  pos_ = advance < GetRemaining() ? pos_ + static_cast<int32_t>(advance) : static_cast<int32_t>(size_);
  bitsRead_ = 0;
  bitPtr_ = nullptr;
  bitShift_ = 0;
  bitsLeft_ = 0;
}

}  // namespace maco
