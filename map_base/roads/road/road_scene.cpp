/*
 * Runs the road scene's per-frame work and carries out the operations other code sends it through
 * UpdateState. OnStart hooks CheckGrids to the commit phase and creates the fade animator, which
 * adds its own pre-logic listener just while a fade runs. OnPrepareCulling compares device,
 * traffic and camera settings with the shared RoadSceneState and marks it dirty on a change;
 * OnHousekeeping updates the arrows and clears those marks again. Cached tiles live in the
 * source's road and traffic key groups, which the operations clear, resize or filter. Initialize
 * has to come before OnStart, since it makes the state that the callbacks write to.
 */
#include "map_base/roads/road/road_scene.h"

#include <math.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "map_base/roads/road/road_layers.h"
#include "map_base/roads/road/road_layout_items.h"
#include "map_base/roads/road/road_scene_queries.h"
#include "map_base/roads/road/road_source.h"
#include "qtk/clock.h"
#include "render/base/log.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

constexpr char kFadeTag[] = "bmd";
constexpr char kRoadTag[] = "road";

// Lets an operation tell a missing argument from the number 0: both answer 0, but `present` is
// false for the missing one.
int32_t OptionalInt(void* argument, bool* present) {
  *present = argument != nullptr;
  return argument != nullptr ? *static_cast<int32_t*>(argument) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// RoadFadeAnimator

RoadFadeAnimator::RoadFadeAnimator(float value, Clock clock, FinishCallback on_finish, UpdateCallback on_update,
                                   RunningCallback on_running)
    : clock_(std::move(clock)),
      on_finish_(std::move(on_finish)),
      on_update_(std::move(on_update)),
      on_running_(std::move(on_running)),
      value_(value) {
  if (!clock_) clock_ = [] { return qtk::WallClockMillis(); };
}

RoadFadeAnimator::~RoadFadeAnimator() {}

// The fade goes on from the current value, not from an end. If a fade-out has reached 0.4, a
// fade-in started then rises from 0.4 and needs less than its full duration.
void RoadFadeAnimator::Start(float speed) {
  // A running fade is closed first, so its finish callback reports the value reached before the
  // new fade begins.
  if (running_) Stop();
  // The first Tick measures from here; an older time would make it jump.
  last_ms_ = clock_();
  speed_ = speed;
  // Stop has cleared the flag unless its finish callback started a fade of its own, in which case
  // the running callback has already been told.
  if (!running_) {
    running_ = true;
    if (on_running_) on_running_(true);
  }
}

// Ends the fade at the value reached so far, without moving it to either end. Does nothing when no
// fade runs, so a repeated stop reports no second finish.
void RoadFadeAnimator::Stop() {
  if (!running_) return;
  Finish(speed_);
}

// Takes the speed as a parameter because speed_ is reset before the callbacks run. The finish type
// is 1 for a rising fade and 0 otherwise. running_ is cleared first, so a callback that calls Stop
// returns at once instead of finishing again.
void RoadFadeAnimator::Finish(float speed_before) {
  running_ = false;
  speed_ = kRestSpeed;
  if (on_running_) on_running_(false);
  if (on_finish_) on_finish_(speed_before > 0.0f ? 1 : 0, value_);
}

// Moves the value by elapsed time, not by frame: at a speed of 0.002 per millisecond, a 16 ms
// frame adds 0.032. A late frame takes one larger step, which the limits below cut off.
void RoadFadeAnimator::Tick() {
  if (!running_) return;
  const int64_t now = clock_();
  value_ += speed_ * static_cast<float>(now - last_ms_);
  last_ms_ = now;
  // The direction is tested together with the limit, so a fade-in that starts at the lower end, or
  // a fade-out at the upper end, is not over at once.
  if (speed_ > 0.0f && value_ >= kUpper) {
    value_ = kUpper;
    Finish(speed_);
  } else if (speed_ < 0.0f && value_ <= kLower) {
    value_ = kLower;
    Finish(speed_);
  }
  // Also runs on the tick that ends the fade, after the finish callback, so the listener receives
  // the exact end value.
  if (on_update_) on_update_(value_);
}

void RoadFadeAnimator::ClearCallbacks() {
  on_finish_ = nullptr;
  on_update_ = nullptr;
  on_running_ = nullptr;
}

// ---------------------------------------------------------------------------
// RoadScene

RoadScene::RoadScene() {}

RoadScene::~RoadScene() {
  // A scene dropped without its stop leaves no frame listener or observer
  // behind that would call into it.
  if (started_) OnShut();
  if (animator_ != nullptr) {
    // Stopped while the callbacks are still set: the running callback is what takes the fade's
    // frame listener off. Clearing the callbacks first would leave that to the check below.
    animator_->Stop();
    animator_->ClearCallbacks();
    animator_.reset();
  }
  if (tick_added_ && framework_ != nullptr) {
    framework_->RemoveFrameListener(vitrel::kPhasePreLogic, vitrel::StateObserver::Bind(this, &RoadScene::OnTickFade));
  }
}

bool RoadScene::Initialize(vitrel::Framework* framework) {
  // A second call changes nothing and succeeds, so the first framework and state stay.
  if (IsInitialized()) return true;
  MapCoreScene::Initialize(framework);
  framework_ = framework;
  // The view's user parameters, unless the caller gave others.
  if (user_parameter_ == nullptr && framework != nullptr) {
    user_parameter_ = dynamic_cast<CoreUserParameter*>(GetCullServices(framework));
  }
  state_ = vitrel::MakeSmart<RoadSceneState>();
  SetInitialized(true);
  return true;
}

vitrel::StateMachine* RoadScene::States() const {
  return framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
}

int64_t RoadScene::Now() const { return clock_ ? clock_() : qtk::WallClockMillis(); }

GridTable* RoadScene::MainKeyGroup() const {
  TileSource* source = GetSource();
  return source != nullptr ? source->GetGridTable(static_cast<uint32_t>(kRoadDataType)) : nullptr;
}

// Answers null when the source shares one table between data types. Callers can then clear or
// resize the traffic group without touching the road tiles.
GridTable* RoadScene::TrafficKeyGroup() const {
  TileSource* source = GetSource();
  if (source == nullptr) return nullptr;
  GridTable* traffic = source->GetGridTable(static_cast<uint32_t>(kRoadTrafficDataType));
  // A source with one table for every data type has no traffic group of its own.
  return traffic != MainKeyGroup() ? traffic : nullptr;
}

void RoadScene::ClearMain() {
  if (GridTable* group = MainKeyGroup()) group->Clear();
}

void RoadScene::ClearTraffic() {
  if (GridTable* group = TrafficKeyGroup()) group->Clear();
}

RoadArrowHooks* RoadScene::ArrowHooks() const {
  // The arrow layer is the one with the arrow hooks (the document chooses
  // its id).
  for (uint32_t i = 0; i < GetLayerCount(); ++i) {
    if (auto* hooks = dynamic_cast<RoadArrowHooks*>(LayerAt(i))) return hooks;
  }
  return nullptr;
}

// Answers the first layer with the code; layers of other classes are passed over.
RoadLayerBase* RoadScene::FindRoadLayer(int32_t code) const {
  for (uint32_t i = 0; i < GetLayerCount(); ++i) {
    auto* layer = dynamic_cast<RoadLayerBase*>(LayerAt(i));
    if (layer != nullptr && layer->GetCode() == code) return layer;
  }
  return nullptr;
}

void RoadScene::ResetArrows() {
  if (RoadArrowHooks* hooks = ArrowHooks()) hooks->ResetArrows();
}

// The operation decides what `argument` points to: a byte for the switches, an int32 for data
// types, level ranges, counts and durations, and a uint64 key for a data update. A wrong pointer
// type is not detected. Before Initialize there is no state and every operation is ignored.
void RoadScene::UpdateState(int32_t op, void* argument) {
  if (state_ == nullptr) return;
  bool present = false;
  switch (op) {
    case kRoadOpEnable:
      if (argument != nullptr) state_->SetEnabled(*static_cast<uint8_t*>(argument) != 0);
      return;
    // Without a type both groups and the arrows go. With a type just that group goes, and the
    // arrows follow the road tiles but not the traffic tiles. Other types clear nothing.
    case kRoadOpClearGpuCache: {
      const int32_t type = OptionalInt(argument, &present);
      if (!present) {
        ClearMain();
        ResetArrows();
        ClearTraffic();
      } else if (type == kRoadTrafficDataType) {
        ClearTraffic();
      } else if (type == kRoadDataType) {
        ClearMain();
        ResetArrows();
      }
      return;
    }
    case kRoadOpRemoveTrafficLevels: {
      // Runs before the range is read, so the arrows are reset even when no range was given.
      ResetArrows();
      const int32_t range = OptionalInt(argument, &present);
      if (!present) return;
      // The range packs two signed 16-bit levels, the lower one in the high half. 0x000A000C
      // removes levels 10 to 12, both included. The casts keep the sign, so a bound may be
      // negative.
      const int32_t low = static_cast<int16_t>(static_cast<uint32_t>(range) >> 16);
      const int32_t high = static_cast<int16_t>(static_cast<uint32_t>(range) & 0xFFFFu);
      if (GridTable* group = TrafficKeyGroup()) {
        group->RemoveIf([low, high](vitrel::ResourceNode* grid) {
          const int32_t level = GridKeyStyleLevel(grid->GetGuid());
          return level >= low && level <= high;
        });
      }
      return;
    }
    case kRoadOpClearGpuCacheByStatus:
      ClearMain();
      ResetArrows();
      ClearTraffic();
      return;
    case kRoadOpDataUpdate:
      if (argument != nullptr) DataUpdate(*static_cast<uint64_t*>(argument));
      return;
    case kRoadOpResetVisibleGrid: {
      const int32_t type = OptionalInt(argument, &present);
      ResetVisible(present ? &type : nullptr);
      return;
    }
    // Empties the visible grids and the traffic layers' tiles first, then the caches behind them,
    // with the same optional data type for both steps.
    case kRoadOpResetAll: {
      const int32_t type = OptionalInt(argument, &present);
      ResetVisible(present ? &type : nullptr);
      UpdateState(kRoadOpClearGpuCache, argument);
      return;
    }
    case kRoadOpClearTraffic:
      ClearTraffic();
      return;
    case kRoadOpStyleChanged:
      state_->MarkStyleChanged(Now());
      MarkStyleRefresh();
      // OnHousekeeping compares this with the current zoom, so a zoom other than 0 now looks like
      // a change and the arrows are reset and rebuilt for the new style.
      state_->arrow_param = 0;
      return;
    case kRoadOpSetCacheCountFactor: {
      const int32_t n = OptionalInt(argument, &present);
      if (!present || n < 0) return;
      // A count of n gives the road group n tiles and the traffic group n times
      // kTrafficCapacityFactor. With one shared table the traffic step is skipped, so the road
      // capacity stands.
      if (GridTable* main = MainKeyGroup()) main->SetCapacity(static_cast<uint32_t>(n));
      if (GridTable* traffic = TrafficKeyGroup()) {
        traffic->SetCapacity(static_cast<uint32_t>(n) * static_cast<uint32_t>(kTrafficCapacityFactor));
      }
      return;
    }
    case kRoadOpMarkDirty:
      state_->SetDirty(true);
      return;
    case kRoadOpResetArrows:
      ResetArrows();
      return;
    case kRoadOpArrowsDirty:
      state_->arrows_dirty = 1;
      return;
    case kRoadOpFadeIn:
      if (argument != nullptr) FadeIn(*static_cast<int32_t*>(argument));
      return;
    case kRoadOpFadeOut:
      if (argument != nullptr) FadeOut(*static_cast<int32_t*>(argument));
      return;
    case kRoadOpProcessRoadShow:
      ProcessRoadShow();
      return;
    case kRoadOpSprSwitch:
      if (argument != nullptr) SetSpr(*static_cast<uint8_t*>(argument) != 0);
      return;
    default:
      return;
  }
}

void RoadScene::SetSpr(bool spr) {
  // A repeated switch to the same mode returns here and leaves the enabled state of the layers
  // alone.
  if ((state_->spr != 0) == spr) return;
  state_->spr = spr ? 1 : 0;
  if (auto* source = dynamic_cast<RoadSource*>(GetSource())) source->SetSprMode(spr);
  for (uint32_t i = 0; i < GetLayerCount(); ++i) {
    auto* layer = dynamic_cast<RoadLayerBase*>(LayerAt(i));
    if (layer == nullptr) continue;
    const int32_t code = layer->GetCode();
    // The layers in the spr code range are on in spr mode and the other road layers are off, and
    // the reverse without it. The stencil layer keeps its state in both modes.
    if (code >= kRoadLayerSprFirst && code <= kRoadLayerSprLast) {
      layer->SetEnabled(spr);
    } else if (code != kRoadLayerStencil) {
      layer->SetEnabled(!spr);
    }
  }
}

void RoadScene::ResetVisible(const int32_t* data_type) {
  const bool all = data_type == nullptr;
  if (all || *data_type == kRoadDataType) {
    if (TileGroup* group = VisibleGridsOf(GetSource())) group->Clear();
  }
  if (all || *data_type == kRoadTrafficDataType) {
    // Both traffic layers are reset, whichever mode is on, so the other one does not bring back
    // old tiles after a later switch.
    for (int32_t code : {kRoadLayerTmcNo, kRoadLayerSprTmcNo}) {
      if (auto* traffic = dynamic_cast<TrafficBaseLayer*>(FindRoadLayer(code))) traffic->ResetTrafficTiles();
    }
  }
}

void RoadScene::DataUpdate(uint64_t key) {
  const int32_t type = static_cast<int32_t>(GridKeyDataType(key));
  // Builds the removal test for a key. The key is captured by value, and a node that is not a
  // common grid never matches.
  auto matches = [](uint64_t wanted) {
    return [wanted](vitrel::ResourceNode* grid) {
      auto* common = dynamic_cast<CZvCommonGrid*>(grid);
      return common != nullptr && CommonFunc::IsEqualNoStyleKey(common, wanted);
    };
  };
  if (type == kRoadTrafficDataType) {
    if (GridTable* traffic = TrafficKeyGroup()) traffic->RemoveIf(matches(key));
  } else if (type == kRoadDataType) {
    if (GridTable* main = MainKeyGroup()) main->RemoveIf(matches(key));
    ResetArrows();
    const uint64_t traffic_key = GridKeyWithDataType(key, kRoadTrafficDataType);
    if (GridTable* traffic = TrafficKeyGroup()) traffic->RemoveIf(matches(traffic_key));
  }
}

void RoadScene::OnStart() {
  // The animator callbacks below use state_ without a check, which holds because Initialize made
  // it. A second start returns here and adds no second listener.
  if (!IsInitialized() || started_) return;
  started_ = true;
  if (framework_ != nullptr) {
    framework_->AddFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::Bind(this, &RoadScene::OnCheckGrids));
  }
  // The fade value starts at its upper end, so the first fade-out has the whole way to go.
  animator_ = std::make_unique<RoadFadeAnimator>(
      RoadFadeAnimator::kUpper, clock_, [this](int32_t type, float value) { OnFadeOver(type, value); },
      [this](float value) {
        state_->fade_value = value;
        if (user_parameter_ != nullptr) user_parameter_->RequireRenderFrames(0);
      },
      [this](bool running) { OnFadeRunning(running); });
  // The road value of the view's user parameters, as it is at the start.
  state_->user_value36 = RoadUserValue();
  if (vitrel::StateMachine* states = States()) {
    states->AddObserver(vitrel::kStateTableBool, kBoolRuntimeRoadArrow,
                        vitrel::StateObserver::Bind(this, &RoadScene::OnRoadArrowChanged), static_cast<void*>(this));
  }
}

