// The information lines of the lane services (module "laneengine").
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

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

// The longest line laneHostLogV writes, its end included.
inline constexpr size_t kLaneHostLogMaxBytes = 512;
// One line of `format` cut to `lineBytes` (1 to kLaneHostLogMaxBytes, its
// end included) at `level` in `group` under `module` and `tag`, when a
// logger is installed.
void laneHostLogV(uint32_t level, uint32_t group, const char* module, const char* tag, const char* function, int line,
                  size_t lineBytes, const char* format, va_list args);

}  // namespace lane
