/*
 * Decides once per frame which scenes run, then checks after rendering whether the picture is
 * complete. PreCulling turns state-machine booleans into one enable message per scene;
 * PostRenderMap runs the completeness check, which asks the links for each awaited layer's tiles
 * and clears status bits for those not ready. The first-screen tracker links both halves: it says
 * which scenes are awaited, collects marks and tile states, and is ended by the first complete
 * check. UpdateSceneState must run before the check, because the check reads the indoor enable
 * stored there. Scenes, labels, logs and events are reached through the bound links, and the
 * public steps guard against a missing binding.
 */
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"

#include <inttypes.h>
#include <stdio.h>

#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler_links.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"

namespace {

constexpr char kRenderCtlTagInitTime[] = "inittime";
constexpr char kRenderCtlTagMaps[] = "maps";

int64_t RenderCtlClearBit(int64_t status, int32_t bit) {
  // The work is done unsigned, so the shift and the mask stay well defined for every bit from 0 to
  // 63. Starting from -1, clearing bit 1 gives -3, and clearing bit 6 after that gives -67.
  return static_cast<int64_t>(static_cast<uint64_t>(status) & ~(uint64_t{1} << bit));
}

}  // namespace

// Only the two pointers are stored: nothing is sent to the new links, and the counter, first-frame
// and mask state carry over from before.
void CZvRenderControler::Bind(vitrel::StateMachine* states, CZvRenderLinks* links) {
  m_states = states;
  m_links = links;
}

// Without a state machine every boolean reads as false, so callers need no null check of their own
// for reads made through here.
bool CZvRenderControler::Bool(int32_t id) const { return m_states != nullptr && m_states->GetBool(id); }

bool CZvRenderControler::LogOn() const { return m_links != nullptr && m_links->IsLogOn(); }

// Does not check m_links, so callers must have done so. The scene receives the address of a local,
// which is valid only until NotifyScene returns.
void CZvRenderControler::Enable(int32_t scene, bool on) {
  bool argument = on;
  m_links->NotifyScene(scene, kRenderCodeEnable, &argument);
}

// ---------------------------------------------------------------------------
// Frame steps

void CZvRenderControler::OnFrameBegin() {
  if (m_links == nullptr || m_states == nullptr) return;
  m_links->NotifyRenderStatus(kRenderStatusFrameBegin);
  // Zero means "not taken yet", so the first screen begins only once, at the first bound frame.
  // The monotonic clock is also the one CheckRenderAllComplete hands to the tracker's timeout; the
  // two must stay on the same clock.
  if (m_firstFrameTime == 0) {
    m_firstFrameTime = m_links->MonotonicMs();
    m_firstScreen.Begin(m_firstFrameTime);
  }
  // A one-shot request. It is cleared before the scenes are told, so a request raised while they
  // handle the message survives until the next frame.
  if (Bool(vitrel::kBoolStateResetVisibleGrid)) {
    m_states->SetBool(vitrel::kBoolStateResetVisibleGrid, false);
    for (int32_t scene :
         {kRenderSceneStandard, kRenderSceneRoad, kRenderScenePoi, kRenderSceneOther31, kRenderSceneOther7}) {
      m_links->NotifyScene(scene, kRenderCodeResetVisibleGrid, nullptr);
    }
  }
  // These resets do not depend on the request above; they go out every frame.
  m_links->NotifyScene(kRenderSceneOther5, kRenderCodeResetVisibleGrid, nullptr);
  m_links->NotifyScene(kRenderSceneOther5, kRenderCodeCache, nullptr);
  for (int32_t scene : {kRenderSceneOther15, kRenderSceneOther29, kRenderSceneOther31}) {
    m_links->NotifyScene(scene, kRenderCodeResetVisibleGrid, nullptr);
  }
}

