/*
 * Decides on which frame map labels are collected again. Requests only set a flag; onCulling turns
 * a request or a due period into a time window, and reports a refresh once the tiles needed at the
 * current zoom are ready or the window runs out. A window that ran out leaves the scenes that
 * failed in an ignore mask and may ask for a retry, so slow tiles delay labels but do not block
 * them. State observers and the bottom panel check feed in requests, while onLabelsCollected and
 * refreshLabelNextPeriod report back what became of a refresh and move the period on.
 */
#include "map_modules/config/refresh_label_controller.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "app/app_clock.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/param/core_state_queries.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

constexpr char kTagMaps[] = "maps";
constexpr char kTagLabel[] = "label";

// The camera's visible bounds record.
constexpr int32_t kScreenTypeVisibleBounds = 3;
// Margins of the collect rectangle in screen pixels.
constexpr int32_t kIntStateCollectMarginX = vitrel::kIntStateDpiPercent;  // 103
constexpr int32_t kIntStateCollectMarginY = vitrel::kIntStateBorderY;     // 104
// The high-flight value (float 53).
constexpr int32_t kFloatStateHighFlight = maco::kFloatStateHighFlight;

// Wall-clock time in microseconds. The forbid time and the period are kept in this unit, while the
// window deadline and the last collection time are in milliseconds, so their users divide by 1000
// first.
int64_t NowMicros() { return orvo_app::AppWallClockMicros(); }

}  // namespace

RefreshLabelController::RefreshLabelController() {}

void RefreshLabelController::RegisterObservers(vitrel::StateMachine* states) {
  // A second registration is ignored, even with another state machine, until UnregisterObservers
  // has cleared m_states.
  if (states == nullptr || m_states != nullptr) return;
  m_states = states;
  watchStates(states, true);
}

void RefreshLabelController::UnregisterObservers() {
  vitrel::StateMachine* states = m_states;
  if (states == nullptr) return;
  m_states = nullptr;
  watchStates(states, false);
}

// Adding and removing share one table, so every observer that was added is removed with the same
// table, id and callback. A new watch needs only a new row here.
void RefreshLabelController::watchStates(vitrel::StateMachine* states, bool add) {
  using vitrel::StateObserver;
  const struct {
    vitrel::StateTable table;
    int32_t id;
    StateObserver observer;
  } watches[] = {
      {vitrel::kStateTableBool, vitrel::kBoolStateCameraAtRest,
       StateObserver::Bind(this, &RefreshLabelController::onCameraAtRestChanged)},
      {vitrel::kStateTableInt, vitrel::kIntStateMapMode,
       StateObserver::Bind(this, &RefreshLabelController::onMapStateChanged)},
      {vitrel::kStateTableInt, vitrel::kIntStateMapState,
       StateObserver::Bind(this, &RefreshLabelController::onMapStateChanged)},
      {vitrel::kStateTableInt, vitrel::kIntStateMapTime,
       StateObserver::Bind(this, &RefreshLabelController::onMapStateChanged)},
      {vitrel::kStateTableBool, vitrel::kBoolStateRoadShown,
       StateObserver::Bind(this, &RefreshLabelController::onRoadShownChanged)},
  };
  for (const auto& watch : watches) {
    if (add) {
      states->AddObserver(watch.table, watch.id, watch.observer, this);
    } else {
      states->RemoveObserver(watch.table, watch.id, watch.observer, this);
    }
  }
}

// Sets the time before which onCulling makes no refresh. Each call replaces the earlier limit, so
// a shorter ban can cut a longer one: 2,000,000 holds refreshes back for two seconds from now, and
// zero or a negative duration lifts the ban at once.
void RefreshLabelController::forbidRefreshLabel(int64_t durationMicros) {
  const int64_t now = NowMicros();
  // Saturates instead of wrapping round for durations beyond the clock's range.
  if (durationMicros > 0 && now > INT64_MAX - durationMicros) {
    // The clock stays below this value, so the ban lasts until another call replaces it.
    m_forbitRefreshLabelTime = INT64_MAX;
  } else if (durationMicros < 0 && now < INT64_MIN - durationMicros) {
    m_forbitRefreshLabelTime = INT64_MIN;
  } else {
    m_forbitRefreshLabelTime = now + durationMicros;
  }
  VELD_LOGI(kTagMaps, "[this=%p]禁止刷新，%ld", static_cast<void*>(this), static_cast<long>(durationMicros));
}