void RoadScene::MarkStyleRefresh() {
  // Every cached road tile takes the new style before it draws again.
  auto mark = [](GridTable* table) {
    if (table == nullptr) return;
    // A search that never matches visits every cached grid once.
    table->FindIf([](vitrel::ResourceNode* grid) {
      if (auto* road_grid = dynamic_cast<RoadGrid*>(grid)) road_grid->SetStyleRefresh(true);
      return false;
    });
  };
  mark(MainKeyGroup());
  // The visible group is walked as well, because a grid on screen may no longer be in the table. A
  // grid found in both is simply marked twice.
  if (TileGroup* group = VisibleGridsOf(GetSource())) {
    vitrel::SmartPtr<TileGroup> keep(group);
    for (size_t i = 0; i < group->Count(); ++i) {
      vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
      if (auto* road_grid = dynamic_cast<RoadGrid*>(grid.Get())) road_grid->SetStyleRefresh(true);
    }
  }
}

float RoadScene::RoadUserValue() const {
  return user_parameter_ != nullptr ? user_parameter_->GetViewTables().GetRoadUserValue() : 0.0f;
}

// Takes off what OnStart registered, using the same object and method pairs. The fade listener is
// not among them: OnFadeRunning removes it when the fade ends.
void RoadScene::OnShut() {
  if (!started_) return;
  started_ = false;
  if (framework_ != nullptr) {
    framework_->RemoveFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::Bind(this, &RoadScene::OnCheckGrids));
  }
  if (vitrel::StateMachine* states = States()) {
    states->RemoveObserver(vitrel::kStateTableBool, kBoolRuntimeRoadArrow,
                           vitrel::StateObserver::Bind(this, &RoadScene::OnRoadArrowChanged), static_cast<void*>(this));
  }
}

