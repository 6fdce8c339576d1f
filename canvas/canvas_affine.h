// 2D affine transforms of the canvas and the small float functions its
// drawing state, paints and colours share.
#pragma once

#include <stdint.h>

namespace canvas_2d {

// A 2x3 affine matrix: (x, y) maps to (a*x + c*y + e, b*x + d*y + f).
struct Affine2D {
  float a = 1.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  float e = 0.0f;
  float f = 0.0f;
};

struct CanvasPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// A determinant whose magnitude is below this has no usable inverse.
inline constexpr double kAffineSingularDeterminant = 1e-6;

void Identity(Affine2D& t);
void Translate(Affine2D& t, float tx, float ty);
void Scale(Affine2D& t, float sx, float sy);
void Rotate(Affine2D& t, float angle);
// t becomes t, then s (s acts after t).
void Multiply(Affine2D& t, const Affine2D& s);
// t becomes s, then t (s acts before t): how the canvas calls apply.
void Premultiply(Affine2D& t, const Affine2D& s);
// False and the identity in `out` for a singular t.
bool Inverse(Affine2D& out, const Affine2D& t);
CanvasPoint TransformPoint(const Affine2D& t, float x, float y);

inline int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t MaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
inline float MinFloat(float a, float b) { return a < b ? a : b; }
inline float MaxFloat(float a, float b) { return a > b ? a : b; }
inline float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
inline float AbsFloat(float x) { return x >= 0.0f ? x : -x; }
// 1 for zero and above, -1 below.
inline float Sign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }
inline float Cross(float dx0, float dy0, float dx1, float dy1) { return dx1 * dy0 - dx0 * dy1; }

}  // namespace canvas_2d
