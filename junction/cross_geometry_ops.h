// Small geometric operations of the junction view: rectangle relations, the
// overlap of a guide-line outline with a card rectangle, the control points
// of S-shaped connecting curves, point ranges, and the trim of the
// navigation route to the visible ground of a pitched view.
#pragma once

#include <stdint.h>

#include <vector>

#include "junction/vector_cross_types.h"
#include "render/math/math.h"

// Rectangle x0, y0, x1, y1; bounds min x, min y, max x, max y.
struct CrossRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct CrossBounds {
  float minX = 2147483648.0f, minY = 2147483648.0f, maxX = -2147483648.0f, maxY = -2147483648.0f;
};

inline constexpr int32_t kCrossRectApart = 0;
inline constexpr int32_t kCrossRectContains = 1;
inline constexpr int32_t kCrossRectContained = 2;

bool RectsDiffer(const CrossRect& r, const CrossRect& s);
int32_t RectRelation(const CrossRect& r, const CrossRect& s);
int32_t RectRelation(const CrossRect& r, const CrossBounds& b);
CrossBounds PolygonBounds(const vitrel::Vector3f* points, int32_t n);
bool PointInPolygon(const vitrel::Vector3f* points, int32_t n, const CrossBounds* bounds, float x, float y);
bool SegmentsIntersect(const vitrel::Vector3f& p, const vitrel::Vector3f& q, const vitrel::Vector3f& a,
                       const vitrel::Vector3f& b, vitrel::Vector3f* out);
bool RectEdgeHitsPolygon(const vitrel::Vector3f* points, int32_t n, const vitrel::Vector3f& a,
                         const vitrel::Vector3f& b, const CrossBounds* bounds);
bool PolygonOverlapsRect(const CrossRect& rect, const vitrel::Vector3f* points, int32_t n, const CrossBounds* bounds);
// p0, m - v, m + v, p1: the control points of an S curve from p0 to p1.
void SCurveControlPoints(const vitrel::Vector3f& p0, const vitrel::Vector3f& p1, float bend,
                         std::vector<vitrel::Vector3f>* out);
// Appends source[first..last] to `out`; false (nothing appended) when
// first < 0, last < first or last is not below the source's length.
template <class Point>
bool AppendPointRange(const std::vector<Point>& source, int32_t first, int32_t last, std::vector<Point>* out) {
  if (first < 0 || last < first || static_cast<size_t>(last) >= source.size()) return false;
  out->insert(out->end(), source.begin() + first, source.begin() + last + 1);
  return true;
}

class CrossRoadsMapSvcBase;

// Shortens `route` (local points) so that it ends 2.5 arrow widths before it
// leaves the visible ground of the pitched camera (eye, target): fov in
// radians, aspect, the camera's height factor and pitch (degrees), the
// service's scale and the guide arrow width. False when neither side edge
// cuts the route (the route is then unchanged).
bool TrimRouteToView(std::vector<VectorCrossPoint>* route, const vitrel::Vector3f& eye, const vitrel::Vector3f& target,
                     float fov, float aspect, float height, float pitch, float scale, float arrowWidth);
