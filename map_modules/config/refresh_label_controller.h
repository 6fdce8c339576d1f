// The label refresh controller of a view's user parameters: turns label
// refresh requests into refreshes. A request (an immediate one from anywhere
// on the logic thread, or the end of the refresh period) opens a collect
// window; inside it the refresh waits, frame by frame, until the tiles of
// the label-bearing scenes that the current zoom needs are ready. When the
// window expires the labels are refreshed anyway, the scenes that were not
// ready are ignored in the next window, and a retry is requested, at most
// twice in a row. With the route-name override the window refreshes at once
// and then still waits for its tiles: a second refresh follows when they
// are ready (or when it expires). A due period opens one window, which
// ends like any other. A collection that found tiles still loading (see
// onLabelsCollected) is made again, once a window length has passed, until
// one finds them all.
//
// Every wall-clock read goes through the application clock
// (app/app_clock.h), so a test installs one provider for all of them.
//
// Threads: the view's logic thread (its observers run where the states
// change); no locks.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/math/rectd.h"

class CZvMapCameraControl;

namespace maco {
class TileGroup;
}  // namespace maco

namespace vitrel {
class Framework;
class StateMachine;
}  // namespace vitrel

// What the controller asks of objects above the view's user parameters
// (the view's label component, the label source of scene type 31, the
// collision controller). The view installs an implementation; without one
// every such condition counts as met and nothing is synchronised.
class ILabelRefreshServices {
 public:
  virtual ~ILabelRefreshServices() {}
  // False when the view has no label component.
  virtual bool HasLabelComponent() = 0;
  // The component's readiness, and the answer passed back to it with the
  // mask bit of the component.
  virtual bool IsLabelComponentReady() = 0;
  virtual void AnswerLabelComponentReady(bool ready, uint32_t bit) = 0;
  // The label grids that the source of scene type 31 reports for its current
  // bounds; null when there is no such source or it reports none.
  virtual vitrel::SmartPtr<maco::TileGroup> GetSceneLabelGrids() = 0;
  // The collision controller's smart-map mediator (key 1) re-reads the
  // smart-map components; nothing without a controller or mediator.
  virtual void SyncSmartComponents() = 0;
};

// Sources of immediate refresh requests (0..19; 20 = none).
using RefreshLabelSrc = int32_t;

class RefreshLabelController {
 public:
  static constexpr int32_t kSourceCount = 20;
  // Kinds of label sources that can be marked for re-collection.
  static constexpr int32_t kLabelSourceKinds = 32;
  static constexpr RefreshLabelSrc kSourceNone = 20;
  // Sources the label frame passes.
  static constexpr RefreshLabelSrc kSourceLabelContent = 3;
  static constexpr RefreshLabelSrc kSourceStyle = 4;
  static constexpr RefreshLabelSrc kSourceCameraAtRest = 10;
  static constexpr RefreshLabelSrc kSourceRetry = 11;
  static constexpr RefreshLabelSrc kSourceMapState = 12;
  static constexpr RefreshLabelSrc kSourceBottomPanel = 13;
  static constexpr RefreshLabelSrc kSourceCullVisitor = 14;
  static constexpr RefreshLabelSrc kSourceRoadShown = 17;

  // Readiness bits of the failed and ignore masks.
  static constexpr uint32_t kReadyPoi = 1;
  static constexpr uint32_t kReadyRoad = 2;
  static constexpr uint32_t kReadyStandard = 4;
  static constexpr uint32_t kReadySubway = 8;
  static constexpr uint32_t kReadyLabelComponent = 16;
  static constexpr uint32_t kReadySceneLabelGrids = 32;

  // Scene types (scene ids of the map configuration) whose grids carry labels.
  static constexpr int32_t kSceneStandard = 1;
  static constexpr int32_t kSceneRoad = 2;
  static constexpr int32_t kScenePoi = 3;
  static constexpr int32_t kSceneSubway = 30;

  // Grid data states in which labels are available (7..9 loaded, 10 expired)
  // and the state of data not yet requested.
  static constexpr int32_t kGridStateReadyFirst = 7;
  static constexpr int32_t kGridStateReadyLast = 10;
  static constexpr int32_t kGridStateIdle = 0;

