// A growable byte buffer for packed MessagePack records and the packer that
// writes headers into it.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vitrel {

class MsgPackBuffer {
 public:
  // Capacity a new buffer starts with, and the first step of growth.
  static constexpr size_t kInitialCapacity = 256;
  // Up to this capacity growth doubles; above it, it adds kLargeStep.
  static constexpr size_t kDoublingLimit = 2u * 1024 * 1024;
  static constexpr size_t kLargeStep = 1024 * 1024;

  // Allocates the initial capacity from the C allocator; a failed allocation
  // stops the process.
  MsgPackBuffer();
  ~MsgPackBuffer();
  MsgPackBuffer(const MsgPackBuffer&) = delete;
  MsgPackBuffer& operator=(const MsgPackBuffer&) = delete;

  // Copies `length` bytes to the end. When they do not fit, the capacity
  // doubles (from 256 when there is none) until they fit, or grows in steps
  // of 1 MiB once it is above 2 MiB, and the storage is reallocated; a failed
  // reallocation stops the process. False, with the buffer unchanged, for
  // null bytes with a non-zero length and for a size that is not
  // representable. Appending 0 bytes does nothing.
  bool Append(const void* bytes, size_t length);

  // Hands the bytes (C allocator, or null when there are none) and their
  // count to the caller, who frees them; the buffer is left empty without
  // storage (size and capacity 0) and grows again on the next Append.
  uint8_t* Detach(size_t* size);

  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }
  size_t capacity() const { return capacity_; }

 private:
  size_t size_ = 0;
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
};

class MsgPackPacker {
 public:
  // Packs into `buffer`, which must outlive the packer.
  explicit MsgPackPacker(MsgPackBuffer* buffer) : buffer_(buffer) {}

  // Appends an array header for `count` elements: 0x90 | count up to 15,
  // 0xDC and a big-endian 16-bit count up to 65,535, else 0xDD and a
  // big-endian 32-bit count. False without a buffer or when the append fails.
  bool PackArray(uint32_t count);

 private:
  MsgPackBuffer* buffer_;
};

}  // namespace vitrel
