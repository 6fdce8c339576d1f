/*
 * Shapes the route line of turn arrows: copies it without near duplicates, shifts it sideways by a
 * pixel distance, thins it, drops spikes and finds where it doubles back. The sideways shift runs
 * as a chain through integer points (offset, thin, remove spikes) and then replaces the caller's
 * points, so its results lie on whole units. Both thinning functions walk from the end of the
 * route, which keeps its last two points exact. Results go into vectors owned by the caller, and
 * no state is kept between calls.
 */
#include "overlay/arrow/arrow_path.h"

#include <math.h>

#include <algorithm>
#include <cstdlib>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "qtk/tile_math.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {

namespace {

constexpr double kPathPi = 3.14159265358979323846;
constexpr double kPathDegreesPerRadian = 180.0 / kPathPi;

// A 2D direction; its normalised form (unchanged when of no length).
struct Dir2 {
  double x = 0.0;
  double y = 0.0;
};

// The negated test also catches NaN. A repeated route point therefore gives a zero direction
// rather than a division by zero, and an offset along it leaves the point where it is.
Dir2 Normalised(double x, double y) {
  const double length = sqrt(x * x + y * y);
  if (!(length > kArrowNormaliseEpsilon)) return {x, y};
  return {x / length, y / length};
}

double Dot(const Dir2& a, const Dir2& b) { return a.x * b.x + a.y * b.y; }
double Cross(const Dir2& a, const Dir2& b) { return a.x * b.y - a.y * b.x; }

// Casting a double outside the int32 range is undefined, so NaN becomes 0 and large values are
// pinned to the limits first. Rounding is towards zero: 2.9 gives 2 and -2.9 gives -2.
int32_t Truncate(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

ArrowIntPoint IntPointAt(const vitrel::Vector3d& p, const Dir2& n, double h) {
  return {Truncate(p.x + n.x * h), Truncate(p.y + n.y * h), Truncate(p.z)};
}

ArrowIntPoint Truncated(const vitrel::Vector3d& p) { return {Truncate(p.x), Truncate(p.y), Truncate(p.z)}; }

// The heading of the reversal tests: the segment's heading turned by 90
// degrees, wrapped below 360.
float TurnedHeading(const vitrel::Vector3d& a, const vitrel::Vector3d& b) {
  float heading = ArrowSegmentHeading(Truncated(a), Truncated(b)) + kArrowHeadingTurn;
  // A sum of exactly one full turn stays unwrapped; FoldedDifference folds 360 against 0 to 0, so
  // both forms compare as the same heading.
  if (heading > kArrowFullTurn) heading -= kArrowFullTurn;
  return heading;
}

// |a - b| folded into [0, 180].
float FoldedDifference(float a, float b) {
  // One fold is enough because both headings lie within a single turn: 350 and 10 differ by 340,
  // which folds to 20.
  float f = fabsf(a - b);
  if (f > kArrowHalfTurn) f = kArrowFullTurn - f;
  return f;
}

// The crossing test of the offset at vertex i of the route with a
// candidate point: true when the offset turns the other way than the route.
// `routeDot` and `offsetDot` get the cosines of the two turns.
bool OffsetCrosses(const std::vector<vitrel::Vector3d>& route, size_t i, const std::vector<ArrowIntPoint>& out,
                   const ArrowIntPoint& candidate, double* routeDot, double* offsetDot) {
  // This early return leaves both cosines unwritten. The final call in OffsetPoints passes i = n
  // >= 3 with at least two points already out, so it gets them filled.
  if (i < 3 || out.size() < 2) return false;
  const vitrel::Vector3d& a = route[i - 3];
  const vitrel::Vector3d& b = route[i - 2];
  const vitrel::Vector3d& c = route[i - 1];
  const Dir2 d1 = Normalised(b.x - a.x, b.y - a.y);
  const Dir2 d2 = Normalised(c.x - b.x, c.y - b.y);
  const ArrowIntPoint& last = out[out.size() - 1];
  const ArrowIntPoint& before = out[out.size() - 2];
  const Dir2 g1 = Normalised(static_cast<double>(last.x) - before.x, static_cast<double>(last.y) - before.y);
  const Dir2 g2 = Normalised(static_cast<double>(candidate.x) - last.x, static_cast<double>(candidate.y) - last.y);
  if (routeDot != nullptr) *routeDot = Dot(d1, d2);
  if (offsetDot != nullptr) *offsetDot = Dot(g1, g2);
  // Only the sign of the cross product counts, and a straight run (cross 0) falls in with
  // right-hand turns.
  return (Cross(g1, g2) > 0.0) != (Cross(d1, d2) > 0.0);
}

// Moves x and y of the last output point half way to `p`.
void MergeIntoLast(std::vector<ArrowIntPoint>& out, const ArrowIntPoint& p) {
  ArrowIntPoint& last = out.back();
  // The sum is taken in double so that two large coordinates cannot overflow: 10 and 13 give 11.
  // The height of the last point is kept.
  last.x = Truncate((static_cast<double>(last.x) + p.x) * 0.5);
  last.y = Truncate((static_cast<double>(last.y) + p.y) * 0.5);
}

// The offset of step 3 into integer points.
std::vector<ArrowIntPoint> OffsetPoints(const std::vector<vitrel::Vector3d>& p, double h) {
  const size_t n = p.size();
  std::vector<ArrowIntPoint> out;
  out.reserve(2 * n);
  // Needs at least two points. The normal is the heading (dx, dy) turned to (dy, -dx). Example
  // with h = 2: the route (0,0), (10,0), (10,10) turns left, so s is 1 and the line moves to the
  // outer side, giving (0,-2), (10,-2), (12,0), (12,10).
  const Dir2 n0 = Normalised(p[1].y - p[0].y, -(p[1].x - p[0].x));
  if (n == 2) {
    out.push_back(IntPointAt(p[0], n0, -h));
    out.push_back(IntPointAt(p[1], n0, -h));
    return out;
  }
  // Picks the side to shift to. Steps almost parallel to the first segment only move the reference
  // point on; the last step that clearly turns away decides. Without one, side stays false, which
  // matches the -h of the two-point case.
  bool side = false;
  size_t ref = 1;
  for (size_t k = 2; k < n; ++k) {
    const Dir2 nk = Normalised(p[k].y - p[ref].y, -(p[k].x - p[ref].x));
    const double dot = Dot(n0, nk);
    if (std::isfinite(dot) && fabs(dot) <= kArrowSideCosineLimit) {
      side = Cross(n0, nk) > 0.0;
    } else {
      ref = k;
    }
  }
  const double s = side ? 1.0 : -1.0;
  out.push_back(IntPointAt(p[0], n0, s * h));
  Dir2 prev = n0;
  int32_t j = 2;
  bool lastOuter = false;
  for (size_t i = 2; i < n; ++i) {
    const vitrel::Vector3d& v = p[i - 1];
    const Dir2 normal = Normalised(p[i].y - v.y, v.x - p[i].x);
    const float dot = static_cast<float>(Dot(prev, normal));
    const double cross = Cross(prev, normal);
    // At a reversal the two normals nearly cancel and their bisector has no usable direction, so
    // such a vertex takes the two-point branch even on the inner side.
    const bool reversed = dot < kArrowReversalCosine || fabs(-1.0 - dot) <= kArrowCosineTolerance;
    const bool outer = (cross <= 0.0) != side;
    lastOuter = outer;
    if (reversed || outer) {
      out.push_back(IntPointAt(v, prev, s * h));
      out.push_back(IntPointAt(v, normal, s * h));
      if (reversed) j = 0;
    } else {
      const Dir2 bisector = Normalised(prev.x + normal.x, prev.y + normal.y);
      // The inner point lies h from the vertex along the bisector, not at the intersection of the
      // two shifted lines. At a right angle with h = 10 it is about 7.07 from each segment.
      const ArrowIntPoint candidate = IntPointAt(v, bisector, s * h);
      // j starts at 2 and restarts after a reversal, so the first vertex, and the one right after
      // a reversal, skip the crossing test. Merging instead of appending keeps the shifted line
      // from looping back on itself.
      if (j >= 3 && OffsetCrosses(p, i, out, candidate, nullptr, nullptr)) {
        MergeIntoLast(out, candidate);
      } else {
        out.push_back(candidate);
      }
    }
    ++j;
    prev = normal;
  }
  const ArrowIntPoint end = IntPointAt(p[n - 1], prev, s * h);
  // True only when one of the last two inner vertices was a reversal; the end point is then added
  // without a crossing test.
  if (j <= 2) {
    out.push_back(end);
    return out;
  }
  double routeDot = 0.0;
  double offsetDot = 0.0;
  if (OffsetCrosses(p, n, out, end, &routeDot, &offsetDot)) {
    MergeIntoLast(out, end);
  } else if (lastOuter) {
    // After an outer corner the end is kept as it is. After an inner one it is kept only if route
    // and shifted line both turn by less, or both by more, than 90 degrees; otherwise it is merged
    // into the last point.
    out.push_back(end);
  } else if ((routeDot > 0.0 && offsetDot > 0.0) || (routeDot < 0.0 && offsetDot < 0.0)) {
    out.push_back(end);
  } else {
    MergeIntoLast(out, end);
  }
  return out;
}

}  // namespace

void CopyArrowPoints(const Coord3D<double>* points, int32_t count, OverlayCoordType type,
                     std::vector<Coord3D<double>>& out) {
  out.clear();
  if (points == nullptr || count < 1) return;
  out.reserve(static_cast<size_t>(count));
  const bool geographic = type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt;
  for (int32_t i = 0; i < count; ++i) {
    const Coord3D<double>& p = points[i];
    if (geographic && !out.empty()) {
      const Coord3D<double>& last = out.back();
      // The comparison is with the last point kept, not the previous input, so a slow drift still
      // yields points. Height is ignored: geographic points differing only in height collapse into
      // the first.
      if (!(fabs(p.y - last.y) > kArrowDuplicateDegrees) && !(fabs(p.x - last.x) > kArrowDuplicateDegrees)) continue;
    }
    out.push_back(p);
  }
}

bool OffsetArrowPath(double unitsPerPixel, std::vector<vitrel::Vector3d>& points, int32_t offsetPixels) {
  if (points.empty() || offsetPixels == 0) return false;
  std::vector<ArrowIntPoint> result;
  if (points.size() == 1) {
    result.push_back(Truncated(points[0]));
  } else {
    // The sign of offsetPixels carries through to the distance, so a negative value shifts to the
    // opposite side.
    result = OffsetPoints(points, unitsPerPixel * offsetPixels);
  }
  std::vector<ArrowIntPoint> thinned;
  ThinArrowPoints(Truncate(unitsPerPixel * kArrowOffsetThinPixels), result, thinned);
  RemoveArrowSpikes(thinned, kArrowSharpTurnDegrees);
  points.clear();
  points.reserve(thinned.size());
  for (const ArrowIntPoint& q : thinned) points.emplace_back(q.x, q.y, q.z);
  return true;
}

bool OffsetArrowPath(IMapView* view, std::vector<vitrel::Vector3d>& points, int32_t offsetPixels) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  // Without a view or posture there is no pixel size; the points are left untouched and false is
  // returned.
  if (posture == nullptr) return false;
  return OffsetArrowPath(static_cast<double>(posture->getPixelUnit()), points, offsetPixels);
}