  static constexpr int64_t kDefaultPeriodMicros = 3153600000000000LL;  // 100 x 365 days
  static constexpr uint32_t kDefaultWindowMs = 600;
  static constexpr int8_t kMaxRetries = 2;
  // Countdown value meaning off (255 as a signed byte).
  static constexpr int8_t kCountdownOff = -1;
  // Frames the occlusion trigger holds decisions back for.
  static constexpr int8_t kOcclusionCountdown = 12;
  // Above this high-flight value no refresh starts and requests are dropped.
  static constexpr float kHighFlightDrop = 0.999f;
  // Bottom panel changes up to this many density-independent pixels are not
  // worth a refresh.
  static constexpr float kBottomPanelThreshold = 60.0f;
  // Level bands of the readiness table.
  static constexpr int32_t kLevelPoiOnly = 3;
  static constexpr int32_t kLevelWithStandard = 8;
  static constexpr int32_t kLevelWithRoad = 10;
  // Immediate refreshes between two statistics lines.
  static constexpr uint64_t kStatisticsEvery = 100;
  // Longest status text.
  static constexpr size_t kStatusTextMax = 1023;

  // A screen rectangle that labels keep clear of.
  struct FilterRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
  };

  RefreshLabelController();
  // Parameter listeners: bool 209 raised, int 19, 20 and 23 changed, bool 26
  // changed. Registered once; UnregisterObservers removes them.
  void RegisterObservers(vitrel::StateMachine* states);
  void UnregisterObservers();
  // Not owned; null removes them.
  void SetServices(ILabelRefreshServices* services) { m_services = services; }

  // Marks an immediate refresh request (counted by source; a source outside
  // 0..19 is counted nowhere but still marks the request).
  void refreshLabelImmediately(RefreshLabelSrc src);
  // Label sources by kind (0..31): a kind's refresh marks its source for
  // re-collection at the next collection (the next executed refresh clears
  // the marks); a kind outside 0..31 marks nothing.
  void refreshLabelSource(int32_t kind);
  bool isSourceMarked(int32_t kind) const;
  uint32_t GetMarkedSources() const { return m_markedSources; }
  // The per-frame decision; its result is needRefreshLabel.
  bool onCulling(vitrel::Framework* framework);
  void onCollectWindowTimeout();
  // Once per executed refresh.
  void refreshLabelNextPeriod();
  // After the refresh's collection: `complete` is false when the collector
  // found tiles of its scenes still loading.
  void onLabelsCollected(bool complete);
  bool IsCollectIncomplete() const { return m_collectIncomplete != 0; }
  // The collect rectangle: the camera's visible bounds widened by the
  // margins (int 103, 104) in world units; unchanged without a camera.
  void updateCollectRect(CZvMapCameraControl* camera, const vitrel::StateMachine* states);
  // The bottom panel height from the rectangles (viewport `width` x
  // `height`); a change beyond the threshold requests a refresh.
  void onFilterRectsChanged(const vitrel::StateMachine* states, int32_t width, int32_t height,
                            const std::vector<FilterRect>& rects);
  // The readiness test of the open window.
  bool isCollectReady(vitrel::Framework* framework);
  // One scene condition of the readiness test.
  bool checkSceneGrids(vitrel::Framework* framework, int32_t sceneType, uint32_t bit);
  // The decision's state as one text (at most kStatusTextMax characters);
  // the second form writes it into `out` and answers it (nothing from the
  // heap, for the frame's log line).
  std::string statusText() const;
  const char* statusText(char (&out)[kStatusTextMax + 1]) const;

  // The collect window timer: start sets the deadline to now + length; the
  // running test answers false when stopped, true while now has not passed
  // the deadline, and otherwise stops the timer and answers false.
  void StartTimer();
  bool IsTimerRunning();
  bool IsWindowOpen() const { return m_windowDeadlineMs != -1; }
  // The window deadline in wall-clock milliseconds; -1 while closed.
  int64_t getCollectDeadline() const { return m_windowDeadlineMs; }

  void SetPeriod(int64_t micros) { m_refreshLabelPeriod = micros; }
  int64_t GetPeriod() const { return m_refreshLabelPeriod; }
  // No refresh before the wall clock plus `durationMicros` (logged).
  void forbidRefreshLabel(int64_t durationMicros);
  int64_t GetForbidUntil() const { return m_forbitRefreshLabelTime; }
  void SetForbidUntil(int64_t wallMicros) { m_forbitRefreshLabelTime = wallMicros; }
  void SetCountdown(int8_t frames) { m_countdown = frames; }
  void SetRouteNameOverride(bool on) { m_routeNameOverride = on ? 1 : 0; }
  bool isRouteNameOverride() const { return m_routeNameOverride != 0; }
  // Set whenever a refresh is decided, until cleared.
  bool isRefreshed() const { return m_refreshed != 0; }
  void clearRefreshed() { m_refreshed = 0; }

  uint64_t GetRequestCount(RefreshLabelSrc src) const;
  uint64_t GetTotalImmediate() const { return m_totalImmediate; }
  RefreshLabelSrc GetLastSource() const { return m_lastSource; }
  int8_t GetRetriesRemaining() const { return m_retriesRemaining; }
  uint32_t GetFailedMask() const { return m_failedMask; }
  uint32_t GetIgnoreMask() const { return m_ignore; }
  bool IsImmediatePending() const { return m_refreshLabelImmediately != 0; }
  bool IsParameterPending() const { return m_pendingParameter != 0; }
  bool WasRefreshedForParameter() const { return m_refreshedForParameter != 0; }
  bool IsPoiGridIdle() const { return m_poiGridIdle != 0; }
  int8_t GetCountdown() const { return m_countdown; }
  int64_t GetNextPeriodTime() const { return m_nextPeriodRefreshLabelTime; }
  const vitrel::Rectd& GetCollectRect() const { return m_collectRect; }
  uint32_t GetBottomPanelHeight() const { return m_bottomPanelHeight; }
  void SetBottomPanelHeight(uint32_t height) { m_bottomPanelHeight = height; }

  // This frame refreshes labels (cleared at the start of every onCulling).
  uint8_t needRefreshLabel = 0;

 private:
  // Adds (or removes) the observers of the camera's rest, the map mode,
  // state and time and the road's shown flag.
  void watchStates(vitrel::StateMachine* states, bool add);
  void onCameraAtRestChanged(bool* value);
  void onMapStateChanged(int32_t* value);
  void onRoadShownChanged(bool* value);
  // A condition is met when ready or ignored; the masks follow the answer.
  bool applyReadiness(bool ready, uint32_t bit);
  bool checkGrids(maco::TileGroup* grids, bool poi);
  bool checkLabelComponent();
  bool checkSceneLabelGrids(vitrel::Framework* framework);

  vitrel::StateMachine* m_states = nullptr;
  ILabelRefreshServices* m_services = nullptr;

  uint64_t m_totalImmediate = 0;
  uint64_t m_requests[kSourceCount] = {};
  int64_t m_refreshLabelPeriod = kDefaultPeriodMicros;
  int64_t m_nextPeriodRefreshLabelTime = 0;
  int64_t m_forbitRefreshLabelTime = 0;
  uint8_t m_pendingParameter = 0;
  uint8_t m_refreshLabelImmediately = 0;
  uint8_t m_poiGridIdle = 0;
  uint8_t m_refreshedForParameter = 0;
  uint8_t m_refreshed = 0;
  uint8_t m_routeNameOverride = 0;
  // The open window's refresh for the route names was made (it keeps the
  // window open while its tiles load).
  uint8_t m_overrideRefreshed = 0;
  // The last refresh collected with scenes still loading (see onCulling).
  uint8_t m_awaitingScenes = 0;
  // The last collection found tiles still loading, and when it was made
  // (wall-clock milliseconds).
  uint8_t m_collectIncomplete = 0;
  int64_t m_lastCollectMs = 0;
  int8_t m_retriesRemaining = kMaxRetries;
  RefreshLabelSrc m_lastSource = kSourceNone;
  int64_t m_windowDeadlineMs = -1;
  uint32_t m_windowMs = kDefaultWindowMs;
  vitrel::Rectd m_collectRect;
  uint32_t m_bottomPanelHeight = 0;
  uint32_t m_failedMask = 0;
  uint32_t m_ignore = 0;
  int8_t m_countdown = kCountdownOff;
  // One bit per label source kind marked for re-collection.
  uint32_t m_markedSources = 0;
};
