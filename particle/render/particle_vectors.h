// Small vector operations of the builders on the runtime's Vector3 and the
// rows of its 4x3 matrices.
#pragma once

#include <math.h>

#include "particle/render/particle_render_constants.h"
#include "particle/runtime/affine43.h"

namespace particle {

inline Vector3 Sub3(const Vector3& a, const Vector3& b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 Add3(const Vector3& a, const Vector3& b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 Scale3(const Vector3& a, float s) { return Vector3{a.x * s, a.y * s, a.z * s}; }
inline float Dot3(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross3(const Vector3& a, const Vector3& b) {
  return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector whose squared length is not above 1e-8 is left as it is.
inline Vector3 KeepNormalize(const Vector3& v) {
  const float l2 = Dot3(v, v);
  if (l2 <= kParticleEpsilon) return v;
  return Scale3(v, 1.0f / sqrtf(l2));
}
inline Vector3 Row3(const Affine43& m, int r) { return Vector3{m.m[r][0], m.m[r][1], m.m[r][2]}; }
inline void SetRow3(Affine43& m, int r, const Vector3& v) {
  m.m[r][0] = v.x;
  m.m[r][1] = v.y;
  m.m[r][2] = v.z;
}

}  // namespace particle
