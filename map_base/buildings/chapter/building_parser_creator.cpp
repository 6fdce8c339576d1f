// The parser creator of data type 200 and the building layer's parse step.
// Compiled on its own: the building style header and the mesh parser header
// both name the data type.
#include "map_base/buildings/building_creators.h"
#include "map_base/buildings/chapter/building_mesh_parser.h"

namespace maco {

vitrel::Parser* CreateBuildingMeshParser(int32_t kind) {
  return kind == kBuildingCreationKind ? new BuildingMeshParser() : nullptr;
}

bool ParseBuildingTile(const ::CoreUserParameter* user, const BuildingVectorData& data,
                       const BuildingTileParseOptions& options,
                       std::vector<vitrel::SmartPtr<BuildingTileRecord>>* out) {
  if (out == nullptr) return false;
  BuildingMeshParser parser;
  bool kept = false;
  const bool own_ids = data.ids.size() == data.buildings.size() && !data.ids.empty();
  // One job per building, so that each building has a record (and later a
  // model) of its own that can be hidden and faded alone; the parts of one
  // building go into its one job.
  size_t i = 0;
  while (i < data.buildings.size()) {
    const uint64_t id = own_ids ? data.ids[i] : static_cast<uint64_t>(i);
    size_t end = i + 1;
    while (own_ids && end < data.buildings.size() && data.ids[end] == id) ++end;
    BuildingVectorData one;
    one.trim_scale = data.trim_scale;
    std::vector<int32_t> shape_of(data.shapes.size(), -1);
    for (size_t k = i; k < end; ++k) {
      const BuildingInfo& info = data.buildings[k];
      if (info.shape_index < 0 || static_cast<size_t>(info.shape_index) >= data.shapes.size()) continue;
      int32_t& local = shape_of[static_cast<size_t>(info.shape_index)];
      if (local < 0) {
        local = static_cast<int32_t>(one.shapes.size());
        one.shapes.push_back(data.shapes[static_cast<size_t>(info.shape_index)]);
      }
      one.buildings.push_back(info);
      one.buildings.back().shape_index = local;
    }
    i = end;
    if (one.buildings.empty()) continue;
    BuildingParseJob job;
    job.output = out;
    job.data = &one;
    job.style_id = options.style_id;
    job.id_a = id;
    job.building_ids.insert(id);
    job.trim_height_scale = options.trim_height_scale;
    job.flags = options.tangent_walls ? kBuildingJobTangentWalls : 0;
    job.edge_lines = options.edge_lines ? 1 : 0;
    job.outline = options.outline ? 1 : 0;
    job.sharp_roof = options.sharp_roof ? 1 : 0;
    kept = parser.Parse(user, &job) || kept;
  }
  return kept;
}

}  // namespace maco