void RoadScene::OnRoadArrowChanged(bool* value) {
  (void)value;
  if (state_ != nullptr) state_->arrows_dirty = 1;
}

void RoadScene::OnFadeRunning(bool running) {
  // tick_added_ mirrors the registration, so the listener is neither added twice nor removed
  // twice.
  if (framework_ == nullptr || running == tick_added_) return;
  const vitrel::StateObserver tick = vitrel::StateObserver::Bind(this, &RoadScene::OnTickFade);
  if (running) {
    // Holds the result of the call, so a listener that was not added is not removed later.
    tick_added_ = framework_->AddFrameListener(vitrel::kPhasePreLogic, tick);
  } else {
    framework_->RemoveFrameListener(vitrel::kPhasePreLogic, tick);
    tick_added_ = false;
  }
}

void RoadScene::OnTickFade(vitrel::Framework* framework) {
  (void)framework;
  TickFade();
}

int32_t RoadScene::RegisterQueries(SceneOperationRegistry* registry) {
  if (queries_ == nullptr) queries_ = vitrel::MakeSmart<RoadSceneQueries>();
  // The visible grids are looked up when a query runs, not now, so a query sees the tile group of
  // that moment. The function keeps a plain pointer to this scene.
  return queries_->Register(registry, [this](std::vector<RoadQueryGrid>* grids) {
    return RoadQueryGridsOf(VisibleGridsOf(GetSource()), grids);
  });
}

