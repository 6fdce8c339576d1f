// The default map profile "mapprofile_1": the defaults of a new view's engine
// parameters, written before any component observes them.
#pragma once

#include <stdint.h>

class CZvOrvoFramework;
class CZvInnerMapEnv;

namespace vitrel {
class StateMachine;
}

namespace veld {

struct MapViewInitParam;

inline constexpr char kDefaultMapProfileName[] = "mapprofile_1";

// Writes the profile into the tables of `states` (ids beyond a table's end
// are skipped) and, with an environment, stores the profile name there.
// Nothing without a state machine or init parameters.
void ApplyDefaultMapProfile(vitrel::StateMachine* states, const MapViewInitParam* initParam, CZvInnerMapEnv* env);

// The profile function the business factory hands out: the states of the
// framework's view and the framework's inner map environment.
void SetupDefaultMapProfile(CZvOrvoFramework* framework, const MapViewInitParam* initParam);

}  // namespace veld
