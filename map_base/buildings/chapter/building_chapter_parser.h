// The reader of a building chapter's data block: footprint shapes, style
// feature classes and their buildings with part blocks. Every building
// with a style becomes one emitted building (its parts, its tile keys and
// its heights) for the building model node; buildings without a style are
// skipped by their block lengths.
//
// Layout of the block (little-endian; VarUInt: 7 bits a byte, low group
// first, at most 5 bytes; bit sections read most significant bit first and
// advance by the whole bytes they touched):
//   u8 resolution (1..30), VarUInt shapeCount (>= 1), shapes,
//   VarUInt classCount (>= 1), classes.
//   shape: VarUInt sectionCount (== 1), VarUInt vertexCount (>= 3),
//     bits { x:r, y:r, vertexFlag:1, shapeFlag:1, deltaWidth:5 },
//     bits { (dx:w signed, dy:w signed, vertexFlag:1) x vertexCount-1 },
//     ceil(vertexCount / 8) edge bytes.
//   class: u32 category, VarUInt buildingCount, buildings.
//   building: u64 id, VarUInt shapeIndex, VarUInt height (m),
//     u16 partCount, VarUInt blockLength x partCount, part blocks.
//   part block: u8 kind (1 = part, others skipped), VarUInt shapeIndex,
//     VarUInt scale1, VarUInt scale2 (x 0.0001; ~0 means 1), VarUInt
//     offsetX, VarUInt offsetY, u16 value, VarUInt bottom (m), VarUInt
//     height (m), u8 flags (bit 0 top, bit 2 / bit 3 select), rest skipped.
//
// Outside bytes: every count is capped by the bytes left, every shape
// index is checked against the shapes read, the resolution must lie in
// 1..30, and every vertex and part offset must convert to a point of the
// world. A format error ends the reading; what was read before stays.
//
// Threads: one parser per parse job (the expansion worker).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/util/byte_reader.h"

namespace maco {

// World units per metre of building heights (2^28 / 40,075,016.686).
inline constexpr double kBuildingMetreScale = 6.698324;
inline constexpr int32_t kChapterMaxResolution = 30;
inline constexpr double kChapterScaleUnit = 0.0001;
inline constexpr double kChapterScaleZero = 0.00001;
inline constexpr uint8_t kChapterPartKind = 1;
inline constexpr uint8_t kChapterFlagTop = 0x1;
inline constexpr uint8_t kChapterFlagSelect2 = 0x4;
inline constexpr uint8_t kChapterFlagSelect3 = 0x8;
inline constexpr uint32_t kChapterLogLevelError = 64;
inline constexpr char kChapterLegoTheme[] = "f_lego";
// Caps of roofs by height: below 57 m, below 114 m, above.
inline constexpr double kChapterCapHeight1 = 57.0;
inline constexpr double kChapterCapHeight2 = 114.0;
inline constexpr float kChapterCaps[3] = {4.0f, 5.0f, 6.0f};

struct BuildingChapterShape {
  int32_t shape_flag = 0;
  int32_t origin_x = 0;  // world position of vertex 0 minus the tile origin
  int32_t origin_y = 0;
  std::vector<std::pair<int32_t, int32_t>> points;  // relative to vertex 0
  std::vector<uint8_t> edge_bytes;
  std::vector<int32_t> vertex_flags;
};

struct BuildingChapterPart {
  uint8_t top = 0;
  uint8_t kind = kChapterPartKind;
  uint8_t selection = 0;
  int32_t shape_index = 0;
  float scale2 = 1.0f;
  float scale1 = 1.0f;
  float bottom = 0.0f;
  float height = 0.0f;
  int32_t style_value = 0;
  float cap = 0.0f;
  float value = 0.0f;
  int32_t offset_x = 0;
  int32_t offset_y = 0;
  int32_t trailing = -1;
};

// What the style look-up tells about a building's style.
struct BuildingChapterStyle {
  int32_t number = 0;
  uint64_t sign = 0;
  bool part_switch = false;  // parts are selected by flag bit 2
  int32_t style_value = 0;
  float height_factor = 1.0f;
};

// The extended attributes of one feature: style keys, neighbour tiles and a
// linked value with its own neighbours.
struct BuildingFeatureAttrs {
  uint32_t main_key = 0;
  uint32_t sub_key = 0;
  std::vector<std::pair<int8_t, int8_t>> neighbours;
  uint64_t linked_value = 0;
  std::vector<std::pair<int8_t, int8_t>> linked_neighbours;
};

struct BuildingChapterBuilding {
  uint64_t id = 0;
  uint64_t linked_value = 0;
  std::set<uint64_t> tile_keys;
  BuildingChapterStyle style;
  std::vector<BuildingChapterPart> parts;  // kept parts, then the base part
  float height_scale = 0.0f;
  float height_factor = 1.0f;
  float total_height = 0.0f;
  bool group_flag = false;
};

struct BuildingChapterContext {
  uint64_t grid_key = 0;
  int32_t level = 0;
  // The tile's edges in degrees and its world origin (zoom 20).
  double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
  double origin_x = 0.0, origin_y = 0.0;
  bool keep_edge_bytes = false;
  bool group_by_sign = false;
  std::string theme;
  // Float engine parameter 23 (the parser's height factor is its inverse).
  float height_param = 1.0f;
  // The style of (feature index, category, attributes); none: skipped.
  std::function<std::optional<BuildingChapterStyle>(int32_t, uint32_t, const BuildingFeatureAttrs*)> style;
  // Extended attributes by feature index.
  const std::map<int32_t, BuildingFeatureAttrs>* attrs = nullptr;
  // Receives every building; false fails the reading.
  std::function<bool(const BuildingChapterBuilding&)> emit;
};

class BuildingChapterParser {
 public:
  explicit BuildingChapterParser(BuildingChapterContext context);

  // The whole block: shapes, then features; in grouping mode (group by sign
  // without kept edge bytes) the deferred buildings are emitted at the end.
  bool Parse(const uint8_t* data, uint32_t size);

  bool ReadShape();
  bool ReadFeature();
  bool ParseBuilding(int32_t feature_index, uint32_t category);

  const std::vector<BuildingChapterShape>& GetShapes() const { return shapes_; }
  int32_t GetResolution() const { return resolution_; }
  // Tile-local grid point to world units of zoom 20 (truncated); false, and
  // nothing written, when the point lies outside the world.
  bool ConvertPoint(double x, double y, int32_t* wx, int32_t* wy) const;
  // Roof cap of a height in world units.
  static float Cap(float height);

 private:
  void LogError(int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool SkipBuilding();
  bool EmitGroups();

  BuildingChapterContext context_;
  ByteReader reader_;
  int32_t resolution_ = 0;
  std::vector<BuildingChapterShape> shapes_;
  std::vector<std::pair<double, double>> first_points_;
  std::map<uint64_t, std::vector<BuildingChapterBuilding>> deferred_;
};

}  // namespace maco