void CZvRenderControler::PreCulling() {
  // The indoor scenes take their show states from the render framework's
  // own states, with or without the view's links.
  UpdateIndoorSceneState();
  if (m_links == nullptr || m_states == nullptr) return;
  const int32_t mode = m_links->GetCameraMode();
  // True only for a direct change between map and globe from one frame to the next. Modes 0, then
  // 3 count as a switch; 0, then 1, then 3 do not, because the previous mode is then 1. The stored
  // mode starts as map, so a view whose first frame is in globe mode reports a switch.
  const bool switched = (mode == kRenderCameraModeGlobe && m_previousCameraMode == kRenderCameraModeMap) ||
                        (mode == kRenderCameraModeMap && m_previousCameraMode == kRenderCameraModeGlobe);
  m_links->SetCameraModeSwitch(switched);
  m_previousCameraMode = mode;
  UpdateSceneState();
  UpdateLightStyle();
  m_links->UpdateLod();
  // Counts bound frames only, and before rendering, so the first PostRenderMap after it sees 1.
  ++m_counter;
  if (m_first && m_counter == 1) {
    VELD_LOGI(kRenderCtlTagInitTime, "[this=%p][stage 5]First Render begin", static_cast<void*>(this));
  }
}

// Uses m_links unchecked and relies on PreCulling's guard. Without the raindrop state no style is
// sent, so whatever was set last is left alone.
void CZvRenderControler::UpdateLightStyle() {
  if (!Bool(vitrel::kBoolStateRaindrop)) return;
  float values[vitrel::kFloatStateLightStyleCount];
  for (int32_t i = 0; i < vitrel::kFloatStateLightStyleCount; ++i) {
    values[i] = m_states->GetFloat(vitrel::kFloatStateLightStyleFirst + i);
  }
  m_links->SetLightStyle(values);
}

void CZvRenderControler::UpdateSceneState() {
  if (m_links == nullptr || m_states == nullptr) return;
  const bool noDispatch = Bool(vitrel::kBoolStateNoDispatch);
  const bool excludesGlobe = Bool(vitrel::kBoolStateExcludesGlobe);
  const bool globe = Bool(vitrel::kBoolStateGlobe);
  const bool listed = Bool(vitrel::kBoolStateInStateList);
  // D: a state in which the 2D base map does not run.
  const bool d = noDispatch || excludesGlobe || globe || listed;
  // Weaker than !d: it ignores globe and listed. With only globe set, d is true and the standard
  // scene stops, while POI may still run.
  const bool plainMap = !(noDispatch || excludesGlobe);
  const bool timeOfDay = Bool(vitrel::kBoolStateTimeOfDay47);

  Enable(kRenderSceneCommon, Bool(maco::kBoolStateShowCommon));
  Enable(kRenderSceneStandard, !d && Bool(maco::kBoolStateShowStandard));
  Enable(kRenderSceneRoad, !d && Bool(vitrel::kBoolStateRuntimeRoad));
  Enable(kRenderSceneSubway, !d && Bool(vitrel::kBoolStateRuntime135));
  Enable(kRenderScenePoi, (globe || plainMap) && Bool(maco::kBoolStateShowPoi));
  Enable(kRenderSceneDom, !d && Bool(vitrel::kBoolStateRuntimeDom));
  Enable(kRenderSceneTopog, !d && Bool(vitrel::kBoolStateRuntimeTopography));
  const bool parking = !d && Bool(vitrel::kBoolStateIndoorParkingMapMode);
  Enable(kRenderSceneIndoorParking, parking);
  if (LogOn()) {
    VELD_LOGI(kRenderCtlTagMaps, "[this=%p][engineid=%d]indoorParkingOpenState = %d", static_cast<void*>(this),
              m_links->GetEngineId(), parking ? 1 : 0);
  }
  // Kept for the completeness check, which must not wait for an indoor scene that was not enabled.
  // While d holds, the short circuit also skips IsIndoorSceneEnabled and with it that method's
  // write to the state machine.
  m_seniorIndoorEnabled = !d && IsIndoorSceneEnabled();
  Enable(kRenderSceneSeniorIndoor, m_seniorIndoorEnabled);
  Enable(kRenderSceneHd, !d && Bool(maco::kBoolStateShowScenicHdMap));
  // Buildings and index models have one more condition than the other base map scenes: the
  // time-of-day state switches them off too.
  Enable(kRenderSceneBuilding, !(d || timeOfDay) && Bool(vitrel::kBoolStateRuntimeBuilding));
  Enable(kRenderSceneIndexModel, !(d || timeOfDay) && Bool(vitrel::kBoolStateRuntimeIndexModel));
  Enable(kRenderSceneTree, !d && Bool(vitrel::kBoolStateRuntimeTree));
  Enable(kRenderSceneSketch, !d && Bool(vitrel::kBoolStateRuntimeSketch));
  Enable(kRenderSceneLaneModel, Bool(vitrel::kBoolStateRuntimeLaneModel) && !listed);
  // The bracket is false in just one case: excludesGlobe set with both noDispatch and globe clear.
  // Beyond that, the scene runs only while the tracker awaits it.
  Enable(kRenderSceneCustom,
         !listed && (noDispatch || globe || plainMap) && m_firstScreen.IsAwaited(kRenderSceneCustom));
  const bool scene31 = Scene31Enabled();
  // Written on every pass with scene 31's enable, so the flag also drops back to false when the
  // scene goes off.
  m_states->SetBool(vitrel::kBoolStateStyleRefreshPending, scene31);
  Enable(kRenderSceneOther31, scene31);
  if (m_links->HasLabelComponent()) {
    // Remaining label items keep the label scene running after the POI state goes off, until the
    // list is empty.
    Enable(kRenderSceneLabel, Bool(vitrel::kBoolStateRuntimePoi) || !m_links->LabelItemsEmpty());
  }
  Enable(kRenderSceneEarth, globe && !listed);
  // Needs both the globe state and the globe camera mode; the state alone is not enough for this
  // scene, unlike for the earth scene above.
  Enable(kRenderSceneOther20, globe && Bool(vitrel::kBoolStateGlobeLayer20) &&
                                  m_links->GetCameraMode() == kRenderCameraModeGlobe && !listed);
  // The debug scene never runs: the user parameters' debug query answers
  // false.
  Enable(kRenderSceneDebug, false);
}

