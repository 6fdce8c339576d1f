/*
 * Builds the 4x3 matrices from angles, axes, scales and offsets, and splits them back into scale,
 * rotation and translation. The per-axis rotations all get their sine and cosine from SinCos,
 * while RotationAxis calls the standard library, so the two paths can differ slightly in their
 * last digits or more. Since points are row vectors, the leftmost factor of a product is applied
 * first, and the written-out products below follow that order. Nothing here keeps state between
 * calls.
 */
#include "particle/runtime/affine43.h"

#include <math.h>

#include "particle/runtime/particle_runtime_constants.h"

namespace particle {

SinCosValue SinCos(float angle) {
  // The turn count must fit its integer: a larger angle from a file would
  // overflow the conversion.
  if (!(fabsf(angle) <= kSinCosDirectLimit)) angle = isfinite(angle) ? fmodf(angle, kTwoPi) : 0.0f;
  const float scaled = angle * kInverseTwoPi;
  // The cast truncates toward zero, so half a turn is added with the angle's sign to get the
  // nearest whole turn. For 4.0, 0.637 + 0.5 gives k = 1 and x = -2.283; for -4.0, k = -1 and x =
  // 2.283.
  const int32_t k = static_cast<int32_t>(angle >= 0.0f ? scaled + 0.5f : scaled - 0.5f);
  const float x = angle - kTwoPi * static_cast<float>(k);
  const float x2 = x * x;
  SinCosValue out;
  out.sin =
      x * (1.0f +
           x2 * (-1.0f / 6.0f +
                 x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
  // Both series are cut off, so the error grows toward the ends of the range: at x = pi this gives
  // about -1.0018. Clamp before passing the result to acosf or the like.
  out.cos =
      1.0f + x2 * (-1.0f / 2.0f +
                   x2 * (1.0f / 24.0f + x2 * (-1.0f / 720.0f + x2 * (1.0f / 40320.0f + x2 * (-1.0f / 3628800.0f)))));
  return out;
}

namespace {

void SetRows(Affine43& r, float a0, float a1, float a2, float b0, float b1, float b2, float c0, float c1, float c2) {
  r.m[0][0] = a0;
  r.m[0][1] = a1;
  r.m[0][2] = a2;
  r.m[1][0] = b0;
  r.m[1][1] = b1;
  r.m[1][2] = b2;
  r.m[2][0] = c0;
  r.m[2][1] = c1;
  r.m[2][2] = c2;
  r.m[3][0] = 0.0f;
  r.m[3][1] = 0.0f;
  r.m[3][2] = 0.0f;
}

// Sine and cosine of a combined rotation's angle: a (near) zero angle takes
// 0 and 1 without the polynomial.
SinCosValue AngleOf(float angle) {
  if (fabsf(angle) <= kZeroAngle) return SinCosValue{};
  return SinCos(angle);
}

float RowLength(const Affine43& m, int r) {
  return sqrtf(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

}  // namespace

Affine43 Affine43::Identity() { return Affine43(); }

Affine43 Affine43::Scaling(float x, float y, float z) {
  Affine43 r;
  SetRows(r, x, 0.0f, 0.0f, 0.0f, y, 0.0f, 0.0f, 0.0f, z);
  return r;
}

// A positive angle turns Y toward Z: at a quarter turn row 1 becomes (0, 0, 1) and row 2 (0, -1,
// 0).
Affine43 Affine43::RotationX(float angle) {
  const SinCosValue sc = SinCos(angle);
  Affine43 r;
  SetRows(r, 1.0f, 0.0f, 0.0f, 0.0f, sc.cos, sc.sin, 0.0f, -sc.sin, sc.cos);
  return r;
}

Affine43 Affine43::RotationY(float angle) {
  const SinCosValue sc = SinCos(angle);
  Affine43 r;
  SetRows(r, sc.cos, 0.0f, -sc.sin, 0.0f, 1.0f, 0.0f, sc.sin, 0.0f, sc.cos);
  return r;
}

Affine43 Affine43::RotationZ(float angle) {
  const SinCosValue sc = SinCos(angle);
  Affine43 r;
  SetRows(r, sc.cos, sc.sin, 0.0f, -sc.sin, sc.cos, 0.0f, 0.0f, 0.0f, 1.0f);
  return r;
}

Affine43 Affine43::RotationXYZ(float x, float y, float z) {
  const SinCosValue a = AngleOf(x);
  const SinCosValue b = AngleOf(y);
  const SinCosValue c = AngleOf(z);
  const float s1 = a.sin, c1 = a.cos, s2 = b.sin, c2 = b.cos, s3 = c.sin, c3 = c.cos;
  Affine43 r;
  // The product X * Y * Z written out, with 1, 2 and 3 standing for the X, Y and Z angles.
  // Swapping factors changes the result, so keep the terms in step with the single-axis matrices.
  SetRows(r, c2 * c3, c2 * s3, -s2,                                 //
          s1 * s2 * c3 - c1 * s3, s1 * s2 * s3 + c1 * c3, s1 * c2,  //
          c1 * s2 * c3 + s1 * s3, c1 * s2 * s3 - s1 * c3, c1 * c2);
  return r;
}

Affine43 Affine43::RotationZXY(float z, float x, float y) {
  const SinCosValue a = AngleOf(z);
  const SinCosValue b = AngleOf(x);
  const SinCosValue c = AngleOf(y);
  const float s1 = a.sin, c1 = a.cos, s2 = b.sin, c2 = b.cos, s3 = c.sin, c3 = c.cos;
  Affine43 r;
  // Here 1, 2 and 3 stand for Z, X and Y, the order of the parameters.
  SetRows(r, c1 * c3 + s1 * s2 * s3, s1 * c2, c3 * s1 * s2 - c1 * s3,  //
          c1 * s2 * s3 - s1 * c3, c1 * c2, s1 * s3 + c1 * c3 * s2,     //
          c2 * s3, -s2, c2 * c3);
  return r;
}

// The axis is not normalised here. With (2, 0, 0) and half a turn, t is 2 and c is -1, so the
// first element is 2 * 4 - 1 = 7 instead of 1.
Affine43 Affine43::RotationAxis(const Vector3& axis, float angle) {
  const float s = sinf(angle);
  const float c = cosf(angle);
  const float t = 1.0f - c;
  const float x = axis.x, y = axis.y, z = axis.z;
  Affine43 r;
  SetRows(r, t * x * x + c, t * x * y + s * z, t * z * x - s * y,  //
          t * x * y - s * z, t * y * y + c, t * y * z + s * x,     //
          t * z * x + s * y, t * y * z - s * x, t * z * z + c);
  return r;
}

Affine43 Affine43::Translation(float x, float y, float z) {
  Affine43 r;
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Affine43 Affine43::Compose(const Vector3& scale, const Affine43& rotation, const Vector3& translation) {
  Affine43 r;
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int row = 0; row < 3; ++row) {
    // Scaling whole rows stretches along the local axes before the rotation: scale (2, 1, 1) with
    // a quarter turn about Z makes row 0 (0, 2, 0). The translation row of `rotation` is ignored.
    for (int c = 0; c < 3; ++c) r.m[row][c] = rotation.m[row][c] * s[row];
  }
  r.m[3][0] = translation.x;
  r.m[3][1] = translation.y;
  r.m[3][2] = translation.z;
  return r;
}

// Lengths carry no sign, so a mirrored axis (-2, 0, 0) reports 2, and its sign stays in the row
// GetRotation returns.
Vector3 GetScale(const Affine43& m) {
  float len[3];
  for (int r = 0; r < 3; ++r) {
    len[r] = RowLength(m, r);
    if (!isfinite(len[r])) len[r] = 0.0f;
  }
  return Vector3{len[0], len[1], len[2]};
}

Affine43 GetRotation(const Affine43& m) {
  Affine43 r;
  for (int row = 0; row < 3; ++row) {
    // A degenerate row stays 0 rather than becoming a row of NaNs.
    const float len = RowLength(m, row);
    for (int c = 0; c < 3; ++c) r.m[row][c] = len > kMinRowLength ? m.m[row][c] / len : 0.0f;
  }
  r.m[3][0] = 0.0f;
  r.m[3][1] = 0.0f;
  r.m[3][2] = 0.0f;
  return r;
}

void Decompose(const Affine43& m, Vector3& scale, Affine43& rotation, Vector3& translation) {
  // Read before row 3 of `rotation` is cleared, so the translation survives when `rotation` is the
  // same matrix as `m`.
  translation = GetTranslation(m);
  float len[3];
  for (int row = 0; row < 3; ++row) {
    len[row] = RowLength(m, row);
    if (len[row] > kMinRowLength) {
      for (int c = 0; c < 3; ++c) rotation.m[row][c] = m.m[row][c] / len[row];
    }
  }
  // The lengths go out as measured, including those too short to divide by.
  scale = Vector3{len[0], len[1], len[2]};
  rotation.m[3][0] = 0.0f;
  rotation.m[3][1] = 0.0f;
  rotation.m[3][2] = 0.0f;
}

}  // namespace particle
