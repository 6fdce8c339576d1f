// LaneBlock: a growable byte block of the geometry builder (vertex bytes,
// index bytes, vertex values) with a used size and a capacity. Grows in the
// steps its owner chooses, keeps its used bytes when it grows, and is
// trimmed once after a build. Allocated with the render engine's heap
// helpers; move-only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace lane {

class LaneBlock {
 public:
  LaneBlock() = default;
  ~LaneBlock();
  LaneBlock(const LaneBlock&) = delete;
  LaneBlock& operator=(const LaneBlock&) = delete;
  LaneBlock(LaneBlock&& other) noexcept;
  LaneBlock& operator=(LaneBlock&& other) noexcept;

  uint8_t* data() const { return data_; }
  size_t used() const { return used_; }
  size_t capacity() const { return capacity_; }
  template <typename T>
  T* as() const {
    return reinterpret_cast<T*>(data_);
  }

  // A block of `capacity` bytes holding the used bytes (zero-filled beyond
  // them with `zeroed`); nothing when `capacity` is not above the used
  // size. False when `capacity` is beyond kLaneBlockMaxBytes.
  bool Reserve(size_t capacity, bool zeroed);
  // Appends `size` bytes (`bytes` may be null: the room is left as it is);
  // the block must have room for them.
  void Append(const void* bytes, size_t size);
  void SetUsed(size_t used) { used_ = used <= capacity_ ? used : capacity_; }
  // When the capacity exceeds the used size by more than 1 % it becomes the
  // used size plus `slack`.
  void Trim(size_t slack);
  void Clear();

 private:
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
};

struct LaneElementRecord;
struct LaneFloat3;

// The per-vertex value channel of a build: the values pending for the next
// element (filled before its submission, which takes or drops them) and the
// tile's value buffer of at most kLaneMaxVertexValues floats.
class LaneVertexValues {
 public:
  // The pending values become `count` copies of `value`.
  void Fill(int32_t count, float value);
  std::vector<float>& Pending() { return pending_; }
  // Appends the running 3-d length of each point over the total, which
  // goes to `total` (at least 1e-5).
  bool FillArcLengths(const LaneFloat3* points, size_t count, float* total);
  const std::vector<float>& Pending() const { return pending_; }
  // Appends the pending values for `record` when there are as many as it
  // has vertices and the buffer has room: the record gets their start,
  // flag bit 0 and no uniform value. The pending values are emptied in
  // every case; false when nothing was attached.
  bool Attach(LaneElementRecord* record);
  // Room for `count` more values: the first buffer holds the smallest
  // power of two above `count` (at least 64), a full one doubles. False,
  // the buffer unchanged, beyond kLaneMaxVertexValues.
  bool Reserve(size_t count);
  const LaneBlock& Block() const { return block_; }
  LaneBlock TakeBlock() { return static_cast<LaneBlock&&>(block_); }

 private:
  std::vector<float> pending_;
  LaneBlock block_;
};

// The smallest total of the arc-length values.
inline constexpr float kLaneMinArcLength = 1e-5f;

// The vertex value buffer holds at most this many values, at least this
// many once it exists.
inline constexpr size_t kLaneMaxVertexValues = 1000000;
inline constexpr size_t kLaneMinVertexValues = 64;

// No block of a tile grows beyond this.
inline constexpr size_t kLaneBlockMaxBytes = size_t{1} << 31;
// The capacity-to-used ratio above which a block is trimmed.
inline constexpr double kLaneBlockTrimRatio = 1.01;

}  // namespace lane
