// Read views over the tables of a lane tile: a view holds one table pointer
// (or none) and never owns the buffer. A view without a table reads 0,
// false, null or a zero record; an absent field reads its default; an
// element index at or beyond a vector's length reads as absent. Reads
// allocate nothing and copy no strings or vectors. The buffers they read
// are verified when they reach a LaneTileData.
#pragma once

#include <stdint.h>

#include "map_lane/data/lane_tile_generated.h"

namespace lane {

template <typename T>
class LaneTableView {
 public:
  explicit LaneTableView(const T* table = nullptr) : table_(table) {}
  const T* table() const { return table_; }
  bool has() const { return table_ != nullptr; }
  // A field through its generated accessor, or `none` without a table.
  template <typename F, typename R>
  R read(F field, R none) const {
    return table_ != nullptr ? static_cast<R>((table_->*field)()) : none;
  }

 private:
  const T* table_;
};

template <typename V>
uint32_t VectorLength(const V* vector) {
  return vector != nullptr ? vector->size() : 0;
}

// Element i of a vector of tables: null when absent or out of range.
template <typename T>
const T* TableAt(const flatbuffers::Vector<flatbuffers::Offset<T>>* vector, uint32_t i) {
  return vector != nullptr && i < vector->size() ? vector->Get(i) : nullptr;
}

// Element i of a vector of scalars: 0 when absent or out of range.
template <typename T>
T ScalarAt(const flatbuffers::Vector<T>* vector, uint32_t i) {
  return vector != nullptr && i < vector->size() ? vector->Get(i) : T{};
}

// Element i of a vector of structs, copied: a zero record when absent or
// out of range.
template <typename S>
S StructAt(const flatbuffers::Vector<const S*>* vector, uint32_t i) {
  return vector != nullptr && i < vector->size() ? *vector->Get(i) : S{};
}

struct LaneVec3 {
  double x = 0, y = 0, z = 0;
};

inline LaneVec3 Vec3Of(const fb::LaneVec3d* v) { return v != nullptr ? LaneVec3{v->x(), v->y(), v->z()} : LaneVec3{}; }

inline LaneVec3 PointAt(const fb::LanePolyline* line, uint32_t i) {
  const fb::LaneVec3d* v =
      line != nullptr && line->points() != nullptr && i < line->points()->size() ? line->points()->Get(i) : nullptr;
  return Vec3Of(v);
}

// The 16-byte record of a LaneRangeSpec: the low byte of kind, then the two
// fractions and the value bit for bit.
struct LaneRangeSpecRecord {
  uint8_t kind = 0;
  float startFraction = 0;
  float endFraction = 0;
  uint32_t value = 0;
};

inline LaneRangeSpecRecord RangeSpecOf(const fb::LaneRangeSpec* spec) {
  if (spec == nullptr) return {};
  return {static_cast<uint8_t>(spec->kind()), spec->startFraction(), spec->endFraction(), spec->value()};
}

// RoadAttributeBits: without a table the fields read 11, 23, -1 for fields
// 0, 1 and 3 and 0 for the others; with one, absent fields read their
// defaults.
class RoadAttributeBitsView {
 public:
  static constexpr int32_t kNoTableBits0to3 = 11;
  static constexpr int32_t kNoTableBits4to8 = 23;
  static constexpr int32_t kNoTableBits11to13 = -1;

  explicit RoadAttributeBitsView(const fb::RoadAttributeBits* table) : view_(table) {}
  int32_t bits0to3() const { return view_.read(&fb::RoadAttributeBits::bits0to3, kNoTableBits0to3); }
  int32_t bits4to8() const { return view_.read(&fb::RoadAttributeBits::bits4to8, kNoTableBits4to8); }
  int32_t bits9to10() const { return view_.read(&fb::RoadAttributeBits::bits9to10, 0); }
  int32_t bits11to13() const { return view_.read(&fb::RoadAttributeBits::bits11to13, kNoTableBits11to13); }
  int32_t bits14to16() const { return view_.read(&fb::RoadAttributeBits::bits14to16, 0); }
  int32_t bits17to19() const { return view_.read(&fb::RoadAttributeBits::bits17to19, 0); }
  uint32_t value() const { return view_.read(&fb::RoadAttributeBits::value, 0u); }

 private:
  LaneTableView<fb::RoadAttributeBits> view_;
};

}  // namespace lane
