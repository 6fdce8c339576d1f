// Plane geometry tests shared by the point-like kinds: a point in a
// rectangle or a polygon, and two polygons overlapping. Polygons are `n`
// vertices as pairs of doubles.
#pragma once

#include <stdint.h>

namespace veld {

// Rectangles are min x, min y, max x, max y.
bool IsPointInRectWithTolerance(const double rect[4], double x, double y, double tolerance);
// The even-odd rule over `n` vertices (pairs of doubles); with `bound` a
// point outside it (widened by 1e-7) is outside at once.
bool IsPointInPolygon(const double* points, int32_t n, double x, double y, const double* bound = nullptr);
// Two polygons intersect (bounds overlapping strictly, then a vertex
// inside the other or crossing edges).
bool PolygonsIntersect(const double* a, int32_t na, const double* b, int32_t nb);

}  // namespace veld
