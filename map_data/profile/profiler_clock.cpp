#include "map_data/profile/profiler_clock.h"

#include "qtk/clock.h"

namespace data_profiler {

namespace {

constexpr int64_t kClockMicrosPerSecond = 1000000;

}  // namespace

int64_t ProfilerClock::micros() const { return clock_ ? clock_() : qtk::WallClockMicros(); }

uint32_t ProfilerClock::seconds() const { return static_cast<uint32_t>(micros() / kClockMicrosPerSecond); }

}  // namespace data_profiler