// Only records the request; the next onCulling call that gets past its early returns opens the
// window. Several requests before that call share one window, though each is counted under its
// source, and only the last source decides whether the retry budget is refilled.
void RefreshLabelController::refreshLabelImmediately(RefreshLabelSrc src) {
  m_refreshLabelImmediately = 1;
  if (src >= 0 && src < kSourceCount) ++m_requests[src];
  m_lastSource = src;
  VELD_LOGI(kTagMaps, "[this=%p]立即刷新 src = %d", this, src);
}

// Runs the per-frame decision and returns true when labels are to be collected now. The results of
// the previous call are cleared first, so needRefreshLabel and m_refreshedForParameter describe
// this call alone.
bool RefreshLabelController::onCulling(vitrel::Framework* framework) {
  needRefreshLabel = 0;
  m_poiGridIdle = 0;
  m_refreshedForParameter = 0;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr) return false;

  if (m_countdown > 0) {
    --m_countdown;
    // With a countdown of 3 the first two calls stop here and the third goes on. The route name
    // override lets calls through while the countdown is still running.
    if (m_countdown != 0 && m_routeNameOverride == 0) return false;
  }
  const int64_t nowMicros = NowMicros();
  // Leaves the request flag and the open window untouched, so a request made during the ban is
  // taken up afterwards. The window's deadline is not moved: if it passes meanwhile and no new
  // request came, the first call after the ban handles it as a timeout.
  if (nowMicros < m_forbitRefreshLabelTime) return false;
  // Unlike the ban above, this drops the pending request and the open window. A due period
  // survives, because its time is left alone, and opens a new window once the value has fallen.
  if (states->GetFloat(kFloatStateHighFlight) > kHighFlightDrop) {
    m_refreshLabelImmediately = 0;
    m_windowDeadlineMs = -1;
    return false;
  }
  const int64_t nowMs = nowMicros / 1000;
  // A due period opens a window only when none is open. It stays due until
  // a refresh is made (the view's first one above all), and reopening the
  // window on every frame would push its end on for good: a scene whose
  // tiles never come would then hold every collection back.
  if (m_refreshLabelImmediately != 0 || (nowMicros >= m_nextPeriodRefreshLabelTime && m_windowDeadlineMs == -1)) {
    // A request also restarts a window that is already open. With a length of 500 ms, a window
    // opened at 10,000 ends at 10,500, and a request taken up at 10,300 moves the end to 10,800.
    m_windowDeadlineMs = nowMs + m_windowMs;
    m_refreshLabelImmediately = 0;
    m_overrideRefreshed = 0;
    // Any source other than a retry restores the full budget; a retry uses up one. This is what
    // ends the chain of timeouts and retries when tiles stay away.
    m_retriesRemaining = m_lastSource == kSourceRetry ? static_cast<int8_t>(m_retriesRemaining - 1) : kMaxRetries;
  } else if (m_windowDeadlineMs == -1) {
    // No window is open. The last refresh collected while some scenes were
    // still loading (its window expired, or those scenes were ignored): their
    // labels are collected as soon as they are ready, without a request (on
    // a slow network every window and retry may end before the tiles come,
    // and a camera at rest asks for nothing more). The collector may also
    // have found tiles still loading that the readiness test does not see
    // (its collection is then not applied): it is asked again one window
    // length after its last collection, until one finds every tile there.
    // (A wall clock set back since counts as a window length gone.)
    const bool recollect = m_collectIncomplete != 0 &&
                           (nowMs - m_lastCollectMs >= static_cast<int64_t>(m_windowMs) || nowMs < m_lastCollectMs);
    if (m_awaitingScenes == 0 && !recollect) return false;
    // Scenes passed over by an earlier timeout must really be ready now. With the old ignore bits
    // kept, the test would succeed at once and collect again without their labels.
    m_ignore = 0;
    if (!isCollectReady(framework)) return false;
    needRefreshLabel = 1;
    VELD_LOGI(kTagLabel, "[this=%p]To collect pois of scenes ready after the window (%d).", this, recollect ? 1 : 0);
  }

  if (needRefreshLabel != 0) {
    // Ready after the window (above).
  } else if (nowMs > m_windowDeadlineMs) {
    // The window is closed before the handler runs, so a retry requested there opens a fresh one
    // on a later call. Expiry is tested before readiness, so a window found expired counts as a
    // timeout even if the tiles have just arrived.
    m_windowDeadlineMs = -1;
    onCollectWindowTimeout();
    needRefreshLabel = 1;
  } else if (isCollectReady(framework)) {
    needRefreshLabel = 1;
    m_windowDeadlineMs = -1;
    VELD_LOGI(kTagLabel, "[this=%p]To collect pois in window time.", this);
  } else if (m_routeNameOverride != 0 && m_overrideRefreshed == 0) {
    // The route names are placed at once, without waiting for the tiles;
    // the window stays open for the tiles still loading, whose labels a
    // second refresh collects once they are ready (or when the window
    // expires). Closing it here would leave those labels uncollected until
    // something else asks for a refresh.
    needRefreshLabel = 1;
    m_overrideRefreshed = 1;
  } else {
    return false;
  }

  m_refreshed = 1;
  // The failed mask keeps the bits of scenes that were ignored, not only of those that stopped the
  // test. A refresh made without them therefore leaves this set, and later calls look for those
  // scenes with no window open.
  m_awaitingScenes = m_failedMask != 0 ? 1 : 0;
  // Hands the mark left by the camera coming to rest to this refresh; the next call clears
  // m_refreshedForParameter again.
  if (m_pendingParameter != 0) {
    m_pendingParameter = 0;
    m_refreshedForParameter = 1;
  }
  if (m_services != nullptr) m_services->SyncSmartComponents();
  return true;
}

