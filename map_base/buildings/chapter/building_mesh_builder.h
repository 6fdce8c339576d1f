// The building mesh builders: extruded footprints with walls, roofs, trims
// and edge lines, written as CPU-side geometry into building tile records.
//
// For each building of a tile the builder prepares the outline (cleaned,
// scaled, rotated, corners marked for rounding replaced by short arcs,
// sharp corners doubled, walls cut into strips at sharp corners), then
// sweeps the trim profile, builds the roof (fan for convex shapes, ear
// clipping otherwise, with the footprint's inner rings as holes) and the
// walls (along the inner rings too, facing into the courtyards). Vertex data of each mesh part is one
// block in planar order (all positions, then all normals, then the other
// attributes); indexes are 32-bit.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/buildings/batch/building_tile_data.h"
#include "map_base/buildings/chapter/building_geometry.h"
#include "map_base/buildings/chapter/building_trim.h"
#include "map_base/core/util/earcut.h"

namespace maco {

// Tolerances of the outline steps.
inline constexpr float kBuildingSamePointTolerance = 1e-5f;
inline constexpr float kBuildingZeroDirection = 1e-4f;
inline constexpr float kBuildingCornerTolerance = 0.0003f;
inline constexpr float kBuildingNormalizeTolerance = 1e-8f;
inline constexpr float kBuildingScaleTolerance = 1e-5f;
inline constexpr double kDegreesToRadians = 0.017453292519943;
// Data blocks one building adds to a geometry at most, and the highest
// block number a layout element can name.
inline constexpr int32_t kBuildingMaxBlocksPerBuilding = 8;
inline constexpr int32_t kBuildingMaxBlockNumber = 32767;
// Points of a rounded corner's arc.
inline constexpr int32_t kBuildingArcPoints = 3;

// Rounding parameters and their defaults (a value of 0 or below).
struct BuildingRoundingParams {
  float ratio = 0.15f;
  float offset = 0.15f;
  float max_radius = 15.0f;
};
inline constexpr BuildingRoundingParams kBuildingRoundingDefaults{};

struct BuildingVec2 {
  float x = 0.0f;
  float y = 0.0f;
};

// Both coordinates within 1e-5.
bool SamePoint2f(BuildingVec2 a, BuildingVec2 b);
// Normalised when the squared length exceeds 1e-8, else unchanged.
BuildingVec2 NormalizeSafe2f(BuildingVec2 v);
// |a x b| > 0.0003.
bool IsCorner2f(BuildingVec2 a, BuildingVec2 b);
// Rotated by `degrees` counter-clockwise.
BuildingVec2 RotateDegrees2f(BuildingVec2 p, float degrees);
// Tangent length of a rounded corner: min(s, ratio s + offset, max radius)
// with s the shorter of |a| and |b|; `points` gets the arc's point count.
float CornerRadius(BuildingVec2 a, BuildingVec2 b, const BuildingRoundingParams& params, int32_t* points);

// A point of the cleaned ring: integer position (scaled and rotated), its
// rounding mark and its per-point flag.
struct BuildingCleanPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool round = false;
  bool flag = false;
};

// Where one ring of the footprint lies in the outline's lists. The outer
// ring comes first, then every inner ring that keeps 3 cleaned points, in
// the shape's order; each list holds the rings one after another.
struct BuildingOutlineRing {
  // Cleaned points: the roof-height ring, the vertex-index table, and two
  // edge-pair entries each.
  int32_t first_clean = 0;
  int32_t clean_count = 0;
  // Wall points before doubling: the roof ring and its flags.
  int32_t first_base = 0;
  int32_t base_count = 0;
  // Wall points after doubling (its strips cover exactly these).
  int32_t first_wall = 0;
  int32_t wall_count = 0;
  // Rounded corners: unrounded positions, edge normals, arc ranges.
  int32_t first_corner = 0;
  int32_t corner_count = 0;
};

