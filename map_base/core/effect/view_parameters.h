// A snapshot of the engine parameters the label collection reads once per
// pass.
#pragma once

#include <stdint.h>

namespace vitrel {
class StateMachine;
}

namespace maco {

// Engine parameter ids of the snapshot.
inline constexpr int32_t kViewParamZoom = 57;        // float
inline constexpr int32_t kViewParamFloat58 = 58;     // float
inline constexpr int32_t kViewParamFloat10 = 10;     // float
inline constexpr int32_t kViewParamHighFlight = 53;  // float
// The high-flight flag is set strictly above this value.
inline constexpr float kHighFlightThreshold = 0.199f;

struct ViewParameterSnapshot {
  float zoom = 0.0f;
  float value58 = 0.0f;
  float value10 = 0.0f;
  int16_t mapMode = 0;   // integer parameter 19
  int16_t mapState = 0;  // integer parameter 20
  bool highFlight = false;
};

// Fills `snapshot` from the view's engine parameters; nothing for a null
// snapshot or state machine.
void ReadViewParameters(ViewParameterSnapshot* snapshot, const vitrel::StateMachine* states);

}  // namespace maco
