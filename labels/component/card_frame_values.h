// What the card code of a point label reads of a frame: the values of the
// framework's current state snapshot (false or 0 without a framework or a
// snapshot), and the float comparison it uses for them (within 1e-8).
#pragma once

#include <math.h>
#include <stdint.h>

#include "render/base/state_machine.h"
#include "render/base/state_snapshot.h"
#include "render/framework/framework.h"

namespace veld {
namespace card_frame {

inline constexpr float kEpsilon = 1e-8f;

inline bool Near(float a, float b) { return fabsf(a - b) <= kEpsilon; }

inline vitrel::StateMachine* StatesOf(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

inline bool BoolState(vitrel::Framework* framework, int32_t id) {
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(StatesOf(framework));
  return snapshot != nullptr && snapshot->GetBool(id);
}

inline int32_t IntState(vitrel::Framework* framework, int32_t id) {
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(StatesOf(framework));
  return snapshot != nullptr ? snapshot->GetInt(id) : 0;
}

inline float FloatParam(vitrel::Framework* framework, int32_t id) {
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(StatesOf(framework));
  return snapshot != nullptr ? snapshot->GetFloat(id) : 0.0f;
}

}  // namespace card_frame
}  // namespace veld
