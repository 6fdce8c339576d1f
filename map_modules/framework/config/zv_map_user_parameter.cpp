/*
 * Turns a view's configuration and camera motion into entries of the state machine, which the
 * query methods read back and combine with rule lists set from outside. BindFramework comes first,
 * since without a state machine the updates return early and the queries give defaults.
 * UpdateConfig then writes masks, switches and level tables, while CompareMapState compares the
 * camera with the previous frame's and drives the rest counter, the end of the start and the label
 * checks. The label refresh controller counts requests by source outside its timer window.
 */
#include "map_modules/framework/config/zv_map_user_parameter.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>

#include "map_modules/framework/config/map_cloud_config.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/framework/config/zv_config_manager.h"
#include "qtk/clock.h"
#include "render/framework/framework.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace {

constexpr char kUserParamTag[] = "userparam";
constexpr uint32_t kUserParamLevelInitTime = 256;
constexpr uint32_t kUserParamValueBytes = 13;
constexpr uint32_t kUserParamValueRect = 24;

constexpr int32_t kUpLevels = 21;

// Subway change notices: target 30, reasons 28 and 15.
constexpr int32_t kUpNotifySubwayTarget = 30;
constexpr int32_t kUpNotifyChanged = 28;
constexpr int32_t kUpNotifyStyle = 15;

// Shared by all views in the process, hence atomic: the latest UpdateConfig of any view sets it,
// and 2 holds only until then.
std::atomic<uint32_t> g_userParamLabelBorderWidth{2};
// Also process-wide. UpdateConfig only ever stores true, so a switch that was once on stays on
// when a later configuration reads 0.
std::atomic<bool> g_userParamDebugSwitches[4];

const int32_t kUpCollisionTable[23] = {5, 7, 7, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3};

void UpSetBytes(vitrel::StateMachine* states, int32_t id, const void* data, uint32_t size, uint32_t kind) {
  vitrel::Value value;
  value.SetBytes(data, size, kind);
  states->SetValue(id, value);
}

void UpSetInt64(vitrel::StateMachine* states, int32_t id, int64_t v) {
  vitrel::Value value;
  value.SetInt64(v);
  states->SetValue(id, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Label refresh controller

RefreshLabelController::RefreshLabelController() {}

void RefreshLabelController::RegisterObservers(vitrel::StateMachine* states) {
  if (states == nullptr || m_states != nullptr) return;
  m_states = states;
  states->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateCameraAtRest,
                      vitrel::StateObserver::Bind(this, &RefreshLabelController::onRestChanged), this);
  for (int32_t id : {vitrel::kIntStateMapMode, vitrel::kIntStateMapState, vitrel::kIntStateMapTime}) {
    states->AddObserver(vitrel::kStateTableInt, id,
                        vitrel::StateObserver::Bind(this, &RefreshLabelController::onMapStateChanged), this);
  }
  states->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateRoadShown,
                      vitrel::StateObserver::Bind(this, &RefreshLabelController::onRoadShownChanged), this);
}

void RefreshLabelController::UnregisterObservers() {
  vitrel::StateMachine* states = m_states;
  if (states == nullptr) return;
  m_states = nullptr;
  states->RemoveObserver(vitrel::kStateTableBool, vitrel::kBoolStateCameraAtRest,
                         vitrel::StateObserver::Bind(this, &RefreshLabelController::onRestChanged), this);
  for (int32_t id : {vitrel::kIntStateMapMode, vitrel::kIntStateMapState, vitrel::kIntStateMapTime}) {
    states->RemoveObserver(vitrel::kStateTableInt, id,
                           vitrel::StateObserver::Bind(this, &RefreshLabelController::onMapStateChanged), this);
  }
  states->RemoveObserver(vitrel::kStateTableBool, vitrel::kBoolStateRoadShown,
                         vitrel::StateObserver::Bind(this, &RefreshLabelController::onRoadShownChanged), this);
}

// Calling it again while the window runs moves the deadline on from now. Wall-clock time is used,
// so setting the system clock stretches or cuts the window.
void RefreshLabelController::StartTimer() { m_timerDeadlineMs = qtk::WallClockMillis() + m_timerPeriodMs; }

bool RefreshLabelController::IsTimerRunning() {
  if (m_timerDeadlineMs == -1) return false;
  if (qtk::WallClockMillis() <= m_timerDeadlineMs) return true;
  m_timerDeadlineMs = -1;
  return false;
}

void RefreshLabelController::Refresh(int32_t source) {
  // Keeps the index inside m_requests; a bad source changes neither the counts nor the last
  // source, which starts at kSources, a value no request can set.
  if (source < 0 || source >= kSources) return;
  ++m_requests[source];
  m_lastSource = source;
}

int64_t RefreshLabelController::GetRequestCount(int32_t source) const {
  return (source >= 0 && source < kSources) ? m_requests[source] : 0;
}

void RefreshLabelController::onRestChanged(bool* value) {
  if (value == nullptr || !*value) return;
  m_refreshPending = true;
  if (!IsTimerRunning()) Refresh(10);
}

