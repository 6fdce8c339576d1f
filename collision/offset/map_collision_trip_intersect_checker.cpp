/*
 * Measures how much of a screen rectangle a route covers and builds the two side lines of the main
 * route's corridor. A pass starts with setPassData, and queries give false once clearContext has
 * run. Hit tests project each route point and clip the segments to the rectangle. The corridor is
 * cropped to the surroundings of the view, simplified, shifted sideways by the segment normals and
 * converted to longitude and latitude. The cropped and simplified lines are cached across passes.
 */
#include "collision/offset/map_collision_trip_intersect_checker.h"

#include <algorithm>
#include <cmath>

#include "collision/core/collision_log.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

// Compares each axis on its own and ignores z, so points stacked at different heights count as the
// same.
bool sameXY(const collision::MapCollisionPointD& a, const collision::MapCollisionPointD& b) {
  return std::fabs(a.x - b.x) <= kTripEpsilon && std::fabs(a.y - b.y) <= kTripEpsilon;
}

double distanceToChord(const collision::MapCollisionPointD& p, const collision::MapCollisionPointD& a,
                       const collision::MapCollisionPointD& b) {
  const double cx = b.x - a.x, cy = b.y - a.y, cz = b.z - a.z;
  const double chord = std::sqrt(cx * cx + cy * cy + cz * cz);
  const double px = p.x - a.x, py = p.y - a.y, pz = p.z - a.z;
  // A near-zero chord has no usable direction and would blow up the division, so the distance to
  // its start is used instead.
  if (chord < kTripShortChord) return std::sqrt(px * px + py * py + pz * pz);
  // |chord x (p - a)| / |chord|
  const double x = cy * pz - cz * py, y = cz * px - cx * pz, z = cx * py - cy * px;
  // For a chord from (0,0,0) to (10,0,0) and p at (4,3,0) the cross product has length 30, and 30
  // / 10 gives 3.
  return std::sqrt(x * x + y * y + z * z) / chord;
}

void douglasPeucker(const std::vector<collision::MapCollisionPointD>& in, size_t first, size_t last, double tolerance,
                    std::vector<uint8_t>& keep) {
  // Iterative, so long routes cannot exhaust the stack.
  std::vector<std::pair<size_t, size_t>> stack{{first, last}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    // Neighbouring indices have no point between them to test.
    if (b <= a + 1) continue;
    double worst = -1.0;
    size_t index = a;
    for (size_t i = a + 1; i < b; ++i) {
      const double d = distanceToChord(in[i], in[a], in[b]);
      if (d > worst) {
        worst = d;
        index = i;
      }
    }
    // A point exactly at the tolerance is dropped. The kept point ends one new range and starts
    // the other; their order does not matter, because the result is only flags in keep.
    if (worst > tolerance) {
      keep[index] = 1;
      stack.push_back({a, index});
      stack.push_back({index, b});
    }
  }
}

bool segmentBoxMeets(const collision::MapCollisionPointD& a, const collision::MapCollisionPointD& b, double minX,
                     double maxX, double minY, double maxY) {
  // Compares bounding boxes, touching included, so it may accept a segment that misses: (0,10) to
  // (10,0) passes for the box 0..2 by 0..2. It does not reject one that truly crosses, which is
  // what cropping needs.
  return std::max(a.x, b.x) >= minX && std::min(a.x, b.x) <= maxX && std::max(a.y, b.y) >= minY &&
         std::min(a.y, b.y) <= maxY;
}

// Part of the segment inside the rectangle (Liang-Barsky); false when none.
bool clipToRect(double& x0, double& y0, double& x1, double& y1, const TripRect& r) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = x1 - x0, dy = y1 - y0;
  // One entry each for left, right, top and bottom. Negative p means the segment enters across
  // that edge and raises t0; positive means it leaves and lowers t1. From (0,5) to (20,5) with x
  // limits 5 and 15, t0 becomes 0.25 and t1 0.75, leaving x 5 to 15.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - r.left, r.right - x0, y0 - r.top, r.bottom - y0};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge: there is nothing to divide by, and only the side the segment lies on
    // matters.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    // Equality passes, so a segment that only touches the rectangle is a hit of length zero.
    if (t0 > t1) return false;
  }
  // The start is copied because x0 and y0 are overwritten before the end point is computed from
  // them.
  const double ox = x0, oy = y0;
  x0 = ox + dx * t0;
  y0 = oy + dy * t0;
  x1 = ox + dx * t1;
  y1 = oy + dy * t1;
  return true;
}

}  // namespace

