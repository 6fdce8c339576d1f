// The decoded building data of one tile (shapes and the buildings standing
// on them) and the building tile record the mesh builders make from it.
#pragma once

#include <stdint.h>

#include <unordered_set>
#include <vector>

#include "map_base/buildings/chapter/building_geometry.h"
#include "render/base/ref_counted.h"

namespace maco {

// An inner ring of a footprint (a courtyard): integer points relative to
// the shape's origin, a flag byte and a round-corner bit per point as on the
// outer ring. It runs the other way round from the outer ring, so that the
// material stays on the same side of every wall and the walls along it face
// into the courtyard.
struct BuildingInnerRing {
  // x, y pairs.
  std::vector<int32_t> ring;
  std::vector<uint8_t> point_flags;
  std::vector<uint8_t> round_bits;

  uint32_t point_count() const { return static_cast<uint32_t>(ring.size() / 2); }
  bool PointFlag(uint32_t i) const { return i < point_flags.size() && point_flags[i] != 0; }
  bool RoundBit(uint32_t i) const {
    return (i >> 3) < round_bits.size() && ((round_bits[i >> 3] >> (7 - (i & 7))) & 1) != 0;
  }
};

// A footprint shape: a ring of integer points relative to its origin, a
// flag byte per point and a round-corner bit per point (most significant
// bit of each byte first); and its inner rings. The outer ring runs
// clockwise (x right, y up) so that its walls face out.
struct BuildingShape {
  uint8_t convex = 0;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  // x, y pairs.
  std::vector<int32_t> ring;
  uint32_t ring_flags = 0;
  std::vector<uint8_t> point_flags;
  std::vector<uint8_t> round_bits;
  // Courtyards: the roof leaves them open and walls stand along them too.
  std::vector<BuildingInnerRing> inner_rings;

  uint32_t point_count() const { return static_cast<uint32_t>(ring.size() / 2); }
  // The point's flag byte is non-zero (points past the list: false).
  bool PointFlag(uint32_t i) const { return i < point_flags.size() && point_flags[i] != 0; }
  // The point's round-corner bit (points past the list: false).
  bool RoundBit(uint32_t i) const {
    return (i >> 3) < round_bits.size() && ((round_bits[i >> 3] >> (7 - (i & 7))) & 1) != 0;
  }
};

// One building: which shape it stands on and how it is extruded.
struct BuildingInfo {
  uint8_t has_trim = 0;
  uint8_t has_roof = 1;
  uint8_t plain = 0;
  int32_t shape_index = 0;
  float scale = 1.0f;
  float base_height = 0.0f;
  float height = 0.0f;
  // 1 box, 2 bevel, 3 no profile but roof edge lines.
  int32_t trim_type = 0;
  float trim_param = 1.0f;
  int32_t offset_x = 0;
  int32_t offset_y = 0;
  float rotation_deg = 0.0f;
};

struct BuildingVectorData {
  std::vector<BuildingShape> shapes;
  std::vector<BuildingInfo> buildings;
  // The building id of each entry of `buildings` (empty: every entry is a
  // building of its own whose id is its index). Consecutive entries of one
  // id are the parts of one building and make one record.
  std::vector<uint64_t> ids;
  float trim_scale = 1.0f;
};

// Flag bytes of a building tile record.
inline constexpr int32_t kBuildingRecordFlagSharpRoof = 0;
inline constexpr int32_t kBuildingRecordFlagEdgeLines = 1;
inline constexpr int32_t kBuildingRecordFlagCount = 5;

// Mesh kinds of the batch meshes and their vertex counts in a record.
inline constexpr int32_t kBuildingMeshKindCount = 3;

// The CPU-side meshes of the buildings of one tile (or one group of them).
class BuildingTileRecord : public vitrel::RefCounted {
 public:
  BuildingTileRecord();
  ~BuildingTileRecord() override;

  // Widens the box by a point.
  void Widen(double x, double y, double z);
  // Fills vertex_counts from the primary geometry: kind 0 counts the
  // primitives of parts 1-3, kind 1 of part 0, kind 2 of part 4.
  void ComputeVertexCounts();

  int32_t style_id = 0;
  uint64_t id_a = 0;
  uint64_t id_b = 0;
  std::unordered_set<uint64_t> building_ids;
  // min x, y, z, max x, y, z; tile-local.
  double box[6];
  vitrel::SmartPtr<BuildingGeometry> primary;
  vitrel::SmartPtr<BuildingGeometry> secondary;
  uint32_t flags_word = 0;
  int32_t extra = 0;
  int32_t height_band = -1;
  // Written by the layer.
  uint64_t style_value = 0;
  float height = 0.0f;
  uint8_t flag_bytes[kBuildingRecordFlagCount] = {0, 0, 0, 0, 0};
  int32_t vertex_counts[kBuildingMeshKindCount] = {0, 0, 0};
};

}  // namespace maco
