/*
 * Tests run from cheap to costly: bounding boxes first, then vertices inside the other polygon,
 * then every pair of edges. PolygonsIntersect computes both boxes once and passes them to
 * IsPointInPolygon, which uses them to turn far points away early. Polygons are closed implicitly,
 * the last vertex joining the first.
 */
#include "overlay/point/item/point_polygon.h"

#include <algorithm>

namespace veld {

namespace {

bool SegmentsCross(const double* a0, const double* a1, const double* b0, const double* b1) {
  if (std::max(a0[0], a1[0]) < std::min(b0[0], b1[0]) || std::max(b0[0], b1[0]) < std::min(a0[0], a1[0]) ||
      std::max(a0[1], a1[1]) < std::min(b0[1], b1[1]) || std::max(b0[1], b1[1]) < std::min(a0[1], a1[1])) {
    return false;
  }
  // The sign tells on which side of the line p to q the point r lies; 0 means on the line.
  // Segments (0,0)-(4,4) and (0,4)-(4,0) give 16 and -16, then -16 and 16, so each separates the
  // other's ends and they cross. A zero never counts as the same side, so touching segments cross
  // as well.
  auto side = [](const double* p, const double* q, const double* r) {
    return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
  };
  const double d1 = side(a0, a1, b0), d2 = side(a0, a1, b1);
  const double d3 = side(b0, b1, a0), d4 = side(b0, b1, a1);
  const bool sameA = (d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0);
  const bool sameB = (d3 > 0 && d4 > 0) || (d3 < 0 && d4 < 0);
  return !sameA && !sameB;
}

void Bound(const double* points, int32_t n, double out[4]) {
  out[0] = out[1] = 2147483647.0;
  out[2] = out[3] = -2147483647.0;
  for (int32_t i = 0; i < n; ++i) {
    out[0] = std::min(out[0], points[2 * i]);
    out[1] = std::min(out[1], points[2 * i + 1]);
    out[2] = std::max(out[2], points[2 * i]);
    out[3] = std::max(out[3], points[2 * i + 1]);
  }
}

}  // namespace

bool IsPointInRectWithTolerance(const double rect[4], double x, double y, double tolerance) {
  return rect[0] - tolerance <= x && x <= rect[2] + tolerance && rect[1] - tolerance <= y && y <= rect[3] + tolerance;
}

bool IsPointInPolygon(const double* points, int32_t n, double x, double y, const double* bound) {
  if (points == nullptr || n < 1) return false;
  if (bound != nullptr && !IsPointInRectWithTolerance(bound, x, y, 1e-7)) return false;
  bool inside = false;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = points[2 * i], yi = points[2 * i + 1];
    const double xj = points[2 * j], yj = points[2 * j + 1];
    // The strict comparison on both ends counts a vertex at height y for only one of its two edges
    // when the outline passes through it. It also skips horizontal edges, so yj - yi is never 0 in
    // the division.
    if ((yi < y) != (yj < y)) {
      const double cross = xi + (y - yi) * (xj - xi) / (yj - yi);
      // Counts the edges to the left of the point. In the square from (0,0) to (10,10), the point
      // (5,5) has one, at x = 0, and is inside; (15,5) has two and is outside.
      if (cross < x) inside = !inside;
    }
  }
  return inside;
}

bool PolygonsIntersect(const double* a, int32_t na, const double* b, int32_t nb) {
  if (a == nullptr || b == nullptr || na < 1 || nb < 1) return false;
  double ba[4], bb[4];
  Bound(a, na, ba);
  Bound(b, nb, bb);
  // Boxes that merely touch, such as 0 to 10 and 10 to 20, end the test here, before the edge test
  // that accepts touching segments.
  if (!(ba[0] < bb[2] && bb[0] < ba[2] && ba[1] < bb[3] && bb[1] < ba[3])) return false;
  for (int32_t i = 0; i < nb; ++i) {
    // The two vertex loops find a polygon lying wholly within the other, where no edges cross.
    if (IsPointInPolygon(a, na, b[2 * i], b[2 * i + 1], ba)) return true;
  }
  for (int32_t i = 0; i < na; ++i) {
    if (IsPointInPolygon(b, nb, a[2 * i], a[2 * i + 1], bb)) return true;
  }
  for (int32_t i = 0; i < na; ++i) {
    const double* a0 = &a[2 * i];
    const double* a1 = &a[2 * ((i + 1) % na)];
    for (int32_t j = 0; j < nb; ++j) {
      if (SegmentsCross(a0, a1, &b[2 * j], &b[2 * ((j + 1) % nb)])) return true;
    }
  }
  return false;
}

}  // namespace veld
