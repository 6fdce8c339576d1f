/*
 * Applies the scene operations to two stores of the source: the group of visible tiles and the key
 * group that caches grids of the subway data type. Style operations only mark the shared scene
 * state. While the scene is started, a commit-phase listener walks the visible tiles, hands over
 * their buffers and refreshes the styles of the complete ones. Housekeeping clears the marks
 * again. Initialize must come before OnStart, which otherwise does nothing.
 */
#include "map_base/subway/subway_scene.h"

#include "map_base/common/common_scene.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_grid.h"
#include "map_base/subway/subway_source.h"
#include "qtk/clock.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

// The argument carries no type, so the caller must really point at an int32_t. On null the value
// is left untouched.
bool SubwayArgumentInt(void* argument, int32_t* value) {
  if (argument == nullptr) return false;
  *value = *static_cast<int32_t*>(argument);
  return true;
}

}  // namespace

SubwayScene::SubwayScene() = default;

SubwayScene::~SubwayScene() {
  // A scene dropped without its stop leaves no frame listener behind that
  // would call into it.
  if (started_) OnShut();
}

int32_t SubwayScene::GetTypeCode() const { return kSubwaySceneTypeCode; }

// A repeated call must stop at this check: going on would replace the state and lose a pending
// style change.
bool SubwayScene::Initialize(vitrel::Framework* framework) {
  if (IsInitialized()) return true;
  MapCoreScene::Initialize(framework);
  state_ = vitrel::MakeSmart<SubwaySceneState>();
  SetInitialized(true);
  return true;
}

int64_t SubwayScene::Now() const { return clock_ ? clock_() : qtk::WallClockMillis(); }

GridTable* SubwayScene::KeyGroup() const {
  TileSource* source = GetSource();
  return source != nullptr ? source->GetGridTable(static_cast<uint32_t>(kSubwayDataType)) : nullptr;
}

void SubwayScene::ClearTileGroup() {
  TileGroup* group = VisibleGridsOf(GetSource());
  if (group == nullptr) return;
  // The extra reference keeps the group alive until Clear has returned.
  vitrel::SmartPtr<TileGroup> keep(group);
  group->Clear();
}

void SubwayScene::ClearKeyGroup() {
  if (GridTable* group = KeyGroup()) group->Clear();
}

// The range holds the lowest level in its upper 16 bits and the highest in its lower 16, both
// inclusive: 0x0003000A removes style levels 3 to 10. If the low level is above the high one,
// nothing is removed.
void SubwayScene::RemoveStyleLevels(uint32_t range) {
  GridTable* group = KeyGroup();
  if (group == nullptr) return;
  const int32_t low = static_cast<int32_t>(range >> 16);
  const int32_t high = static_cast<int32_t>(range & 0xFFFFu);
  group->RemoveIf([low, high](vitrel::ResourceNode* grid) {
    const int32_t level = GridKeyStyleLevel(grid->GetGuid());
    return level >= low && level <= high;
  });
}

void SubwayScene::DataUpdate(uint64_t key) {
  const int32_t type = static_cast<int32_t>(GridKeyDataType(key));
  // A key of the index data type ends here too, so an index update drops no tiles.
  if (type != kSubwayDataType) return;
  GridTable* group = KeyGroup();
  if (group == nullptr) return;
  // Equal apart from the style level, whichever style level the key names.
  const uint64_t wanted = key & kGridKeyStyleFreeMask;
  group->RemoveIf([wanted](vitrel::ResourceNode* grid) {
    auto* common = dynamic_cast<CZvCommonGrid*>(grid);
    return common != nullptr && CommonFunc::IsEqualNoStyleKey(common, wanted);
  });
}