std::vector<collision::MapCollisionPointD> tripSimplifyPolyline(const std::vector<collision::MapCollisionPointD>& in,
                                                                double tolerance) {
  std::vector<collision::MapCollisionPointD> out;
  // Nothing to simplify here, only repeated points to drop. This branch also takes empty input,
  // which front() and size() - 1 below could not handle.
  if (in.size() <= 2 || tolerance == 0.0) {
    for (const auto& p : in) {
      if (out.empty() || !sameXY(out.back(), p)) out.push_back(p);
    }
    return out;
  }
  std::vector<uint8_t> keep(in.size(), 0);
  keep.front() = keep.back() = 1;
  douglasPeucker(in, 0, in.size() - 1, tolerance, keep);
  for (size_t i = 0; i < in.size(); ++i) {
    if (!keep[i]) continue;
    // Two kept points can still coincide, so the result may shrink to a single point;
    // buildRouteCorridor skips such lines.
    if (!out.empty() && sameXY(out.back(), in[i])) continue;
    out.push_back(in[i]);
  }
  return out;
}

bool tripRouteItemHitsRect(const TripRouteItem& item, const collision::MapCollisionSystemProxy& mapState,
                           const TripRect& rect, double& area) {
  bool hit = false;
  double covered = 0.0;
  for (const TripRouteLine& line : item.lines) {
    float px = 0.0f, py = 0.0f;
    bool havePrevious = false;
    for (const collision::MapCollisionPointD& p : line.points) {
      float sx = 0.0f, sy = 0.0f;
      // A point that fails to project breaks the line, so no false segment is drawn across the
      // gap.
      if (!mapState.worldToScreen(p.x, p.y, p.z, &sx, &sy)) {
        havePrevious = false;
        continue;
      }
      if (havePrevious) {
        double x0 = px, y0 = py, x1 = sx, y1 = sy;
        if (clipToRect(x0, y0, x1, y1, rect)) {
          hit = true;
          covered += std::hypot(x1 - x0, y1 - y0) * std::max(0, line.width);
        }
      }
      px = sx;
      py = sy;
      havePrevious = true;
    }
  }
  area = covered;
  return hit;
}

MapCollisionTripIntersectChecker::MapCollisionTripIntersectChecker() {
  collision::CollisionLogPrint(8, kTripLogTag, __func__, __LINE__, "[this=%p]this checker:%p", static_cast<void*>(this),
                               static_cast<void*>(this));
}

MapCollisionTripIntersectChecker::~MapCollisionTripIntersectChecker() {
  collision::CollisionLogPrint(8, kTripLogTag, __func__, __LINE__, "[this=%p]this ~checker:%p",
                               static_cast<void*>(this), static_cast<void*>(this));
}

void MapCollisionTripIntersectChecker::setPassData(float scale, float zoom, float lengthFactor,
                                                   const TripRouteContext* context,
                                                   const collision::MapCollisionSystemProxy* mapState) {
  // The context and map state are borrowed pointers that must outlive their use, up to
  // clearContext or the next setPassData.
  m_scale = scale;
  m_zoom = zoom;
  m_lengthFactor = lengthFactor;
  m_context = context;
  m_mapState = mapState;
}

void MapCollisionTripIntersectChecker::clearContext() {
  m_context = nullptr;
  m_mapState = nullptr;
}

bool MapCollisionTripIntersectChecker::routeTest(int32_t id, const TripRect& rect, bool special, double& area) {
  const TripRouteSnapshot* routes = m_context != nullptr ? m_context->getRoutes() : nullptr;
  const TripRouteItem* item = routes != nullptr ? routes->find(id) : nullptr;
  if (item == nullptr || m_mapState == nullptr) return false;
  // An id whose item is of the wrong type for the question is a miss, and area stays untouched.
  const bool typeOk = special ? item->overlayItemType == kTripRouteItemTypeSpecial
                              : (item->overlayItemType == kTripRouteItemTypePolyline ||
                                 item->overlayItemType == kTripRouteItemTypeRoute);
  if (!typeOk) return false;
  return tripRouteItemHitsRect(*item, *m_mapState, rect, area);
}

