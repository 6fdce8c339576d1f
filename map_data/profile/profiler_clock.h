// The data profiler's wall clock: the clock it was given (for tests), else
// the system's wall clock.
#pragma once

#include <stdint.h>

#include <functional>
#include <utility>

namespace data_profiler {

// Wall-clock microseconds.
using WallClock = std::function<int64_t()>;

class ProfilerClock {
 public:
  explicit ProfilerClock(WallClock clock) : clock_(std::move(clock)) {}

  int64_t micros() const;
  uint32_t seconds() const;

 private:
  WallClock clock_;
};

}  // namespace data_profiler
