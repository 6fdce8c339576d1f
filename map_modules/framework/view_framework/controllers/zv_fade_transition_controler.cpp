/*
 * Derives a fade's progress from elapsed clock time, not from a count of frames, so skipped
 * updates do not stretch it. Start records time and duration; Update computes the progress and
 * ends the fade.
 */
#include "map_modules/framework/view_framework/controllers/zv_fade_transition_controler.h"

#include "qtk/clock.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

FadeTransitionControler::FadeTransitionControler() = default;

FadeTransitionControler::~FadeTransitionControler() = default;

int64_t FadeTransitionControler::Now() const { return m_clock ? m_clock() : qtk::MonotonicMillis(); }

void FadeTransitionControler::StartFadeIn(int32_t durationMs) { Start(kStateFadeIn, 0.0f, durationMs, Now()); }

void FadeTransitionControler::StartFadeOut(int32_t durationMs) { Start(kStateFadeOut, 1.0f, durationMs, Now()); }

void FadeTransitionControler::Start(int32_t direction, float value, int32_t durationMs, int64_t startMs) {
  if (direction != kStateFadeIn && direction != kStateFadeOut) return;
  m_startMs = startMs;
  m_durationMs = durationMs;
  m_progress.store(value, std::memory_order_release);
  // Stored last, so a thread that reads the new state also sees the progress stored before it.
  m_state.store(direction, std::memory_order_release);
}

void FadeTransitionControler::Update(int32_t /*budgetMs*/) {
  if (m_states != nullptr && !m_states->GetBool(vitrel::kBoolStateAdvanceFadeTransition)) return;
  const int32_t state = GetState();
  if (state != kStateFadeIn && state != kStateFadeOut) return;
  const int64_t elapsed = Now() - m_startMs;
  // A duration of 0 (or less) ends at once rather than dividing by it.
  if (static_cast<int64_t>(m_durationMs) < elapsed || m_durationMs <= 0) {
    m_startMs = 0;
    m_durationMs = 0;
    m_progress.store(state == kStateFadeIn ? 1.0f : 0.0f, std::memory_order_release);
    m_state.store(kStateIdle, std::memory_order_release);
    return;
  }
  // Fading out over 400 ms, 100 ms in: fraction 0.25, progress 0.75. At exactly 400 ms the
  // progress is 0, but the fade turns idle only on a step past that.
  float fraction = static_cast<float>(elapsed) / static_cast<float>(m_durationMs);
  // A start time ahead of the clock gives a negative fraction, held at the fade's beginning.
  if (fraction < 0.0f) fraction = 0.0f;
  m_progress.store(state == kStateFadeIn ? fraction : 1.0f - fraction, std::memory_order_release);
}