void RoadScene::TickFade() {
  if (animator_ != nullptr) animator_->Tick();
}

void RoadScene::OnCheckGrids(vitrel::Framework* framework) {
  (void)framework;
  CheckGrids();
}

void RoadScene::CheckGrids() {
  if (state_ == nullptr) return;
  TileGroup* group = VisibleGridsOf(GetSource());
  if (group == nullptr) return;
  // Keeps the group alive during the loop even if a call inside it makes the source drop its own
  // reference.
  vitrel::SmartPtr<TileGroup> keep(group);
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    auto* road_grid = dynamic_cast<RoadGrid*>(grid.Get());
    if (road_grid == nullptr) continue;
    // Comes before the check for a complete resource, so tiles that are still loading hand over
    // their buffers too.
    road_grid->HandOverBuffers(framework_);
    // A ready tile is laid out at each of its display keys; its styles are
    // current from here on.
    if (road_grid->GetCompleteResource() == nullptr) continue;
    road_grid->LayoutCopies(framework_, nullptr);
    // Cleared after the layout, and just for tiles that had a complete resource. A tile still
    // loading keeps the mark from MarkStyleRefresh until a later frame lays it out.
    road_grid->SetStyleRefresh(false);
  }
  // The traffic tiles, with their labels at the current level.
  vitrel::SmartPtr<TileGroup> tiles = GetTrafficTiles();
  for (size_t i = 0; tiles && i < tiles->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = tiles->GetAt(i);
    if (auto* tile = dynamic_cast<CZvCommonGrid*>(grid.Get())) tile->LayoutCopies(framework_, nullptr);
    if (auto* labels = dynamic_cast<RoadTileLabels*>(grid.Get())) labels->RefreshTileLabels(false);
  }
}

