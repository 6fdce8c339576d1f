/*
 * Matches positions to polylines, thins polylines and turns them into smooth outlines for a line
 * of a given width. Both matching entry points hand a point reader to one scoring loop, which gets
 * its distances from PointSegmentDistance. The two simplifiers share one pass that yields indexes,
 * so points and identifiers stay paired. FitPolyline chains the remaining steps: it simplifies,
 * samples Bezier curves, drops z and cleans corners through a CornerBuilder that lives for one
 * CleanCorners call.
 */
#include "map_base/geometry/contour/polyline_geometry.h"

#include <math.h>

#include <algorithm>

#include "map_base/geometry/contour/point_segment_distance.h"
#include "qtk/tile_math.h"
#include "render/base/log.h"

namespace maco {

namespace {

using vitrel::Vector3d;
using vitrel::Vector3f;

// Truncation toward zero that saturates at the ends of the 32-bit range
// (NaN gives 0).
int32_t TruncateToInt32(double v) {
  if (!(v == v)) return 0;
  // Converting a double outside the int32_t range is undefined in C++, so both ends are tested
  // before the cast.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Corrects by one turn at most: -90 becomes 270 and 370 becomes 10, but 725 becomes 365. Exactly
// 360 stays 360.
float NormalizeHeading(float heading) {
  if (heading < 0.0f) heading += kFullTurnDegrees;
  if (heading > kFullTurnDegrees) heading -= kFullTurnDegrees;
  return heading;
}

// Scores every segment of a polyline of `count` points read through
// `pointAt` and keeps the best; returns its index or -1.
template <class PointAt>
int32_t MatchSegments(const Vector3d& position, float heading, uint32_t count, double initialBest, PointAt pointAt,
                      Vector3d* out) {
  double best = initialBest;
  int32_t result = -1;
  for (uint32_t i = 0; i + 1 < count; ++i) {
    const Vector3d start = pointAt(i);
    const Vector3d end = pointAt(i + 1);
    double t = 0.0;
    const double d = PointSegmentDistance(position.x, position.y, start.x, start.y, end.x, end.y, &t);
    float a = fabsf(heading - SegmentHeading(start, end));
    // Folds the difference to the shorter way round: headings 350 and 10 differ by 340, which
    // becomes 20. At a distance of 5 that segment scores 5 + 0.5 * 20 = 15.
    if (a > kHalfTurnDegrees) a = kFullTurnDegrees - a;
    const double score = d + kMatchHeadingWeight * a;
    // The margin favours the earlier segment when scores are nearly equal: after a best of 15, a
    // score of 14.95 does not replace it. If no segment gets below the initial best, the result
    // stays -1 and `out` is not written.
    if (score < best - kMatchScoreMargin) {
      best = score;
      result = static_cast<int32_t>(i);
      const Vector3d matched = start + (end - start) * t;
      if (out != nullptr) *out = matched;
      VITREL_LOGI(kPolylineLogTag, "VectorOverLay i =%d/%u, vpos=[%f,%f,%f]", result, count, matched.x, matched.y,
                  matched.z);
    }
  }
  return result;
}

double Distance(const Vector3d& a, const Vector3d& b) {
  const Vector3d d = a - b;
  return sqrt(Vector3d::Dot(d, d));
}

// Douglas-Peucker over `points`; the indexes of the kept points in order.
std::vector<size_t> SimplifyIndexes(const std::vector<Vector3d>& points, double tolerance) {
  // Needs at least one point, since n - 1 would wrap for an empty input; both callers return early
  // below two points.
  const size_t n = points.size();
  std::vector<size_t> kept = {0, n - 1};
  size_t i = 0;
  // Works without recursion: `kept` stays sorted, and i marks the span being examined. Inserting a
  // point leaves i in place, so the left half is examined next; i advances once a span needs no
  // further point.
  while (i + 1 < kept.size()) {
    const size_t b = kept[i];
    const size_t e = kept[i + 1];
    if (e - b <= 1) {
      ++i;
      continue;
    }
    Vector3d dir = points[e] - points[b];
    vitrel::Vector3d::Normalize(dir);
    // With a unit direction, the length of the cross product is the distance to the line through
    // both ends. A span whose ends coincide, as in a ring that repeats its first point, has no
    // such line, so distance from the start point is used instead.
    const bool asLine = sqrt(Vector3d::Dot(dir, dir)) >= kSimplifyDirectionMin;
    double largest = -1.0;
    size_t farthest = b;
    for (size_t k = b + 1; k < e; ++k) {
      const Vector3d offset = points[k] - points[b];
      double dist = 0.0;
      if (asLine) {
        const Vector3d c = Vector3d::Cross(offset, dir);
        dist = sqrt(Vector3d::Dot(c, c));
      } else {
        dist = sqrt(Vector3d::Dot(offset, offset));
      }
      // The first point to reach the largest distance wins.
      if (dist > largest) {
        largest = dist;
        farthest = k;
      }
    }
    if (largest > tolerance) {
      kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(i) + 1, farthest);
    } else {
      ++i;
    }
  }
  return kept;
}

// Corner cleaning in 2D.
struct Vec2 {
  double x;
  double y;
};

Vec2 Sub(const PolylinePoint2d& a, const PolylinePoint2d& b) { return {a.x - b.x, a.y - b.y}; }
double Length(const Vec2& v) { return sqrt(v.x * v.x + v.y * v.y); }
// The unit vector of v; v itself when it has no length.
Vec2 Unit(const Vec2& v) {
  const double l = Length(v);
  return l > 0.0 ? Vec2{v.x / l, v.y / l} : v;
}
double Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }

// Compares each axis after rounding to float, so far from the origin two points that differ as
// doubles can still count as one.
bool SamePoint2d(const PolylinePoint2d& a, const PolylinePoint2d& b) {
  return fabsf(static_cast<float>(a.x) - static_cast<float>(b.x)) <= kCornerSamePoint &&
         fabsf(static_cast<float>(a.y) - static_cast<float>(b.y)) <= kCornerSamePoint;
}

// 1 when the turn value is at most 0, else 0: the side a corner opens to.
int32_t SideOf(double cross) { return cross <= 0.0 ? 1 : 0; }

// Builds the cleaned polyline point by point. The last output point is the near end of the leg
// being tested, so a refusal takes it back and lets the caller try again from an earlier corner.
class CornerBuilder {
 public:
  CornerBuilder(int32_t side, bool closed, double halfWidth) : side_(side), closed_(closed), w_(halfWidth) {}

