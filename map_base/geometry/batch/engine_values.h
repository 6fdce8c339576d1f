// Reads of a view's engine parameters that tolerate a missing framework or
// state machine (both read as false / 0).
#pragma once

#include <stdint.h>

#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

inline bool EngineBool(const vitrel::Framework* framework, int32_t id) {
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(id);
}

inline float EngineFloat(const vitrel::Framework* framework, int32_t id) {
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetFloat(id) : 0.0f;
}

}  // namespace maco
