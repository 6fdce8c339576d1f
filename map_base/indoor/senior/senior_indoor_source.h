// The data side of both indoor scenes (car parks and detailed indoor
// maps): `maco::SeniorIndoorSource` owns the tile groups of the scene's
// grids, the cull result the indoor cull visitors fill each frame, the data
// versions of its two data types and the list of current buildings for the
// host. The grid resources hold what the parser builds:
// `maco::SeniorIndoorGridResource` the buildings of one index tile,
// `maco::SeniorIndoorFloorResource` the floors of one floor of one building
// with the batch set that carries their meshes to the GPU.
//
// Logic thread, except the floor resource's Upload (render side of the
// frame hand-over). Tile groups and the cull result's group list carry
// their own locks.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/indoor/indoor_floor.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/indoor_record_constants.h"

namespace vitrel {
class RenderSystem;
}

namespace maco {

class IndexResource;
class IndexTree;
class IndoorBuildingRenderEffectGeneral;
class IndoorFloorMesh;
class RenderBatchSet;
class StyleManager;
struct EffectLayoutFields;
struct IndoorFloorSources;
struct IndoorStyleRequest;

// A floor grid of an indoor building, made by the parser for each floor it
// builds: its key record (building id text, floor number, level), its id
// (MurmurHash64B of "%s-%x-%x" of the three) and the building's show zoom.
// Its resource, a SeniorIndoorFloorResource, holds the floor.
class SeniorIndoorFloorGrid : public CZvCommonGrid {
 public:
  explicit SeniorIndoorFloorGrid(TileSource* source);
  ~SeniorIndoorFloorGrid() override;

  // Only data for the current resource is taken: a floor grid's data is
  // what the parser built into it.
  bool AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement) override;
  // A floor the parser built (state 7) writes its blocks here, on the
  // logic thread, before the base step commits it to the render side.
  void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) override;

  std::string building_id;
  int16_t floor_index = kIndoorNoFloor;
  int16_t level = 0;
  uint64_t grid_id = 0;
  float min_zoom = 0.0f;
  // Set when the grid's resource brought new data; the building manager
  // reads and clears it.
  bool has_new_data = false;
  // Whether the building's labels are shown. Nothing sets it after
  // construction, so the building manager's label query answers false.
  bool label_visible = false;

 protected:
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override;
};

// The frame's upload budget that floor resources draw from.
struct IndoorUploadBudget {
  int64_t remaining = 0;
  // Published by the floor resource that prepared last.
  RenderBatchSet* batch_set = nullptr;
  std::vector<uint8_t>* vertex_block = nullptr;
};

class SeniorIndoorGridResource : public CZvCommonGridResource {
 public:
  // A main POI item's style step: the level is the zoom once changed.
  struct StyleParameter {
    bool changed = false;
    int32_t level = 0;
    float zoom = 0.0f;
  };

  SeniorIndoorGridResource();
  ~SeniorIndoorGridResource() override;

  // Lays out every main POI item that has one and marks it and its
  // building laid out (state 9).
  void Layout(void* parameter);
  // Applies the style to every main POI item whose last level differs (or
  // every one when the parameter is marked changed).
  void UpdateStyle(StyleParameter* parameter);

  std::unordered_map<uint64_t, vitrel::SmartPtr<IndoorOverallBuilding>>& Buildings() { return buildings_; }
  bool has_refresh_buildings = false;
  bool refresh_at_parse = false;
  bool variant_at_build = false;

 private:
  std::unordered_map<uint64_t, vitrel::SmartPtr<IndoorOverallBuilding>> buildings_;
};

class SeniorIndoorFloorResource : public CZvCommonGridResource {
 public:
  SeniorIndoorFloorResource();
  // Deletes the floor meshes before their buffers, then the floors, the
  // building information and the floor outlines.
  ~SeniorIndoorFloorResource() override;

