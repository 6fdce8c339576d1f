#include "map_base/core/cull/preload_cull_visitor.h"

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_base/core/cull/cull_grids.h"
#include "map_base/core/cull/cull_state_ids.h"
#include "map_base/core/cull/lonlat_cull_visitor.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"

namespace maco {

namespace {

// Width of the world in world units.
constexpr double kPreloadWorldWidth = static_cast<double>(int64_t{1} << kWorldUnitsLevelBits);

// The view of the data type's family, widened as the settings ask.
struct PreloadView {
  bool known = false;
  ViewQuad quad{};
  RectD bound{};
};

// Whether the tile of `key` meets the view. The key's column is wrapped,
// the view may lie in another world copy: the tile is moved to the copy
// nearest the view's centre first.
bool MeetsView(const PreloadView& view, GridKey key) {
  if (!view.known) return true;
  GridRect tile{};
  if (!GetGridKeyBounds(tile, key, false)) return false;
  const double view_mid = (view.bound.x0 + view.bound.x1) / 2.0;
  const double tile_mid = (static_cast<double>(tile.left) + tile.right) / 2.0;
  const double shift = nearbyint((view_mid - tile_mid) / kPreloadWorldWidth) * kPreloadWorldWidth;
  const RectD rect{tile.left + shift, static_cast<double>(tile.top), tile.right + shift,
                   static_cast<double>(tile.bottom)};
  return PolygonOverlapsRect(rect, view.quad.p, 4, &view.bound);
}

// The grid of `local` whose map-core key is `key`; null when none.
CZvCommonGrid* FindLocal(const TileGroup::Grids& local, GridKey key) {
  for (const vitrel::SmartPtr<GridBase>& grid : local) {
    if (MapCoreKeyOf(grid.Get()) == key) return AsCommonGrid(grid.Get());
  }
  return nullptr;
}

}  // namespace

void PreloadCullVisitor::GetPreloadKeys(GridKey key, uint32_t dataType, GridKey out[2]) {
  out[0] = GetGrandparentDataKey(key);
  if (dataType == kImageryDataType) {
    const int32_t steps = std::max(GridKeyLevel(key) - kImageryLevelOffset, kImageryMinSteps);
    out[1] = GetAncestorDataKey(key, steps);
  } else {
    out[1] = GetBaseDataKey(key);
  }
}

bool PreloadCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  if (param == nullptr || GetCullTileGroup(param) == nullptr) return false;
  const vitrel::StateMachine* states = GetCullStates(param);
  if (states == nullptr || states->GetInt(kIntStateMapStateFrames) > kMapChangedFramesMax ||
      !states->GetBool(kBoolStateViewStarted) || !states->GetBool(kBoolStateQuadTreeLoad)) {
    return true;
  }
  Preload(param);
  return true;
}

