#include "overlay/arrow/arrow_collision_footprint.h"

#include <math.h>

#include <algorithm>
#include <limits>

namespace veld {

namespace {

double Cross(const vitrel::Vector3d& o, const vitrel::Vector3d& a, const vitrel::Vector3d& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The unit direction of the path's last segment of some length; (1, 0)
// for a path without one.
void EndDirection(const vitrel::Vector3d* path, int32_t count, double* dx, double* dy) {
  *dx = 1.0;
  *dy = 0.0;
  for (int32_t i = count - 1; i > 0; --i) {
    const double x = path[i].x - path[i - 1].x;
    const double y = path[i].y - path[i - 1].y;
    const double length = sqrt(x * x + y * y);
    if (length > 0.0 && isfinite(length)) {
      *dx = x / length;
      *dy = y / length;
      return;
    }
  }
}

}  // namespace

std::vector<vitrel::Vector3d> ArrowConvexHull(std::vector<vitrel::Vector3d> points) {
  points.erase(std::remove_if(points.begin(), points.end(),
                              [](const vitrel::Vector3d& p) { return !isfinite(p.x) || !isfinite(p.y); }),
               points.end());
  std::sort(points.begin(), points.end(), [](const vitrel::Vector3d& a, const vitrel::Vector3d& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  points.erase(
      std::unique(points.begin(), points.end(),
                  [](const vitrel::Vector3d& a, const vitrel::Vector3d& b) { return a.x == b.x && a.y == b.y; }),
      points.end());
  if (points.size() < 3) return points;
  std::vector<vitrel::Vector3d> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
    hull[k++] = points[i];
  }
  for (size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0.0) --k;
    hull[k++] = points[i - 1];
  }
  // The last point repeats the first.
  hull.resize(k > 0 ? k - 1 : 0);
  return hull;
}

std::vector<vitrel::Vector3d> ArrowCollisionFootprint(const vitrel::Vector3d* path, int32_t count,
                                                      const std::vector<vitrel::Vector3d>& head, double rowSpacing) {
  std::vector<vitrel::Vector3d> line;
  if (path == nullptr || count < 1) return line;
  line.assign(path, path + count);
  const std::vector<vitrel::Vector3d> hull = ArrowConvexHull(head);
  if (hull.size() < 3 || !(rowSpacing > 0.0) || !isfinite(rowSpacing)) return line;
  const double z = path[count - 1].z;
  // Round the outline: the band covers what lies near it.
  for (const vitrel::Vector3d& p : hull) line.push_back(vitrel::Vector3d(p.x, p.y, z));
  line.push_back(vitrel::Vector3d(hull[0].x, hull[0].y, z));
  // Rows across the arrow (along n), stepping along it (d): a point of the
  // head at least a row spacing inside the outline has a row through its
  // place across the arrow within a spacing of it.
  double dx = 0.0;
  double dy = 0.0;
  EndDirection(path, count, &dx, &dy);
  const double nx = -dy;
  const double ny = dx;
  double lo = std::numeric_limits<double>::max();
  double hi = -std::numeric_limits<double>::max();
  for (const vitrel::Vector3d& p : hull) {
    const double a = p.x * dx + p.y * dy;
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  const double span = hi - lo;
  int32_t rows =
      static_cast<int32_t>(std::min(ceil(span / rowSpacing), static_cast<double>(kArrowFootprintMaxRows))) + 1;
  rows = std::max(2, std::min(rows, kArrowFootprintMaxRows));
  for (int32_t r = 0; r < rows; ++r) {
    const double t = lo + span * r / (rows - 1);
    // Where the row's line {p . d = t} meets the outline.
    double s0 = std::numeric_limits<double>::max();
    double s1 = -std::numeric_limits<double>::max();
    for (size_t i = 0; i < hull.size(); ++i) {
      const vitrel::Vector3d& p = hull[i];
      const vitrel::Vector3d& q = hull[(i + 1) % hull.size()];
      const double ap = p.x * dx + p.y * dy;
      const double aq = q.x * dx + q.y * dy;
      if ((ap - t) * (aq - t) > 0.0) continue;
      const double sp = p.x * nx + p.y * ny;
      const double sq = q.x * nx + q.y * ny;
      const double s = ap == aq ? sp : sp + (sq - sp) * (t - ap) / (aq - ap);
      s0 = std::min({s0, s, ap == aq ? sq : s});
      s1 = std::max({s1, s, ap == aq ? sq : s});
    }
    if (s0 > s1) continue;
    // Every other row the other way round: the steps between the rows run
    // inside the outline.
    if (r % 2 == 1) std::swap(s0, s1);
    for (const double s : {s0, s1}) line.push_back(vitrel::Vector3d(t * dx + s * nx, t * dy + s * ny, z));
  }
  return line;
}

}  // namespace veld
