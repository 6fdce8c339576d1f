// Small vector helpers shared by the stroke builders' sources.
#pragma once

#include <math.h>

#include "render/math/math.h"

namespace veld {
namespace stroke_math {

inline float Length3(const vitrel::Vector3f& v) { return sqrtf(vitrel::Vector3f::Dot(v, v)); }

// v normalised; a vector too short to normalise stays as it is.
inline vitrel::Vector3f Unit(vitrel::Vector3f v) {
  vitrel::Vector3f::Normalize(v);
  return v;
}

// The 2D cross product a x b, in double.
inline double Cross2(const vitrel::Vector3f& a, const vitrel::Vector3f& b) {
  return static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
}

// The flat builders' normal (d.y, -d.x, 0) of a direction, normalised.
inline vitrel::Vector3f FlatNormalOf(const vitrel::Vector3f& d) { return Unit(vitrel::Vector3f(d.y, -d.x, 0.0f)); }

}  // namespace stroke_math
}  // namespace veld
