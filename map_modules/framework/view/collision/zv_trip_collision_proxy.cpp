/*
 * Picks the trip items out of a collision pass, orders them by priority and hands them to the
 * offset algorithm. The proxy owns the algorithm and shares a checker with it; before each run it
 * loads the checker with the pass's scale, zoom, pixel length and route context, and takes the
 * context away again afterwards. m_passMutex keeps the algorithm alive during a pass, while
 * m_inputMutex guards only the routes and scale that the host may change meanwhile. The remaining
 * setters convert host values and forward them to the algorithm.
 */
#include "map_modules/framework/view/collision/zv_trip_collision_proxy.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "collision/core/collision_log.h"
#include "collision/offset/trip_offset_constants.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {

constexpr char kTripProxyLogTag[] = "lane.collision";
constexpr double kAnchorEpsilon = 1e-8;
// Pixels between the two screen points that measure the world units of a
// pixel.
constexpr int32_t kLengthProbePixels = 100;

// An anchor is refused if either coordinate is -1 or either size is 0, each within the epsilon. A
// coordinate of 0 is accepted.
bool usableAnchor(float x, float y, float w, float h) {
  return std::fabs(x + 1.0f) > kAnchorEpsilon && std::fabs(y + 1.0f) > kAnchorEpsilon &&
         std::fabs(w) > kAnchorEpsilon && std::fabs(h) > kAnchorEpsilon;
}

// For a fixed point one rectangle decides. For other items every filled slot of the first primary
// entry must have a usable anchor: a single bad one rejects the whole item, while slots without
// glyphs are passed over.
bool hasUsableAnchorRect(const collision::MapCollisionItem& item) {
  const collision::MapCollisionTemplateData* data = item.getTemplateData();
  if (data == nullptr) return false;
  const auto* line = dynamic_cast<const collision::MapCollisionLineData*>(data);
  if (data->itemType == kTripItemFixedPoint) {
    // A point's single anchor rectangle: the first slot's, or the point's
    // own box.
    if (line != nullptr && !line->primaryList.empty() && !line->primaryList[0].candidates.empty() &&
        !line->primaryList[0].candidates[0].glyphs.empty()) {
      const collision::MapCollisionGlyphSource& g = line->primaryList[0].candidates[0].glyphs[0];
      return usableAnchor(g.anchorX, g.anchorY, g.width, g.height);
    }
    const collision::MapCollisionPointData* point = item.getPointData();
    return point != nullptr && usableAnchor(point->anchorX, point->anchorY, point->width, point->height);
  }
  if (line == nullptr || line->primaryList.empty()) return false;
  for (const collision::MapCollisionCandidate& slot : line->primaryList[0].candidates) {
    if (slot.glyphs.empty()) continue;
    const collision::MapCollisionGlyphSource& g = slot.glyphs[0];
    if (!usableAnchor(g.anchorX, g.anchorY, g.width, g.height)) return false;
  }
  // The loop skips empty slots, so a list with nothing but empty slots would get through it; at
  // least one glyph is required here.
  return std::any_of(line->primaryList[0].candidates.begin(), line->primaryList[0].candidates.end(),
                     [](const collision::MapCollisionCandidate& c) { return !c.glyphs.empty(); });
}

// World units of one screen pixel near the viewport centre, from the pass's
// own camera; 0 when it cannot tell.
float lengthFactorOf(const collision::MapCollisionParam& param) {
  if (param.context == nullptr) return 0.0f;
  // Measures from the viewport centre to a point 100 pixels to its right and divides the world
  // distance by 100. World differences of 30 and 40 give a distance of 50, so 0.5 units per pixel.
  const int32_t cx = static_cast<int32_t>(param.viewLeft + (param.viewRight - param.viewLeft) * 0.5f);
  const int32_t cy = static_cast<int32_t>(param.viewTop + (param.viewBottom - param.viewTop) * 0.5f);
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  if (!param.context->screenToWorld(cx, cy, &x0, &y0) ||
      !param.context->screenToWorld(cx + kLengthProbePixels, cy, &x1, &y1)) {
    return 0.0f;
  }
  return static_cast<float>(std::hypot(x1 - x0, y1 - y0) / kLengthProbePixels);
}

}  // namespace

CZvTripCollisionProxy::CZvTripCollisionProxy(IMapView* view, vitrel::Framework* framework) {
  (void)view;
  (void)framework;
  collision::CollisionLogPrint(8, kTripProxyLogTag, __func__, __LINE__,
                               "[this=%p]alloc CZvTripCollisionProxy object, ptr:%p.", static_cast<void*>(this),
                               static_cast<void*>(this));
  m_checker = vitrel::MakeSmart<MapCollisionTripIntersectChecker>();
  m_algorithm = std::make_unique<MapCollisionTripOffsetAlgorithm>();
  // The algorithm gets the same checker object that m_checker keeps, which is how data set on
  // m_checker before a run reaches the algorithm.
  m_algorithm->addChecker(TripCheckerPtr(m_checker.Get()));
  // Set last, when the algorithm and checker exist, because isActive() relies on it.
  m_ready.store(true);
}

