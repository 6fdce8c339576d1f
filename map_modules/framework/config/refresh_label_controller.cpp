/*
 * Counts label refresh requests per source number and turns state changes into such requests. The
 * observers attached by RegisterObservers end in three private handlers, and each of them asks
 * IsTimerRunning first, so a change inside the window opened by StartTimer is not counted. The
 * state machine is held as a plain pointer, so UnregisterObservers has to run while both objects
 * still exist.
 */
#include "map_modules/framework/config/refresh_label_controller.h"

#include "qtk/clock.h"
#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

RefreshLabelController::RefreshLabelController() {}

// One state machine at a time: while attached, a second call returns early, even for a different
// machine.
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

void RefreshLabelController::StartTimer() { m_timerDeadlineMs = qtk::WallClockMillis() + m_timerPeriodMs; }

// More than a query: it clears a passed deadline to -1. With the 600 ms period, a start at 1000
// gives 1600; the window still runs at 1600 and ends at 1601.
bool RefreshLabelController::IsTimerRunning() {
  if (m_timerDeadlineMs == -1) return false;
  if (qtk::WallClockMillis() <= m_timerDeadlineMs) return true;
  m_timerDeadlineMs = -1;
  return false;
}

void RefreshLabelController::Refresh(int32_t source) {
  if (source < 0 || source >= kSources) return;
  ++m_requests[source];
  m_lastSource = source;
}

int64_t RefreshLabelController::GetRequestCount(int32_t source) const {
  return (source >= 0 && source < kSources) ? m_requests[source] : 0;
}

// The pending mark is set even inside the timer window; only the counted request is held back.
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
