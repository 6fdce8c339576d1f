/*
 * Integer rectangle tests for the bubble offset, plus the construction and item look-up of a
 * pass's route records. Overlap is strict while containment counts the edges, so rectangles that
 * share only a border do not overlap, yet both contain that border's points.
 */
#include "collision/offset/trip_offset_types.h"

#include <algorithm>
#include <utility>

namespace veld {

bool tripRectsOverlap(const TripRect& a, const TripRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int64_t tripOverlapArea(const TripRect& a, const TripRect& b) {
  // Widened before the subtraction, which therefore cannot overflow. Spans 0..10 and 6..20 give 10
  // - 6 = 4; a gap gives a negative extent.
  const int64_t w = static_cast<int64_t>(std::min(a.right, b.right)) - std::max(a.left, b.left);
  const int64_t h = static_cast<int64_t>(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
  // Both extents are tested, since two negative ones would multiply to a positive area.
  return w > 0 && h > 0 ? w * h : 0;
}

int64_t tripRectArea(const TripRect& r) {
  const int64_t w = static_cast<int64_t>(r.right) - r.left;
  const int64_t h = static_cast<int64_t>(r.bottom) - r.top;
  return w > 0 && h > 0 ? w * h : 0;
}

bool tripRectContainsPoint(const TripRect& r, int32_t x, int32_t y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

bool tripRectContains(const TripRect& outer, const TripRect& inner) {
  return outer.left <= inner.left && outer.right >= inner.right && outer.top <= inner.top &&
         outer.bottom >= inner.bottom;
}

TripRect tripMoveRect(const TripRect& r, int32_t dx, int32_t dy) {
  TripRect m;
  m.left = r.left + dx;
  m.right = r.right + dx;
  m.top = r.top + dy;
  m.bottom = r.bottom + dy;
  return m;
}

// Linear scan; the first item with the id wins. The pointer refers into `items` and lasts only as
// long as the snapshot.
const TripRouteItem* TripRouteSnapshot::find(int32_t id) const {
  for (const TripRouteItem& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

TripRouteContext::TripRouteContext(int32_t specialId, int32_t mainId, std::vector<int32_t> otherIds,
                                   TripRouteSnapshotPtr routes, const TripRect& viewRect)
    : m_specialId(specialId),
      m_mainId(mainId),
      m_otherIds(std::move(otherIds)),
      m_routes(std::move(routes)),
      m_viewRect(viewRect) {}

}  // namespace veld
