/*
 * Tests rectangles, outlines and segments in 2D, builds S-curve control points and cuts a route
 * where it leaves a pitched camera's ground view. The overlap test goes in layers: bounds,
 * containment, then each rectangle edge through point-in-polygon and segment tests. The route trim
 * projects the view's side edges to the ground and hands a copy of the route to a clipper that
 * uses the same segment test. No state is kept between calls.
 */
#include "junction/cross_geometry_ops.h"

#include <math.h>

namespace {

constexpr double kRectEpsilon = static_cast<double>(1e-8f);
constexpr float kInsideTolerance = 1e-7f;
constexpr double kPi = 3.1415926535898;
constexpr float kEps = 1e-8f;
// The route ends this many arrow widths before the edge of the view.
constexpr float kPullBackWidths = 2.5f;
constexpr float kKeepVertexWidths = 0.25f;
// Cosine of 1 degree; the cotangent's angle of a ray 1 degree below the
// horizon.
constexpr double kCosOneDegree = 0.9998477;
constexpr double kOneDegree = 0.017453292;

// Positive when v lies counterclockwise of u and zero when they are parallel; the segment and side
// tests rest on this sign.
float Cross2(const vitrel::Vector3f& u, const vitrel::Vector3f& v) { return u.x * v.y - u.y * v.x; }

vitrel::Vector3f Flat(const vitrel::Vector3f& v) { return vitrel::Vector3f(v.x, v.y, 0.0f); }

vitrel::Vector3f RotateZ(const vitrel::Vector3f& v, double angle) {
  const double c = cos(angle), s = sin(angle);
  return vitrel::Vector3f(static_cast<float>(v.x * c - v.y * s), static_cast<float>(v.x * s + v.y * c), 0.0f);
}

float Length2D(const vitrel::Vector3f& a, const vitrel::Vector3f& b) {
  return sqrtf((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

bool Differs(const vitrel::Vector3f& a, const vitrel::Vector3f& b) {
  return fabsf(a.x - b.x) > kEps || fabsf(a.y - b.y) > kEps;
}

// Clips `list` against the edge (a, b): cut at the first crossing on the
// side `side`, then pull the end back by 2.5 arrow widths.
bool ClipAgainstEdge(std::vector<vitrel::Vector3f>* list, const vitrel::Vector3f& a, const vitrel::Vector3f& b,
                     int32_t side, float arrowWidth) {
  vitrel::Vector3f e = Flat(b - a);
  vitrel::Vector3f::Normalize(e);
  std::vector<vitrel::Vector3f>& l = *list;
  for (size_t i = 0; i + 1 < l.size(); ++i) {
    vitrel::Vector3f q;
    const vitrel::Vector3f p0 = Flat(l[i]), p1 = Flat(l[i + 1]);
    // Parallel overlapping segments give no point: skipped.
    const float denominator = Cross2(p1 - p0, b - a);
    // SegmentsIntersect leaves its output alone when this same cross product is near zero, so the
    // check guarantees that the next call fills q.
    if (!SegmentsIntersect(p0, p1, a, b, nullptr) || fabsf(denominator) <= kEps) continue;
    SegmentsIntersect(p0, p1, a, b, &q);
    // A crossing that falls on an end of the edge or of the route segment does not count; the
    // search goes on with the next segment.
    if (!Differs(q, a) || !Differs(q, b) || !Differs(q, p0) || !Differs(q, p1)) continue;
    vitrel::Vector3f u = l[i + 1] - l[i];
    vitrel::Vector3f::Normalize(u);
    // With e = (0, 1) and u = (1, 0) this is -1: the route heads to the right of a-b, which side 1
    // accepts and side 0 skips.
    const float z = e.x * u.y - e.y * u.x;
    if (!((side == 1 && z <= 0) || (side == 0 && z >= 0))) continue;
    l.resize(i + 1);
    l.push_back(vitrel::Vector3f(q.x, q.y, 0.0f));
    // Pull back.
    float total = 0.0f;
    for (size_t k = 0; k + 1 < l.size(); ++k) total += Length2D(l[k], l[k + 1]);
    const float pull = kPullBackWidths * arrowWidth;
    if (total <= pull) return false;
    // Two segments of 10 with an arrow width of 2 give a total of 20, a pull of 5 and a target of
    // 15; the walk stops in the second segment with t = 0.5.
    const float target = total - pull;
    float run = 0.0f;
    size_t j = 0;
    float t = 0.0f;
    for (size_t k = 0; k + 1 < l.size(); ++k) {
      const float seg = Length2D(l[k], l[k + 1]);
      if (run + seg >= target) {
        j = k;
        t = seg > 0 ? (target - run) / seg : 0.0f;
        break;
      }
      run += seg;
      j = k + 1;
    }
    if (j + 1 >= l.size()) {
      l.resize(j + 1);
      return true;
    }
    const float segLength = Length2D(l[j], l[j + 1]);
    const vitrel::Vector3f cut = l[j] + (l[j + 1] - l[j]) * t;
    l.resize(j + 1);
    // A cut within a quarter arrow width of the vertex before it would leave a tiny last segment,
    // so that vertex becomes the end. For j = 0 the cut stays, which keeps two points in the list.
    if (!(j > 0 && segLength * t < kKeepVertexWidths * arrowWidth)) l.push_back(cut);
    return true;
  }
  return false;
}

}  // namespace

bool RectsDiffer(const CrossRect& r, const CrossRect& s) {
  return fabs(r.x0 - s.x0) > kRectEpsilon || fabs(r.y0 - s.y0) > kRectEpsilon || fabs(r.x1 - s.x1) > kRectEpsilon ||
         fabs(r.y1 - s.y1) > kRectEpsilon;
}

// Touching edges count as inside, and equal rectangles report Contains because that test comes
// first.
int32_t RectRelation(const CrossRect& r, const CrossRect& s) {
  if (r.x0 <= s.x0 && r.x1 >= s.x1 && r.y0 <= s.y0 && r.y1 >= s.y1) return kCrossRectContains;
  if (s.x0 <= r.x0 && s.x1 >= r.x1 && s.y0 <= r.y0 && s.y1 >= r.y1) return kCrossRectContained;
  return kCrossRectApart;
}

int32_t RectRelation(const CrossRect& r, const CrossBounds& b) {
  return RectRelation(r, CrossRect{b.minX, b.minY, b.maxX, b.maxY});
}

CrossBounds PolygonBounds(const vitrel::Vector3f* points, int32_t n) {
  CrossBounds b;
  if (points == nullptr || n <= 0) return b;
  for (int32_t i = 0; i < n; ++i) {
    b.minX = fminf(b.minX, points[i].x);
    b.minY = fminf(b.minY, points[i].y);
    b.maxX = fmaxf(b.maxX, points[i].x);
    b.maxY = fmaxf(b.maxY, points[i].y);
  }
  return b;
}

// Even-odd rule along a ray towards smaller x. The half-open y test skips level edges, so the
// division never sees zero, and keeps a vertex between two rising edges from counting twice. For a
// square from (0, 0) to (4, 4) and the point (2, 2) only the left edge toggles.
bool PointInPolygon(const vitrel::Vector3f* points, int32_t n, const CrossBounds* bounds, float x, float y) {
  if (points == nullptr || n <= 0) return false;
  if (bounds != nullptr && (x < bounds->minX - kInsideTolerance || x > bounds->maxX + kInsideTolerance ||
                            y < bounds->minY - kInsideTolerance || y > bounds->maxY + kInsideTolerance))
    return false;
  bool inside = false;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) {
    const vitrel::Vector3f& pi = points[i];
    const vitrel::Vector3f& pj = points[j];
    if (((pj.y < y && y <= pi.y) || (pi.y < y && y <= pj.y)) && !(x < pj.x && x < pi.x) &&
        pj.x + (y - pj.y) / (pi.y - pj.y) * (pi.x - pj.x) < x)
      inside = !inside;
  }
  return inside;
}

bool SegmentsIntersect(const vitrel::Vector3f& p, const vitrel::Vector3f& q, const vitrel::Vector3f& a,
                       const vitrel::Vector3f& b, vitrel::Vector3f* out) {
  if (fminf(p.x, q.x) > fmaxf(a.x, b.x) || fminf(a.x, b.x) > fmaxf(p.x, q.x) || fminf(p.y, q.y) > fmaxf(a.y, b.y) ||
      fminf(a.y, b.y) > fmaxf(p.y, q.y))
    return false;
  const float c1 = Cross2(a - p, q - p), c2 = Cross2(q - p, b - p);
  // A negative product puts a and b on the same side of p-q. Zero, a mere touch, still counts as a
  // hit.
  if (c1 * c2 < 0) return false;
  const float c3 = Cross2(p - a, b - a), c4 = Cross2(b - a, q - a);
  if (c3 * c4 < 0) return false;
  if (out != nullptr) {
    const float t = Cross2(q - p, b - a);
    // Parallel segments that pass the tests return true with `out` unwritten.
    if (fabsf(t) > kEps) {
      const float s = Cross2(a - p, b - a) / t;
      *out = p + (q - p) * s;
    }
  }
  return true;
}

bool RectEdgeHitsPolygon(const vitrel::Vector3f* points, int32_t n, const vitrel::Vector3f& a,
                         const vitrel::Vector3f& b, const CrossBounds* bounds) {
  if (PointInPolygon(points, n, bounds, a.x, a.y) || PointInPolygon(points, n, bounds, b.x, b.y)) return true;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) {
    if (SegmentsIntersect(points[j], points[i], a, b, nullptr)) return true;
  }
  return false;
}

bool PolygonOverlapsRect(const CrossRect& rect, const vitrel::Vector3f* points, int32_t n, const CrossBounds* bounds) {
  const CrossBounds b = bounds != nullptr ? *bounds : PolygonBounds(points, n);
  if (rect.x0 >= b.maxX || rect.x1 <= b.minX || rect.y0 >= b.maxY || rect.y1 <= b.minY) return false;
  // An outline wholly inside the rectangle may hold no corner and cross no edge, so the edge loop
  // below would miss it.
  if (RectRelation(rect, b) == kCrossRectContains) return true;
  const vitrel::Vector3f c0(static_cast<float>(rect.x0), static_cast<float>(rect.y0), 0);
  const vitrel::Vector3f c1(static_cast<float>(rect.x1), static_cast<float>(rect.y0), 0);
  const vitrel::Vector3f c2(static_cast<float>(rect.x1), static_cast<float>(rect.y1), 0);
  const vitrel::Vector3f c3(static_cast<float>(rect.x0), static_cast<float>(rect.y1), 0);
  const vitrel::Vector3f edges[4][2] = {{c3, c0}, {c0, c1}, {c1, c2}, {c2, c3}};
  for (const auto& e : edges) {
    if (RectEdgeHitsPolygon(points, n, e[0], e[1], &b)) return true;
  }
  return false;
}

// Both inner points lie half the distance from the middle, on opposite sides. From (0, 0) to (10,
// 0) with bend 1 the angle is -90 degrees, v is (0, -5) and the inner points are (5, 5) and (5,
// -5). A large bend moves them towards p0 and p1. `out` is cleared first, so p0 and p1 must not be
// its elements.
void SCurveControlPoints(const vitrel::Vector3f& p0, const vitrel::Vector3f& p1, float bend,
                         std::vector<vitrel::Vector3f>* out) {
  out->clear();
  const vitrel::Vector3f m = (p0 + p1) * 0.5f;
  const vitrel::Vector3f d = p1 - p0;
  const float h = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z) / 2.0f;
  vitrel::Vector3f u(d.x, d.y, 0.0f);
  vitrel::Vector3f::Normalize(u);
  const vitrel::Vector3f v = RotateZ(u * h, 2.0 * atan(bend) - kPi);
  out->push_back(p0);
  out->push_back(m - v);
  out->push_back(m + v);
  out->push_back(p1);
}

