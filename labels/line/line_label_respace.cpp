#include "labels/line/line_label_respace.h"

#include <math.h>

#include <algorithm>
#include <vector>

namespace veld {

namespace {

constexpr double kRespaceDegToRad = 3.14159265358979323846 / 180.0;

// Places `p` `distance` from `from` in the direction the line ran from
// `was` to `to` before any point moved (the depth by the same factor);
// false without a direction. Going by the line's own direction keeps the
// glyphs in their order: a neighbour pushed outwards past a point's old
// place does not turn the point back over it.
bool MoveAlong(const vitrel::Vector3f& from, const vitrel::Vector3f& was, const vitrel::Vector3f& to,
               vitrel::Vector3f* p, float distance) {
  const float dx = to.x - was.x;
  const float dy = to.y - was.y;
  const float length = sqrtf(dx * dx + dy * dy);
  if (!(length > kRespaceMinDistance)) return false;
  const float f = distance / length;
  p->x = from.x + dx * f;
  p->y = from.y + dy * f;
  p->z = from.z + (to.z - was.z) * f;
  return true;
}

}  // namespace

float RespaceLimitRow(const PerspectiveRespaceView& view) {
  return view.tilted ? view.horizonRow * kRespaceHorizonFactor : kRespaceNoHorizon;
}

bool PerspectiveSpacingFactor(const PerspectiveRespaceView& view, float y, float* k) {
  if (k == nullptr) return false;
  const double c = cos(static_cast<double>(kRespaceElevationShare) * view.elevationDegrees * kRespaceDegToRad);
  if (!(fabs(c) > 0.0) || !(view.rowScale > 0.0f) || !(view.viewportHeight > 0.0f)) return false;
  const double inv = 1.0 / c;
  const double value = inv + (static_cast<double>(view.controlViewportHeight) - y) *
                                 ((1.0 / view.rowScale) * (1.0 - inv)) / view.viewportHeight;
  if (!(value >= kRespaceMinFactor)) return false;
  *k = static_cast<float>(
      std::min(std::max(value, static_cast<double>(kRespaceFactorLow)), static_cast<double>(kRespaceFactorHigh)));
  return true;
}

vitrel::Vector3f RespaceMiddle(const std::vector<vitrel::Vector3f>& points) {
  const size_t n = points.size();
  if (n == 0) return vitrel::Vector3f(0.0f, 0.0f, 0.0f);
  if (n % 2 == 1) return points[n / 2];
  const vitrel::Vector3f& a = points[n / 2 - 1];
  const vitrel::Vector3f& b = points[n / 2];
  return vitrel::Vector3f((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f);
}

bool RespacePoints(std::vector<vitrel::Vector3f>* points, const std::vector<float>& advances, float textScale,
                   const PerspectiveRespaceView& view) {
  if (points == nullptr) return false;
  std::vector<vitrel::Vector3f>& p = *points;
  const size_t n = p.size();
  if (n < 2 || advances.size() < n) return false;
  const float y0 = RespaceLimitRow(view);
  const vitrel::Vector3f middle = RespaceMiddle(p);
  if (middle.y < y0) return false;
  float k = 0.0f;
  if (!PerspectiveSpacingFactor(view, middle.y, &k)) return false;
  auto spacing = [&](size_t a, size_t b) {
    return k * kRespaceSpread * textScale * (advances[a] + advances[b]) / 2.0f;
  };

  // The points as the line gave them (kept per thread: the layout pass
  // allocates only once).
  static thread_local std::vector<vitrel::Vector3f> given;
  given.assign(p.begin(), p.end());

  // The innermost points: the middle one stays (odd n); the two around the
  // middle move apart symmetrically (even n).
  size_t down;  // the next point towards the start
  size_t up;    // the next point towards the end
  if (n % 2 == 1) {
    down = n / 2;
    up = n / 2;
  } else {
    const size_t a = n / 2 - 1;
    const size_t b = n / 2;
    const float half = spacing(a, b) / 2.0f;
    if (!MoveAlong(middle, middle, given[a], &p[a], half) || !MoveAlong(middle, middle, given[b], &p[b], half)) {
      return false;
    }
    if (p[a].y < y0 || p[b].y < y0) return false;
    down = a;
    up = b;
  }
  for (size_t i = down; i-- > 0;) {
    if (!MoveAlong(p[i + 1], given[i + 1], given[i], &p[i], spacing(i, i + 1)) || p[i].y < y0) return false;
  }
  for (size_t i = up + 1; i < n; ++i) {
    if (!MoveAlong(p[i - 1], given[i - 1], given[i], &p[i], spacing(i, i - 1)) || p[i].y < y0) return false;
  }
  return true;
}

}  // namespace veld
