// The body of the lane scene's show decision (lane_render_controler.h): it
// reads the lane scene that holds it.
#include <math.h>

#include "map_base/common/common_scene.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/scene/lane_render_controler.h"
#include "map_lane/render/scene/lane_render_log.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "qtk/clock.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace lane {

namespace {

// Resource states of a usable lane grid: loaded, expanding, expanded.
constexpr int32_t kUsableStateFirst = 5;
constexpr int32_t kUsableStateLast = 8;

}  // namespace

// The clock starts as the monotonic one. The state helpers and the show decision test the
// framework and scene pointers before each use, so either may be null.
CZvLaneRenderControler::CZvLaneRenderControler(vitrel::Framework* framework, CZvLaneRenderScene* scene)
    : m_framework(framework), m_scene(scene), m_clock(&qtk::MonotonicMicros) {}

// Reads 0 when there is no framework or state machine. 0 is also the value of
// kLaneRenderNetworkUsable, so a caller cannot tell a missing state machine from a usable network.
int32_t CZvLaneRenderControler::IntState(int32_t id) const {
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetInt(id) : 0;
}

void CZvLaneRenderControler::SetIntState(int32_t id, int32_t value) {
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  if (states != nullptr) states->SetInt(id, value);
}

void CZvLaneRenderControler::SetBoolState(int32_t id, bool value) {
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  if (states != nullptr) states->SetBool(id, value);
}

// An injected zoom reader wins over the camera. With neither a reader nor user parameters the zoom
// is 0, which is below 16 and so gives the hidden level.
float CZvLaneRenderControler::Zoom() const {
  if (m_zoom) return m_zoom();
  CoreUserParameter* user = maco::GetCoreUserParameter(m_framework);
  return user != nullptr ? user->GetCameraZoom() : 0.0f;
}

bool CZvLaneRenderControler::FullLanesDrawAt(float zoom) {
  vitrel::ObjectRegistry* registry = m_framework != nullptr ? m_framework->GetObjectRegistry() : nullptr;
  if (registry == nullptr) return false;
  // The registry's change counter guards the lookup: the service is searched for again only after
  // the registry changed, and a search that found nothing is kept in the same way. The counter is
  // read before the search.
  const uint64_t changes = registry->Changes();
  if (changes != m_dataQueryChanges) {
    m_dataQuery = vitrel::SmartPtr<vitrel::RefCounted>(registry->Find(kLaneObjectDataService).Get());
    m_dataQueryChanges = changes;
  }
  auto* query = dynamic_cast<CZvLaneDataQuery*>(m_dataQuery.Get());
  LaneQueryValue value;
  if (query == nullptr || !query->QueryValue(kLaneObjectQueryKey, zoom, &value)) return false;
  // An answer of another kind, or a value of 0, means that no full lane tiles draw here, so the
  // low-level lanes stay.
  return value.Kind() == kLaneQueryKindTileExists && value.value > 0;
}

