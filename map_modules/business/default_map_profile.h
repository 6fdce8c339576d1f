// The default map profile "mapprofile_1": the defaults of a new view's engine
// parameters, written before any component observes them.
#pragma once

#include <stdint.h>

namespace vitrel {
class StateMachine;
}

namespace veld {

class IMapInnerEnv;
struct MapViewInitParam;

inline constexpr char kDefaultMapProfileName[] = "mapprofile_1";

// Writes the profile into the tables of `states` (ids beyond a table's end
// are skipped) and, with an environment, stores the profile name there.
// Nothing without a state machine or init parameters.
void ApplyDefaultMapProfile(vitrel::StateMachine* states, const MapViewInitParam* initParam, IMapInnerEnv* env);

}  // namespace veld
