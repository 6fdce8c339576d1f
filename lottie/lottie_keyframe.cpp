/*
 * The Bezier easing samples its curve once at construction, then answers each lookup by a binary
 * search on x and a linear blend between two neighbouring samples.
 */
#include "lottie/lottie_keyframe.h"

namespace orvo {
namespace lottie {

namespace {

float CubicBezier(float p1, float p2, float t) {
  const float u = 1.0f - t;
  return 3.0f * t * u * u * p1 + 3.0f * t * t * u * p2 + t * t * t;
}

}  // namespace

BezierInterpolator::BezierInterpolator(Vector2_f c1, Vector2_f c2) {
  for (int n = 0; n < kSamples; ++n) {
    const float t = static_cast<float>(n) / static_cast<float>(kSamples - 1);
    m_samples[n].x = CubicBezier(c1.x, c2.x, t);
    m_samples[n].y = CubicBezier(c1.y, c2.y, t);
  }
}

float BezierInterpolator::getInterpolation(float x) const {
  // Written negated so that NaN also gives 0.
  if (!(x > 0.0f)) return 0.0f;
  if (x >= 1.0f) return 1.0f;
  int lo = 0;
  int hi = kSamples - 1;
  // Throughout, x is at or past sample lo and before sample hi.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (x < m_samples[mid].x) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  const float dx = m_samples[hi].x - m_samples[lo].x;
  // A nearly vertical step would divide by almost zero.
  if (fabsf(dx) <= kKeyframeEpsilon) return m_samples[lo].y;
  return m_samples[lo].y + (x - m_samples[lo].x) / dx * (m_samples[hi].y - m_samples[lo].y);
}

}  // namespace lottie
}  // namespace orvo