void RefreshLabelController::onMapStateChanged(int32_t* /*value*/) {
  if (!IsTimerRunning()) Refresh(12);
}

void RefreshLabelController::onRoadShownChanged(bool* /*value*/) {
  if (!IsTimerRunning()) Refresh(17);
}

// ---------------------------------------------------------------------------
// User parameters

struct CZvMapUserParameter::PoiSceneLists {
  std::vector<veld::CloudPoiSceneRecord> fly;
  std::vector<veld::CloudPoiSceneRecord> collide;
  std::vector<veld::CloudPoiSceneRecord> special;
};

CZvMapUserParameter::CZvMapUserParameter()
    : m_alive(std::make_shared<bool>(true)), m_poiLists(new PoiSceneLists()) {
  // Fills both collision tables with the base values before anyone can ask for them.
  SetLabelScale(1.0f);
}

CZvMapUserParameter::~CZvMapUserParameter() {
  *m_alive = false;
  // The controller's observers point into this object, so they go before any member is torn down.
  m_labelRefresh.UnregisterObservers();
  m_prevSet.reset();
}

// Null and the framework already bound are ignored. The order matters: the framework is attached
// first, the current set is bound to the freshly made controls, and only then is it cloned as the
// previous set, without which CompareMapState compares nothing.
void CZvMapUserParameter::BindFramework(vitrel::Framework* framework) {
  if (framework == nullptr || framework == m_framework) return;
  AttachFramework(framework);
  m_cameraRegistry.createDefaultControls(framework);
  m_curSet.bind(framework, m_cameraRegistry);
  m_prevSet = m_curSet.clone();
}

int32_t CZvMapUserParameter::GetSkyHeight() {
  CZvMapCameraControl* control = m_curSet.current();
  return control != nullptr ? static_cast<int32_t>(control->getComputedSkyHeight()) : 0;
}

uint32_t CZvMapUserParameter::GetLabelBorderWidth() { return g_userParamLabelBorderWidth.load(); }

bool CZvMapUserParameter::GetDebugSwitch(int32_t index) {
  return index >= 0 && index < 4 && g_userParamDebugSwitches[index].load();
}

// States 4, 15, 22 and 24 count as the navi state. Without a state machine the answer comes from
// the view's own mode state.
bool CZvMapUserParameter::NaviState() const {
  vitrel::StateMachine* states = GetStateMachine();
  const int32_t state = states != nullptr ? states->GetInt(vitrel::kIntStateMapState) : m_modeState.mapState;
  return state == 4 || state == 15 || state == 22 || state == 24;
}

// --- configuration ---------------------------------------------------------

void CZvMapUserParameter::UpdateConfig() {
  ++m_configUpdates;
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return;
  CZvConfigManager* config = m_configManager;
  // Without a configuration manager each item reads as 0 and each flag as false, so the call still
  // overwrites the states, with zeros.
  auto item = [config](int32_t slot, int32_t index) { return config != nullptr ? config->GetItemInt(slot, index) : 0; };
  auto flag = [config](int32_t slot, int32_t index) {
    return config != nullptr && config->GetItemBool(slot, index);
  };
  // Masks.
  states->SetInt(vitrel::kIntStateContentMask,
                 config != nullptr ? static_cast<int32_t>(config->GetContentMask(config->GetCurrentSet())) : 0);
  states->SetInt(vitrel::kIntStateOptionMask, config != nullptr ? static_cast<int32_t>(config->GetOptionMask()) : 0);
  // Platform.
  states->SetInt(vitrel::kIntStateLowMemory, item(kConfigPlatform, 13));
  states->SetInt(vitrel::kIntStatePitchMode, item(kConfigPlatform, 1));
  states->SetInt(vitrel::kIntStatePlatformState, item(kConfigPlatform, 7));
  states->SetBool(vitrel::kBoolStateJunctionViewCar, item(kConfigPlatform, 2) != 0);
  states->SetBool(vitrel::kBoolStateJunctionViewCapture, item(kConfigPlatform, 3) != 0);
  states->SetBool(vitrel::kBoolStateUserParamsApplied, true);
  states->SetFloat(vitrel::kFloatStateLabelScale, 2.5f);
  // Debug.
  states->SetBool(vitrel::kBoolStateShowGridLine, flag(kConfigDebug, 1));
  states->SetBool(vitrel::kBoolStateDrawPoiBound, flag(kConfigDebug, 2));
  states->SetBool(vitrel::kBoolStateShowPoiFilter, flag(kConfigDebug, 2));
  const int32_t debugItems[8] = {3, 4, 5, 10, 11, 13, 14, 15};
  // Scattered item numbers go to consecutive state ids: entry 3 of the list, item 10, lands at
  // kIntStateDebugItemFirst + 3.
  for (int32_t i = 0; i < 8; ++i) states->SetInt(vitrel::kIntStateDebugItemFirst + i, item(kConfigDebug, debugItems[i]));
  const int32_t switchItems[4] = {6, 9, 12, 16};
  for (int32_t i = 0; i < 4; ++i) {
    if (item(kConfigDebug, switchItems[i]) != 0) g_userParamDebugSwitches[i].store(true);
  }
  // Platform switch and label border.
  states->SetBool(vitrel::kBoolStateLabelFadeOut, flag(kConfigPlatform, 17));
  // With no manager this is 0, which replaces the initial 2 for every view.
  const uint32_t border = static_cast<uint32_t>(item(kConfigPlatform, 5));
  g_userParamLabelBorderWidth.store(border);
  VELD_LOGI("label", "[this=%p]SetLabelBorderWidth = %u", this, border);
  // Tables.
  UpdateCameraTables();
  UpdateDpiConfig(kConfigDpi);
  UpdateDemTable();
  UpdateBoundFactors();
  // Grid.
  int32_t grid[5];
  for (int32_t i = 0; i < 5; ++i) grid[i] = item(kConfigGrid, i);
  UpSetBytes(states, vitrel::kValueStateGrid, grid, sizeof grid, kUserParamValueBytes);
}

