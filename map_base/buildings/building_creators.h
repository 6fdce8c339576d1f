// The creation kind of the building creators (data type 200) and the
// parser's creator, kept apart from the effects' header so that the
// creator's file need not include the building style.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/buildings/batch/building_tile_data.h"
#include "render/base/ref_counted.h"

class CoreUserParameter;

namespace vitrel {
class Parser;
}  // namespace vitrel

namespace maco {

// The creation kind the effect and parser creators of data type 200
// answer.
inline constexpr int32_t kBuildingCreationKind = 2;

// A new BuildingMeshParser for kind 2, else null; the caller owns it.
vitrel::Parser* CreateBuildingMeshParser(int32_t kind);

// The parse job's switches a building layer passes on.
struct BuildingTileParseOptions {
  int32_t style_id = 0;
  float trim_height_scale = 1.0f;
  // The builder with tangents.
  bool tangent_walls = false;
  bool edge_lines = false;
  bool outline = false;
  bool sharp_roof = false;
};

// Runs the building mesh parser over one tile's data, one job per building
// (the data's ids, else each entry's index, as the record id; the entries
// of one id are its parts); the records it keeps are appended to `out`.
// Entries whose shape index lies outside the shapes are skipped. False when
// it kept none.
bool ParseBuildingTile(const ::CoreUserParameter* user, const BuildingVectorData& data,
                       const BuildingTileParseOptions& options, std::vector<vitrel::SmartPtr<BuildingTileRecord>>* out);

}  // namespace maco