  // 35 for both indoor plugins.
  int32_t ResourceDataType() const { return kIndoorFloorResourceType; }
  // The 32-bit hash (StyleNameHash) of "%s-%x-%x" (building id, floor
  // number, second value), computed once.
  uint32_t GridId();
  // Adds the vertex and index bytes of every sub-resource of every floor;
  // without `with_batches` only those the blocks carry (not the shop
  // batches nor what is merged into a draw batch, which keep GPU buffers of
  // their own).
  void CountSizes(uint32_t* vertex_bytes, uint32_t* index_bytes, bool with_batches = true) const;
  // Adds the bytes the resource holds on the GPU: its uploaded blocks and
  // its uploaded shop and draw batches.
  void CountGpuSizes(uint32_t* vertex_bytes, uint32_t* index_bytes) const;
  // Sizes the blocks (rounded up to 4 bytes), makes the batch set (id
  // 100501) over `render_system`, charges the budget, publishes the batch
  // set and lets every floor write its sub-resources. True also when there
  // is nothing (no vertex bytes: no batch set); false when a write fails.
  bool PrepareBatchSet(IndoorUploadBudget* budget, vitrel::RenderSystem* render_system);
  // Render side: builds the batch set's buffers from the blocks, charges
  // the budget with the rounded total and frees the blocks. False without a batch set or when a
  // buffer fails.
  bool Upload(IndoorUploadBudget* budget);
  // Logic side, once per resource: the draw batches, the batch set and its
  // blocks (a floor whose blocks cannot be written uploads its batches
  // alone).
  void PrepareUpload(vitrel::RenderSystem* render_system);
  // Render side (the framework's resource queue): the blocks' buffers and
  // every shop batch's own buffers. False without a render system or when
  // a buffer fails (the grid commits the resource again).
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  // Uploads the shop batches and the draw batches of every floor; false
  // when one fails.
  bool UploadShopBatches(vitrel::RenderSystem* render_system);
  // Logic side: the items of every floor area, road, side wall and roof
  // sub-resource merged into its holder's draw batch (once).
  void BuildDrawBatches();

  // The floor's building meshes, which the indoor building effects draw:
  // the sources are parsed into building meshes with the floor mesh's
  // vertex totals as their bases and merged into floor meshes (a new one
  // when a mesh has no room left). Sources that do not parse are skipped;
  // false when none did.
  bool AddFloorMeshes(const IndoorFloorSources& floor);
  // Moves every floor mesh into one shared buffer set over
  // `render_system`. False when the buffers cannot be made.
  bool UploadFloorMeshes(vitrel::RenderSystem* render_system);
  // A style request for every floor mesh; true when one regrouped.
  bool RefreshFloorMeshStyles(const IndoorStyleRequest& request);
  // Binds each floor mesh to `effect` and lays it out with `fields` (its
  // record gets the meshes' buffer set).
  void LayoutFloorMeshes(EffectLayoutFields* fields, IndoorBuildingRenderEffectGeneral* effect);
  const std::vector<std::unique_ptr<IndoorFloorMesh>>& FloorMeshes() const { return floor_meshes_; }
  RenderBatchSet* FloorMeshBuffers() const { return floor_mesh_buffers_.get(); }

  std::vector<std::unique_ptr<IndoorFloor>>& Floors() { return floors_; }
  void SetBuildingInfo(std::unique_ptr<IndoorBuilding> info) { info_ = std::move(info); }
  const IndoorBuilding* BuildingInfo() const { return info_.get(); }
  RenderBatchSet* BatchSet() const { return batch_set_.get(); }
  const std::vector<uint8_t>& VertexBlock() const { return vertex_block_; }
  const std::vector<uint8_t>& IndexBlock() const { return index_block_; }
  uint32_t VertexBytes() const { return vertex_bytes_; }
  uint32_t IndexBytes() const { return index_bytes_; }

  std::vector<int32_t> outline;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  int32_t bounds[4] = {0, 0, 0, 0};
  int32_t floor_number = 0;
  int32_t second_value = 0;
  std::vector<std::vector<int32_t>> floor_outlines;

 private:
  std::vector<std::unique_ptr<IndoorFloor>> floors_;
  std::unique_ptr<IndoorBuilding> info_;
  std::unique_ptr<RenderBatchSet> batch_set_;
  std::vector<std::unique_ptr<IndoorFloorMesh>> floor_meshes_;
  std::unique_ptr<RenderBatchSet> floor_mesh_buffers_;
  std::vector<uint8_t> vertex_block_;
  std::vector<uint8_t> index_block_;
  uint32_t vertex_bytes_ = 0;
  uint32_t index_bytes_ = 0;
  int64_t recorded_total_ = 0;
  uint32_t grid_id_ = 0;
  bool upload_prepared_ = false;
  bool blocks_uploaded_ = false;
};

