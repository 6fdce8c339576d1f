// The framework state-machine entries that the runtime state controller
// writes and the road and standard layers read (the ids index the tables of
// render/base/state_machine.h).
#pragma once

#include <stdint.h>

namespace maco {

// Boolean table.
inline constexpr int32_t kBoolCameraTilted = 133;          // the camera is tilted by more than 5 degrees
inline constexpr int32_t kBoolRuntimeRoad = 134;           // runtime state "Road"
inline constexpr int32_t kBoolRuntimeTmc = 136;            // runtime state "TMC"
inline constexpr int32_t kBoolSkipZLevelLayout = 142;      // skip area and z-level layout
inline constexpr int32_t kBoolRuntimeRoadArrow = 144;      // runtime state "RoadArrow"
inline constexpr int32_t kStandardBoolAreasOn = 143;       // the standard areas are drawn
inline constexpr int32_t kStandardBoolOtherLinesOn = 167;  // the standard tiles' other lines are drawn
inline constexpr int32_t kRoadBoolEvictBaseLevel = 219;    // grids at the base data level may be evicted

// Float table: the road grid's cull size factor.
inline constexpr int32_t kRoadFloatCullSize = 74;

}  // namespace maco
