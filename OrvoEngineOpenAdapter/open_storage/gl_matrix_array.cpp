#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"

#include <math.h>
#include <string.h>

namespace GLMatrixArray {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr size_t kElements = 16;

}  // namespace

void SetIdentity(float* m, size_t offset) {
  float* a = m + offset;
  for (size_t i = 0; i < kElements; ++i) a[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Ortho(float* m, size_t offset, float left, float right, float bottom, float top, float zNear, float zFar) {
  if (left == right || bottom == top || zNear == zFar) return;
  float* a = m + offset;
  for (size_t i = 0; i < kElements; ++i) a[i] = 0.0f;
  a[0] = 2.0f / (right - left);
  a[5] = 2.0f / (top - bottom);
  a[10] = -2.0f / (zFar - zNear);
  a[12] = -(right + left) / (right - left);
  a[13] = -(top + bottom) / (top - bottom);
  a[14] = -(zFar + zNear) / (zFar - zNear);
  a[15] = 1.0f;
}

void Scale(float* m, size_t offset, float x, float y, float z) {
  float* a = m + offset;
  for (int i = 0; i < 4; ++i) {
    a[i] *= x;
    a[4 + i] *= y;
    a[8 + i] *= z;
  }
}

void LookAt(float* m, size_t offset, float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ,
            float upX, float upY, float upZ) {
  float fx = centreX - eyeX;
  float fy = centreY - eyeY;
  float fz = centreZ - eyeZ;
  const float fLength = sqrtf(fx * fx + fy * fy + fz * fz);
  if (!(fLength > 0.0f)) return;
  fx /= fLength;
  fy /= fLength;
  fz /= fLength;
  float sx = fy * upZ - fz * upY;
  float sy = fz * upX - fx * upZ;
  float sz = fx * upY - fy * upX;
  const float sLength = sqrtf(sx * sx + sy * sy + sz * sz);
  if (!(sLength > 0.0f)) return;
  sx /= sLength;
  sy /= sLength;
  sz /= sLength;
  const float ux = sy * fz - sz * fy;
  const float uy = sz * fx - sx * fz;
  const float uz = sx * fy - sy * fx;
  float* a = m + offset;
  for (size_t i = 0; i < kElements; ++i) a[i] = 0.0f;
  a[0] = sx;
  a[4] = sy;
  a[8] = sz;
  a[1] = ux;
  a[5] = uy;
  a[9] = uz;
  a[2] = -fx;
  a[6] = -fy;
  a[10] = -fz;
  a[15] = 1.0f;
  Translate(m, offset, -eyeX, -eyeY, -eyeZ);
}

void Translate(float* m, size_t offset, float x, float y, float z) {
  float* a = m + offset;
  for (int i = 0; i < 4; ++i) a[12 + i] += a[i] * x + a[4 + i] * y + a[8 + i] * z;
}

void Multiply(float* result, size_t resultOffset, const float* lhs, size_t lhsOffset, const float* rhs,
              size_t rhsOffset) {
  float* r = result + resultOffset;
  const float* a = lhs + lhsOffset;
  const float* b = rhs + rhsOffset;
  for (int i = 0; i < 4; ++i) {
    for (int row = 0; row < 4; ++row) {
      r[4 * i + row] =
          a[row] * b[4 * i] + a[4 + row] * b[4 * i + 1] + a[8 + row] * b[4 * i + 2] + a[12 + row] * b[4 * i + 3];
    }
  }
}

void MultiplyVector(float* result, const float* m, const float* v) {
  for (int i = 0; i < 4; ++i) result[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2] + m[12 + i] * v[3];
}

namespace {

// The slots of a rotation about one unit axis: the axis' diagonal slot
// holds 1, the other two diagonal slots the cosine, two slots +-sine and the
// rest of the 3x3 block 0.
struct AxisRotation {
  int one;
  int cosines[2];
  int sine;
  int negativeSine;
  int zeros[4];
};
constexpr AxisRotation kAxisRotations[] = {
    {0, {5, 10}, 6, 9, {1, 2, 4, 8}},  // x
    {5, {0, 10}, 8, 2, {1, 4, 6, 9}},  // y
    {10, {0, 5}, 1, 4, {2, 6, 8, 9}},  // z
};

// 0, 1 or 2 for the unit x, y or z axis; -1 for any other.
int AxisOf(float x, float y, float z) {
  if (x == 1.0f && y == 0.0f && z == 0.0f) return 0;
  if (x == 0.0f && y == 1.0f && z == 0.0f) return 1;
  if (x == 0.0f && y == 0.0f && z == 1.0f) return 2;
  return -1;
}

}  // namespace

void SetRotate(float* m, size_t offset, float angle, float x, float y, float z) {
  float* a = m + offset;
  a[3] = a[7] = a[11] = a[12] = a[13] = a[14] = 0.0f;
  a[15] = 1.0f;
  const float radians = angle * kDegreesToRadians;
  const float s = sinf(radians);
  const float c = cosf(radians);
  const int axis = AxisOf(x, y, z);
  if (axis >= 0) {
    const AxisRotation& r = kAxisRotations[axis];
    a[r.one] = 1.0f;
    a[r.cosines[0]] = a[r.cosines[1]] = c;
    a[r.sine] = s;
    a[r.negativeSine] = -s;
    for (int zero : r.zeros) a[zero] = 0.0f;
  } else {
    const float length = sqrtf(x * x + y * y + z * z);
    if (length != 1.0f) {
      x /= length;
      y /= length;
      z /= length;
    }
    const float n = 1.0f - c;
    a[0] = x * x * n + c;
    a[1] = x * y * n + z * s;
    a[2] = z * x * n - y * s;
    a[4] = x * y * n - z * s;
    a[5] = y * y * n + c;
    a[6] = y * z * n + x * s;
    a[8] = z * x * n + y * s;
    a[9] = y * z * n - x * s;
    a[10] = z * z * n + c;
  }
}

void Rotate(float* m, size_t offset, float angle, float x, float y, float z) {
  float rotation[kElements];
  float product[kElements];
  SetRotate(rotation, 0, angle, x, y, z);
  Multiply(product, 0, m, offset, rotation, 0);
  memcpy(m + offset, product, sizeof(product));
}

void Perspective(float* m, size_t offset, float fovy, float aspect, float zNear, float zFar) {
  float* a = m + offset;
  const float f = 1.0f / tanf(fovy * static_cast<float>(M_PI) / 360.0f);
  const float r = 1.0f / (zNear - zFar);
  memset(a, 0, kElements * sizeof(float));
  a[0] = f / aspect;
  a[5] = f;
  a[10] = (zFar + zNear) * r;
  a[11] = -1.0f;
  a[14] = 2.0f * zFar * zNear * r;
}

void Copy(const float* source, float* destination) { memcpy(destination, source, kElements * sizeof(float)); }

bool Invert(float* inverse, size_t inverseOffset, const float* m, size_t mOffset) {
  const float* a = m + mOffset;
  // Element (row r, column c).
  auto A = [a](int r, int c) { return a[4 * c + r]; };
  // 2 x 2 sub-determinants of the upper and of the lower two rows.
  const float s0 = A(0, 0) * A(1, 1) - A(1, 0) * A(0, 1);
  const float s1 = A(0, 0) * A(1, 2) - A(1, 0) * A(0, 2);
  const float s2 = A(0, 0) * A(1, 3) - A(1, 0) * A(0, 3);
  const float s3 = A(0, 1) * A(1, 2) - A(1, 1) * A(0, 2);
  const float s4 = A(0, 1) * A(1, 3) - A(1, 1) * A(0, 3);
  const float s5 = A(0, 2) * A(1, 3) - A(1, 2) * A(0, 3);
  const float c5 = A(2, 2) * A(3, 3) - A(3, 2) * A(2, 3);
  const float c4 = A(2, 1) * A(3, 3) - A(3, 1) * A(2, 3);
  const float c3 = A(2, 1) * A(3, 2) - A(3, 1) * A(2, 2);
  const float c2 = A(2, 0) * A(3, 3) - A(3, 0) * A(2, 3);
  const float c1 = A(2, 0) * A(3, 2) - A(3, 0) * A(2, 2);
  const float c0 = A(2, 0) * A(3, 1) - A(3, 0) * A(2, 1);
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (det == 0.0f) return false;
  const float k = 1.0f / det;
  float r[kElements];
  auto B = [&r](int row, int c) -> float& { return r[4 * c + row]; };
  B(0, 0) = (A(1, 1) * c5 - A(1, 2) * c4 + A(1, 3) * c3) * k;
  B(0, 1) = (-A(0, 1) * c5 + A(0, 2) * c4 - A(0, 3) * c3) * k;
  B(0, 2) = (A(3, 1) * s5 - A(3, 2) * s4 + A(3, 3) * s3) * k;
  B(0, 3) = (-A(2, 1) * s5 + A(2, 2) * s4 - A(2, 3) * s3) * k;
  B(1, 0) = (-A(1, 0) * c5 + A(1, 2) * c2 - A(1, 3) * c1) * k;
  B(1, 1) = (A(0, 0) * c5 - A(0, 2) * c2 + A(0, 3) * c1) * k;
  B(1, 2) = (-A(3, 0) * s5 + A(3, 2) * s2 - A(3, 3) * s1) * k;
  B(1, 3) = (A(2, 0) * s5 - A(2, 2) * s2 + A(2, 3) * s1) * k;
  B(2, 0) = (A(1, 0) * c4 - A(1, 1) * c2 + A(1, 3) * c0) * k;
  B(2, 1) = (-A(0, 0) * c4 + A(0, 1) * c2 - A(0, 3) * c0) * k;
  B(2, 2) = (A(3, 0) * s4 - A(3, 1) * s2 + A(3, 3) * s0) * k;
  B(2, 3) = (-A(2, 0) * s4 + A(2, 1) * s2 - A(2, 3) * s0) * k;
  B(3, 0) = (-A(1, 0) * c3 + A(1, 1) * c1 - A(1, 2) * c0) * k;
  B(3, 1) = (A(0, 0) * c3 - A(0, 1) * c1 + A(0, 2) * c0) * k;
  B(3, 2) = (-A(3, 0) * s3 + A(3, 1) * s1 - A(3, 2) * s0) * k;
  B(3, 3) = (A(2, 0) * s3 - A(2, 1) * s1 + A(2, 2) * s0) * k;
  memcpy(inverse + inverseOffset, r, sizeof(r));
  return true;
}

void CopyWithoutTranslation(const float* source, float* destination) {
  Copy(source, destination);
  destination[3] = destination[7] = destination[11] = 0.0f;
  destination[12] = destination[13] = destination[14] = 0.0f;
  destination[15] = 1.0f;
}

}  // namespace GLMatrixArray
