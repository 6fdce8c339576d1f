// Colour packing and the height scale of the flat scene components.
#pragma once

#include <stdint.h>

namespace veld {

// World units of the level-20 world per metre of height.
inline constexpr double kHeightToWorldScale = 6.698324;

// r, g, b, a in 0..1 as 0xAARRGGBB: each times 255, truncated toward zero,
// summed as alpha * 2^24 + red * 2^16 + green * 2^8 + blue (values above 1
// carry into the next byte; negative ones count as 0).
uint32_t PackColorArgb(const float rgba[4]);

}  // namespace veld
