/*
 * Holds the settings a host changes between passes and answers questions about one candidate
 * rectangle from them. Setters and the measures that read settings share m_lock, so a measure sees
 * a setter's change whole or not at all. Route and special item measures and the corridor build go
 * to the registered checkers; view and filter measures are computed here from stored rectangles.
 * The lock is not recursive, so code running under it, checkers included, must not call back into
 * the locking methods.
 */
#include "collision/offset/map_collision_algorithm_base.h"

#include <algorithm>

namespace veld {

MapCollisionAlgorithmBase::MapCollisionAlgorithmBase() {}

MapCollisionAlgorithmBase::~MapCollisionAlgorithmBase() {}

void MapCollisionAlgorithmBase::setViewRect(const TripRect& rect) {
  // A rejected rectangle leaves the previous one in force.
  if (!rect.isValid()) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_viewRect = rect;
}

void MapCollisionAlgorithmBase::setViewFilters(const std::vector<TripViewFilter>& filters) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Merges by id: a known id is replaced in its place, a new one is appended, and held filters
  // missing from the input stay. With a and b held, passing b and c leaves a, the new b, and c. If
  // the input repeats an id, its last entry wins.
  for (const TripViewFilter& in : filters) {
    auto it = std::find_if(m_viewFilters.begin(), m_viewFilters.end(),
                           [&](const TripViewFilter& f) { return f.id == in.id; });
    if (it != m_viewFilters.end()) {
      *it = in;
    } else {
      m_viewFilters.push_back(in);
    }
  }
}

void MapCollisionAlgorithmBase::removeViewFilters(const std::vector<std::string>& ids) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const std::string& id : ids) {
    auto it =
        std::find_if(m_viewFilters.begin(), m_viewFilters.end(), [&](const TripViewFilter& f) { return f.id == id; });
    // One erase per id is enough, because setViewFilters does not store an id twice; unknown ids
    // are skipped.
    if (it != m_viewFilters.end()) m_viewFilters.erase(it);
  }
}

void MapCollisionAlgorithmBase::clearViewFilters() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_viewFilters.clear();
}

void MapCollisionAlgorithmBase::setMapAreaFilters(const std::vector<TripMapArea>& areas) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const TripMapArea& in : areas) {
    auto it = std::find_if(m_mapAreas.begin(), m_mapAreas.end(), [&](const TripMapArea& a) { return a.id == in.id; });
    if (it != m_mapAreas.end()) {
      *it = in;
    } else {
      m_mapAreas.push_back(in);
    }
  }
}

void MapCollisionAlgorithmBase::removeMapAreaFilters(const std::vector<std::string>& ids) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const std::string& id : ids) {
    auto it = std::find_if(m_mapAreas.begin(), m_mapAreas.end(), [&](const TripMapArea& a) { return a.id == id; });
    if (it != m_mapAreas.end()) m_mapAreas.erase(it);
  }
}

void MapCollisionAlgorithmBase::clearMapAreaFilters() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_mapAreas.clear();
}

void MapCollisionAlgorithmBase::addChecker(const TripCheckerPtr& checker) {
  // Null is refused here because the loops over m_checkers dereference each entry without a test.
  if (!checker) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_checkers.push_back(checker);
}

void MapCollisionAlgorithmBase::removeChecker(const TripCheckerPtr& checker) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Matches by object identity and removes one entry; a checker added twice is stored twice and
  // needs two removals.
  auto it = std::find_if(m_checkers.begin(), m_checkers.end(),
                         [&](const TripCheckerPtr& c) { return c.Get() == checker.Get(); });
  if (it != m_checkers.end()) m_checkers.erase(it);
}

void MapCollisionAlgorithmBase::buildRoutePolygon(std::vector<collision::MapCollisionPointD>& left,
                                                  std::vector<collision::MapCollisionPointD>& right) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const TripCheckerPtr& checker : m_checkers) checker->buildRouteCorridor(left, right);
}

// The caller must hold m_lock. Methods already holding it use this instead of isRectInsideView,
// which would lock again.
bool MapCollisionAlgorithmBase::insideViewLocked(const TripRect& rect) const {
  return tripRectContains(m_viewRect, rect);
}

bool MapCollisionAlgorithmBase::isRectInView(double x, double y, const TripRect& rect) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The point alone is enough, even if the rectangle lies outside. The casts cut towards zero, so
  // -0.5 is tested as 0.
  if (tripRectContainsPoint(m_viewRect, static_cast<int32_t>(x), static_cast<int32_t>(y))) return true;
  if (tripRectsOverlap(rect, m_viewRect)) return true;
  return insideViewLocked(rect);
}