// Picks the traffic layer of the current mode, spr or normal. A missing or disabled layer gives
// null, and CheckGrids then skips the traffic tiles.
vitrel::SmartPtr<TileGroup> RoadScene::GetTrafficTiles() const {
  if (state_ == nullptr) return nullptr;
  RoadLayerBase* layer = FindRoadLayer(state_->spr != 0 ? kRoadLayerSprTmcNo : kRoadLayerTmcNo);
  auto* traffic = dynamic_cast<TrafficBaseLayer*>(layer);
  if (traffic == nullptr || !traffic->IsEnabled()) return nullptr;
  return vitrel::SmartPtr<TileGroup>(traffic->GetTrafficTiles());
}

void RoadScene::OnPrepareCulling(vitrel::VisitorParameter* param) {
  if (state_ != nullptr) {
    vitrel::StateMachine* states = States();
    auto get_bool = [states](int32_t id) { return states != nullptr && states->GetBool(id); };
    const uint8_t low_device = user_parameter_ != nullptr && user_parameter_->IsLowDeviceMode() ? 1 : 0;
    if (low_device != state_->low_device) {
      state_->low_device = low_device;
      state_->SetDirty(true);
    }
    if (get_bool(kBoolRoadRedrawA) || get_bool(kBoolRoadRedrawB)) state_->SetDirty(true);
    if (get_bool(kBoolRuntimeTmc)) {
      // With traffic switched on, the flag should be the opposite of low_device, so equal values
      // mean it is out of date. Both 0 turns traffic on; both 1, after the device mode changed to
      // low, turns it off. Unequal values need no change, so nothing is marked dirty.
      if (state_->traffic == state_->low_device) {
        state_->traffic = state_->low_device != 0 ? 0 : 1;
        state_->SetDirty(true);
        if (states != nullptr) states->SetInt(kIntLabelRecollect, 0);
      }
    } else if (state_->traffic != 0) {
      state_->traffic = 0;
      state_->SetDirty(true);
      if (states != nullptr) states->SetInt(kIntLabelRecollect, 0);
    }
    // Handed over each frame, after the flag has settled, so the source follows both the switch
    // and the device mode.
    if (auto* source = dynamic_cast<RoadSource*>(GetSource())) source->SetTrafficOn(state_->traffic != 0);
    const uint8_t tilted = get_bool(kBoolCameraTilted) ? 1 : 0;
    if (tilted != state_->param133) {
      state_->param133 = tilted;
      state_->SetDirty(true);
    }
    // The same value, as it is in this frame.
    state_->user_value40 = RoadUserValue();
  }
  // A layer's node draws what the layer handed it in this frame only: a
  // layer switched off (the road layer once traffic shows, a zoom-limited
  // traffic layer outside its zooms) must not keep drawing its last group.
  for (uint32_t i = 0; i < GetLayerCount(); ++i) {
    if (auto* layer = dynamic_cast<RoadLayerBase*>(LayerAt(i))) layer->DropHandOver();
  }
  MapCoreScene::OnPrepareCulling(param);
}

