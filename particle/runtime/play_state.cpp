/*
 * Steps the seed and scales it to a fraction.
 */
#include "particle/runtime/play_state.h"

#include "particle/runtime/particle_runtime_constants.h"

namespace particle {

float PlayState::Random() {
  const uint32_t next = (static_cast<uint32_t>(seed) * kRandomMultiplier + kRandomIncrement) & kRandomMask;
  seed = static_cast<int32_t>(next);
  // The remainder runs from 0 to 32766, so both ends occur; seed 0 gives 12345 / 32766, about
  // 0.377.
  return static_cast<float>(seed % kRandomModulus) / kRandomDivisor;
}

float PlayState::RandomRange(float a, float b) { return a + Random() * (b - a); }

}  // namespace particle
