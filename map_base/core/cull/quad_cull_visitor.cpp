/*
 * Does one of two things per frame: while some grid of the group misses its tile, it looks for
 * ancestors to stand in, otherwise it lets one grid of a foreign level go. The search reads a copy
 * of the group and climbs from key to key through the grid table, collecting ancestor keys and
 * setting display columns on the way. A second pass over those keys then renews each ancestor's
 * time and adds it to the live group. The order matters: display columns are settled before an
 * ancestor joins the group.
 */
#include "map_base/core/cull/quad_cull_visitor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "map_base/core/cull/cull_grids.h"
#include "map_base/core/cull/cull_state_ids.h"
#include "map_base/core/cull/lonlat_cull_visitor.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"

namespace maco {

namespace {

// The grid is drawn once, at its own place: its only display key is its
// resource key.
bool IsPlain(CZvCommonGrid* grid) {
  if (grid == nullptr) return false;
  const std::vector<uint64_t>& keys = grid->DisplayKeys().Keys();
  // The size test comes first, so front() is never read from an empty list. A grid with no display
  // key, or with one moved to another column, is not plain.
  return keys.size() == 1 && keys.front() == grid->GetGuid();
}

bool HasDisplayColumn(const CZvCommonGrid* grid, int32_t column) {
  for (uint64_t key : grid->DisplayKeys().Keys()) {
    if (GridKeyRawX(key) == column) return true;
  }
  return false;
}

}  // namespace

bool QuadCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  const vitrel::StateMachine* states = GetCullStates(param);
  if (states == nullptr) return true;
  // Leaving here does not touch the group, so ancestors put in by an earlier frame stay in it.
  if (states->GetBool(kBoolStateModeTransition) || !states->GetBool(kBoolStateViewStarted) ||
      !states->GetBool(kBoolStateQuadTreeLoad) || states->GetInt(kIntStateDeviceGrade) > kQuadCullMaxPerfGrade) {
    return true;
  }
  TileGroup* group = static_cast<TileGroup*>(GetCullTileGroup(param));
  if (group == nullptr || GetCullGridTable(param) == nullptr) return true;

  // The lock covers only the scan. FindDataParent runs after its release and goes back to the
  // group itself.
  bool missing = false;
  group->WithLock([&missing](TileGroup::Grids& grids) {
    missing = std::any_of(grids.begin(), grids.end(),
                          [](const vitrel::SmartPtr<GridBase>& grid) { return IsGridMissing(grid.Get()); });
  });
  if (missing) {
    FindDataParent(param);
    return true;
  }

  // Every tile is there: one grid of another level (an ancestor drawn in
  // place of missing tiles) leaves the group. The level is compared rather
  // than the style level, which follows the zoom for some sources and would
  // send the visible grids away too.
  const int32_t level = CullDataLevel(GetCullSettings(param), GetCullDataType(param), CullZoom(param));
  // Only the first match goes. With data level 14 and grids of levels 14, 12 and 10 in that order,
  // this frame drops 12 and the next one 10.
  group->WithLock([level](TileGroup::Grids& grids) {
    auto it = std::find_if(grids.begin(), grids.end(), [level](const vitrel::SmartPtr<GridBase>& grid) {
      return GridKeyLevel(grid->GetGuid()) != level;
    });
    if (it != grids.end()) grids.erase(it);
  });
  return true;
}

// One step of the climb in FindDataParent. An override must return a coarser key or kNoGridKey,
// since a key that never gets coarser could keep that loop running.
GridKey QuadCullVisitor::GetParentKey(vitrel::VisitorParameter* param, GridKey key) {
  (void)param;
  return GetParentDataKey(key);
}

