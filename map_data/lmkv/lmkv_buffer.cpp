/*
 * Packs two forms of a byte value, inline bytes or a heap block, into one small array that the
 * form byte tells apart. All-zero bytes are the empty inline form, so clearing the array is both
 * the initial state and the end of release. Every way of filling the buffer releases the old
 * content first.
 */
#include "map_data/lmkv/lmkv_buffer.h"

#include <stdlib.h>
#include <string.h>

#include "map_data/lmkv/lmkv_bytes.h"

namespace lmkv {

Buffer::Buffer() { memset(bytes_, 0, sizeof(bytes_)); }

Buffer::~Buffer() { release(); }

// Writes the heap form only; the caller must have released the old content, or an owned block
// would leak.
void Buffer::setHeap(void* block, uint64_t size, bool borrowed) {
  bytes_[kBufferFormOffset] = kBufferFormHeap;
  bytes_[kBufferBorrowedOffset] = borrowed ? 1 : 0;
  putLe64(bytes_ + kBufferHeapLengthOffset, size);
  putLe64(bytes_ + kBufferHeapPointerOffset, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block)));
}

void* Buffer::heapBlock() const {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(getLe64(bytes_ + kBufferHeapPointerOffset)));
}

bool Buffer::allocate(uint64_t size) {
  release();
  // release left the form byte at 0, so the inline case only needs its length: 16 bytes stay
  // inline, 17 take a block.
  if (size <= kBufferInlineCapacity) {
    bytes_[kBufferInlineLengthOffset] = static_cast<uint8_t>(size);
    return true;
  }
  // Matters where size_t is 32 bits: the cast for malloc would otherwise cut the size short.
  if (size > SIZE_MAX) return false;
  void* block = malloc(static_cast<size_t>(size));
  if (block == nullptr) return false;
  setHeap(block, size, false);
  return true;
}

bool Buffer::assign(const void* data, uint64_t size, bool borrow) {
  // The old content goes before the copy, so `data` must not point into this buffer.
  release();
  if (size == 0) return true;
  if (data == nullptr) return false;
  if (borrow) {
    setHeap(const_cast<void*>(data), size, true);
    return true;
  }
  if (!allocate(size)) return false;
  memcpy(this->data(), data, static_cast<size_t>(size));
  return true;
}

void Buffer::takeOver(Buffer& other) {
  if (&other == this) return;
  release();
  memcpy(bytes_, other.bytes_, sizeof(bytes_));
  // Without this both buffers would own the same block and free it twice.
  memset(other.bytes_, 0, sizeof(other.bytes_));
}

void Buffer::release() {
  if (isHeap() && !isBorrowed()) free(heapBlock());
  memset(bytes_, 0, sizeof(bytes_));
}

void* Buffer::detach(uint64_t* size) {
  const uint64_t n = length();
  if (size != nullptr) *size = n;
  if (n == 0) return nullptr;
  if (isHeap() && !isBorrowed()) {
    void* block = heapBlock();
    memset(bytes_, 0, sizeof(bytes_));
    return block;
  }
  void* copy = malloc(static_cast<size_t>(n));
  if (copy == nullptr) {
    if (size != nullptr) *size = 0;
    return nullptr;
  }
  memcpy(copy, data(), static_cast<size_t>(n));
  release();
  return copy;
}

uint64_t Buffer::length() const {
  if (isHeap()) return getLe64(bytes_ + kBufferHeapLengthOffset);
  return bytes_[kBufferInlineLengthOffset];
}

const uint8_t* Buffer::data() const {
  if (isHeap()) return static_cast<const uint8_t*>(heapBlock());
  return bytes_ + kBufferInlineDataOffset;
}

uint8_t* Buffer::data() {
  if (isHeap()) return static_cast<uint8_t*>(heapBlock());
  return bytes_ + kBufferInlineDataOffset;
}

}  // namespace lmkv
