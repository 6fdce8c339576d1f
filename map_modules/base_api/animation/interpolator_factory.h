// Interpolators from their description records: the overlay animations
// describe their easing curve by type code and parameters, and make and
// delete the curve object through these two functions.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/animation/interpolator.h"

namespace veld {

struct InterpolatorDesc {
  int32_t type = 0;      // 0 to 12
  float factor = 1.0f;   // accelerate (2)
  float tension = 2.0f;  // anticipate, overshoot, anticipate-overshoot (4 to 6)
  float x1 = 0.0f;       // first control point (8, 11)
  float y1 = 0.0f;
  float x2 = 1.0f;  // second control point (8, 11)
  float y2 = 1.0f;
  float cycles = 1.0f;  // cycle (9)
  float a = 1.0f;       // sine wave a sin(b pi x + c) + d (12)
  float b = 1.0f;
  float c = 0.0f;
  float d = 0.0f;
};

// A new interpolator (the caller owns its one reference), null for a type
// outside 0 to 12. Anticipate-overshoot takes 1.5 times the tension.
::Animation::Interpolator* CreateInterpolator(const InterpolatorDesc& desc);
// Releases an interpolator of types 0 to 12 and 14; null and other types
// are left alone.
void DestroyInterpolator(::Animation::Interpolator* interpolator);

}  // namespace veld
