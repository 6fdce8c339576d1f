// Area polygons turned into meshes: the triangulation of a polygon part
// into 16-bit indexes, a growable accumulator of vertices and indexes of
// many polygons, index rebasing onto the accumulated vertices, and the
// render geometry with one draw part made from an accumulator.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"

namespace maco {

class RenderBatch;

// A polygon as the polygon builder hands it over: ring point counts (the
// outer ring first) and their points, three floats (x, y, z) each, ring
// after ring.
class PolygonPart {
 public:
  PolygonPart() = default;
  PolygonPart(std::vector<uint32_t> ring_sizes, std::vector<float> points);
  virtual ~PolygonPart() = default;

  uint32_t RingCount() const { return static_cast<uint32_t>(ring_sizes_.size()); }
  const std::vector<uint32_t>& RingSizes() const { return ring_sizes_; }
  const std::vector<float>& Points() const { return points_; }
  // No ring with a point.
  bool IsEmpty() const;
  // More than one ring with points.
  bool HasHoles() const;

  // Triangles of the polygon with `base` added to every index: the fan over
  // the first ring when `fan` is set and the polygon has no holes (no
  // second ring with points), else ear clipping of all rings (the first
  // outer, the others holes). False (nothing handed out) when the first
  // ring has fewer than three points (fan), the clipping yields nothing,
  // the ring sizes do not match the points, or an index plus the base does
  // not fit 16 bits.
  bool Triangulate(uint32_t base, bool fan, std::unique_ptr<uint16_t[]>* indexes, uint32_t* count) const;

 private:
  std::vector<uint32_t> ring_sizes_;
  std::vector<float> points_;
};

class MeshAccumulator {
 public:
  // Vertex size in bytes: `vertex_size`, or 0 when `second` is positive.
  explicit MeshAccumulator(int32_t vertex_size, int32_t second = 0);
  virtual ~MeshAccumulator();
  MeshAccumulator(const MeshAccumulator&) = delete;
  MeshAccumulator& operator=(const MeshAccumulator&) = delete;

  // Copies `count` vertices after the current ones (nothing for null or 0);
  // the capacity grows to the next power of two at or above the bytes
  // needed. False when the byte size would not fit 32 bits.
  bool AppendVertices(const void* source, uint32_t count);
  // The same for 16-bit indexes.
  bool AppendIndexes(const uint16_t* source, uint32_t count);
  // Hands the array and its count over; the accumulator keeps nothing (a
  // second take gives null and 0).
  void TakeVertices(std::unique_ptr<uint8_t[]>* data, uint32_t* count);
  void TakeIndexes(std::unique_ptr<uint16_t[]>* data, uint32_t* count);
  // Both counts 0; the arrays are kept.
  void ClearCounts();

  uint32_t VertexSize() const { return vertex_size_; }
  uint32_t VertexCount() const { return vertex_count_; }
  uint32_t VertexCapacity() const { return vertex_capacity_; }
  const uint8_t* Vertices() const { return vertices_.get(); }
  uint32_t IndexCount() const { return index_count_; }
  uint32_t IndexCapacity() const { return index_capacity_; }
  const uint16_t* Indexes() const { return indexes_.get(); }

 private:

  uint32_t vertex_size_;
  std::unique_ptr<uint8_t[]> vertices_;
  uint32_t vertex_capacity_ = 0;
  uint32_t vertex_count_ = 0;
  std::unique_ptr<uint16_t[]> indexes_;
  uint32_t index_capacity_ = 0;
  uint32_t index_count_ = 0;
};

// The draw range of an accumulated mesh: primitive type, whether the
// geometry takes the accumulator's vertices, first vertex, first index and
// the number of index values (non-zero: the geometry takes the indexes).
struct PolygonRangeRecord {
  int32_t primitive = 0;
  int32_t vertex_switch = 0;
  uint32_t first_vertex = 0;
  uint32_t first_index = 0;
  uint32_t element_count = 0;
};

// A render geometry with the accumulator's vertices (one stream, stride the
// vertex size) and indexes (index size 2) as the record asks, and the
// record as its draw range. None when the accumulator holds neither.
vitrel::SmartPtr<RenderBatch> BuildRangeGeometry(const PolygonRangeRecord& record, MeshAccumulator* accumulator);

}  // namespace maco
