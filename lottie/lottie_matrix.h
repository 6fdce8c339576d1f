// The 2D affine matrix of every Lottie drawing step and the point type it
// maps. A point (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty); a new step
// applies to points before the steps already in the matrix (this * step).
#pragma once

namespace orvo {
namespace lottie {

inline constexpr float kLottieDegreesToRadians = 0.017453292519943f;

struct Vector2_f {
  float x = 0.0f;
  float y = 0.0f;
};

class Matrix {
 public:
  // Below this the determinant counts as zero: no inverse.
  static constexpr float kSingularDeterminant = 1e-8f;

  float a = 1.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  float tx = 0.0f;
  float ty = 0.0f;

  void reset() { *this = Matrix(); }
  void set(float na, float nb, float nc, float nd);
  void preConcat(const Matrix& other);
  void preTranslate(float dx, float dy);
  void preScale(float sx, float sy);
  void preRotate(float radians);
  Vector2_f mapPoint(float x, float y) const;
  void mapPoint(float x, float y, float* outX, float* outY) const;
  // Leaves the outputs as they are when the matrix has no inverse.
  void mapPointInverse(float x, float y, float* outX, float* outY) const;
  // Column-major 4x4.
  void toMatrix4(float out[16]) const;
};

}  // namespace lottie
}  // namespace orvo
