// Small value types and functions of the render engine: float and double
// vectors, quaternions, 4x4 float matrices in column-major order (element
// index = column * 4 + row), the double-precision axis-aligned box and the
// view frustum.
#pragma once

#include <stdint.h>

namespace vitrel {

struct Vector3d;
struct Matrix4x4f;

struct Mathf {
  static constexpr float kPi = 3.14159265358979323846f;
  // Float tangent.
  static float tan_(float x);
  // Arc sine clamped to the ends: -pi/2 for x <= -1, pi/2 for x >= 1.
  static float asin_(float x);
  // Arc cosine in double precision clamped to the ends: pi for x <= -1, 0
  // for x >= 1.
  static double acos_(double x);
  // True for a finite float (neither NaN nor infinite) that is not
  // subnormal; zero passes.
  static bool isValid(float x);
};

struct Vector2f {
  float x = 0, y = 0;

  // s = x^2 + y^2; when s > 1e-8 divides v by sqrt(s) and returns sqrt(s);
  // otherwise leaves v unchanged and returns s.
  static float Normalize(Vector2f& v);
};

struct Vector3f {
  float x = 0, y = 0, z = 0;

  Vector3f() = default;
  constexpr Vector3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  // The shared constants (0, 0, 1) and (0, 0, 0).
  static const Vector3f& UnitZ();
  static const Vector3f& Zero();
  static Vector3f Cross(const Vector3f& a, const Vector3f& b);
  static float Dot(const Vector3f& a, const Vector3f& b);
  // Normalises v in place when its squared length exceeds 1e-8; returns the
  // length.
  static float Normalize(Vector3f& v);
  // p + offset per coordinate in double precision, rounded to float.
  static Vector3f AddOffset(const Vector3f& p, const Vector3d& offset);
  // m * (p, 1) without the perspective divide (w is dropped).
  static Vector3f TransformAffine(const Vector3f& p, const Matrix4x4f& m);

