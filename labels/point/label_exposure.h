// Exposure tracking of point labels: a label counts as seen once its card
// has been laid out on consecutive frames for the time limit; it is then
// reported once through the event tracker's channels until it disappears
// again (a frame without layout, a gap of frames, leaving display mode 1).
//
// Threads: the view's logic thread; the switches are written by the event
// tracker on the same thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "glyph/label_base/label_exposure_switches.h"

namespace veld {

// Display mode in which the card is shown.
inline constexpr int32_t kExposureShownMode = 1;
// Channel kinds of the event tracker.
inline constexpr int32_t kExposurePoiChannel = 1;
inline constexpr int32_t kExposureEventChannel = 4;
// Event id of a flagged label without an event record of its own.
inline constexpr const char* kExposureFallbackEventId = "orvo.P00063.0.D114";

struct LabelExposureTracker {
  // Wall-clock milliseconds when the current showing began; -1: not started.
  int64_t start = -1;
  // Number of the last frame in which the label was laid out.
  uint32_t frame = 0;
  uint8_t exposed = 0;
  uint8_t reported = 0;

  void Restart(int64_t now) {
    start = now;
    exposed = 0;
    reported = 0;
  }
  void Stop() {
    start = -1;
    exposed = 0;
    reported = 0;
  }
};

// One exposure report: the default POI record (no event id) or an event
// record with its id.
struct LabelExposureRecord {
  bool isEvent = false;
  std::string eventId;
  uint64_t labelKey = 0;
  int64_t start = -1;
  uint32_t frame = 0;
};

// A behaviour-tracking channel of the event tracker.
class LabelExposureChannel {
 public:
  virtual ~LabelExposureChannel() = default;
  virtual void Append(const LabelExposureRecord& record) = 0;
  // The channel wants to be flushed.
  virtual bool IsDue() const = 0;
  virtual void Flush() = 0;
};

// What the tracking needs from the view: switches, an injected clock and
// the event tracker's channels by kind (null: no such channel).
struct LabelExposureContext {
  LabelExposureSwitches switches;
  std::function<int64_t()> nowMs;
  std::function<LabelExposureChannel*(int32_t kind)> channel;
};

// The exposure side of one point label.
struct LabelExposureState {
  std::unique_ptr<LabelExposureTracker> tracker;
  // Reported when only flagged labels are tracked.
  bool exposureWanted = false;
  // Event id of the label's own exposure event record; empty: none.
  std::string eventId;
  // Called with (old mode, new mode) when the card enters display mode 1.
  std::function<void(int32_t oldMode, int32_t newMode)> stateCallback;
  uint64_t labelKey = 0;
};

bool IsTrackingActive(const LabelExposureContext& context, const LabelExposureState& label);

// Before the card's display mode changes from `oldMode` to `newMode`.
void OnDisplayModeChange(LabelExposureState& label, const LabelExposureContext& context, int32_t oldMode,
                         int32_t newMode);

// After a layout in frame `frameNumber` with the card in `displayMode`.
void OnLayout(LabelExposureState& label, const LabelExposureContext& context, uint32_t frameNumber, int32_t displayMode,
              bool laidOut);

// The time limit has passed for the current showing (remembered).
bool IsExposed(LabelExposureTracker& tracker, const LabelExposureContext& context);

// Takes over `other`'s tracker state (null: a reset tracker); drops the
// label's tracker when tracking is not active for it.
void AdoptTracker(LabelExposureState& label, const LabelExposureContext& context, const LabelExposureTracker* other);

}  // namespace veld