// Takes the decision in steps: the allowed sign, the level from the zoom, the overrides of the
// low-level scene, then the fades, which come from comparing the result with that of the last
// call. Later steps rely on what earlier ones wrote, so their order matters.
bool CZvLaneRenderControler::CheckFunc() {
  CZvLaneRenderSceneState* state = m_scene != nullptr ? m_scene->GetSceneState() : nullptr;
  if (state == nullptr) return false;
  const int32_t id = m_scene->GetId();
  const bool lowLevel = id == kLaneSceneIdLowLevel;
  // The sign starts at 0 and is set by UpdateNetWorkState, so nothing shows before a usable
  // network has been reported. Offline map data clears it again.
  if (!state->IsSign(kLaneSignAllowed)) {
    state->setStates(kLaneSignGridShow, kLaneGridHidden);
    if (lowLevel) SetIntState(vitrel::kIntStateLaneGridShow, kLaneGridShowHidden);
    LANE_RENDER_LOG(kLaneStatusTag, "INT_LANERENDER_GRID_SHOW:%d", kLaneGridShowHidden);
    return false;
  }
  // Truncated, so that 16.9 is still level 16.
  const int32_t zoom = static_cast<int32_t>(floorf(Zoom()));
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  // The state-list flag (242) keeps the low-level scene from its full level.
  const bool suppress = lowLevel && states != nullptr && states->GetBool(vitrel::kBoolStateInStateList);
  // With the cloud style ready, zoom 17.0 gives full, 16.9 floors to 16 and gives reduced, and
  // 15.99 gives hidden. At 17 or above without the cloud style, or with the low-level scene
  // suppressed, the second test still gives reduced.
  int32_t level = kLaneGridHidden;
  if (zoom >= kLaneFullShowZoom && m_scene->IsCloudStyleReady() && !suppress) {
    level = kLaneGridFull;
  } else if (zoom >= kLaneReducedShowZoom) {
    level = kLaneGridReduced;
  }
  // Read before the new level overwrites the sign, so that the frame stamp is set only on the step
  // into the full level and not on each frame spent there.
  const bool wasFull = state->IsGridFullShow();
  state->setStates(kLaneSignGridShow, level);
  if (!wasFull && state->IsGridFullShow()) m_scene->SetFrameStamp(m_clock());

  bool show = state->IsGridFullShow();
  int32_t gridShow = show ? kLaneGridShowShown : kLaneGridShowHidden;
  // Where the view's lane data service says full lane-level tiles draw,
  // the low-level lanes give way.
  if (lowLevel && show && FullLanesDrawAt(Zoom())) {
    // Only the result and the framework state change. Sign 3 keeps the full level, so
    // IsGridFullShow stays true and the frame stamp is not set anew when the lanes come back.
    show = false;
    gridShow = kLaneGridShowOverridden;
  }
  if (lowLevel) {
    const bool usable = IntState(vitrel::kIntStateNetworkType) != kNetworkTypeNone;
    // Acts only when the network changed, which keeps the search for offline data out of the other
    // frames. The call may change the render state, so the test below has to read that state after
    // it.
    if (usable != m_bNetworkUsable) UpdateNetWorkState(usable);
    if (IntState(vitrel::kIntStateLaneRenderState) == kLaneRenderDisabledByOfflineData) {
      // Replaces the 0 that UpdateNetWorkState may just have written. Forced hidden is 4: IsSign
      // sees a set sign, but IsGridFullShow does not see the full level.
      state->setStates(kLaneSignGridShow, kLaneGridForcedHidden);
      gridShow = kLaneGridShowOverridden;
      show = false;
    }
    SetIntState(vitrel::kIntStateLaneGridShow, gridShow);
  }

  // A fade out starts on the change from shown to hidden, unless one is already marked. When
  // UpdateNetWorkState has just turned lanes off it has also cleared the last result, so no fade
  // starts here.
  if (!show && m_bShowLaneRenderLast && !state->IsSign(kLaneSignFadeOut)) {
    SetFadeOut(true);
    if (m_framework != nullptr) m_framework->NotifyChange(kLaneNotifyRenderTarget, kLaneNotifyReasonRedraw, nullptr);
  }
  if (show && !m_bShowLaneRenderLast) SetFadeIn(true);
  const bool existing = CheckExsitLaneRender();
  LANE_RENDER_LOG(kLaneStatusTag,
                  "guid %d, userParam->IsLaneRenderFading():%d, bShowLaneRender:%d, CheckExsitLaneRender:%d, "
                  "m_bShowLaneRenderLast:%d",
                  id, IsFading() ? 1 : 0, show ? 1 : 0, existing ? 1 : 0, m_bShowLaneRenderLast ? 1 : 0);
  if (!show && IsFading() && !existing && !lowLevel) {
    // Nothing is left to fade: the fade ends now. The painter's fade
    // timers complete with it once the lane style painter exists.
    if (zoom > kLaneReducedShowZoom) {
      SetFadeOut(false);
    } else {
      SetFadeIn(false);
    }
  }
  // Stored after both fade tests, which need the result of the previous call; stored earlier,
  // neither change would be noticed.
  m_bShowLaneRenderLast = show;
  return show;
}