void QuadCullVisitor::FindDataParent(vitrel::VisitorParameter* param) {
  TileGroup* group = static_cast<TileGroup*>(GetCullTileGroup(param));
  GridTable* table = GetCullGridTable(param);
  if (group == nullptr || table == nullptr) return;
  const uint32_t data_type = GetCullDataType(param);
  const int32_t data_level = CullDataLevel(GetCullSettings(param), data_type, CullZoom(param));
  const int32_t min_level = GetBaseDataLevel(data_type);
  const bool log = CullLogEnabled();

  const ScopedGroupCopy children(*group, GroupCopySlot::kQuadChildren);
  std::vector<GridKey> ancestors;

  for (const vitrel::SmartPtr<GridBase>& child : children.Grids()) {
    const GridKey child_key = MapCoreKeyOf(child.Get());
    // Ancestors that an earlier frame added are in the copy too; they must not start a search of
    // their own.
    if (GridKeyLevel(child_key) != data_level) continue;
    // A tile known to have no data is not waited for, so nothing is drawn in its place.
    if (IsGridReady(child.Get()) || GridTileState(child.Get()) == vitrel::kTileNoData) continue;

    vitrel::SmartPtr<GridBase> ancestor;
    // A parent that is not in the table or not ready does not end the climb. If the parent at
    // level 12 is still loading and the one at level 10 is ready, the child gets level 10.
    for (GridKey key = child_key; key != 0;) {
      const GridKey parent = GetParentKey(param, key);
      if (parent == kNoGridKey || GridKeyLevel(parent) < min_level) break;
      const vitrel::SmartPtr<vitrel::ResourceNode> node = table->Find(parent);
      GridBase* grid = dynamic_cast<GridBase*>(node.Get());
      if (grid != nullptr && IsGridReady(grid)) {
        ancestor = grid;
        break;
      }
      key = parent;
    }
    if (!ancestor) continue;

    CZvCommonGrid* drawn_for = AsCommonGrid(child.Get());
    CZvCommonGrid* drawn = AsCommonGrid(ancestor.Get());
    // Must be worked out before the clear below, because an emptied list no longer counts as
    // plain.
    const bool plain = IsPlain(drawn_for) && IsPlain(drawn);
    const GridKey ancestor_key = MapCoreKeyOf(ancestor.Get());
    // Several children can share one ancestor. Without this test the second child would wipe the
    // column that the first one added.
    if (std::find(ancestors.begin(), ancestors.end(), ancestor_key) == ancestors.end()) {
      // The first child that reaches an ancestor starts its copies afresh.
      if (!plain) ClearGridDisplayKeys(ancestor.Get());
      ancestors.push_back(ancestor_key);
    }
    // For a plain pair the ancestor's own key already is the right place. It is in the list by
    // now, so the second pass still handles it.
    if (drawn_for == nullptr || drawn == nullptr || drawn_for->DisplayKeys().Keys().empty() || plain) continue;

    // The column comes from the child's display key, not its resource key, so the ancestor lands
    // in the same world copy. A child shown at column 21, three levels below the ancestor, gives
    // 21 >> 3 = 2.
    const int32_t child_x = GridKeyRawX(drawn_for->DisplayKeys().Keys().front());
    const int32_t steps = GridKeyLevel(child->GetGuid()) - GridKeyLevel(ancestor->GetGuid());
    const int32_t parent_x = FloorShiftColumn(child_x, steps);
    // Siblings often meet here: at one step, columns 20 and 21 both give 10, and only the first
    // adds it.
    if (HasDisplayColumn(drawn, parent_x)) continue;
    drawn->DisplayKeys().Add(GridKeyWithX(ancestor_key, parent_x));
    drawn->DisplayKeys().Publish();
    if (log) {
      VITREL_LOGI(kLogTagMaps,
                  "[this=%p]Add displayKey, size=%zu. [childX=%d,childDiplayX=%d,parentX=%d,parentDisplayX=%d]\n",
                  static_cast<void*>(this), drawn->DisplayKeys().Keys().size(), GridKeyRawX(child->GetGuid()), child_x,
                  GridKeyRawX(ancestor->GetGuid()), parent_x);
    }
  }

  const vitrel::StateMachine* states = GetCullStates(param);
  const bool keep_lifetime = states != nullptr && states->GetBool(kBoolStateKeepAncestorLifetime);
  const int64_t now_ms = GetCullFrameTime(param);
  std::string text;
  for (GridKey key : ancestors) {
    const vitrel::SmartPtr<vitrel::ResourceNode> node = table->Find(key);
    GridBase* grid = dynamic_cast<GridBase*>(node.Get());
    if (grid == nullptr) continue;
    // Lifetime and time are set before the group test, so an ancestor that joined in an earlier
    // frame is renewed as long as a child needs it.
    if (!keep_lifetime) grid->SetLifetime(kAncestorLifetimeMs);
    grid->SetTime(now_ms);
    if (TileGroupHoldsKey(*group, grid->GetGuid())) continue;
    KeepCulledGrid(param, group, grid);
    if (log) AppendKeyText(text, key);
  }
  if (!text.empty()) {
    VITREL_LOGI(kLogTagMaps, "[this=%p]FillTileGroup quadcull datatype=%d,count=%d %s", static_cast<void*>(this),
                static_cast<int>(data_type), static_cast<int>(ancestors.size()), text.c_str());
  }
}

}  // namespace maco
