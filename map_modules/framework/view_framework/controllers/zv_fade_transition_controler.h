// The fade transition of a map view: a progress value that runs from 0 to
// 1 (fading in) or from 1 to 0 (fading out) over a duration. The map view
// starts it, reads its progress and asks whether it is idle; it advances
// once per logic frame while boolean state kBoolStateAdvanceFadeTransition
// is set. It is the render framework's service kFadeTransitionService
// and the framework's controller kControlerFadeTransition.
//
// Threads: the view's logic thread starts and advances it; the state is
// atomic, so the render thread may ask whether it is idle.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>

#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace vitrel {
class StateMachine;
}  // namespace vitrel

class FadeTransitionControler : public vitrel::RegistryObject {
 public:
  // States (also the directions of Start).
  static constexpr int32_t kStateFadeIn = 0;
  static constexpr int32_t kStateFadeOut = 1;
  static constexpr int32_t kStateIdle = 2;
  // The map view's name of the idle state: a finished fade.
  static constexpr int32_t kStateFinished = kStateIdle;

  // Idle, progress 1.0, the monotonic clock.
  FadeTransitionControler();
  ~FadeTransitionControler() override;

  // The states whose kBoolStateAdvanceFadeTransition gates Update (not
  // owned; null: Update always advances).
  void BindStates(vitrel::StateMachine* states) { m_states = states; }
  // The clock of Update (milliseconds); the monotonic clock when empty.
  void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

  // A fade in (progress from 0) or out (from 1) over `durationMs` from now.
  void StartFadeIn(int32_t durationMs);
  void StartFadeOut(int32_t durationMs);
  // A fade in `direction` (kStateFadeIn or kStateFadeOut; anything else
  // leaves the fade idle) from `value` over `durationMs` from `startMs`.
  void Start(int32_t direction, float value, int32_t durationMs, int64_t startMs);

  // One step: while fading, the progress follows the elapsed time; once the
  // duration is passed (a duration of 0 at the first step) the fade ends at
  // 1.0 (in) or 0.0 (out) and becomes idle.
  void Update(int32_t budgetMs) override;

  int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  bool IsIdle() const { return GetState() == kStateIdle; }
  float GetProgress() const { return m_progress.load(std::memory_order_acquire); }
  float GetValue() const { return GetProgress(); }
  int32_t GetDuration() const { return m_durationMs; }
  int64_t GetStartTime() const { return m_startMs; }

 private:
  int64_t Now() const;

  vitrel::StateMachine* m_states = nullptr;  // not owned
  std::function<int64_t()> m_clock;
  std::atomic<int32_t> m_state{kStateIdle};
  std::atomic<float> m_progress{1.0f};
  int64_t m_startMs = 0;
  int32_t m_durationMs = 0;
};

// The fade's key in the render framework's service table.
inline constexpr vitrel::ServiceKey<FadeTransitionControler> kFadeTransitionService{
    vitrel::ServiceSlot::kFadeTransition};