// Publishes two tables of 21 rows with 3 floats, one per orientation, for the navi state as it is
// at the call. A changed map state shows up in them only after another call.
void CZvMapUserParameter::UpdateCameraTables() {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return;
  const bool navi = NaviState();
  for (int32_t landscape = 1; landscape >= 0; --landscape) {
    float table[kUpLevels][3] = {};
    // Level 0 is skipped and its row stays zero, as do rows whose lookup fails. Without a manager
    // the loop does not run and all-zero tables are published, which replace any earlier ones.
    for (int32_t level = 1; level < kUpLevels && m_configManager != nullptr; ++level) {
      CfgCameraParam camera;
      if (m_configManager->GetStateCameraParam(landscape != 0, navi, level, &camera)) {
        table[level][0] = camera.maxPitchAngle;
        table[level][1] = camera.fovAngle;
        table[level][2] = camera.horizonFar;
      }
    }
    UpSetBytes(states, landscape != 0 ? vitrel::kValueStateCamerasLandscape : vitrel::kValueStateCamerasPortrait, table, sizeof table,
               kUserParamValueBytes);
  }
}

// Publishes the scale of each level, taken from the manager or else from MapCoreLevelScale, then
// recomputes what depends on the scales. Without a current camera the table is still stored and
// the two derived floats keep their old values.
void CZvMapUserParameter::UpdateDpiConfig(int32_t type) {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return;
  float scales[kUpLevels];
  for (int32_t level = 0; level < kUpLevels; ++level) {
    scales[level] = m_configManager != nullptr ? m_configManager->GetScaleByLevel(level, type)
                                               : static_cast<float>(MapCoreLevelScale(level));
    VELD_LOGI("dpi", "[this=%p]type = %d level = %d dpi = %f", this, type, level, scales[level]);
  }
  UpSetBytes(states, vitrel::kValueStateLevelScales, scales, sizeof scales, kUserParamValueBytes);
  CZvMapCameraControl* control = m_curSet.current();
  if (control == nullptr) return;
  control->reapplyCenter();
  const float scale = control->getLogicalZoomScale();
  const double u = control->unitsPerPixelAt(12.0f, scale);
  // With 2 units per pixel at level 12 the result is 256 / 2 / 2.8, about 45.7. The check avoids a
  // division by zero and stores 0 for a camera that gives no positive value.
  states->SetFloat(vitrel::kFloatStateGlobalZoomScale, u > 0.0 ? static_cast<float>(256.0 / u / 2.8) : 0.0f);
  states->SetFloat(vitrel::kFloatStateLevel19UnitsPerPixel, static_cast<float>(control->unitsPerPixelAt(19.0f, scale)));
}

void CZvMapUserParameter::UpdateDemTable() {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return;
  float table[kUpLevels][5];
  for (int32_t level = 0; level < kUpLevels; ++level) {
    float* record = table[level];
    // Defaults first, so a level without a record still gets scales of 1 and the latitude limits
    // 55 and 60.
    record[0] = 1.0f;
    record[1] = 1.0f;
    record[2] = 1.0f;
    record[3] = 55.0f;
    record[4] = 60.0f;
    CfgDemParam dem;
    if (m_configManager != nullptr && m_configManager->GetDemParam(level, &dem)) {
      record[0] = dem.baseNormalScale;
      record[1] = dem.normalScale;
      record[2] = dem.elevationScale;
      record[3] = dem.latitudeHideNormalLow;
      record[4] = dem.latitudeHideNormalHigh;
    }
  }
  UpSetBytes(states, vitrel::kValueStateDem, table, sizeof table, kUserParamValueBytes);
}

void CZvMapUserParameter::UpdateBoundFactors() {
  CZvMapCameraControl* control = m_curSet.current();
  vitrel::StateMachine* states = GetStateMachine();
  if (control == nullptr || states == nullptr) return;
  auto found = m_boundFactors.find(states->GetInt(vitrel::kIntStateMapModeState));
  control->setBoundFactors(found != m_boundFactors.end() ? found->second : m_defaultBoundFactors);
}

