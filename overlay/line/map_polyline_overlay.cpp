/*
 * Runs a group of line items as one overlay: it lays them out, advances the shared line animation
 * and answers hit, bound and matching queries. A layout first passes checkLayout, which steps the
 * animation and tests visibility and zoom, then rebuilds the items, queues borders before fills
 * and finally draws the batch renderer. The animation's start and split positions set the shown
 * length of the items and mark their meshes stale, so checkLayout has to run before the rebuild
 * for a new length to show in the same layout. Most queries and setters take the overlay's guard
 * and skip items that are not lines.
 */
#include "overlay/line/map_polyline_overlay.h"

#include <math.h>

#include <algorithm>
#include <string>

#include "map_base/core/node/overlay_layout_node.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/overlay_animation_constants.h"
#include "overlay/core/overlay_view_3d.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "render/base/log.h"

namespace veld {

namespace {

constexpr const char* kPolylineMonitorName = "veld_map_polyline_overlay_impl";

// The line item behind a handle (null for other kinds).
MapPolylineOverlayItem* LineItem(const MapOverlayItemWrap& item) {
  // An empty handle and an item of another class both give null, so callers need just one test.
  return item ? dynamic_cast<MapPolylineOverlayItem*>(item->getImpl()) : nullptr;
}

// The view's zoom; false without view or posture.
bool ViewZoom(IMapView* view, float& zoom) {
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  zoom = posture->getZoomLevel();
  return true;
}

int16_t ToInt16(double v) {
  // Only NaN differs from itself; it becomes 0, as it has no place in the clamp below.
  if (!(v == v)) return 0;
  // The clamp comes before the cast because converting an out-of-range double to an integer is
  // undefined. 40000 becomes 32767, and fractions are cut toward zero.
  return static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
}

// The overlay's layout scope: the viewport of the view (the sky cut off,
// in the camera's scale), begun on construction, ended by end().
class OverlayLayoutScope {
 public:
  // The view must not be null here; callers test it first. A viewport of 1000 by 800 with a sky of
  // 200 and a scale of 0.5 gives a rectangle of 500 by 300. Without a posture the rectangle is
  // empty.
  OverlayLayoutScope(IMapView* view, vitrel::LayoutParameter* layout) : m_commiter(layout) {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    float sky = 0.0f;
    float scale = 1.0f;
    if (IMapViewPosture* posture = view->getPosture()) {
      posture->getViewport(x, y, width, height);
      sky = std::max(0.0f, posture->getSkyHeight());
      // A scale of zero or less is ignored and 1 stays, so the viewport cannot collapse or flip.
      const float s = posture->getCameraZoomScale();
      if (s > 0.0f) scale = s;
    }
    m_node = vitrel::MakeSmart<maco::OverlayLayoutNode>();
    m_node->SetViewportRect(ToInt16(x * scale), ToInt16(y * scale), ToInt16(width * scale),
                            ToInt16((height - sky) * scale));
    m_node->Begin(&m_commiter);
  }
  // Ending in the destructor pairs Begin with End on every return path, so all drawing has to be
  // queued while the scope object lives. Copying is deleted because a copy would end the node
  // twice.
  ~OverlayLayoutScope() { m_node->End(&m_commiter); }
  OverlayLayoutScope(const OverlayLayoutScope&) = delete;
  OverlayLayoutScope& operator=(const OverlayLayoutScope&) = delete;

