// Plane geometry the lit whole-frame tests use to pick ground samples of
// the fixture city: convex hulls (of a building's footprint, of its corners
// on the screen), whether a point lies in one or near it, and its distance
// from a segment (a road's centre line).
#pragma once

#include <math.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace cityview {
namespace ground_probe {

struct Point {
  double x, y;
};

// The convex hull of `points` (counter-clockwise, no repeats).
inline std::vector<Point> Hull(std::vector<Point> points) {
  std::sort(points.begin(), points.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (points.size() < 3) return points;
  auto cross = [](const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<Point> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
    hull[k++] = points[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

// Signed distance of `p` inside the convex counter-clockwise `hull`
// (positive inside, negative outside, by the nearest edge line).
inline double Inside(const std::vector<Point>& hull, const Point& p) {
  if (hull.size() < 3) return -1e30;
  double inside = 1e30;
  for (size_t i = 0; i < hull.size(); ++i) {
    const Point& a = hull[i];
    const Point& b = hull[(i + 1) % hull.size()];
    const double len = hypot(b.x - a.x, b.y - a.y);
    if (len <= 0.0) continue;
    inside = std::min(inside, ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / len);
  }
  return inside;
}

// A hull with the box around it (for a quick rejection).
struct HullBox {
  std::vector<Point> hull;
  double lo[2] = {0, 0};
  double hi[2] = {-1, -1};
};

inline HullBox MakeHull(std::vector<Point> points) {
  HullBox h;
  h.hull = Hull(std::move(points));
  if (h.hull.empty()) return h;
  h.lo[0] = h.hi[0] = h.hull[0].x;
  h.lo[1] = h.hi[1] = h.hull[0].y;
  for (const Point& q : h.hull) {
    h.lo[0] = std::min(h.lo[0], q.x);
    h.lo[1] = std::min(h.lo[1], q.y);
    h.hi[0] = std::max(h.hi[0], q.x);
    h.hi[1] = std::max(h.hi[1], q.y);
  }
  return h;
}

// Whether `p` lies inside `h` or within `margin` of its edges.
inline bool Within(const HullBox& h, const Point& p, double margin) {
  if (p.x < h.lo[0] - margin || p.x > h.hi[0] + margin || p.y < h.lo[1] - margin || p.y > h.hi[1] + margin) {
    return false;
  }
  return Inside(h.hull, p) > -margin;
}

// Distance from `p` to the segment a-b.
inline double SegmentDistance(const Point& p, const Point& a, const Point& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace ground_probe
}  // namespace cityview
