// Log tags of the point placemarks: "smart" for the label items and the
// label manager, "component" for the point component (module "map").
// Invalid styles and missing icons go out at the warning level (32).
#pragma once

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

inline constexpr char kPlacemarkSmartTag[] = "smart";
inline constexpr char kPlacemarkComponentTag[] = "component";

}  // namespace veld