void CZvMapUserParameter::UpdatePlatformState() {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return;
  states->SetInt(vitrel::kIntStatePlatformState, m_configManager != nullptr ? m_configManager->GetItemInt(kConfigPlatform, 7) : 0);
}

// --- per frame -----------------------------------------------------------------

void CZvMapUserParameter::CompareMapState() {
  ++m_mapStateCompares;
  vitrel::StateMachine* states = GetStateMachine();
  CZvMapCameraControl* cur = m_curSet.current();
  CZvMapCameraControl* prev = m_prevSet ? m_prevSet->current() : nullptr;
  if (states == nullptr || cur == nullptr || prev == nullptr) return;

  const vitrel::Vector3d& c = cur->getCenter();
  const vitrel::Vector3d& p = prev->getCenter();
  CompareMapCenterChangeRate(c.x, c.y);
  float cpx = 0.0f;
  float cpy = 0.0f;
  float ppx = 0.0f;
  float ppy = 0.0f;
  cur->getProjectionCenter(cpx, cpy);
  prev->getProjectionCenter(ppx, ppy);
  const float curZoom = cur->getZoomLevel();
  const float prevZoom = prev->getZoomLevel();
  // Small tolerances keep rounding noise from looking like movement: 1e-8 for the centre and the
  // projection centre, 1e-6 for zoom, pitch and roll. A switch to another control type counts as a
  // change even when all the numbers agree.
  const bool changed = fabs(c.x - p.x) > 1e-8 || fabs(c.y - p.y) > 1e-8 || fabsf(curZoom - prevZoom) > 1e-6f ||
                       fabsf(cur->getPitch() - prev->getPitch()) > 1e-6f ||
                       fabsf(cur->getRollAngle() - prev->getRollAngle()) > 1e-6f || fabsf(cpy - ppy) > 1e-8f ||
                       m_curSet.getCurrentType() != m_prevSet->getCurrentType() || fabsf(cpx - ppx) > 1e-8f;
  if (changed) {
    if (states->GetInt(vitrel::kIntStateFrameLog) == 1) {
      VELD_LOGI("frame",
                "MAP Frame checking CompareMapState DIF: [c: (%f, %f)->(%f, %f)] [z: %f->%f] [p: %f->%f] "
                "[h: %f->%f] [pc: (%f, %f)->(%f, %f)]",
                p.x, p.y, c.x, c.y, prevZoom, curZoom, prev->getPitch(), cur->getPitch(), prev->getRollAngle(),
                cur->getRollAngle(), ppx, ppy, cpx, cpy);
    }
    // A changed frame restarts both counters at 1, not 0; 0 is the value RequestLabelRecollect
    // writes to ask for a new wait.
    states->SetInt(vitrel::kIntStateFramesSinceChange, 1);
    states->SetBool(vitrel::kBoolStateCameraAtRest, false);
    states->SetInt(vitrel::kIntStateFrameCounter, 1);
    CountChangedFrames();
    states->SetFloat(vitrel::kFloatStateZoomDelta, curZoom - prevZoom);
  } else {
    const int32_t g = std::min(states->GetInt(vitrel::kIntStateFramesSinceChange), 999) + 1;
    states->SetInt(vitrel::kIntStateFramesSinceChange, g);
    states->SetBool(vitrel::kBoolStateCameraAtRest, true);
    const int32_t h = states->GetInt(vitrel::kIntStateSameStateFrames);
    // With h at 5, a changed frame sets 1 and still frames give 2, 3, 4 and 5. At 4 the rest
    // listener is warned, at 5 the start is finished and the log line is written. From then on g
    // >= h holds on each still frame, where FinishStart returns at once.
    if (h - g == 1 && m_mapRest != nullptr) m_mapRest->onMapAboutToRest();
    if (g >= h) FinishStart();
    if (g == h) {
      VELD_LOGI("label", "[this=%p]call refreshLabelImmediately,refreshCount=%d,sameStateFrameNum=%d", this, g, g);
    }
    states->SetInt(vitrel::kIntStateFrameCounter, std::min(states->GetInt(vitrel::kIntStateFrameCounter), 999) + 1);
  }
  // Compares whole levels: 12.9 to 13.1 is a change, 12.1 to 12.9 is not.
  states->SetBool(vitrel::kBoolStateZoomLevelChanged,
                  static_cast<int32_t>(floorf(curZoom)) != static_cast<int32_t>(floorf(prevZoom)));
  // Must stay last, since everything above compares with the old set. It runs on still frames too,
  // so changes are measured from frame to frame: a drift below the tolerances counts as rest
  // however far it adds up.
  m_prevSet->copyFrom(m_curSet);
}

void CZvMapUserParameter::CompareMapCenterChangeRate(double x, double y) {
  vitrel::StateMachine* states = GetStateMachine();
  CZvMapCameraControl* control = m_curSet.current();
  if (states == nullptr || control == nullptr) return;
  const float result = CalcCenterChangeRate(x, y, qtk::MonotonicMicros(), control->getPixelsPerUnit());
  // A negative result is not stored, so the last rate stays in place; neither is one within 1e-8
  // of the stored value, which spares a state write and a log line.
  if (result >= 0.0f && fabsf(result - states->GetFloat(vitrel::kFloatStateCenterRate)) > 1e-8f) {
    states->SetFloat(vitrel::kFloatStateCenterRate, result);
    VELD_LOGI(kUserParamTag, "[this=%p]result=%f", this, result);
  }
}

