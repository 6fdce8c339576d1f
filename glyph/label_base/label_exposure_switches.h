// The exposure switches of point labels: which labels are tracked and for
// how long a card must be shown before it counts as seen. One process-wide
// set, written by the event tracker of the map's messages when the map mode
// or state changes and read by the point labels' exposure tracking.
//
// Threads: any. Views on different devices write the set from their own
// logic threads while others read it per frame, so the set is kept as one
// word: a read sees a whole set one writer wrote, without a lock.
#pragma once

#include <stdint.h>

namespace veld {

// Which labels are tracked and for how long they must be shown.
struct LabelExposureSwitches {
  uint8_t allLabels = 0;
  uint8_t flaggedLabels = 0;
  int32_t timeLimitMs = 300;
};

// The process-wide exposure switches: the current set, and its
// replacement.
LabelExposureSwitches PointLabelExposureSwitches();
void SetPointLabelExposureSwitches(const LabelExposureSwitches& switches);

// A set as one word (the time limit in the low 32 bits, the two flags above
// it), for other process-wide sets of the same shape kept the same way.
uint64_t PackLabelExposureSwitches(const LabelExposureSwitches& switches);
LabelExposureSwitches UnpackLabelExposureSwitches(uint64_t word);

}  // namespace veld
