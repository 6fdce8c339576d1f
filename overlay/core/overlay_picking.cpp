#include "overlay/core/overlay_picking.h"

#include <math.h>

#include <algorithm>

#include "map_base/geometry/contour/polyline_geometry.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr float kRangeTolerance = 1e-8f;

bool Finite3(const vitrel::Vector3f& v) { return isfinite(v.x) && isfinite(v.y) && isfinite(v.z); }

// The tap's point at depth `z` (w 1) through the column-major matrix `c`:
// Matrix4x4f::TransformVector4's products and sums, kept in this unit so
// that both points of a pick are made in line.
inline vitrel::Vector4f TapPoint(float x, float y, float z, const float* c) {
  vitrel::Vector4f r;
  r.x = x * c[0] + y * c[4] + z * c[8] + c[12];
  r.y = x * c[1] + y * c[5] + z * c[9] + c[13];
  r.z = x * c[2] + y * c[6] + z * c[10] + c[14];
  r.w = x * c[3] + y * c[7] + z * c[11] + c[15];
  return r;
}

// A homogeneous point divided by its w; false for a zero or non-finite w or
// a non-finite result.
inline bool Dehomogenise(const vitrel::Vector4f& p, vitrel::Vector3f& out) {
  if (!isfinite(p.w) || p.w == 0.0f) return false;
  out = vitrel::Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
  return Finite3(out);
}

// Vector3f::Normalize in line: a vector of a squared length up to 1e-8
// stays as it is.
inline void NormalizeInPlace(vitrel::Vector3f& v) {
  const float s = v.x * v.x + v.y * v.y + v.z * v.z;
  const float len = sqrtf(s);
  if (s > 1e-8f) {
    v.x /= len;
    v.y /= len;
    v.z /= len;
  }
}

}  // namespace

bool isInRangeTolerant(float value, float min, float max) {
  if (min < value && value < max) return true;
  return fabsf(min - value) <= kRangeTolerance || fabsf(max - value) <= kRangeTolerance;
}

PickRay buildPickRay(const float point[2], const float viewport[2], const vitrel::Matrix4x4f& m, bool* valid) {
  const double width = viewport[0];
  const double height = viewport[1];
  const float ndcX = static_cast<float>(2.0 * point[0] / width - 1.0);
  const float ndcY = static_cast<float>(2.0 * (height - point[1]) / height - 1.0);
  const vitrel::Matrix4x4f inverse = vitrel::Matrix4x4f::Inverse(m);
  PickRay ray;
  vitrel::Vector3f farWorld;
  // A singular matrix inverts to zero, so both points get w = 0 and the ray
  // is refused here rather than carrying NaNs into the box test.
  const bool ok = Dehomogenise(TapPoint(ndcX, ndcY, 0.0f, inverse.m), ray.origin) &&
                  Dehomogenise(TapPoint(ndcX, ndcY, 1.0f, inverse.m), farWorld);
  if (!ok) {
    ray = PickRay();
  } else {
    ray.direction = farWorld - ray.origin;
    NormalizeInPlace(ray.direction);
  }
  if (valid != nullptr) *valid = ok;
  return ray;
}

bool intersectRayBox(const PickRay& ray, const PickBox& box) {
  const vitrel::Vector3f& dir = ray.direction;
  if (!Finite3(ray.origin) || !Finite3(dir) || (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f)) return false;
  const vitrel::Vector3f c = (box.min + box.max) * 0.5f;
  const vitrel::Vector3f e = (box.max - box.min) * 0.5f;
  const vitrel::Vector3f d = ray.origin - c;
  const float dv[3] = {d.x, d.y, d.z};
  const float ev[3] = {e.x, e.y, e.z};
  const float rv[3] = {dir.x, dir.y, dir.z};
  for (int i = 0; i < 3; ++i) {
    if (fabsf(dv[i]) > ev[i] && dv[i] * rv[i] >= 0.0f) return false;
  }
  // w = dir x d
  const vitrel::Vector3f w(dir.y * d.z - dir.z * d.y, dir.z * d.x - dir.x * d.z, dir.x * d.y - dir.y * d.x);
  if (fabsf(w.x) > e.y * fabsf(dir.z) + e.z * fabsf(dir.y)) return false;
  if (fabsf(w.y) > e.x * fabsf(dir.z) + e.z * fabsf(dir.x)) return false;
  if (fabsf(w.z) > e.x * fabsf(dir.y) + e.y * fabsf(dir.x)) return false;
  return true;
}

bool OverlayGeometryTools::isPointInPolygon(const double point[2], const std::vector<GeometryPoint>& polygon) const {
  if (polygon.empty()) return false;
  const double px = point[0];
  const double py = point[1];
  bool inside = false;
  const size_t n = polygon.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = polygon[i].first, yi = polygon[i].second;
    const double xj = polygon[j].first, yj = polygon[j].second;
    const bool straddles = (yj < py && py <= yi) || (yi < py && py <= yj);
    if (!straddles || (xj > px && xi > px)) continue;
    const double t = static_cast<float>(py - yj) / (yi - yj);
    if (xj + t * (xi - xj) < px) inside = !inside;
  }
  return inside;
}

std::vector<GeometryPoint> OverlayGeometryTools::smoothPolygon(const std::vector<GeometryPoint>& points, int32_t mode,
                                                               bool worldUnits, float step) const {
  constexpr size_t kMinSmoothPoints = 4;
  constexpr int32_t kSmoothSamples = 10;
  constexpr float kSmoothTension = 0.5f;
  constexpr float kSmoothSimplifyFactor = 0.5f;
  if (points.size() < kMinSmoothPoints) return points;
  std::vector<vitrel::Vector3d> outline;
  outline.reserve(points.size());
  for (const GeometryPoint& p : points) {
    double x = p.first, y = p.second;
    if (!worldUnits) LonLatToPixel20(p.first, p.second, x, y);
    outline.emplace_back(x, y, 0.0);
  }
  // The side selector of the corner cleaning: both sides for mode 2, one
  // side for any other non-zero mode.
  const int32_t side = mode == 2 ? 2 : (mode != 0 ? 1 : 0);
  const std::vector<vitrel::Vector3d> smoothed =
      maco::FitPolyline(outline, side, true, kSmoothSamples, step, kSmoothTension, kSmoothSimplifyFactor);
  std::vector<GeometryPoint> out;
  out.reserve(smoothed.size());
  for (const vitrel::Vector3d& p : smoothed) {
    double x = p.x, y = p.y;
    if (!worldUnits) Pixel20ToLonLat(p.x, p.y, true, x, y);
    out.emplace_back(x, y);
  }
  return out;
}

RectD CalcPointsBound(const PointD* points, size_t count) {
  if (points == nullptr || count == 0) return RectD();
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
