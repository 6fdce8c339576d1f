#include "qtk/codec/data_block.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "qtk/codec/codec_log.h"

namespace vitrel {

namespace {

// Bytes allocated for a block of `n` bytes: n rounded down to a multiple of 4,
// plus 4, so that the terminating 0 at index n always fits. False when the
// sum is not representable.
bool DataBlockAllocationSize(uint32_t n, size_t* out) {
  size_t rounded = static_cast<size_t>(n & ~3u);
  if (rounded > SIZE_MAX - 4) return false;
  *out = rounded + 4;
  return true;
}

}  // namespace

DataBlock::DataBlock(const DataBlock& other) : mode_(kDataBlockCopy) {
  if (other.data_ != nullptr && other.size_ != 0) AttachCopy(other.data_, other.size_);
}

void DataBlock::Release() {
  if (OwnsStorage(mode_)) free(data_);
  data_ = nullptr;
  size_ = 0;
}

bool DataBlock::Assign(void*& source, uint32_t& length) {
  switch (mode_) {
    case kDataBlockBorrow:
    case kDataBlockTakeOver:
      // A block that took over bytes before must not lose them.
      if (data_ != source) Release();
      data_ = source;
      size_ = source != nullptr ? length : 0;
      if (mode_ == kDataBlockTakeOver) {
        source = nullptr;
        length = 0;
      }
      return true;
    case kDataBlockCopy:
      return AttachCopy(source, length);
    default:
      return false;
  }
}

bool DataBlock::Resize(uint32_t n) {
  if (!OwnsStorage(mode_) || n == 0) return false;
  size_t bytes = 0;
  if (!DataBlockAllocationSize(n, &bytes)) return false;
  void* grown = realloc(data_, bytes);
  if (grown == nullptr) CODEC_FATAL("DataBlock resize to %u bytes failed", n);
  data_ = grown;
  static_cast<uint8_t*>(data_)[n] = 0;
  size_ = n;
  return true;
}

bool DataBlock::AttachCopy(const void* source, uint32_t length) {
  if (source == nullptr || length == 0) return false;
  size_t bytes = 0;
  if (!DataBlockAllocationSize(length, &bytes)) return false;
  void* copy = malloc(bytes);
  if (copy == nullptr) CODEC_FATAL("DataBlock copy of %u bytes failed", length);
  memcpy(copy, source, length);
  static_cast<uint8_t*>(copy)[length] = 0;
  // The source may lie inside the old storage: free it only after the copy.
  Release();
  data_ = copy;
  size_ = length;
  return true;
}

bool DataBlock::Attach(void* data, uint32_t length) {
  if (mode_ == kDataBlockCopy) {
    if (AttachCopy(data, length)) return true;
    Release();
    return false;
  }
  Release();
  return Assign(data, length);
}

bool DataBlock::SetData(void* data, uint32_t length, int32_t mode) {
  if (mode != mode_) {
    // Storage of the old mode is freed by the old mode's rule.
    Release();
    mode_ = mode;
  }
  return Attach(data, length);
}

}  // namespace vitrel
