/*
 * Implements the scalar, vector, quaternion, matrix, box and frustum arithmetic that the camera
 * poses build on. Matrices are column-major and act on column vectors, with the translation in
 * elements 12 to 14. Float and double vectors run through shared templates, so a change there
 * reaches both precisions. Quaternion rotation expects unit quaternions and does not normalise
 * them. Degenerate input is mostly answered by a fixed value or an unchanged argument, so callers
 * have to know each function's convention.
 */
#include "render/math/math.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <cmath>

namespace vitrel {

// ---------------------------------------------------------------------------
// Scalars and vectors

float Mathf::tan_(float x) { return tanf(x); }

// Arguments that rounding has pushed just past 1 or -1 are clamped, where asinf would give NaN.
// The negated comparison also catches NaN, which returns -pi/2.
float Mathf::asin_(float x) {
  if (!(x > -1.0f)) return -kPi / 2;
  if (x >= 1.0f) return kPi / 2;
  return asinf(x);
}

namespace {
constexpr double kPiDouble = 3.14159265358979323846;

// The float and double vectors share their arithmetic; each instantiation
// keeps its own precision (std::sqrt picks the float or double routine).
template <class V>
V CrossOf(const V& a, const V& b) {
  // The cross product is right-handed: X cross Y is Z. All three components are computed before
  // the result is handed back, so a caller may assign it to one of the operands.
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Scales v to unit length unless it is (nearly) zero; returns the length.
template <class V, class S>
S NormalizeInPlace(V& v, S minSquare) {
  const S s = V::Dot(v, v);
  const S len = std::sqrt(s);
  // The limit applies to the squared length, so 1e-8 stands for a length of 1e-4. A shorter vector
  // keeps its components, and the returned length lets the caller notice that.
  if (s > minSquare) {
    v.x /= len;
    v.y /= len;
    v.z /= len;
  }
  return len;
}

// v rotated by the unit quaternion q.
template <class Q, class V>
V RotateByQuaternion(const Q& q, const V& v) {
  // Uses v + w * t + u cross t with t = 2 * (u cross v), which avoids building a matrix. A quarter
  // turn about Z, q = (0, 0, 0.7071, 0.7071), on v = (1, 0, 0) gives t = (0, 1.4142, 0); the two
  // added terms are (0, 1, 0) and (-1, 0, 0), so the result is (0, 1, 0). A q that is not of unit
  // length distorts the vector.
  V u(q.x, q.y, q.z);
  V t = V::Cross(u, v) * static_cast<decltype(q.w)>(2);
  return v + t * q.w + V::Cross(u, t);
}
}  // namespace

// Clamped like asin_; here NaN ends up with the values at or below -1 and returns pi.
double Mathf::acos_(double x) {
  if (!(x > -1.0)) return kPiDouble;
  if (x >= 1.0) return 0.0;
  return acos(x);
}

// Zero passes, but subnormal numbers are refused along with infinities and NaN.
bool Mathf::isValid(float x) {
  const int kind = fpclassify(x);
  return kind == FP_NORMAL || kind == FP_ZERO;
}

// Unlike the three-component version, a vector too short to scale returns its squared length:
// (0.00005, 0) stays as it is and gives 2.5e-9.
float Vector2f::Normalize(Vector2f& v) {
  float s = v.x * v.x + v.y * v.y;
  if (s > 1e-8f) {
    float len = sqrtf(s);
    v.x /= len;
    v.y /= len;
    return len;
  }
  return s;
}

const Vector3f& Vector3f::UnitZ() {
  // Built on the first call, so static initialisers elsewhere can use the reference regardless of
  // their order.
  static const Vector3f kUnitZ(0, 0, 1);
  return kUnitZ;
}

const Vector3f& Vector3f::Zero() {
  static const Vector3f kZero(0, 0, 0);
  return kZero;
}

Vector3f Vector3f::Cross(const Vector3f& a, const Vector3f& b) { return CrossOf(a, b); }

float Vector3f::Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool Vector3f::Equals(const Vector3f& a, const Vector3f& b) {
  constexpr float kEqualTolerance = 1e-8f;
  // For components above 0.125 neighbouring floats differ by more than the tolerance, so this is
  // exact equality there; the tolerance matters only for small values. A NaN component makes the
  // result false.
  return fabsf(a.x - b.x) <= kEqualTolerance && fabsf(a.y - b.y) <= kEqualTolerance &&
         fabsf(a.z - b.z) <= kEqualTolerance;
}

float Vector3f::Normalize(Vector3f& v) { return NormalizeInPlace(v, 1e-8f); }

Vector3f Vector3f::AddOffset(const Vector3f& p, const Vector3d& offset) {
  // The offset is double, so each sum is formed in double and rounded to float once.
  return {static_cast<float>(p.x + offset.x), static_cast<float>(p.y + offset.y), static_cast<float>(p.z + offset.z)};
}

Vector3d Vector3d::Cross(const Vector3d& a, const Vector3d& b) { return CrossOf(a, b); }

double Vector3d::Dot(const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double Vector3d::Normalize(Vector3d& v) { return NormalizeInPlace(v, 1e-8); }

bool Vector3d::Equals(const Vector3d& a, const Vector3d& b, double tolerance) {
  // The sign of the tolerance is ignored and the bounds are inclusive, so a tolerance of 0 asks
  // for exact equality.
  const double t = fabs(tolerance);
  return a.x >= b.x - t && a.x <= b.x + t && a.y >= b.y - t && a.y <= b.y + t && a.z >= b.z - t && a.z <= b.z + t;
}

bool Vector3d::IsZero(const Vector3d& v) {
  constexpr double kZeroTolerance = 1e-4;
  return Equals(v, Vector3d(0.0, 0.0, 0.0), kZeroTolerance);
}

bool Vector4f::notEquals(const Vector4f& a, const Vector4f& b) {
  return fabsf(a.x - b.x) > 1e-8f || fabsf(a.y - b.y) > 1e-8f || fabsf(a.z - b.z) > 1e-8f || fabsf(a.w - b.w) > 1e-8f;
}

// ---------------------------------------------------------------------------
// Quaternions

Quaterniond Quaterniond::FromEuler(double angle_x, double angle_y, double angle_z) {
  // Heading about Y, attitude about Z, bank about X.
  double c1 = cos(angle_y / 2), s1 = sin(angle_y / 2);
  // Half angles are used because a quaternion holds the sine and cosine of half its turn. The
  // products below multiply out heading * attitude * bank, so a rotated vector is turned about X
  // first, then Z, then Y. AnglesFromQuaternion in the camera pose relies on this order. The
  // result has unit length up to rounding, as Rotate needs.
  double c2 = cos(angle_z / 2), s2 = sin(angle_z / 2);
  double c3 = cos(angle_x / 2), s3 = sin(angle_x / 2);
  Quaterniond q;
  q.w = c1 * c2 * c3 - s1 * s2 * s3;
  q.x = s1 * s2 * c3 + c1 * c2 * s3;
  q.y = s1 * c2 * c3 + c1 * s2 * s3;
  q.z = c1 * s2 * c3 - s1 * c2 * s3;
  return q;
}

Vector3d Quaterniond::Rotate(const Quaterniond& q, const Vector3d& v) { return RotateByQuaternion(q, v); }

// Recovers the quaternion of a rotation whose axes are perpendicular unit vectors. Each branch
// takes a square root for one component and divides by it to get the others, so the branch is
// chosen to keep that divisor well away from zero.
Quaternionf Quaternionf::FromAxes(const Vector3f& ax, const Vector3f& ay, const Vector3f& az) {
  // Rotation matrix with the axes as columns: m[row][col].
  float m00 = ax.x, m10 = ax.y, m20 = ax.z;
  float m01 = ay.x, m11 = ay.y, m21 = ay.z;
  float m02 = az.x, m12 = az.y, m22 = az.z;
  Quaternionf q;
  float trace = m00 + m11 + m22;
  // The trace equals 4 * w * w - 1, so a positive trace means w is above 0.5. For the unit axes
  // the trace is 3, s is 0.25 and w is 1.
  if (trace > 0) {
    float s = 0.5f / sqrtf(trace + 1.0f);
    q.w = 0.25f / s;
    q.x = (m21 - m12) * s;
    q.y = (m02 - m20) * s;
    q.z = (m10 - m01) * s;
  } else if (m00 > m11 && m00 > m22) {
    // Here s is four times x. A half turn about X has the diagonal (1, -1, -1): the trace is -1, s
    // is 2 * sqrt(4) = 4, x is 1 and w is 0. The next two branches do the same for y and z.
    float s = 2.0f * sqrtf(1.0f + m00 - m11 - m22);
    q.w = (m21 - m12) / s;
    q.x = 0.25f * s;
    q.y = (m01 + m10) / s;
    q.z = (m02 + m20) / s;
  } else if (m11 > m22) {
    float s = 2.0f * sqrtf(1.0f + m11 - m00 - m22);
    q.w = (m02 - m20) / s;
    q.x = (m01 + m10) / s;
    q.y = 0.25f * s;
    q.z = (m12 + m21) / s;
  } else {
    float s = 2.0f * sqrtf(1.0f + m22 - m00 - m11);
    q.w = (m10 - m01) / s;
    q.x = (m02 + m20) / s;
    q.y = (m12 + m21) / s;
    q.z = 0.25f * s;
  }
  return q;
}

Vector3f Quaternionf::Rotate(const Quaternionf& q, const Vector3f& v) { return RotateByQuaternion(q, v); }

// ---------------------------------------------------------------------------
// Matrices

Matrix4x4f Matrix4x4f::Identity() {
  Matrix4x4f r;
  memset(r.m, 0, sizeof r.m);
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

Matrix4x4f Matrix4x4f::Translation(double x, double y, double z) {
  Matrix4x4f r = Identity();
  r.m[12] = static_cast<float>(x);
  r.m[13] = static_cast<float>(y);
  r.m[14] = static_cast<float>(z);
  return r;
}

void Matrix4x4f::Multiply(Matrix4x4f& out, const Matrix4x4f& a, const Matrix4x4f& b) {
  // The product is b times a, so a acts on a point first and b second. With a = Translation(1, 0,
  // 0) and b a quarter turn about Z, the point (0, 0, 0) goes to (1, 0, 0) and then to (0, 1, 0).
  // The local r lets out be the same object as a or b.
  Matrix4x4f r;
  for (int col = 0; col < 4; ++col) {
    const float* ac = &a.m[col * 4];
    for (int row = 0; row < 4; ++row) {
      float sum = b.m[row] * ac[0];
      // Each fused step rounds once, so replacing it by a plain product and sum can change the
      // last bits.
      sum = fmaf(b.m[4 + row], ac[1], sum);
      sum = fmaf(b.m[8 + row], ac[2], sum);
      sum = fmaf(b.m[12 + row], ac[3], sum);
      r.m[col * 4 + row] = sum;
    }
  }
  out = r;
}

void Matrix4x4f::MultiplyDouble(Matrix4x4f& out, const Matrix4x4f& a, const double b[16]) {
  Matrix4x4f r;
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      // Same order as Multiply, but the sum stays in double until the end. Large translations that
      // nearly cancel keep the small difference a float sum would lose.
      for (int k = 0; k < 4; ++k) sum += b[k * 4 + row] * static_cast<double>(a.m[col * 4 + k]);
      r.m[col * 4 + row] = static_cast<float>(sum);
    }
  }
  out = r;
}

namespace {

// The rotation by `angle` in the plane of axes a and b (column-major:
// column a gets (cos, sin), column b gets (-sin, cos)).
Matrix4x4f AxisRotation(float angle, int a, int b) {
  Matrix4x4f r = Matrix4x4f::Identity();
  // Angles this small return the exact identity without calling the trigonometric functions.
  if (fabsf(angle) <= 1e-8f) return r;
  float c = cosf(angle), s = sinf(angle);
  r.m[a * 4 + a] = c;
  r.m[a * 4 + b] = s;
  r.m[b * 4 + a] = -s;
  r.m[b * 4 + b] = c;
  return r;
}

}  // namespace

// A positive angle turns Y towards Z.
Matrix4x4f Matrix4x4f::RotationX(float angle) { return AxisRotation(angle, 1, 2); }

// A positive angle turns X towards Y.
Matrix4x4f Matrix4x4f::RotationZ(float angle) { return AxisRotation(angle, 0, 1); }

const Matrix4x4f& Matrix4x4f::Zero() {
  static const Matrix4x4f kZero = {};
  return kZero;
}

Matrix4x4f Matrix4x4f::Inverse(const Matrix4x4f& in) {
  // Inverts by cofactors: the determinant and every element are combined from twelve shared 2x2
  // minors, all in float. A matrix that cannot be inverted is reported by an all-zero result, so
  // callers must test for that.
  const float* a = in.m;
  // 2x2 minors of the first two and of the last two groups of four.
  const float s0 = a[0] * a[5] - a[4] * a[1];
  const float s1 = a[0] * a[6] - a[4] * a[2];
  const float s2 = a[0] * a[7] - a[4] * a[3];
  const float s3 = a[1] * a[6] - a[5] * a[2];
  const float s4 = a[1] * a[7] - a[5] * a[3];
  const float s5 = a[2] * a[7] - a[6] * a[3];
  const float c5 = a[10] * a[15] - a[14] * a[11];
  const float c4 = a[9] * a[15] - a[13] * a[11];
  const float c3 = a[9] * a[14] - a[13] * a[10];
  const float c2 = a[8] * a[15] - a[12] * a[11];
  const float c1 = a[8] * a[14] - a[12] * a[10];
  const float c0 = a[8] * a[13] - a[12] * a[9];
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // The negated test also turns a NaN determinant away.
  if (!(fabsf(det) > 1e-8f)) return Zero();
  // The limit on the determinant is absolute, not relative to the matrix size. A uniform scale of
  // 0.001 has a determinant of 1e-9 and already yields Zero, whereas Invert accepts it.
  const float k = 1.0f / det;
  Matrix4x4f r;
  // Entries of the first two groups pair with the c minors, and entries of the last two with the s
  // minors.
  r.m[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * k;
  r.m[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * k;
  r.m[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * k;
  r.m[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * k;
  r.m[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * k;
  r.m[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * k;
  r.m[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * k;
  r.m[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * k;
  r.m[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * k;
  r.m[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * k;
  r.m[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * k;
  r.m[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * k;
  r.m[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * k;
  r.m[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * k;
  r.m[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * k;
  r.m[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * k;
  return r;
}

Vector4f Matrix4x4f::TransformVector4(const float v[4], const Matrix4x4f& m) {
  // Written as products and sums so that the compiler contracts them into
  // fused multiply-adds where the target has them (fmaf would be a library
  // routine on targets without).
  const float* c = m.m;
  // Computes m times v with v as a column, so v[3] decides how much of the translation applies: 1
  // for a point, 0 for a direction.
  Vector4f r;
  r.x = v[0] * c[0] + v[1] * c[4] + v[2] * c[8] + v[3] * c[12];
  r.y = v[0] * c[1] + v[1] * c[5] + v[2] * c[9] + v[3] * c[13];
  r.z = v[0] * c[2] + v[1] * c[6] + v[2] * c[10] + v[3] * c[14];
  r.w = v[0] * c[3] + v[1] * c[7] + v[2] * c[11] + v[3] * c[15];
  return r;
}

Matrix4x4f Matrix4x4f::FromDouble(const double d[16]) {
  Matrix4x4f r;
  // Large values lose digits here: 16777217 becomes 16777216.
  for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(d[i]);
  return r;
}

Vector3f Vector3f::TransformAffine(const Vector3f& p, const Matrix4x4f& m) {
  // Takes w as 1 and ignores the bottom row, so this suits matrices without perspective;
  // ProjectPoint does the divide.
  return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12], m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
          m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]};
}

void Matrix4x4f::MultiplyVector4f(Vector4f& out, const Matrix4x4f& m, const Vector4f& v) {
  // The input is copied before out is written, so out may be v itself.
  const float in[4] = {v.x, v.y, v.z, v.w};
  out = TransformVector4(in, m);
}

bool Matrix4x4f::Invert(Matrix4x4f& out, const Matrix4x4f& in) {
  double a[16];
  // The copy widens the elements to double and lets out be the same matrix as in.
  for (int i = 0; i < 16; ++i) a[i] = in.m[i];
  double inv[16];
  // The sixteen values are signed 3x3 cofactors, already in transposed position, so they need just
  // the division by the determinant.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] -
           a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] +
           a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] -
           a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] +
            a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
            a[8] * a[2] * a[5];
  // Expands along the first group of four and reuses the cofactors computed above.
  double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Only an exact zero or a non-finite determinant is refused, and out is left untouched then.
  // Callers must check the return value before they use out.
  if (det == 0.0 || !isfinite(det)) return false;
  double inv_det = 1.0 / det;
  for (int i = 0; i < 16; ++i) out.m[i] = static_cast<float>(inv[i] * inv_det);
  return true;
}

Vector3f Matrix4x4f::ProjectPoint(const Matrix4x4f& m, const Vector3f& p) {
  float x = m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12];
  float y = m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13];
  float z = m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14];
  float w = m.m[3] * p.x + m.m[7] * p.y + m.m[11] * p.z + m.m[15];
  // A point on the plane w = 0 has no finite projection and gets the marker (-1000, -1000, -1000).
  // A negative w is still divided, so points behind the viewer also return coordinates.
  if (fabs(w) <= 1e-13) return Vector3f(-1000.0f, -1000.0f, -1000.0f);
  return Vector3f(x / w, y / w, z / w);
}

namespace {

// Writes the rows s, u, f of the view rotation; f is passed by value because it is normalised in
// place. The vector up need not be perpendicular or of unit length, but it must not be parallel to
// f, or s and u collapse to zero.
void MathLookAt(Matrix4x4f& out, const Vector3f& eye, const Vector3f& up, Vector3f f) {
  Vector3f::Normalize(f);
  Vector3f s = Vector3f::Cross(up, f);
  Vector3f::Normalize(s);
  Vector3f u = Vector3f::Cross(f, s);
  float* m = out.m;
  m[0] = s.x;
  m[4] = s.y;
  m[8] = s.z;
  // Minus the dot products with the eye move the eye to the view origin.
  m[12] = -Vector3f::Dot(s, eye);
  m[1] = u.x;
  m[5] = u.y;
  m[9] = u.z;
  m[13] = -Vector3f::Dot(u, eye);
  m[2] = f.x;
  m[6] = f.y;
  m[10] = f.z;
  m[14] = -Vector3f::Dot(f, eye);
  m[3] = m[7] = m[11] = 0.0f;
  m[15] = 1.0f;
}

}  // namespace

void Matrix4x4f::LookAtLH(Matrix4x4f& out, const Vector3f& eye, const Vector3f& target, const Vector3f& up) {
  // With f pointing to the target, things ahead get a positive view z.
  MathLookAt(out, eye, up, target - eye);
}

void Matrix4x4f::LookAtRH(Matrix4x4f& out, const Vector3f& eye, const Vector3f& target, const Vector3f& up) {
  // With f pointing away from the target, things ahead get a negative view z. Eye (0, 0, 5),
  // target (0, 0, 0) and up (0, 1, 0) give f = (0, 0, 1) and m[14] = -5, so the target lands at z
  // = -5.
  MathLookAt(out, eye, up, eye - target);
}

namespace {

// The off-centre perspective looking down +z (forward = 1, left-handed) or
// -z (forward = -1, right-handed); negating a quotient is exact, so both
// hands give the same bits as their own formulas.
void PerspectiveOffCenter(Matrix4x4f& out, float l, float r, float b, float t, float n, float f, float forward) {
  memset(out.m, 0, sizeof out.m);
  out.m[0] = 2 * n / (r - l);
  out.m[5] = 2 * n / (t - b);
  // These two terms shift an off-centre window to the middle and are zero when l = -r and b = -t.
  out.m[8] = -forward * ((l + r) / (r - l));
  out.m[9] = -forward * ((t + b) / (t - b));
  // Depth runs from 0 at the near plane to 1 at the far one. Left-handed with n = 1 and f = 3,
  // m[10] is 1.5 and m[14] is -1.5: z = 1 gives 0, and z = 3 gives 3 / 3 = 1. n and f must differ.
  out.m[10] = forward * (f / (f - n));
  // Makes w the distance ahead of the camera, positive for either hand.
  out.m[11] = forward;
  out.m[14] = -n * f / (f - n);
}

}  // namespace

void Matrix4x4f::PerspectiveOffCenterLH(Matrix4x4f& out, float l, float r, float b, float t, float n, float f) {
  PerspectiveOffCenter(out, l, r, b, t, n, f, 1.0f);
}

void Matrix4x4f::PerspectiveOffCenterRH(Matrix4x4f& out, float l, float r, float b, float t, float n, float f) {
  PerspectiveOffCenter(out, l, r, b, t, n, f, -1.0f);
}

// ---------------------------------------------------------------------------
// Box

AABBox3d::AABBox3d() : minimum(FLT_MAX, FLT_MAX, FLT_MAX), maximum(-FLT_MAX, -FLT_MAX, -FLT_MAX) {}

void AABBox3d::ExpandByBox(const AABBox3d& o) {
  // A default box has its minimum at FLT_MAX and its maximum at -FLT_MAX, so expanding it by a box
  // with coordinates inside that range simply takes over that box.
  minimum = Vector3d(fmin(minimum.x, o.minimum.x), fmin(minimum.y, o.minimum.y), fmin(minimum.z, o.minimum.z));
  maximum = Vector3d(fmax(maximum.x, o.maximum.x), fmax(maximum.y, o.maximum.y), fmax(maximum.z, o.maximum.z));
}

void AABBox3d::ExpandByPoint(const Vector3d& p) { ExpandByBox(AABBox3d(p, p)); }

Vector3d AABBox3d::GetCenter() const {
  // A box that was never expanded gives (0, 0, 0), because its two extremes cancel.
  return Vector3d((minimum.x + maximum.x) / 2, (minimum.y + maximum.y) / 2, (minimum.z + maximum.z) / 2);
}

// ---------------------------------------------------------------------------
// Frustum

void Frustum::FromMatrix(const Matrix4x4f& vp) {
  const float* m = vp.m;
  // Row r of a column-major matrix: m[r], m[4 + r], m[8 + r], m[12 + r].
  for (int i = 0; i < 6; ++i) {
    // The planes come in pairs for x, y and z: even ones stand for w - row >= 0, odd ones for w +
    // row >= 0. Points inside are therefore on the non-negative side of all six.
    int row = i / 2;
    double sign = (i % 2 == 0) ? -1.0 : 1.0;
    double* p = planes[i];
    for (int k = 0; k < 4; ++k) p[k] = static_cast<double>(m[k * 4 + 3]) + sign * static_cast<double>(m[k * 4 + row]);
    double len = sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // After the division p[0..2] is a unit normal and the plane equation gives a signed distance.
    // A zero normal is kept as it is to avoid dividing by zero.
    if (len > 0) {
      for (int k = 0; k < 4; ++k) p[k] /= len;
    }
    // Records the signs of the normal as bits 1, 2 and 4, zero counting as positive: (0.6, -0.8,
    // 0) gives 1 + 4 = 5.
    corners[i] = static_cast<uint8_t>((p[0] >= 0 ? 1 : 0) | (p[1] >= 0 ? 2 : 0) | (p[2] >= 0 ? 4 : 0));
  }
}

void Frustum::FromWorld(const Matrix4x4f& vp, const Vector3d& origin) {
  FromMatrix(vp);
  // The matrix takes points relative to origin, and moving the planes lets world points be tested
  // directly. Plane (1, 0, 0, 5) with origin (100, 0, 0) gets p[3] = -95, so world x = 100 still
  // yields 5. The normals do not change, so corners stays valid.
  for (auto& p : planes) p[3] -= p[0] * origin.x + p[1] * origin.y + p[2] * origin.z;
}

void Frustum::CopyFrom(const Frustum& other) {
  memcpy(planes, other.planes, sizeof planes);
  memcpy(corners, other.corners, sizeof corners);
}

}  // namespace vitrel