CZvTripCollisionProxy::~CZvTripCollisionProxy() {
  VELD_LOGI("lifecycle", "[this=%p]~CZvTripCollisionProxy", static_cast<void*>(this));
  collision::CollisionLogPrint(8, kTripProxyLogTag, __func__, __LINE__,
                               "[this=%p]release CZvTripCollisionProxy object, ptr:%p.", static_cast<void*>(this),
                               static_cast<void*>(this));
  // Cleared before waiting for the mutex, so that a pass that has not yet tested isActive()
  // returns instead of starting work.
  m_ready.store(false);
  {
    // A pass still inside executeCollision ends before the algorithm goes.
    std::lock_guard<std::mutex> pass(m_passMutex);
    m_algorithm.reset();
  }
  m_checker = nullptr;
}

bool CZvTripCollisionProxy::isActive() const {
  return m_ready.load() && m_algorithm && m_algorithm->getCollisionAlgorithm() > 0;
}

void CZvTripCollisionProxy::setRouteSnapshot(TripRouteSnapshotPtr routes) {
  // A separate mutex lets the host deliver new input without waiting for a running pass, which
  // works on its own copy.
  std::lock_guard<std::mutex> lock(m_inputMutex);
  m_routes = std::move(routes);
}

TripRouteSnapshotPtr CZvTripCollisionProxy::routeSnapshot() const {
  std::lock_guard<std::mutex> lock(m_inputMutex);
  return m_routes;
}

void CZvTripCollisionProxy::setScaleFactor(float scale) {
  std::lock_guard<std::mutex> lock(m_inputMutex);
  m_scale = scale;
}

void CZvTripCollisionProxy::executeCollision(const collision::MapCollisionParam& param,
                                             const collision::LayerDefinitionMapMap& layerDefinitions,
                                             collision::ICollisionItemPtrVector& items) {
  std::lock_guard<std::mutex> pass(m_passMutex);
  // Tested under the pass mutex, since the destructor resets the algorithm under it. Returning
  // here leaves m_lastSelected at the value of the last pass that got as far as selecting.
  if (items.empty() || !isActive()) return;
  TripRouteSnapshotPtr routes;
  float scale = 1.0f;
  {
    std::lock_guard<std::mutex> lock(m_inputMutex);
    routes = m_routes;
    scale = m_scale;
  }
  m_algorithm->setScaleFactor(scale);
  const float zoom = param.level;
  // The algorithm gets the zoom cut to a whole number, 16.7 becoming 16, while the range test
  // below compares the exact value.
  m_algorithm->setZoomLevel(static_cast<int32_t>(zoom));

  int32_t specialId = kTripNoRouteId, mainId = kTripNoRouteId;
  std::vector<int32_t> otherIds;
  std::vector<collision::ICollisionItemPtr> selected;
  selected.reserve(items.size());
  for (const collision::ICollisionItemPtr& item : items) {
    const collision::MapCollisionTemplateData* data = item ? item->getTemplateData() : nullptr;
    if (data == nullptr) continue;
    const uint32_t t = data->itemType;
    if ((t & kTripSelectedTypes) == 0) continue;
    // The layer id serves as the route id. It is collected before the zoom, position and anchor
    // tests, so a route item that is not selected still names its route. If several items carry
    // the special or main bit, the last one wins.
    const int32_t routeId = static_cast<int32_t>(data->identity.layerId);
    if (t & kTripItemSpecialRoute) specialId = routeId;
    if (t & kTripItemMainRoute) mainId = routeId;
    if (t & kTripItemOtherRoute) otherIds.push_back(routeId);
    const int32_t m = data->templateType();
    if ((m & kTripTemplatePointBit) == 0 && (m & kTripTemplateAreas) == 0) continue;
    // Both ends of the range are included, and a pinned item ignores it.
    if (!data->pinned && (zoom < data->minLevel || zoom > data->maxLevel)) continue;
    const auto* point = item->getPointData();
    // The line bit is tested first, so an item with both bits needs line positions and not a point
    // position.
    if (m & kTripTemplateLineBit) {
      const auto* line = dynamic_cast<const collision::MapCollisionLineData*>(data);
      if (line == nullptr || line->positions.empty()) continue;
    } else if (m & kTripTemplatePointBit) {
      // A world coordinate of practically 0 on either axis counts as no position.
      if (point == nullptr || std::fabs(point->worldX) <= kAnchorEpsilon || std::fabs(point->worldY) <= kAnchorEpsilon)
        continue;
    }
    // Only an item whose template is exactly the areas value goes in without an anchor rectangle.
    if (m == kTripTemplateAreas || hasUsableAnchorRect(*item)) selected.push_back(item);
  }
  // Higher values come first, with each key deciding only ties of the one before: as priority,
  // subPriority, orderKey, (5, 1, 9) precedes (5, 0, 20), which precedes (4, 9, 99). Full ties
  // keep their input order, so equal items do not swap places within a pass.
  std::stable_sort(selected.begin(), selected.end(),
                   [](const collision::ICollisionItemPtr& a, const collision::ICollisionItemPtr& b) {
                     const collision::MapCollisionTemplateData* x = a->getTemplateData();
                     const collision::MapCollisionTemplateData* y = b->getTemplateData();
                     if (x->priority != y->priority) return x->priority > y->priority;
                     if (x->subPriority != y->subPriority) return x->subPriority > y->subPriority;
                     return x->orderKey > y->orderKey;
                   });
  // Stored before the empty check, so that a pass that selects nothing reports 0.
  m_lastSelected.store(selected.size());
  if (selected.empty()) return;

  // The host's rectangle, or the viewport until it sends one, so that the
  // first pass finds the corridor too.
  TripRouteContext context(specialId, mainId, std::move(otherIds), routes, m_algorithm->passViewRect(param));
  // The checker receives the address of a local context, so this must come before runPass, and
  // clearContext must follow before the function returns.
  m_checker->setPassData(scale, zoom, lengthFactorOf(param), &context, param.context);
  m_algorithm->runPass(param, layerDefinitions, selected);
  m_checker->clearContext();
  collision::CollisionLogPrint(8, kTripProxyLogTag, __func__, __LINE__,
                               "[this=%p]collisionItems:%zu, handleResult:%zu.", static_cast<void*>(this), items.size(),
                               selected.size());
}