void CZvMapUserParameter::CountChangedFrames() {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr || states->GetBool(vitrel::kBoolStateStartFinished)) return;
  const int32_t count = states->GetInt(vitrel::kIntStateChangedFrames);
  // Starting from 0, the first 32 changed frames only raise the counter; the 33rd finds 32 and
  // finishes the start. The startup record is completed here, not on the path where
  // CompareMapState sees the camera at rest.
  if (count < 32) {
    states->SetInt(vitrel::kIntStateChangedFrames, count + 1);
    return;
  }
  GetStartupRecord().ConsumeFlag(1);
  GetStartupRecord().SetComplete(true);
  FinishStart();
}

// The view's start ends after its first 32 changed frames or when its
// camera first comes to rest; what waits for it (traffic, the card
// resources, the device's idle frame rate) follows the state.
void CZvMapUserParameter::FinishStart() {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr || states->GetBool(vitrel::kBoolStateStartFinished)) return;
  states->SetBool(vitrel::kBoolStateStartFinished, true);
  VELD_LOGI(kUserParamTag, "[this=%p]start finished", this);
}

// Moves the transition value from 0 to 1 by the time since its stored start. While no transition
// runs it holds the value at 1 and the start at 0, which marks that the next one has not begun.
void CZvMapUserParameter::UpdateTransitionProgress() {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return;
  if (!states->GetBool(vitrel::kBoolStateTransitionRuns)) {
    states->SetFloat(vitrel::kFloatStateTransition, 1.0f);
    UpSetInt64(states, vitrel::kValueStateTransitionStart, 0);
    return;
  }
  const vitrel::Value& stored = states->GetValue(vitrel::kValueStateTransitionStart);
  const int64_t start = stored.GetKind() == vitrel::kValueInt64 ? stored.AsInt64() : 0;
  const int64_t now = qtk::MonotonicMicros() / 1000;
  const float duration = states->GetFloat(vitrel::kFloatStateTransitionDuration);
  // First frame of a run: the start becomes now, so the progress is 0. Times are in milliseconds:
  // start 1000, duration 300 and now 1150 give 0.5.
  int64_t base = start < 1 ? now : start;
  double x = static_cast<double>(now - base) / static_cast<double>(duration);
  // A zero or negative duration gives no fraction: the transition is over.
  if (!(x >= 0.0 && x < 1.0)) {
    // Also reached when x is not a number, as 0 / 0 fails both comparisons, and when the start
    // lies after now. Storing 0 as the base lets the next run take its own start.
    states->SetBool(vitrel::kBoolStateTransitionDone, true);
    base = 0;
    x = 1.0;
  }
  if (m_framework != nullptr) {
    for (int32_t target : {30, 2, 20, 1}) m_framework->NotifyChange(target, kUpNotifyChanged, nullptr);
  }
  UpSetInt64(states, vitrel::kValueStateTransitionStart, base);
  states->SetFloat(vitrel::kFloatStateTransition, static_cast<float>(std::min(x, 1.0)));
}

// Finds a free part of the map viewport by cutting away one covering rectangle at a time and
// keeping the largest remaining band. For a 1080 by 1920 view and a panel at 0, 1500, 1080, 1920,
// the band above is 1080 by 1500 and the other three are empty, so the result is 0, 0, 1080, 1500.
// The choice is greedy, so the order of the rectangles can change the result, and it need not be
// the largest free area overall.
void CZvMapUserParameter::UpdateFreeViewport(const std::vector<ViewportRect>& rectangles) {
  vitrel::StateMachine* states = GetStateMachine();
  CZvMapCameraControl* control = m_curSet.mapCamera();
  if (states == nullptr || control == nullptr) return;
  const CamWorldRect view = control->GetViewportRect();
  ViewportRect r;
  r.left = static_cast<int32_t>(view.left);
  r.top = static_cast<int32_t>(view.top);
  r.right = static_cast<int32_t>(view.right);
  r.bottom = static_cast<int32_t>(view.bottom);
  auto area = [](const ViewportRect& v) {
    return static_cast<int64_t>(v.right - v.left) * static_cast<int64_t>(v.bottom - v.top);
  };
  for (const ViewportRect& o : rectangles) {
    // Strict comparisons: rectangles that only touch the remaining area at an edge are skipped.
    if (!(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)) continue;
    ViewportRect best;  // the band above, or the empty rectangle
    if (!(r.top > o.top)) best = ViewportRect{r.left, r.top, r.right, o.top};
    if (r.bottom >= o.bottom) {
      const ViewportRect below{r.left, o.bottom, r.right, r.bottom};
      // Strictly larger wins, so on equal areas the earlier candidate stays, in the order above,
      // below, left, right.
      if (area(below) > area(best)) best = below;
    }
    if (o.left >= r.left) {
      const ViewportRect left{r.left, r.top, o.left, r.bottom};
      if (area(left) > area(best)) best = left;
    }
    if (r.right >= o.right) {
      const ViewportRect right{o.right, r.top, r.right, r.bottom};
      if (area(right) > area(best)) best = right;
    }
    r = best;
  }
  const int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
  UpSetBytes(states, vitrel::kValueStateFreeViewport, rect, sizeof rect, kUserParamValueRect);
}

