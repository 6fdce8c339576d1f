// The point thinning of MapPolylineOverlayItem (PolylineThinning), run over the
// item's points and special pairs; the class is declared below the item, its
// body built on it.
#include <math.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/polyline_layout_constants.h"
#include "overlay/line/polyline_thinning.h"

namespace veld {

// The marks are redone only when the thinning distance has moved, which spares the walk over all
// points on frames where the zoom barely changes. Without a skip array there is nothing to mark.
void PolylineThinning::updateThinning(IMapView* view) {
  if (view == nullptr || !m_item.Points().skip()) return;
  if (updateThinningDistance(view)) m_item.markSkippedPoints(view);
}

// Turns the line width into a distance in world units and reports whether it differs from the last
// one. With a width of 32, a shift of 2 and 1.5 units per pixel, 32 >> 2 is 8 and the distance is
// 12. Too few points or no posture give 0, which also counts as a change if thinning was on
// before.
bool PolylineThinning::updateThinningDistance(IMapView* view) {
  int32_t distance = 0;
  IMapPosture* posture = (view != nullptr ? view->getPosture() : nullptr);
  if (m_item.Points().count() >= kPolylineThinningMinPoints && posture != nullptr) {
    const float zoom = posture->getZoomLevel();
    const double unitsPerPixel = LineWorldUnitsPerPixel(view);
    int32_t shift = kPolylineThinningShiftNear;
    if (zoom >= kPolylineThinningZoomNear) {
      shift = kPolylineThinningShiftNear;
    } else if (zoom >= kPolylineThinningZoomMiddle) {
      shift = kPolylineThinningShiftMiddle;
    } else if (zoom <= kPolylineThinningZoomFar && m_item.Points().count() >= kPolylineThinningFarMinPoints) {
      shift = kPolylineThinningShiftFar;
    }
    distance = static_cast<int32_t>(unitsPerPixel * static_cast<double>(m_item.m_lineWidth >> shift));
  }
  // Both values are truncated integers: a move from 12.2 to 12.9 units is still 12 and triggers no
  // new marking.
  const bool changed = distance != m_distance;
  m_distance = distance;
  return changed;
}

// Walks the points once, measuring each from the anchor, the last point kept, and not from its
// direct neighbour. With a distance of 10 and plain points at x = 0, 4, 8, 12 and 13, above the
// low-zoom limit, 4 and 8 are skipped and 12 becomes the anchor. The last point, 13, is only 1
// away, so 12 is dropped in its favour and 0 and 13 remain.
void PolylineThinning::markSkippedPoints3D(IMapView* view) {
  IMapPosture* posture = (view != nullptr ? view->getPosture() : nullptr);
  if (posture == nullptr || !m_item.Points().skip() || !m_item.Points().array() || !m_item.Points().flags() ||
      m_item.Points().count() < 2)
    return;
  const float zoom = posture->getZoomLevel();
  const int32_t n = std::min(m_item.Points().count(), m_item.Points().flagCount());
  const int32_t last = m_item.Points().count() - 1;
  uint8_t* skip = m_item.Points().skip().get();
  skip[0] = 0;
  skip[last] = 0;
  const double minPair = m_item.getMinPairDistance(view, kPolylineMinPairKind);
  const double d = static_cast<double>(m_distance);
  int32_t anchor = 0;
  // Gives up the anchor for a more important point close behind it. The first point and points
  // flagged to be kept are exempt.
  auto dropAnchor = [&]() {
    if (anchor != 0 && (m_item.Points().flags()[anchor] & kPolylinePointFlagKeep) == 0)
      skip[anchor] = kPolylinePointSkipped;
  };
  auto distance = [&](int32_t a, int32_t b) {
    const double dx = m_item.Points().array()[b].x - m_item.Points().array()[a].x;
    const double dy = m_item.Points().array()[b].y - m_item.Points().array()[a].y;
    const double dz = m_item.Points().array()[b].z - m_item.Points().array()[a].z;
    return sqrt(dx * dx + dy * dy + dz * dz);
  };
  for (int32_t i = 1; i < n; ++i) {
    const uint8_t flags = m_item.Points().flags()[i];
    const bool isLast = i == last;
    const bool special = m_item.isSpecialPair(anchor, i);
    // At low zoom an unflagged point goes without any distance check, and the anchor stays where
    // it was.
    if ((flags & (kPolylinePointFlagKeep | kPolylinePointFlagLowZoom)) == 0 && zoom <= kPolylineLowZoomDrop &&
        !special && !isLast) {
      skip[i] = kPolylinePointSkipped;
      continue;
    }
    const double dist = distance(anchor, i);
    skip[i] = 0;
    if (special) {
      if (dist < minPair) dropAnchor();
      anchor = i;
    } else if (dist < d) {
      // The flags are compared as a number, not tested bit by bit: any value above the low-zoom
      // flag wins over the anchor.
      if (isLast || flags > kPolylinePointFlagLowZoom) {
        dropAnchor();
        anchor = i;
      } else {
        skip[i] = kPolylinePointSkipped;
      }
    } else {
      anchor = i;
    }
  }
}

}  // namespace veld
