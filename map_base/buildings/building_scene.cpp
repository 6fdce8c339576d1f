/*
 * Runs the building scene's share of each frame and answers scene operations. Culling refreshes
 * the detail flag, lets the base cull, then passes the visible tiles through the collision filter;
 * the commit listener gathers and publishes the tiles' light buffers, and the begin-render
 * listener takes them. UpdateState builds its reset operations from two steps, emptying the
 * visible tiles and clearing the building grid table, while style and effect changes leave marks
 * on the shared state. Initialize has to come before OnStart, which adds the listeners that OnShut
 * removes.
 */
#include "map_base/buildings/building_scene.h"

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/param/core_user_parameter.h"
#include "qtk/clock.h"
#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

BuildingScene::BuildingScene()
    : state_(vitrel::MakeSmart<BuildingSceneState>()), updates_(vitrel::MakeSmart<vitrel::UpdateList>()) {}

// The listeners are bound to this object, so they must be gone before it is. After an earlier
// OnShut this does nothing, as started_ is then false.
BuildingScene::~BuildingScene() { OnShut(); }

bool BuildingScene::Initialize(vitrel::Framework* framework) {
  if (IsInitialized()) return true;
  MapCoreScene::Initialize(framework);
  SetId(kBuildingSceneTypeCode);
  filter_ = std::make_unique<BuildingCollisionFilter>(framework);
  SetInitialized(true);
  return true;
}

void BuildingScene::OnCulling(vitrel::VisitorParameter* param) {
  vitrel::StateMachine* states = FrameworkStates(GetFramework());
  if (states != nullptr) {
    // Set ahead of the base's culling, because the layers run there and share this state. Without
    // a state machine the previous value stays.
    state_->SetDetailFlag(states->GetBool(kBuildingBoolDetailForced) || states->GetBool(kBuildingBoolDetail));
  }
  MapCoreScene::OnCulling(param);
  // The visible tiles of this frame are known now: buildings give way.
  RunCollision(param);
}

void BuildingScene::ClearVisibleTiles() {
  TileGroup* group = VisibleGridsOf(GetSource());
  if (group == nullptr) return;
  vitrel::SmartPtr<TileGroup> keep(group);
  group->Clear();
}

void BuildingScene::RefreshKeyGroup() {
  TileSource* source = GetSource();
  if (GridTable* table = source != nullptr ? source->GetGridTable(kBuildingTileDataType) : nullptr) table->Clear();
}

void BuildingScene::UpdateShowState(bool enabled) {
  state_->SetEnabled(enabled);
  AreaEffectLog(kBuildingLogDebug, kBuildingSceneLogTag, __func__, __LINE__,
                "[this=%p]BuildingScene UpdateState  enabled = %d", static_cast<void*>(this), enabled ? 1 : 0);
  if (enabled) return;
  // Clearing happens now rather than at the next culling, and the requested frame redraws the map
  // without the buildings.
  ClearVisibleTiles();
  if (CoreUserParameter* user = GetCoreUserParameter(GetFramework())) user->RequireRenderFrames(1);
}

void BuildingScene::UpdateState(int32_t op, void* argument) {
  switch (op) {
    case kBuildingOpShow: {
      if (argument == nullptr) return;
      const bool enabled = *static_cast<const uint8_t*>(argument) != 0;
      // An unchanged value is dropped, so a repeated hide neither clears nor asks for a frame.
      if (enabled != state_->IsEnabled()) UpdateShowState(enabled);
      return;
    }
    case kBuildingOpClearGpuCache:
    case kBuildingOpClearGpuCacheByStatus:
      RefreshKeyGroup();
      return;
    case kBuildingOpResetVisibleGrid:
      ClearVisibleTiles();
      if (CoreUserParameter* user = GetCoreUserParameter(GetFramework())) user->RequireRenderFrames(1);
      return;
    case kBuildingOpResetAll:
    case kBuildingOpForceUpdateBatch:
      ClearVisibleTiles();
      if (CoreUserParameter* user = GetCoreUserParameter(GetFramework())) user->RequireRenderFrames(1);
      RefreshKeyGroup();
      return;
    case kBuildingOpStyleChanged:
      // Stamped first, so whatever the base runs for this operation already finds the change
      // marked.
      state_->MarkStyleChanged(qtk::WallClockMillis());
      MapCoreScene::UpdateState(op, argument);
      return;
    case kBuildingOpEffectChanged: {
      state_->SetDirty(true);
      TileSource* source = GetSource();
      GridTable* table = source != nullptr ? source->GetGridTable(kBuildingTileDataType) : nullptr;
      if (table == nullptr) return;
      // Visits every grid of the key group; nothing is removed.
      table->RemoveIf([](vitrel::ResourceNode* node) {
        if (auto* grid = dynamic_cast<BuildingGrid*>(node)) grid->MarkRelayout();
        return false;
      });
      return;
    }
    case kBuildingOpStyleGate:
      if (vitrel::StateMachine* states = FrameworkStates(GetFramework())) {
        states->SetBool(kBuildingBoolStyleRefresh, true);
      }
      // The rest of the gate (integer state 35 and the context's override
      // flag) runs only while the map-core context's building style switch
      // is on; no setting or message of the engine turns that switch on, so
      // the gate stops here.
      return;
    default:
      MapCoreScene::UpdateState(op, argument);
      return;
  }
}