bool MapCollisionTripIntersectChecker::isRouteIntersect(const TripRect& rect, double& area, bool mainRoute) {
  if (m_context == nullptr) return false;
  if (m_context->hasNoRoute()) {
    collision::CollisionLogPrint(8, kTripLogTag, __func__, __LINE__, "[this=%p]no route for intersect checking",
                                 static_cast<void*>(this));
    return false;
  }
  // In the corridor service state, or without a valid main route id, even a main route request
  // falls through to the other routes.
  if (m_context->getMapState() != kTripMapStateCorridorService && mainRoute &&
      m_context->isValidRouteId(m_context->getMainRouteId())) {
    return routeTest(m_context->getMainRouteId(), rect, false, area);
  }
  bool any = false;
  double best = 0.0;
  for (size_t i = 0; i < m_context->getOtherRouteCount(); ++i) {
    const int32_t id = m_context->getOtherRouteId(i);
    if (id == kTripNoRouteId) continue;
    double a = 0.0;
    if (routeTest(id, rect, false, a)) {
      any = true;
      // The largest single area is reported, not the sum: hits of 30 and 50 give 50.
      best = std::max(best, a);
    }
  }
  if (any) area = best;
  return any;
}

bool MapCollisionTripIntersectChecker::isSpecialItemIntersect(const TripRect& rect, double& area) {
  if (m_context == nullptr || !m_context->isValidRouteId(m_context->getSpecialRouteItemId())) return false;
  return routeTest(m_context->getSpecialRouteItemId(), rect, true, area);
}

void MapCollisionTripIntersectChecker::resetCache() {
  m_raw.clear();
  m_simplified.clear();
  m_cacheValid = false;
  m_cacheMinX = m_cacheMaxX = m_cacheMinY = m_cacheMaxY = 0.0;
  m_cachedTolerance = 0;
  m_cachedZoom = -1.0f;
  m_cachedRouteId = kTripNoRouteId;
}

void MapCollisionTripIntersectChecker::buildRawPolylines(const TripRouteItem& item, double minX, double maxX,
                                                         double minY, double maxY) {
  ++m_rawBuilds;
  m_raw.clear();
  std::vector<collision::MapCollisionPointD> points;
  for (const TripRouteLine& line : item.lines) {
    for (const collision::MapCollisionPointD& p : line.points) {
      // All lines are joined into one polyline, and an end point shared by consecutive lines is
      // stored once.
      if (points.empty() || !sameXY(points.back(), p)) points.push_back(p);
    }
  }
  // The cast comes before the subtraction, so an empty list gives -1 instead of wrapping, and the
  // loops do not run.
  const int64_t segments = static_cast<int64_t>(points.size()) - 1;
  auto firstLast = [&](double x0, double x1, double y0, double y1, int64_t& first, int64_t& last) {
    first = last = -1;
    for (int64_t i = 0; i < segments; ++i) {
      if (!segmentBoxMeets(points[i], points[i + 1], x0, x1, y0, y1)) continue;
      if (first < 0) first = i;
      last = i;
    }
  };
  int64_t first = -1, last = -1;
  firstLast(minX, maxX, minY, maxY, first, last);
  // The fewer segments lie in view, the further the cached box is widened, up to
  // kTripExpansionMax. A wider box lets the view move longer before a rebuild.
  double g = kTripExpansionDefault;
  if (first >= 0 && last - first >= 0 && last - first <= kTripExpansionFewSegments) {
    g = std::min(kTripExpansionSegments / static_cast<double>(last - first + 1), kTripExpansionMax);
  }
  // The box is scaled about its centre: with g = 2, 100..200 becomes 50..250.
  const double cx = (minX + maxX) * 0.5, cy = (minY + maxY) * 0.5;
  const double hx = (maxX - minX) * 0.5 * g, hy = (maxY - minY) * 0.5 * g;
  m_cacheMinX = cx - hx;
  m_cacheMaxX = cx + hx;
  m_cacheMinY = cy - hy;
  m_cacheMaxY = cy + hy;
  firstLast(m_cacheMinX, m_cacheMaxX, m_cacheMinY, m_cacheMaxY, first, last);
  // m_raw stays empty, yet the box is already stored, so this empty result can be reused too.
  if (first < 0) return;
  // One extra segment is taken on each side, so the line does not stop short at the box. With
  // first 3, last 5 and ten points, segments 2 to 6 are copied.
  const int64_t from = std::max<int64_t>(0, first - 1);
  const int64_t to = std::min<int64_t>(static_cast<int64_t>(points.size()) - 1, last + 2);
  const bool longRun = last - first > kTripLongRunSegments;
  std::vector<collision::MapCollisionPointD> current;
  for (int64_t i = from; i < to; ++i) {
    if (longRun && i > first && i < last &&
        !segmentBoxMeets(points[i], points[i + 1], m_cacheMinX, m_cacheMaxX, m_cacheMinY, m_cacheMaxY)) {
      // A stretch away from the view ends the polyline; the segment's end
      // is skipped.
      current.push_back(points[i]);
      // A lone point is no line; it occurs when the previous segment was away from the box too.
      // The clear() afterwards puts the moved-from vector back into a known state.
      if (current.size() >= 2) m_raw.push_back(std::move(current));
      current.clear();
      continue;
    }
    if (current.empty()) current.push_back(points[i]);
    current.push_back(points[i + 1]);
  }
  if (current.size() >= 2) m_raw.push_back(std::move(current));
}