  std::vector<PolylinePoint2d>& Out() { return out_; }

  // Adds the corner at p between the last output point and n.
  bool AddCorner(const PolylinePoint2d& p, const PolylinePoint2d& n) {
    if (out_.empty()) return false;
    const PolylinePoint2d last = out_.back();
    if (SamePoint2d(p, last)) return true;
    const Vec2 toLast = Sub(last, p);
    const double l1 = Length(toLast);
    if (SamePoint2d(p, n)) {
      // The end point.
      if (l1 < 2.0 * w_) return Fail();
      out_.push_back(p);
      // Moves the seam of a closed outline to the middle of its first edge and repeats it at the
      // end. Output (0,0), (4,0), (4,4), (0,0) becomes (2,0), (4,0), (4,4), (0,0), (2,0).
      if (closed_ && out_.size() >= 4) {
        const PolylinePoint2d mid{(out_[0].x + out_[1].x) * 0.5, (out_[0].y + out_[1].y) * 0.5};
        out_[0] = mid;
        out_.push_back(mid);
      }
      return true;
    }
    const Vec2 u = Unit(toLast);
    const Vec2 v = Unit(Sub(n, p));
    const double l2 = Length(Sub(n, p));
    const double dot = Dot(u, v);
    // This is the sine of the turn at p, positive for a counter-clockwise turn with y up: going
    // (0,0), (4,0), (4,4) gives 1, which is side 0.
    const double cross = v.x * u.y - v.y * u.x;
    const bool both = side_ == kCornerBothSides;
    // SideOf returns 0 or 1, so with kCornerBothSides this is true at every corner; the tests
    // below therefore check `both` as well.
    const bool away = SideOf(cross) != side_;
    int kind = 2;
    // Both directions point away from p, so a larger dot means a sharper corner. Above 0.85 (legs
    // less than about 32 degrees apart) it is cut on either side; up to 90 degrees only on the
    // selected side; wider corners keep their point.
    if (dot > kCornerSharpDot) {
      kind = 0;
    } else if (dot > 0.0) {
      kind = 1;
    }
    if (kind == 0 || (kind == 1 && (both || !away))) {
      // A sharp corner: cut it with two points on its legs.
      const Vec2 sum{u.x + v.x, u.y + v.y};
      const Vec2 b = Unit(sum);
      const double lengths = Dot(b, b) * Dot(u, u);
      const double h = lengths <= kCornerCosineMin ? 1.0 : Dot(b, u) / sqrt(lengths);
      const double spread = Length(Vec2{u.x - v.x, u.y - v.y});
      // Legs in one direction cannot be cut.
      if (!(spread > 0.0)) return Fail();
      // h is the cosine of half the corner angle and spread is twice its sine, so t is the half
      // width times the cotangent. Legs 60 degrees apart with w_ = 2 give 2 * 2 * 0.866 / 1 =
      // 3.46, and each leg must be longer than 5.46 to leave a half width beyond the cut.
      const double t = 2.0 * w_ * h / spread;
      if (!(t + w_ < l1 && t + w_ < l2)) return Fail();
      out_.push_back({p.x + t * u.x, p.y + t * u.y});
      out_.push_back({p.x + t * v.x, p.y + t * v.y});
      return true;
    }
    double limit = w_;
    if (out_.size() > 2) {
      const PolylinePoint2d before = out_[out_.size() - 2];
      const Vec2 k = Unit(Sub(before, last));
      const double cross2 = u.y * k.x - u.x * k.y;
      const double w1 = (!both && away) ? 0.0 : w_;
      const double w2 = (!both && SideOf(cross2) != side_) ? 0.0 : w_;
      // The leg must have room for the turns at both its ends, each weighted by its sine; a turn
      // away from the selected side needs none. With w_ = 2 and sines 1 and 0.5 the limit is 2 + 1
      // = 3.
      limit = w1 * fabs(cross) + w2 * fabs(cross2);
    }
    if (l1 < limit) return Fail();
    out_.push_back(p);
    return true;
  }