// --- subways -------------------------------------------------------------------

void CZvMapUserParameter::AddSelectedSubwayId(int64_t id) {
  VELD_LOGI(kUserParamTag, "[this=%p]subwayId %ld", this, static_cast<long>(id));
  m_selectedSubwayIds.push_back(id);
  if (m_framework != nullptr) m_framework->NotifyChange(kUpNotifySubwayTarget, kUpNotifyChanged, nullptr);
}

// Keeps the newest ids: with 11, 12, 13 and keep 1, two are removed and 13 stays. A negative keep
// removes all as 0 does, but leaves m_subwaySelected alone.
void CZvMapUserParameter::DeleteSelectedSubwayId(int32_t keep) {
  if (keep == 0) m_subwaySelected = 0;
  const int32_t count = static_cast<int32_t>(m_selectedSubwayIds.size());
  VELD_LOGI(kUserParamTag, "[this=%p]selectedSubWayCount: %d, isSelected:%d", this, count, keep);
  // Nothing to remove, so no notice goes out either; an already empty list with keep 0 ends here
  // too.
  if (keep >= count) return;
  // The last `keep` ids remain (none for a negative count).
  const size_t remove = static_cast<size_t>(count - std::max(keep, 0));
  m_selectedSubwayIds.erase(m_selectedSubwayIds.begin(), m_selectedSubwayIds.begin() + static_cast<long>(remove));
  if (m_framework != nullptr) m_framework->NotifyChange(kUpNotifySubwayTarget, kUpNotifyChanged, nullptr);
}

void CZvMapUserParameter::SetHighlightSubway(bool on) {
  VELD_LOGI(kUserParamTag, "[this=%p]SetHighlightSubway %d", this, on ? 1 : 0);
  if (!on) m_selectedSubwayIds.clear();
  if (m_framework != nullptr) {
    m_framework->NotifyChange(kUpNotifySubwayTarget, kUpNotifyChanged, nullptr);
    m_framework->NotifyChange(kUpNotifySubwayTarget, kUpNotifyStyle, nullptr);
  }
}

// --- labels ----------------------------------------------------------------------

void CZvMapUserParameter::RequestLabelRecollect() {
  // Takes the counter back to 0, so HasProcessedAllLabel reports unfinished until enough still
  // frames have passed, unless a render effect runs or needRefresh is set.
  if (vitrel::StateMachine* states = GetStateMachine()) states->SetInt(vitrel::kIntStateFramesSinceChange, 0);
}

void CZvMapUserParameter::SetLabelRecollectAndRequest() {
  if (vitrel::StateMachine* states = GetStateMachine()) states->SetBool(vitrel::kBoolStateLabelRecollect, true);
  RequestLabelRecollect();
}

bool CZvMapUserParameter::HasProcessedAllLabel() {
  if (HasRenderEffect()) return true;
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return true;
  const int32_t frames = states->GetInt(vitrel::kIntStateFramesSinceChange);
  // Done once enough frames have passed or needRefresh is not 0. With 3 frames, a threshold of 5
  // and needRefresh 0 the answer is false.
  const bool complete = !(frames < states->GetInt(vitrel::kIntStateSameStateFrames) && m_labelRefresh.needRefresh == 0);
  // This branch adds only a log line; both returns give the same answer.
  if (!complete && states->GetBool(vitrel::kBoolStateRenderCompleteRequested)) {
    veld::MapLogPrint(kUserParamLevelInitTime, "inittime", __func__, __LINE__,
                      "[this=%p]Label NotComplete, frameCount=%d, firstFrame=%d, needRefresh=%d", this, frames,
                      states->GetBool(vitrel::kBoolStateFirstFrame) ? 1 : 0, m_labelRefresh.needRefresh);
    return false;
  }
  return complete;
}

uint8_t CZvMapUserParameter::CollisionValue(const uint8_t* table) {
  CZvMapCameraControl* control = m_curSet.current();
  const float zoom = control != nullptr ? control->getZoomLevel() : 0.0f;
  // Written as a negated range test so that a NaN zoom also gets 3. Zoom 2.9 reads entry 2; with
  // no camera, zoom 0 reads entry 0.
  if (!(zoom >= 0.0f && zoom < 23.0f)) return 3;
  return table[static_cast<int32_t>(zoom)];
}

uint8_t CZvMapUserParameter::GetLevelCollisionValueA() { return CollisionValue(m_collisionA); }

uint8_t CZvMapUserParameter::GetLevelCollisionValueB() { return CollisionValue(m_collisionB); }

