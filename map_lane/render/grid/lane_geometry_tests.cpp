/*
 * Decides whether integer points, segments and rectangles touch a polygon, and keeps a locked
 * table of objects by id. The rectangle test goes from cheap to costly: bounds first, then each
 * side as a segment, which tries its end points and then the polygon's edges. The geometry
 * functions hold no state, while the table's methods share one reader-writer lock.
 */
#include "map_lane/render/grid/lane_geometry_tests.h"

#include <math.h>

#include <algorithm>
#include <mutex>

namespace lane {

namespace {

double Cross(double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; }

bool ValidBounds(const LaneBounds& b) { return b.minX <= b.maxX && b.minY <= b.maxY; }

}  // namespace

bool PolygonBounds(const LanePolygonPoint* polygon, int32_t count, LaneBounds* out) {
  if (polygon == nullptr || count <= 0 || out == nullptr) return false;
  LaneBounds b{polygon[0].x, polygon[0].y, polygon[0].x, polygon[0].y};
  for (int32_t i = 1; i < count; ++i) {
    b.minX = std::min(b.minX, polygon[i].x);
    b.minY = std::min(b.minY, polygon[i].y);
    b.maxX = std::max(b.maxX, polygon[i].x);
    b.maxY = std::max(b.maxY, polygon[i].y);
  }
  *out = b;
  return true;
}

// Tests containment only, so a partial overlap also answers kLaneRectApart: a rectangle from 0 to
// 10 and bounds from 5 to 15 on both axes overlap, yet neither holds the other.
int32_t RectRelation(const LaneIntRect& rect, const LaneBounds& bounds) {
  if (rect.x0 <= bounds.minX && bounds.maxX <= rect.x1 && rect.y0 <= bounds.minY && bounds.maxY <= rect.y1) {
    return kLaneRectHoldsBounds;
  }
  if (bounds.minX <= rect.x0 && rect.x1 <= bounds.maxX && bounds.minY <= rect.y0 && rect.y1 <= bounds.maxY) {
    return kLaneBoundsCoverRect;
  }
  return kLaneRectApart;
}

bool PointInRect(const LaneBounds& bounds, const LaneIntPoint& point, double epsilon) {
  return bounds.minX - epsilon <= point.x && point.x <= bounds.maxX + epsilon && bounds.minY - epsilon <= point.y &&
         point.y <= bounds.maxY + epsilon;
}

bool PointInPolygon(const LanePolygonPoint* polygon, int32_t count, const LaneIntPoint& point,
                    const LaneBounds* bounds) {
  if (polygon == nullptr || count <= 0) return false;
  if (bounds != nullptr && !PointInRect(*bounds, point, kLanePointInPolygonEpsilon)) return false;
  const double x = point.x;
  const double y = point.y;
  bool inside = false;
  for (int32_t i = 0, j = count - 1; i < count; j = i++) {
    const LanePolygonPoint& pi = polygon[i];
    const LanePolygonPoint& pj = polygon[j];
    // One end is strictly below y and the other at or above it, so an outline passing through y at
    // a corner counts once there, and a level edge never reaches the division by pi.y - pj.y.
    const bool straddles = (pj.y < y && y <= pi.y) || (pi.y < y && y <= pj.y);
    if (!straddles || !(x >= pj.x || x >= pi.x)) continue;
    const float share = static_cast<float>((y - pj.y) / (pi.y - pj.y));
    // Counts the edges left of the point. In a square from 0 to 10, point (5, 5) passes only the
    // edge at x = 0, since the one at x = 10 is skipped above, and one crossing means inside.
    if (pj.x + share * (pi.x - pj.x) < x) inside = !inside;
  }
  return inside;
}

bool SegmentsIntersect(const LanePolygonPoint& p, const LanePolygonPoint& q, const LaneIntPoint& a,
                       const LaneIntPoint& c, LanePolygonPoint* out) {
  const double ax = a.x;
  const double ay = a.y;
  const double cx = c.x;
  const double cy = c.y;
  // Segments that lie apart on one line can make the cross products below zero, which pass, so
  // this box check is what rejects them.
  if (std::max(p.x, q.x) < std::min(ax, cx) || std::max(ax, cx) < std::min(p.x, q.x)) return false;
  if (std::max(p.y, q.y) < std::min(ay, cy) || std::max(ay, cy) < std::min(p.y, q.y)) return false;
  // a and c against the line p-q.
  const double qpx = q.x - p.x;
  const double qpy = q.y - p.y;
  // The second product has its operands reversed, so points on opposite sides give a positive
  // result. With p (0, 0), q (10, 0), a (5, -5) and c (5, 5) both factors are 50. A zero, where an
  // end lies on the line, passes too.
  if (Cross(ax - p.x, ay - p.y, qpx, qpy) * Cross(qpx, qpy, cx - p.x, cy - p.y) < 0.0) return false;
  // p and q against the line a-c, the differences truncated to integers.
  const double cax = cx - ax;
  const double cay = cy - ay;
  const double pax = trunc(p.x - ax);
  const double pay = trunc(p.y - ay);
  const double qax = trunc(q.x - ax);
  const double qay = trunc(q.y - ay);
  if (Cross(pax, pay, cax, cay) * Cross(cax, cay, qax, qay) < 0.0) return false;
  if (out == nullptr) return true;
  const float t = static_cast<float>(Cross(qpx, qpy, cax, cay));
  // Near-parallel segments still answer true, but out keeps its old value.
  if (fabsf(t) <= kLaneParallelLimit) return true;
  // For the points above, t is 100 and s is 50 / 100 = 0.5, so out becomes (5, 0).
  const float s = static_cast<float>(Cross(ax - p.x, ay - p.y, cax, cay)) / t;
  out->x = p.x + s * qpx;
  out->y = p.y + s * qpy;
  return true;
}

bool SegmentTouchesPolygon(const LanePolygonPoint* polygon, int32_t count, const LaneIntPoint& a, const LaneIntPoint& c,
                           const LaneBounds& bounds) {
  if (polygon == nullptr || count <= 0) return false;
  // A segment wholly inside the polygon crosses no edge, so its ends are tested first.
  if (PointInPolygon(polygon, count, a, &bounds) || PointInPolygon(polygon, count, c, &bounds)) return true;
  for (int32_t i = 0, j = count - 1; i < count; j = i++) {
    if (SegmentsIntersect(polygon[j], polygon[i], a, c, nullptr)) return true;
  }
  return false;
}

bool RectTouchesPolygon(const LaneIntRect& rect, const LanePolygonPoint* polygon, int32_t count,
                        const LaneBounds* bounds) {
  LaneBounds b;
  if (bounds != nullptr) {
    b = *bounds;
  } else if (!PolygonBounds(polygon, count, &b)) {
    return false;
  }
  if (!ValidBounds(b)) return false;
  // A polygon wholly inside the rectangle meets none of its sides, so it has to be caught here.
  if (RectRelation(rect, b) == kLaneRectHoldsBounds) return true;
  const LaneIntPoint corners[4] = {{rect.x0, rect.y0}, {rect.x1, rect.y0}, {rect.x1, rect.y1}, {rect.x0, rect.y1}};
  for (int32_t k = 0; k < 4; ++k) {
    const LaneIntPoint& from = corners[(k + 3) % 4];
    if (SegmentTouchesPolygon(polygon, count, from, corners[k], b)) return true;
  }
  return false;
}

void UnionBounds(LaneBounds* into, const LaneBounds& other) {
  if (into == nullptr) return;
  into->minX = std::min(into->minX, other.minX);
  into->minY = std::min(into->minY, other.minY);
  into->maxX = std::max(into->maxX, other.maxX);
  into->maxY = std::max(into->maxY, other.maxY);
}

LaneRgb ColorFromRgb(uint32_t rgb) {
  return LaneRgb{static_cast<float>((rgb >> 16) & 0xFFu) * kLaneColorByteScale,
                 static_cast<float>((rgb >> 8) & 0xFFu) * kLaneColorByteScale,
                 static_cast<float>(rgb & 0xFFu) * kLaneColorByteScale};
}

bool AnyDiffers(const int32_t a[3], const int32_t b[3]) { return a[0] != b[0] || a[1] != b[1] || a[2] != b[2]; }

bool LaneIdRegistry::RegisterById(uint32_t id, vitrel::RefCounted* object) {
  if (object == nullptr) return false;
  std::unique_lock<std::shared_mutex> guard(lock_);
  // The object is retained only when it goes in.
  return objects_.try_emplace(id, object).second;
}

vitrel::SmartPtr<vitrel::RefCounted> LaneIdRegistry::Find(uint32_t id) const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  auto it = objects_.find(id);
  return it != objects_.end() ? it->second : vitrel::SmartPtr<vitrel::RefCounted>();
}

bool LaneIdRegistry::Remove(uint32_t id) {
  // Declared before the guard, so it is destroyed after the lock is released; if it holds the last
  // reference, the object's destructor runs outside the lock.
  vitrel::SmartPtr<vitrel::RefCounted> leaving;
  std::unique_lock<std::shared_mutex> guard(lock_);
  auto it = objects_.find(id);
  if (it == objects_.end()) return false;
  leaving = it->second;
  objects_.erase(it);
  return true;
}

size_t LaneIdRegistry::Count() const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return objects_.size();
}

}  // namespace lane
