// Operation records: one event business code reports, a payload of bytes
// with a time stamp, an 8-bit main and sub type and an optional extra value.
// The payload lives in a record buffer: a byte range inside a 128-byte
// inline area or a heap block the buffer owns.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "telemetry/opt/opt_constants.h"

namespace opt {

// A heap block of the C allocator (builders hand theirs to record buffers).
struct FreeBlock {
  void operator()(uint8_t* block) const { free(block); }
};
using OptHeapBlock = std::unique_ptr<uint8_t, FreeBlock>;
// A new block of `size` bytes; empty when none can be had.
OptHeapBlock allocateOptBlock(size_t size);

class IOptRecordBuffer {
 public:
  IOptRecordBuffer() = default;
  ~IOptRecordBuffer() = default;
  IOptRecordBuffer(const IOptRecordBuffer&) = delete;
  IOptRecordBuffer& operator=(const IOptRecordBuffer&) = delete;

  // Frees an owned heap block; `size` bytes of storage (a new heap block
  // above 128 bytes, else the inline area), offset 0, length `size`,
  // contents undefined. False (and an empty range) when no block can be had.
  bool reserve(uint32_t size);
  // Gives the buffer the `length` bytes at `block` + `offset`: above 128
  // bytes it takes `block` (which must hold them) and keeps the offset,
  // else it copies the bytes into its storage at offset 0 and `block` stays
  // with the caller.
  void adopt(OptHeapBlock& block, uint32_t offset, uint32_t length);
  uint8_t* data() { return storage() + offset_; }
  const uint8_t* data() const { return storage() + offset_; }
  uint32_t size() const { return length_; }
  // Narrows the range to `length` bytes at `offset` of the storage; false
  // (nothing changes) when that lies outside it.
  bool setRange(uint32_t offset, uint32_t length);
  // Moves the range to the start of the storage.
  void compact();

 private:
  uint8_t* storage() { return heap_ != nullptr ? heap_.get() : inline_; }
  const uint8_t* storage() const { return heap_ != nullptr ? heap_.get() : inline_; }

  uint8_t inline_[kInlineStorageSize];
  OptHeapBlock heap_;
  uint32_t capacity_ = kInlineStorageSize;
  uint32_t offset_ = 0;
  uint32_t length_ = 0;
};

class IOptRecord {
 public:
  IOptRecordBuffer* getBuffer() { return &payload_; }
  const IOptRecordBuffer* getBuffer() const { return &payload_; }
  void setTime(uint64_t time) { time_ = time; }
  uint64_t getTime() const { return time_; }
  void setMainType(uint8_t type) { mainType_ = type; }
  uint8_t getMainType() const { return mainType_; }
  void setSubType(uint8_t type) { subType_ = type; }
  uint8_t getSubType() const { return subType_; }
  void setExtra(uint32_t extra) { extra_ = extra; }
  uint32_t getExtra() const { return extra_; }
  // A process-wide counter's value before its atomic increment (0 first).
  static uint32_t nextSequence();
  // Wall-clock milliseconds (the host's clock when it installed one).
  static int64_t currentTimeMs();

 private:
  uint64_t time_ = 0;
  uint8_t mainType_ = 0;
  uint8_t subType_ = 0;
  uint32_t extra_ = 0;
  IOptRecordBuffer payload_;
};

}  // namespace opt
