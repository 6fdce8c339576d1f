// What the data engine reads of the host's application-information service
// (the service hook of the host's hook table): whether the international
// map is switched on, and the lane-level content text that the lane-level
// guide and position managers take. A host that has no service, or whose
// service gives no answer, leaves the defaults (the switch on, an empty
// text); that is said once per process for each answer.
#pragma once

#include <string>

namespace data_engine {

// The host's switch, else true.
bool hostInternationalMapSwitch();
// The host's text, else empty.
std::string hostLaneContentText();

}  // namespace data_engine