void CZvMapUserParameter::SetLabelScale(float scale) {
  for (int32_t level = 0; level < 23; ++level) {
    const float v = static_cast<float>(kUpCollisionTable[level]) * scale;
    // Truncates, and yields 0 for anything that does not fit in a byte: 7 at scale 1.5 is 10,
    // while 7 at scale 40 is 280 and becomes 0.
    const uint8_t byte = static_cast<uint8_t>(v >= 0.0f && v < 256.0f ? static_cast<int32_t>(v) : 0);
    m_collisionA[level] = byte;
    m_collisionB[level] = byte;
  }
}

// --- queries -------------------------------------------------------------------

bool CZvMapUserParameter::IsFeatureEnabledForState(uint32_t flags) {
  vitrel::StateMachine* states = GetStateMachine();
  // Bit 0 of the option mask is the master switch. The caller's flags only add conditions: 0x2
  // asks for the FBO control state, 0x20 for map state 0 with map mode 0 or 3. With flags 0 just
  // the mask and the two globe states decide.
  if (states == nullptr || (states->GetInt(vitrel::kIntStateOptionMask) & 1) == 0) return false;
  const bool a = (flags & 0x2u) != 0 ? states->GetBool(vitrel::kBoolStateFboControl) : true;
  if (!a) return false;
  if ((flags & 0x20u) != 0) {
    const int32_t mode = states->GetInt(vitrel::kIntStateMapMode);
    if (!(states->GetInt(vitrel::kIntStateMapState) == 0 && (mode == 0 || mode == 3))) return false;
  }
  return !states->GetBool(vitrel::kBoolStateGlobe) && !states->GetBool(vitrel::kBoolStateExcludesGlobe);
}

bool CZvMapUserParameter::IsSceneOptionOn() {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr || m_sceneValue == 7 || m_sceneValue == 8) return false;
  return states->GetBool(vitrel::kBoolStateSceneOption);
}

// The first match in list order wins, and a rule covers zooms up to and including its own. The
// pointer put in found leads into the list, so it is good only until that list is replaced; on a
// miss found is left as it was.
bool CZvMapUserParameter::MatchesRuleList(const std::vector<ModeRule>& rules, const ModeRule** found) {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return false;
  const int32_t mode = states->GetInt(vitrel::kIntStateMapMode);
  const int32_t state = states->GetInt(vitrel::kIntStateMapState);
  const float zoom = states->GetFloat(vitrel::kFloatStateRuleZoom);
  for (const ModeRule& rule : rules) {
    if (rule.mode == mode && rule.state == state && zoom <= rule.zoom) {
      if (found != nullptr) *found = &rule;
      return true;
    }
  }
  return false;
}

bool CZvMapUserParameter::MatchesModeRule() {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr || !states->GetBool(vitrel::kBoolStateModeRules)) return false;
  return MatchesRuleList(m_modeRules[0], nullptr);
}

bool CZvMapUserParameter::MatchesModeRuleWithSwitch() {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return false;
  return MatchesRuleList(m_modeRules[1], nullptr) && states->GetBool(vitrel::kBoolStateModeRuleSwitch);
}

bool CZvMapUserParameter::GetModeRuleValues(int32_t* out1, int32_t* out2, int32_t* out3) {
  const ModeRule* rule = nullptr;
  if (!MatchesRuleList(m_modeRules[2], &rule)) return false;
  if (out1 != nullptr) *out1 = rule->values[0];
  if (out2 != nullptr) *out2 = rule->values[1];
  if (out3 != nullptr) *out3 = rule->values[2];
  return true;
}

// Mode 1 compares with the minimum level alone, mode 2 uses the rules, any other mode answers
// false. All matching rules are visited and the last one not at 30 decides: with a minimum of 12
// and matching rules of 15 and then 30, the threshold is 15.
bool CZvMapUserParameter::ReachesMinimumLevel(int32_t level) {
  if (m_levelRuleMode == 1) return level >= m_minimumLevel;
  if (m_levelRuleMode != 2) return false;
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return false;
  const int32_t mode = states->GetInt(vitrel::kIntStateMapMode);
  const int32_t state = states->GetInt(vitrel::kIntStateMapState);
  const int32_t time = states->GetInt(vitrel::kIntStateMapTime);
  int32_t threshold = m_minimumLevel;
  bool matched = false;
  for (const LevelRule& rule : m_levelRules) {
    if (rule.mode != mode || rule.state != state || rule.time != time) continue;
    matched = true;
    if (rule.level != 30) threshold = rule.level;  // 30: keep the previous threshold
  }
  // No matching rule means false, even for a level above the minimum.
  return matched && level >= threshold;
}

bool CZvMapUserParameter::IsPoiClickFiltered(int32_t source, bool navi) {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return false;
  if (source == 1) {
    if (m_naviClickSwitch == 0) return false;
    const int32_t state = states->GetInt(vitrel::kIntStateMapState);
    return state == 0 || (state == 10 && navi);
  }
  if (m_poiClickFilter == 0 || !states->GetBool(vitrel::kBoolStateCloudLoaded)) return false;
  // Names are kept per value of this state, the key45 given to SetPoiClickFilter; a value without
  // a list filters nothing.
  auto found = m_poiClickNames.find(states->GetInt(vitrel::kIntStateMapModeTimeState));
  if (found == m_poiClickNames.end()) return false;
  const std::string name = states->GetValue(vitrel::kValueStatePoiName).ToString();
  return std::find(found->second.begin(), found->second.end(), name) != found->second.end();
}