// Copies the edges by name into the algorithm's filter type; the id is kept because
// removeViewFilters refers to it.
void CZvTripCollisionProxy::setViewFilters(const MapOverlayViewFilterList& areas) {
  if (!m_algorithm) return;
  std::vector<TripViewFilter> filters;
  filters.reserve(areas.size());
  for (const MapOverlayViewFilterArea& a : areas) {
    TripViewFilter f;
    f.id = a.id;
    f.rect.left = a.left;
    f.rect.right = a.right;
    f.rect.top = a.top;
    f.rect.bottom = a.bottom;
    filters.push_back(std::move(f));
  }
  m_algorithm->setViewFilters(filters);
}

void CZvTripCollisionProxy::removeViewFilters(const MapOverlayViewIdList& viewIds) {
  if (m_algorithm) m_algorithm->removeViewFilters(viewIds);
}

void CZvTripCollisionProxy::clearViewFilters() {
  if (m_algorithm) m_algorithm->clearViewFilters();
}

void CZvTripCollisionProxy::setMapAreaFilters(const std::vector<MapCollisionMapArea>& areas) {
  if (!m_algorithm) return;
  std::vector<TripMapArea> out;
  out.reserve(areas.size());
  for (const MapCollisionMapArea& a : areas) {
    TripMapArea area;
    area.id = a.id;
    // Longitude goes first and becomes x: a point at 116.0, 39.0 arrives with x 116.0.
    for (const PoiFilterPoint& p : a.points) area.points.push_back({p.lon, p.lat, p.z});
    out.push_back(std::move(area));
  }
  m_algorithm->setMapAreaFilters(out);
}

void CZvTripCollisionProxy::removeMapAreaFilters(const MapOverlayViewIdList& viewIds) {
  if (m_algorithm) m_algorithm->removeMapAreaFilters(viewIds);
}

void CZvTripCollisionProxy::clearMapAreaFilters() {
  if (m_algorithm) m_algorithm->clearMapAreaFilters();
}

// A value above 0 lets isActive() turn true and passes run; 0 or less stops them without losing
// the other settings.
void CZvTripCollisionProxy::setCollisionAlgorithm(int32_t algorithm) {
  if (m_algorithm) m_algorithm->setCollisionAlgorithm(algorithm);
}

void CZvTripCollisionProxy::setDirectionConfig(const MapOverlayDirectionConfigValues& config) {
  if (!m_algorithm) return;
  DirectionConfig c;
  // Copies the whole source array, so the target array must be at least as long.
  std::copy(std::begin(config.values), std::end(config.values), std::begin(c.values));
  c.overrideAll = config.flag;
  m_algorithm->setDirectionConfig(c);
}

void CZvTripCollisionProxy::setViewOffset(float offset) {
  if (m_algorithm) m_algorithm->setViewOffset(offset);
}

void CZvTripCollisionProxy::setViewRect(const TripRect& rect) {
  if (m_algorithm) m_algorithm->setViewRect(rect);
}

}  // namespace veld
