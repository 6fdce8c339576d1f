/*
 * Connects the building tiles to the shared tile source: the base class drives culling, and these
 * overrides supply the grids, parsers and tasks it asks for. Initialize sets the scene, the grid
 * table and the request settings, and Update then refreshes the data versions on every pass.
 * CreateParser also settles, through two atomics shared between threads, whether the tiles may use
 * 32-bit indexes.
 */
#include "map_base/buildings/building_source.h"

#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_layer_tile.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/load/tile_load_task.h"
#include "render/framework/framework.h"

namespace maco {

BuildingSource::BuildingSource() { SetDataType(kBuildingTileDataType); }

BuildingSource::~BuildingSource() = default;

bool BuildingSource::Initialize(vitrel::Scene* scene) {
  SetScene(scene);
  SetGridTable(MakeGridTable());
  // The request settings are optional: without a data access manager the step is skipped and
  // Initialize still returns true.
  if (DataAccessMgr* access = GetDataAccessMgr(GetFramework())) {
    access->SetRequestConfig(static_cast<uint32_t>(kBuildingTileDataType), kBuildingRequestExpiry,
                             kBuildingRequestPriority, kBuildingRequestGroup);
  }
  return true;
}

bool BuildingSource::Update(vitrel::VisitorParameter* param) {
  // Both versions are refreshed ahead of the base's step, so culling in this pass already runs
  // after the refresh.
  RefreshBatchDataVersion(this, kBuildingTileDataType);
  RefreshBatchDataVersion(this, kBuildingIndexDataType);
  return TileSource::Update(param);
}

void BuildingSource::SetFilterInputs(vitrel::VisitorParameter* param) {
  SetCullInputs(param, static_cast<uint32_t>(kBuildingTileDataType), &cull_settings_);
}

vitrel::SmartPtr<GridBase> BuildingSource::CreateGrid(uint32_t data_type) {
  (void)data_type;
  return vitrel::MakeSmart<BuildingGrid>(this);
}

vitrel::SmartPtr<vitrel::Parser> BuildingSource::CreateParser(uint32_t data_type) {
  (void)data_type;
  // The view's render system is asked once, when it is known: a building
  // past 65,535 vertices needs 32-bit indexes.
  if (!asked_wide_indexes_.load(std::memory_order_acquire)) {
    vitrel::Framework* framework = GetFramework();
    // With no framework or render system yet, nothing is stored: this parser gets the current
    // value, false by default, and the next call asks again.
    if (vitrel::RenderSystem* render_system = framework != nullptr ? framework->GetRenderSystem() : nullptr) {
      SetAllow32BitIndexes(RenderSystemDrawsWideIndexes(render_system));
    }
  }
  // A relaxed load is enough here: the setter stores this value before its release store of the
  // asked flag, which the acquire load above pairs with.
  return vitrel::MakeSmart<BuildingTileParser>(options_, allow_32bit_.load(std::memory_order_relaxed));
}

zrc::AsyncTask* BuildingSource::CreateLoadTask(uint32_t data_type) {
  // The index tiles (data type 20) load as their own type; every other
  // type loads as building tiles.
  const int32_t type =
      data_type == static_cast<uint32_t>(kBuildingIndexDataType) ? kBuildingIndexDataType : kBuildingTileDataType;
  return new TileLoadTask(type, GetFramework(), kBuildingTaskType, kBuildingGeometryType);
}

zrc::AsyncTask* BuildingSource::CreateExpandTask(uint32_t data_type) {
  (void)data_type;
  return new TileExpandTask(GetFramework(), kBuildingTileDataType, kBuildingExpandCategory, kBuildingExpandPriority,
                            static_cast<int32_t>(kBuildingTaskType));
}

}  // namespace maco