// Handles a window that ended before every scene was ready. The masks are logged before the ignore
// mask is replaced, so the line shows what this window ignored and what failed in it.
void RefreshLabelController::onCollectWindowTimeout() {
  auto bit = [](uint32_t mask, uint32_t b) { return (mask & b) != 0 ? 1 : 0; };
  VELD_LOGI(kTagLabel,
            "[this=%p]To collect pois out of window time, retry times remain:%d m_ignore:%d-(%d,%d,%d,%d,%d) "
            "faild:%d-(%d,%d,%d,%d,%d)!!!",
            this, m_retriesRemaining, m_ignore, bit(m_ignore, kReadyPoi), bit(m_ignore, kReadyRoad),
            bit(m_ignore, kReadyStandard), bit(m_ignore, kReadySubway), bit(m_ignore, kReadyLabelComponent),
            m_failedMask, bit(m_failedMask, kReadyPoi), bit(m_failedMask, kReadyRoad),
            bit(m_failedMask, kReadyStandard), bit(m_failedMask, kReadySubway),
            bit(m_failedMask, kReadyLabelComponent));
  // The retry window no longer waits for these scenes. If the POI tiles failed, the retry passes
  // over them and goes on to test the next scene, which may then fail in its turn.
  m_ignore = m_failedMask;
  if (m_retriesRemaining >= 1) refreshLabelImmediately(kSourceRetry);
}

// Feedback from the collector. An incomplete result makes onCulling ask again one window length
// after this time, and a complete one stops that.
void RefreshLabelController::onLabelsCollected(bool complete) {
  m_collectIncomplete = complete ? 0 : 1;
  m_lastCollectMs = NowMicros() / 1000;
}

// Marks one label source to be collected again; kind 3 sets bit 3, value 8. The range check also
// keeps a negative kind out of the shift, where it would be undefined. Marks last until
// refreshLabelNextPeriod clears them.
void RefreshLabelController::refreshLabelSource(int32_t kind) {
  if (kind < 0 || kind >= kLabelSourceKinds) return;
  m_markedSources |= 1u << kind;
}

