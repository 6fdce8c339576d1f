#include "telemetry/opt/opt_record.h"

#include <string.h>

#include <atomic>

#include "app/app_clock.h"

namespace opt {

namespace {
std::atomic<uint32_t> gRecordSequence{0};
}  // namespace

OptHeapBlock allocateOptBlock(size_t size) { return OptHeapBlock(static_cast<uint8_t*>(malloc(size > 0 ? size : 1))); }

bool IOptRecordBuffer::reserve(uint32_t size) {
  heap_.reset();
  capacity_ = kInlineStorageSize;
  offset_ = 0;
  length_ = 0;
  if (size > kInlineStorageSize) {
    heap_ = allocateOptBlock(size);
    if (heap_ == nullptr) return false;
    capacity_ = size;
  }
  length_ = size;
  return true;
}

void IOptRecordBuffer::adopt(OptHeapBlock& block, uint32_t offset, uint32_t length) {
  if (length > kInlineStorageSize) {
    heap_ = std::move(block);
    capacity_ = offset + length;
    offset_ = offset;
  } else {
    // The bytes may lie in this buffer's own storage: move, not copy.
    if (length > 0) memmove(storage(), block.get() + offset, length);
    offset_ = 0;
  }
  length_ = length;
}

bool IOptRecordBuffer::setRange(uint32_t offset, uint32_t length) {
  if (offset > capacity_ || length > capacity_ - offset) return false;
  offset_ = offset;
  length_ = length;
  return true;
}

void IOptRecordBuffer::compact() {
  if (offset_ == 0) return;
  uint8_t* base = storage();
  for (uint32_t i = 0; i < length_; ++i) base[i] = base[offset_ + i];
  offset_ = 0;
}

uint32_t IOptRecord::nextSequence() { return gRecordSequence.fetch_add(1, std::memory_order_relaxed); }

int64_t IOptRecord::currentTimeMs() { return orvo_app::AppWallClockMicros() / 1000; }

}  // namespace opt
