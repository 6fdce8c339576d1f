/*
 * Tests, clips and measures polylines and sweeps a profile along them, holding no state between
 * calls. The near tests narrow down in stages: bounding boxes of whole ranges, then of runs, then
 * single segments, which end in the polygon, point and segment predicates. ClipPolyline drives
 * ClipSegment one segment at a time and joins the visible parts into pieces. For a mesh,
 * SweepFrames comes first, SweepMesh places the profile in each of its frames, and VertexNormals
 * can take the resulting positions and indexes. LocateDistance searches a non-decreasing list such
 * as CumulativeLengths builds.
 */
#include "map_base/geometry/contour/polyline_routines.h"

#include <math.h>

#include <algorithm>

namespace maco {

using vitrel::Vector2f;
using vitrel::Vector3d;
using vitrel::Vector3f;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The comparisons are inclusive, so rectangles that share only an edge or a corner overlap.
bool RectsOverlap(const BoundsD& a, const BoundsD& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

BoundsD Grown(const BoundsD& r, double d) { return {r.minX - d, r.minY - d, r.maxX + d, r.maxY + d}; }

// Twice the signed area of the triangle o, a, b: positive when b lies left of the direction o to a
// with y up. For o (0, 0), a (1, 0), b (0, 1) it is 1.
double Cross(const Point2d& o, const Point2d& a, const Point2d& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Zero is exact, without a tolerance; SegmentsIntersect reads it as a point lying on the line.
int Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// Within `d` of the rectangle: inside, beside it along an axis or near a
// corner.
bool PointNearRect(double x, double y, const BoundsD& r, double d) {
  // The gap to the rectangle along each axis, 0 within its span. With both gaps non-zero the
  // nearest point is a corner, so the reach is rounded there: with d = 5, gaps of 3 and 4 still
  // count, 4 and 4 do not.
  const double dx = x < r.minX ? r.minX - x : (x > r.maxX ? x - r.maxX : 0.0);
  const double dy = y < r.minY ? r.minY - y : (y > r.maxY ? y - r.maxY : 0.0);
  return dx * dx + dy * dy <= d * d;
}

// The area within d of a segment is a disc around each end plus a band 2d wide between them. The
// discs are tested as points against the rectangle, the band as a polygon.
bool SegmentNearRect(const Vector3d& a, const Vector3d& b, const BoundsD& rect, double d) {
  const BoundsD box = Grown({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}, d);
  if (!RectsOverlap(box, rect)) return false;
  if (PointNearRect(a.x, a.y, rect, d) || PointNearRect(b.x, b.y, rect, d)) return true;
  const double ex = b.x - a.x;
  const double ey = b.y - a.y;
  // For a segment this short the end tests above have already decided. Leaving here also keeps the
  // division by len below away from zero.
  if (!(fabs(ex) > kSegmentMinExtent || fabs(ey) > kSegmentMinExtent)) return false;
  const double len = sqrt(ex * ex + ey * ey);
  // (ey, -ex) / len is the unit normal, here d long. For (0, 0) to (10, 0) with d = 2 it is (0,
  // -2), and the quad runs (0, -2), (10, -2), (10, 2), (0, 2). The corners must stay in ring
  // order, since PolygonIntersectsRect joins neighbours into edges.
  const double nx = ey / len * d;
  const double ny = -ex / len * d;
  const Point2d quad[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
  return PolygonIntersectsRect(quad, 4, rect);
}

// Both indexes are inclusive and must be valid; SegmentsNearRect checks them before any call gets
// here.
BoundsD BoundOf(const Vector3d* points, int32_t first, int32_t last) {
  BoundsD r{points[first].x, points[first].y, points[first].x, points[first].y};
  for (int32_t i = first + 1; i <= last; ++i) {
    r.minX = std::min(r.minX, points[i].x);
    r.minY = std::min(r.minY, points[i].y);
    r.maxX = std::max(r.maxX, points[i].x);
    r.maxY = std::max(r.maxY, points[i].y);
  }
  return r;
}

bool RunNearRect(const Vector3d* points, int32_t first, int32_t last, const BoundsD& rect, double d) {
  // The grown bound encloses everything within d of the run's segments, so a miss here rules out
  // all of them at once.
  if (!RectsOverlap(Grown(BoundOf(points, first, last), d), rect)) return false;
  for (int32_t i = first; i < last; ++i)
    if (SegmentNearRect(points[i], points[i + 1], rect, d)) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tests

int32_t RectiContainment(const Recti& a, const Recti& b) {
  // Equal rectangles pass both tests, and this one comes first, so they report kRectFirstContains.
  if (a.minX <= b.minX && a.minY <= b.minY && a.maxX >= b.maxX && a.maxY >= b.maxY) return kRectFirstContains;
  if (b.minX <= a.minX && b.minY <= a.minY && b.maxX >= a.maxX && b.maxY >= a.maxY) return kRectSecondContains;
  return kRectNoContainment;
}

double PointSegmentDistance(const Point2d& p, const Point2d& a, const Point2d& b, double* t) {
  const double ex = b.x - a.x;
  const double ey = b.y - a.y;
  const double len2 = ex * ex + ey * ey;
  // A segment of zero length has no direction; u = 0 then measures the distance to a.
  double u = len2 > 0.0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2 : 0.0;
  // Stored before the clamp, so the caller can tell a projection beyond an end. For p (15, 0) on
  // (0, 0) to (10, 0), t gets 1.5 while the clamped 1.0 gives the distance 5.
  if (t != nullptr) *t = u;
  u = std::min(1.0, std::max(0.0, u));
  const double dx = p.x - (a.x + u * ex);
  const double dy = p.y - (a.y + u * ey);
  return sqrt(dx * dx + dy * dy);
}

bool SegmentIntersectsRect(const BoundsD& rect, const Point2d& a, const Point2d& b) {
  // Only segments with both ends beyond the same side go here. A diagonal that passes a corner
  // outside gets through and is settled by the edge tests below.
  if ((a.x < rect.minX && b.x < rect.minX) || (a.x > rect.maxX && b.x > rect.maxX) ||
      (a.y < rect.minY && b.y < rect.minY) || (a.y > rect.maxY && b.y > rect.maxY))
    return false;
  const auto inside = [&](const Point2d& p) {
    return p.x >= rect.minX && p.x <= rect.maxX && p.y >= rect.minY && p.y <= rect.maxY;
  };
  if (inside(a) || inside(b)) return true;
  const Point2d c[4] = {{rect.minX, rect.minY}, {rect.maxX, rect.minY}, {rect.maxX, rect.maxY}, {rect.minX, rect.maxY}};
  // With both ends outside, a segment that touches the rectangle must meet its border, so the four
  // edges are enough.
  for (int i = 0; i < 4; ++i)
    if (SegmentsIntersect(a, b, c[i], c[(i + 1) % 4], nullptr, nullptr)) return true;
  return false;
}

bool SegmentsNearRect(const Vector3d* points, int32_t count, int32_t first, int32_t last, const BoundsD& rect,
                      double tolerance) {
  // last <= first is refused because a range needs two points to hold a segment.
  if (points == nullptr || first < 0 || last >= count || last <= first) return false;
  const double d = tolerance;
  const int32_t n = last - first + 1;
  if (n < kNearRectRunThreshold) return RunNearRect(points, first, last, rect, d);
  if (!RectsOverlap(Grown(BoundOf(points, first, last), d), rect)) return false;
  for (int32_t start = first; start < last; start += kNearRectRunPoints) {
    // A run ends on the point where the next one starts, so no segment is lost between them.
    // Points 0 to 104 give the runs 0-20, 20-40 and so on up to 80-100, then 100-104.
    const int32_t end = std::min(last, start + kNearRectRunPoints);
    if (RunNearRect(points, start, end, rect, d)) return true;
  }
  return false;
}

int32_t FirstSegmentNearPoint(const Vector3d* points, int32_t count, const Point2d& p, double tolerance,
                              const SegmentFilter* filter) {
  // Written as a negated >= so that a NaN tolerance is refused along with negative ones.
  if (points == nullptr || count < 2 || !(tolerance >= 0.0)) return -1;
  const double d2 = tolerance * tolerance;
  for (int32_t start = 0; start + 1 < count; start += kNearRectRunPoints) {
    // Neighbouring runs share this point, so a run covers up to 20 segments and the one leading
    // into the next run is still tested.
    const int32_t end = std::min(count - 1, start + kNearRectRunPoints);
    // The run's bound grown by the tolerance must hold the point.
    double minX = points[start].x, maxX = minX, minY = points[start].y, maxY = minY;
    for (int32_t i = start + 1; i <= end; ++i) {
      minX = std::min(minX, points[i].x);
      maxX = std::max(maxX, points[i].x);
      minY = std::min(minY, points[i].y);
      maxY = std::max(maxY, points[i].y);
    }
    if (p.x < minX - tolerance || p.x > maxX + tolerance || p.y < minY - tolerance || p.y > maxY + tolerance) continue;
    for (int32_t i = start; i < end; ++i) {
      const double ex = points[i + 1].x - points[i].x;
      const double ey = points[i + 1].y - points[i].y;
      const double len2 = ex * ex + ey * ey;
      double u = len2 > 0.0 ? ((p.x - points[i].x) * ex + (p.y - points[i].y) * ey) / len2 : 0.0;
      u = std::min(1.0, std::max(0.0, u));
      const double dx = p.x - (points[i].x + u * ex);
      const double dy = p.y - (points[i].y + u * ey);
      // Squared distances are compared, which spares a square root per segment.
      if (dx * dx + dy * dy > d2) continue;
      // The filter is asked only about segments already within the tolerance. A refusal does not
      // end the search; a later segment can still be returned.
      if (filter == nullptr || filter->accept(i, i + 1)) return i;
    }
  }
  return -1;
}

bool PolygonIntersectsRect(const Point2d* polygon, int32_t n, const BoundsD& rect, const BoundsD* bound) {
  if (polygon == nullptr || n <= 0) return false;
  BoundsD box;
  if (bound != nullptr) {
    // The given box is used as it stands and must enclose all polygon points: a smaller one can
    // reject a polygon that does meet the rectangle.
    box = *bound;
  } else {
    box = {polygon[0].x, polygon[0].y, polygon[0].x, polygon[0].y};
    for (int32_t i = 1; i < n; ++i) {
      box.minX = std::min(box.minX, polygon[i].x);
      box.minY = std::min(box.minY, polygon[i].y);
      box.maxX = std::max(box.maxX, polygon[i].x);
      box.maxY = std::max(box.maxY, polygon[i].y);
    }
  }
  if (!RectsOverlap(box, rect)) return false;
  // A polygon lying wholly inside the rectangle has no edge crossing and holds no rectangle
  // corner, so the loop below would miss it.
  if (rect.minX <= box.minX && rect.minY <= box.minY && rect.maxX >= box.maxX && rect.maxY >= box.maxY) return true;
  const Point2d c[4] = {{rect.minX, rect.minY}, {rect.maxX, rect.minY}, {rect.maxX, rect.maxY}, {rect.minX, rect.maxY}};
  for (int i = 0; i < 4; ++i) {
    const Point2d& e0 = c[i];
    const Point2d& e1 = c[(i + 1) % 4];
    // Corners inside the polygon cover the reverse case, a rectangle wholly within the polygon,
    // where no edges cross either.
    if (PointInPolygon(e0, polygon, n) || PointInPolygon(e1, polygon, n)) return true;
    // The modulo closes the ring from the last point to the first, so the first point need not be
    // repeated at the end.
    for (int32_t k = 0; k < n; ++k)
      if (SegmentsIntersect(e0, e1, polygon[k], polygon[(k + 1) % n], nullptr, nullptr)) return true;
  }
  return false;
}

bool SegmentsIntersect(const Point2d& a0, const Point2d& a1, const Point2d& b0, const Point2d& b1, Point2d* point,
                       bool* hasPoint) {
  if (hasPoint != nullptr) *hasPoint = false;
  // This box test is also needed for correctness: collinear segments such as (0, 0)-(1, 0) and (2,
  // 0)-(3, 0) give four zero signs below and would otherwise count as meeting.
  if (std::max(a0.x, a1.x) < std::min(b0.x, b1.x) || std::max(b0.x, b1.x) < std::min(a0.x, a1.x) ||
      std::max(a0.y, a1.y) < std::min(b0.y, b1.y) || std::max(b0.y, b1.y) < std::min(a0.y, a1.y))
    return false;
  const int s1 = Sign(Cross(b0, b1, a0));
  const int s2 = Sign(Cross(b0, b1, a1));
  const int s3 = Sign(Cross(a0, a1, b0));
  const int s4 = Sign(Cross(a0, a1, b1));
  // Both ends of one segment strictly on the same side of the other's line rule out a meeting. A
  // zero sign lets the product pass, so touching ends and collinear overlaps count.
  if (s1 * s2 > 0 || s3 * s4 > 0) return false;
  if (point != nullptr) {
    const double dax = a1.x - a0.x, day = a1.y - a0.y;
    const double dbx = b1.x - b0.x, dby = b1.y - b0.y;
    const double denom = dax * dby - day * dbx;
    // For nearly parallel segments `point` is left unwritten while the result is still true, so a
    // caller that uses the point has to look at hasPoint.
    if (fabs(denom) > kIntersectDenominatorMin) {
      // The parameter along a0-a1. For (0, 0)-(4, 0) and (1, -1)-(1, 1) denom is 8 and t = 2 / 8 =
      // 0.25, which gives the point (1, 0).
      const float t = static_cast<float>(((b0.x - a0.x) * dby - (b0.y - a0.y) * dbx) / denom);
      point->x = static_cast<float>(a0.x + t * dax);
      point->y = static_cast<float>(a0.y + t * day);
      if (hasPoint != nullptr) *hasPoint = true;
    }
  }
  return true;
}

bool PointInPolygon(const Point2d& p, const Point2d* polygon, int32_t n, const BoundsD* rect) {
  if (polygon == nullptr || n < 3) return false;
  if (rect != nullptr && !PointNearRect(p.x, p.y, *rect, kPointInPolygonRectTolerance)) return false;
  bool inside = false;
  // j trails i by one and starts at the last point, so the closing edge is included.
  for (int32_t i = 0, j = n - 1; i < n; j = i++) {
    const Point2d& a = polygon[i];
    const Point2d& b = polygon[j];
    // An edge counts when one end is strictly above p and the other is not. A vertex at p's height
    // is thus not counted twice by its two edges, and horizontal edges drop out, which keeps the
    // divisor below non-zero.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      // Crossings left of p flip the state. In the square from (0, 0) to (2, 2), p (1, 1) has the
      // edge x = 0 on its left but not x = 2: one flip, so inside.
      if (x < p.x) inside = !inside;
    }
  }
  return inside;
}

// ---------------------------------------------------------------------------
// Clipping

uint32_t ClipOutcode(const ClipRectF& rect, float x, float y) {
  // A coordinate exactly on an edge sets no bit. ClipSegment relies on this: an end it has put on
  // an edge no longer counts as beyond it.
  uint32_t code = 0;
  if (x < rect.left) code |= kOutcodeLeft;
  else if (x > rect.right) code |= kOutcodeRight;
  if (y > rect.top) code |= kOutcodeAbove;
  else if (y < rect.bottom) code |= kOutcodeBelow;
  return code;
}

// The ends are changed in place and may already have moved when the result is false, so callers
// that need the original coordinates pass copies.
bool ClipSegment(const ClipRectF& rect, float& x0, float& y0, float& x1, float& y1, bool* moved0, bool* moved1) {
  if (moved0 != nullptr) *moved0 = false;
  if (moved1 != nullptr) *moved1 = false;
  uint32_t c0 = ClipOutcode(rect, x0, y0);
  uint32_t c1 = ClipOutcode(rect, x1, y1);
  // Each pass moves one end onto an edge; four edges bound the passes.
  for (int pass = 0; pass < 8; ++pass) {
    if ((c0 | c1) == 0) return true;
    // A shared bit means both ends lie beyond the same side, so nothing can be visible.
    if ((c0 & c1) != 0) return false;
    const bool first = c0 != 0;
    const uint32_t code = first ? c0 : c1;
    float x = 0.0f, y = 0.0f;
    const float dx = x1 - x0, dy = y1 - y0;
    if (code & kOutcodeAbove) {
      // dy cannot be 0 here: this end is above the top and the other is not, or the shared bit
      // would have ended the loop. The same reasoning covers the other three divisions.
      x = x0 + dx * (rect.top - y0) / dy;
      // The edge value itself is assigned, not a computed one, so rounding cannot leave the bit
      // set.
      y = rect.top;
    } else if (code & kOutcodeBelow) {
      x = x0 + dx * (rect.bottom - y0) / dy;
      y = rect.bottom;
    } else if (code & kOutcodeRight) {
      y = y0 + dy * (rect.right - x0) / dx;
      x = rect.right;
    } else {
      y = y0 + dy * (rect.left - x0) / dx;
      x = rect.left;
    }
    if (first) {
      x0 = x;
      y0 = y;
      c0 = ClipOutcode(rect, x0, y0);
      if (moved0 != nullptr) *moved0 = true;
    } else {
      x1 = x;
      y1 = y;
      c1 = ClipOutcode(rect, x1, y1);
      if (moved1 != nullptr) *moved1 = true;
    }
  }
  return (c0 | c1) == 0;
}

namespace {

// The parameter of (x, y) along a-b, by the longer axis.
float ParamOn(const Vector3f& a, const Vector3f& b, float x, float y) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  // Dividing by the longer extent keeps the quotient accurate. Both extents being 0 ends here with
  // 0, so the division by dy below has a non-zero divisor.
  if (fabsf(dx) >= fabsf(dy)) return dx != 0.0f ? (x - a.x) / dx : 0.0f;
  return (y - a.y) / dy;
}

Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

}  // namespace

void ClipPolyline(const Vector3f* points, int32_t count, const ClipRectF& rect,
                  std::vector<std::vector<Vector3f>>* pieces, std::vector<ClipEntry>* entries) {
  if (pieces != nullptr) pieces->clear();
  if (entries != nullptr) entries->clear();
  if (points == nullptr || count < 2 || pieces == nullptr) return;
  bool open = false;
  std::vector<Vector3f> current;
  for (int32_t i = 0; i + 1 < count; ++i) {
    const Vector3f& a = points[i];
    const Vector3f& b = points[i + 1];
    // The clipper works on copies; a and b stay whole because the parameters and the interpolated
    // z refer to the full segment.
    float x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    bool moved0 = false, moved1 = false;
    const bool visible = ClipSegment(rect, x0, y0, x1, y1, &moved0, &moved1);
    if (!visible) continue;
    // An unmoved start with no piece open means the line already begins inside, so the piece
    // starts at t = 0.
    if (!open || moved0) {
      // A new piece enters here (a piece left open by an earlier exit is
      // closed already).
      if (open) {
        pieces->push_back(std::move(current));
        current.clear();
      }
      const float t = moved0 ? ParamOn(a, b, x0, y0) : 0.0f;
      if (entries != nullptr) entries->push_back({i, t});
      current.push_back(Lerp(a, b, t));
      open = true;
    }
    if (moved1) {
      const float t = ParamOn(a, b, x1, y1);
      if (entries != nullptr) entries->push_back({i, t});
      current.push_back(Lerp(a, b, t));
      pieces->push_back(std::move(current));
      // A moved-from vector has an unspecified content; clear makes it empty for the next piece.
      current.clear();
      open = false;
    } else if (i + 2 < count) {
      // The line goes on from an end inside the rectangle, so the piece stays open and the next
      // segment continues it without repeating this point.
      current.push_back(b);
    } else {
      // The polyline ends inside the rectangle. Its last point serves as the exit, which keeps the
      // entries in pairs.
      if (entries != nullptr) entries->push_back({i, 1.0f});
      current.push_back(b);
      pieces->push_back(std::move(current));
      current.clear();
      open = false;
    }
  }
}

// ---------------------------------------------------------------------------
// Sweeps

Frame FrameIdentity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The product a * b applies b first, then a. Element (row, c) is stored at c * 4 + row.
Frame FrameMultiply(const Frame& a, const Frame& b) {
  Frame r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  return r;
}

// Elements 12 to 14 hold the translation. The bottom row is not evaluated, so frames must be
// affine.
Vector3d FrameApply(const Frame& f, const Vector3d& p) {
  return {f[0] * p.x + f[4] * p.y + f[8] * p.z + f[12], f[1] * p.x + f[5] * p.y + f[9] * p.z + f[13],
          f[2] * p.x + f[6] * p.y + f[10] * p.z + f[14]};
}

namespace {

Vector3d Unit(Vector3d v) {
  const double len = sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector comes back unchanged; SweepFrames uses that to detect a missing bisector.
  if (len > 0.0) v = v * (1.0 / len);
  return v;
}

double DotD(const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Dropping z makes the sweep directions and joint angles those of the line seen in the plane.
Vector3d Planar(const Vector3f& v, double scale) { return {v.x * scale, v.y * scale, 0.0}; }

Frame Translation(const Vector3f& p) {
  Frame f = FrameIdentity();
  f[12] = p.x;
  f[13] = p.y;
  f[14] = p.z;
  return f;
}

// SweepMesh lays the profile out at y = 0, so this axis is its normal, and turning it onto the
// line's direction sets the profile across the line.
const Vector3d kReferenceAxis(0.0, 1.0, 0.0);

}  // namespace

Frame RotationBetween(const Vector3d& from, const Vector3d& to) {
  const Vector3d a = Unit(from);
  const Vector3d b = Unit(to);
  // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns NaN;
  // hence the clamp.
  const double angle = acos(std::min(1.0, std::max(-1.0, DotD(a, b))));
  if (angle < kRotationAngleMin) return FrameIdentity();
  Vector3d axis(0.0, 0.0, 1.0);
  // Near 0 or pi the cross product vanishes and gives no usable direction. The z axis is
  // perpendicular to the planar directions SweepFrames passes, so a half turn about it does reach
  // the opposite direction.
  if (!(angle < kRotationAxisMargin || kPi - angle < kRotationAxisMargin))
    axis = Unit(Vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x));
  const double c = cos(angle), s = sin(angle), t = 1.0 - c;
  const double x = axis.x, y = axis.y, z = axis.z;
  Frame r = FrameIdentity();
  // Columns are filled one after another. From (0, 1, 0) to (1, 0, 0) the axis is (0, 0, -1) with
  // s = 1, so r[4] becomes 1 and r[1] becomes -1: y turns to x, and x to -y.
  r[0] = t * x * x + c;
  r[1] = t * x * y + s * z;
  r[2] = t * x * z - s * y;
  r[4] = t * x * y - s * z;
  r[5] = t * y * y + c;
  r[6] = t * y * z + s * x;
  r[8] = t * x * z + s * y;
  r[9] = t * y * z - s * x;
  r[10] = t * z * z + c;
  return r;
}

double JointMiterScale(const Vector3f& prev, const Vector3f& p, const Vector3f& next) {
  const Vector3d d1 = Unit(Planar(p - prev, kSweepJointDirectionScale));
  const Vector3d d2 = Unit(Planar(next - p, kSweepJointDirectionScale));
  const double a = acos(std::min(1.0, std::max(-1.0, DotD(d1, d2))));
  // Besides the straight case this bounds the miter: just outside the margin of a full turn back,
  // the scale reaches about 20 and grows no further.
  if (a < kSweepStraightMargin || kPi - a < kSweepStraightMargin) return 1.0;
  const Vector3d b = Unit(d1 + d2);
  const double dot = DotD(b, d1);
  // For a right-angle bend the dot product is 0.7071 and the scale 1.414. A repeated point leaves
  // one direction zero, and the result is 1.
  return dot > 0.0 ? 1.0 / dot : 1.0;
}

bool SweepFrames(const Vector3f* points, int32_t count, bool closedStart, bool closedEnd, std::vector<Frame>* frames) {
  if (frames == nullptr) return false;
  frames->clear();
  // This equals the number of frames produced: the inner points plus one for each open end.
  // SweepMesh needs exactly as many v values.
  const int32_t n = count - (closedStart ? 1 : 0) - (closedEnd ? 1 : 0);
  if (points == nullptr || count < 2 || n < 1) return false;
  if (!closedStart) {
    const Vector3d d = Unit(Planar(points[1] - points[0], kSweepEndDirectionScale));
    frames->push_back(FrameMultiply(Translation(points[0]), RotationBetween(kReferenceAxis, d)));
  }
  for (int32_t i = 1; i + 1 < count; ++i) {
    const Vector3d d1 = Unit(Planar(points[i] - points[i - 1], kSweepJointDirectionScale));
    const Vector3d d2 = Unit(Planar(points[i + 1] - points[i], kSweepJointDirectionScale));
    Vector3d b = Unit(d1 + d2);
    // Turning straight back leaves no bisector: keep the incoming direction.
    if (DotD(b, b) == 0.0) b = d1;
    Frame scale = FrameIdentity();
    // Only the profile's x is stretched, and before the rotation, since the scale is the rightmost
    // factor. The strip thus keeps its width through the bend, and its height is unchanged.
    scale[0] = JointMiterScale(points[i - 1], points[i], points[i + 1]);
    frames->push_back(FrameMultiply(FrameMultiply(Translation(points[i]), RotationBetween(kReferenceAxis, b)), scale));
  }
  if (!closedEnd) {
    const Vector3d d = Unit(Planar(points[count - 1] - points[count - 2], kSweepEndDirectionScale));
    frames->push_back(FrameMultiply(Translation(points[count - 1]), RotationBetween(kReferenceAxis, d)));
  }
  return true;
}

bool SweepMesh(const std::vector<Frame>& frames, const std::vector<float>& v, const std::vector<SweepProfile>& profiles,
               int32_t profileIndex, float x0, SweepMeshOut* out) {
  if (out == nullptr || frames.empty() || v.size() != frames.size() || profileIndex < 0 ||
      static_cast<size_t>(profileIndex) >= profiles.size())
    return false;
  const SweepProfile& profile = profiles[static_cast<size_t>(profileIndex)];
  const size_t pointCount = profile.points.size();
  if (profile.u.size() < pointCount || pointCount == 0) return false;
  // The output is cleared only after the checks, so a failed call leaves its earlier content in
  // place.
  out->positions.clear();
  out->texcoords.clear();
  out->indexes.clear();
  const float totalU = profile.u.empty() ? 0.0f : profile.u.back();
  const float vScale = profile.vScale != 0.0f ? profile.vScale : 1.0f;
  for (size_t i = 0; i < frames.size(); ++i) {
    for (size_t j = 0; j < pointCount; ++j) {
      const auto& pp = profile.points[j];
      // The profile's x, shifted by x0, runs across the line and its second coordinate becomes z,
      // the height.
      const Vector3d pos = FrameApply(frames[i], Vector3d(pp[0] + x0, 0.0, pp[1]));
      out->positions.emplace_back(static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(pos.z));
      float u = totalU != 0.0f ? profile.u[j] / totalU : 0.0f;
      // With u = 0.4 the mirrored mapping gives 0.8 and the halved one 0.2, so they fill opposite
      // halves of the texture. The mirrored one wins when both are set.
      if (profile.mirrorHalfU != 0) u = 1.0f - u * 0.5f;
      else if (profile.halfU != 0) u *= 0.5f;
      out->texcoords.push_back(vitrel::Vector2f{u, v[i] / vScale});
    }
  }
  // A closed profile has one more column, joining its last point to the first through the modulo
  // below.
  const size_t columns = profile.closed ? pointCount : pointCount - 1;
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    for (size_t j = 0; j < columns; ++j) {
      const size_t jn = (j + 1) % pointCount;
      // Vertices lie in rows of pointCount, one row per frame. With 3 closed points, i = 1 and j =
      // 2, the corners q0 to q3 are 5, 3, 8 and 6.
      const uint32_t q0 = static_cast<uint32_t>(i * pointCount + j);
      const uint32_t q1 = static_cast<uint32_t>(i * pointCount + jn);
      const uint32_t q2 = static_cast<uint32_t>((i + 1) * pointCount + j);
      const uint32_t q3 = static_cast<uint32_t>((i + 1) * pointCount + jn);
      if (profile.flipWinding) {
        out->indexes.insert(out->indexes.end(), {q0, q2, q1, q1, q2, q3});
      } else {
        // Both windings split the quad along q1-q2; the flipped one reverses the order of each
        // triangle, so the faces point the other way.
        out->indexes.insert(out->indexes.end(), {q0, q1, q2, q1, q3, q2});
      }
    }
  }
  return true;
}

void VertexNormals(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indexes,
                   std::vector<Vector3f>* normals) {
  if (normals == nullptr) return;
  normals->assign(positions.size(), Vector3f(0.0f, 0.0f, 0.0f));
  // An incomplete triple at the end of the list is ignored.
  for (size_t t = 0; t + 2 < indexes.size(); t += 3) {
    const uint32_t ia = indexes[t], ib = indexes[t + 1], ic = indexes[t + 2];
    if (ia >= positions.size() || ib >= positions.size() || ic >= positions.size()) continue;
    const Vector3f& a = positions[ia];
    const Vector3f& b = positions[ib];
    const Vector3f& c = positions[ic];
    Vector3f n = Vector3f::Cross(b - a, c - a);
    // Normalizing before the sum gives triangles equal weight whatever their area. Only vertices
    // sharing an index are smoothed together, not separate ones at the same position.
    Vector3f::Normalize(n);
    (*normals)[ia] = (*normals)[ia] + n;
    (*normals)[ib] = (*normals)[ib] + n;
    (*normals)[ic] = (*normals)[ic] + n;
  }
  for (Vector3f& n : *normals) {
    // Opposing faces can cancel to almost nothing; such a sum has no dependable direction and is
    // left as it is, as is the zero of a vertex no triangle uses.
    if (n.x * n.x + n.y * n.y + n.z * n.z > kNormalLengthSquaredMin) Vector3f::Normalize(n);
  }
}

// ---------------------------------------------------------------------------
// Lengths

std::vector<float> CumulativeLengths(const Vector3f* points, int32_t count) {
  std::vector<float> out;
  if (points == nullptr || count <= 0) return out;
  out.reserve(static_cast<size_t>(count));
  out.push_back(0.0f);
  for (int32_t i = 1; i < count; ++i) {
    const float dx = points[i].x - points[i - 1].x;
    const float dy = points[i].y - points[i - 1].y;
    // Lengths never get negative, so finite input yields a non-decreasing list, as the search in
    // LocateDistance requires. The points (0, 0), (3, 4), (3, 10) give 0, 5, 11.
    out.push_back(out.back() + sqrtf(dx * dx + dy * dy));
  }
  return out;
}

bool LocateDistance(const std::vector<float>& lengths, float s, int32_t* index, float* fraction) {
  if (lengths.empty() || s < lengths.front()) return false;
  const auto it = std::upper_bound(lengths.begin(), lengths.end(), s);
  // upper_bound finds the first entry above s. As s is not below the first entry, that is at least
  // position 1 and the subtraction cannot wrap.
  const size_t k = static_cast<size_t>(it - lengths.begin()) - 1;
  float f = 0.0f;
  // lengths[k + 1] is above s and lengths[k] is not, so the divisor is positive even with repeated
  // lengths. For 0, 5, 11 and s = 8, k is 1 and f = 3 / 6 = 0.5; an s beyond the end gives the
  // last index and 0.
  if (k + 1 < lengths.size()) f = (s - lengths[k]) / (lengths[k + 1] - lengths[k]);
  if (index != nullptr) *index = static_cast<int32_t>(k);
  if (fraction != nullptr) *fraction = f;
  return true;
}

}  // namespace maco
