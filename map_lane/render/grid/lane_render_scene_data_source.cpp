// The body of the lane data source (lane_data_source.h): it reads the lane
// scene that holds it.
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_lane/render/grid/lane_data_source.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/grid/lane_render_parser.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"

namespace lane {

CZvLaneRenderDataSource::CZvLaneRenderDataSource() { SetDataType(static_cast<int32_t>(kLaneDataTypeMain)); }

CZvLaneRenderDataSource::~CZvLaneRenderDataSource() = default;

bool CZvLaneRenderDataSource::Initialize(vitrel::Scene* scene) {
  SetScene(scene);
  SetGridTable(MakeGridTable());
  m_provider =
      vitrel::MakeSmart<CZvLaneRenderLocalDataProvider>(static_cast<int32_t>(kLaneDataTypeMain), GetFramework());
  return true;
}

CZvLaneRenderScene* CZvLaneRenderDataSource::GetLaneScene() const {
  return dynamic_cast<CZvLaneRenderScene*>(GetScene());
}

int32_t CZvLaneRenderDataSource::GetRenderMode() const {
  const CZvLaneRenderScene* scene = GetLaneScene();
  return scene != nullptr && scene->GetId() == kLaneSceneIdLowLevel ? kLaneRenderModeLowLevel : kLaneRenderModeFull;
}

bool CZvLaneRenderDataSource::Update(vitrel::VisitorParameter* param) {
  CZvLaneRenderScene* scene = GetLaneScene();
  // Without a lane view (owner id 0) no load task could read the keys: they
  // would be asked for again every frame, so none is culled.
  if (param == nullptr || scene == nullptr || !scene->IsShowNow() || scene->GetOwnerId() == 0) {
    // The scene empties the visible-grid list before culling (or keeps
    // it while it retains it); nothing is culled here.
    m_visible = false;
    return false;
  }
  const bool culled = TileSource::Update(param);
  m_visible = culled;
  return culled;
}

void CZvLaneRenderDataSource::SetFilterInputs(vitrel::VisitorParameter* param) {
  maco::SetCullInputs(param, kLaneDataTypeMain, &m_cullSettings);
}

vitrel::SmartPtr<maco::GridBase> CZvLaneRenderDataSource::CreateGrid(uint32_t dataType) {
  (void)dataType;
  return vitrel::MakeSmart<CZvLaneRenderGrid>(this, GetRenderMode());
}

vitrel::SmartPtr<vitrel::Parser> CZvLaneRenderDataSource::CreateParser(uint32_t dataType) {
  (void)dataType;
  return vitrel::MakeSmart<CZvLrParser>(GetFramework());
}

zrc::AsyncTask* CZvLaneRenderDataSource::CreateLoadTask(uint32_t dataType) {
  (void)dataType;
  const CZvLaneRenderScene* scene = GetLaneScene();
  const uint32_t owner = scene != nullptr ? scene->GetOwnerId() : 0;
  if (owner == 0) return nullptr;
  auto task =
      vitrel::MakeSmart<CZvLoadLaneRenderTileTask>(GetFramework(), static_cast<int32_t>(kLaneDataTypeMain), owner);
  task->SetDataProvider(m_provider.Get());
  return task.Detach();
}

maco::GridTable* CZvLaneRenderDataSource::GetGridTable(uint32_t dataType) {
  return IsLaneDataType(static_cast<int32_t>(dataType)) ? TileSource::GetGridTable(dataType) : nullptr;
}

}  // namespace lane
