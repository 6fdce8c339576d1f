/*
 * Runs two independent fades whose state lives in atomics. Start claims an idle fade, Advance
 * moves the running ones on once per frame number, and the getters return neutral values for an
 * idle fade or a bad index.
 */
#include "map_base/core/param/lod_fade_state.h"

void LodFadeState::Start(int32_t which, int32_t level) {
  if (!Valid(which)) return;
  Fade& fade = fades_[which];
  bool expected = false;
  // Only one of several concurrent callers wins this exchange; the losers leave the running fade's
  // level and target alone.
  if (!fade.running.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return;
  fade.level.store(level, std::memory_order_relaxed);
  fade.target.store(0.0f, std::memory_order_release);
}

bool LodFadeState::IsRunning(int32_t which) const {
  return Valid(which) && fades_[which].running.load(std::memory_order_acquire);
}

float LodFadeState::GetTarget(int32_t which) const {
  if (!IsRunning(which)) return 1.0f;
  const float target = fades_[which].target.load(std::memory_order_acquire);
  return target > 1.0f ? 1.0f : target;
}

int32_t LodFadeState::GetLevel(int32_t which) const {
  return IsRunning(which) ? fades_[which].level.load(std::memory_order_relaxed) : 0;
}

void LodFadeState::Advance(int64_t frame, float step) {
  int64_t seen = frame_.load(std::memory_order_acquire);
  // A caller that loses the exchange returns too, so one frame never adds the step twice.
  if (seen == frame || !frame_.compare_exchange_strong(seen, frame, std::memory_order_acq_rel)) return;
  if (!(step > 0.0f)) return;
  for (Fade& fade : fades_) {
    if (!fade.running.load(std::memory_order_acquire)) continue;
    const float target = fade.target.load(std::memory_order_relaxed) + step;
    // With step 0.25 the target goes 0.25, 0.5, 0.75, and the fourth frame ends the fade.
    if (target >= 1.0f) {
      fade.running.store(false, std::memory_order_release);
      fade.target.store(0.0f, std::memory_order_release);
    } else {
      fade.target.store(target, std::memory_order_release);
    }
  }
}