class SeniorIndoorSource : public TileSource {
 public:
  // The grids wanted this frame, the parsed buildings of the loaded grids
  // and the cull's flags.
  class CullResult : public vitrel::RefCounted {
   public:
    CullResult() : groups(vitrel::MakeSmart<TileGroup>(true)) {}
    ~CullResult() override;
    // The indoor resource of group `i` when it is ready (its grid in *grid
    // when asked); null, with all_groups_ready cleared, for a group that is
    // no indoor grid or not ready yet. The group holds the grid, and with it
    // the resource.
    SeniorIndoorGridResource* ReadyResource(size_t i, CZvCommonGrid** grid = nullptr);
    vitrel::SmartPtr<TileGroup> groups;
    std::vector<vitrel::SmartPtr<IndoorOverallBuilding>> visible_buildings;
    bool complete = true;
    bool all_groups_ready = false;
  };
  // The scene's style manager (null: the style is not there yet).
  using StyleManagerQuery = std::function<StyleManager*()>;
  // Tells the building manager to drop its current building.
  using StyleLostHandler = std::function<void()>;

  // `scene_type` 24 (car parks) makes the preload tile group too.
  SeniorIndoorSource(int32_t scene_type, int32_t main_data_type, int32_t second_data_type);
  ~SeniorIndoorSource() override;

  bool Initialize(vitrel::Scene* scene) override;
  // Without a style manager: clears and tells the building manager
  // (false). Otherwise refreshes the data versions of both types and culls.
  bool Update(vitrel::VisitorParameter* param) override;
  // Drops from each tile group every grid the cull result no longer wants
  // (same data type and key). True.
  bool RefreshGroups();
  // The preload tile group for data type 26 (null when not made), the main
  // one for every other type.
  TileGroup* TileGroupFor(int32_t data_type) const;
  // Empties the visible grids, the cull result's groups and buildings.
  void Clear();
  vitrel::SmartPtr<CullResult> GetCullResult() const { return cull_result_; }
  bool IsComplete() const { return cull_result_->complete; }
  // Writes [count][n][id bytes][floor, 16-bit LE][state] entries of the
  // visible grids that fit; entries that do not fit are skipped. False for
  // a null buffer or length 0.
  bool WriteVisibleBuildings(uint8_t* buffer, size_t length) const;

  void SetStyleManagerQuery(StyleManagerQuery query) { style_manager_query_ = std::move(query); }
  void SetStyleLostHandler(StyleLostHandler handler) { style_lost_ = std::move(handler); }
  int32_t MainDataType() const { return main_data_type_; }
  // The request parameter text of the source's data requests.
  void SetRequestParameter(const std::string& text) { request_parameter_ = text; }
  const std::string& RequestParameter() const { return request_parameter_; }
  int32_t SecondDataType() const { return second_data_type_; }
  // The index of the second data type's tiles (the root made at
  // Initialize, finer tiles as the walk asks for them): where the buildings
  // or data tiles are. Stepped with every Update.
  IndexTree* SpatialIndex() const { return spatial_index_.get(); }

 private:
  // An index tile of the second data type under `key`, loaded by this
  // source's loader.
  vitrel::SmartPtr<IndexResource> MakeIndexTile(uint64_t key);

  int32_t scene_type_;
  int32_t main_data_type_;
  int32_t second_data_type_;
  vitrel::SmartPtr<TileGroup> main_group_;
  vitrel::SmartPtr<TileGroup> preload_group_;
  vitrel::SmartPtr<CullResult> cull_result_;
  StyleManagerQuery style_manager_query_;
  StyleLostHandler style_lost_;
  std::unique_ptr<IndexTree> spatial_index_;
  std::string request_parameter_;
};

// The common grid of `key` in the group; null without a group or such a
// grid.
CZvCommonGrid* FindGroupGrid(TileGroup* group, uint64_t key);

// The floor resource of the building's first floor grid; null without one.
SeniorIndoorFloorResource* FirstFloorResource(const IndoorOverallBuilding& building);

}  // namespace maco
