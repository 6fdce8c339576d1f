/*
 * Implements two growable byte buffers on one realloc helper: Buffer, which is assigned as a
 * whole, and PBWrapperBuffer, which is appended to and can be the target of a nanopb output
 * stream. Both keep length_ below capacity_ whenever a block exists, so CString can add a
 * terminator in place without allocating. A failed allocation leaves the old contents and length
 * as they were.
 */
#include "qtk/buffer.h"

#include <pb_encode.h>
#include <stdlib.h>
#include <string.h>

namespace qtk {

namespace {

// Grows `*data` to `capacity` bytes (never shrinks). Returns false and leaves
// everything as it was when the allocation fails.
bool BufferGrowBlock(uint8_t** data, uint64_t* capacity, uint64_t new_capacity) {
  // Zero is how BufferCapacityFor reports overflow, so it counts as a failure here.
  if (new_capacity == 0) return false;
  if (*capacity >= new_capacity && *data != nullptr) return true;
  if (new_capacity > static_cast<uint64_t>(SIZE_MAX)) return false;
  // A null block makes realloc act as malloc. The result goes to a separate variable because the
  // old block stays valid, and owned, when realloc fails.
  void* block = realloc(*data, static_cast<size_t>(new_capacity));
  if (block == nullptr) return false;
  *data = static_cast<uint8_t*>(block);
  *capacity = new_capacity;
  return true;
}

const char kBufferEmptyString[] = "";

}  // namespace

// Room for n bytes and a terminator, rounded up to a multiple of 8: 0 and 7 give 8, while 8 gives
// 16. Above UINT64_MAX - 8 the sum n + 8 would wrap, so 0 is returned.
uint64_t BufferCapacityFor(uint64_t n) {
  if (n > UINT64_MAX - 8) return 0;
  return (n + 1 + 7) & ~static_cast<uint64_t>(7);
}

// ---------------------------------------------------------------------------
// Buffer

Buffer::Buffer(uint64_t initial_size) { Reserve(initial_size); }

Buffer::Buffer(const void* bytes, uint64_t count) { Assign(bytes, count); }

Buffer::~Buffer() { Clear(); }

// Makes room without touching length_. A pointer obtained earlier may be stale afterwards, because
// the block can move.
void* Buffer::Reserve(uint64_t n) {
  if (!BufferGrowBlock(&data_, &capacity_, BufferCapacityFor(n))) return nullptr;
  return data_;
}

bool Buffer::Assign(const void* bytes, uint64_t count) {
  // Empties the buffer but keeps its block for reuse.
  if (bytes == nullptr || count == 0) {
    length_ = 0;
    return true;
  }
  const uint8_t* src = static_cast<const uint8_t*>(bytes);
  // The source may lie inside this buffer's own block, which Reserve may
  // move: remember its offset.
  const bool inside = data_ != nullptr && src >= data_ && src < data_ + capacity_;
  const uint64_t offset = inside ? static_cast<uint64_t>(src - data_) : 0;
  if (inside && count > capacity_ - offset) return false;  // reads past our own block
  if (Reserve(count) == nullptr) return false;
  if (inside) src = data_ + offset;
  // The ranges can overlap when the source is in this block: assigning 3 bytes from offset 2 of
  // "abcdef" moves "cde" to the front.
  memmove(data_, src, static_cast<size_t>(count));
  length_ = count;
  return true;
}

bool Buffer::Assign(const Buffer& other) {
  if (&other == this) return true;
  const uint64_t count = other.length_;
  if (Reserve(count) == nullptr) return false;
  // An empty source may have no block at all, so its pointer is not passed to memcpy.
  if (count > 0) memcpy(data_, other.data_, static_cast<size_t>(count));
  length_ = count;
  return true;
}

// The last byte is kept for the terminator: capacity 8 allows lengths up to 7. The zero test also
// keeps capacity_ - 1 from wrapping.
bool Buffer::SetLength(uint64_t n) {
  // Without a block only the empty length is possible.
  if (n != 0 && (capacity_ == 0 || n > capacity_ - 1)) return false;
  length_ = n;
  return true;
}

const char* Buffer::CString() {
  if (data_ == nullptr) return kBufferEmptyString;
  data_[length_] = 0;
  return reinterpret_cast<const char*>(data_);
}

void Buffer::Clear() {
  free(data_);
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

// ---------------------------------------------------------------------------
// PBWrapperBuffer

PBWrapperBuffer::PBWrapperBuffer(uint64_t initial_size) {
  BufferGrowBlock(&data_, &capacity_, BufferCapacityFor(initial_size));
}

PBWrapperBuffer::~PBWrapperBuffer() { Clear(); }

// Returns the length after the call; an unchanged length means that nothing was stored.
uint64_t PBWrapperBuffer::Append(const void* bytes, int32_t count) {
  if (bytes == nullptr || count <= 0) return length_;
  const uint64_t needed = length_ + static_cast<uint64_t>(count);
  if (capacity_ < needed + 1) {
    // Doubling keeps repeated small appends cheap. With capacity 8 and length 6, adding 4 needs
    // 10, so 16 is requested and 24 allocated; adding 100 needs 106, more than 16, so 212 is
    // requested.
    const uint64_t grown = (capacity_ * 2 < needed) ? needed * 2 : capacity_ * 2;
    if (!BufferGrowBlock(&data_, &capacity_, BufferCapacityFor(grown))) return length_;
  }
  memcpy(data_ + length_, bytes, static_cast<size_t>(count));
  length_ = needed;
  return needed;
}

const char* PBWrapperBuffer::CString() {
  if (data_ == nullptr) return kBufferEmptyString;
  data_[length_] = 0;
  return reinterpret_cast<const char*>(data_);
}

void PBWrapperBuffer::Clear() {
  free(data_);
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

bool PBWrapperBuffer::WriteCallback(pb_ostream_s* stream, const uint8_t* bytes, size_t count) {
  PBWrapperBuffer* buffer = static_cast<PBWrapperBuffer*>(stream->state);
  if (buffer == nullptr) return false;
  if (count == 0) return true;
  // A write that cannot be stored whole fails the encoding instead of
  // silently dropping bytes.
  if (bytes == nullptr || count > static_cast<size_t>(INT32_MAX)) return false;
  const uint64_t before = buffer->length_;
  // Append reports failure only through an unchanged length, so the sum is compared. Returning
  // false makes nanopb stop encoding.
  return buffer->Append(bytes, static_cast<int32_t>(count)) == before + count;
}

}  // namespace qtk
