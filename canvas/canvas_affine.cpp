/*
 * Builds, composes, inverts and applies the canvas's 2D matrices. The setters replace the whole
 * matrix; Multiply and Premultiply do the composing, and both finish the product in a local before
 * writing t, so s may be the same object as t.
 */
#include "canvas/canvas_affine.h"

#include <math.h>

namespace canvas_2d {

void Identity(Affine2D& t) { t = Affine2D{}; }

void Translate(Affine2D& t, float tx, float ty) { t = Affine2D{1.0f, 0.0f, 0.0f, 1.0f, tx, ty}; }

void Scale(Affine2D& t, float sx, float sy) { t = Affine2D{sx, 0.0f, 0.0f, sy, 0.0f, 0.0f}; }

void Rotate(Affine2D& t, float angle) {
  // The angle is in radians; a quarter turn takes (1, 0) to (0, 1).
  const float s = sinf(angle);
  const float c = cosf(angle);
  t = Affine2D{c, s, -s, c, 0.0f, 0.0f};
}

void Multiply(Affine2D& t, const Affine2D& s) {
  const float a = t.a * s.a + t.b * s.c;
  const float b = t.a * s.b + t.b * s.d;
  const float c = t.c * s.a + t.d * s.c;
  const float d = t.c * s.b + t.d * s.d;
  // The old translation passes through s as well: translating by 10 and then scaling by 2 gives e
  // = 10 * 2 + 0 = 20.
  const float e = t.e * s.a + t.f * s.c + s.e;
  const float f = t.e * s.b + t.f * s.d + s.f;
  t = Affine2D{a, b, c, d, e, f};
}

void Premultiply(Affine2D& t, const Affine2D& s) {
  Affine2D product = s;
  Multiply(product, t);
  t = product;
}

bool Inverse(Affine2D& out, const Affine2D& t) {
  const double det = static_cast<double>(t.a) * t.d - static_cast<double>(t.c) * t.b;
  // Rejected before the division below: a uniform scale of 0.0005, for example, has determinant
  // 2.5e-7.
  if (det > -kAffineSingularDeterminant && det < kAffineSingularDeterminant) {
    Identity(out);
    return false;
  }
  const double inv = 1.0 / det;
  // Computed into locals first: `out` may be `t`.
  const Affine2D r{static_cast<float>(t.d * inv),
                   static_cast<float>(-t.b * inv),
                   static_cast<float>(-t.c * inv),
                   static_cast<float>(t.a * inv),
                   static_cast<float>((static_cast<double>(t.c) * t.f - static_cast<double>(t.d) * t.e) * inv),
                   static_cast<float>((static_cast<double>(t.b) * t.e - static_cast<double>(t.a) * t.f) * inv)};
  out = r;
  return true;
}

CanvasPoint TransformPoint(const Affine2D& t, float x, float y) {
  return CanvasPoint{t.a * x + t.c * y + t.e, t.b * x + t.d * y + t.f};
}

}  // namespace canvas_2d