// The operation fixes what the argument points at: one byte for enable, an int32_t for the style
// levels and the cache count, a uint64_t grid key for a data update. Before Initialize there is no
// state, and every operation is ignored.
void SubwayScene::UpdateState(int32_t op, void* argument) {
  if (state_ == nullptr) return;
  int32_t value = 0;
  switch (op) {
    case kSubwayOpEnable:
      if (argument == nullptr) return;
      state_->SetEnabled(*static_cast<uint8_t*>(argument) != 0);
      // Switching off empties the visible group at once but leaves the key group filled. Switching
      // on touches no grid.
      if (!state_->IsEnabled()) ClearTileGroup();
      return;
    case kSubwayOpClearGpuCache:
    case kSubwayOpClearGpuCacheByStatus:
      ClearKeyGroup();
      return;
    case kSubwayOpRemoveStyleLevels:
      if (SubwayArgumentInt(argument, &value)) RemoveStyleLevels(static_cast<uint32_t>(value));
      return;
    case kSubwayOpDataUpdate:
      if (argument != nullptr) DataUpdate(*static_cast<uint64_t*>(argument));
      return;
    case kSubwayOpResetVisibleGrid:
      ClearTileGroup();
      return;
    case kSubwayOpResetAll:
      ClearTileGroup();
      ClearKeyGroup();
      return;
    case kSubwayOpStyleChanged:
      state_->SetPending(Now());
      state_->SetDirty(true);
      return;
    case kSubwayOpSetCacheCountFactor:
      // A capacity of 0 is passed on. Negative values are ignored, since the cast would turn -1
      // into 4294967295.
      if (SubwayArgumentInt(argument, &value) && value >= 0) {
        if (GridTable* group = KeyGroup()) group->SetCapacity(static_cast<uint32_t>(value));
      }
      return;
    case kSubwayOpMarkDirty:
      state_->SetDirty(true);
      return;
    default:
      return;
  }
}

// The started flag keeps the listener from being added twice. A call before Initialize leaves the
// flag unset, so a later call can still start the scene.
void SubwayScene::OnStart() {
  if (!IsInitialized() || started_) return;
  started_ = true;
  if (vitrel::Framework* framework = GetFramework()) {
    framework->AddFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::Bind(this, &SubwayScene::OnCheckGrids));
  }
  // The display record's integer, from the view's map-core user parameters.
  CoreUserParameter* user = maco::GetCoreUserParameter(GetFramework());
  // This is a copy made once per start: a later change of the display record reaches the state
  // only at the next start.
  if (state_ != nullptr) state_->display_value = user != nullptr ? user->GetViewTables().GetDisplayRecord().value : 0;
}

void SubwayScene::OnShut() {
  if (!started_) return;
  started_ = false;
  if (vitrel::Framework* framework = GetFramework()) {
    // The removal names the same phase, object and method as the registration in OnStart; the two
    // must be changed together.
    framework->RemoveFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::Bind(this, &SubwayScene::OnCheckGrids));
  }
}

void SubwayScene::OnHousekeeping(vitrel::VisitorParameter* param) {
  MapCoreScene::OnHousekeeping(param);
  // Clearing comes after the base step, which therefore still runs with the flags set. The display
  // value is kept.
  if (state_ != nullptr) state_->Clear();
}

void SubwayScene::OnCheckGrids(vitrel::Framework* framework) {
  (void)framework;
  CheckGrids();
}

// Buffers are handed over for incomplete tiles as well. Styles wait for the complete resource, so
// an incomplete tile keeps its refresh flag until a later check finds it ready.
void SubwayScene::CheckGrids() {
  TileGroup* group = VisibleGridsOf(GetSource());
  if (group == nullptr) return;
  vitrel::SmartPtr<TileGroup> keep(group);
  vitrel::Framework* framework = GetFramework();
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    auto* subway = dynamic_cast<SubwayGrid*>(grid.Get());
    if (subway == nullptr) continue;
    subway->HandOverBuffers(framework);
    if (subway->GetCompleteResource() != nullptr) {
      subway->UpdateStyle(framework);
      subway->ClearStyleRefresh();
    }
  }
}

}  // namespace maco
