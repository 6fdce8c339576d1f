// The value buffer of the lmkv store: 18 packed bytes that hold up to 16
// data bytes inline, or the length and address of a heap block that the
// buffer either owns (allocated with malloc, freed with free) or borrows.
//
//   offset  inline form          heap form
//   0       0                    1
//   1       length 0..16         1 = borrowed, 0 = owned
//   2..9    first 8 data bytes   length, unsigned 64-bit little-endian
//   10..17  last 8 data bytes    block address, 64-bit little-endian
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_data/lmkv/lmkv_constants.h"

namespace lmkv {

class Buffer {
 public:
  Buffer();
  // Releases the content (frees an owned heap block).
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Room for `size` bytes: inline up to 16, else a new owned heap block.
  // False (the buffer left empty) when the block cannot be allocated.
  bool allocate(uint64_t size);
  // Copies `size` bytes (inline up to 16, else into a new owned block); with
  // `borrow` keeps `data` itself in heap form, marked borrowed, whatever the
  // size. False when a copy cannot be allocated or `data` is null with a
  // non-zero size (the buffer is then empty).
  bool assign(const void* data, uint64_t size, bool borrow);
  // Releases this buffer's content and takes over `other`'s; `other` is left
  // empty.
  void takeOver(Buffer& other);
  // Frees an owned heap block; the buffer becomes empty and inline.
  void release();
  // Hands the bytes to the caller as a malloc'ed block that the caller frees
  // (a copy when the bytes are inline or borrowed); the buffer becomes
  // empty. Null for an empty buffer or when a copy cannot be allocated (the
  // buffer then keeps its content).
  void* detach(uint64_t* size);

  uint64_t length() const;
  bool empty() const { return length() == 0; }
  const uint8_t* data() const;
  uint8_t* data();
  bool isHeap() const { return bytes_[kBufferFormOffset] == kBufferFormHeap; }
  bool isBorrowed() const { return isHeap() && bytes_[kBufferBorrowedOffset] != 0; }

 private:
  void setHeap(void* block, uint64_t size, bool borrowed);
  void* heapBlock() const;

  uint8_t bytes_[kBufferBytes];
};

static_assert(sizeof(Buffer) == kBufferBytes, "lmkv::Buffer is 18 packed bytes");

}  // namespace lmkv