 private:
  vitrel::RenderObjectCommiter m_commiter;
  vitrel::SmartPtr<maco::OverlayLayoutNode> m_node;
};

bool AnimationRunning(const OverlayAnimationWrap& animation) {
  return animation && !animation->hasEnded() && !animation->isCancelled() && !animation->isNotStarted() &&
         animation->isRunning();
}

}  // namespace

// The guard has to allow nesting in one thread: setLineAnimation holds it while set2DSplitPosition
// takes it again.
#define POLYLINE_LOCKED() Guard polylineGuard_(this, kPolylineMonitorName, __LINE__, nullptr)
#define POLYLINE_LOCKED_READ() Guard polylineGuard_(this, kPolylineMonitorName, __LINE__, nullptr, Guard::Access::kRead)

MapPolylineOverlay::MapPolylineOverlay(bool lock) : MapPolylineOverlay(kMapOverlayTypePolyline, lock) {}

MapPolylineOverlay::MapPolylineOverlay(int32_t type, bool lock) : MapNaviOverlay(type, lock) {
  Attributes().setAuxFlag(false);
}

MapPolylineOverlay::~MapPolylineOverlay() { m_lineAnimation.Reset(); }

// ---------------------------------------------------------------------------
// Layout

void MapPolylineOverlay::Layout(vitrel::LayoutParameter* layout) {
  if (!checkLayout(layout)) return;
  IMapView* view = getMapView();
  if (view == nullptr) return;
  // The scope opens after the early returns and covers the items as well as the batch renderer, so
  // both draw into the same viewport.
  OverlayLayoutScope scope(view, layout);
  layoutLines(view, layout, 0, static_cast<int32_t>(items().size()));
  drawOverlayRenderer(layout);
}

void MapPolylineOverlay::layoutLines(IMapView* view, vitrel::LayoutParameter* layout, int32_t first, int32_t last) {
  const std::vector<MapOverlayItemWrap>& all = items();
  // The range is half open, [first, last), and its end is cut to the number of items.
  last = std::min(last, static_cast<int32_t>(all.size()));
  float zoom = 0.0f;
  if (!ViewZoom(view, zoom)) return;
  // The 3D line items build from their 3D points while the view draws
  // overlay items in 3D.
  const bool use3D = ViewDrawsOverlaysIn3D(view);
  // All items are brought up to date before any is drawn, because the two passes below go through
  // the whole list one after the other. Items that are not lines are updated here but not drawn.
  for (int32_t i = first; i < last; ++i) {
    MapBaseOverlayItem* impl = all[static_cast<size_t>(i)]->getImpl();
    impl->recalculate(view, use3D);
    impl->updateRenderParams(view);
  }
  // Borders of every item first, then the fills on top of them.
  for (bool second : {true, false}) {
    // For items A and B the order is border A, border B, fill A, fill B, so where they cross the
    // border of B does not cut the fill of A.
    for (int32_t i = first; i < last; ++i) {
      MapPolylineOverlayItem* line = LineItem(all[static_cast<size_t>(i)]);
      if (line == nullptr || !line->ZoomState().isVisibleInZoom(zoom)) continue;
      // The update has to precede the range test, which reads the state it sets.
      line->ZoomState().updateInZoomRange(view);
      if (!line->ZoomState().isInZoomRange()) continue;
      line->LayoutLine(view, layout, second);
    }
  }
}

bool MapPolylineOverlay::checkLayout(vitrel::LayoutParameter* /*layout*/) {
  IMapView* view = getMapView();
  // A hidden overlay stops here, so its line animation does not advance until it is shown again.
  if (view == nullptr || !isVisible()) return false;
  const int32_t mode = m_renderMode;
  // The line drawing runs in every render mode; the other line animations
  // in the animated ones.
  const bool animated = mode == kPolylineRenderModeAnimatedA || mode == kPolylineRenderModeAnimatedB ||
                        (m_lineAnimation && m_lineAnimation->getKind() == kAnimationKindLineDraw);
  if (animated && m_lineAnimation) {
    // The local handle keeps the animation alive should m_lineAnimation change during the call,
    // and lets the code below notice such a change.
    OverlayAnimationWrap animation = m_lineAnimation;
    // Before its first step the line is put at the start length, so it does not show whole at the
    // beginning. In this class both setters act on the same line, so the second value is the one
    // that stays.
    if (animation->isNotStarted()) {
      set3DSplitPosition(m_start3DDist);
      set2DSplitPosition(m_start2DDist);
    }
    // The line animations act on the overlay: their user data is its outer
    // object.
    void* self = static_cast<void*>(getProxy());
    animation->doAnimation(view->getEngineId(), self);
    if (animation->hasEnded() || animation->isCancelled() || !animation->isRunning()) {
      for (vitrel::SmartPtr<AnimationBase> next = animation->getNext(); next; next = next->getNext()) {
        next->doAnimation(view->getEngineId(), self);
      }
      // The field is cleared only while it still holds the animation that ended; one set in the
      // meantime is left in place.
      if (m_lineAnimation.Get() == animation.Get()) m_lineAnimation.Reset();
    }
  }
  float zoom = 0.0f;
  // The zoom test follows the animation step, so an animation goes on while the overlay is outside
  // its level range and not drawn.
  if (!ViewZoom(view, zoom) || !Attributes().isLevelInRange(zoom)) return false;
  for (const MapOverlayItemWrap& item : items()) item->getImpl()->ZoomState().updateInZoomRange(view);
  return true;
}

bool MapPolylineOverlay::drawOverlayRenderer(vitrel::LayoutParameter* layout) {
  IOverlayBatchRenderer* renderer = BatchRenderer().get();
  if (renderer == nullptr || layout == nullptr) return false;
  // The batch is drawn only when no line animation is pending and some line has a built mesh. The
  // result is still true if drawing is skipped; false means there is no renderer or no layout.
  if (renderer->isEnabled() && hasValidMesh()) {
    POLYLINE_LOCKED();
    renderer->draw(layout);
  }
  return true;
}

bool MapPolylineOverlay::layoutItemAt(vitrel::LayoutParameter* layout, int32_t index) {
  if (layout == nullptr || index < 0 || index >= static_cast<int32_t>(items().size())) return false;
  IMapView* view = getMapView();
  if (view == nullptr) return false;
  OverlayLayoutScope scope(view, layout);
  // Index 2 becomes the range [2, 3). checkLayout is not run on this path, so neither the
  // overlay's visibility nor its animation is consulted; the zoom tests of the item itself still
  // apply.
  layoutLines(view, layout, index, index + 1);
  return true;
}

// ---------------------------------------------------------------------------
// Operations of the base

void MapPolylineOverlay::setVisible(bool visible) {
  // Setting the present state again returns early, which spares the items a needless rebuild.
  if (visible == isVisible()) return;
  // The navigation overlays' setter: a plain polyline overlay shows or
  // hides its items with it.
  MapNaviOverlay::setVisible(visible);
  POLYLINE_LOCKED();
  for (const MapOverlayItemWrap& item : items()) {
    MapPolylineOverlayItem* line = LineItem(item);
    if (line == nullptr) continue;
    // Lines that are shown again are invalidated for the next layout, and hidden ones give up
    // their avoidance areas so that none stay behind for a line nobody sees.
    if (visible) {
      line->invalidate();
    } else {
      line->removeAvoidanceAreas();
    }
  }
}

void MapPolylineOverlay::applyAvoidanceRange(const MapOverlayItemWrap& item) {
  if (MapPolylineOverlayItem* line = LineItem(item)) line->setAvoidanceZoomRange(m_avoidanceMin, m_avoidanceMax);
}

void MapPolylineOverlay::applyTheme(const MapOverlayItemWrap& item) {
  IMapView* view = getMapView();
  // Without a view there is no theme to ask for; setMapView applies it to the items once a view
  // arrives.
  if (view == nullptr || !item) return;
  std::string theme;
  int32_t mode = 0;
  view->getCurrentTheme(&theme, &mode);
  item->getImpl()->updateTheme(theme, mode);
}

bool MapPolylineOverlay::addItemInner(const MapOverlayItemWrap& item) {
  const bool added = MapBaseOverlay::addItemInner(item);
  if (!added) return false;
  POLYLINE_LOCKED();
  // A new item takes over the range and theme the overlay already has, since the setters reach
  // only the items present when they are called.
  applyAvoidanceRange(item);
  applyTheme(item);
  return true;
}

void MapPolylineOverlay::addItem(const std::vector<MapOverlayItemWrap>& list) {
  MapBaseOverlay::addItem(list);
  POLYLINE_LOCKED();
  for (const MapOverlayItemWrap& item : list) {
    // The list may hold empty handles or items the base did not take in; the latter have another
    // owner or none and must not receive this overlay's settings.
    if (!item || item->getImpl()->getOwnerUnlocked() != this) continue;
    applyAvoidanceRange(item);
    applyTheme(item);
  }
}

void MapPolylineOverlay::clearAll() {
  MapBaseOverlay::clearAll();
  POLYLINE_LOCKED();
  m_lineAnimation.Reset();
}

bool MapPolylineOverlay::needsRefresh() const {
  POLYLINE_LOCKED_READ();
  IMapView* view = getMapView();
  float zoom = 0.0f;
  // Outside the level range no refresh is requested, even with an animation under way.
  if (view == nullptr || !ViewZoom(view, zoom) || !Attributes().isLevelInRange(zoom)) return false;
  // The line animation counts only while the overlay is visible, and one that has not started does
  // not count as running.
  if (isVisible() && AnimationRunning(m_lineAnimation)) return true;
  return MapBaseOverlay::hasRunningAnimation();
}

void MapPolylineOverlay::setMapView(IMapView* view) {
  // On detaching, the areas are removed while the old view is still set, hence before the base
  // call below replaces it.
  if (view == nullptr && getMapView() != nullptr) {
    for (const MapOverlayItemWrap& item : items()) {
      if (MapPolylineOverlayItem* line = LineItem(item)) line->removeAvoidanceAreas();
    }
  }
  MapBaseOverlay::setMapView(view);
  if (view != nullptr) {
    std::string theme;
    int32_t mode = 0;
    view->getCurrentTheme(&theme, &mode);
    applyToItems(theme, mode);
  }
}

// ---------------------------------------------------------------------------
// Queries

bool MapPolylineOverlay::hitTestPoint(int32_t radius, double x, double y) {
  POLYLINE_LOCKED();
  for (const MapOverlayItemWrap& item : items()) {
    if (item->getImpl()->isIntersectCircle(x, y, radius)) return true;
  }
  return false;
}

PolylineOverlayBound MapPolylineOverlay::getBound() const {
  POLYLINE_LOCKED_READ();
  PolylineOverlayBound bound;
  bool first = true;
  for (const MapOverlayItemWrap& item : items()) {
    MapPolylineOverlayItem* line = LineItem(item);
    if (line == nullptr) continue;
    const PolylineWorldRegion b = line->getItemBound();
    // The first line sets the bound outright, because merging with the default values would
    // stretch it toward them. Lines spanning x 0 to 10 and 5 to 20 give 0 to 20; without any line
    // the default bound is returned.
    if (first) {
      bound = {b.minX, b.maxX, b.minY, b.maxY};
      first = false;
      continue;
    }
    bound.minX = std::min(bound.minX, b.minX);
    bound.maxX = std::max(bound.maxX, b.maxX);
    bound.minY = std::min(bound.minY, b.minY);
    bound.maxY = std::max(bound.maxY, b.maxY);
  }
  return bound;
}

bool MapPolylineOverlay::hitTestRect(const Rect<double>& rect, int32_t value) {
  POLYLINE_LOCKED();
  for (const MapOverlayItemWrap& item : items()) {
    MapBaseOverlayItem* impl = item->getImpl();
    // The value is stored before the test so that the item can use it there. The search ends at
    // the first hit, so items after it keep their former value.
    impl->HostValues().setCustomValue(static_cast<double>(value));
    if (impl->isIntersectRect(rect.left, rect.top, rect.right, rect.bottom)) return true;
  }
  return false;
}

bool MapPolylineOverlay::isIntersectRect(const Rect<double>& rect, int32_t value, double& area, int32_t filter) {
  POLYLINE_LOCKED();
  area = 0.0;
  std::vector<Rect<double>> rects;
  bool hit = false;
  for (const MapOverlayItemWrap& item : items()) {
    MapPolylineOverlayItem* line = LineItem(item);
    if (line == nullptr) continue;
    // A filter of 0 accepts every line; any other value must equal the line's custom number.
    if (filter != 0 && filter != line->getCustomInt()) continue;
    line->HostValues().setCustomValue(static_cast<double>(value));
    // The argument order is left, right, top, bottom here, unlike the left, top, right, bottom of
    // the test in hitTestRect. The first line hit ends the search, so the area covers that line
    // alone.
    if (line->intersectRectKeptPoints(rect.left, rect.right, rect.top, rect.bottom, &rects)) {
      hit = true;
      break;
    }
  }
  if (hit) {
    // Rectangles of 10 by 4 and 5 by 2 add up to 50; parts that overlap are counted once for each
    // rectangle. Without a hit the area stays 0.
    for (const Rect<double>& r : rects) area += (r.right - r.left) * (r.bottom - r.top);
  }
  VITREL_LOGI(kPolylineOverlayTag, "[this=%p]rectCount:%lu area = %lf", static_cast<void*>(this),
              static_cast<unsigned long>(hit ? rects.size() : 0u), area);
  return hit;
}

void MapPolylineOverlay::setAvoidanceZoomRange(float minZoom, float maxZoom) {
  // A reversed range is ignored and the former one stays; equal limits are accepted.
  if (minZoom > maxZoom) return;
  POLYLINE_LOCKED();
  m_avoidanceMin = minZoom;
  m_avoidanceMax = maxZoom;
  for (const MapOverlayItemWrap& item : items()) applyAvoidanceRange(item);
}

void MapPolylineOverlay::getAvoidanceZoomRange(float& minZoom, float& maxZoom) const {
  POLYLINE_LOCKED_READ();
  minZoom = m_avoidanceMin;
  maxZoom = m_avoidanceMax;
}

void MapPolylineOverlay::setLineAnimation(const OverlayAnimationWrap& animation) {
  POLYLINE_LOCKED();
  // A line drawing taken away before its end leaves the line whole.
  const bool drawingCut = m_lineAnimation && m_lineAnimation.Get() != animation.Get() &&
                          m_lineAnimation->getKind() == kAnimationKindLineDraw && !m_lineAnimation->hasEnded();
  // The assignment comes after the test above, which has to look at the outgoing animation.
  // Setting the same animation again does not count as taking it away.
  m_lineAnimation = animation;
  if (drawingCut) {
    // The negative-or-not rule in set2DSplitPosition turns this value into a shown length, and
    // only lines whose length changes are rebuilt.
    set3DSplitPosition(kPolylineSplitNone);
    set2DSplitPosition(kPolylineSplitNone);
  }
}

OverlayAnimationWrap MapPolylineOverlay::getLineAnimation() const {
  POLYLINE_LOCKED_READ();
  return m_lineAnimation;
}

void MapPolylineOverlay::setRenderMode(int32_t /*mode*/) {}

int32_t MapPolylineOverlay::getRenderMode() const {
  POLYLINE_LOCKED_READ();
  return m_renderMode;
}

bool MapPolylineOverlay::hasValidMesh() const {
  POLYLINE_LOCKED_READ();
  // An animation that is waiting or running makes the answer false even if meshes are built, which
  // keeps drawOverlayRenderer from drawing the batch meanwhile.
  if (m_lineAnimation && !m_lineAnimation->hasEnded() && !m_lineAnimation->isCancelled()) return false;
  for (const MapOverlayItemWrap& item : items()) {
    MapPolylineOverlayItem* line = LineItem(item);
    if (line != nullptr && line->isMeshValid()) return true;
  }
  return false;
}

bool MapPolylineOverlay::calMapPointMatchInfo(const vitrel::Vector3d& input, vitrel::Vector3d& match) {
  POLYLINE_LOCKED();
  VITREL_LOGI(kPolylineOverlayTag, "[this=%p]inputPos.x = %lf, inputPos.y = %lf", static_cast<void*>(this), input.x,
              input.y);
  bool found = false;
  int64_t best = 0;
  vitrel::Vector3d nearest;
  for (const MapOverlayItemWrap& item : items()) {
    MapPolylineOverlayItem* line = LineItem(item);
    // Arrow items (the flat arrow and every kind derived from it) are not
    // matched.
    if (line == nullptr || (line->getItemType() & kMapOverlayItemTypePlainArrow) != 0) continue;
    vitrel::Vector3d point;
    if (!line->matchPoint(input, point)) continue;
    const vitrel::Vector3d d = point - input;
    const double length = sqrt(vitrel::Vector3d::Dot(d, d));
    // Distances are compared in whole units: 3.2 and 3.9 both count as 3, and the earlier item
    // wins the tie. The limit lies just below the largest 64-bit integer, so the cast cannot
    // overflow; a NaN length fails the comparison and becomes the largest distance.
    const int64_t distance = length < 9.2e18 ? static_cast<int64_t>(length) : INT64_MAX;
    if (!found || distance < best) {
      best = distance;
      nearest = point;
      found = true;
    }
  }
  // Without a match the caller's value is left untouched, so the result has to be read before
  // `match` is used.
  if (found) match = nearest;
  VITREL_LOGI(kPolylineOverlayTag, "[this=%p]matchPos.x = %lf, matchPos.y = %lf", static_cast<void*>(this), match.x,
              match.y);
  return found;
}

void MapPolylineOverlay::set3DSplitPosition(float position) {
  // A plain polyline has one line for both views.
  set2DSplitPosition(position);
}

void MapPolylineOverlay::set2DSplitPosition(float position) {
  POLYLINE_LOCKED();
  // Any negative position means the whole line, while 0 is a real length with nothing of the line
  // passed yet.
  const double shown = position < 0.0f ? kPolylineShowWhole : static_cast<double>(position);
  for (const MapOverlayItemWrap& item : items()) {
    MapPolylineOverlayItem* line = LineItem(item);
    // A change rebuilds the line at the next layout.
    if (line != nullptr && line->Points().setShownLength(shown)) line->setMeshValid(false);
  }
}

void MapPolylineOverlay::setLineSizes(double first, double second) {
  // The two sizes are only stored for getLineSizes; no item is told and no mesh is rebuilt.
  m_lineSizes[0] = first;
  m_lineSizes[1] = second;
}

void MapPolylineOverlay::getLineSizes(double& first, double& second) const {
  first = m_lineSizes[0];
  second = m_lineSizes[1];
}

}  // namespace veld
