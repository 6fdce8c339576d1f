// Colour conversions shared by the map core, the overlays and the text
// renderers.
#pragma once

#include <stdint.h>

namespace veld {

// The scale of one colour byte in the conversions below (not 1/255: a full
// byte gives 0.9996).
inline constexpr float kColorByteScale = 0.00392f;

// A 0xAARRGGBB colour as r, g, b, a: each byte times kColorByteScale.
void ColorARGBToVector4f(uint32_t argb, float out[4]);

}  // namespace veld