// Passes the outcome through the render state: it writes 0 or 1, EnableByOfflineMap may turn 1
// into 2, and the switch acts on what it reads back. A lost network with offline data thus runs 1,
// 2, 3 and ends disabled; without such data it stays at 1 and the allowed sign keeps its value.
void CZvLaneRenderControler::UpdateNetWorkState(bool usable) {
  CZvLaneRenderSceneState* state = m_scene != nullptr ? m_scene->GetSceneState() : nullptr;
  if (state == nullptr) return;
  const int32_t id = m_scene->GetId();
  m_bNetworkUsable = usable;
  SetIntState(vitrel::kIntStateLaneRenderState, usable ? kLaneRenderNetworkUsable : kLaneRenderNoNetwork);
  EnableByOfflineMap();
  switch (IntState(vitrel::kIntStateLaneRenderState)) {
    case kLaneRenderNetworkUsable:
      state->setStates(kLaneSignAllowed, 1);
      return;
    case kLaneRenderDisabledByOfflineData:
      LANE_RENDER_LOG(kLaneStatusTag, "guid %d, LaneRenderState_DisableByNetwork", id);
      SetIntState(vitrel::kIntStateLaneGridShow, kLaneGridShowHidden);
      state->setStates(kLaneSignGridShow, 0);
      state->setStates(kLaneSignAllowed, 0);
      break;
    case kLaneRenderOfflineMapData:
      LANE_RENDER_LOG(kLaneStatusTag, "guid %d, LaneRenderState_ExsitOfflineMapData", id);
      SetIntState(vitrel::kIntStateLaneGridShow, kLaneGridShowHidden);
      state->setStates(kLaneSignGridShow, 0);
      state->setStates(kLaneSignAllowed, 0);
      // Set before the notifications go out, so that the state already reads disabled when they
      // are sent.
      SetIntState(vitrel::kIntStateLaneRenderState, kLaneRenderDisabledByOfflineData);
      ReactToOfflineData(static_cast<int32_t>(floorf(Zoom())));
      break;
    default:
      // No network and no offline data: nothing further.
      return;
  }
  // Reached only when lanes were turned off. Forgetting the last result makes the next allowed
  // show count as a new one, with its own fade in.
  m_bShowLaneRenderLast = false;
  FinishFades();
}

void CZvLaneRenderControler::ReactToOfflineData(int32_t zoom) {
  if (m_framework == nullptr) return;
  m_framework->NotifyChange(kLaneNotifyRefreshTarget, kLaneNotifyReasonRedraw, nullptr);
  m_framework->NotifyChange(kLaneNotifyRenderTarget, kLaneNotifyReasonRedraw, nullptr);
  // The zoom arrives floored, so the camera is notified from level 17 up; 16.9 comes in as 16 and
  // sends nothing.
  if (zoom > kLaneReducedShowZoom) {
    int32_t argument = kLaneNotifyCameraArgument;
    m_framework->NotifyChange(kLaneNotifyCameraTarget, kLaneNotifyReasonCamera, &argument);
  }
  int32_t states = kLaneNotifyStatesArgument;
  m_framework->NotifyChange(kLaneNotifyRenderTarget, kLaneNotifyReasonStates, &states);
  m_framework->NotifyChange(kLaneNotifyStateTarget, kLaneNotifyReasonStates, &states);
  m_framework->NotifyChange(kLaneNotifyRenderTarget, kLaneNotifyReasonReload, nullptr);
  m_framework->NotifyChange(kLaneNotifyStateTarget, kLaneNotifyReasonReload, nullptr);
  m_framework->NotifyChange(kLaneNotifyLabelTarget, kLaneNotifyReasonReload, nullptr);
  if (CoreUserParameter* user = maco::GetCoreUserParameter(m_framework)) user->NotifyStateChanged();
}

