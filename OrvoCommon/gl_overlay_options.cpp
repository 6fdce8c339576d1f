#include "OrvoCommon/gl_overlay_options.h"

#include <algorithm>

#include "OrvoCommon/gl_overlay_constants.h"

namespace {

bool OptionsRectsMeet(const GLOverlayOptions::Rect& a, const GLOverlayOptions::Rect& b) {
  return a.left <= b.left + b.width && b.left <= a.left + a.width && a.top <= b.top + b.height &&
         b.top <= a.top + a.height;
}

}  // namespace

GLOverlayOptions::GLOverlayOptions(int32_t typeCode) : typeCode_(typeCode), level_(orvo_common::kDefaultOverlayLevel) {}

GLOverlayOptions::~GLOverlayOptions() = default;

bool GLOverlayOptions::SetLevel(int32_t level) {
  if (level < orvo_common::kMinOverlayLevel || level > orvo_common::kMaxOverlayLevel) return false;
  level_ = level;
  return true;
}

void GLOverlayOptions::SetPoints(const double* xy, int32_t count, bool copy) {
  pointsChanged_ = true;
  if (xy == nullptr || count <= 0) {
    ownPoints_.clear();
    points_ = nullptr;
    pointCount_ = 0;
    bounds_ = Rect{};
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
  double minX = points_[0], maxX = points_[0], minY = points_[1], maxY = points_[1];
  for (size_t i = orvo_common::kDoublesPerPoint; i < doubles; i += orvo_common::kDoublesPerPoint) {
    minX = std::min(minX, points_[i]);
    maxX = std::max(maxX, points_[i]);
    minY = std::min(minY, points_[i + 1]);
    maxY = std::max(maxY, points_[i + 1]);
  }
  bounds_ = Rect{minX, minY, maxX - minX, maxY - minY};
}

bool GLOverlayOptions::IsInBounds(const Rect& view) const {
  if (OptionsRectsMeet(bounds_, view)) return true;
  Rect shifted = view;
  shifted.left = view.left + orvo_common::kWorldWidthLevel20;
  if (OptionsRectsMeet(bounds_, shifted)) return true;
  shifted.left = view.left - orvo_common::kWorldWidthLevel20;
  return OptionsRectsMeet(bounds_, shifted);
}