// A point stays when it is at least `distance` from the last kept one in x or in y, so even the
// first point can go. With distance 5 and x values 0, 3, 10, 12 on a level line, 12, 10 and 3 stay
// and 0 is dropped. `out` must not be the same vector as `in`, because it is cleared first.
int32_t ThinArrowPoints(int32_t distance, const std::vector<ArrowIntPoint>& in, std::vector<ArrowIntPoint>& out) {
  out.clear();
  const size_t n = in.size();
  if (n <= 2) {
    out = in;
    return static_cast<int32_t>(out.size());
  }
  out.reserve(n);
  out.push_back(in[n - 1]);
  out.push_back(in[n - 2]);
  ArrowIntPoint last = in[n - 2];
  for (size_t k = n - 2; k-- > 0;) {
    const ArrowIntPoint& p = in[k];
    // Widened to 64 bits because the difference of two int32 values may not fit in 32.
    const int64_t dx = std::llabs(int64_t{p.x} - last.x);
    const int64_t dy = std::llabs(int64_t{p.y} - last.y);
    if (dx >= distance || dy >= distance) {
      out.push_back(p);
      last = p;
    }
  }
  std::reverse(out.begin(), out.end());
  return static_cast<int32_t>(out.size());
}

int32_t ThinArrowPoints(int32_t distance, const vitrel::Vector3d* in, int32_t count, std::vector<vitrel::Vector3d>& out,
                        const std::vector<vitrel::Vector3d>& keep) {
  out.clear();
  if (in == nullptr || count < 1) return 0;
  const size_t n = static_cast<size_t>(count);
  if (n <= 2) {
    out.assign(in, in + n);
    return count;
  }
  // Points matching an entry of `keep` survive however close they are, and then become the
  // reference for the next distance test.
  auto kept = [&keep](const vitrel::Vector3d& p) {
    for (const vitrel::Vector3d& k : keep) {
      if (vitrel::Vector3d::Equals(p, k, kArrowKeepTolerance)) return true;
    }
    return false;
  };
  out.reserve(n);
  out.push_back(in[n - 1]);
  out.push_back(in[n - 2]);
  vitrel::Vector3d last = in[n - 2];
  for (size_t k = n - 2; k-- > 0;) {
    const vitrel::Vector3d& p = in[k];
    // The reference is truncated before the subtraction and the result after it: 5.2 against 10.9
    // gives 5.2 - 10 = -4.8, hence 4.
    const int64_t dx = std::llabs(static_cast<int64_t>(Truncate(p.x - Truncate(last.x))));
    const int64_t dy = std::llabs(static_cast<int64_t>(Truncate(p.y - Truncate(last.y))));
    if (dx >= distance || dy >= distance || kept(p)) {
      out.push_back(p);
      last = p;
    }
  }
  std::reverse(out.begin(), out.end());
  return static_cast<int32_t>(out.size());
}

