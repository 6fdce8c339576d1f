// Log lines of the map core's diagnostics (engine logger, module "mapcore").
#pragma once

#include <stdint.h>

namespace maco {

inline constexpr char kDiagnosticsLogModule[] = "mapcore";
inline constexpr char kLogTagDuration[] = "duration";
inline constexpr char kLogTagMaps[] = "maps";
// Group bits of the map core's lines.
inline constexpr uint32_t kDiagnosticsLogGroup = 2;

}  // namespace maco