bool RefreshLabelController::isSourceMarked(int32_t kind) const {
  return kind >= 0 && kind < kLabelSourceKinds && (m_markedSources & (1u << kind)) != 0;
}

// To be called when a refresh is carried out. onCulling does not move the period itself, so
// without this call a period that is due would open one window after another.
void RefreshLabelController::refreshLabelNextPeriod() {
  // This refresh collects the marked sources again.
  m_markedSources = 0;
  const int64_t now = NowMicros();
  if (m_refreshLabelImmediately != 0) {
    ++m_totalImmediate;
    if (m_totalImmediate % kStatisticsEvery == 0) {
      std::string text = std::to_string(m_totalImmediate) + " ";
      uint64_t sum = 0;
      for (int32_t s = 0; s < kSourceCount; ++s) {
        sum += m_requests[s];
        text += std::to_string(s) + " " + std::to_string(m_requests[s]) + " $ ";
      }
      VELD_LOGI(kTagMaps, "[this=%p]Label刷新统计(%lu) %s", this, static_cast<unsigned long>(sum), text.c_str());
    }
  }
  VELD_LOGI(kTagMaps, "[this=%p]执行一次刷新，%d, %ld, %ld", this, m_refreshLabelImmediately, static_cast<long>(now),
            static_cast<long>(m_nextPeriodRefreshLabelTime));
  // Counted from now rather than from the previous due time, so a late refresh is not followed by
  // several to catch up.
  m_nextPeriodRefreshLabelTime = now + m_refreshLabelPeriod;
}

// Computes the world rectangle for collecting labels: the visible bounds widened on every side by
// the pixel margins. At 2 pixels per unit, a margin of 100 pixels adds 50 units to each side.
void RefreshLabelController::updateCollectRect(CZvMapCameraControl* camera, const vitrel::StateMachine* states) {
  if (camera == nullptr) return;
  const CamWorldRect& bounds = camera->viewBounds().getViewBound(kScreenTypeVisibleBounds);
  // The previous rectangle is kept.
  if (bounds.left == bounds.right && bounds.top == bounds.bottom) return;  // no record yet
  const float pixelsPerUnit = camera->getPixelsPerUnit();
  // A scale of zero or less gives no margins instead of a division by zero.
  const double unitsPerPixel = pixelsPerUnit > 0.0f ? 1.0 / pixelsPerUnit : 0.0;
  const double a = maco::ReadIntState(states, kIntStateCollectMarginX) * unitsPerPixel;
  const double b = maco::ReadIntState(states, kIntStateCollectMarginY) * unitsPerPixel;
  // The bounds may come with their edges in either order, since the smaller and larger are picked
  // here.
  m_collectRect.minX = std::min(bounds.left, bounds.right) - a;
  m_collectRect.minY = std::min(bounds.top, bounds.bottom) - b;
  m_collectRect.maxX = std::max(bounds.left, bounds.right) + a;
  m_collectRect.maxY = std::max(bounds.top, bounds.bottom) + b;
}

// Takes the tallest rectangle that spans the full width and reaches the bottom edge as the bottom
// panel. In a 1080 by 2400 view, a rectangle from 0,1600 to 1080,2400 gives a height of 800; with
// none that qualifies the height is 0.
void RefreshLabelController::onFilterRectsChanged(const vitrel::StateMachine* states, int32_t width, int32_t height,
                                                  const std::vector<FilterRect>& rects) {
  int64_t panel = 0;
  for (const FilterRect& r : rects) {
    // Widened to 64 bits before subtracting, so that extreme coordinates cannot overflow.
    const int64_t w = static_cast<int64_t>(r.right) - r.left;
    if (w >= width && r.bottom >= height) panel = std::max(panel, static_cast<int64_t>(r.bottom) - r.top);
  }
  const uint32_t newHeight = static_cast<uint32_t>(std::clamp<int64_t>(panel, 0, INT32_MAX));
  const int64_t threshold =
      static_cast<int64_t>(maco::ReadFloatState(states, vitrel::kFloatStateViewDpi) * kBottomPanelThreshold);
  const int64_t diff = llabs(static_cast<int64_t>(newHeight) - static_cast<int64_t>(m_bottomPanelHeight));
  if (newHeight != m_bottomPanelHeight && diff > threshold) refreshLabelImmediately(kSourceBottomPanel);
  // Stored even when the change was too small for a refresh, so each change is measured against
  // the previous call.
  m_bottomPanelHeight = newHeight;
}

