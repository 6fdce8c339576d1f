// The 3D-building layer as the building effects see it: it expands a
// tile's building data into building records (the building mesh parser),
// groups them so that each group's indexes fit the chosen index size,
// makes each group's batch meshes (kinds 1, 0 and 2), puts them into the
// tile's GPU buffers, keeps their visibility and fades up to date every
// frame, and hands the building effect one batch mesh at a time.
//
// Placeholder: the buildings plugin's layer of a later milestone (tile
// loading through the grids and the data path, culling, style tables,
// the application's hide and show requests) is not here; this least form
// takes its tiles, its style and its hide requests from its owner (tests,
// the demo) and keeps every tile it was given.
//
// Threads: the logic thread (tiles are added with a current GL context when
// their buffers are built at once).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/area_effect/light_param_block.h"
#include "map_base/building/building_tile_data.h"
#include "map_base/building_effect/building_creators.h"
#include "map_base/building_effect/building_render_effects.h"
#include "map_base/building_effect/building_render_style.h"
#include "map_base/building_effect/building_tile_batch_mesh.h"
#include "map_base/item/render_item_contract.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class RenderObjectCommiter;
class RenderSystem;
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
  TileBatchRecord record;
};

class BuildingLayer {
 public:
  // `allow_32bit_indexes`: the render system draws 32-bit indexes.
  BuildingLayer(vitrel::Framework* framework, vitrel::RenderSystem* render_system, bool allow_32bit_indexes);
  ~BuildingLayer();
  BuildingLayer(const BuildingLayer&) = delete;
  BuildingLayer& operator=(const BuildingLayer&) = delete;

  // Runs the mesh parser on `data` with `options`, groups the records,
  // makes and fills the batch meshes and the tile's GPU buffers (written
  // at once with `immediate`, else queued). False when the tile gave no
  // record.
  bool AddTile(uint64_t grid_key, double origin_x, double origin_y, const BuildingVectorData& data,
               const BuildingTileParseOptions& options, bool immediate);

  // The layer's render style (a reference is kept).
  void SetStyle(BuildingRenderStyle* style) { style_ = style; }
  BuildingRenderStyle* GetStyle() const { return style_.Get(); }
  // Looks every mesh's style record up; false when some mesh found none.
  bool ApplyStyle(const BuildingStyleParam& param);

  // The app hides or shows building `record` of tile `tile`: hidden flag,
  // fade state (fade: 2, else 0) and both fade times.
  bool SetBuildingHidden(size_t tile, size_t record, bool hidden, bool fade, int64_t now_ms);

  // One logic frame: the detail flag (boolean 133 when set, else 164),
  // every mesh's target visibility and visibility (`now_ms`, with `fade`),
  // and every tile's light block updated and published.
  void UpdateFrame(int64_t now_ms, const BuildingFadeSettings& fade, bool immediate);

  // Hands `effect` each batch mesh of each tile through the layer's own
  // layout fields (the parameter's fields are restored afterwards, so the
  // pass kind the unlit effect advances stays the layer's).
  void Layout(vitrel::LayoutParameter* parameter, RenderEffectBase* effect, vitrel::RenderObjectCommiter* committer);

  const std::vector<std::unique_ptr<BuildingLayerTile>>& GetTiles() const { return tiles_; }
  BuildingSceneState* GetSceneState() { return &scene_; }
  EffectLayoutFields& GetLayoutFields() { return fields_; }

 private:
  bool BuildBuffers(BuildingLayerTile* tile, bool immediate);

  vitrel::Framework* framework_;
  vitrel::RenderSystem* render_system_;
  bool allow_32bit_;
  vitrel::SmartPtr<BuildingRenderStyle> style_;
  BuildingSceneState scene_;
  EffectLayoutFields fields_;
  BuildingPartSet part_sets_[kBuildingMeshKindCount][kBuildingRegionCount];
  std::vector<std::unique_ptr<BuildingLayerTile>> tiles_;
};

}  // namespace maco