// Every veto is tested before the key is looked up. The grade veto needs both parts: grade 3 with
// the switch-off boolean set gives false, while grade 2 with the same boolean goes on to the key.
bool CZvRenderControler::Scene31Enabled() {
  if (Bool(vitrel::kBoolStateInStateList) || !Bool(vitrel::kBoolStateCloudStyleReady)) return false;
  if (m_states->GetInt(vitrel::kIntStatePerfGrade) >= kRenderScene31HighGrade &&
      Bool(vitrel::kBoolStateScene31HighGradeOff)) {
    return false;
  }
  const int32_t key = m_states->GetInt(vitrel::kIntStateMapModeState);
  const bool enabled = m_links->IsKeyEnabled(key);
  // Key 0 needs the lane road state as well; for any other key the links' answer alone decides.
  return key == 0 ? enabled && Bool(vitrel::kBoolStateLaneRoad) : enabled;
}

// Reads m_links unchecked, so it may only be called behind UpdateSceneState's guard.
bool CZvRenderControler::IsIndoorSceneEnabled() {
  if (!Bool(vitrel::kBoolStateRuntimeIndoor) || !m_links->HasIndoorComponent()) return false;
  const bool shown = m_links->IndoorShown();
  // An indoor display already shown stays on even during a transition; a hidden one waits until no
  // transition runs. The values therefore differ only when hidden turns to enabled, and the frame
  // count restarts at 0 on each call until IndoorShown answers true.
  const bool result = shown ? true : !Bool(vitrel::kBoolStateTransitionRuns);
  // A change of the indoor display re-collects the labels.
  if (result != shown) m_states->SetInt(vitrel::kIntStateFramesSinceChange, 0);
  return result;
}

// ---------------------------------------------------------------------------
// Completeness