bool MapCollisionTripIntersectChecker::buildRouteCorridor(std::vector<collision::MapCollisionPointD>& left,
                                                          std::vector<collision::MapCollisionPointD>& right) {
  if (m_context == nullptr) return false;
  const TripRouteSnapshot* routes = m_context->getRoutes();
  // The sides come ready-made here, so neither the map state nor the cache is involved.
  if (m_context->getMapState() == kTripMapStateCorridorService) {
    if (routes == nullptr) return false;
    left = routes->serviceLeft;
    right = routes->serviceRight;
    return true;
  }
  const int32_t mainId = m_context->getMainRouteId();
  if (!m_context->isValidRouteId(mainId)) return false;
  const TripRouteItem* item = routes != nullptr ? routes->find(mainId) : nullptr;
  if (item == nullptr || m_mapState == nullptr) {
    // The cache is dropped, so the route is built afresh when it can be drawn again.
    resetCache();
    return false;
  }
  if (item->overlayItemType != kTripRouteItemTypePolyline && item->overlayItemType != kTripRouteItemTypeRoute) {
    // This counts as success, but left and right keep what the caller put in them.
    return true;
  }
  const TripRect view = m_context->getViewRect();
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  if (!m_mapState->screenToWorld(view.left, view.top, &x0, &y0) ||
      !m_mapState->screenToWorld(view.right, view.bottom, &x1, &y1)) {
    return false;
  }
  // The world axes may run against the screen axes, so the corners are sorted before the box is
  // compared.
  const double minX = std::min(x0, x1), maxX = std::max(x0, x1);
  const double minY = std::min(y0, y1), maxY = std::max(y0, y1);
  const bool nonEmpty = minX < maxX && minY < maxY;
  const bool reuse = mainId == m_cachedRouteId && m_cacheValid && nonEmpty && minX >= m_cacheMinX &&
                     maxX <= m_cacheMaxX && minY >= m_cacheMinY && maxY <= m_cacheMaxY &&
                     std::fabs(m_cachedZoom - m_zoom) <= kTripCacheZoomSpan;
  bool rebuilt = false;
  if (!reuse) {
    // resetCache also clears the remembered route id, so the new id must be stored after it.
    if (mainId != m_cachedRouteId) {
      resetCache();
      m_cachedRouteId = mainId;
    }
    // The zoom of the build is kept, not that of the latest pass, so slow zooming adds up until it
    // exceeds the span.
    m_cachedZoom = m_zoom;
    m_cacheValid = true;
    buildRawPolylines(*item, minX, maxX, minY, maxY);
    rebuilt = true;
  }
  // Cut to a whole number: 2.9 gives 2, and anything below 1 gives 0, which only removes repeated
  // points.
  const int32_t tolerance = static_cast<int32_t>(m_scale * kTripSimplifyPixels * m_lengthFactor);
  // A changed tolerance alone simplifies m_raw again without cropping the route anew.
  if (rebuilt || tolerance != m_cachedTolerance) {
    m_cachedTolerance = tolerance;
    ++m_simplifyRuns;
    m_simplified.clear();
    for (const auto& raw : m_raw) m_simplified.push_back(tripSimplifyPolyline(raw, tolerance));
  }
  const int32_t width = item->lines.empty() ? 0 : item->lines[0].width;
  // The width is halved as an integer first: width 9 and factor 1 give 4 * 0.5 = 2.
  const double h = static_cast<double>(m_lengthFactor) * (width / 2) * 0.5;
  left.clear();
  right.clear();
  auto toLonLat = [](double x, double y, double z) {
    collision::MapCollisionPointD out;
    Pixel20ToLonLat(x, y, true, out.x, out.y);
    out.z = z;
    return out;
  };
  for (const auto& line : m_simplified) {
    if (line.size() < 2) continue;
    // Normals of the segments (zero-length segments skipped).
    std::vector<std::pair<double, double>> normals;
    std::vector<size_t> starts;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
      const double len = std::hypot(dx, dy);
      if (len <= 0.0) continue;
      // For a segment along +x and h = 2 the normal is (0,2); the left side subtracts it and the
      // right side adds it. starts ties each normal to its segment, since skipped segments shift
      // the indices.
      normals.push_back({-dy * h / len, dx * h / len});
      starts.push_back(i);
    }
    if (normals.empty()) continue;
    std::vector<collision::MapCollisionPointD> l, r;
    const auto& p0 = line.front();
    l.push_back(toLonLat(p0.x - normals.front().first, p0.y - normals.front().second, p0.z));
    r.push_back(toLonLat(p0.x + normals.front().first, p0.y + normals.front().second, p0.z));
    for (size_t k = 1; k < normals.size(); ++k) {
      const auto& p = line[starts[k]];
      const auto a = normals[k - 1], b = normals[k];
      // The joint moves by the mean of both normals, negated to suit the left side. Normals (0,2)
      // and (-2,0) give a shift of (1,-1), so the corridor narrows slightly at corners.
      const double tx = -(a.first + b.first) / 2, ty = -(a.second + b.second) / 2;
      // At a full reversal the normals cancel and both sides would collapse onto the joint, so
      // four points form a square end instead. With a = (0,2) and b = (0,-2) the offsets are
      // (0,2), (2,2), (2,-2) and (0,-2).
      if (std::fabs(tx) <= kTripEpsilon && std::fabs(ty) <= kTripEpsilon) {
        const double pts[4][2] = {{a.first, a.second},
                                  {a.first + a.second, a.second - a.first},
                                  {b.first - b.second, b.first + b.second},
                                  {b.first, b.second}};
        for (const auto& d : pts) l.push_back(toLonLat(p.x - d[0], p.y - d[1], p.z));
        for (const auto& d : pts) r.push_back(toLonLat(p.x + d[0], p.y + d[1], p.z));
      } else {
        l.push_back(toLonLat(p.x + tx, p.y + ty, p.z));
        r.push_back(toLonLat(p.x - tx, p.y - ty, p.z));
      }
    }
    const auto& pn = line.back();
    l.push_back(toLonLat(pn.x - normals.back().first, pn.y - normals.back().second, pn.z));
    r.push_back(toLonLat(pn.x + normals.back().first, pn.y + normals.back().second, pn.z));
    if (l.size() != r.size()) continue;
    // Separators go in only between pieces and at the same index on both sides, so left and right
    // stay paired point by point.
    if (!left.empty()) {
      left.push_back({kTripSeparator, kTripSeparator, 0.0});
      right.push_back({kTripSeparator, kTripSeparator, 0.0});
    }
    left.insert(left.end(), l.begin(), l.end());
    right.insert(right.end(), r.begin(), r.end());
  }
  return true;
}

}  // namespace veld
