/*
 * Keeps the bounds of an options object in step with its points and tests them against a view,
 * including a view on the other side of the world's seam.
 */
#include "OrvoCommon/gl_overlay_options.h"

#include <math.h>

#include <algorithm>

#include "OrvoCommon/gl_overlay_constants.h"

namespace {

// Touching edges count, so the zero-size bounds of a single point still meet a view that contains
// it.
bool OptionsRectsMeet(const GLOverlayOptions::Rect& a, const GLOverlayOptions::Rect& b) {
  return a.left <= b.left + b.width && b.left <= a.left + a.width && a.top <= b.top + b.height &&
         b.top <= a.top + a.height;
}

}  // namespace

GLOverlayOptions::GLOverlayOptions(int32_t typeCode, int32_t level)
    : level_(orvo_common::kDefaultOverlayLevel),
      typeCode_(typeCode),
      bounds_{0.0, 0.0, orvo_common::kWorldWidthLevel20, orvo_common::kWorldWidthLevel20} {
  // The level is preset to the default above because a rejected level leaves the member as it was.
  SetLevel(level);
}

GLOverlayOptions::~GLOverlayOptions() = default;

bool GLOverlayOptions::SetLevel(int32_t level) {
  if (level < orvo_common::kMinOverlayLevel || level > orvo_common::kMaxOverlayLevel) return false;
  level_ = level;
  return true;
}

void GLOverlayOptions::SetPoints(const double* xy, int32_t count, bool copy) {
  // Set before the empty check, so that removing the points is also reported as a change.
  updateFlags_ |= orvo_common::kUpdatePointsChanged;
  if (xy == nullptr || count <= 0) {
    ownPoints_.clear();
    points_ = nullptr;
    pointCount_ = 0;
    bounds_ = kNoPointsBounds;
    return;
  }
  const size_t doubles = static_cast<size_t>(count) * orvo_common::kDoublesPerPoint;
  if (copy) {
    ownPoints_.assign(xy, xy + doubles);
    points_ = ownPoints_.data();
  } else {
    ownPoints_.clear();
    points_ = xy;
  }
  pointCount_ = count;
  // At least one pair exists here, so the first seeds the extremes and the loop starts at the
  // second.
  double minX = points_[0], maxX = points_[0], minY = points_[1], maxY = points_[1];
  for (size_t i = orvo_common::kDoublesPerPoint; i < doubles; i += orvo_common::kDoublesPerPoint) {
    minX = std::min(minX, points_[i]);
    maxX = std::max(maxX, points_[i]);
    minY = std::min(minY, points_[i + 1]);
    maxY = std::max(maxY, points_[i + 1]);
  }
  bounds_ = Rect{minX, minY, fabs(maxX - minX), fabs(maxY - minY)};
}

bool GLOverlayOptions::IntersectsView(const Rect& view) const {
  if (OptionsRectsMeet(bounds_, view)) return true;
  const bool pastEastEdge = bounds_.left + bounds_.width > orvo_common::kWorldWidthLevel20;
  // The product is negative only when the left edges have opposite signs. With world width W, a
  // view from -10 to 10 misses bounds from W-5 to W-3, but shifted it spans W-10 to W+10 and meets
  // them.
  if (!pastEastEdge && !(view.left * bounds_.left < 0.0)) return false;
  Rect east = view;
  east.left = view.left + orvo_common::kWorldWidthLevel20;
  return OptionsRectsMeet(bounds_, east);
}
