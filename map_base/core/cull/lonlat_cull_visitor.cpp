#include "map_base/core/cull/lonlat_cull_visitor.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_base/core/cull/cull_grids.h"
#include "map_base/core/cull/cull_state_ids.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/math/camera.h"
#include "render/math/math.h"

namespace maco {

namespace {

// Corners of the size test: the flat tile, and the top of a raised one.
constexpr int kFlatCorners = 4;
constexpr int kBoxCorners = 8;
// The view spans this much of clip space in x and in y.
constexpr float kClipSpan = 2.0f;

uint32_t UnsignedZoom(float zoom) { return zoom > 0.0f ? static_cast<uint32_t>(zoom) : 0u; }

// Whether the group keeps a grid of the current data level that its source
// no longer wants (its view test refuses it): the group was culled for
// another view than the frame's, for instance one the camera left in a frame
// that did not count as a change. Such a grid would never load, so the group
// is culled again rather than kept.
bool KeepsRefusedGrid(vitrel::VisitorParameter* param, TileGroup* group) {
  TileSource* source = GetCullSource(param);
  if (source == nullptr || group == nullptr) return false;
  const int32_t level = CullDataLevel(GetCullSettings(param), GetCullDataType(param), CullZoom(param));
  struct Search {
    TileSource* source;
    int32_t level;
    bool refused;
  } search{source, level, false};
  // One pointer captured: the call's function object needs no heap.
  Search* run = &search;
  group->WithLock([run](TileGroup::Grids& grids) {
    run->refused = std::any_of(grids.begin(), grids.end(), [run](const vitrel::SmartPtr<GridBase>& grid) {
      return GridKeyLevel(grid->GetGuid()) == run->level && !run->source->IsWanted(grid.Get());
    });
  });
  return search.refused;
}

// The style level of the keys of a rebuild: the integer zoom when the
// settings say so, else the data level at that zoom; kNoDataLevel when the
// type has none at this zoom (then each key takes its own level).
// The tile group made anew from `cull`'s keys through `fill` while the map
// still changes, the group is empty or it keeps a refused grid; else the
// group as it stands is recorded as kept.
template <typename Cull, typename Fill>
void RefillOrKeepGroup(vitrel::VisitorParameter* param, Cull cull, Fill fill) {
  TileGroup* group = static_cast<TileGroup*>(GetCullTileGroup(param));
  if (CullMapStateFrames(param) <= kMapChangedFramesMax || group->Count() == 0 || KeepsRefusedGrid(param, group)) {
    const KeyGroup* keys = cull();
    if (keys != nullptr && !keys->empty()) fill(*keys);
  } else {
    RecordKeptGroup(param, group);
  }
}

int32_t RebuildStyleLevel(const vitrel::VisitorParameter* param);

// What filling a visit's tile group reads: the group (emptied by Begin),
// the source, the grid table, the data type, the style level keys are
// rebuilt at and the frame time.
struct GroupFill {
  // False without a group or a grid table.
  bool Begin(vitrel::VisitorParameter* param) {
    group = static_cast<TileGroup*>(GetCullTileGroup(param));
    if (group == nullptr) return false;
    group->Clear();
    source = GetCullSource(param);
    table = GetCullGridTable(param);
    if (table == nullptr) return false;
    data_type = GetCullDataType(param);
    style_level = RebuildStyleLevel(param);
    now_ms = GetCullFrameTime(param);
    return true;
  }
  // The key with the data type and the style level (its own level where
  // none is set).
  GridKey StyledKey(GridKey k) const {
    return GridKeyWithStyle(k, data_type, style_level != kNoDataLevel ? style_level : GridKeyLevel(k));
  }
  // The key's grid, made where the table has none, kept visible this frame.
  vitrel::SmartPtr<GridBase> VisibleGrid(GridKey key) const {
    vitrel::SmartPtr<GridBase> grid = FindOrCreateGrid(*table, source, key, data_type);
    if (!grid) return grid;
    grid->SetLifetime(kVisibleGridLifetimeMs);
    grid->SetTime(now_ms);
    return grid;
  }

