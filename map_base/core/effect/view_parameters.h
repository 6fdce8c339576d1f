// The view's engine parameters: one state of a framework's state machine
// as the effects read it, and the snapshot the label collection reads once
// per pass.
#pragma once

#include <stdint.h>

namespace vitrel {
class Framework;
class StateMachine;
}  // namespace vitrel

namespace maco {

// The framework's state machine; null for a null framework.
vitrel::StateMachine* FrameworkStates(const vitrel::Framework* framework);
// One engine state: false, 0 or 0.0 for a null framework or one without a
// state machine.
bool FrameworkBoolState(const vitrel::Framework* framework, int32_t id);
int32_t FrameworkIntState(const vitrel::Framework* framework, int32_t id);
float FrameworkFloatState(const vitrel::Framework* framework, int32_t id);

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
