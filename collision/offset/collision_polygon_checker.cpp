/*
 * Turns the left and right edges of a route into a closed outline on the screen and answers how
 * points, rectangles and lines lie to it. A reset stores the edges and drops the earlier outline;
 * the first query after it projects the points, clips the outline and writes its crossings into
 * horizontal bands. Point, area and offset queries read a band's crossings as sorted, disjoint x
 * intervals, computed on demand and cached per band, while line and direction queries walk the
 * clipped outline. Set the map state and the screen rectangle before the reset and the first
 * query, because the bands and the projection are fixed at those moments.
 */
#include "collision/offset/collision_polygon_checker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "collision/core/collision_log.h"

namespace veld {

namespace {

// The equatorial radius of WGS84, used as the radius of a sphere.
constexpr double kEarthRadiusMetres = 6378137.0;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr int64_t kLeftFill = -2147483647;
constexpr int64_t kRightFill = 2147483647;

bool isSeparator(const collision::MapCollisionPointD& p) { return p.x == kTripSeparator && p.y == kTripSeparator; }

// Haversine distance in metres between two points in degrees. Rounding can lift a slightly above
// 1, so 1 - a is held at 0 to keep the square root from giving NaN.
double greatCircleMetres(double lon0, double lat0, double lon1, double lat1) {
  const double p0 = lat0 * kDegreesToRadians, p1 = lat1 * kDegreesToRadians;
  const double dp = p1 - p0, dl = (lon1 - lon0) * kDegreesToRadians;
  const double a =
      std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p0) * std::cos(p1) * std::sin(dl / 2) * std::sin(dl / 2);
  return 2.0 * kEarthRadiusMetres * std::atan2(std::sqrt(a), std::sqrt(std::max(0.0, 1.0 - a)));
}

// Twice the signed area of triangle abc: the sign tells on which side of line ab the point c lies,
// and 0 means the three are in line.
double cross(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// A bounding box test alone, so it is valid just for a point already known to lie on the line
// through a and b. segmentsMeet checks for a zero cross product first.
bool onSegment(double ax, double ay, double bx, double by, double px, double py) {
  return std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py && py <= std::max(ay, by);
}

// Closed segments meet (touching counts).
bool segmentsMeet(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  const double d1 = cross(cx, cy, dx, dy, ax, ay), d2 = cross(cx, cy, dx, dy, bx, by);
  const double d3 = cross(ax, ay, bx, by, cx, cy), d4 = cross(ax, ay, bx, by, dx, dy);
  // A proper crossing: the ends of each segment lie strictly on opposite sides of the other. The
  // four tests after it catch an end that touches, including segments that overlap on one line.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  if (d1 == 0 && onSegment(cx, cy, dx, dy, ax, ay)) return true;
  if (d2 == 0 && onSegment(cx, cy, dx, dy, bx, by)) return true;
  if (d3 == 0 && onSegment(ax, ay, bx, by, cx, cy)) return true;
  if (d4 == 0 && onSegment(ax, ay, bx, by, dx, dy)) return true;
  return false;
}

double pointSegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  // t is the foot of the perpendicular as a fraction of the segment, clamped so that a foot beyond
  // an end counts from that end. A segment of length zero uses t = 0, the distance to a.
  double t = len2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
  t = std::max(0.0, std::min(1.0, t));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

// Keeps the pointer without owning it, so the proxy must stay alive while queries run. An outline
// already built is not projected again until the next reset, whereas a new sky height counts from
// the next query.
void CollisionPolygonChecker::setMapState(const collision::MapCollisionSystemProxy* mapState, float skyHeight) {
  m_mapState = mapState;
  m_skyHeight = skyHeight;
}

void CollisionPolygonChecker::setScreenRect(const TripRect& rect) { m_screen = rect; }

void CollisionPolygonChecker::resetRoutePolygon(const std::vector<collision::MapCollisionPointD>& left,
                                                const std::vector<collision::MapCollisionPointD>& right,
                                                int64_t versionMs) {
  // Rounds up, so a screen one pixel taller than two bands gets three. The sum is done in 64 bits
  // so that a large bottom cannot overflow. A bottom of 0 or less gives no bands, and the band
  // queries then find no route.
  const int32_t count =
      m_screen.bottom > 0
          ? static_cast<int32_t>((static_cast<int64_t>(m_screen.bottom) + kTripBandHeight - 1) / kTripBandHeight)
          : 0;
  m_bands.assign(static_cast<size_t>(count), {});
  // A cache of the right size is kept with its old entries; the new version number makes them
  // stale.
  if (m_cache.size() != static_cast<size_t>(count)) m_cache.assign(static_cast<size_t>(count), {});
  m_outline.clear();
  m_clipped.clear();
  m_leftSide.clear();
  m_rightSide.clear();
  m_built = false;
  // The band cache is keyed by a count of passes, not by the time alone:
  // two passes within one millisecond must not share their bands.
  m_versionMs = versionMs;
  ++m_version;
  m_left = left;
  m_right = right;
}

// Without a map state no point projects, so the outline has no usable edge.
bool CollisionPolygonChecker::project(const collision::MapCollisionPointD& p, float& sx, float& sy) const {
  return m_mapState != nullptr && m_mapState->lonLatToScreen(p.x, p.y, p.z, &sx, &sy);
}

// Clamps to the existing bands: a y above the screen falls into band 0, one below it into the
// last. The result is 0 even when there are no bands, so callers must check for that before they
// index.
int32_t CollisionPolygonChecker::bandOf(double y) const {
  if (y <= 0.0 || m_bands.empty()) return 0;
  const int64_t b = static_cast<int64_t>(y) / kTripBandHeight;
  return static_cast<int32_t>(std::min<int64_t>(b, static_cast<int64_t>(m_bands.size()) - 1));
}

void CollisionPolygonChecker::build() {
  if (m_built) return;
  // Set before the early return, so that an empty side is not tried again on each query until the
  // next reset.
  m_built = true;
  if (m_left.empty() || m_right.empty()) return;
  ++m_buildCount;
  m_outlineGeo.clear();
  // The left side forwards and the right side backwards form a ring: L0 L1 and R0 R1 give L0 L1 R1
  // R0. The edges L1-R1 and R0-L0 join the two sides.
  m_outlineGeo.insert(m_outlineGeo.end(), m_left.begin(), m_left.end());
  m_outlineGeo.insert(m_outlineGeo.end(), m_right.rbegin(), m_right.rend());
  m_outline.assign(m_outlineGeo.size(), {});
  for (size_t i = 0; i < m_outlineGeo.size(); ++i) {
    OutlinePoint& o = m_outline[i];
    o.right = i >= m_left.size();
    // A separator stays in the ring as an invalid point, so that no edge is drawn across the gap
    // it marks. It is not projected either.
    o.valid = !isSeparator(m_outlineGeo[i]);
    o.projected = o.valid && project(m_outlineGeo[i], o.x, o.y);
  }
  clipOutline();
  rasterise();
}

// Where an edge has an end that does not project, walks along the edge from that end and inserts
// the first sample that does. The part of the edge that can be seen then runs between projected
// points.
void CollisionPolygonChecker::clipOutline() {
  const size_t n = m_outline.size();
  m_clipped.clear();
  m_clipped.reserve(n + 8);
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    // Points that do not project are kept too; later steps skip the edges that touch them.
    m_clipped.push_back(m_outline[i]);
    const OutlinePoint& a = m_outline[i];
    const OutlinePoint& b = m_outline[j];
    if (!a.valid || !b.valid || (a.projected && b.projected)) continue;
    const collision::MapCollisionPointD& ga = m_outlineGeo[i];
    const collision::MapCollisionPointD& gb = m_outlineGeo[j];
    // Integer units of 1/3,600,000 degree.
    const double ax = std::floor(ga.x * kTripDegreeUnits), ay = std::floor(ga.y * kTripDegreeUnits);
    const double bx = std::floor(gb.x * kTripDegreeUnits), by = std::floor(gb.y * kTripDegreeUnits);
    const double length =
        greatCircleMetres(ax / kTripDegreeUnits, ay / kTripDegreeUnits, bx / kTripDegreeUnits, by / kTripDegreeUnits);
    // Interpolates the point d metres along the edge, linearly in longitude, latitude and height.
    // The sample belongs to the side of the edge's first point.
    auto sample = [&](double d, OutlinePoint& out) {
      const double t = length > 0.0 ? d / length : 0.0;
      collision::MapCollisionPointD p;
      p.x = (ax + (bx - ax) * t) / kTripDegreeUnits;
      p.y = (ay + (by - ay) * t) / kTripDegreeUnits;
      p.z = ga.z + (gb.z - ga.z) * t;
      out.right = a.right;
      out.valid = true;
      out.projected = project(p, out.x, out.y);
      return out.projected;
    };
    // How far from a the first visible sample lies, or 0 if a itself projects. The walk back from
    // b stops there, so the two samples cannot swap order. With a length of 3.5 steps the forward
    // walk tries 1, 2 and 3 steps, the backward one 2.5, 1.5 and 0.5. An edge no longer than one
    // step gets no sample.
    double forward = 0.0;
    if (!a.projected) {
      for (double d = kTripClipStepMetres; d < length; d += kTripClipStepMetres) {
        OutlinePoint s;
        if (sample(d, s)) {
          m_clipped.push_back(s);
          forward = d;
          break;
        }
      }
    }
    if (!b.projected) {
      for (double d = length - kTripClipStepMetres; d > forward; d -= kTripClipStepMetres) {
        OutlinePoint s;
        if (sample(d, s)) {
          m_clipped.push_back(s);
          break;
        }
      }
    }
  }
}

bool CollisionPolygonChecker::edgeUsable(size_t i) const {
  const size_t n = m_clipped.size();
  const OutlinePoint& a = m_clipped[i];
  const OutlinePoint& b = m_clipped[(i + 1) % n];
  if (!a.valid || !b.valid || !a.projected || !b.projected) return false;
  const double bandsBottom = static_cast<double>(m_bands.size()) * kTripBandHeight;
  const double minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
  const double minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
  // Compares bounding boxes, so an edge that passes a screen corner without touching the screen
  // can still be accepted. Edges that merely touch the border count as well.
  return maxX >= m_screen.left && minX <= m_screen.right && maxY >= 0.0 && minY <= bandsBottom;
}

// Adds two crossings to each band the edge passes, at the x where it enters and the x where it
// leaves. Both are needed: the interval built later has to cover the edge's whole extent within
// the band, not its position at one height.
void CollisionPolygonChecker::rasteriseEdge(double x0, double y0, double x1, double y1, bool rising, int32_t edge,
                                            bool outside) {
  if (m_bands.empty()) return;
  const double bandsBottom = static_cast<double>(m_bands.size()) * kTripBandHeight;
  const double top = std::max(std::min(y0, y1), 0.0), bottom = std::min(std::max(y0, y1), bandsBottom);
  // The edge lies wholly above or below the bands.
  if (top > bottom) return;
  auto xAt = [&](double y) {
    if (y1 == y0) return x0;
    return x0 + (x1 - x0) * (y - y0) / (y1 - y0);
  };
  const int32_t first = bandOf(top), last = bandOf(bottom);
  for (int32_t b = first; b <= last; ++b) {
    const double bandTop = static_cast<double>(b) * kTripBandHeight;
    const double ya = std::max(top, bandTop), yb = std::min(bottom, bandTop + kTripBandHeight);
    if (ya > yb) continue;
    double xa, xb;
    // A horizontal edge has no single x for its height, so both of its ends are stored.
    if (y0 == y1) {
      xa = x0;
      xb = x1;
    } else {
      xa = xAt(ya);
      xb = xAt(yb);
    }
    for (double x : {xa, xb}) {
      Crossing c;
      c.x = x;
      c.rising = rising;
      c.edge = edge;
      c.outside = outside || x < m_screen.left || x > m_screen.right;
      m_bands[static_cast<size_t>(b)].push_back(c);
    }
  }
}

void CollisionPolygonChecker::noteScreenSideCrossings(double x0, double y0, double x1, double y1, bool rising) {
  const double bandsBottom = static_cast<double>(m_bands.size()) * kTripBandHeight;
  for (int side = 0; side < 2; ++side) {
    const double sx = side == 0 ? m_screen.left : m_screen.right;
    // A positive product means both ends lie on the same side of the screen border; an end exactly
    // on it counts as a crossing. The test for equal x also keeps the division below from dividing
    // by zero.
    if ((x0 - sx) * (x1 - sx) > 0.0 || x0 == x1) continue;
    const double y = y0 + (y1 - y0) * (sx - x0) / (x1 - x0);
    if (y < 0.0 || y > bandsBottom) continue;
    (side == 0 ? m_leftSide : m_rightSide).push_back({y, rising});
  }
}

void CollisionPolygonChecker::fillScreenSides() {
  const int32_t last = static_cast<int32_t>(m_bands.size()) - 1;
  for (int side = 0; side < 2; ++side) {
    std::vector<SideCrossing>& list = side == 0 ? m_leftSide : m_rightSide;
    if (list.empty()) continue;
    // The shifted key puts a rising crossing before a falling one at the same height, so a pair
    // that meets in one point still opens before it closes.
    std::stable_sort(list.begin(), list.end(), [](const SideCrossing& a, const SideCrossing& b) {
      const double ka = a.y + (a.rising ? -kTripCrossingKeyShift : kTripCrossingKeyShift);
      const double kb = b.y + (b.rising ? -kTripCrossingKeyShift : kTripCrossingKeyShift);
      return ka < kb;
    });
    auto fill = [&](int32_t from, int32_t to) {
      for (int32_t b = std::max(0, from); b <= std::min(to, last); ++b) {
        Crossing c;
        c.x = side == 0 ? static_cast<double>(kLeftFill) : static_cast<double>(kRightFill);
        c.rising = side == 0;
        c.edge = -1;
        c.outside = true;
        m_bands[static_cast<size_t>(b)].push_back(c);
      }
    };
    // Pairs crossings from the top down. With a last band of 9, a falling crossing in band 2
    // followed by a rising one in band 5 fills bands 0 to 2 and 5 to 9: the first had no start and
    // reaches up to the top, the second has no end and reaches down to the last band.
    int32_t start = -1;
    for (size_t i = 0; i < list.size(); ++i) {
      const int32_t band = bandOf(list[i].y);
      if (list[i].rising) {
        if (start < 0) start = band;
      } else if (start >= 0) {
        fill(start, band);
        start = -1;
      } else if (i == 0) {
        fill(0, band);
      }
    }
    if (start >= 0) fill(start, last);
  }
}

void CollisionPolygonChecker::rasterise() {
  const size_t n = m_clipped.size();
  if (n < 2 || m_bands.empty()) return;
  // Worked out for the whole ring first, because an edge looks at both its neighbours below.
  std::vector<uint8_t> usable(n);
  for (size_t i = 0; i < n; ++i) usable[i] = edgeUsable(i) ? 1 : 0;
  const double farTop = -static_cast<double>(kTripRayLength);
  const double farBottom = static_cast<double>(m_bands.size()) * kTripBandHeight + kTripRayLength;
  const double farLeft = static_cast<double>(m_screen.left) - kTripRayLength;
  const double farRight = static_cast<double>(m_screen.right) + kTripRayLength;
  // A ray from (x, y) along (dx, dy) to beyond the screen.
  auto ray = [&](double x, double y, double dx, double dy, bool rising, int32_t edge) {
    double t;
    if (dy == 0.0) {
      // An edge of length zero has no direction to continue in.
      if (dx == 0.0) return;
      t = ((dx > 0 ? farRight : farLeft) - x) / dx;
    } else {
      t = ((dy > 0 ? farBottom : farTop) - y) / dy;
    }
    // The start already lies beyond the target, so there is nothing to add.
    if (t <= 0.0) return;
    rasteriseEdge(x, y, x + dx * t, y + dy * t, rising, edge, true);
  };
  for (size_t i = 0; i < n; ++i) {
    if (!usable[i]) continue;
    const OutlinePoint& a = m_clipped[i];
    const OutlinePoint& b = m_clipped[(i + 1) % n];
    // Screen y grows downwards, so rising means up the screen. For a route that runs up the screen
    // the left side rises and the reversed right side falls, which is why a rising crossing opens
    // an interval and a falling one closes it. A horizontal edge counts as rising.
    const bool rising = a.y >= b.y;
    rasteriseEdge(a.x, a.y, b.x, b.y, rising, static_cast<int32_t>(i), false);
    noteScreenSideCrossings(a.x, a.y, b.x, b.y, rising);
    const double dx = b.x - a.x, dy = b.y - a.y;
    // Where the next or previous edge is unusable the outline would break off, so this edge is
    // prolonged past that end. The ray backwards from a keeps the same rising flag, as it is the
    // same line. Adding n before subtracting 1 avoids unsigned wrap-around at i = 0.
    if (!usable[(i + 1) % n]) ray(b.x, b.y, dx, dy, rising, static_cast<int32_t>(i));
    if (!usable[(i + n - 1) % n]) ray(a.x, a.y, -dx, -dy, rising, static_cast<int32_t>(i));
  }
  // Has to come last, since it needs the side crossings of the whole outline.
  fillScreenSides();
}

// Returns the x ranges the route covers in one band, sorted and disjoint. The reference points
// into the cache, so use it before the next reset.
const std::vector<CollisionPolygonChecker::Interval>& CollisionPolygonChecker::bandIntervals(int32_t band) {
  static const std::vector<Interval> kEmpty;
  build();
  if (band < 0 || static_cast<size_t>(band) >= m_bands.size()) return kEmpty;
  const double sky = m_mapState != nullptr ? m_skyHeight : 0.0;
  // Bands that start at or above the sky line hold no route. The test is inclusive, so band 0,
  // which starts at 0, is empty for a sky height of 0 too.
  if (static_cast<double>(band) * kTripBandHeight <= sky) return kEmpty;
  BandCache& cache = m_cache[static_cast<size_t>(band)];
  if (cache.version == m_version) return cache.intervals;
  cache.version = m_version;
  cache.intervals.clear();
  // Sorts a copy; the stored crossings stay in the order in which they were added.
  std::vector<Crossing> crossings = m_bands[static_cast<size_t>(band)];
  std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
    const double ka = a.x + (a.rising ? -kTripCrossingKeyShift : kTripCrossingKeyShift);
    const double kb = b.x + (b.rising ? -kTripCrossingKeyShift : kTripCrossingKeyShift);
    return ka < kb;
  });
  std::vector<Interval> out;
  bool open = false, openOutside = false;
  int64_t start = 0;
  for (const Crossing& c : crossings) {
    const int64_t x = static_cast<int64_t>(std::floor(c.x));
    // Repeated openings are skipped and repeated closings extend the last interval. Rising
    // crossings at 100 and 104 and falling ones at 200 and 206 open at 100, close at 200 and then
    // grow to [100, 206], the full width of the route within the band.
    if (c.rising) {
      if (!open) {
        open = true;
        openOutside = c.outside;
        start = x;
      }
    } else if (open) {
      out.push_back({start, x});
      open = false;
    } else if (!c.outside) {
      if (!out.empty()) {
        out.back().hi = std::max(out.back().hi, x);
      } else {
        // A closing crossing on the screen with nothing before it: the route is taken to start at
        // x = 0.
        out.push_back({0, x});
      }
    }
  }
  // An interval opened on the screen and not closed runs on to the open end. One opened by a ray
  // or beyond the screen is dropped, since such a crossing is no proof that the route is there.
  if (open && !openOutside) out.push_back({start, kTripIntervalOpenEnd});
  out.erase(std::remove_if(out.begin(), out.end(), [](const Interval& v) { return v.hi <= v.lo; }), out.end());
  std::sort(out.begin(), out.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
  // Joins intervals that overlap or touch. The area query adds up widths and would count shared
  // parts twice without this.
  for (const Interval& v : out) {
    if (!cache.intervals.empty() && v.lo <= cache.intervals.back().hi) {
      cache.intervals.back().hi = std::max(cache.intervals.back().hi, v.hi);
    } else {
      cache.intervals.push_back(v);
    }
  }
  return cache.intervals;
}

