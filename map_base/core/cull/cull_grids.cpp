#include "map_base/core/cull/cull_grids.h"

#include <stdio.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "render/base/engine_types.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"

namespace maco {

GridTable* GetCullGridTable(const vitrel::VisitorParameter* param) {
  TileSource* source = GetCullSource(param);
  return source != nullptr ? source->GetGridTable(GetCullDataType(param)) : nullptr;
}

vitrel::StateMachine* GetCullStates(const vitrel::VisitorParameter* param) {
  vitrel::Framework* framework = param != nullptr ? param->GetFramework() : nullptr;
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

CZvCommonGrid* AsCommonGrid(GridBase* grid) { return dynamic_cast<CZvCommonGrid*>(grid); }

GridKey MapCoreKeyOf(GridBase* grid) {
  if (grid == nullptr) return 0;
  const CZvCommonGrid* common = AsCommonGrid(grid);
  return common != nullptr ? common->GetKey() : grid->GetGuid();
}

vitrel::SmartPtr<GridBase> FindOrCreateGrid(GridTable& table, TileSource* source, GridKey key, uint32_t dataType) {
  const vitrel::SmartPtr<vitrel::ResourceNode> found = table.Find(key);
  if (found) return vitrel::SmartPtr<GridBase>(dynamic_cast<GridBase*>(found.Get()));
  vitrel::SmartPtr<GridBase> grid = source != nullptr ? source->CreateGrid(dataType) : nullptr;
  if (!grid) return nullptr;
  grid->SetGuid(key);
  if (CZvCommonGrid* common = AsCommonGrid(grid.Get())) common->SetDataType(static_cast<int32_t>(dataType));
  table.Add(grid.Get());
  return grid;
}

bool IsGridReady(GridBase* grid) { return grid != nullptr && grid->Touch(); }

int32_t GridTileState(const GridBase* grid) {
  if (grid == nullptr) return -1;
  const vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid->GetResource();
  return resource ? resource->GetState() : -1;
}

bool IsGridMissing(GridBase* grid) {
  if (grid == nullptr) return true;
  const vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid->GetResource();
  return !resource || (!resource->IsReady() && resource->GetState() != vitrel::kTileNoData);
}

bool TileGroupHoldsKey(TileGroup& group, GridKey key) {
  bool held = false;
  group.WithLock([key, &held](TileGroup::Grids& grids) {
    for (const vitrel::SmartPtr<GridBase>& grid : grids) {
      if (grid->GetGuid() == key) {
        held = true;
        return;
      }
    }
  });
  return held;
}

void ClearGridDisplayKeys(GridBase* grid) {
  if (CZvCommonGrid* common = AsCommonGrid(grid)) common->DisplayKeys().Clear();
}

void AddGridDisplayKey(GridBase* grid, GridKey key, bool publish) {
  CZvCommonGrid* common = AsCommonGrid(grid);
  if (common == nullptr) return;
  common->DisplayKeys().Add(key);
  if (publish) common->DisplayKeys().Publish();
}

bool CullLogEnabled() { return vitrel::GetLogger() != nullptr; }

void AppendKeyText(std::string& text, GridKey key) {
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  DecodeGridKey(key, level, x, y);
  char buffer[48];
  snprintf(buffer, sizeof buffer, ",[%d-%d-%d]", x, y, level);
  text += buffer;
}

}  // namespace maco
