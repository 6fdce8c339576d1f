/*
 * Moves an overlay item along a polyline by distance covered. AnimationPath::build prepares
 * running lengths once and must succeed before the path is handed to the move. On each step
 * onDoAnimation has locate turn normalised time into a distance and a segment, derives a heading
 * from that segment or from a smoothed window, and passes the result to the item by its type.
 * m_lastIndex carries over between steps and narrows the next search.
 */
#include "overlay/animation/overlay_path_animation.h"

#include <math.h>

#include <algorithm>

#include "overlay/arrow/indicative/map_indicative_arrow_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/map_deepinfo_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"
#include "qtk/geo_converter.h"
#include "render/math/polyline.h"

namespace veld {

// Lengths are running sums in the x, y plane, so height adds nothing: (0,0), (3,4), (3,10) give 0,
// 5, 11 and a total of 11. Old points go before the checks, so a refused build leaves no stale
// path.
bool AnimationPath::build(const Coord3D<double>* source, int32_t count, bool worldCoordinates) {
  points.clear();
  lengths.clear();
  total = 0.0;
  if (source == nullptr || count < 2) return false;
  points.resize(static_cast<size_t>(count));
  lengths.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    Coord3D<double>& p = points[i];
    p = source[i];
    if (!worldCoordinates) LonLatToPixel20(source[i].x, source[i].y, p.x, p.y);
    if (i == 0) {
      lengths[i] = 0.0;
    } else {
      const double dx = p.x - points[i - 1].x;
      const double dy = p.y - points[i - 1].y;
      lengths[i] = lengths[i - 1] + sqrt(dx * dx + dy * dy);
    }
  }
  total = lengths.back();
  return true;
}

// The base is initialised before m_path, so path.duration is read before the path is moved from.
AnimationOverlayPathMove::AnimationOverlayPathMove(const InterpolatorDesc& curve, AnimationPath path)
    : OverlayAnimation(0, path.duration, curve), m_path(std::move(path)) {}

// With lengths 0, 5, 11, time 0.5 gives d = 5.5: the search ends at index 2, m_lastIndex becomes 1
// and the fraction is 0.5 / 6, about 0.083. Nothing below m_lastIndex is searched, so time is
// expected to grow from step to step.
bool AnimationOverlayPathMove::locate(double t, Coord3D<double>& position, int32_t& segmentEnd, double& fraction) {
  const int32_t count = static_cast<int32_t>(m_path.points.size());
  if (count < 2) return false;
  if (fabs(1.0 - t) <= kAnimationValueEpsilon) {
    segmentEnd = count - 1;
    fraction = 1.0;
  } else {
    const double d = t * m_path.total;
    if (d > 0.0) {
      // The first index in [lastIndex, count - 1) whose length reaches d (a
      // length within 1e-8 of d counts as reaching it).
      int32_t lo = std::max(0, std::min(m_lastIndex, count - 1));
      int32_t hi = count - 1;
      while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (m_path.lengths[mid] >= d - kAnimationValueEpsilon) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      const int32_t i = lo;
      // Index 0 is found when d is above 0 but within the epsilon; no segment ends there, so the
      // caller skips the step.
      if (i < 1) return false;
      segmentEnd = i;
      m_lastIndex = i - 1;
      const double span = m_path.lengths[i] - m_path.lengths[i - 1];
      fraction = span > 0.0 ? (d - m_path.lengths[i - 1]) / span : 0.0;
    } else {
      segmentEnd = 1;
      fraction = 0.0;
    }
  }
  const Coord3D<double>& a = m_path.points[segmentEnd - 1];
  const Coord3D<double>& b = m_path.points[segmentEnd];
  position.x = a.x + (b.x - a.x) * fraction;
  position.y = a.y + (b.y - a.y) * fraction;
  // Height is not interpolated: it takes the end point's value as soon as the segment is entered.
  position.z = b.z;
  return true;
}

// Degrees clockwise from up, with y growing downward: a step of (0,-1) gives 0, (1,0) gives 90,
// (0,1) gives 180 and (-1,0) gives 270, up to float rounding.
double AnimationOverlayPathMove::HeadingOf(const Coord3D<double>& a, const Coord3D<double>& b, double current) {
  if (!Coord3DIsDifferent(a, b)) return current;
  const float angle = static_cast<float>(atan2(b.x - a.x, b.y - a.y));
  return (kAnimationPi - angle) * kAnimationRadToDeg;
}