  TileGroup* group = nullptr;
  TileSource* source = nullptr;
  GridTable* table = nullptr;
  uint32_t data_type = 0;
  int32_t style_level = 0;
  int64_t now_ms = 0;
};

int32_t RebuildStyleLevel(const vitrel::VisitorParameter* param) {
  const CullSettings* settings = GetCullSettings(param);
  const uint32_t zoom = CullZoom(param);
  if (settings != nullptr && settings->styleLevelFollowsZoom) return static_cast<int32_t>(zoom);
  return GetDataLevel(GetCullDataType(param), zoom);
}

}  // namespace

int32_t CullDataLevel(const CullSettings* settings, uint32_t dataType, uint32_t zoom) {
  if (settings != nullptr && settings->dataLevel != 0) return settings->dataLevel;
  return GetDataLevel(dataType, zoom);
}

uint32_t CullZoom(const vitrel::VisitorParameter* param) { return UnsignedZoom(GetVisibleArea(param).styleZoom); }

int32_t CullMapStateFrames(const vitrel::VisitorParameter* param) {
  const vitrel::Framework* framework = param != nullptr ? param->GetFramework() : nullptr;
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetInt(kIntStateMapStateFrames) : 0;
}

// ---------------------------------------------------------------------------
// LonlatCullVisitor

bool LonlatCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  if (!CZvMapBaseCullVisitor::DoVisit(param)) return false;
  RefillOrKeepGroup(
      param, [this, param] { return CullLonlatView(param); },
      [this, param](const KeyGroup& keys) { FillTileGroup(param, keys); });
  return true;
}

bool LonlatCullVisitor::IsKeyFilteredOut(vitrel::VisitorParameter* param, GridKey key) {
  return IsTileTooSmall(param, key);
}

bool LonlatCullVisitor::IsTileTooSmall(vitrel::VisitorParameter* param, GridKey key) {
  const CullSettings* settings = GetCullSettings(param);
  if (settings == nullptr || fabsf(settings->minTileSize) <= kSizeEpsilon) return false;
  vitrel::Camera* camera = param->GetCamera();
  if (camera == nullptr) return false;
  GridRect rect{};
  if (!GetGridKeyBounds(rect, key, false)) return false;
  camera->UpdateMatrices();

  // The tile's centre goes through the camera's own world-to-local step, so
  // a tile of another world copy than the target's comes out beside the
  // target; the corners keep their offsets from that centre.
  const double half_w = (static_cast<double>(rect.right) - rect.left) / 2.0;
  const double half_h = (static_cast<double>(rect.bottom) - rect.top) / 2.0;
  const vitrel::Vector3f centre = camera->WorldToLocal(rect.left + half_w, rect.top + half_h, 0.0);
  const float height = fabsf(settings->tileHeight) > kSizeEpsilon ? settings->tileHeight : 0.0f;
  const int count = height != 0.0f ? kBoxCorners : kFlatCorners;
  const float dx[kFlatCorners] = {-1, 1, 1, -1};
  const float dy[kFlatCorners] = {-1, -1, 1, 1};
  float min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (int i = 0; i < count; ++i) {
    const int c = i % kFlatCorners;
    const vitrel::Vector3f corner(centre.x + dx[c] * static_cast<float>(half_w),
                                  centre.y + dy[c] * static_cast<float>(half_h),
                                  centre.z + (i < kFlatCorners ? 0.0f : height));
    const vitrel::Vector3f p = vitrel::Matrix4x4f::ProjectPoint(camera->GetViewProjMatrix(), corner);
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }

  float threshold_x = kClipSpan * settings->minTileSize;
  float threshold_y = threshold_x;
  if (settings->sizeInPixels == kSizeInPixels) {
    const vitrel::CameraViewport& viewport = camera->GetViewport();
    if (viewport.width <= 0 || viewport.height <= 0) return false;
    threshold_x /= static_cast<float>(viewport.width);
    threshold_y /= static_cast<float>(viewport.height);
  }
  return max_x - min_x < threshold_x || max_y - min_y < threshold_y;
}

void LonlatCullVisitor::FillTileGroup(vitrel::VisitorParameter* param, const KeyGroup& keys) {
  GroupFill fill;
  if (!fill.Begin(param)) return;
  TileGroup* group = fill.group;
  const uint32_t data_type = fill.data_type;
  const bool log = CullLogEnabled();
  std::string text;
  // Resource keys of the grids in the group (the group was emptied above);
  // one set per thread, kept from frame to frame.
  thread_local CullKeySet held;
  held.Reset(keys.size());

  for (GridKey k : keys) {
    const GridKey v = fill.StyledKey(k);
    const GridKey w = GridKeyWithX(v, WrapGridKeyX(v));
    if (IsKeyFilteredOut(param, w)) continue;
    const vitrel::SmartPtr<GridBase> grid = fill.VisibleGrid(w);
    if (!grid) continue;
    const int32_t state = GridTileState(grid.Get());
    if (log && state != vitrel::kTileComplete) {
      int32_t level = 0;
      int32_t x = 0;
      int32_t y = 0;
      DecodeGridKey(w, level, x, y);
      char entry[64];
      snprintf(entry, sizeof entry, ",[%d-%d-%d]state=%d", x, y, level, state < 0 ? 0 : state);
      text += entry;
    }
    CZvCommonGrid* common = AsCommonGrid(grid.Get());
    if (common != nullptr && !common->DisplayKeys().Has(v)) common->DisplayKeys().SetChanged(true);
    if (held.Insert(grid->GetGuid())) {
      KeepCulledGrid(param, group, grid.Get());
      ClearGridDisplayKeys(grid.Get());
    }
    AddGridDisplayKey(grid.Get(), v, true);
  }

  if (!text.empty()) {
    VITREL_LOGI(kLogTagMaps, "[this=%p]datatype=%d,count=%d %s", static_cast<void*>(this), static_cast<int>(data_type),
                static_cast<int>(keys.size()), text.c_str());
  }
}

