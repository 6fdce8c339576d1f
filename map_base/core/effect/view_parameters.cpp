/*
 * Reads engine states for the effects, either one at a time through a framework or several at once
 * into a snapshot. The single readers share one lookup and turn a missing framework or state
 * machine into a default value, so a caller cannot tell a default from a stored zero.
 */
#include "map_base/core/effect/view_parameters.h"

#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

vitrel::StateMachine* FrameworkStates(const vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

bool FrameworkBoolState(const vitrel::Framework* framework, int32_t id) {
  const vitrel::StateMachine* states = FrameworkStates(framework);
  return states != nullptr && states->GetBool(id);
}

int32_t FrameworkIntState(const vitrel::Framework* framework, int32_t id) {
  const vitrel::StateMachine* states = FrameworkStates(framework);
  return states != nullptr ? states->GetInt(id) : 0;
}

float FrameworkFloatState(const vitrel::Framework* framework, int32_t id) {
  const vitrel::StateMachine* states = FrameworkStates(framework);
  return states != nullptr ? states->GetFloat(id) : 0.0f;
}

void ReadViewParameters(ViewParameterSnapshot* snapshot, const vitrel::StateMachine* states) {
  // An early return keeps the snapshot's former values; it does not reset them.
  if (snapshot == nullptr || states == nullptr) return;
  snapshot->zoom = states->GetFloat(kViewParamZoom);
  snapshot->value58 = states->GetFloat(kViewParamFloat58);
  snapshot->value10 = states->GetFloat(kViewParamFloat10);
  // The snapshot stores the two modes in 16 bits, so larger integers would not survive the cast.
  snapshot->mapMode = static_cast<int16_t>(states->GetInt(vitrel::kIntStateMapMode));
  snapshot->mapState = static_cast<int16_t>(states->GetInt(vitrel::kIntStateMapState));
  snapshot->highFlight = states->GetFloat(kViewParamHighFlight) > kHighFlightThreshold;
}

}  // namespace maco
