#include "map_base/core/effect/view_parameters.h"

#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace maco {

void ReadViewParameters(ViewParameterSnapshot* snapshot, const vitrel::StateMachine* states) {
  if (snapshot == nullptr || states == nullptr) return;
  snapshot->zoom = states->GetFloat(kViewParamZoom);
  snapshot->value58 = states->GetFloat(kViewParamFloat58);
  snapshot->value10 = states->GetFloat(kViewParamFloat10);
  snapshot->mapMode = static_cast<int16_t>(states->GetInt(vitrel::kIntStateMapMode));
  snapshot->mapState = static_cast<int16_t>(states->GetInt(vitrel::kIntStateMapState));
  snapshot->highFlight = states->GetFloat(kViewParamHighFlight) > kHighFlightThreshold;
}

}  // namespace maco
