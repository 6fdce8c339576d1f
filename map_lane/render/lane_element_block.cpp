/*
 * Manages the memory of growable byte blocks and, on top of one, the per-vertex values of a build.
 * Values are first collected as pending; Attach then checks them against a record, makes room with
 * Reserve and appends them to the block. Reserve and Trim move the bytes to new memory, so
 * pointers taken from data() before them must not be used afterwards.
 */
#include "map_lane/render/lane_element_block.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "map_lane/render/lane_element_records.h"
#include "render/base/memory.h"

namespace lane {

LaneBlock::~LaneBlock() { vitrel::MemFree(data_); }

// The source is left empty, so its destructor does not free the memory that moved here.
LaneBlock::LaneBlock(LaneBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

LaneBlock& LaneBlock::operator=(LaneBlock&& other) noexcept {
  // Without this test a self-move would free the block's own bytes.
  if (this != &other) {
    vitrel::MemFree(data_);
    data_ = std::exchange(other.data_, nullptr);
    used_ = std::exchange(other.used_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool LaneBlock::Reserve(size_t capacity, bool zeroed) {
  if (capacity <= capacity_) return true;
  if (capacity > kLaneBlockMaxBytes) return false;
  auto* block = static_cast<uint8_t*>(zeroed ? vitrel::MemCalloc(capacity) : vitrel::MemAlloc(capacity));
  vitrel::MemCopy(block, data_, used_);
  vitrel::MemFree(data_);
  data_ = block;
  capacity_ = capacity;
  return true;
}

void LaneBlock::Append(const void* bytes, size_t size) {
  // An append that does not fit is dropped whole and without notice, so callers reserve first.
  if (size == 0 || used_ + size > capacity_) return;
  if (bytes != nullptr) vitrel::MemCopy(data_ + used_, bytes, size);
  used_ += size;
}

void LaneBlock::Trim(size_t slack) {
  if (data_ == nullptr) return;
  // An empty block skips the ratio, which would divide by zero, and shrinks to the slack alone.
  if (used_ != 0 && static_cast<double>(capacity_) / static_cast<double>(used_) <= kLaneBlockTrimRatio) return;
  const size_t size = used_ + slack;
  // With 1000 of 1024 bytes used, a slack of 16 gives 1016 and a new block; a slack of 24 gives
  // 1024 and nothing changes.
  if (size >= capacity_) return;
  auto* block = static_cast<uint8_t*>(vitrel::MemAlloc(size));
  vitrel::MemCopy(block, data_, used_);
  vitrel::MemFree(data_);
  data_ = block;
  capacity_ = size;
}

void LaneBlock::Clear() {
  vitrel::MemFree(data_);
  data_ = nullptr;
  used_ = 0;
  capacity_ = 0;
}

namespace {

// Strictly above: 63 gives 64, but 64 gives 128.
size_t SmallestPowerOfTwoAbove(size_t value) {
  size_t power = 1;
  while (power <= value) power <<= 1;
  return power;
}

}  // namespace

void LaneVertexValues::Fill(int32_t count, float value) {
  pending_.assign(static_cast<size_t>(std::max(count, 0)), value);
}

bool LaneVertexValues::Attach(LaneElementRecord* record) {
  const size_t count = pending_.size();
  if (record == nullptr || count == 0 || count != record->vertexCount || !Reserve(count)) {
    pending_.clear();
    return false;
  }
  record->uniformValue = kLaneNoUniformValue;
  record->flags |= kLaneElemVertexValues;
  // The start counts floats, not bytes, and is read before the append moves the used size: 256
  // used bytes give start 64.
  record->valueStart = static_cast<uint32_t>(block_.used() / sizeof(float));
  block_.Append(pending_.data(), count * sizeof(float));
  pending_.clear();
  return true;
}

bool LaneVertexValues::Reserve(size_t count) {
  if (block_.data() != nullptr) {
    const size_t needed = block_.used() / sizeof(float) + count;
    size_t capacity = block_.capacity() / sizeof(float);
    if (capacity >= needed) return true;
    // Capping the goal ends the doubling even for huge requests; the next test then refuses them.
    const size_t goal = std::min(needed, kLaneMaxVertexValues);
    while (capacity < goal) capacity *= 2;
    if (capacity < needed) return false;
    return block_.Reserve(capacity * sizeof(float), false);
  }
  const size_t power = SmallestPowerOfTwoAbove(count);
  if (power > kLaneMaxVertexValues) return false;
  return block_.Reserve(std::max(power, kLaneMinVertexValues) * sizeof(float), false);
}

// Only the values added here are divided, so earlier pending ones stay. Points at (0,0,0), (3,4,0)
// and (3,4,5) have lengths 0, 5, 10 and give 0, 0.5, 1 with total 10. If all points coincide, the
// minimum total avoids a division by zero and the values are 0.
bool LaneVertexValues::FillArcLengths(const LaneFloat3* points, size_t count, float* total) {
  std::vector<float>& pending = pending_;
  const size_t start = pending.size();
  double length = 0.0;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      const double dx = static_cast<double>(points[i].x) - points[i - 1].x;
      const double dy = static_cast<double>(points[i].y) - points[i - 1].y;
      const double dz = static_cast<double>(points[i].z) - points[i - 1].z;
      length += sqrt(dx * dx + dy * dy + dz * dz);
    }
    pending.push_back(static_cast<float>(length));
  }
  const float whole = std::max(static_cast<float>(length), kLaneMinArcLength);
  for (size_t i = start; i < pending.size(); ++i) pending[i] /= whole;
  if (total != nullptr) *total = whole;
  return true;
}

}  // namespace lane