 private:
  bool Fail() {
    // The first point is kept, so the output does not become empty again once it has been seeded.
    if (out_.size() > 1) out_.pop_back();
    return false;
  }

  int32_t side_;
  bool closed_;
  double w_;
  std::vector<PolylinePoint2d> out_;
};

}  // namespace

float SegmentHeading(const Vector3d& a, const Vector3d& b) {
  // Fractions are cut off before the direction is taken, so (0.2, 0.9) and (0.8, 0.1) count as the
  // same point here.
  const qtk::geo::IntPoint from{TruncateToInt32(a.x), TruncateToInt32(a.y)};
  const qtk::geo::IntPoint to{TruncateToInt32(b.x), TruncateToInt32(b.y)};
  float heading = qtk::geo::DirectionBetween(from, to) + kSegmentHeadingTurn;
  if (heading > kFullTurnDegrees) heading -= kFullTurnDegrees;
  return heading;
}

int32_t CZvMapPointMatch::GetMapPointMatchInfo(const Vector3d& position, float heading, const IntPoint3* points,
                                               int32_t count, Vector3d* out) {
  // This also turns away negative counts, which would become huge in the unsigned cast below.
  if (points == nullptr || count < 2) {
    VITREL_LOGI(kPolylineLogTag, " NULL == stArray || nCount < 2 ");
    return -1;
  }
  auto pointAt = [points](uint32_t i) { return Vector3d(points[i].x, points[i].y, points[i].z); };
  return MatchSegments(position, NormalizeHeading(heading), static_cast<uint32_t>(count), kMatchInitialScoreInt,
                       pointAt, out);
}

bool CZvMapPointMatch::GetMapPointMatchInfo(const Vector3d& position, const Vector3d* points, uint32_t count,
                                            Vector3d* out) {
  if (points == nullptr || count < 2) {
    VITREL_LOGI(kPolylineLogTag, "[CZvMapPointMatch]:GetMapPointMatchInfo NULL == points || pointsCount < 2 ");
    return false;
  }
  // The first segment gets a heading difference of 0, so it wins over other segments that are
  // equally near.
  const float heading = NormalizeHeading(SegmentHeading(points[0], points[1]));
  auto pointAt = [points](uint32_t i) { return points[i]; };
  return MatchSegments(position, heading, count, kMatchInitialScore, pointAt, out) >= 0;
}