int32_t RemoveArrowSpikes(std::vector<ArrowIntPoint>& points, float angleDegrees) {
  const size_t n = points.size();
  if (n < 5) return static_cast<int32_t>(n);
  const ArrowIntPoint tailA = points[n - 2];
  const ArrowIntPoint tailB = points[n - 1];
  // The heading of the first segment stays the reference for the whole loop, while `last` moves on
  // with each point kept.
  const Dir2 v0 =
      Normalised(static_cast<double>(points[1].x) - points[0].x, static_cast<double>(points[1].y) - points[0].y);
  const float vx = static_cast<float>(v0.x);
  const float vy = static_cast<float>(v0.y);
  ArrowIntPoint last = points[1];
  size_t write = 2;
  // The first two and last two points are never tested, hence the minimum of five. `write` never
  // passes i, so compacting in place overwrites only points already read.
  for (size_t i = 2; i + 2 < n; ++i) {
    const ArrowIntPoint p = points[i];
    const Dir2 w = Normalised(static_cast<double>(p.x) - last.x, static_cast<double>(p.y) - last.y);
    const float dot = vx * static_cast<float>(w.x) + vy * static_cast<float>(w.y);
    const bool back = fabs(static_cast<double>(dot) + 1.0) <= kArrowCosineTolerance ||
                      ClampedArcCos(dot) * kPathDegreesPerRadian >= kArrowHalfTurn - angleDegrees;
    if (back) continue;
    points[write++] = p;
    last = p;
  }
  points[write++] = tailA;
  points[write++] = tailB;
  points.resize(write);
  return static_cast<int32_t>(write);
}