// Decided per band: points with the same x in one band get the same answer. A y off the screen is
// judged by the nearest band, and both ends of an interval count as inside.
bool CollisionPolygonChecker::isPointInRoute(double x, double y) {
  build();
  if (m_bands.empty()) return false;
  for (const Interval& v : bandIntervals(bandOf(y))) {
    if (v.lo <= x && x <= v.hi) return true;
  }
  return false;
}

int32_t CollisionPolygonChecker::getRouteDirectionNear(double x, double y) {
  build();
  const size_t n = m_clipped.size();
  double best = std::numeric_limits<double>::max();
  // The answer when no edge has two projected ends.
  int32_t code = kRight;
  for (size_t i = 0; i < n && n > 1; ++i) {
    const OutlinePoint& a = m_clipped[i];
    const OutlinePoint& b = m_clipped[(i + 1) % n];
    if (!a.projected || !b.projected) continue;
    const double d = pointSegmentDistance(x, y, a.x, a.y, b.x, b.y);
    // On equal distance the earlier edge wins.
    if (d >= best) continue;
    best = d;
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    // Compares products instead of a slope, so a vertical edge needs no division by zero.
    if (std::fabs(dy) * kTripSteepTangent < std::fabs(dx)) {
      code = dx < 0 ? kLeft : kRight;
    } else {
      code = dy > 0 ? kDown : kUp;
    }
  }
  return code;
}

