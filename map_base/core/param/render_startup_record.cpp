/*
 * Keeps the start-up state as plain bytes that change together: activation arms or disarms every
 * one-shot flag, and a request also resets completion. Overloads without a time read the wall
 * clock and forward, so the others can be driven with chosen times.
 */
#include "map_base/core/param/render_startup_record.h"

#include <string.h>

#include "qtk/clock.h"

namespace {

// Features allowed while start-up mode is active.
constexpr int32_t kStartupAllowedFeatures[] = {0, 1, 2, 3, 8, 16, 19, 20, 21, 22, 27, 30};

}  // namespace

RenderStartupRecord::RenderStartupRecord() {
  memset(features_, 0, sizeof features_);
  for (int32_t index : kStartupAllowedFeatures) features_[index] = 1;
}

void RenderStartupRecord::Request(bool on) { Request(on, qtk::WallClockMillis()); }

void RenderStartupRecord::Request(bool on, int64_t nowMs) {
  requested_ = on ? 1 : 0;
  Activate(on, nowMs);
  // Switching off counts as complete at once; switching on leaves completion to CheckTimeout or
  // SetComplete.
  complete_ = requested_ != 0 ? 0 : 1;
}

void RenderStartupRecord::Activate(bool on) { Activate(on, qtk::WallClockMillis()); }

void RenderStartupRecord::Activate(bool on, int64_t nowMs) {
  active_ = on ? 1 : 0;
  memset(one_shot_, on ? 1 : 0, sizeof one_shot_);
  if (on) start_time_ms_ = nowMs;
}

void RenderStartupRecord::CheckTimeout() { CheckTimeout(qtk::WallClockMillis()); }

void RenderStartupRecord::CheckTimeout(int64_t nowMs) {
  // With a start at 1000, a check at 3000 changes nothing and one at 3001 completes. active_ stays
  // set either way.
  if (active_ != 0 && nowMs - start_time_ms_ >= kTimeoutMs) complete_ = 1;
}

int32_t RenderStartupRecord::IsFeatureAllowed(int32_t index) const {
  if (active_ == 0) return 1;
  if (index < 0 || index >= kFeatureCount) return 0;
  return features_[index];
}

bool RenderStartupRecord::ConsumeFlag(int32_t index) {
  if (index < 0 || index >= kOneShotFlagCount) return false;
  const bool armed = one_shot_[index] != 0;
  one_shot_[index] = 0;
  return armed;
}

void RenderStartupRecord::SetItemCount(int32_t count) {
  // Zero doubles as "not set yet", so storing 0 leaves the count open.
  if (item_count_ == 0) item_count_ = count;
}

void RenderStartupRecord::NoteEvent(int32_t kind) {
  if (active_ != 0 && (kind == kEventKindFirst || kind == kEventKindSecond)) event_seen_ = 1;
}

void RenderStartupRecord::ForceFrameRate(int32_t* rate) const {
  if (active_ != 0 && rate != nullptr) *rate = kStartupFrameRate;
}
