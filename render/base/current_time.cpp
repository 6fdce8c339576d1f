/*
 * Turns the microsecond wall clock into whole seconds: 1,999,999 gives 1.
 */
#include "render/base/current_time.h"

#include "qtk/clock.h"

int64_t GetCurrentTimeSec() { return static_cast<int64_t>(static_cast<double>(qtk::WallClockMicros()) * 1e-6); }
