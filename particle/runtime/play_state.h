// The state of one playing effect: its live count, time, target and colour
// override, and the random generator its particles draw from.
#pragma once

#include <stdint.h>

#include <vector>

#include "particle/runtime/affine43.h"

namespace particle {

class NodeContainer;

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
  // The root container, and one container per draw layer (null where the
  // effect has no node of that layer).
  NodeContainer* root = nullptr;
  std::vector<NodeContainer*> layers;
};

}  // namespace particle