bool CZvRenderControler::AreGroupTilesReady(maco::TileGroup* group, int32_t sceneIndex,
                                            std::vector<RenderTileRecord>* records) {
  if (group == nullptr) return false;
  bool ready = true;
  // The returns inside leave only the lambda, so the result travels through `ready`. The walk
  // stops at the first tile that is not ready, and tiles after it add no record. An empty group
  // leaves `ready` true.
  group->WithLock([&](maco::TileGroup::Grids& grids) {
    for (const vitrel::SmartPtr<maco::GridBase>& grid : grids) {
      if (!grid) {
        ready = false;
        return;
      }
      vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid->GetResource();
      // Recorded before the readiness test, so the tile that stops the walk is recorded too if it
      // has a resource.
      if (resource && records != nullptr) {
        records->push_back({grid->GetGuid(), sceneIndex, resource->GetState()});
      }
      // A tile in the no-data state has to count as ready, or it would keep its whole group, and
      // so the view, incomplete.
      if (!resource || !(grid->IsReady() || resource->GetState() == vitrel::kTileNoData)) {
        ready = false;
        return;
      }
    }
  });
  return ready;
}

// Starts with all status bits set and only clears them. A layer that is off or not awaited is
// skipped and keeps its bits, so it cannot hold the view back. The view is complete when no bit
// was cleared or when the tracker forces it.
bool CZvRenderControler::CheckRenderAllComplete() {
  if (m_links == nullptr || m_states == nullptr) return false;
  int64_t status = kRenderStatusAll;
  m_noComplete.clear();
  // Sampled before CheckTimeout, so one answer holds for the whole check, whatever the timeout
  // changes in the tracker.
  const bool inFirst = m_firstScreen.InFirstScreen();
  m_records.clear();
  std::vector<RenderTileRecord>* records = inFirst ? &m_records : nullptr;
  FirstScreenTracker& tracker = m_firstScreen;
  // The smart pointer holds the group while its tiles are walked. A scene without a tile group
  // counts as not ready.
  auto ready = [&](int32_t scene, int32_t index) {
    vitrel::SmartPtr<maco::TileGroup> tiles = m_links->GetSceneTiles(scene);
    return AreGroupTilesReady(tiles.Get(), index, records);
  };

  tracker.CheckTimeout(m_links->MonotonicMs());
  // Road.
  if (Bool(vitrel::kBoolStateRuntimeRoad) && tracker.IsAwaited(kRenderSceneRoad)) {
    if (ready(kRenderSceneRoad, kRenderIndexRoad)) {
      tracker.TakeMark(kRenderMarkRoad);
    } else {
      m_noComplete.append("Road,");
      // Bit 6 is shared with the POI check and stays set only if neither check fails. With just
      // the road missing, the status goes from -1 to -67.
      status = RenderCtlClearBit(RenderCtlClearBit(status, kRenderStatusBitRoad), kRenderStatusBitRoadPoi);
    }
  }
  // Polygon.
  if (m_links->IsLayerOn(kRenderLayerPolygon) && tracker.IsAwaited(kRenderSceneStandard)) {
    if (ready(kRenderSceneStandard, kRenderIndexPolygon)) {
      tracker.TakeMark(kRenderMarkPolygon);
    } else {
      m_noComplete.append("Polygon,");
      status = RenderCtlClearBit(status, kRenderStatusBitPolygon);
    }
  }
  // Indoor.
  if (m_links->IsLayerOn(kRenderLayerIndoor) && tracker.IsAwaited(kRenderSceneSeniorIndoor) &&
      m_links->HasIndoorComponent() && m_links->HasScene(kRenderSceneSeniorIndoor) && m_seniorIndoorEnabled) {
    // Stays false when there is no indoor building, so an enabled indoor scene without one clears
    // bit 9 just as unfinished tiles do.
    bool indoorReady = false;
    if (m_links->IndoorHasBuilding()) {
      tracker.TakeMark(kRenderMarkIndoorBuilding);
      vitrel::SmartPtr<maco::TileGroup> tiles = m_links->GetIndoorTiles();
      indoorReady = AreGroupTilesReady(tiles.Get(), kRenderIndexIndoor, records);
      if (indoorReady) tracker.TakeMark(kRenderMarkIndoor);
    }
    if (!indoorReady) {
      m_noComplete.append("Indoor,");
      status = RenderCtlClearBit(status, kRenderStatusBitIndoor);
    }
  }
  // Landmark.
  if (m_links->IsLayerOn(kRenderLayerLandmark) && tracker.IsAwaited(kRenderSceneBuilding)) {
    if (ready(kRenderSceneBuilding, kRenderIndexLandmark)) {
      tracker.TakeMark(kRenderMarkLandmark);
    } else {
      m_noComplete.append("Landmark,");
      status = RenderCtlClearBit(status, kRenderStatusBitLandmark);
    }
  }
  // Subway.
  if (Bool(vitrel::kBoolStateRuntime135) && tracker.IsAwaited(kRenderSceneSubway)) {
    if (ready(kRenderSceneSubway, kRenderIndexSubway)) {
      tracker.TakeMark(kRenderMarkSubway);
    } else {
      m_noComplete.append("Subway,");
      status = RenderCtlClearBit(status, kRenderStatusBitSubway);
    }
  }
  // Earth.
  if (Bool(vitrel::kBoolStateGlobe) && tracker.IsAwaited(kRenderSceneEarth)) {
    // A missing earth scene counts as not ready here, whereas a missing indoor scene skips its
    // check altogether.
    if (m_links->HasScene(kRenderSceneEarth) && ready(kRenderSceneEarth, kRenderIndexEarth)) {
      tracker.TakeMark(kRenderMarkEarth);
    } else {
      m_noComplete.append("earth,");
      status = RenderCtlClearBit(status, kRenderStatusBitEarth);
    }
  }
  // POI and labels.
  if (Bool(vitrel::kBoolStateRuntimePoi) && tracker.IsAwaited(kRenderScenePoi) &&
      tracker.IsAwaited(kRenderSceneLabel)) {
    vitrel::SmartPtr<maco::TileGroup> poiTiles = m_links->GetSceneTiles(kRenderScenePoi);
    const bool poiReady = AreGroupTilesReady(poiTiles.Get(), kRenderIndexPoi, records);
    const bool processed = m_links->AllLabelsProcessed();
    // Without a label component the labels cannot be checked, and a missing
    // component skips its step: they do not hold the view back.
    const bool hasLabels = m_links->HasLabelComponent();
    const int32_t labelState = hasLabels ? m_links->LabelComponentState() : kRenderLabelStateReady;
    bool labelsComplete = !hasLabels;
    if (hasLabels && labelState == kRenderLabelStateReady) {
      // During the first screen the component itself must report completion; later its ready state
      // is enough. In any other state the labels stay incomplete.
      labelsComplete = inFirst ? m_links->LabelComponentComplete() : true;
    }
    if (processed) tracker.TakeMark(kRenderMarkLabelsProcessed);
    if (poiReady) tracker.TakeMark(kRenderMarkPoi);
    if (labelsComplete) {
      tracker.TakeMark(kRenderMarkLabels);
      // Taken only when tiles, processing and labels all pass in the same check; the three single
      // marks can be taken in different frames.
      if (poiReady && processed) tracker.TakeMark(kRenderMarkPoiAll);
    }
    if (!(poiReady && processed && labelsComplete)) {
      m_noComplete.append("Poi,Label,");
      // With only the labels missing, bits 2 and 6 are cleared and the status goes from -1 to -69,
      // although the POI tiles are ready.
      status = RenderCtlClearBit(RenderCtlClearBit(status, kRenderStatusBitPoi), kRenderStatusBitRoadPoi);
      if (LogOn()) {
        VELD_LOGI(kRenderCtlTagInitTime,
                  "[this=%p][engineid=%d]CheckRenderAllComplete error POI: poiScene %p, renderReady %d, "
                  "hasProcessed %d, renderComplete %d(%d)",
                  static_cast<void*>(this), m_links->GetEngineId(), static_cast<void*>(poiTiles.Get()),
                  poiReady ? 1 : 0, processed ? 1 : 0, labelsComplete ? 1 : 0, labelState);
      }
    }
  }
  if (inFirst) m_links->UpdateCamera();
  bool complete = status == kRenderStatusAll;
  // A set force-complete flag counts and is cleared in either case.
  const bool forced = tracker.TakeForceComplete();
  if (!complete) complete = forced;
  if (inFirst) {
    // Uses what the checks above collected, and must come before tracker.End() closes the first
    // screen.
    tracker.StoreTileCount(m_records.size());
    for (const RenderTileRecord& record : m_records) tracker.AddTileState(record);
  }
  if (complete) {
    // The guard makes this a one-time step: later complete checks leave the three values alone.
    if (!Bool(vitrel::kBoolStateStartFinished)) {
      m_states->SetBool(vitrel::kBoolStateStartFinished, true);
      m_states->SetInt(vitrel::kIntStateSameStateFrames, kRenderCompleteSameStateFrames);
      m_states->SetFloat(vitrel::kFloatStateRenderCompleteValue, kRenderCompleteValue);
    }
    if (inFirst) {
      if (LogOn()) {
        VELD_LOGI(kRenderCtlTagInitTime, "[this=%p][engineid=%d]D_map_renderComplete", static_cast<void*>(this),
                  m_links->GetEngineId());
      }
      tracker.End();
      if (tracker.HasPendingEffect()) {
        const int32_t context = m_links->GetGlContextType();
        // The option counts only outside context types 7 and 8, and it is passed on inverted. Type
        // 3 with the option set passes false; type 7 passes true whatever the option says.
        const bool option =
            context != kRenderContextTypeA && context != kRenderContextTypeB && Bool(vitrel::kBoolStateSceneOption);
        m_links->ApplyFirstScreenEffects(tracker.GetInitialEffectFlags(), tracker.GetSceneEffect(), !option);
      }
    }
  }
  if (LogOn()) {
    const int32_t engineId = m_links->GetEngineId();
    VELD_LOGI(kRenderCtlTagInitTime,
              "[this=%p][engineid=%d][engineid=%d] inFirstScreen=%d noComplete=%s bComplete=%d "
              "allCompleteStatus=%" PRId64,
              static_cast<void*>(this), engineId, engineId, inFirst ? 1 : 0, m_noComplete.c_str(), complete ? 1 : 0,
              status);
  }
  // The listener gets the raw status, so after a forced completion the cleared bits still show
  // which layers were missing while the method returns true.
  m_links->NotifyRenderStatus(status);
  return complete;
}