void PolylineSimplify(const std::vector<Vector3d>& points, std::vector<Vector3d>* out, double tolerance) {
  if (out == nullptr || points.size() < 2) return;
  const std::vector<size_t> kept = SimplifyIndexes(points, tolerance);
  // `points` is read after this, so `out` must be a different vector.
  out->clear();
  out->reserve(kept.size());
  for (size_t k : kept) out->push_back(points[k]);
}

void PolylineSimplifyWithIds(const std::vector<Vector3d>& points, std::vector<Vector3d>* out,
                             const std::vector<uint32_t>& ids, std::vector<uint32_t>* outIds, double tolerance) {
  if (out == nullptr || outIds == nullptr || points.size() < 2 || ids.size() < points.size()) return;
  const std::vector<size_t> kept = SimplifyIndexes(points, tolerance);
  out->clear();
  outIds->clear();
  out->reserve(kept.size());
  outIds->reserve(kept.size());
  for (size_t k : kept) {
    out->push_back(points[k]);
    outIds->push_back(ids[k]);
  }
}

// Takes both end points before both control points. The weights add up to 1; at t = 0.5 they are
// 0.125, 0.375, 0.375 and 0.125.
Vector3f CubicBezier(const Vector3f& p0, const Vector3f& p1, const Vector3f& c0, const Vector3f& c1, float t) {
  const float s = 1.0f - t;
  const float a = s * s * s;
  const float b = 3.0f * s * s * t;
  const float c = 3.0f * s * t * t;
  const float d = t * t * t;
  return p0 * a + c0 * b + c1 * c + p1 * d;
}

std::vector<Vector3d> SmoothPolyline(const std::vector<Vector3d>& points, bool closed, int32_t samples, float tension) {
  const size_t n = points.size();
  if (n < 2) return points;
  if (samples < 1) samples = 1;
  // The curve through vertex C leaves toward the next vertex by `after` and
  // arrives from the previous one by `before`.
  struct Vertex {
    Vector3f c;
    Vector3f before;
    Vector3f after;
  };
  auto mid = [&points](size_t i, size_t j) { return (points[i] + points[j]) * 0.5; };
  auto toFloat = [](const Vector3d& v) {
    return Vector3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
  };
  // Control points of the vertex between segments (a, c) and (c, e), with
  // mid-points m1 and m2.
  auto controls = [&](size_t a, size_t c, size_t e) {
    const Vector3d m1 = mid(a, c);
    const Vector3d m2 = mid(c, e);
    const float l1 = static_cast<float>(Distance(points[a], m1));
    const float l2 = static_cast<float>(Distance(points[c], m2));
    // Two coinciding segments split in the middle.
    const double r = l1 + l2 > 0.0f ? l1 / (l1 + l2) : 0.5;
    // q divides the line between the mid-points in the ratio of the segment lengths. Shifting that
    // line so q lands on the vertex keeps both control points in line with it, so the curve passes
    // without a kink. For (0,0), (4,0), (4,4): q = (3,1), the shift is (1,-1), and the control
    // points are (3,-1) and (5,1).
    const Vector3d q = m1 + (m2 - m1) * r;
    const Vector3f cf = toFloat(points[c]);
    const Vector3f shift = cf - toFloat(q);
    Vector3f c0 = toFloat(m1) + shift;
    Vector3f c1 = toFloat(m2) + shift;
    // Tension 0 keeps the full control points; tension 1 pulls them onto the vertex, which makes
    // the curves straight.
    c0 = c0 + (cf - c0) * tension;
    c1 = c1 + (cf - c1) * tension;
    return Vertex{cf, c0, c1};
  };

  std::vector<Vertex> vertices;
  if (closed) {
    // Vertex i is point i + 1, between segments i and i + 1.
    for (size_t i = 0; i < n; ++i) vertices.push_back(controls(i, (i + 1) % n, (i + 2) % n));
  } else {
    // The end points are their own control points.
    const Vector3f first = toFloat(points[0]);
    vertices.push_back(Vertex{first, first, first});
    for (size_t i = 1; i + 1 < n; ++i) vertices.push_back(controls(i - 1, i, i + 1));
    const Vector3f last = toFloat(points[n - 1]);
    vertices.push_back(Vertex{last, last, last});
  }

  // A closed polyline has one more curve, from the last vertex back to the first through the
  // modulo below. Four open points with 3 samples give 3 curves of 4 points, 12 in all.
  const size_t curves = closed ? vertices.size() : vertices.size() - 1;
  std::vector<Vector3d> out;
  out.reserve(curves * (static_cast<size_t>(samples) + 1));
  for (size_t k = 0; k < curves; ++k) {
    const Vertex& from = vertices[k];
    const Vertex& to = vertices[(k + 1) % vertices.size()];
    for (int32_t j = 0; j <= samples; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(samples);
      out.push_back(Vector3d::FromFloat(CubicBezier(from.c, to.c, from.after, to.before, t)));
    }
  }
  return out;
}

