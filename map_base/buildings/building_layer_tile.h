// An expanded 3D-building tile and the steps that make it: the building
// mesh parser's records grouped so that each group's indexes fit the chosen
// index size, each group's batch meshes (kinds 1, 0 and 2) and the tile's
// GPU buffers. The building layer keeps and draws such tiles, the building
// grid's resources hold them, and the hiding polygons and the collision
// filter read them.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/areas/effect/light_param_block.h"
#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/batch/building_tile_data.h"
#include "map_base/buildings/building_creators.h"
#include "map_base/buildings/building_render_effects.h"
#include "render/base/ref_counted.h"

class CoreUserParameter;

namespace vitrel {
class RenderSystem;
class StateMachine;
}  // namespace vitrel

namespace maco {

class RenderBatchSet;

// Group limits: a group's summed vertex weight stays below these.
inline constexpr uint32_t kBuildingGroupLimit16 = 65535;
inline constexpr uint32_t kBuildingGroupLimit32 = 4294967295u;
// Engine booleans of the building-detail flag: the first wins when set.
inline constexpr int32_t kBuildingBoolDetailForced = 133;
inline constexpr int32_t kBuildingBoolDetail = 164;
// Trace id of a tile's buffer set.
inline constexpr int32_t kBuildingTileTraceId = 200;
// A tile never updated in a frame yet.
inline constexpr int64_t kBuildingTileNoFrame = -1;

// A record's vertex weight: the largest of its three per-kind counts
// (negative counts as 0).
uint32_t BuildingRecordWeight(const BuildingTileRecord& record);

// Groups `records` in order: a record joins the current group while the
// group's weight plus its own stays below `limit`, else starts a new group.
// A record whose own weight reaches the limit cannot be drawn with such
// indexes: it is left out and counted in `refused` (may be null).
std::vector<std::vector<BuildingTileRecord*>> GroupBuildingRecords(
    const std::vector<vitrel::SmartPtr<BuildingTileRecord>>& records, uint32_t limit, size_t* refused);

// One expanded tile.
struct BuildingLayerTile {
  BuildingLayerTile();
  ~BuildingLayerTile();

  uint64_t grid_key = 0;
  double origin[2] = {0.0, 0.0};
  uint32_t index_size = 2;
  std::vector<vitrel::SmartPtr<BuildingTileRecord>> records;
  // Records left out because no index size could address them.
  size_t refused = 0;
  std::vector<vitrel::SmartPtr<BuildingTileBatchMesh>> meshes;
  // The records of each mesh's group (borrowed from `records`), in the
  // mesh's model order.
  std::vector<std::vector<BuildingTileRecord*>> mesh_records;
  std::unique_ptr<RenderBatchSet> buffers;
  vitrel::SmartPtr<LightParamBuffer> light;
  std::vector<std::unique_ptr<BuildingBatchEntry>> entries;
  // The logic frame of the last UpdateFrame step (layers that share the
  // tile update it once per frame).
  int64_t frame = kBuildingTileNoFrame;
  // Whether the meshes took a style since they were made.
  bool styled = false;
  // The hiding polygons' generation the tile was last tested against, and
  // how many of its buildings they hide.
  uint64_t hiding_generation = 0;
  int32_t hidden_by_app = 0;
};

// The expansion of one tile: runs the mesh parser on `data` with `options`,
// groups the records (16-bit indexes unless `allow_32bit_indexes` and some
// record needs more vertices than 16 bits address), makes and fills the
// batch meshes and writes each record's style value. `states` gives the
// height bands (may be null). False when the tile gave no mesh. Any thread:
// it touches only `tile` and reads the states and `user`.
bool ExpandBuildingTile(const ::CoreUserParameter* user, const vitrel::StateMachine* states, uint64_t grid_key,
                        double origin_x, double origin_y, const BuildingVectorData& data,
                        const BuildingTileParseOptions& options, bool allow_32bit_indexes, BuildingLayerTile* tile);

// Whether `render_system` draws 32-bit indexes: ES 3.x, or ES 2.0 with
// GL_OES_element_index_uint (false without a render system).
bool RenderSystemDrawsWideIndexes(vitrel::RenderSystem* render_system);

// The GPU side of an expanded tile: its vertex and index buffers (written at
// once with `immediate`, the render thread's way, else queued), the meshes'
// geometry moved into them, the tile's light buffer and one batch entry per
// mesh. False when the tile has no mesh or a buffer cannot be made.
bool BuildBuildingTileBuffers(vitrel::RenderSystem* render_system, BuildingLayerTile* tile, bool immediate);

}  // namespace maco
