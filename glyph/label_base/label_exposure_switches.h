// The exposure switches of point labels: which labels are tracked and for
// how long a card must be shown before it counts as seen. One process-wide
// set, written by the event tracker of the map's messages when the map mode
// or state changes and read by the point labels' exposure tracking.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

namespace veld {

// Which labels are tracked and for how long they must be shown.
struct LabelExposureSwitches {
  uint8_t allLabels = 0;
  uint8_t flaggedLabels = 0;
  int32_t timeLimitMs = 300;
};

// The process-wide exposure switches.
LabelExposureSwitches& PointLabelExposureSwitches();

}  // namespace veld