// Walks from the road scene to its grid table and asks whether one cached grid has local data. A
// missing link on the way gives false, the same answer as finding no data.
bool CZvLaneRenderControler::RoadGridsHaveOfflineData() const {
  DataAccessMgr* access = maco::GetDataAccessMgr(m_framework);
  if (access == nullptr) {
    LANE_RENDER_LOG(kLaneOfflineTag, "pDataAccess NULL");
    return false;
  }
  vitrel::SceneManager* scenes = m_framework->GetSceneManager();
  vitrel::SmartPtr<vitrel::Scene> road = scenes != nullptr ? scenes->FindScene(kRoadSceneId) : nullptr;
  auto* mapScene = dynamic_cast<maco::MapCoreScene*>(road.Get());
  maco::TileSource* source = mapScene != nullptr ? mapScene->GetSource() : nullptr;
  maco::GridTable* cache = source != nullptr ? source->GetGridTable(kRoadDataType) : nullptr;
  if (cache == nullptr) {
    LANE_RENDER_LOG(kLaneOfflineTag, "pMemoryCache NULL");
    return false;
  }
  const CommonFunc::LocalDataQuery query{access, static_cast<int32_t>(kRoadDataType)};
  return cache->FindIf([&query](vitrel::ResourceNode* grid) {
    auto* common = dynamic_cast<CZvCommonGrid*>(grid);
    return common != nullptr && CommonFunc::HasLocalData(common, query);
  }) != nullptr;
}

// Does nothing unless the state is no network, so a usable network never triggers the search. A
// probe, when set, replaces the search of the road grids.
void CZvLaneRenderControler::EnableByOfflineMap() {
  if (IntState(vitrel::kIntStateLaneRenderState) != kLaneRenderNoNetwork) return;
  const bool found = m_offline ? m_offline() : RoadGridsHaveOfflineData();
  if (!found) return;
  LANE_RENDER_LOG(kLaneOfflineTag, "LaneRenderState_ExsitOfflineMapData");
  SetIntState(vitrel::kIntStateLaneRenderState, kLaneRenderOfflineMapData);
}

bool CZvLaneRenderControler::CheckExsitLaneRender() const {
  maco::TileSource* source = m_scene != nullptr ? m_scene->GetSource() : nullptr;
  maco::TileGroup* visible = source != nullptr ? source->GetVisibleGrids() : nullptr;
  if (visible == nullptr) return false;
  for (size_t i = 0; i < visible->Count(); ++i) {
    vitrel::SmartPtr<maco::GridBase> grid = visible->GetAt(i);
    auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
    CZvCommonGridResource* resource = common != nullptr ? common->GetCurrentResource() : nullptr;
    if (resource == nullptr) continue;
    const int32_t resourceState = resource->GetState();
    // Either test is enough: a ready resource counts in any state, and one that is not ready
    // counts in states 5 to 8, both ends included. One such visible grid settles the answer.
    if (resource->IsReady() || (resourceState >= kUsableStateFirst && resourceState <= kUsableStateLast)) {
      LANE_RENDER_LOG(kLaneStatusTag, "resource->Validity():%d, resource->GetState():%d", resource->IsReady() ? 1 : 0,
                      resourceState);
      return true;
    }
  }
  return false;
}

// The fade is kept twice, as a sign of the scene and as a framework state. IsFading reads only the
// signs, so both have to be changed together, here and in SetFadeOut.
void CZvLaneRenderControler::SetFadeIn(bool fading) {
  if (CZvLaneRenderSceneState* state = m_scene != nullptr ? m_scene->GetSceneState() : nullptr) {
    state->setStates(kLaneSignFadeIn, fading ? 1 : 0);
  }
  SetBoolState(vitrel::kBoolStateLaneFadeIn, fading);
}

void CZvLaneRenderControler::SetFadeOut(bool fading) {
  if (CZvLaneRenderSceneState* state = m_scene != nullptr ? m_scene->GetSceneState() : nullptr) {
    state->setStates(kLaneSignFadeOut, fading ? 1 : 0);
  }
  SetBoolState(vitrel::kBoolStateLaneFadeOut, fading);
}

bool CZvLaneRenderControler::IsFading() const {
  CZvLaneRenderSceneState* state = m_scene != nullptr ? m_scene->GetSceneState() : nullptr;
  return state != nullptr && (state->IsSign(kLaneSignFadeOut) || state->IsSign(kLaneSignFadeIn));
}

void CZvLaneRenderControler::FinishFades() {
  // The fade timers belong to the lane style painter; until it exists there
  // is no timer to complete.
}

}  // namespace lane
