/*
 * Drives the standard scene's per-frame flags, cached grids and spr switch. Operations enter
 * through UpdateState, which changes the shared state object, the layers or the source's two grid
 * holders (visible tile group and key table), then hands the operation to the base. In a frame,
 * OnPrepareCulling refreshes the state before the base step and OnHousekeeping clears the frame
 * flags, so a dirty or style-changed mark lasts until then. Initialize must come before OnStart,
 * which registers the grid check that OnShut or the destructor removes.
 */
#include "map_base/areas/standard/standard_scene.h"

#include "map_base/areas/standard/standard_constants.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/standard_layers.h"
#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/areas/standard/standard_source.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/grid_key.h"
#include "qtk/clock.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"

namespace maco {

namespace {

constexpr char kBuildingTag[] = "building";

// Asks for the table of data type 1 in spr mode too. Null without a source, so callers test the
// result before use.
GridTable* KeyGroupOf(TileSource* source) {
  return source != nullptr ? source->GetGridTable(static_cast<uint32_t>(kStandardDataType)) : nullptr;
}

}  // namespace

StandardScene::StandardScene() {}

StandardScene::~StandardScene() {
  // A scene destroyed while started would leave the framework a listener bound to a dead object;
  // the framework must still exist here.
  if (started_) OnShut();
}

bool StandardScene::Initialize(vitrel::Framework* framework) {
  if (IsInitialized()) return true;
  MapCoreScene::Initialize(framework);
  framework_ = framework;
  state_ = vitrel::MakeSmart<StandardSceneState>();
  SetInitialized(true);
  return true;
}

StandardSource* StandardScene::GetStandardSource() const { return dynamic_cast<StandardSource*>(GetSource()); }

int32_t StandardScene::GetTypeCode() const { return kStandardSceneTypeCode; }

void StandardScene::ReleaseLayerQueues() {
  vitrel::SmartPtr<MapCoreLayer> layer = FindLayer(kStandardQueueLayerId);
  if (layer == nullptr) return;
  if (LayerRenderQueue* queue = layer->GetRenderQueue()) queue->ReleaseRenderers();
}

void StandardScene::SetSpr(bool spr) {
  if (state_->spr == spr) return;
  state_->spr = spr;
  for (uint32_t i = 0; i < GetLayerCount(); ++i) {
    MapCoreLayer* layer = LayerAt(i);
    if (layer == nullptr) continue;
    const int32_t code = StandardLayerTypeCode(layer);
    // Stencil and other-line layers stay on in both modes; codes not named here follow the normal
    // mode. With spr = true, codes 6, 8 and 96 end enabled while 3 and 4 are disabled.
    if (code == kStandardLayerStencil || code == kStandardLayerOtherLine) {
      layer->SetEnabled(true);
    } else if (code == kStandardLayerSprPolygon) {
      layer->SetEnabled(spr);
    } else {
      layer->SetEnabled(!spr);
    }
  }
}

void StandardScene::DataUpdate(uint64_t key) {
  // The grids are compared under data type 1, so the caller's key is first rewritten to that type.
  // Entries that are no CZvCommonGrid stay in the table.
  const uint64_t wanted = GridKeyWithDataType(key, kStandardDataType);
  if (GridTable* group = KeyGroupOf(GetSource())) {
    group->RemoveIf([wanted](vitrel::ResourceNode* grid) {
      auto* common = dynamic_cast<CZvCommonGrid*>(grid);
      return common != nullptr && CommonFunc::IsEqualNoStyleKey(common, wanted);
    });
  }
}

// The operation decides what `argument` points to: bool for enable and spr switch, uint64_t for
// data update and refresh, int32_t for the cache count. The casts check nothing, so the caller
// must pass the right type. Null skips these operations, except refresh.
void StandardScene::UpdateState(int32_t op, void* argument) {
  if (state_ != nullptr) {
    TileSource* source = GetSource();
    switch (op) {
      case kStandardOpEnable:
        if (argument != nullptr) {
          const bool enabled = *static_cast<bool*>(argument);
          if (enabled != state_->IsEnabled()) {
            state_->SetEnabled(enabled);
            VITREL_LOGI(kBuildingTag, "[this=%p]StandardScene UpdateState  enabled = %d", static_cast<void*>(this),
                        enabled ? 1 : 0);
            ReleaseLayerQueues();
          }
        }
        break;
      case kStandardOpClearGpuCache:
      case kStandardOpClearGpuCacheByStatus:
        if (GridTable* group = KeyGroupOf(source)) group->Clear();
        break;
      case kStandardOpDataUpdate:
        if (argument != nullptr) DataUpdate(*static_cast<uint64_t*>(argument));
        break;
      case kStandardOpResetVisibleGrid:
        if (TileGroup* group = VisibleGridsOf(source)) group->Clear();
        break;
      case kStandardOpResetAll:
        if (TileGroup* group = VisibleGridsOf(source)) group->Clear();
        if (GridTable* group = KeyGroupOf(source)) group->Clear();
        break;
      case kStandardOpStyleChanged:
        state_->MarkStyleChanged(qtk::WallClockMillis());
        ReleaseLayerQueues();
        break;
      case kStandardOpSetCacheCount:
        if (argument != nullptr) {
          const int32_t capacity = *static_cast<int32_t*>(argument);
          GridTable* group = KeyGroupOf(source);
          // The sign test comes before the cast: -1 would turn into a capacity of 4294967295. Zero
          // is passed on.
          if (group != nullptr && capacity >= 0) group->SetCapacity(static_cast<uint32_t>(capacity));
        }
        break;
      case kStandardOpRefresh:
        // Without a key the whole state becomes dirty. With one, only visible grids whose full key
        // equals it are refreshed, data type included, unlike the data update.
        if (argument == nullptr) {
          state_->SetDirty(true);
        } else if (TileGroup* group = VisibleGridsOf(source)) {
          const uint64_t key = *static_cast<uint64_t*>(argument);
          for (size_t i = 0; i < group->Count(); ++i) {
            vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
            auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
            if (common != nullptr && common->GetKey() == key) common->RequestRefresh();
          }
        }
        break;
      case kStandardOpSprSwitch:
        if (argument != nullptr) SetSpr(*static_cast<bool*>(argument));
        break;
      default:
        break;
    }
  }
  MapCoreScene::UpdateState(op, argument);
}

void StandardScene::OnStart() {
  if (!IsInitialized() || started_) return;
  started_ = true;
  if (framework_ != nullptr) {
    framework_->AddFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::Bind(this, &StandardScene::OnCheckGrids));
  }
  // The state's start flag is the map configuration's, and the
  // configuration has no entry for it: it keeps its default (false). No
  // layer or layout node of the scene reads it.
  state_->start_flag = false;
}

