/*
 * Grows a box over a point array in one pass.
 */
#include "overlay/core/overlay_helpers.h"

#include <algorithm>

namespace veld {

RectD CalcPointsBound(const PointD* points, size_t count) {
  if (points == nullptr || count == 0) return RectD();
  // Seeded from a point, not from zeros, so that the origin does not stretch the box.
  RectD r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (size_t i = 1; i < count; ++i) {
    r.minX = std::min(r.minX, points[i].x);
    r.minY = std::min(r.minY, points[i].y);
    r.maxX = std::max(r.maxX, points[i].x);
    r.maxY = std::max(r.maxY, points[i].y);
  }
  return r;
}

}  // namespace veld