// The caller must use the returned count, not scratch.size(): a cut moves the tail to the front
// without shrinking the vector. `points` must not lie in `scratch`, which is cleared before they
// are read.
int32_t CutAtLastReversal(std::vector<vitrel::Vector3d>& scratch, int32_t distance, const vitrel::Vector3d* points,
                          int32_t count, float angleDegrees) {
  static const std::vector<vitrel::Vector3d> kNoKeep;
  const int32_t m = ThinArrowPoints(distance, points, count, scratch, kNoKeep);
  if (m <= 2) return m;
  int32_t cut = -1;
  float previous = TurnedHeading(scratch[0], scratch[1]);
  for (int32_t i = 1; i <= m - 2; ++i) {
    const float current = TurnedHeading(scratch[static_cast<size_t>(i)], scratch[static_cast<size_t>(i) + 1]);
    // With an angle of 10, headings 90 and 265 differ by 175, leaving 5, so the path is cut there.
    // Later hits overwrite earlier ones, and at least two points remain.
    if (kArrowHalfTurn - FoldedDifference(previous, current) < angleDegrees) cut = i;
    previous = current;
  }
  if (cut < 0) return m;
  std::copy(scratch.begin() + cut, scratch.begin() + m, scratch.begin());
  return m - cut;
}

// Compares only the first and last segments, so bends between them do not matter.
bool IsArrowPathReversed(const vitrel::Vector3d* points, int32_t count, float angleDegrees) {
  if (points == nullptr || count < 3) return false;
  const float a = TurnedHeading(points[0], points[1]);
  const float b = TurnedHeading(points[count - 2], points[count - 1]);
  return kArrowHalfTurn - FoldedDifference(a, b) < angleDegrees;
}