bool CZvRenderControler::CheckDataLoadComplete() {
  if (m_links == nullptr) return false;
  // An empty queue alone is not enough: with no queued task and no collected label item the answer
  // is false.
  return m_links->QueuedDataLoadTasks() == 0 && m_links->LabelCollectorItems() > 0;
}

void CZvRenderControler::PostRenderMap() {
  // Runs before the guard because it does not depend on the links, like the indoor step in
  // PreCulling.
  PostRenderIndoor();
  if (m_links == nullptr || m_states == nullptr) return;
  const bool check =
      Bool(vitrel::kBoolStateCheckRenderAlways) || Bool(vitrel::kBoolStateRenderCompleteRequested) || m_first;
  // With the check switched off, m_first and a pending request stay as they are, and neither event
  // is raised.
  if (check && m_completionCheck) {
    const bool complete = CheckRenderAllComplete();
    VELD_LOGI(kRenderCtlTagInitTime, "[this=%p]m_nRenderStatus=%d, _bFirst=%d, m_counter=%" PRIu64,
              static_cast<void*>(this), Bool(vitrel::kBoolStateRenderCompleteRequested) ? 1 : 0, m_first ? 1 : 0,
              m_counter);
    if (m_counter <= 1)
      VELD_LOGI(kRenderCtlTagInitTime, "[this=%p][stage 6]First Render end", static_cast<void*>(this));
    if (complete) {
      VELD_LOGI(kRenderCtlTagInitTime, "[this=%p][stage 7]All Render Completed, m_counter: %" PRIu64,
                static_cast<void*>(this), m_counter);
      // Render-complete needs a pending request, while the first-frame event does not. If both are
      // due, render-complete goes first. The request is cleared only after both, since this test
      // still reads it.
      if (Bool(vitrel::kBoolStateRenderCompleteRequested)) m_links->RaiseMapEvent(kRenderEventRenderComplete);
      if (m_first) {
        SendFirstFrameEvents();
        m_links->RaiseMapEvent(kRenderEventFirstFrame);
        // Cleared after the event, so a handler that asks IsFirstFrames during it still gets true.
        m_first = false;
      }
      m_states->SetBool(vitrel::kBoolStateRenderCompleteRequested, false);
    } else {
      // Asks for one more frame so that the check runs again; otherwise a view that stops drawing
      // could stay incomplete.
      m_links->RequestFrames(1);
    }
  }
  // These two resets happen after every bound frame, whether or not the check ran or passed.
  m_states->SetInt(vitrel::kIntStateFrameStep7, 0);
  m_states->SetBool(vitrel::kBoolStateFirstFrame, false);
  bool refresh = false;
  m_links->NotifyScene(kRenderSceneIndoorParking, kRenderCodeIndoorRefresh, &refresh);
  m_links->NotifyScene(kRenderSceneSeniorIndoor, kRenderCodeIndoorRefresh, &refresh);
}

