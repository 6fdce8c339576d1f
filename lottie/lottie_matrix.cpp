/*
 * Builds up an affine matrix step by step and maps points through it. Translation, scale and
 * rotation each fill a temporary matrix and pass it to preConcat, which does the one
 * multiplication.
 */
#include "lottie/lottie_matrix.h"

#include <math.h>

namespace orvo {
namespace lottie {

void Matrix::set(float na, float nb, float nc, float nd) {
  a = na;
  b = nb;
  c = nc;
  d = nd;
  tx = 0.0f;
  ty = 0.0f;
}

void Matrix::preConcat(const Matrix& o) {
  // All six results are computed before any field changes, since each needs old values; this also
  // lets a matrix be concatenated with itself.
  const float na = a * o.a + c * o.b;
  const float nb = b * o.a + d * o.b;
  const float nc = a * o.c + c * o.d;
  const float nd = b * o.c + d * o.d;
  const float ntx = a * o.tx + c * o.ty + tx;
  const float nty = b * o.tx + d * o.ty + ty;
  a = na;
  b = nb;
  c = nc;
  d = nd;
  tx = ntx;
  ty = nty;
}

// The offset is scaled by earlier steps: after preScale(2, 2), dx 3 adds 6 to tx.
void Matrix::preTranslate(float dx, float dy) {
  Matrix step;
  step.tx = dx;
  step.ty = dy;
  preConcat(step);
}

void Matrix::preScale(float sx, float sy) {
  Matrix step;
  step.a = sx;
  step.d = sy;
  preConcat(step);
}

void Matrix::preRotate(float radians) {
  Matrix step;
  const float cs = cosf(radians);
  const float sn = sinf(radians);
  // A quarter turn maps (1, 0) to (0, 1).
  step.set(cs, sn, -sn, cs);
  preConcat(step);
}

Vector2_f Matrix::mapPoint(float x, float y) const {
  Vector2_f p;
  mapPoint(x, y, &p.x, &p.y);
  return p;
}

void Matrix::mapPoint(float x, float y, float* outX, float* outY) const {
  *outX = a * x + c * y + tx;
  *outY = b * x + d * y + ty;
}

void Matrix::mapPointInverse(float x, float y, float* outX, float* outY) const {
  const float det = a * d - c * b;
  // The negated test also rejects a NaN determinant.
  if (!(fabsf(det) > kSingularDeterminant)) return;
  *outX = (d * x - c * y + c * ty - d * tx) / det;
  *outY = (-b * x + a * y - (a * ty - b * tx)) / det;
}

void Matrix::toMatrix4(float out[16]) const {
  const float m[16] = {a, b, 0.0f, 0.0f, c, d, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, tx, ty, 0.0f, 1.0f};
  for (int i = 0; i < 16; ++i) out[i] = m[i];
}

}  // namespace lottie
}  // namespace orvo