// What the outline step hands the wall, roof and trim steps.
struct BuildingOutline {
  // Roof ring: x, y per wall point before doubling (absolute, moved out by
  // the trim offset when the building has a trim).
  std::vector<float> roof_ring;
  // Per-point flags of the roof ring.
  std::vector<uint8_t> roof_flags;
  // Final wall list (after doubling): x, y pairs each.
  std::vector<float> wall_points;
  std::vector<float> wall_normals;
  std::vector<float> corner_dirs;
  std::vector<int32_t> wall_strips;
  std::vector<int32_t> trim_strips;
  // Sharp-roof mode: cleaned ring at roof height (x, y, z per cleaned
  // point), the unrounded positions of the rounded corners (x, y each) and
  // the vertex-index table of the cleaned ring.
  std::vector<float> roof_height_ring;
  std::vector<float> unrounded;
  std::vector<int32_t> vertex_index;
  // Edge-line mode: per rounded corner its two edge normals (4 floats) and
  // the first and last wall point of its arc; in walk order, per sharp
  // corner the numbers of its two copies and per rounded corner the numbers
  // of the two wall columns the wall edges append for it.
  std::vector<float> edge_normals;
  std::vector<int32_t> arc_ranges;
  std::vector<int32_t> edge_pairs;
  // Pre-doubling wall point count (the roof ring's size), all rings.
  int32_t base_count = 0;
  // The rings' spans in the lists above.
  std::vector<BuildingOutlineRing> rings;

  void Clear();
};

class BuildingMeshBuilder {
 public:
  // The three switches: edge lines, outline master switch, sharp roof.
  BuildingMeshBuilder(bool edge_lines, bool outline, bool sharp_roof);
  virtual ~BuildingMeshBuilder();
  BuildingMeshBuilder(const BuildingMeshBuilder&) = delete;
  BuildingMeshBuilder& operator=(const BuildingMeshBuilder&) = delete;

  // Builds every building of `data` into `record` (creating its geometry);
  // BuildFrom(..., 0) as far as one record holds.
  virtual void Build(const BuildingVectorData& data, const BuildingRoundingParams& rounding,
                     BuildingTileRecord* record);
  // Builds the buildings from number `first` on into `record` (creating its
  // geometry) until a geometry could not number the blocks of one more
  // building (block numbers are 16-bit); returns the number of the first
  // building not built (the building count when all are).
  size_t BuildFrom(const BuildingVectorData& data, const BuildingRoundingParams& rounding, BuildingTileRecord* record,
                   size_t first);
  // Fills outline() for one building, its outer ring and then its inner
  // rings; false when the shape or its cleaned outer ring has fewer than 3
  // points (an inner ring of fewer than 3 is left out).
  virtual bool PrepareOutline(const BuildingInfo& building, const BuildingShape& shape,
                              const BuildingRoundingParams& rounding);
  // Textured walls (part 0); plain buildings go to BuildPlainWalls.
  virtual void BuildWalls(const BuildingInfo& building, BuildingTileRecord* record);
  // Plain walls (part 2).
  virtual void BuildPlainWalls(const BuildingInfo& building, BuildingTileRecord* record);
  // Lines between consecutive roof points (part 4) over the roof's vertex
  // block `roof_block` of `roof_count` vertices.
  virtual void EmitCornerEdges(int32_t roof_block, uint32_t roof_count, BuildingGeometry* geometry);
  // Appends a part of position, normal and texture coordinate (planar) and
  // its two blocks.
  virtual void EmitTexturedMesh(uint32_t vertex_count, std::unique_ptr<uint8_t[]> vertices, uint32_t vertex_bytes,
                                std::unique_ptr<uint8_t[]> indices, uint32_t index_bytes, int32_t part,
                                BuildingGeometry* geometry);
  // Appends a part of position and normal (planar) and its two blocks;
  // returns the vertex block's number.
  virtual int32_t EmitMesh(uint32_t vertex_count, std::unique_ptr<uint8_t[]> vertices, uint32_t vertex_bytes,
                           std::unique_ptr<uint8_t[]> indices, uint32_t index_bytes, int32_t part,
                           BuildingGeometry* geometry);

  // Cleans, scales and rotates the shape's ring into `out`; returns the
  // number of points marked for rounding.
  int32_t CleanOutline(const BuildingInfo& building, const BuildingShape& shape,
                       std::vector<BuildingCleanPoint>* out) const;
  // The same for an inner ring of the shape.
  int32_t CleanInnerRing(const BuildingInfo& building, const BuildingInnerRing& ring,
                         std::vector<BuildingCleanPoint>* out) const;
  // The arc of a rounded corner at P with incoming vector a (towards the
  // previous point) and outgoing vector b (towards the next): points,
  // normals and corner directions (stretched for a building with a trim),
  // x, y pairs each.
  static void RoundCorner(BuildingVec2 p, BuildingVec2 a, BuildingVec2 b, const BuildingRoundingParams& params,
                          std::vector<float>* points, std::vector<float>* normals, std::vector<float>* dirs,
                          bool stretch = false);
  // The corner direction of a point from the unit directions towards its
  // previous (a) and next (b) point.
  static BuildingVec2 MiterNormal(BuildingVec2 a, BuildingVec2 b, bool stretch);

