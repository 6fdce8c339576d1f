// The state of one playing effect: its live count, time, target and colour
// override, and the random generator its particles draw from.
#pragma once

#include <stdint.h>

#include "particle/runtime/affine43.h"

namespace particle {

class PlayState {
 public:
  explicit PlayState(int32_t seed = 0) : seed(seed) {}
  virtual ~PlayState() = default;

  // The next value in [0, 1] (both ends possible).
  virtual float Random();
  // a + Random() * (b - a).
  virtual float RandomRange(float a, float b);

  int32_t liveCount = 0;
  float time = 0.0f;
  Vector3 target;
  int32_t seed = 0;
  uint8_t colourOverride = 0;
  uint8_t overrideColour[4] = {255, 255, 255, 255};
  // Placeholder: the root container and the draw layers join here with the
  // instance containers.
};

}  // namespace particle