// Records whether one scene is ready and returns whether collection may go ahead as far as it is
// concerned. Becoming ready also clears the ignore bit, so the scene is waited for again if it
// later starts loading. An ignored scene that is not ready passes, but stays in the failed mask.
bool RefreshLabelController::applyReadiness(bool ready, uint32_t bit) {
  if (ready) {
    m_failedMask &= ~bit;
    m_ignore &= ~bit;
  } else {
    m_failedMask |= bit;
  }
  return ready || (m_ignore & bit) != 0;
}

// Stops at the first grid whose data is outside the ready states. An empty group counts as ready.
bool RefreshLabelController::checkGrids(maco::TileGroup* grids, bool poi) {
  const size_t count = grids->Count();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<maco::GridBase> grid = grids->GetAt(i);
    if (grid == nullptr) continue;
    vitrel::SmartPtr<vitrel::GraphicsResource> data = grid->GetResource();
    if (data == nullptr) continue;  // a grid without data counts as ready
    const int32_t state = data->GetState();
    if (state < kGridStateReadyFirst || state > kGridStateReadyLast) {
      // Noted for the POI scene only, and only if the idle grid is the one that ended the loop.
      if (poi && state == kGridStateIdle) m_poiGridIdle = 1;
      return false;
    }
  }
  return true;
}

bool RefreshLabelController::checkSceneGrids(vitrel::Framework* framework, int32_t sceneType, uint32_t bit) {
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  vitrel::SmartPtr<vitrel::Scene> scene = scenes != nullptr ? scenes->FindScene(sceneType) : nullptr;
  auto* mapScene = dynamic_cast<maco::MapCoreScene*>(scene.Get());
  vitrel::SmartPtr<maco::TileGroup> grids = mapScene != nullptr ? mapScene->GetVisibleGrids() : nullptr;
  // A scene that is absent, of another type or without visible grids has nothing to wait for. Its
  // old bits are cleared too, or a scene since removed would keep m_awaitingScenes set after every
  // refresh.
  if (grids == nullptr) {
    m_failedMask &= ~bit;
    m_ignore &= ~bit;
    return true;
  }
  return applyReadiness(checkGrids(grids.Get(), sceneType == kScenePoi), bit);
}

bool RefreshLabelController::checkLabelComponent() {
  if (m_services == nullptr || !m_services->HasLabelComponent()) return true;
  const bool ready = m_services->IsLabelComponentReady();
  const bool met = applyReadiness(ready, kReadyLabelComponent);
  // The services are told the real readiness, not the result that the ignore mask may have turned
  // into a pass.
  m_services->AnswerLabelComponentReady(ready, kReadyLabelComponent);
  return met;
}

bool RefreshLabelController::checkSceneLabelGrids(vitrel::Framework* framework) {
  // 3D roads are shown: the same state bits as CoreStateQueries::IsLowDeviceMode.
  const bool roads3d = CoreStateQueries(framework).IsLowDeviceMode();
  vitrel::SmartPtr<maco::TileGroup> grids =
      roads3d && m_services != nullptr ? m_services->GetSceneLabelGrids() : nullptr;
  if (grids == nullptr) {
    m_failedMask &= ~kReadySceneLabelGrids;
    m_ignore &= ~kReadySceneLabelGrids;
    return true;
  }
  return applyReadiness(checkGrids(grids.Get(), false), kReadySceneLabelGrids);
}