// ---------------------------------------------------------------------------
// WorldCullVisitor

bool WorldCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  if (!CZvMapBaseCullVisitor::DoVisit(param)) return false;
  RefillOrKeepGroup(
      param, [this, param] { return CullWorldView(param); },
      [this, param](const KeyGroup& keys) { FillTileGroup(param, keys); });
  return true;
}

void WorldCullVisitor::FillTileGroup(vitrel::VisitorParameter* param, const KeyGroup& keys) {
  GroupFill fill;
  if (!fill.Begin(param)) return;
  TileGroup* group = fill.group;
  thread_local CullKeySet held;
  held.Reset(keys.size());

  for (GridKey k : keys) {
    const GridKey v = fill.StyledKey(k);
    const GridKey w = GridKeyWithX(v, WrapGridKeyX(v));
    const vitrel::SmartPtr<GridBase> grid = fill.VisibleGrid(w);
    if (!grid) continue;
    if (held.Insert(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(grid.Get())))) {
      KeepCulledGrid(param, group, grid.Get());
      ClearGridDisplayKeys(grid.Get());
    }
    // The grid's update publishes the working list before the layout reads
    // it; publishing here as well keeps the copy right for readers between.
    AddGridDisplayKey(grid.Get(), v, true);
  }
}

// ---------------------------------------------------------------------------
// FillCullVisitor

bool FillCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  TileGroup* input = InputGroupOf(param);
  if (input == nullptr || !CZvMapBaseCullVisitor::DoVisit(param)) return false;
  TileGroup* group = static_cast<TileGroup*>(GetCullTileGroup(param));
  const CullSettings* settings = GetCullSettings(param);

  // The input is read before the group is emptied, in case both are one;
  // the copy and the set keep their storage from frame to frame.
  thread_local TileGroup::Grids inputs;
  input->WithLock([](TileGroup::Grids& grids) { inputs = grids; });
  group->Clear();
  TileSource* source = GetCullSource(param);
  GridTable* table = GetCullGridTable(param);
  if (table == nullptr) {
    inputs.clear();
    return true;
  }
  const uint32_t data_type = GetCullDataType(param);
  const int64_t now_ms = GetCullFrameTime(param);
  thread_local CullKeySet held;
  held.Reset(inputs.size());

  for (const vitrel::SmartPtr<GridBase>& d : inputs) {
    const GridKey e = MapCoreKeyOf(d.Get());
    if (GridKeyLevel(e) != settings->dataLevel) continue;
    const GridKey f = GridKeyWithStyle(e, data_type, settings->fillStyleLevel);
    const vitrel::SmartPtr<GridBase> g = FindOrCreateGrid(*table, source, f, data_type);
    if (!g) continue;
    g->SetTime(now_ms);
    CZvCommonGrid* filled = AsCommonGrid(g.Get());
    CZvCommonGrid* from = AsCommonGrid(d.Get());
    if (held.Insert(g->GetGuid())) {
      // A grid is never its own companion (it would keep itself alive).
      if (settings->linkInputGrid && filled != nullptr && g != d) filled->SetCompanion(d.Get());
      KeepCulledGrid(param, group, g.Get());
      ClearGridDisplayKeys(g.Get());
    }
    AddGridDisplayKey(g.Get(), f, true);
    if (settings->shareGridValues && filled != nullptr && from != nullptr) {
      GridFillValues& into = filled->FillValues();
      GridFillValues& source = from->FillValues();
      if (into.shared == 0 && source.shared != 0) into.shared = source.shared;
      into.partner = source.own;
      source.partner = into.own;
    }
  }
  // The copy holds no grid past the visit.
  inputs.clear();
  return true;
}

}  // namespace maco