double AnimationOverlayPathMove::smoothedHeading(int32_t end, bool atEnd, double current) const {
  const int32_t count = static_cast<int32_t>(m_path.points.size());
  const int32_t w = std::min(kPathSmoothWidthPerStep * (count / kPathSmoothPointsPerStep), kPathSmoothMaxWidth);
  const int32_t n = 2 * w + 1;
  vitrel::Polyline3d window;
  window.reserve(static_cast<size_t>(n));
  // Flips y and shifts the origin; toWorld undoes both, so HeadingOf again gets y growing
  // downward.
  auto toMetres = [](const Coord3D<double>& p) {
    return vitrel::Vector3d(p.x * kPathWorldToMetre - kPathMetreOrigin,
                            (kPathWorldSize - p.y) * kPathWorldToMetre - kPathMetreOrigin, p.z * kPathWorldToMetre);
  };
  if (atEnd) {
    for (int32_t i = std::max(0, count - n); i < count; ++i) window.push_back(toMetres(m_path.points[i]));
  } else {
    // Indices past either end repeat the first or last point, which keeps `end` in the middle of
    // 2w + 1 points: w = 2 and end = 1 take points 0, 0, 1, 2, 3.
    for (int32_t i = end - w; i <= end + w; ++i) {
      window.push_back(toMetres(m_path.points[std::min(std::max(i, 0), count - 1)]));
    }
  }
  const int32_t points = static_cast<int32_t>(window.size());
  vitrel::GaussianKernel kernel;
  kernel.Init(static_cast<float>(points) / 2.0f);
  vitrel::Polyline3d smoothed;
  if (!kernel.Smooth(&smoothed, window) || smoothed.size() < 2) return current;
  auto toWorld = [](const vitrel::Vector3d& m) {
    Coord3D<double> p;
    p.x = (m.x + kPathMetreOrigin) / kPathWorldToMetre;
    p.y = kPathWorldSize - (m.y + kPathMetreOrigin) / kPathWorldToMetre;
    p.z = m.z / kPathWorldToMetre;
    return p;
  };
  const size_t middle = smoothed.size() / 2;
  return HeadingOf(toWorld(smoothed[middle - 1]), toWorld(smoothed[middle]), current);
}

void AnimationOverlayPathMove::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* item = ItemOf(userData);
  if (item == nullptr) return;
  MapBaseOverlay* owner = item->getOwnerUnlocked();
  // Checked before locate, so a step without a view leaves m_lastIndex where it was.
  if (owner == nullptr || owner->getMapView() == nullptr) return;
  Coord3D<double> position;
  int32_t end = 0;
  double fraction = 0.0;
  if (!locate(t, position, end, fraction)) return;
  const uint64_t type = item->getItemType();
  const double current = item->getRotateAngle();
  const int32_t count = static_cast<int32_t>(m_path.points.size());

  if (type == kMapOverlayItemTypeSkeleton) {
    auto* skeleton = static_cast<MapSkeletonOverlayItem*>(item);
    double heading = HeadingOf(m_path.points[end - 1], m_path.points[end], current);
    // The segment's heading goes in as the fallback, so when smoothing cannot run the skeleton
    // still faces along its segment.
    if (count >= kPathSmoothMinPoints) heading = smoothedHeading(end, fabs(1.0 - t) <= kAnimationValueEpsilon, heading);
    skeleton->setPosition(position, kOverlayCoordWorld20, false);
    skeleton->setPosition3D(position, kOverlayCoordWorld20, false);
    if (m_path.followHeading) {
      float pitch = 0.0f, roll = 0.0f, yaw = 0.0f;
      skeleton->pose().getRotateAngles(pitch, roll, yaw);
      skeleton->pose().setRotateAngles(pitch, roll, static_cast<float>(heading));
    }
    return;
  }
  const double heading = HeadingOf(m_path.points[end - 1], m_path.points[end], current);
  bool pointKind = false;
  // The first matching bit wins: an item with both the 3D and the plain point bit goes through the
  // 3D setters.
  if ((type & kMapOverlayItemTypePoint3D) != 0) {
    auto* point3D = static_cast<MapPoint3DOverlayItem*>(item);
    point3D->setPosition(position, kOverlayCoordWorld20, false);
    point3D->setPosition3D(position, kOverlayCoordWorld20, false);
    pointKind = true;
  } else if ((type & kMapOverlayItemTypePoint) != 0) {
    static_cast<MapPointOverlayItem*>(item)->setPosition(position, kOverlayCoordWorld20, false);
    pointKind = true;
  } else if ((type & kMapOverlayItemTypeLottie) != 0) {
    // The Lottie item takes longitude, latitude and height.
    double lon = 0.0;
    double lat = 0.0;
    PixelToLonLat(kPathWorldLevel, position.x, position.y, lon, lat);
    static_cast<MapLottieOverlayItem*>(item)->setAnimationPosition(lon, lat, position.z);
  } else if ((type & kMapOverlayItemTypeDeepInfo) != 0) {
    static_cast<MapDeepInfoOverlayItem*>(item)->setPosition(position, kOverlayCoordWorld20);
  } else if ((type & kMapOverlayItemTypeIndicativeArrow) != 0) {
    static_cast<MapPointIndicativeArrowOverlayItem*>(item)->setAnimatedPosition(
        MapPointIndicativeArrowOverlayItem::kAnimatedWorld, position.x, position.y);
  }
  if (pointKind && !m_path.keepMode)
    static_cast<MapPointOverlayItem*>(item)->points().setPointsMode(kPathMoveModeValue);
  if (m_path.followHeading) item->setRotateAngle(heading);
}

}  // namespace veld