void RoadScene::OnHousekeeping(vitrel::VisitorParameter* param) {
  // The base runs first, while the dirty and style marks are still set; they are cleared at the
  // end of this method.
  MapCoreScene::OnHousekeeping(param);
  if (state_ == nullptr) return;
  vitrel::StateMachine* states = States();
  const int32_t zoom = states != nullptr ? states->GetInt(kIntStateCurrentZoom) : 0;
  if (zoom != state_->arrow_param || state_->arrows_dirty != 0) {
    if (RoadArrowHooks* hooks = ArrowHooks()) {
      // A new zoom, say from 15 to 16, resets the arrows and then updates them. When just
      // arrows_dirty is set, the existing arrows are updated without a reset.
      if (zoom != state_->arrow_param) hooks->ResetArrows();
      hooks->UpdateArrows();
    }
  }
  state_->arrow_param = zoom;
  state_->SetDirty(false);
  state_->ClearStyleChanged();
  state_->arrows_dirty = 0;
}

void RoadScene::Fade(int32_t duration_ms, bool in) {
  // A duration of 0 or less is ignored and does not switch the roads at once. It would also make
  // the division below meaningless.
  if (duration_ms <= 0 || animator_ == nullptr) return;
  if (vitrel::StateMachine* states = States()) {
    states->SetBool(kBoolRoadFadeIn, in);
    states->SetInt(kIntFadeDuration, duration_ms);
  }
  // Speed is the share of the full range per millisecond: 500 ms gives 0.002, negative for a
  // fade-out.
  const float speed = (in ? 1.0f : -1.0f) / static_cast<float>(duration_ms);
  animator_->Start(speed);
  if (in) {
    VITREL_LOGI(kFadeTag, "[this=%p]RoadScene::FadeIn start duration: %d", static_cast<void*>(this), duration_ms);
    // Set after Start on purpose of order: Start may end a running fade-out near 0, whose finish
    // callback hides the roads, and this line shows them again.
    if (vitrel::StateMachine* states = States()) states->SetBool(kBoolRoadShown, true);
    VITREL_LOGI(kFadeTag, "[this=%p]RoadScene::FadeIn show road", static_cast<void*>(this));
  } else {
    VITREL_LOGI(kFadeTag, "[this=%p]RoadScene::FadeOut start duration: %d", static_cast<void*>(this), duration_ms);
  }
}

