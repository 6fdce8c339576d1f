// Growable byte buffers. Both keep one spare byte beyond the data so that the
// contents can be NUL-terminated. Capacity rule: to make room for n bytes the
// block becomes n + 1 rounded up to a multiple of 8; blocks never shrink.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct pb_ostream_s;

namespace qtk {

// Block size the capacity rule gives for n bytes of data ((n + 1) rounded up
// to a multiple of 8); 0 when that does not fit in 64 bits.
uint64_t BufferCapacityFor(uint64_t n);

class Buffer {
 public:
  // Empty buffer with room for `initial_size` bytes (0 still allocates 8).
  explicit Buffer(uint64_t initial_size = 0);
  // Buffer holding a copy of `count` bytes (see Assign).
  Buffer(const void* bytes, uint64_t count);
  virtual ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Makes room for n bytes. Returns the block, or null when the allocation
  // failed (the buffer is then unchanged).
  void* Reserve(uint64_t n);
  // Replaces the contents. Null bytes or a count of 0 empty the buffer
  // without touching the block. Returns false when no room could be made
  // (contents unchanged).
  bool Assign(const void* bytes, uint64_t count);
  bool Assign(const Buffer& other);

  uint8_t* Data() const { return data_; }
  uint64_t Size() const { return length_; }
  uint64_t Capacity() const { return capacity_; }

  // Sets the length when n <= capacity - 1; otherwise returns false and
  // changes nothing. Never grows: reserve first, then write into Data().
  bool SetLength(uint64_t n);
  // Writes a NUL after the bytes and returns the data; "" when no block.
  const char* CString();
  // Frees the block; data null, capacity and length 0.
  void Clear();

 private:
  uint8_t* data_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t length_ = 0;
};

// Append-only buffer behind the output streams of the protobuf encoder.
class PBWrapperBuffer {
 public:
  explicit PBWrapperBuffer(uint64_t initial_size = 0);
  virtual ~PBWrapperBuffer();
  PBWrapperBuffer(const PBWrapperBuffer&) = delete;
  PBWrapperBuffer& operator=(const PBWrapperBuffer&) = delete;

  // Appends `count` bytes, doubling the capacity as needed. Returns the new
  // length; null bytes or count <= 0 return the length unchanged, and so
  // does a failed allocation (nothing copied).
  uint64_t Append(const void* bytes, int32_t count);

  uint8_t* Data() const { return data_; }
  uint64_t Size() const { return length_; }
  uint64_t Capacity() const { return capacity_; }
  // Writes a NUL after the bytes and returns the data; "" when no block.
  const char* CString();
  void Clear();

  // Output-stream callback for nanopb (pb_ostream_t::callback): the stream's
  // state points at the PBWrapperBuffer. Appends the bytes; returns true.
  static bool WriteCallback(pb_ostream_s* stream, const uint8_t* bytes, size_t count);

 private:
  uint8_t* data_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t length_ = 0;
};

}  // namespace qtk
