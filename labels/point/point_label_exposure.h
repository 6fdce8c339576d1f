// The exposure side of one point label as its item drives it: the
// tracking state, the wall clock it is measured with and the view's event
// channels it reports through (the tracking rules are label_exposure's).
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>

#include "labels/point/label_exposure.h"

namespace vitrel {
class Framework;
}

namespace veld {

class PointLabelExposure {
 public:
  // The exposure clock of every point label (wall-clock milliseconds; null
  // restores the wall clock; tests inject one).
  static void SetClock(std::function<int64_t()> clock);

  LabelExposureState& state() { return state_; }
  const LabelExposureState& state() const { return state_; }

  // A copy of `other`'s tracker (none when it has none).
  void CopyTrackerFrom(const PointLabelExposure* other);
  bool HasBeenReported() const { return state_.tracker && state_.tracker->reported != 0; }
  uint32_t Frame() const { return state_.tracker ? state_.tracker->frame : 0; }
  void SetFrame(uint32_t frame) {
    if (state_.tracker) state_.tracker->frame = frame;
  }
  void SetStateCallback(std::function<void(int32_t oldMode, int32_t newMode)> callback) {
    state_.stateCallback = std::move(callback);
  }

  // Before the card's display mode changes from `oldMode` to `newMode`.
  void OnDisplayModeChange(int32_t oldMode, int32_t newMode);
  // After a layout in frame `frameNumber` with the card in `displayMode`;
  // reports go to the view's event channels under `poiId`.
  void OnLayout(vitrel::Framework* framework, const std::string& poiId, uint32_t frameNumber, int32_t displayMode,
                bool laidOut);

 private:
  LabelExposureState state_;
};

}  // namespace veld
