/*
 * Triangulates polygon parts, and gathers vertices and 16-bit indexes in two growing arrays that
 * end up in a RenderBatch. Each append enlarges its array when needed and copies the new data
 * behind what is there. BuildRangeGeometry then takes the arrays out of the accumulator, which
 * leaves it empty and ready for new appends. Capacities are kept in bytes, whereas the counts are
 * in vertices and indexes.
 */
#include "map_base/indoor/meshes/mesh_accumulator.h"

#include <string.h>

#include "map_base/core/item/render_item_contract.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/meshes/indoor_ring_triangulation.h"

namespace maco {

namespace {

// The smallest power of two at or above `n` (n >= 1); 0 past 2^31.
uint64_t NextPowerOfTwo(uint64_t n) {
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Grows `data` (capacity in bytes) to hold `needed` bytes, keeping the first
// `used` bytes. False when the capacity would not fit 32 bits.
template <typename T>
bool GrowArray(std::unique_ptr<T[]>* data, uint32_t* capacity, uint64_t used, uint64_t needed) {
  // Capacity grows to powers of two, so a run of small appends seldom reallocates: 100 bytes
  // needed gives 128, and the next 28 bytes cost nothing.
  if (needed <= *capacity) return true;
  const uint64_t grown = NextPowerOfTwo(needed);
  // The doubling runs in 64 bits, so a need of 2^31 + 1 bytes gives 2^32 and is refused here
  // instead of being stored as a capacity of 0.
  if (grown > UINT32_MAX) return false;
  // The new block is complete before the old one is replaced, and only the used bytes move over;
  // the rest stays uninitialised.
  std::unique_ptr<T[]> bigger(new T[grown / sizeof(T)]);
  if (*data && used > 0) memcpy(bigger.get(), data->get(), used);
  *data = std::move(bigger);
  *capacity = static_cast<uint32_t>(grown);
  return true;
}

}  // namespace

// --- polygon parts ---------------------------------------------------------------------

PolygonPart::PolygonPart(std::vector<uint32_t> ring_sizes, std::vector<float> points)
    : ring_sizes_(std::move(ring_sizes)), points_(std::move(points)) {}

bool PolygonPart::IsEmpty() const {
  for (uint32_t size : ring_sizes_) {
    if (size > 0) return false;
  }
  return true;
}

bool PolygonPart::HasHoles() const {
  uint32_t with_points = 0;
  for (uint32_t size : ring_sizes_) {
    if (size > 0) ++with_points;
  }
  return with_points > 1;
}

// The outputs are cleared first, so each false return leaves a null array and a count of 0. A fan
// is only a request: a part with more than one non-empty ring goes to ear clipping instead.
bool PolygonPart::Triangulate(uint32_t base, bool fan, std::unique_ptr<uint16_t[]>* indexes, uint32_t* count) const {
  *count = 0;
  indexes->reset();
  // The rings must lie within the points: every read below stays inside.
  uint64_t total = 0;
  for (uint32_t size : ring_sizes_) total += size;
  if (ring_sizes_.empty() || total * kIndoorFloatsPerPoint3D > points_.size()) return false;

  if (fan && !HasHoles()) {
    const uint32_t n = ring_sizes_[0];
    if (n <= 2) return false;
    if (uint64_t{base} + n - 1 > kIndoorMaxIndex16) return false;
    const uint32_t out_count = (n - 2) * kIndexesPerTriangle;
    std::unique_ptr<uint16_t[]> out(new uint16_t[out_count]);
    // For n = 4 and base 10 this gives (10, 11, 12) and (10, 12, 13). The winding is the reverse
    // of TriangulateIndoorFan, so the two cannot be swapped without flipping the faces.
    for (uint32_t i = 0; i + 2 < n; ++i) {
      out[i * 3] = static_cast<uint16_t>(base);
      out[i * 3 + 1] = static_cast<uint16_t>(base + i + 1);
      out[i * 3 + 2] = static_cast<uint16_t>(base + i + 2);
    }
    *indexes = std::move(out);
    *count = out_count;
    return true;
  }

  // 65536 points are still allowed, as their indexes run from 0 to 65535. Whether they also fit
  // with the base added is settled by RebaseIndexes below.
  if (total > kIndoorMaxIndex16 + 1 || base > kIndoorMaxIndex16) return false;
  std::vector<const float*> rings(ring_sizes_.size());
  // The rings lie back to back and the position counts floats, not points: sizes 4 and 3 start at
  // 0 and 12.
  size_t at = 0;
  for (size_t r = 0; r < ring_sizes_.size(); ++r) {
    rings[r] = points_.data() + at;
    at += static_cast<size_t>(ring_sizes_[r]) * kIndoorFloatsPerPoint3D;
  }
  std::vector<uint16_t> triangles;
  if (!TriangulateRings3f(rings.data(), ring_sizes_.data(), static_cast<uint32_t>(rings.size()), &triangles)) {
    return false;
  }
  if (!RebaseIndexes(triangles.data(), static_cast<uint32_t>(triangles.size()), static_cast<int32_t>(base))) {
    return false;
  }
  std::unique_ptr<uint16_t[]> out(new uint16_t[triangles.size()]);
  memcpy(out.get(), triangles.data(), triangles.size() * sizeof(uint16_t));
  *indexes = std::move(out);
  *count = static_cast<uint32_t>(triangles.size());
  return true;
}

// --- accumulator -----------------------------------------------------------------------

MeshAccumulator::MeshAccumulator(int32_t vertex_size, int32_t second)
    : vertex_size_(second > 0 || vertex_size < 0 ? 0 : static_cast<uint32_t>(vertex_size)) {}

MeshAccumulator::~MeshAccumulator() {
  vertices_.reset();
  indexes_.reset();
  vertex_capacity_ = 0;
  index_capacity_ = 0;
}

// A null source or a count of 0 succeeds without any change. When growing fails, the vertices
// collected so far and their count stay as they were.
bool MeshAccumulator::AppendVertices(const void* source, uint32_t count) {
  if (source == nullptr || count == 0) return true;
  const uint64_t used = uint64_t{vertex_count_} * vertex_size_;
  const uint64_t needed = used + uint64_t{count} * vertex_size_;
  if (!GrowArray(&vertices_, &vertex_capacity_, used, needed)) return false;
  // With a vertex size of 0 no bytes are stored and only the count rises.
  if (needed > used) memcpy(vertices_.get() + used, source, static_cast<size_t>(needed - used));
  vertex_count_ += count;
  return true;
}

bool MeshAccumulator::AppendIndexes(const uint16_t* source, uint32_t count) {
  if (source == nullptr || count == 0) return true;
  const uint64_t used = uint64_t{index_count_} * sizeof(uint16_t);
  const uint64_t needed = used + uint64_t{count} * sizeof(uint16_t);
  if (!GrowArray(&indexes_, &index_capacity_, used, needed)) return false;
  // The offset here is in indexes because the array is typed, while the sizes above are in bytes.
  memcpy(indexes_.get() + index_count_, source, static_cast<size_t>(count) * sizeof(uint16_t));
  index_count_ += count;
  return true;
}

void MeshAccumulator::TakeVertices(std::unique_ptr<uint8_t[]>* data, uint32_t* count) {
  *data = std::move(vertices_);
  *count = vertex_count_;
  vertices_.reset();
  // The capacity must drop to 0 together with the array. Otherwise the next append would see
  // enough room, skip the allocation and write through a null pointer.
  vertex_capacity_ = 0;
  vertex_count_ = 0;
}

void MeshAccumulator::TakeIndexes(std::unique_ptr<uint16_t[]>* data, uint32_t* count) {
  *data = std::move(indexes_);
  *count = index_count_;
  indexes_.reset();
  index_capacity_ = 0;
  index_count_ = 0;
}

// Unlike the Take methods this keeps both arrays and their capacities, so the next round
// overwrites the same memory without allocating.
void MeshAccumulator::ClearCounts() {
  vertex_count_ = 0;
  index_count_ = 0;
}

// --- range geometry --------------------------------------------------------------------

vitrel::SmartPtr<RenderBatch> BuildRangeGeometry(const PolygonRangeRecord& record, MeshAccumulator* accumulator) {
  // An accumulator with vertices but no indexes, or the reverse, still produces a geometry; only
  // one with neither gives null.
  if (accumulator == nullptr || (accumulator->VertexCount() == 0 && accumulator->IndexCount() == 0)) {
    return vitrel::SmartPtr<RenderBatch>();
  }
  vitrel::SmartPtr<RenderBatch> geometry = vitrel::MakeSmart<RenderBatch>();
  // The record decides what is handed over. With a switch of 0 the vertices stay in the
  // accumulator, and the same holds for the indexes when the element count is 0.
  if (record.vertex_switch != 0) {
    const uint32_t vertex_size = accumulator->VertexSize();
    std::unique_ptr<uint8_t[]> vertices;
    uint32_t count = 0;
    accumulator->TakeVertices(&vertices, &count);
    geometry->ResizeStreams(1);
    geometry->SetOwnedStream(0, std::move(vertices), count * vertex_size, vertex_size, 0);
  }
  if (record.element_count != 0) {
    std::unique_ptr<uint16_t[]> indexes;
    uint32_t count = 0;
    accumulator->TakeIndexes(&indexes, &count);
    // The extra byte keeps the array from having length 0 when no index was collected; the size
    // passed on covers the indexes alone.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(count) * sizeof(uint16_t) + 1]);
    if (count > 0) memcpy(bytes.get(), indexes.get(), static_cast<size_t>(count) * sizeof(uint16_t));
    geometry->SetIndexData(std::move(bytes), count * sizeof(uint16_t), kIndoorIndexSize, count);
  }
  // The range is copied from the record, not derived from the counts taken above, so its first
  // index and element count must refer to the indexes as they were accumulated.
  geometry->ranges.push_back({record.primitive, record.first_index, record.element_count});
  return geometry;
}

}  // namespace maco
