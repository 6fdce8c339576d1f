/*
 * Detects a map view that shows no road or standard tiles, or has both layers off, and logs a
 * limited number of reports. The first finished render starts a round and registers for pause
 * changes and the after-layout list; later rounds start on return to the foreground or after a
 * waiting time. During a round each layout pass examines both scenes until each has an answer, and
 * the round then ends with a report or silently. Start resets both traces. The callbacks do
 * nothing once Stop has run, which happens on destruction or at the report limit.
 */
#include "map_modules/framework/view_framework/exception_trace_record.h"

#include <algorithm>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/scene_manager.h"

namespace veld {

namespace {

constexpr char kTraceTag[] = "ExceptionTrace";
constexpr double kTraceMicrosPerSecond = 1e6;

// Registration and removal both build their observers through these helpers, so both name the same
// record and method. The record goes in as a raw pointer and must be unregistered before it is
// destroyed.
vitrel::StateObserver TraceFirstRenderObserver(ExceptionTraceRecord* record) {
  return vitrel::StateObserver::Bind(record, &ExceptionTraceRecord::MapFirstRenderFinished);
}
vitrel::StateObserver TracePauseObserver(ExceptionTraceRecord* record) {
  return vitrel::StateObserver::Bind(record, &ExceptionTraceRecord::OnResumePauseStateChange);
}
vitrel::StateObserver TraceLayoutObserver(ExceptionTraceRecord* record) {
  return vitrel::StateObserver::Bind(record, &ExceptionTraceRecord::LayoutAfterNotify);
}

// Prepares a trace for a new round. The field that drives the round is checked: while it is false
// and the zoom is in range, CheckSceneState scans the scene's tiles again on each layout pass.
void TraceReset(SceneTraceParameter* trace) {
  trace->checked = false;
  trace->empty = false;
  trace->layerOn = false;
  trace->inDisplayLevel = true;
}

}  // namespace

// Registers for the first render only; no scene is examined until that signal arrives. Without a
// framework or state machine nothing is registered and the record stays idle.
ExceptionTraceRecord::ExceptionTraceRecord(vitrel::Framework* framework, CZvMapUserParameter* userParam,
                                           int32_t engineId, int32_t engineType, Clock clock)
    : m_framework(framework),
      m_userParam(userParam),
      m_engineId(engineId),
      m_engineType(engineType),
      m_clock(std::move(clock)) {
  m_roadTrace.sceneId = kTraceRoadScene;
  m_roadTrace.stateId = kTraceBoolRoadOn;
  m_roadTrace.dataType = kTraceRoadDataType;
  m_standardTrace.sceneId = kTraceStandardScene;
  m_standardTrace.stateId = kTraceBoolRegionOn;
  m_standardTrace.dataType = kTraceStandardDataType;
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  if (states != nullptr) {
    states->AddObserver(vitrel::kStateTableBool, kTraceBoolFirstRender, TraceFirstRenderObserver(this), this);
  }
}

ExceptionTraceRecord::~ExceptionTraceRecord() {
  // Comes first because the registered observers still point at this object.
  Stop();
  LogFrameworkPartRelease(this, "ExceptionTraceRecord");
}

// The result is in seconds, so an injected clock has to return seconds as well. The fallback
// divides wall-clock microseconds: 2,500,000 gives 2.5.
double ExceptionTraceRecord::Now() const {
  if (m_clock) return m_clock();
  return static_cast<double>(qtk::WallClockMicros()) / kTraceMicrosPerSecond;
}

void ExceptionTraceRecord::MapFirstRenderFinished(bool* value) {
  if (value == nullptr || !*value || m_stopped) return;
  VELD_LOGI(kTraceTag, "[this=%p]MapFirstRenderFinish, Start Check", static_cast<void*>(this));
  Start();
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  // The flag keeps what AddObserver returned, so a repeated first-render signal does not register
  // twice, while a registration that returned false is tried again. m_inLayoutList works the same
  // way for the layout list.
  if (states != nullptr && !m_observingPause) {
    m_observingPause = states->AddObserver(vitrel::kStateTableInt, kTraceIntPauseState, TracePauseObserver(this), this);
  }
  if (m_framework != nullptr && !m_inLayoutList) {
    m_inLayoutList = m_framework->AddNodeList(vitrel::kNodeListAfterLayout, TraceLayoutObserver(this));
  }
  m_lastCheckTime = Now();
}

void ExceptionTraceRecord::OnResumePauseStateChange(int32_t* value) {
  // Only a change to the foreground starts a round; one that is already running carries on, as
  // Start then returns early.
  if (value == nullptr || *value != kTracePauseForeground || m_stopped) return;
  VELD_LOGI(kTraceTag, "[this=%p]From background to foreground，Start Chcek", static_cast<void*>(this));
  Start();
}

void ExceptionTraceRecord::LogMaximumReached() {
  VELD_LOGI(kTraceTag,
            "[this=%p]The maximum number of statistics has been reached，Don't Check，m_currentLogCount=%d，"
            "MAX_COUNT=%d",
            static_cast<void*>(this), m_currentLogCount, kTraceMaxCount);
}

void ExceptionTraceRecord::Start() {
  if (m_currentLogCount >= kTraceMaxCount) {
    LogMaximumReached();
    return;
  }
  // A running round keeps the answers it has; resetting here would make it scan finished scenes
  // again.
  if (m_checking) return;
  m_checking = true;
  TraceReset(&m_roadTrace);
  TraceReset(&m_standardTrace);
}

void ExceptionTraceRecord::Stop() {
  // Makes a second call harmless, as when the destructor runs after PrintErrorInfo has already
  // stopped the record at the limit.
  if (m_stopped) return;
  m_stopped = true;
  m_checking = false;
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  if (states != nullptr) {
    // The pause observer is added only after the first render, so its removal depends on the flag.
    // The first-render observer comes from the constructor and is removed without one.
    if (m_observingPause) {
      states->RemoveObserver(vitrel::kStateTableInt, kTraceIntPauseState, TracePauseObserver(this), this);
    }
    states->RemoveObserver(vitrel::kStateTableBool, kTraceBoolFirstRender, TraceFirstRenderObserver(this), this);
  }
  m_observingPause = false;
  if (m_framework != nullptr && m_inLayoutList) {
    m_framework->RemoveNodeList(vitrel::kNodeListAfterLayout, TraceLayoutObserver(this));
  }
  m_inLayoutList = false;
}

// On false, *zoom is left as it was, so callers must test the result before using it.
bool ExceptionTraceRecord::CurrentZoom(float* zoom) const {
  CZvCameraControlSet* cameras = m_userParam != nullptr ? m_userParam->getCameraControlSet() : nullptr;
  CZvMapCameraControl* camera = cameras != nullptr ? cameras->current() : nullptr;
  if (camera == nullptr) return false;
  *zoom = camera->param().zoomLevel;
  return true;
}

// The lowest level for which the scene's source has data: levels 8, 5 and 12 give 5. A null passes
// through dynamic_cast as null, so a missing scene, a scene of another type, a missing source and
// an empty level list all end in the fallback.
int32_t ExceptionTraceRecord::DisplayLevel(int32_t sceneId) const {
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return kTraceFallbackDisplayLevel;
  auto* scene = dynamic_cast<maco::MapCoreScene*>(scenes->FindScene(sceneId).Get());
  maco::TileSource* source = scene != nullptr ? scene->GetSource() : nullptr;
  if (source == nullptr || source->GetDataLevels().empty()) return kTraceFallbackDisplayLevel;
  const std::vector<int32_t>& levels = source->GetDataLevels();
  return *std::min_element(levels.begin(), levels.end());
}

// Leaves both outputs untouched when the scene, its source or its tile group is missing, so an
// unchecked trace stays unchecked and a later layout pass tries again. Otherwise a tile is settled
// when its complete resource exists or its state says it has no data, and one unsettled tile
// leaves the scene unchecked.
void ExceptionTraceRecord::CheckSceneTiles(int32_t sceneId, bool* checked, bool* empty) {
  vitrel::SceneManager* scenes = m_framework != nullptr ? m_framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return;
  auto* scene = dynamic_cast<maco::MapCoreScene*>(scenes->FindScene(sceneId).Get());
  maco::TileSource* source = scene != nullptr ? scene->GetSource() : nullptr;
  maco::TileGroup* group = source != nullptr ? source->GetVisibleGrids() : nullptr;
  if (group == nullptr) return;
  group->WithLock([checked, empty](maco::TileGroup::Grids& grids) {
    // A scene without visible tiles (its culling has not run yet) has
    // nothing examined: not checked, so it never counts as blank.
    *checked = !grids.empty();
    *empty = true;
    for (const vitrel::SmartPtr<maco::GridBase>& grid : grids) {
      if (grid == nullptr) continue;
      const vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid->GetResource();
      const bool ready = resource != nullptr && grid->GetCompleteResource() != nullptr;
      const bool noData = resource != nullptr && resource->GetState() == vitrel::kTileNoData;
      if (!ready && !noData) {
        *checked = false;
        return;
      }
      // One ready tile is enough: no-data, ready, no-data is not empty, while three no-data tiles
      // are.
      if (ready) *empty = false;
    }
  });
}

void ExceptionTraceRecord::CheckSceneState(SceneTraceParameter* trace, float zoom) {
  const int32_t level = DisplayLevel(trace->sceneId);
  // The lowest level itself is in range: with a level of 5, a zoom of 5.0 is examined and 4.9 is
  // not.
  if (zoom >= static_cast<float>(level)) {
    trace->inDisplayLevel = true;
    vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
    trace->layerOn = states != nullptr && states->GetBool(trace->stateId);
    if (!trace->checked) CheckSceneTiles(trace->sceneId, &trace->checked, &trace->empty);
    // A switched-off layer has nothing to wait for: its scene drops its
    // visible tiles, so it counts as examined.
    if (!trace->layerOn) trace->checked = true;
    return;
  }
  trace->inDisplayLevel = false;
  // Entered as examined, empty and off, a scene outside its range neither holds up the round nor
  // decides it: the verdict in LayoutAfterNotify then rests on the other scene alone.
  trace->checked = true;
  trace->empty = true;
  trace->layerOn = false;
  VELD_LOGI(kTraceTag, "[this=%p]dataType=%d,don't within displaylevel, currentZoom=%.1f, maxLevel=%d.",
            static_cast<void*>(this), trace->dataType, static_cast<double>(zoom), level);
}

void ExceptionTraceRecord::LayoutAfterNotify() {
  if (m_stopped) return;
  const double now = Now();
  if (!m_checking) {
    // m_lastCheckTime moves forward on each layout pass of a round, so the wait runs from the
    // round's last pass and not from its start.
    if (now - m_lastCheckTime < kTraceWaitSeconds) return;
    VELD_LOGI(kTraceTag, "[this=%p]Waiting time reached %dS，Start Check", static_cast<void*>(this), kTraceWaitSeconds);
    Start();
  }
  m_lastCheckTime = now;
  float zoom = 0.0f;
  // Without a camera nothing can be examined.
  if (!CurrentZoom(&zoom)) return;
  CheckSceneState(&m_roadTrace, zoom);
  CheckSceneState(&m_standardTrace, zoom);
  // Neither scene is expected to show tiles at this zoom, so the round ends without a report and
  // without using up the limit.
  if (!m_roadTrace.inDisplayLevel && !m_standardTrace.inDisplayLevel) {
    m_checking = false;
    VELD_LOGI(kTraceTag, "[this=%p]Not within the disLevel of Standard and Road，End Check", static_cast<void*>(this));
    return;
  }
  // An unsettled tile in either scene keeps the round open, and the next layout pass looks again.
  if (!m_roadTrace.checked || !m_standardTrace.checked) return;
  // Closed whatever the verdict, so the next round needs the waiting time or a return to the
  // foreground. With road off and standard on with a ready tile, neither branch below applies and
  // nothing is reported; with both on and no ready tile in either, the blank type is.
  m_checking = false;
  // Layers switched off come first: their scenes show no tiles, so they
  // would otherwise read as blank.
  if (!m_roadTrace.layerOn && !m_standardTrace.layerOn) {
    PrintErrorInfo(kTraceTypeLayersOff);
  } else if (m_roadTrace.empty && m_standardTrace.empty) {
    PrintErrorInfo(kTraceTypeBlankScenes);
  }
}

// Camera, map mode and layer switches are read at the time of the report, not kept from the check.
// Without a camera, position, zoom and pitch are logged as 0.
void ExceptionTraceRecord::PrintErrorInfo(int32_t type) {
  MapModeState mode;
  double lon = 0.0;
  double lat = 0.0;
  float zoom = 0.0f;
  float pitch = 0.0f;
  if (m_userParam != nullptr) {
    mode = m_userParam->getMapModeState();
    CZvCameraControlSet* cameras = m_userParam->getCameraControlSet();
    if (CZvMapCameraControl* camera = cameras != nullptr ? cameras->current() : nullptr) {
      lon = camera->param().centerLonLat.x;
      lat = camera->param().centerLonLat.y;
      zoom = camera->param().zoomLevel;
      pitch = camera->param().pitch;
    }
  }
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  const int32_t roadOn = states != nullptr && states->GetBool(kTraceBoolRoadOn) ? 1 : 0;
  const int32_t regionOn = states != nullptr && states->GetBool(kTraceBoolRegionOn) ? 1 : 0;
  // Error level in the engine log, level 4 in the host's log sink.
  VELD_REPORT(kTraceTag,
              "[this=%p]ExceptionType=%d, engineId=%d, engineType=%d, mapMode={%d,%d,%d}, lonlat={%.6f,%.6f}, "
              "zoom=%.1f, pitch=%.1f, RoadOn=%d, RegionOn=%d, count=%d",
              static_cast<void*>(this), type, m_engineId, m_engineType, mode.mapMode, mode.mapState, mode.mapTime, lon,
              lat, static_cast<double>(zoom), static_cast<double>(pitch), roadOn, regionOn, m_currentLogCount);
  // Raised after logging, so a report carries the count from before it. Only reports use up the
  // limit; rounds that end silently do not.
  ++m_currentLogCount;
  if (m_currentLogCount >= kTraceMaxCount) {
    LogMaximumReached();
    // Final for this object: Start does not clear m_stopped, so no later signal can open another
    // round.
    Stop();
  }
}

}  // namespace veld