void StandardScene::OnShut() {
  if (!started_) return;
  started_ = false;
  if (framework_ != nullptr) {
    // The listener is named by a fresh binding, so phase, object and method must match those in
    // OnStart or the old one stays registered.
    framework_->RemoveFrameListener(vitrel::kPhaseCommit,
                                    vitrel::StateObserver::Bind(this, &StandardScene::OnCheckGrids));
  }
}

void StandardScene::OnCheckGrids(vitrel::Framework* framework) {
  (void)framework;
  CheckGrids();
}

void StandardScene::CheckGrids() {
  TileGroup* group = VisibleGridsOf(GetSource());
  if (group == nullptr) return;
  // Holds a reference for the whole loop, so the group lives on even if a commit makes the source
  // drop it.
  vitrel::SmartPtr<TileGroup> keep(group);
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    if (auto* standard = dynamic_cast<StandardGrid*>(grid.Get())) standard->CommitBatchBuffers(framework_);
  }
}

void StandardScene::OnPrepareCulling(vitrel::VisitorParameter* param) {
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  if (state_ != nullptr) {
    const bool tilted = states != nullptr && states->GetBool(kStandardBoolCameraTilted);
    // Compared with the stored value so that a tilt change sets dirty once: false to true marks
    // this frame, and the next frame with true adds no mark.
    if (tilted != state_->param133) {
      state_->param133 = tilted;
      state_->SetDirty(true);
    }
    // The frame value comes with the map configuration too, which has no
    // entry for it: it stays at its default (0), and nothing reads it.
    state_->frame_value = 0.0f;
  }
  MapCoreScene::OnPrepareCulling(param);
  const bool outline_all = states != nullptr && states->GetBool(kStandardBoolOutlineAllAreas);
  // Grids made under the old outline mode must not be reused, so both holders are emptied once per
  // change. Without a framework the mode counts as off.
  if (outline_all != outline_all_) {
    if (TileGroup* group = VisibleGridsOf(GetSource())) group->Clear();
    if (GridTable* table = KeyGroupOf(GetSource())) table->Clear();
    outline_all_ = outline_all;
  }
}

void StandardScene::OnHousekeeping(vitrel::VisitorParameter* param) {
  bool all_loaded = true;
  if (TileGroup* group = VisibleGridsOf(GetSource())) {
    // Starts from true, so no source or an empty group counts as loaded. The first grid without a
    // resource, or with one at kTileRequested or below, ends the loop with false.
    for (size_t i = 0; i < group->Count() && all_loaded; ++i) {
      vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
      auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
      CZvCommonGridResource* resource = common != nullptr ? common->GetCurrentResource() : nullptr;
      all_loaded = resource != nullptr && resource->GetState() > vitrel::kTileRequested;
    }
  }
  if (framework_ != nullptr) framework_->GetStateMachine()->SetBool(kStandardBoolAllGridsLoaded, all_loaded);
  if (state_ != nullptr) state_->ClearFrameFlags();
  MapCoreScene::OnHousekeeping(param);
}

}  // namespace maco
