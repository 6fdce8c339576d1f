// A bounded reader of compact binary records (traffic and building tiles,
// building and particle overlays): little-endian integers, variable-length
// numbers and a bit mode that reads fields of 1 to 32 bits, most significant
// bit first. Every read checks the bounds first and leaves the reader as it
// was when it fails (a variable-length number keeps the bytes it read).
//
// A reader belongs to one thread.
#pragma once

#include <stdint.h>

namespace maco {

class ByteReader {
 public:
  // Longest buffer a reader addresses: positions are signed 32-bit.
  static constexpr uint32_t kMaxSize = 0x7FFFFFFFu;
  // Widest bit field.
  static constexpr int32_t kMaxBits = 32;

  // An empty reader: no buffer, size 0, position 0.
  ByteReader() = default;

  // Back to an empty reader.
  void Reset();
  // Reads `data` (not owned) of `size` bytes from position 0; size 0 for a
  // null buffer. Sizes above kMaxSize are held to it. Leaves bit mode.
  void Attach(const uint8_t* data, uint32_t size);

  bool ReadByte(uint8_t* out);
  bool ReadUInt16(uint16_t* out);
  bool ReadUInt32(uint32_t* out);
  bool ReadUInt64(uint64_t* out);
  // Advances the position by `count` when that stays inside the buffer.
  bool Skip(uint32_t count);
  // A number of one to five bytes, 7 bits each, low bits first, while the
  // top bit of a byte is set; a fifth byte adds its whole value shifted by
  // 28 (bits beyond 32 are lost) and ends the number. A missing byte fails
  // the read; the bytes before it stay consumed.
  bool ReadVarUInt(uint32_t* out);

  // Enters bit mode at the current position; false when no byte is left.
  bool BeginBits();
  // The next `count` bits (1 to 32), most significant first. False outside
  // bit mode, for a count outside 1..32 or when the bits reach beyond the
  // buffer.
  bool ReadBits(int32_t count, uint32_t* out);
  // ReadBits, sign-extended from bit count - 1.
  bool ReadSignedBits(int32_t count, int32_t* out);
  // Leaves bit mode: the position advances by the bits read, rounded up to
  // whole bytes. Nothing outside bit mode.
  void EndBits();

  const uint8_t* GetData() const { return data_; }
  uint32_t GetSize() const { return size_; }
  int32_t GetPosition() const { return pos_; }
  // Bytes between the position and the end.
  uint32_t GetRemaining() const { return size_ - static_cast<uint32_t>(pos_); }
  bool InBitMode() const { return bitPtr_ != nullptr; }
  int32_t GetBitsRead() const { return bitsRead_; }

 private:
  // True when `count` bytes are left at the position.
  bool Has(uint32_t count) const { return count <= GetRemaining(); }
  uint64_t ReadLittleEndian(int32_t bytes);

  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  int32_t pos_ = 0;
  int32_t bitsRead_ = 0;
  // Byte of the next bit read; null outside bit mode.
  const uint8_t* bitPtr_ = nullptr;
  // Bits already consumed in that byte and bits still unread in it.
  uint16_t bitShift_ = 0;
  uint16_t bitsLeft_ = 0;
};

}  // namespace maco
