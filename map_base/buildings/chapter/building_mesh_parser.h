// The building layer's parser: chooses a mesh builder for a tile's parse
// job, builds every building of the tile and keeps the tile record when it
// holds geometry.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_set>
#include <vector>

#include "map_base/buildings/batch/building_tile_data.h"
#include "map_base/buildings/chapter/building_mesh_builder.h"
#include "render/framework/layout/visitor.h"

class CoreUserParameter;

namespace vitrel {
class Framework;
}

namespace maco {

// Bit of the job's flags word that selects BuildingMeshBuilder2.
inline constexpr uint32_t kBuildingJobTangentWalls = 0x1;
// The building data type and the creation kind of its parser in the parser
// factory table.
inline constexpr int32_t kBuildingDataType = 200;
inline constexpr int32_t kBuildingParserCreationKind = 2;

struct BuildingParseJob {
  std::vector<vitrel::SmartPtr<BuildingTileRecord>>* output = nullptr;
  int32_t style_id = 0;
  uint64_t id_a = 0;
  uint64_t id_b = 0;
  std::unordered_set<uint64_t> building_ids;
  float trim_height_scale = 1.0f;
  uint32_t flags = 0;
  int32_t unused[2] = {0, 0};
  int32_t extra = 0;
  float building_height = 0.0f;
  uint8_t height_band_flag = 0;
  uint8_t edge_lines = 0;
  uint8_t outline = 0;
  uint8_t sharp_roof = 0;
  const BuildingVectorData* data = nullptr;
};

class BuildingMeshParser : public vitrel::Parser {
 public:
  BuildingMeshParser();
  ~BuildingMeshParser() override;

  // The parameter's auxiliary object is the BuildingParseJob; the user
  // parameters come from the parameter's framework. Answers the job.
  void* DoParse(vitrel::ParserParameter* param) override;

  // Runs one job with the given user parameters (null: default rounding,
  // no height band): one record for the tile, more when its buildings do
  // not fit one record's geometry. False when no record was kept.
  bool Parse(const ::CoreUserParameter* user, BuildingParseJob* job);

  // A BuildingMeshBuilder2 for jobs with flags bit 0, else a
  // BuildingMeshBuilder with the job's three switches.
  virtual std::unique_ptr<BuildingMeshBuilder> CreateBuilder(const BuildingParseJob& job) const;
};

// The parser factory table's creator for the building data type: a new
// parser whose one reference the caller holds.
vitrel::Parser* CreateBuildingMeshParser();

// The rounding parameters of the user parameters (defaults without).
BuildingRoundingParams BuildingRoundingOf(const ::CoreUserParameter* user);

}  // namespace maco