void CZvRenderControler::SendFirstFrameEvents() {
  if (!Bool(vitrel::kBoolStateFirstFrameEvents)) return;
  char duration[kRenderRecordTextSize];
  // Measured on the wall clock, not on the monotonic clock behind m_firstFrameTime, so the two
  // values must not be mixed. A start at 1000 and a current time of 3500 give "text:2500".
  const int64_t elapsed = m_links->WallClockMs() - m_links->GetStartTimeMs();
  snprintf(duration, sizeof duration, "text:%lu", static_cast<unsigned long>(elapsed));
  // Starts out empty, and stays so if the device info is not available; the last line then passes
  // null in place of the text. Context type 3 with minor 2 gives "ES3:TRUE,2".
  char gles[kRenderRecordTextSize] = {0};
  int32_t contextType = 0;
  int32_t minor = 0;
  if (m_links->GetDeviceInfo(&contextType, &minor)) {
    if (contextType == kRenderContextTypeEs3) {
      snprintf(gles, sizeof gles, "ES3:TRUE,%d", minor);
    } else {
      snprintf(gles, sizeof gles, "ES3:FALSE");
    }
  }
  m_links->SendFirstFrameRecords(duration, gles[0] != 0 ? gles : nullptr);
}

// ---------------------------------------------------------------------------
// Mask

void CZvRenderControler::SetShowMask(bool show) {
  // Stored before the links are checked, so IsShowMask is right even when unbound. Bind does not
  // send the stored value, so a mask set earlier has to be set again to reach the layer.
  m_showMask = show;
  if (m_links == nullptr) return;
  if (LogOn()) {
    VELD_LOGI(kRenderCtlTagMaps, "[this=%p][engineid=%d]CZvRenderControler::SetShowMask: bshow = %d",
              static_cast<void*>(this), m_links->GetEngineId(), show ? 1 : 0);
  }
  m_links->SetMaskLayer(show);
}

void CZvRenderControler::SetMaskColor(const float color[4]) {
  if (color == nullptr) return;
  // Copies four floats, so the caller's array may go away afterwards; the links are given the
  // member copy. A null colour leaves the previous one in place.
  for (int i = 0; i < 4; ++i) m_maskColor[i] = color[i];
  if (m_links != nullptr) m_links->SetMaskLayerColor(m_maskColor);
}