// Tests more scenes as the zoom level rises. Each chain stops at the first scene that holds
// collection back, so the mask bits of the scenes after it keep their values from an earlier call.
bool RefreshLabelController::isCollectReady(vitrel::Framework* framework) {
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  const int32_t level = maco::ReadIntState(states, maco::kIntStateCurrentZoom);
  if (level <= kLevelPoiOnly) return checkSceneGrids(framework, kScenePoi, kReadyPoi);
  if (level <= kLevelWithStandard) {
    return checkSceneGrids(framework, kScenePoi, kReadyPoi) &&
           checkSceneGrids(framework, kSceneStandard, kReadyStandard);
  }
  if (level <= kLevelWithRoad) {
    return checkSceneGrids(framework, kScenePoi, kReadyPoi) &&
           checkSceneGrids(framework, kSceneStandard, kReadyStandard) &&
           checkSceneGrids(framework, kSceneRoad, kReadyRoad);
  }
  return checkLabelComponent() && checkSceneGrids(framework, kScenePoi, kReadyPoi) &&
         checkSceneGrids(framework, kSceneStandard, kReadyStandard) &&
         checkSceneGrids(framework, kSceneSubway, kReadySubway) && checkSceneGrids(framework, kSceneRoad, kReadyRoad) &&
         checkSceneLabelGrids(framework);
}

std::string RefreshLabelController::statusText() const {
  char text[kStatusTextMax + 1];
  return statusText(text);
}

// Writes into the caller's buffer and returns it, so the text lives as long as that buffer.
// snprintf cuts longer text short and still terminates it.
const char* RefreshLabelController::statusText(char (&text)[kStatusTextMax + 1]) const {
  const int64_t now = NowMicros();
  snprintf(text, sizeof text,
           "[%p] needRefreshLabel()=%d, m_refreshLabelImmediately=%d, m_refreshLabelPeriod=%ld, "
           "m_forbitRefreshLabelTime=%ld m_nextPeriodRefreshLabelTime=%ld, currTime=%ld, "
           "(currTime>=m_forbitRefreshLabelTime = %d, m_refreshLabelImmediately = %d, "
           "currTime>=m_nextPeriodRefreshLabelTime = %d)",
           static_cast<const void*>(this), needRefreshLabel, m_refreshLabelImmediately,
           static_cast<long>(m_refreshLabelPeriod), static_cast<long>(m_forbitRefreshLabelTime),
           static_cast<long>(m_nextPeriodRefreshLabelTime), static_cast<long>(now),
           now >= m_forbitRefreshLabelTime ? 1 : 0, m_refreshLabelImmediately,
           now >= m_nextPeriodRefreshLabelTime ? 1 : 0);
  return text;
}

// Opens or extends the window without a request, leaving the retry budget and m_overrideRefreshed
// as they are.
void RefreshLabelController::StartTimer() { m_windowDeadlineMs = NowMicros() / 1000 + m_windowMs; }

// Not a pure query: an expired window is closed here, and onCulling then no longer sees it as a
// timeout. The deadline millisecond itself still counts as running, as it does in onCulling.
bool RefreshLabelController::IsTimerRunning() {
  if (m_windowDeadlineMs == -1) return false;
  if (NowMicros() / 1000 <= m_windowDeadlineMs) return true;
  m_windowDeadlineMs = -1;
  return false;
}

uint64_t RefreshLabelController::GetRequestCount(RefreshLabelSrc src) const {
  return (src >= 0 && src < kSourceCount) ? m_requests[src] : 0;
}

void RefreshLabelController::onCameraAtRestChanged(bool* value) {
  if (value == nullptr || !*value) return;
  // While a window is open no request is made, because it would restart the window and put off its
  // end.
  if (!IsWindowOpen()) refreshLabelImmediately(kSourceCameraAtRest);
  // Set even when the request is skipped, so the refresh that the open window leads to carries the
  // mark.
  m_pendingParameter = 1;
}

void RefreshLabelController::onMapStateChanged(int32_t* /*value*/) {
  if (!IsWindowOpen()) refreshLabelImmediately(kSourceMapState);
}

void RefreshLabelController::onRoadShownChanged(bool* /*value*/) {
  if (!IsWindowOpen()) refreshLabelImmediately(kSourceRoadShown);
}
