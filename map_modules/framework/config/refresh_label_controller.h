// The label refresh controller of a view's user parameters: counts the
// label refresh requests by source and reacts to the camera coming to rest,
// to map-state changes and to the road switch, unless its collect window
// runs.
//
// Threads: the view's logic thread (its observers run where the states
// change).
#pragma once

#include <stdint.h>

namespace vitrel {
class StateMachine;
}  // namespace vitrel

class RefreshLabelController {
 public:
  static constexpr int32_t kSources = 20;

  RefreshLabelController();
  // Observers on kBoolStateCameraAtRest, the map mode, state and time and
  // kBoolStateRoadShown.
  void RegisterObservers(vitrel::StateMachine* states);
  void UnregisterObservers();

  // Deadline := wall clock ms + period. A passed deadline stops the timer.
  void StartTimer();
  bool IsTimerRunning();
  void Refresh(int32_t source);

  int64_t GetRequestCount(int32_t source) const;
  int32_t GetLastSource() const { return m_lastSource; }
  bool IsRefreshPending() const { return m_refreshPending; }

  uint8_t needRefresh = 0;

 private:
  void onRestChanged(bool* value);
  void onMapStateChanged(int32_t* value);
  void onRoadShownChanged(bool* value);

  vitrel::StateMachine* m_states = nullptr;
  int64_t m_requests[kSources] = {};
  int32_t m_lastSource = kSources;
  int32_t m_retryCount = 2;
  int32_t m_startupCountdown = 255;
  int64_t m_timerDeadlineMs = -1;
  int64_t m_timerPeriodMs = 600;
  int64_t m_nextForcedCollectMicros = 3153600000000000LL;
  bool m_refreshPending = false;
};
