// The overlays' default clock: steady (never set back), in milliseconds.
// Animations and loads that take an injected clock fall back to it.
#pragma once

#include <stdint.h>

#include <chrono>

namespace orvo_common {

inline int64_t SteadyClockMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace orvo_common