bool MapCollisionAlgorithmBase::checkRouteIntersect(const TripRect& rect, float& ratio, bool mainRoute) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The first checker that reports a hit decides, and later ones are not asked. An area of 500 on
  // a rectangle of size 5000 gives 0.1; a rectangle without area still counts as hit, with ratio
  // 0. Without a hit, ratio keeps the caller's value.
  for (const TripCheckerPtr& checker : m_checkers) {
    double area = 0.0;
    if (!checker->isRouteIntersect(rect, area, mainRoute)) continue;
    const int64_t size = tripRectArea(rect);
    ratio = size > 0 ? static_cast<float>(area / static_cast<double>(size)) : 0.0f;
    return true;
  }
  return false;
}

bool MapCollisionAlgorithmBase::checkSpecialItemIntersect(const TripRect& rect, float& ratio) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const TripCheckerPtr& checker : m_checkers) {
    double area = 0.0;
    if (!checker->isSpecialItemIntersect(rect, area)) continue;
    const int64_t size = tripRectArea(rect);
    ratio = size > 0 ? static_cast<float>(area / static_cast<double>(size)) : 0.0f;
    return true;
  }
  return false;
}

bool MapCollisionAlgorithmBase::getOutOfViewRatio(const TripRect& rect, float& ratio) {
  std::lock_guard<std::mutex> lock(m_lock);
  // An overlap returns true even when nothing sticks out, so the ratio must be read too: 2500 of
  // 10000 inside gives 0.75, fully inside gives 0. A rectangle without area counts as inside,
  // which avoids dividing by zero.
  if (tripRectsOverlap(rect, m_viewRect)) {
    const int64_t size = tripRectArea(rect);
    const double inside = size > 0 ? static_cast<double>(tripOverlapArea(rect, m_viewRect)) / size : 1.0;
    ratio = static_cast<float>(std::max(0.0, 1.0 - inside));
    return true;
  }
  if (!insideViewLocked(rect)) {
    ratio = 1.0f;
    return true;
  }
  ratio = 0.0f;
  return false;
}

bool MapCollisionAlgorithmBase::getViewFilterCoverage(const TripRect& rect, float& coverage) {
  std::lock_guard<std::mutex> lock(m_lock);
  const int64_t size = tripRectArea(rect);
  double sum = 0.0;
  bool any = false;
  for (const TripViewFilter& f : m_viewFilters) {
    if (!tripRectsOverlap(rect, f.rect)) continue;
    any = true;
    // Each filter adds its own share, so an area under two filters counts twice; the cap below
    // turns 0.6 plus 0.7 into 1.
    if (size > 0) sum += static_cast<double>(tripOverlapArea(rect, f.rect)) / static_cast<double>(size);
  }
  coverage = static_cast<float>(std::min(sum, 1.0));
  return any;
}

bool MapCollisionAlgorithmBase::hasCommonGroup(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  for (int32_t g : a) {
    if (std::find(b.begin(), b.end(), g) != b.end()) return true;
  }
  return false;
}

bool MapCollisionAlgorithmBase::isRectInsideView(const TripRect& rect) {
  std::lock_guard<std::mutex> lock(m_lock);
  return insideViewLocked(rect);
}

TripRect MapCollisionAlgorithmBase::getViewRect() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_viewRect;
}

void MapCollisionAlgorithmBase::setViewOffset(float offset) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_viewOffset = offset;
}

float MapCollisionAlgorithmBase::getViewOffset() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_viewOffset;
}

void MapCollisionAlgorithmBase::setDirectionConfig(const DirectionConfig& config) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_direction = config;
}

DirectionConfig MapCollisionAlgorithmBase::getDirectionConfig() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_direction;
}

void MapCollisionAlgorithmBase::setCollisionAlgorithm(int32_t algorithm) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_algorithm = algorithm;
  // Set even when the value is unchanged. Several calls before the next takeDirty amount to one
  // reset.
  m_dirty.store(true);
}

int32_t MapCollisionAlgorithmBase::getCollisionAlgorithm() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_algorithm;
}

std::vector<TripViewFilter> MapCollisionAlgorithmBase::getViewFilters() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_viewFilters;
}

std::vector<TripMapArea> MapCollisionAlgorithmBase::getMapAreaFilters() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_mapAreas;
}

size_t MapCollisionAlgorithmBase::checkerCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_checkers.size();
}

}  // namespace veld
