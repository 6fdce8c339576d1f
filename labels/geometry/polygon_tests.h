// Planar hit tests of labels and reserved map areas: bounding boxes,
// rectangle overlap and containment, point in rectangle and in polygon,
// segment intersection, polygon against rectangle and polygon against
// polygon. The POI filter set tests its boxes and quadrilaterals with them;
// POI tiles, collision and smart-map components call them as well.
//
// Every test is a template over its operands' point and rectangle types, so
// one definition serves the integer, float, double and mixed forms: a point
// is anything with members x and y, a rectangle anything with minX, minY,
// maxX and maxY (PlanePoint, PlaneRect, vitrel::Rectd, vitrel::Vector2f,
// vitrel::Vector3f, ...). Arithmetic runs in the wider of the operands'
// coordinate types (at least float). A polygon is an array of points and a
// count; its edges close from the last point to the first.
//
// Pure functions without allocation; any thread.
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <type_traits>
#include <utility>

namespace veld {

template <typename T>
struct PlanePoint {
  T x = 0;
  T y = 0;
};

template <typename T>
struct PlaneRect {
  T minX = 0;
  T minY = 0;
  T maxX = 0;
  T maxY = 0;
};

using PlanePointI = PlanePoint<int32_t>;
using PlanePointF = PlanePoint<float>;
using PlanePointD = PlanePoint<double>;
using PlaneRectI = PlaneRect<int32_t>;
using PlaneRectF = PlaneRect<float>;
using PlaneRectD = PlaneRect<double>;

// The bounding box of no points: integer and float forms (double polygons
// use the integer form as doubles).
inline constexpr int32_t kEmptyRectIntBound = 2147483647;
inline constexpr float kEmptyRectFloatBound = 2147483648.0f;
inline constexpr PlaneRectI kEmptyPlaneRectI{kEmptyRectIntBound, kEmptyRectIntBound, -kEmptyRectIntBound,
                                             -kEmptyRectIntBound};
inline constexpr PlaneRectF kEmptyPlaneRectF{kEmptyRectFloatBound, kEmptyRectFloatBound, -kEmptyRectFloatBound,
                                             -kEmptyRectFloatBound};

// The tolerance of the polygon tests' point-in-rectangle prefilter for
// float and double coordinates (integer coordinates use none).
inline constexpr double kPolygonPointTolerance = 1e-7;
// Below this the two segments' directions count as parallel.
inline constexpr double kSegmentParallelLimit = 1e-8;

// Results of RectContainment.
inline constexpr int32_t kRectContainsNone = 0;
inline constexpr int32_t kRectFirstContainsSecond = 1;
inline constexpr int32_t kRectSecondContainsFirst = 2;

// Answer of AnyPolygonIntersects when no polygon intersects.
inline constexpr int32_t kNoPolygonIntersects = -1;
// Points of each polygon of AnyPolygonIntersects.
inline constexpr int32_t kQuadPointCount = 4;

template <typename P>
using PlaneCoord = std::decay_t<decltype(std::declval<const P&>().x)>;

// The type in which operands of coordinate types A and B are compared.
template <typename A, typename B>
using PlaneCalc = std::common_type_t<A, B, float>;

namespace detail {

template <typename T>
constexpr PlaneRect<T> EmptyBoxOf() {
  if constexpr (std::is_integral_v<T>) {
    return PlaneRect<T>{kEmptyRectIntBound, kEmptyRectIntBound, -kEmptyRectIntBound, -kEmptyRectIntBound};
  } else if constexpr (std::is_same_v<T, float>) {
    return kEmptyPlaneRectF;
  } else {
    return PlaneRect<T>{static_cast<T>(kEmptyRectIntBound), static_cast<T>(kEmptyRectIntBound),
                        static_cast<T>(-kEmptyRectIntBound), static_cast<T>(-kEmptyRectIntBound)};
  }
}

template <typename T>
constexpr double ToleranceOf() {
  return std::is_integral_v<T> ? 0.0 : kPolygonPointTolerance;
}

// cross(b - a, c - a) in type C.
template <typename C, typename PA, typename PB, typename PC>
C Cross(const PA& a, const PB& b, const PC& c) {
  const C bx = static_cast<C>(b.x) - static_cast<C>(a.x);
  const C by = static_cast<C>(b.y) - static_cast<C>(a.y);
  const C cx = static_cast<C>(c.x) - static_cast<C>(a.x);
  const C cy = static_cast<C>(c.y) - static_cast<C>(a.y);
  return bx * cy - by * cx;
}

}  // namespace detail

// The bounding box of `count` points; the empty box for null points or a
// count below 1.
template <typename P>
PlaneRect<PlaneCoord<P>> BoundingBox(const P* points, int32_t count) {
  using T = PlaneCoord<P>;
  PlaneRect<T> box = detail::EmptyBoxOf<T>();
  if (points == nullptr || count < 1) return box;
  box = PlaneRect<T>{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int32_t i = 1; i < count; ++i) {
    if (points[i].x < box.minX) box.minX = points[i].x;
    if (points[i].x > box.maxX) box.maxX = points[i].x;
    if (points[i].y < box.minY) box.minY = points[i].y;
    if (points[i].y > box.maxY) box.maxY = points[i].y;
  }
  return box;
}

// Strict overlap: rectangles that share only an edge do not overlap.
template <typename RA, typename RB>
bool RectsOverlap(const RA& a, const RB& b) {
  using C = PlaneCalc<decltype(a.minX), decltype(b.minX)>;
  return static_cast<C>(a.minX) < static_cast<C>(b.maxX) && static_cast<C>(a.maxX) > static_cast<C>(b.minX) &&
         static_cast<C>(a.minY) < static_cast<C>(b.maxY) && static_cast<C>(a.maxY) > static_cast<C>(b.minY);
}

// kRectFirstContainsSecond when `a` contains `b` (bounds inclusive),
// kRectSecondContainsFirst when `b` contains `a`, else kRectContainsNone.
template <typename RA, typename RB>
int32_t RectContainment(const RA& a, const RB& b) {
  using C = PlaneCalc<decltype(a.minX), decltype(b.minX)>;
  auto contains = [](C oMinX, C oMinY, C oMaxX, C oMaxY, C iMinX, C iMinY, C iMaxX, C iMaxY) {
    return oMinX <= iMinX && oMinY <= iMinY && oMaxX >= iMaxX && oMaxY >= iMaxY;
  };
  const C aMinX = static_cast<C>(a.minX), aMinY = static_cast<C>(a.minY);
  const C aMaxX = static_cast<C>(a.maxX), aMaxY = static_cast<C>(a.maxY);
  const C bMinX = static_cast<C>(b.minX), bMinY = static_cast<C>(b.minY);
  const C bMaxX = static_cast<C>(b.maxX), bMaxY = static_cast<C>(b.maxY);
  if (contains(aMinX, aMinY, aMaxX, aMaxY, bMinX, bMinY, bMaxX, bMaxY)) return kRectFirstContainsSecond;
  if (contains(bMinX, bMinY, bMaxX, bMaxY, aMinX, aMinY, aMaxX, aMaxY)) return kRectSecondContainsFirst;
  return kRectContainsNone;
}

// Inclusive, grown by `tolerance` on every side.
template <typename R, typename X, typename Y>
bool PointInRect(const R& rect, X x, Y y, double tolerance) {
  using C = PlaneCalc<PlaneCalc<decltype(rect.minX), X>, Y>;
  const C t = static_cast<C>(tolerance);
  const C px = static_cast<C>(x), py = static_cast<C>(y);
  return static_cast<C>(rect.minX) - t <= px && px <= static_cast<C>(rect.maxX) + t &&
         static_cast<C>(rect.minY) - t <= py && py <= static_cast<C>(rect.maxY) + t;
}

// Even-odd crossing test of the point (x, y) against the polygon; with
// `box` the point must first lie in it (the prefilter). False for null
// points or a count below 1.
template <typename P, typename X, typename Y, typename R = PlaneRect<PlaneCoord<P>>>
bool PointInPolygon(const P* points, int32_t count, X x, Y y, const R* box = nullptr) {
  if (points == nullptr || count < 1) return false;
  if (box != nullptr && !PointInRect(*box, x, y, detail::ToleranceOf<PlaneCoord<P>>())) return false;
  using C = PlaneCalc<PlaneCalc<PlaneCoord<P>, X>, Y>;
  const C px = static_cast<C>(x), py = static_cast<C>(y);
  bool inside = false;
  for (int32_t i = 0, j = count - 1; i < count; j = i++) {
    const C xi = static_cast<C>(points[i].x), yi = static_cast<C>(points[i].y);
    const C xj = static_cast<C>(points[j].x), yj = static_cast<C>(points[j].y);
    if (!((yj < py && py <= yi) || (yi < py && py <= yj))) continue;
    if (!(px >= xj || px > xi || xi == px)) continue;
    const C crossing = static_cast<C>(fma((py - yj) / (yi - yj), xi - xj, xj));
    if (crossing < px) inside = !inside;
  }
  return inside;
}

// Whether segment a0a1 meets segment b0b1 (touching ends meet). With
// `point`, a crossing of non-parallel segments is written to it; parallel
// (and collinear overlapping) segments meet without a point.
template <typename PA, typename PB, typename PO = PlanePoint<double>>
bool SegmentsIntersect(const PA& a0, const PA& a1, const PB& b0, const PB& b1, PO* point = nullptr) {
  using C = PlaneCalc<decltype(a0.x), decltype(b0.x)>;
  auto lo = [](C p, C q) { return p < q ? p : q; };
  auto hi = [](C p, C q) { return p > q ? p : q; };
  const C ax0 = static_cast<C>(a0.x), ay0 = static_cast<C>(a0.y), ax1 = static_cast<C>(a1.x);
  const C ay1 = static_cast<C>(a1.y);
  const C bx0 = static_cast<C>(b0.x), by0 = static_cast<C>(b0.y), bx1 = static_cast<C>(b1.x);
  const C by1 = static_cast<C>(b1.y);
  if (hi(ax0, ax1) < lo(bx0, bx1) || lo(ax0, ax1) > hi(bx0, bx1) || hi(ay0, ay1) < lo(by0, by1) ||
      lo(ay0, ay1) > hi(by0, by1)) {
    return false;
  }
  // cross(B0 - A0, A1 - A0) x cross(A1 - A0, B1 - A0), and the same from B.
  const C sideB0 = -detail::Cross<C>(a0, a1, b0);
  const C sideB1 = detail::Cross<C>(a0, a1, b1);
  if (sideB0 * sideB1 < 0) return false;
  const C sideA0 = -detail::Cross<C>(b0, b1, a0);
  const C sideA1 = detail::Cross<C>(b0, b1, a1);
  if (sideA0 * sideA1 < 0) return false;
  if (point == nullptr) return true;
  const C dax = ax1 - ax0, day = ay1 - ay0, dbx = bx1 - bx0, dby = by1 - by0;
  const C d = dax * dby - day * dbx;
  if (fabs(static_cast<double>(d)) <= kSegmentParallelLimit) return true;
  const C t = ((bx0 - ax0) * dby - (by0 - ay0) * dbx) / d;
  using O = PlaneCoord<PO>;
  point->x = static_cast<O>(ax0 + t * dax);
  point->y = static_cast<O>(ay0 + t * day);
  return true;
}

// Whether the polygon meets the rectangle; `box` is the polygon's
// bounding box when the caller has it.
template <typename P, typename R, typename B = PlaneRect<PlaneCoord<P>>>
bool PolygonIntersectsRect(const P* points, int32_t count, const R& rect, const B* box = nullptr) {
  if (points == nullptr || count < 1) return false;
  const B own = box != nullptr ? *box : BoundingBox(points, count);
  if (!RectsOverlap(rect, own)) return false;
  if (RectContainment(rect, own) == kRectFirstContainsSecond) return true;
  using T = std::decay_t<decltype(rect.minX)>;
  const PlanePoint<T> corners[4] = {
      {rect.minX, rect.minY}, {rect.maxX, rect.minY}, {rect.maxX, rect.maxY}, {rect.minX, rect.maxY}};
  for (int32_t side = 0; side < 4; ++side) {
    const PlanePoint<T>& from = corners[(side + 3) % 4];
    const PlanePoint<T>& to = corners[side];
    if (PointInPolygon(points, count, from.x, from.y, &own) || PointInPolygon(points, count, to.x, to.y, &own)) {
      return true;
    }
    for (int32_t i = 0, j = count - 1; i < count; j = i++) {
      if (SegmentsIntersect(from, to, points[j], points[i])) return true;
    }
  }
  return false;
}

// Whether polygon A meets polygon B; the boxes are their bounding boxes
// when the caller has them.
template <typename PA, typename PB, typename BA = PlaneRect<PlaneCoord<PA>>, typename BB = PlaneRect<PlaneCoord<PB>>>
bool PolygonsIntersect(const PA* a, int32_t countA, const PB* b, int32_t countB, const BA* boxA = nullptr,
                       const BB* boxB = nullptr) {
  if (a == nullptr || b == nullptr || countA < 1 || countB < 1) return false;
  const BA ownA = boxA != nullptr ? *boxA : BoundingBox(a, countA);
  const BB ownB = boxB != nullptr ? *boxB : BoundingBox(b, countB);
  if (!RectsOverlap(ownA, ownB)) return false;
  for (int32_t i = 0; i < countB; ++i) {
    if (PointInPolygon(a, countA, b[i].x, b[i].y, &ownA)) return true;
  }
  for (int32_t i = 0; i < countA; ++i) {
    if (PointInPolygon(b, countB, a[i].x, a[i].y, &ownB)) return true;
  }
  for (int32_t i = 0, j = countA - 1; i < countA; j = i++) {
    if (PointInPolygon(b, countB, a[j].x, a[j].y, &ownB) || PointInPolygon(b, countB, a[i].x, a[i].y, &ownB)) {
      return true;
    }
    for (int32_t k = 0, l = countB - 1; k < countB; l = k++) {
      if (SegmentsIntersect(a[j], a[i], b[l], b[k])) return true;
    }
  }
  return false;
}

// Of `count` quadrilaterals (kQuadPointCount points each, one after the
// other in `quads`), the index of the first that meets `other`, walking
// from the last to the first; kNoPolygonIntersects when none does.
template <typename PA, typename PB>
int32_t AnyPolygonIntersects(const PA* quads, int32_t count, const PB* other, int32_t otherCount) {
  if (quads == nullptr || count < 1) return kNoPolygonIntersects;
  for (int32_t q = count - 1; q >= 0; --q) {
    if (PolygonsIntersect(quads + static_cast<ptrdiff_t>(q) * kQuadPointCount, kQuadPointCount, other, otherCount)) {
      return q;
    }
  }
  return kNoPolygonIntersects;
}

}  // namespace veld