// For unit vectors p and q this is the tangent of half the angle between them, capped at `limit`,
// from the half-angle formulas. Perpendicular vectors give 1. The max calls absorb a dot product
// that rounding pushes just beyond 1 or -1.
float ArrowJoinFactor(const float p[2], const float q[2], float limit, float* raw) {
  const double dot = static_cast<double>(p[0]) * q[0] + static_cast<double>(p[1]) * q[1];
  const double c = sqrt(std::max(0.0, 0.5 * (1.0 + dot)));
  // Near opposite directions the tangent grows without bound, so the division is skipped; `raw`
  // then holds the negated cosine, not a tangent.
  if (c < kArrowJoinMinCosine) {
    if (raw != nullptr) *raw = static_cast<float>(-dot);
    return limit;
  }
  const double t = sqrt(std::max(0.0, 0.5 * (1.0 - dot))) / c;
  if (raw != nullptr) *raw = static_cast<float>(t);
  return std::min(static_cast<float>(t), limit);
}

float ArrowSegmentHeading(const ArrowIntPoint& a, const ArrowIntPoint& b) {
  float heading = qtk::geo::DirectionBetween(qtk::geo::IntPoint{a.x, a.y}, qtk::geo::IntPoint{b.x, b.y});
  if (heading < 0.0f) heading += kArrowFullTurn;
  // Must follow the addition: a tiny negative heading plus a full turn can round to exactly 360 in
  // float.
  if (heading >= kArrowFullTurn) heading -= kArrowFullTurn;
  return heading;
}

// Returns 0 when any link from item to camera is missing, so 0 does not prove that the point is at
// the eye.
double ArrowDistanceFromCamera(const MapBaseOverlayItem* item, const vitrel::Vector3d& point) {
  MapBaseOverlay* overlay = item != nullptr ? item->getOwnerUnlocked() : nullptr;
  IMapView* view = overlay != nullptr ? overlay->getMapView() : nullptr;
  vitrel::Framework* env = view != nullptr ? view->GetMapEnv() : nullptr;
  vitrel::Camera* camera = env != nullptr ? env->GetCamera() : nullptr;
  if (camera == nullptr) return 0.0;
  const vitrel::Vector3d eye = camera->LocalToWorld(camera->GetEyePosition());
  const vitrel::Vector3d d = eye - point;
  return sqrt(vitrel::Vector3d::Dot(d, d)) * kArrowMetresPerWorldUnit;
}

float ClampedArcCos(float x) {
  // Written as a negation so that NaN also gives pi, which RemoveArrowSpikes then treats as a full
  // reversal.
  if (!(x > -1.0f)) return static_cast<float>(kPathPi);
  if (x >= 1.0f) return 0.0f;
  return acosf(x);
}

}  // namespace veld
