/*
 * Draws seeded random values for the start points and velocities of particles, scaling integer
 * engine output into a float range.
 */
#include "OrvoCommon/shape/gl_particle_modules.h"

#include <cmath>

float GLParticleRandom::Between(float low, float high) {
  if (low == high) return high;
  // The engine yields 1 to 2147483646, so span is 2147483646 and unit runs from 0 to just under 1.
  const double span = static_cast<double>(std::minstd_rand::max() - std::minstd_rand::min()) + 1.0;
  const double unit = static_cast<double>(engine_() - std::minstd_rand::min()) / span;
  const float value = static_cast<float>(low + unit * (static_cast<double>(high) - low));
  // Rounding to float may reach the upper bound; the value stays below it.
  return value == high ? std::nextafter(high, low) : value;
}

bool GLRectParticleShape::StartPoint(float point[3]) {
  point[0] = random_.Between(left_, right_);
  point[1] = random_.Between(bottom_, top_);
  point[2] = 0.0f;
  return true;
}

const float* GLRandomVelocity::Generate() {
  for (int i = 0; i < 3; ++i) out_[i] = random_.Between(low_[i], high_[i]);
  return out_;
}