bool TrimRouteToView(std::vector<VectorCrossPoint>* route, const vitrel::Vector3f& eye, const vitrel::Vector3f& target,
                     float fov, float aspect, float height, float pitch, float scale, float arrowWidth) {
  if (route == nullptr || route->size() < 2) return false;
  vitrel::Vector3f f(target.x - eye.x, target.y - eye.y, 0.0f);
  vitrel::Vector3f::Normalize(f);
  const double a = fov;
  const double c = tan(atan(tan(a / 2) * aspect)) * cos(a / 2);
  const double lift = static_cast<double>(height) * scale;
  const double pitchRad = pitch * 0.017453292519943;
  double betaN, distN;
  const double alphaN = pitchRad + a / 2;
  if (fabs(cos(alphaN)) <= kEps) {
    betaN = kPi / 2;
    distN = tan(c) * lift;
  } else {
    betaN = atan(c / cos(alphaN));
    // A lower view ray steeper than 90 degrees, such as pitch 70 plus half of a 60 degree fov,
    // meets the ground behind the eye; atan then gives a negative angle, and adding pi turns it to
    // the back.
    if (betaN < 0) betaN += kPi;
    distN = fabs(fabs(1.0 / tan(alphaN)) * lift / cos(betaN));
  }
  double betaF, distF;
  const double alphaF = pitchRad - a / 2;
  // An upper ray at or above the horizon never meets the ground, so a ray 1 degree below it stands
  // in; its reach along the view direction is about 57.3 times the lift.
  if (alphaF <= 0) {
    betaF = atan(c / kCosOneDegree);
    distF = (1.0 / tan(kOneDegree)) * lift / cos(betaF);
  } else {
    betaF = atan(c / cos(alphaF));
    distF = fabs((1.0 / tan(alphaF)) * lift / cos(betaF));
  }
  const vitrel::Vector3f e2(eye.x, eye.y, 0.0f);
  const vitrel::Vector3f nn = e2 + RotateZ(f, -betaN) * static_cast<float>(distN);
  const vitrel::Vector3f fn = e2 + RotateZ(f, -betaF) * static_cast<float>(distF);
  const vitrel::Vector3f np = e2 + RotateZ(f, betaN) * static_cast<float>(distN);
  const vitrel::Vector3f fp = e2 + RotateZ(f, betaF) * static_cast<float>(distF);

  std::vector<vitrel::Vector3f> work;
  for (const VectorCrossPoint& p : *route) {
    work.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
  }
  // The copy is extended by the pull-back length, so a route that stops just short of an edge is
  // cut too. If no edge cuts it, the extension is dropped with the copy.
  vitrel::Vector3f tail = work.back() - work[work.size() - 2];
  vitrel::Vector3f::Normalize(tail);
  work.push_back(work.back() + tail * (kPullBackWidths * arrowWidth));
  // The second edge is tried only when the first gives no cut, so the result is shortened against
  // one edge.
  bool clipped = ClipAgainstEdge(&work, nn, fn, 1, arrowWidth);
  if (!clipped) clipped = ClipAgainstEdge(&work, np, fp, 0, arrowWidth);
  if (!clipped) return false;
  route->clear();
  for (const vitrel::Vector3f& p : work) {
    // The casts drop the fraction towards zero: 7.9 becomes 7 and -7.9 becomes -7.
    route->push_back(VectorCrossPoint{static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), static_cast<int32_t>(p.z)});
  }
  return true;
}