bool CZvMapUserParameter::IsStateInList() {
  vitrel::StateMachine* states = GetStateMachine();
  if (m_stateListSwitch == 0 || states == nullptr) return false;
  // Takes precedence over the earth and globe checks below, though not over the list switch.
  if (states->GetBool(vitrel::kBoolStateInStateList)) return true;
  if (states->GetBool(vitrel::kBoolStateShowEarth) || states->GetBool(vitrel::kBoolStateExcludesGlobe)) return false;
  return std::find(m_stateList.begin(), m_stateList.end(), states->GetInt(vitrel::kIntStateMapModeTimeState)) != m_stateList.end();
}

bool CZvMapUserParameter::IsImmersiveEntranceAllowed() {
  vitrel::StateMachine* states = GetStateMachine();
  return states != nullptr && states->GetBool(vitrel::kBoolStateImmersive) && states->GetBool(vitrel::kBoolStateImmersiveCloudEnabled);
}

// The mode selects the branch in ReachesMinimumLevel, so rules given with a mode other than 2 are
// stored but not used.
void CZvMapUserParameter::SetLevelRules(int32_t mode, const std::vector<LevelRule>& rules) {
  m_levelRuleMode = mode;
  m_levelRules = rules;
}

void CZvMapUserParameter::SetModeRules(int32_t list, const std::vector<ModeRule>& rules) {
  // List 0 serves MatchesModeRule, 1 MatchesModeRuleWithSwitch and 2 GetModeRuleValues; other
  // indexes are ignored.
  if (list >= 0 && list < 3) m_modeRules[list] = rules;
}

// The switch is one for all keys, while names replaces the list of key45 alone: turning it off for
// one key turns the name filter off for each of them.
void CZvMapUserParameter::SetPoiClickFilter(bool on, int32_t key45, const std::vector<std::string>& names) {
  m_poiClickFilter = on ? 1 : 0;
  m_poiClickNames[key45] = names;
}

void CZvMapUserParameter::SetStateList(bool on, const std::vector<int32_t>& keys) {
  m_stateListSwitch = on ? 1 : 0;
  m_stateList = keys;
}

// --- services --------------------------------------------------------------------

int32_t CZvMapUserParameter::GetStateMapping(int32_t id, int32_t table) const {
  return m_stateRegistry != nullptr ? m_stateRegistry->GetStateMapping(id, table) : -1;
}

bool CZvMapUserParameter::SetStateSwitch(int32_t id, bool on) {
  return m_stateRegistry != nullptr && m_stateRegistry->SetStateSwitch(id, on);
}

bool CZvMapUserParameter::GetStateSwitch(int32_t id, int32_t* out) const {
  return m_stateRegistry != nullptr && m_stateRegistry->GetStateSwitch(id, out);
}

void CZvMapUserParameter::SetCloudConfig(veld::MapCloudConfigParam* config) {
  if (config == m_cloudConfig.Get()) return;
  m_cloudConfig = vitrel::SmartPtr<veld::MapCloudConfigParam>(config);
}

void CZvMapUserParameter::SetPoiSceneLists(const std::vector<veld::CloudPoiSceneRecord>& fly,
                                           const std::vector<veld::CloudPoiSceneRecord>& collide,
                                           const std::vector<veld::CloudPoiSceneRecord>& special) {
  m_poiLists->fly = fly;
  m_poiLists->collide = collide;
  m_poiLists->special = special;
}

size_t CZvMapUserParameter::GetPoiFlyCount() const { return m_poiLists->fly.size(); }

void CZvMapUserParameter::SetStyleCacheFlag(bool flag) {
  vitrel::StateMachine* states = GetStateMachine();
  const bool mainMap = states != nullptr && states->GetBool(vitrel::kBoolStateMainMap);
  VELD_LOGI(kUserParamTag, "[this=%p]set val=%d, isMainMap=%d, machine=%p, control=%p", this, flag ? 1 : 0,
            mainMap ? 1 : 0, static_cast<void*>(states), static_cast<void*>(m_styleController));
  // Only the main map's view passes the flag on; for others the call leaves just the log line.
  if (mainMap && m_styleController != nullptr) m_styleController->SetStyleCacheEnabled(flag);
}

// Unlike the style cache flag, this is passed on whenever there is a style controller, main map or
// not.
void CZvMapUserParameter::SetStyleCountryCode(const StyleCountryConfig& config) {
  VELD_LOGI(kUserParamTag, "[this=%p]set coutryCode. control=%p, enable=%d, defaultCode=%d, countrySize=%d", this,
            static_cast<void*>(m_styleController), config.enabled ? 1 : 0, config.defaultKey,
            static_cast<int32_t>(config.keys.size()));
  if (m_styleController != nullptr) m_styleController->SetCountryStyleConfig(config);
}