  Vector3f operator+(const Vector3f& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3f operator-(const Vector3f& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3f operator*(float s) const { return {x * s, y * s, z * s}; }
  Vector3f operator-() const { return {-x, -y, -z}; }
  Vector3f& operator+=(const Vector3f& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vector3f& operator-=(const Vector3f& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Vector3f& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  // True when all three components differ by at most 1e-8.
  static bool Equals(const Vector3f& a, const Vector3f& b);
};

struct Vector3d {
  double x = 0, y = 0, z = 0;

  Vector3d() = default;
  constexpr Vector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  static Vector3d FromFloat(const Vector3f& v) { return {v.x, v.y, v.z}; }

  static Vector3d Cross(const Vector3d& a, const Vector3d& b);
  static double Dot(const Vector3d& a, const Vector3d& b);
  // Normalises v in place when its squared length exceeds 1e-8; returns the
  // length.
  static double Normalize(Vector3d& v);
  // True when every component of a lies within [b - |tolerance|, b + |tolerance|].
  static bool Equals(const Vector3d& a, const Vector3d& b, double tolerance);
  // Equals(v, (0, 0, 0), 1e-4).
  static bool IsZero(const Vector3d& v);

  Vector3d operator+(const Vector3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3d operator-(const Vector3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3d operator*(double s) const { return {x * s, y * s, z * s}; }
};

struct Vector4f {
  float x = 0, y = 0, z = 0, w = 0;

  // True when any component differs by more than 1e-8.
  static bool notEquals(const Vector4f& a, const Vector4f& b);
};

struct Quaterniond {
  double x = 0, y = 0, z = 0, w = 1;

  // Quaternion of the rotation by the angles (radians) about X, Y and Z:
  // the Y rotation applied last, then Z, then X first (q = qY * qZ * qX).
  static Quaterniond FromEuler(double angle_x, double angle_y, double angle_z);
  // Rotation of v by the unit quaternion q.
  static Vector3d Rotate(const Quaterniond& q, const Vector3d& v);
};

struct Quaternionf {
  float x = 0, y = 0, z = 0, w = 1;

  // Quaternion of the rotation whose matrix has the columns X, Y and Z.
  static Quaternionf FromAxes(const Vector3f& axis_x, const Vector3f& axis_y, const Vector3f& axis_z);
  // Rotation of v by the unit quaternion q.
  static Vector3f Rotate(const Quaternionf& q, const Vector3f& v);
};

struct Matrix4x4f {
  float m[16];

  static Matrix4x4f Identity();
  // Identity with (x, y, z) as floats in elements 12, 13, 14.
  static Matrix4x4f Translation(double x, double y, double z);
  // out = b * a (column j of out is b applied to column j of a); single
  // precision with fused multiply-add. `out` may alias a or b.
  static void Multiply(Matrix4x4f& out, const Matrix4x4f& a, const Matrix4x4f& b);
  // The same product as Multiply (out = b * a), for callers that spell
  // both operands out.
  static void MultiplyAlt(Matrix4x4f& out, const Matrix4x4f& a, const Matrix4x4f& b) { Multiply(out, a, b); }
  // out = b * a accumulated in double precision, stored as floats.
  static void MultiplyDouble(Matrix4x4f& out, const Matrix4x4f& a, const double b[16]);
  // Identity when |angle| <= 1e-8; else the rotation about X.
  static Matrix4x4f RotationX(float angle);
  static Matrix4x4f FromDouble(const double d[16]);
  static void MultiplyVector4f(Vector4f& out, const Matrix4x4f& m, const Vector4f& v);
  // Inverse of `in` into `out` (which may alias it). False, leaving `out`
  // unchanged, for a singular matrix.
  static bool Invert(Matrix4x4f& out, const Matrix4x4f& in);
  // Inverse by cofactors in single precision; the all-zero matrix when
  // |determinant| <= 1e-8.
  static Matrix4x4f Inverse(const Matrix4x4f& m);
  // v.x * column 0 + v.y * column 1 + v.z * column 2 + v.w * column 3 of m
  // (m * v), with fused multiply-adds.
  static Vector4f TransformVector4(const float v[4], const Matrix4x4f& m);
  // The process-wide all-zero matrix.
  static const Matrix4x4f& Zero();
  // Identity when |angle| <= 1e-8; else the rotation about Z (radians).
  static Matrix4x4f RotationZ(float angle);
  // m * (p, 1) divided by the resulting w; (-1000, -1000, -1000) when
  // |w| <= 1e-13.
  static Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p);
  // View matrices: rows S, U, F and translation (-S.eye, -U.eye, -F.eye).
  // Left-handed: F = normalize(target - eye); right-handed:
  // F = normalize(eye - target); S = normalize(up x F); U = F x S.
  static void LookAtLH(Matrix4x4f& out, const Vector3f& eye, const Vector3f& target, const Vector3f& up);
  static void LookAtRH(Matrix4x4f& out, const Vector3f& eye, const Vector3f& target, const Vector3f& up);
  // Off-centre perspective projections with depth mapped to [0, 1].
  static void PerspectiveOffCenterLH(Matrix4x4f& out, float l, float r, float b, float t, float n, float f);
  static void PerspectiveOffCenterRH(Matrix4x4f& out, float l, float r, float b, float t, float n, float f);
};

// Axis-aligned box in double precision. A new box is empty (minimum
// +FLT_MAX, maximum -FLT_MAX), so the first expansion makes it that point or
// box.
struct AABBox3d {
  Vector3d minimum;
  Vector3d maximum;

  AABBox3d();
  AABBox3d(const Vector3d& mn, const Vector3d& mx) : minimum(mn), maximum(mx) {}

  void ExpandByBox(const AABBox3d& other);
  void ExpandByPoint(const Vector3d& p);
  Vector3d GetCenter() const;
};

// View frustum: six planes (a, b, c, d), a point p is inside a plane when
// a p.x + b p.y + c p.z + d >= 0, in the order right, left, top, bottom,
// far, near; and per plane the box corner farthest along its normal (bit 0
// x, bit 1 y, bit 2 z set when the maximum is taken).
struct Frustum {
  double planes[6][4] = {};
  uint8_t corners[6] = {};

  // Planes of a view-projection matrix: the fourth row minus and plus each of
  // the first three rows, normalised.
  void FromMatrix(const Matrix4x4f& view_proj);
  // Planes of a camera-local view-projection matrix moved to world
  // coordinates (local = world - origin).
  void FromWorld(const Matrix4x4f& view_proj, const Vector3d& origin);
  void CopyFrom(const Frustum& other);
};

}  // namespace vitrel