std::vector<PolylinePoint2d> CleanCorners(std::vector<PolylinePoint2d> points, int32_t side, bool closed,
                                          float halfWidth) {
  if (points.size() < 4) return points;
  const double w = halfWidth;
  // Drop repeated points and nearly straight short bends.
  for (size_t i = 1; i + 1 < points.size();) {
    const PolylinePoint2d& p = points[i];
    bool erase = SamePoint2d(p, points[i - 1]);
    if (!erase) {
      const Vec2 d1 = Sub(p, points[i - 1]);
      const Vec2 d2 = Sub(points[i + 1], p);
      // A bend goes when it turns by less than about 4.4 degrees and its two legs together are
      // shorter than the full line width: with w = 2, legs of 1.5 and 2 qualify.
      erase = Dot(Unit(d1), Unit(d2)) > kCornerStraightDot && Length(d1) + Length(d2) < 2.0 * w;
    }
    if (erase) {
      // i stays, so the point that moves into this place is tested against its new neighbours. The
      // two end points are not candidates.
      points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  if (points.size() < 4) return points;

  const size_t n = points.size();
  CornerBuilder builder(side, closed, w);
  // AddCorner refuses to work on an empty output, so the first point is put in directly.
  builder.Out().push_back(points[0]);
  std::vector<size_t> prev(n, 0);
  size_t c = 1;
  for (size_t i = 2; i < n; ++i) {
    // Point c is the pending corner and i the point after it. On refusal c steps back to the
    // candidate before it, whose output point may have been taken back, and is tried again toward
    // the next i.
    if (builder.AddCorner(points[c], points[i])) {
      prev[i] = c;
      c = i;
    } else {
      c = prev[c];
      prev[i] = c;
    }
  }
  // Close at the last point, giving up output points until it fits.
  while (!builder.AddCorner(points[n - 1], points[n - 1]) && c > 0) c = prev[c];
  return std::move(builder.Out());
}

std::vector<Vector3d> FitPolyline(const std::vector<Vector3d>& points, int32_t side, bool closed, int32_t samples,
                                  float halfWidth, float tension, float simplifyFactor) {
  const size_t n = points.size();
  if (n <= 3) return points;
  double perimeter = 0.0;
  // The modulo adds the closing edge, for open polylines too. A square of side 10 has perimeter 40
  // and average edge 10, so a factor of 0.1 gives a tolerance of 1.
  for (size_t i = 0; i < n; ++i) perimeter += Distance(points[i], points[(i + 1) % n]);
  const double tolerance = perimeter / static_cast<double>(n) * simplifyFactor;

  std::vector<Vector3d> simplified;
  PolylineSimplify(points, &simplified, tolerance);
  const std::vector<Vector3d> smooth = SmoothPolyline(simplified, closed, samples, tension);
  std::vector<PolylinePoint2d> flat;
  flat.reserve(smooth.size());
  for (const Vector3d& p : smooth) flat.push_back({p.x, p.y});
  const std::vector<PolylinePoint2d> cleaned = CleanCorners(std::move(flat), side, closed, halfWidth);
  std::vector<Vector3d> out;
  if (cleaned.size() <= 2) return out;
  out.reserve(cleaned.size());
  for (const PolylinePoint2d& p : cleaned) out.emplace_back(p.x, p.y, 0.0);
  return out;
}

}  // namespace maco