// Sums interval width times band height, a stepwise estimate and not the exact polygon area. The
// band that holds the bottom edge is not counted, so a rectangle within a single band gives 0.
float CollisionPolygonChecker::getRouteCoveredArea(const TripRect& rect) {
  build();
  if (m_bands.empty()) return 0.0f;
  const int32_t first = bandOf(rect.top), last = bandOf(rect.bottom);
  double area = 0.0;
  for (int32_t b = first; b < last; ++b) {
    double height = kTripBandHeight;
    if (b == first) {
      // The first band counts from the rectangle's top down. The upper limit matters for a top
      // above the screen: there the distance to the band's end exceeds the band height.
      height = std::min<double>(kTripBandHeight, static_cast<double>(b + 1) * kTripBandHeight - rect.top);
      height = std::max(0.0, height);
    }
    for (const Interval& v : bandIntervals(b)) {
      const int64_t lo = std::max<int64_t>(v.lo, rect.left), hi = std::min<int64_t>(v.hi, rect.right);
      if (hi > lo) area += static_cast<double>(hi - lo) * height;
    }
  }
  return static_cast<float>(area);
}

// Finds a horizontal shift that takes the rectangle off the route after it has moved by offsetY.
// minX and maxX are distances: the shift lies in [minX, maxX] to the right, or in [-maxX, -minX]
// to the left. A shift is returned even when no gap fits, so the caller has to look at area and
// crossesRoute.
int32_t CollisionPolygonChecker::getOffsetXTryNotIntersectWithRoute(const TripRect& rect, int32_t offsetY,
                                                                    int32_t anchorX, int32_t anchorY, int32_t minX,
                                                                    int32_t maxX, bool isLeft, float& area,
                                                                    bool& crossesRoute) {
  build();
  std::vector<Interval> merged;
  if (!m_bands.empty()) {
    const int32_t first = bandOf(static_cast<double>(offsetY) + rect.top);
    const int32_t last = bandOf(static_cast<double>(offsetY) + rect.bottom);
    for (int32_t b = first; b <= last; ++b) {
      const auto& list = bandIntervals(b);
      merged.insert(merged.end(), list.begin(), list.end());
    }
  }
  // The bands were appended one after another, so their intervals must be sorted again before they
  // can be joined.
  std::sort(merged.begin(), merged.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
  std::vector<Interval> joined;
  for (const Interval& v : merged) {
    if (!joined.empty() && v.lo <= joined.back().hi) {
      joined.back().hi = std::max(joined.back().hi, v.hi);
    } else {
      joined.push_back(v);
    }
  }
  // The free ranges between the covered ones: [100, 200] and [300, 400] leave one up to 100, one
  // from 200 to 300 and one from 400 on.
  std::vector<Interval> gaps;
  int64_t cursor = kTripGapLow;
  for (const Interval& v : joined) {
    gaps.push_back({cursor, v.lo});
    cursor = v.hi;
  }
  gaps.push_back({cursor, kTripIntervalOpenEnd});

  int32_t result;
  if (!isLeft) {
    // Takes the first gap that reaches the left edge after the smallest shift. For a rectangle
    // from 150 to 180 with minX 10, maxX 100 and the route on [100, 200], the threshold is 160,
    // the gap from 200 on is chosen and the shift is 50. The gap's width is not compared with the
    // rectangle's, so some overlap can remain.
    const int64_t threshold = static_cast<int64_t>(rect.left) + minX;
    int64_t offset = minX;
    for (const Interval& g : gaps) {
      if (g.hi < threshold) continue;
      if (!(g.lo < threshold || g.lo >= static_cast<int64_t>(rect.right) + maxX)) offset = g.lo - rect.left;
      break;
    }
    result = static_cast<int32_t>(std::min<int64_t>(offset, maxX));
  } else {
    // The mirror case, which goes through the gaps from the right. With the same numbers the
    // threshold is 170, the gap ending at 100 is chosen and the shift is 100 - 180 = -80, which
    // puts the right edge at 100.
    const int64_t threshold = static_cast<int64_t>(rect.right) - minX;
    int64_t offset = -minX;
    for (auto it = gaps.rbegin(); it != gaps.rend(); ++it) {
      if (it->lo > threshold) continue;
      if (it->hi <= threshold && it->hi > static_cast<int64_t>(rect.left) - maxX) offset = it->hi - rect.right;
      break;
    }
    result = static_cast<int32_t>(std::max<int64_t>(offset, -static_cast<int64_t>(maxX)));
  }
  const TripRect moved = tripMoveRect(rect, result, offsetY);
  area = getRouteCoveredArea(moved);
  const double nearX = isLeft ? static_cast<double>(rect.left) + result : static_cast<double>(rect.right) + result;
  const double nearY = static_cast<double>(anchorY) + offsetY;
  crossesRoute = isLineIntersectWithPolygon(anchorX, anchorY, nearX, nearY);
  return result;
}

// True if the line passes through the route, which takes a hit on both its left and its right
// side. A line that ends inside the route meets just one side and does not count.
bool CollisionPolygonChecker::isLineIntersectWithPolygon(double x1, double y1, double x2, double y2) {
  build();
  const size_t n = m_clipped.size();
  if (n < 2) return false;
  bool leftHit = false, rightHit = false;
  int64_t firstRight = -1, lastLeft = -1;
  for (size_t i = 0; i < n; ++i) {
    const OutlinePoint& a = m_clipped[i];
    const OutlinePoint& b = m_clipped[(i + 1) % n];
    // Edges that join the two sides are not borders of the route, so they are left out.
    if (a.right != b.right || !a.projected || !b.projected || !a.valid || !b.valid) continue;
    if (segmentsMeet(x1, y1, x2, y2, a.x, a.y, b.x, b.y)) (a.right ? rightHit : leftHit) = true;
    // As the right side is stored backwards, its first edge and the last edge of the left side
    // both lie at the far end of the route.
    if (a.right) {
      if (firstRight < 0) firstRight = static_cast<int64_t>(i);
    } else {
      lastLeft = static_cast<int64_t>(i);
    }
  }
  if (leftHit && rightHit) return true;
  if (lastLeft < 0 || firstRight < 0) return false;
  const double m = std::trunc((m_mapState != nullptr ? m_skyHeight : 0.0) + kTripOpenEndMargin);
  const OutlinePoint& ls = m_clipped[static_cast<size_t>(lastLeft)];
  const OutlinePoint& le = m_clipped[(static_cast<size_t>(lastLeft) + 1) % n];
  const OutlinePoint& rs = m_clipped[static_cast<size_t>(firstRight)];
  const OutlinePoint& re = m_clipped[(static_cast<size_t>(firstRight) + 1) % n];
  // The far end is prolonged just when both sides stop close to the sky line.
  if (le.y > m || rs.y > m) return false;
  // Both sides must run up the screen towards the far end. This also keeps ldy and rdy from being
  // 0, which the divisions by them further down rely on.
  if (!(le.y < ls.y) || !(re.y > rs.y)) return false;
  // The left edge runs on from its end, the right edge back from its start.
  const double ldx = le.x - ls.x, ldy = le.y - ls.y;
  const double rdx = rs.x - re.x, rdy = rs.y - re.y;
  double lx2, ly2, rx2, ry2;
  // Solves for the point where the two prolonged sides meet; 0 means they are parallel. For a left
  // edge from (0, 100) to (10, 50) and a right one from (100, 100) to (90, 50), denom is -1000, t
  // and u are both 4, and they meet at (50, -150). Negative values would mean a meeting point
  // behind the ends.
  const double denom = ldx * rdy - ldy * rdx;
  bool met = false;
  if (denom != 0.0) {
    const double t = ((rs.x - le.x) * rdy - (rs.y - le.y) * rdx) / denom;
    const double u = ((rs.x - le.x) * ldy - (rs.y - le.y) * ldx) / denom;
    if (t > 0.0 && u > 0.0) {
      lx2 = rx2 = le.x + ldx * t;
      ly2 = ry2 = le.y + ldy * t;
      met = true;
    }
  }
  if (!met) {
    // Up to the top screen line.
    const double tl = (0.0 - le.y) / ldy, tr = (0.0 - rs.y) / rdy;
    lx2 = le.x + ldx * tl;
    rx2 = rs.x + rdx * tr;
    ly2 = ry2 = 0.0;
    const double lo = 0.0, hi = m_screen.right;
    // If either side leaves the screen's width before the top line, the route is not prolonged and
    // the line does not count as crossing.
    if (lx2 < lo || lx2 > hi || rx2 < lo || rx2 > hi) return false;
  }
  // The prolonged pieces count as part of their own side, so a hit on one real edge and one
  // prolonged piece is enough.
  const bool crossesLeft = segmentsMeet(x1, y1, x2, y2, le.x, le.y, lx2, ly2);
  const bool crossesRight = segmentsMeet(x1, y1, x2, y2, rs.x, rs.y, rx2, ry2);
  return (leftHit || crossesLeft) && (rightHit || crossesRight);
}

}  // namespace veld