void RoadScene::FadeIn(int32_t duration_ms) { Fade(duration_ms, true); }

void RoadScene::FadeOut(int32_t duration_ms) { Fade(duration_ms, false); }

void RoadScene::OnFadeOver(int32_t type, float value) {
  if (framework_ == nullptr) return;
  // The roads are hidden once a fade-out has really reached zero. One interrupted halfway, at 0.4
  // for example, also reports type 0 but leaves them shown, so the next fade can go on from there.
  if (type == 0 && fabsf(value) <= kRoadFadeZeroTolerance) {
    if (vitrel::StateMachine* states = States()) states->SetBool(kBoolRoadShown, false);
    VITREL_LOGI(kFadeTag, "[this=%p]RoadScene::OnFadeOver hide road currentValue:%f", static_cast<void*>(this),
                static_cast<double>(value));
  }
  VITREL_LOGI(kFadeTag, "[this=%p]RoadScene::OnFadeOver animationType: %d currentValue:%f", static_cast<void*>(this),
              type, static_cast<double>(value));
}

void RoadScene::ProcessRoadShow() {
  vitrel::StateMachine* states = States();
  const int32_t map_state = states != nullptr ? states->GetInt(vitrel::kIntStateMapState) : 0;
  // In these two map states the method leaves the fade and the shown flag as they are.
  if (map_state == kMapStateKeepRoadsA || map_state == kMapStateKeepRoadsB) return;
  // Stopped before the flag and the value are set: ending a fade-out near zero makes OnFadeOver
  // hide the roads, which the next line has to override.
  if (animator_ != nullptr) animator_->Stop();
  if (states != nullptr) states->SetBool(kBoolRoadShown, true);
  if (state_ != nullptr) state_->fade_value = 1.0f;
  VITREL_LOGI(kRoadTag, "[this=%p]ProcessRoadShow %d", static_cast<void*>(this), map_state);
}

}  // namespace maco
