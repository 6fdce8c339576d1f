// Number checks shared by the overlay kinds.
#pragma once

#include <math.h>
#include <stdint.h>

#include <limits>

namespace veld {

// Whether a double fits an int32 once truncated (NaN and infinities do not).
inline bool FitsInt32(double value) {
  return isfinite(value) && value > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0 &&
         value < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0;
}

// `v` limited to 0..1 (NaN stays NaN).
inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace veld