void BuildingScene::RunCollision(vitrel::VisitorParameter* param) {
  if (filter_ == nullptr || param == nullptr) return;
  vitrel::StateMachine* states = FrameworkStates(GetFramework());
  // Without a state machine this is 0, which counts as a recent camera change and lets the pass
  // run.
  const int32_t frames = states != nullptr ? states->GetInt(vitrel::kIntStateFramesSinceChange) : 0;
  // At 0 or 1 frames the pass runs regardless of the mark; at 5 it runs only when the filter is
  // marked changed.
  if (frames >= kBuildingCollisionSettledFrames && !filter_->IsChanged()) return;
  TileGroup* group = VisibleGridsOf(GetSource());
  if (group == nullptr) return;
  vitrel::SmartPtr<TileGroup> keep(group);
  // Slot A carries the group into the filter; the earlier value goes back afterwards because param
  // belongs to the ongoing culling.
  void* saved = param->GetSlotA();
  param->SetSlotA(group);
  filter_->UpdateCameraState();
  // Cleared before the pass: a change made meanwhile (an app's hide
  // request from another thread) keeps the flag for the next pass.
  filter_->SetChanged(false);
  const bool complete = filter_->DoCollision(param);
  param->SetSlotA(saved);
  // An unfinished pass leaves the mark set, so the next culling runs another one even with the
  // camera at rest.
  if (!complete) filter_->SetChanged(true);
}

void BuildingScene::OnStart() {
  if (!IsInitialized() || started_) return;
  vitrel::Framework* framework = GetFramework();
  // Leaves started_ false, so a later call can still add the listeners.
  if (framework == nullptr) return;
  started_ = true;
  framework->AddFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::Bind(this, &BuildingScene::OnCommit));
  framework->AddFrameListener(vitrel::kPhaseBeginRender,
                              vitrel::StateObserver::Bind(this, &BuildingScene::OnBeginRender));
}

void BuildingScene::OnShut() {
  if (!started_) return;
  started_ = false;
  if (vitrel::Framework* framework = GetFramework()) {
    // Removal passes a newly bound observer, so object, method and phase must match those in
    // OnStart.
    framework->RemoveFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::Bind(this, &BuildingScene::OnCommit));
    framework->RemoveFrameListener(vitrel::kPhaseBeginRender,
                                   vitrel::StateObserver::Bind(this, &BuildingScene::OnBeginRender));
  }
}

void BuildingScene::OnCommit(vitrel::Framework* framework) {
  (void)framework;
  CommitLightBuffers();
}

void BuildingScene::OnBeginRender(vitrel::Framework* framework) {
  (void)framework;
  TakeLightBuffers();
}

void BuildingScene::CommitLightBuffers() {
  TileGroup* group = VisibleGridsOf(GetSource());
  if (group != nullptr) {
    vitrel::SmartPtr<TileGroup> keep(group);
    for (size_t i = 0; i < group->Count(); ++i) {
      vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
      // A grid without a complete resource, or with one of another type, ends as a null tile and
      // is skipped.
      auto* resource = grid != nullptr ? dynamic_cast<BuildingGridResource*>(grid->GetCompleteResource()) : nullptr;
      BuildingLayerTile* tile = resource != nullptr ? resource->GetTile() : nullptr;
      if (tile != nullptr && tile->light) updates_->AddOnce(tile->light.Get());
    }
  }
  // Runs even without a visible group, so buffers already on the list still get their pass.
  updates_->LogicPass();
}

void BuildingScene::TakeLightBuffers() { updates_->RenderPass(); }

}  // namespace maco
