// The geometry of one indoor outline (a shop, a room, the outline of a
// floor): a flat roof at a height, vertical walls from each point's own
// height up to it, and outline lines along the top edge, in the vertex and
// 16-bit index layout that the indoor floor mesh merges.
//
// Built once on a loading thread in the order SetFillIndexes, BuildLines,
// BuildWalls, BuildWallIndexes, then handed over; no locking.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

namespace maco {

// One bit per point: bit i hides the edge from point i to point i + 1
// (mod n). Indexes at or beyond n are ignored.
class IndoorHiddenEdges {
 public:
  explicit IndoorHiddenEdges(uint32_t point_count);
  // Marks edge i hidden; false (nothing marked) for i >= n.
  bool Hide(uint32_t i);
  bool IsHidden(uint32_t i) const { return i < bits_.size() && bits_[i]; }
  uint32_t PointCount() const { return static_cast<uint32_t>(bits_.size()); }

 private:
  std::vector<bool> bits_;
};

// Box of a mesh: the maximum corner, then the minimum corner.
struct IndoorBox {
  float max[3] = {0.0f, 0.0f, 0.0f};
  float min[3] = {0.0f, 0.0f, 0.0f};
};

class IndoorBuildingMesh {
 public:
  // With n >= 1, room for 6 wall indexes and 2 line indexes per point.
  IndoorBuildingMesh(uint32_t point_count, uint64_t id);
  virtual ~IndoorBuildingMesh();
  IndoorBuildingMesh(const IndoorBuildingMesh&) = delete;
  IndoorBuildingMesh& operator=(const IndoorBuildingMesh&) = delete;

  // An independent copy whose indexes start at 0 (bases subtracted), bases
  // 0 and no group.
  virtual std::unique_ptr<IndoorBuildingMesh> Clone() const;
  // The extra points (n triples) or null.
  virtual const float* GetExtraPoints() const { return extra_points_.get(); }

  // Fill index count := 3c; copies 3c indexes.
  void SetFillIndexes(uint32_t triangle_count, const uint16_t* indexes);
  // Outline segments (b + i, b + (i + 1) mod n) of every edge that is not
  // hidden. False, writing nothing, when the indexes would not fit 16 bits,
  // the hidden-edge set is not of n points, or the mesh has no points.
  bool BuildLines(uint32_t base, const float* points, const IndoorHiddenEdges& hidden);
  // The roof vertices (the points at height h) and the wall vertices, four
  // per edge without smoothing normals (`normals` null; else n records of
  // three floats of which nx, ny are read), or in
  // strips that share a pair at every smooth point. `points` holds n (x, y,
  // z) triples. False, writing nothing, when n is not the mesh's point
  // count, an array is missing, the hidden-edge set is not of n points, a
  // coordinate or h is not finite, or the walls' texture counter (the
  // running length in units of 64) leaves the 32-bit range.
  bool BuildWalls(uint32_t n, const float* points, const IndoorHiddenEdges& hidden, const float* normals, float h);
  // Wall triangles counting from b, two per quad. A strip starts at the
  // first edge, at a hard corner and at a hidden edge (the same rule the
  // wall vertices follow); the last quad closes onto the first pair when
  // point 0 is smooth. False, writing nothing, when the indexes would not
  // fit 16 bits or n is not the mesh's point count.
  bool BuildWallIndexes(uint32_t base, uint32_t n, const float* normals, const IndoorHiddenEdges& hidden);
  // Frees the old extra points and copies n triples.
  void SetExtraPoints(const float* points, uint32_t n);

  // Whether a smoothing normal marks a hard corner.
  static bool IsHardCorner(const float* normals, uint32_t i);

  uint64_t Id() const { return id_; }
  uint32_t PointCount() const { return point_count_; }
  uint32_t SecondRegionBase() const { return second_base_; }
  uint32_t FirstRegionBase() const { return first_base_; }
  void SetBases(uint32_t second_base, uint32_t first_base) {
    second_base_ = second_base;
    first_base_ = first_base;
  }
  uint32_t VertexCount() const { return vertex_count_; }
  uint32_t SecondRegionCount() const { return second_count_; }
  uint32_t FirstRegionCount() const { return first_count_; }
  uint16_t SecondRegionStride() const { return second_stride_; }
  uint16_t FirstRegionStride() const { return first_stride_; }
  // n (x, y, z) triples.
  const float* FirstRegionVertices() const { return first_vertices_.get(); }
  // Second-region count x 7 floats.
  const float* SecondRegionVertices() const { return second_vertices_.get(); }
  uint32_t FillIndexCount() const { return fill_count_; }
  const uint16_t* FillIndexes() const { return fill_indexes_.get(); }
  uint32_t SecondIndexCount() const { return second_index_count_; }
  const uint16_t* SecondIndexes() const { return second_indexes_.get(); }
  uint32_t LineIndexCount() const { return line_count_; }
  const uint16_t* LineIndexes() const { return line_indexes_.get(); }
  const IndoorBox& Box() const { return box_; }
  float Height() const { return height_; }
  void SetParameters(int32_t first, int32_t second) {
    parameters_[0] = first;
    parameters_[1] = second;
  }
  int32_t Parameter(int32_t i) const { return parameters_[i & 1]; }
  int64_t GroupValue() const { return group_value_; }
  void SetGroupValue(int64_t value) { group_value_ = value; }
  // The trailing values the floor mesh keeps (its last source value).
  int32_t TrailingValue() const { return trailing_value_; }
  void SetTrailing(int32_t value, uint8_t flag, float number) {
    trailing_value_ = value;
    trailing_flag_ = flag;
    trailing_float_ = number;
  }
  uint8_t TrailingFlag() const { return trailing_flag_; }
  float TrailingFloat() const { return trailing_float_; }

 private:
  // Wall vertices BuildWalls makes for these inputs.
  uint32_t CountWallVertices(const IndoorHiddenEdges& hidden, const float* normals) const;
  // Whether edge i starts a new wall strip.
  static bool StartsStrip(uint32_t i, const IndoorHiddenEdges& hidden, const float* normals);

  uint64_t id_;
  uint32_t second_base_ = 0;
  uint32_t first_base_ = 0;
  uint32_t point_count_;
  uint32_t vertex_count_ = 0;
  uint32_t second_count_ = 0;
  uint32_t first_count_ = 0;
  uint16_t second_stride_ = 0;
  uint16_t first_stride_ = 0;
  std::unique_ptr<float[]> first_vertices_;
  std::unique_ptr<float[]> second_vertices_;
  uint32_t fill_count_ = 0;
  std::unique_ptr<uint16_t[]> fill_indexes_;
  uint32_t second_index_count_ = 0;
  std::unique_ptr<uint16_t[]> second_indexes_;
  uint32_t line_count_ = 0;
  std::unique_ptr<uint16_t[]> line_indexes_;
  IndoorBox box_;
  float height_ = 0.0f;
  int32_t parameters_[2] = {0, 0};
  std::vector<uint8_t> spare_;
  int64_t group_value_ = -1;
  std::unique_ptr<float[]> extra_points_;
  uint32_t extra_count_ = 0;
  int32_t trailing_value_ = 0;
  uint8_t trailing_flag_ = 0;
  float trailing_float_ = 0.0f;
};

}  // namespace maco
