// The information lines of the lane services (module "laneengine").
#pragma once

namespace lane {

inline constexpr char kLaneServiceLogModule[] = "laneengine";
inline constexpr char kLaneServiceAdapterTag[] = "LaneServiceAdapter";
inline constexpr char kLanePerfAdapterTag[] = "LanePerfScheduleAdapter";
inline constexpr char kLanePerfScheduleTag[] = "OnPerfSchedule";
inline constexpr char kLaneLifecycleTag[] = "MAP_LOG_TAG_ORVO_LOG";

// One information line under `tag`, when a logger is installed.
void laneServiceLog(const char* tag, const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

}  // namespace lane