  void BuildTrim(const BuildingInfo& building, BuildingTileRecord* record);
  void BuildRoof(const BuildingInfo& building, bool convex, BuildingTileRecord* record);
  void BuildPlainRoof(const BuildingInfo& building, bool convex, BuildingTileRecord* record);
  // Appends an index-only part to `geometry`.
  void EmitIndexPart(const std::vector<uint32_t>& indices, int32_t mode, int32_t part, BuildingGeometry* geometry);

  const BuildingOutline& outline() const { return outline_; }
  const BuildingTrimProfile& trim_profile() const { return trim_; }
  void set_trim_height_scale(float scale) { trim_height_scale_ = scale; }
  bool sharp_roof_mode() const { return sharp_roof_mode_; }
  bool edge_line_mode() const { return edge_line_mode_; }

 protected:
  // The rings of the outline; an outline filled without ring spans counts
  // as one ring over all of its lists.
  std::vector<BuildingOutlineRing> OutlineRings() const;
  // The sum of the distances between consecutive wall points of one ring.
  float WallPerimeter(const BuildingOutlineRing& ring) const;
  // The wall quads of every strip.
  std::vector<uint32_t> WallIndexes() const;
  // Roof triangles over rings of points taken one after another, the outer
  // ring first (a fan over a lone convex ring, else ear clipping with the
  // inner rings as holes); empty when the triangulation gives none.
  std::vector<uint32_t> RoofIndexes(const std::vector<EarcutPoint3f>& points, const std::vector<uint32_t>& ring_sizes,
                                    bool convex);

  BuildingOutline outline_;
  BuildingTrimProfile trim_;
  float height_offset_ = 0.0f;
  float trim_offset_ = 0.0f;
  float trim_height_scale_ = 1.0f;
  bool edge_lines_switch_;
  bool outline_switch_;
  bool sharp_roof_switch_;
  bool sharp_roof_mode_ = false;
  bool edge_line_mode_ = false;
  const BuildingShape* shape_ = nullptr;

 private:
  // Appends one cleaned ring's wall points, roof ring, strips and mode
  // lists to the outline (corner numbers that depend on the later rings
  // are left for PrepareOutline to resolve).
  void AppendOutlineRing(const BuildingInfo& building, const BuildingShape& shape,
                         const std::vector<BuildingCleanPoint>& clean, const BuildingRoundingParams& rounding);
  void BuildSharpRoof(const BuildingInfo& building, bool convex, uint32_t first_count, std::vector<float>* positions,
                      BuildingTileRecord* record, std::vector<uint32_t>* sharp_indexes);
  void BuildWallEdges(const BuildingInfo& building, std::vector<float>* positions, std::vector<float>* normals,
                      std::vector<float>* texcoords, BuildingTileRecord* record);
  void EmitRoofEdges(BuildingGeometry* geometry);

  Earcut<EarcutPoint3f, uint32_t> earcut_;
  Earcut<EarcutPoint3f, uint32_t> plain_earcut_;
};

// The builder whose textured walls also carry a unit wall normal and a
// tangent along the wall (attribute key 8192). Its switches stay off.
class BuildingMeshBuilder2 : public BuildingMeshBuilder {
 public:
  BuildingMeshBuilder2();
  ~BuildingMeshBuilder2() override;

  void BuildWalls(const BuildingInfo& building, BuildingTileRecord* record) override;
  // Position, normal, tangent and texture coordinate (planar), 44 bytes per
  // vertex.
  void EmitTexturedMesh(uint32_t vertex_count, std::unique_ptr<uint8_t[]> vertices, uint32_t vertex_bytes,
                        std::unique_ptr<uint8_t[]> indices, uint32_t index_bytes, int32_t part,
                        BuildingGeometry* geometry) override;
};

}  // namespace maco
