// The blank-map watchdog of one view: it reports a map that stays blank
// although it should show something. After the first complete render,
// after every return to the foreground and once a minute otherwise it
// examines the two base-map scenes, standard (areas) and road; when both
// have finished their visible tiles and every tile has no data, or both
// layers are switched off, it writes one exception report at error level
// to the engine log and the host's log sink. After ten reports it removes
// itself and never runs again.
//
// Threads: its entry points are two observers of the view's state machine
// and one after-layout callback of the render framework, all on the view's
// logic thread; it has no lock. The framework owns it and stops it before
// deleting it; the render framework outlives it.
#pragma once

#include <stdint.h>

#include <functional>

namespace vitrel {
class Framework;
}

class CZvMapUserParameter;

namespace veld {

// Reports per view at most.
inline constexpr int32_t kTraceMaxCount = 10;
// Seconds between examinations while idle.
inline constexpr int32_t kTraceWaitSeconds = 60;
// Boolean state set at the first complete render.
inline constexpr int32_t kTraceBoolFirstRender = 41;
// Integer state of the view's pause state, and its foreground value.
inline constexpr int32_t kTraceIntPauseState = 49;
inline constexpr int32_t kTracePauseForeground = 2;
// Layer states of the two scenes: the runtime states "Road" and "the
// standard areas are drawn", which the view derives each frame from its
// show options; read as the traces' layer switches and logged as RoadOn
// and RegionOn.
inline constexpr int32_t kTraceBoolRoadOn = 134;
inline constexpr int32_t kTraceBoolRegionOn = 143;
// The traced scenes and their data types.
inline constexpr int32_t kTraceRoadScene = 2;
inline constexpr int32_t kTraceRoadDataType = 2;
inline constexpr int32_t kTraceStandardScene = 1;
inline constexpr int32_t kTraceStandardDataType = 1;
// The display level of a scene whose tile source names no data levels: the
// lowest zoom of the map camera.
inline constexpr int32_t kTraceFallbackDisplayLevel = 3;

// Kinds of a report.
enum ExceptionTraceType : int32_t {
  kTraceTypeBlankScenes = 0,  // both scenes finished and empty
  kTraceTypeLayersOff = 1,    // both layer switches off
};

// What one scene's examination found.
struct SceneTraceParameter {
  int32_t sceneId = 0;
  // Boolean state of the scene's layer switch.
  int32_t stateId = 0;
  int32_t dataType = 0;
  // Every examined tile was finished (ready or without data).
  bool checked = false;
  // No examined tile has content.
  bool empty = false;
  bool layerOn = false;
  bool inDisplayLevel = true;
};

class ExceptionTraceRecord {
 public:
  // Wall-clock seconds; tests give their own clock.
  using Clock = std::function<double()>;

  // Observes the first-render state of `framework`'s state machine.
  // `userParam` (may be null) gives the camera and map mode state.
  ExceptionTraceRecord(vitrel::Framework* framework, CZvMapUserParameter* userParam, int32_t engineId,
                       int32_t engineType, Clock clock = Clock());
  // Stop.
  ~ExceptionTraceRecord();
  ExceptionTraceRecord(const ExceptionTraceRecord&) = delete;
  ExceptionTraceRecord& operator=(const ExceptionTraceRecord&) = delete;

  // The state observers (the value as the state machine passes it).
  void MapFirstRenderFinished(bool* value);
  void OnResumePauseStateChange(int32_t* value);
  // Starts a check unless one runs or the report count is used up.
  void Start();
  // Once per frame after the layout.
  void LayoutAfterNotify();
  // Leaves the state machine and the render framework (once).
  void Stop();

  int32_t GetEngineId() const { return m_engineId; }
  int32_t GetReportCount() const { return m_currentLogCount; }
  bool IsChecking() const { return m_checking; }
  bool IsStopped() const { return m_stopped; }
  const SceneTraceParameter& GetRoadTrace() const { return m_roadTrace; }
  const SceneTraceParameter& GetStandardTrace() const { return m_standardTrace; }

 private:
  void CheckSceneState(SceneTraceParameter* trace, float zoom);
  void CheckSceneTiles(int32_t sceneId, bool* checked, bool* empty);
  int32_t DisplayLevel(int32_t sceneId) const;
  void PrintErrorInfo(int32_t type);
  double Now() const;
  bool CurrentZoom(float* zoom) const;
  void LogMaximumReached();

  vitrel::Framework* m_framework;    // not owned
  CZvMapUserParameter* m_userParam;  // not owned
  int32_t m_engineId;
  int32_t m_engineType;
  Clock m_clock;
  bool m_checking = false;
  int32_t m_currentLogCount = 0;
  double m_lastCheckTime = 0.0;
  SceneTraceParameter m_roadTrace;
  SceneTraceParameter m_standardTrace;
  bool m_observingPause = false;
  bool m_inLayoutList = false;
  bool m_stopped = false;
};

}  // namespace veld