void PreloadCullVisitor::Preload(vitrel::VisitorParameter* param) {
  TileGroup* group = static_cast<TileGroup*>(GetCullTileGroup(param));
  const uint32_t data_type = GetCullDataType(param);
  const int32_t data_level = GetDataLevel(data_type, CullZoom(param));
  const int32_t min_level = GetBaseDataLevel(data_type);

  PreloadView view;
  const FamilyView& family = GetVisibleArea(param).ForDataType(data_type);
  view.known = family.known;
  view.quad = family.quad;
  if (view.known) {
    ExtendNearEdge(param, view.quad);
    view.bound = BoundingRect(view.quad.p, 4);
  }

  // 1. The ancestors of the visible grids of the data level, in order of
  // first appearance. Those whose tile does not meet the view are dropped.
  const ScopedGroupCopy visible(*group, GroupCopySlot::kPreloadVisible);
  thread_local std::vector<GridKey> candidates;
  candidates.clear();
  for (const vitrel::SmartPtr<GridBase>& grid : visible.Grids()) {
    const GridKey key = MapCoreKeyOf(grid.Get());
    if (GridKeyLevel(key) != data_level || GridKeyLevel(key) <= min_level) continue;
    GridKey found[2];
    GetPreloadKeys(key, data_type, found);
    for (GridKey candidate : found) {
      if (candidate == kNoGridKey || !MeetsView(view, candidate)) continue;
      if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) {
        candidates.push_back(candidate);
      }
    }
  }

  // 2. Their grids, in a group of this run.
  TileSource* source = GetCullSource(param);
  GridTable* table = GetCullGridTable(param);
  if (table == nullptr) return;
  // The group of this run, kept by the thread (emptied at the end).
  thread_local const vitrel::SmartPtr<TileGroup> local = vitrel::MakeSmart<TileGroup>();
  const int64_t now_ms = GetCullFrameTime(param);
  for (GridKey d : candidates) {
    const GridKey e = GridKeyWithDataType(GridKeyWithX(d, WrapGridKeyX(d)), data_type);
    const vitrel::SmartPtr<GridBase> grid = FindOrCreateGrid(*table, source, e, data_type);
    if (!grid) continue;
    grid->SetTime(now_ms);
    // A grid that the frame already draws (an ancestor the quad cull put in
    // place of missing tiles) keeps the world copies it was given there;
    // the candidate's wrapped key would move it to the main copy.
    const bool drawn = TileGroupHoldsKey(*group, grid->GetGuid());
    if (!TileGroupHoldsKey(*local, grid->GetGuid())) {
      local->Append(grid.Get());
      if (!drawn) ClearGridDisplayKeys(grid.Get());
    }
    if (!drawn) AddGridDisplayKey(grid.Get(), d, true);
  }

  // 3. Links: each ancestor to its own coarser ancestor, each visible grid
  // to the ancestor two levels up.
  const ScopedGroupCopy copied(*local, GroupCopySlot::kPreloadAncestors);
  const TileGroup::Grids& ancestors = copied.Grids();
  for (const vitrel::SmartPtr<GridBase>& r : ancestors) {
    const GridKey key = MapCoreKeyOf(r.Get());
    const int32_t level = GridKeyLevel(key);
    if (level == min_level) continue;
    GridKey parent = kNoGridKey;
    if (data_type == kImageryDataType) {
      const int32_t steps = std::max(level - kImageryLevelOffset, kImageryMinSteps) - kImageryLinkStepsBack;
      parent = GetAncestorDataKey(key, steps);
    } else {
      parent = GetBaseDataKey(key);
    }
    CZvCommonGrid* linked = parent != kNoGridKey ? FindLocal(ancestors, parent) : nullptr;
    CZvCommonGrid* common = AsCommonGrid(r.Get());
    if (linked != nullptr && common != nullptr) common->SetLinkedGrid(linked);
  }
  for (const vitrel::SmartPtr<GridBase>& r : visible.Grids()) {
    const GridKey key = MapCoreKeyOf(r.Get());
    if (GridKeyLevel(key) != data_level) continue;
    const GridKey grandparent = GetGrandparentDataKey(key);
    CZvCommonGrid* linked = grandparent != kNoGridKey ? FindLocal(ancestors, grandparent) : nullptr;
    CZvCommonGrid* common = AsCommonGrid(r.Get());
    if (linked != nullptr && common != nullptr) common->SetLinkedGrid(linked);
  }

  // 4. Ancestors that still need data load with the frame's grids.
  PreLoadParentGrid(param, local.Get());
  local->Clear();
}

void PreloadCullVisitor::PreLoadParentGrid(vitrel::VisitorParameter* param, TileGroup* local) {
  TileGroup* group = static_cast<TileGroup*>(GetCullTileGroup(param));
  if (group == nullptr || local == nullptr) return;
  const bool log = CullLogEnabled();
  std::string text;
  const ScopedGroupCopy copied(*local, GroupCopySlot::kPreloadParents);
  const TileGroup::Grids& ancestors = copied.Grids();
  for (const vitrel::SmartPtr<GridBase>& grid : ancestors) {
    if (TileGroupHoldsKey(*group, grid->GetGuid()) || !IsGridMissing(grid.Get())) continue;
    KeepCulledGrid(param, group, grid.Get());
    if (log) AppendKeyText(text, MapCoreKeyOf(grid.Get()));
  }
  if (!text.empty()) {
    VITREL_LOGI(kLogTagMaps, "[this=%p]FillTileGroup preload datatype=%d,count=%d %s", static_cast<void*>(this),
                static_cast<int>(GetCullDataType(param)), static_cast<int>(ancestors.size()), text.c_str());
  }
}

}  // namespace maco
