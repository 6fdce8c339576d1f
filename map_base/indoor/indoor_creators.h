// The creators of the indoor data types 1000 (indoor lines), 1001 (indoor
// areas) and 1002 (indoor buildings), and the indoor building parser, which
// turns one indoor source of a tile into an indoor building mesh.
//
// The parser keeps no state: it may run for several tiles at once on
// different threads. The creator tables are filled once at start-up.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/indoor/meshes/indoor_building_mesh.h"
#include "map_base/indoor/meshes/indoor_ring_triangulation.h"
#include "render/framework/layout/visitor.h"

namespace maco {

class IndoorBuildingRenderStyle;

struct IndoorCreatorTables {
  EffectCreatorTable parsers;
  EffectCreatorTable effects_a;
  EffectCreatorTable effects_b;
  EffectCreatorTable param_buffers;
  EffectCreatorTable styles;
};

// Adds the creators of the three indoor data types to `tables` (entries of
// other types are kept). The creators ignore their arguments.
void RegisterIndoorCreators(IndoorCreatorTables* tables);

// One indoor outline of a tile as the indoor data carries it. Every array
// is borrowed and every count comes from outside: the parser checks them
// before it reads.
struct IndoorSource {
  // Edges (point indexes into the concatenated rings) that get no wall and
  // no outline; indexes at or beyond the point count are ignored.
  const uint32_t* hidden_edges = nullptr;
  uint32_t hidden_edge_count = 0;
  // Smoothing normals: `normal_count` records of three floats, or null.
  const float* normals = nullptr;
  uint32_t normal_count = 0;
  IndoorRingSet rings;
  int32_t parameters[2] = {0, 0};
  // Second-region base A and first-region base B.
  uint32_t second_base = 0;
  uint32_t first_base = 0;
  float height = 0.0f;
  // Set: the roof is a triangle fan (for an outline of one ring; the rings
  // of an outline with holes are always clipped into ears).
  uint8_t fan = 0;
  uint64_t mesh_id = 0;
  int64_t group_value = -1;
};

// The outlines of one floor resource and how its building meshes are made.
struct IndoorFloorSources {
  std::vector<IndoorSource> sources;
  // 1, 2 or 3.
  int32_t level_bucket = 1;
  bool floor_area = false;
  // World origin of the tile (added to the sub-building boxes).
  double origin_x = 0.0;
  double origin_y = 0.0;
  float base_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// What the indoor parser reads from the parser parameter's auxiliary
// object: the source, and where it stores its result.
struct IndoorParseInput {
  const IndoorSource* source = nullptr;
  std::unique_ptr<IndoorBuildingMesh> result;
};

class IndoorBuildingParser : public vitrel::Parser {
 public:
  IndoorBuildingParser() = default;
  ~IndoorBuildingParser() override;

  // With an IndoorParseInput as auxiliary object carrying a source: parses
  // it into the input's result and returns it (owned by the input); null
  // (and a null result) when there is no source or it does not parse.
  void* DoParse(vitrel::ParserParameter* param) override;

  // The parse itself: the mesh, or null for a source whose counts do not
  // hold, whose triangulation fails or whose indexes do not fit 16 bits.
  static std::unique_ptr<IndoorBuildingMesh> ParseSource(const IndoorSource& source);
};

}  // namespace maco
