// Packed 0xAARRGGBB colours as four floats.
#pragma once

#include <stdint.h>

namespace veld {

// Writes r, g, b, a from `argb`, each byte multiplied by 0.00392 (so 255
// gives 0.9996, not 1).
void ColorARGBToFloat4(uint32_t argb, float out[4]);

}  // namespace veld
