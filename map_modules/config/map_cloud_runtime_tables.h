// The per-state tables of a view's runtime state derived from the cloud
// configuration's records: distance fading, roof borders, topography zoom
// ranges, index-model visibility, building transparency over POIs, the
// building height reduction and the traffic widths in cruise; and the
// building-height animation's per-frame switch.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

namespace maco {
struct RuntimeStateTables;
}  // namespace maco

namespace vitrel {
class StateMachine;
}  // namespace vitrel

namespace veld {

struct CloudViewSections;

// Replaces the tables that the cloud records feed; the others stay as they
// are. `states` (may be null) takes the building animation's duration.
void FillCloudRuntimeTables(const CloudViewSections& sections, maco::RuntimeStateTables* tables,
                            vitrel::StateMachine* states);

// Whether the building-height animation is on in map state `modeTimeState`
// (engine parameter 45).
bool IsCloudBuildAnimationOn(const CloudViewSections& sections, int32_t modeTimeState);

}  // namespace veld
