// Affine 4x3 matrices of effect space. Rows 0..2 are the images of the X, Y
// and Z axes, row 3 is the translation; points are row vectors (p' = p * M).
#pragma once

#include <stdint.h>

namespace particle {

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// A rectangle of texture coordinates; the default covers the whole image.
struct UvRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 1.0f;
  float height = 1.0f;
};

// Sine and cosine by the polynomial the axis rotations use (the angle is
// reduced to [-pi, pi] first).
struct SinCosValue {
  float sin = 0.0f;
  float cos = 1.0f;
};
SinCosValue SinCos(float angle);

struct Affine43 {
  float m[4][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};

  static Affine43 Identity();
  static Affine43 Scaling(float x, float y, float z);
  static Affine43 RotationX(float angle);
  static Affine43 RotationY(float angle);
  static Affine43 RotationZ(float angle);
  // Rotates about X first, then Y, then Z.
  static Affine43 RotationXYZ(float x, float y, float z);
  // Rotates about Z first, then X, then Y.
  static Affine43 RotationZXY(float z, float x, float y);
  // Rotation by `angle` about the unit `axis` (standard library sine/cosine).
  static Affine43 RotationAxis(const Vector3& axis, float angle);
  static Affine43 Translation(float x, float y, float z);
  // rows 0..2 = rotation rows times the scale components; row 3 = translation.
  static Affine43 Compose(const Vector3& scale, const Affine43& rotation, const Vector3& translation);
};

// out = a * b where `out` is neither a nor b: written in place. Inline:
// every particle composes its transform with it each update.
inline void MultiplyInto(Affine43& __restrict out, const Affine43& a, const Affine43& b) {
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 3; ++col) {
      out.m[r][col] = a.m[r][0] * b.m[0][col] + a.m[r][1] * b.m[1][col] + a.m[r][2] * b.m[2][col];
    }
  }
  for (int col = 0; col < 3; ++col) out.m[3][col] += b.m[3][col];
}

// out = a * b as affine maps (apply a, then b); `out` may alias a or b.
inline void Multiply(Affine43& out, const Affine43& a, const Affine43& b) {
  Affine43 c;
  MultiplyInto(c, a, b);
  out = c;
}
// p * m without the translation (a direction), and with it (a point).
inline Vector3 TransformDirection(const Vector3& p, const Affine43& m) {
  return Vector3{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
                 p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
                 p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}
inline Vector3 TransformPoint(const Vector3& p, const Affine43& m) {
  const Vector3 d = TransformDirection(p, m);
  return Vector3{d.x + m.m[3][0], d.y + m.m[3][1], d.z + m.m[3][2]};
}
inline Vector3 GetTranslation(const Affine43& m) { return Vector3{m.m[3][0], m.m[3][1], m.m[3][2]}; }
// Row `r` of `m` (0 to 2 the axes, 3 the translation), and setting it.
inline Vector3 Row(const Affine43& m, int r) { return Vector3{m.m[r][0], m.m[r][1], m.m[r][2]}; }
inline void SetRow(Affine43& m, int r, const Vector3& v) {
  m.m[r][0] = v.x;
  m.m[r][1] = v.y;
  m.m[r][2] = v.z;
}
// The three row lengths; a length that is infinite or not a number is 0.
Vector3 GetScale(const Affine43& m);
// Rows 0..2 divided by their lengths; translation 0.
Affine43 GetRotation(const Affine43& m);
// Splits `m`. A row shorter than the smallest length keeps the caller's
// rotation row.
void Decompose(const Affine43& m, Vector3& scale, Affine43& rotation, Vector3& translation);

}  // namespace particle
