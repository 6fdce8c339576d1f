/*
 * Turns an item's stored geometry and style key into a line component, and answers hit tests on
 * the same line. applyOptions merges new options and calls rebuild, which prepares the placemark,
 * the plane points and their bounds but no component. The first Layout with a camera creates the
 * component, because the framework only arrives there, and then sets the view state, applies the
 * style if it is due and updates the line. Releasing drops the built state but keeps the options,
 * so restoreComponent can build the line again. After each such step publishLook refreshes an
 * atomic flag that can be read without the item's lock.
 */
#include "overlay/line/map_polyline_style_overlay_item.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <utility>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/components/map_data_items.h"
#include "overlay/core/base_overlay/overlay_host_writes.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/polyline_style_lookup.h"
#include "overlay/point/map_point_style_overlay_item.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/line_component/line_view_style.h"
#include "scene/line_component/map_line_component.h"

namespace veld {

namespace {

// The layer priority used when the owner does not answer one.
constexpr int32_t kPolylineStyleFallbackLayerPriority = 1000;

// A point on the map plane; the hit tests fill it with coordinates relative to the map centre.
struct PlanePoint {
  double x;
  double y;
};

// Projects p onto a-b and clamps the foot to the segment, so beyond an end the distance is to that
// end point. For a = (0, 0), b = (10, 0) and p = (13, 4), t is 1.3, clamped to 1, and the distance
// is 5.
double SegmentDistance(PlanePoint p, PlanePoint a, PlanePoint b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = 0.0;
  // A segment of zero length, as duplicate points give, keeps t at 0 and is measured as the point
  // a; dividing would be 0 by 0.
  if (length2 > 0.0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
  const double cx = a.x + t * dx - p.x;
  const double cy = a.y + t * dy - p.y;
  return std::sqrt(cx * cx + cy * cy);
}

// Whether the segment a-b meets the closed rectangle (Liang-Barsky clip).
bool SegmentMeetsRect(PlanePoint a, PlanePoint b, double left, double top, double right, double bottom) {
  // t0 and t1 bound the part of the segment still inside, as fractions of the way from a to b.
  // From (-5, 5) to (15, 5) against a rectangle from 0 to 10 on both axes, the left edge raises t0
  // to 0.25 and the right edge lowers t1 to 0.75, so the two meet.
  double t0 = 0.0;
  double t1 = 1.0;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge: it is either wholly outside it or not limited by it,
    // and there is no ratio to compute.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    // A negative p means the segment enters across this edge, a positive one that it leaves.
    // Entering after the exit, or leaving before the entry, rules out a meeting.
    if (p[i] < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  return t0 <= t1;
}

}  // namespace

#define POLYLINE_STYLE_LOCKED() ItemLock polylineStyleLock_(this, __LINE__)
#define POLYLINE_STYLE_LOCKED_READ() ItemLock polylineStyleLock_(this, __LINE__, ItemLock::kRead)

// A field added to StyleItemBaseOptions has to be compared here as well, or two groups that differ
// only in it count as equal.
bool StyleOptionEqual(const StyleItemBaseOptions& a, const StyleItemBaseOptions& b) {
  return StyleOptionEqual(a.minDisplayLevel, b.minDisplayLevel) &&
         StyleOptionEqual(a.maxDisplayLevel, b.maxDisplayLevel) && a.visible == b.visible && a.display == b.display &&
         a.clickable == b.clickable && StyleOptionEqual(a.alpha, b.alpha) &&
         StyleOptionEqual(a.rotateAngle, b.rotateAngle) && a.focus == b.focus && a.themeTokenKey == b.themeTokenKey;
}

// Compares point by point in order, so the same line drawn in reverse is a different geometry. Two
// empty geometries are equal.
bool StyleOptionEqual(const StyleGeometry& a, const StyleGeometry& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!StyleOptionEqual(a[i].x, b[i].x) || !StyleOptionEqual(a[i].y, b[i].y) || !StyleOptionEqual(a[i].z, b[i].z))
      return false;
  }
  return true;
}

MapPolylineStyleOverlayItem::MapPolylineStyleOverlayItem(int32_t itemCode, bool threadSafe)
    : MapStyleOverlayItem(itemCode, threadSafe) {
  addItemType(kMapOverlayItemTypePolylineStyle);
}

MapPolylineStyleOverlayItem::~MapPolylineStyleOverlayItem() { releaseUnlocked(); }

bool MapPolylineStyleOverlayItem::setOptions(PolylineStyleItemOptions& options) {
  MapBaseOverlay* owner = getOwnerUnlocked();
  // An item without an overlay has no command queue to go through, so the options are applied
  // directly on the calling thread.
  if (owner == nullptr) return applyOptions(options);
  // The frame's layout reads the line as its one writer.
  bool changed = false;
  AskOverlayWrite(*owner, [&] { changed = applyOptions(options); });
  return changed;
}

// Runs in three stages: merge under the lock, call the base setters without it, then lock again to
// rebuild the line. The values the setters need are copied out first, so they do not read
// m_options unlocked.
bool MapPolylineStyleOverlayItem::applyOptions(PolylineStyleItemOptions& options) {
  bool guidChanged = false;
  bool baseChanged = false;
  bool lineChanged = false;
  int32_t guid = 0;
  StyleItemBaseOptions base;
  {
    POLYLINE_STYLE_LOCKED();
    if (&options == &m_options) return false;
    guidChanged = ApplyStyleOption(options.guid, m_options.guid);
    baseChanged = ApplyStyleOption(options.itemOptions, m_options.itemOptions);
    // Geometry and key are merged in separate statements so that both calls run; joined by || a
    // changed geometry would leave the key unmerged.
    const bool geometryChanged = ApplyStyleOption(options.geometry, m_options.geometry);
    const bool keyChanged = ApplyStyleOption(options.styleKey, m_options.styleKey);
    lineChanged = geometryChanged || keyChanged;
    guid = m_options.guid.value;
    base = m_options.itemOptions.value;
    m_options.guid.changed = false;
    m_options.itemOptions.changed = false;
  }
  // The base setters lock and notify on their own; the guid re-keys the
  // item in its overlay.
  if (guidChanged) setGuid(guid);
  // The base options travel as one group: a change of alpha alone calls all these setters again
  // with the stored values.
  if (baseChanged) {
    setDisplayLevel(base.minDisplayLevel, base.maxDisplayLevel);
    setItemVisible(base.visible);
    setItemDisplay(base.display);
    setClickable(base.clickable);
    setAlpha(base.alpha);
    setRotateAngle(base.rotateAngle);
    setFocus(base.focus);
    setThemeTokenKey(base.themeTokenKey);
  }
  if (lineChanged) {
    POLYLINE_STYLE_LOCKED();
    m_options.geometry.changed = false;
    m_options.styleKey.changed = false;
    rebuild();
  }
  return guidChanged || baseChanged || lineChanged;
}

StyleItemBaseOptions MapPolylineStyleOverlayItem::getOptions() const {
  POLYLINE_STYLE_LOCKED_READ();
  return m_options.itemOptions.value;
}

void MapPolylineStyleOverlayItem::updateStyleData(const OverlayStyleParam& param, bool zoomChanged) {
  POLYLINE_STYLE_LOCKED();
  (void)param;
  (void)zoomChanged;
  // Without a component there is nothing to mark, since rebuild has already left the style due for
  // the first layout.
  if (m_component) m_styleDirty = true;
  publishLook();
}

void MapPolylineStyleOverlayItem::releaseComponent() {
  POLYLINE_STYLE_LOCKED();
  releaseUnlocked();
}

void MapPolylineStyleOverlayItem::restoreComponent() {
  POLYLINE_STYLE_LOCKED();
  // Needs a line that was built before and has since been released. An item that never received
  // geometry or a key stays unbuilt when its overlay is attached.
  if (m_built || !m_everBuilt) return;
  rebuild();
}

// Expects the caller to hold the item's lock, except in the destructor. The options and
// m_everBuilt are left alone, which is what makes a later restoreComponent possible.
void MapPolylineStyleOverlayItem::releaseUnlocked() {
  m_points.clear();
  // These are the start values from which rebuild narrows the bounds with min and max, so they
  // have to be back in place before points are added again.
  m_bounds[0] = m_bounds[1] = kPolylineStyleEmptyBoundMin;
  m_bounds[2] = m_bounds[3] = kPolylineStyleEmptyBoundMax;
  m_placemark = nullptr;
  m_component.reset();
  m_built = false;
  m_styleDirty = false;
  publishLook();
}

// Expects the write lock to be held. An existing build is released first, because the points are
// appended and the bounds only ever grow.
void MapPolylineStyleOverlayItem::rebuild() {
  if (m_built) releaseUnlocked();
  vitrel::SmartPtr<LineData> placemark = vitrel::MakeSmart<LineData>();
  char text[32];
  snprintf(text, sizeof(text), "%d", m_options.guid.value);
  placemark->placemarkId = text;
  if (MapBaseOverlay* owner = getOwnerUnlocked()) {
    snprintf(text, sizeof(text), "%lu", static_cast<unsigned long>(owner->Attributes().getGuid()));
    placemark->secondaryId = text;
    int32_t layer = kPolylineStyleFallbackLayerPriority;
    int32_t sub = 0;
    owner->Attributes().getOverlayPriority(layer, sub);
    placemark->priority = PointStyleCardPriority(layer);
  }
  placemark->userValue = kPolylineStylePlacemarkFlags;
  placemark->styleKey = static_cast<int64_t>(m_options.styleKey.value.key());
  const StyleGeometry& geometry = m_options.geometry.value;
  MapDataPoints part;
  part.reserve(geometry.size());
  // The placemark gets the coordinates as they were given, while m_points below holds them
  // converted to the map plane for the hit tests.
  for (const Coord3D<double>& g : geometry) part.push_back({g.x, g.y, g.z});
  placemark->parts.push_back(std::move(part));
  m_points.reserve(geometry.size());
  for (const Coord3D<double>& g : geometry) {
    Coord3D<double> p;
    LonLatToPixel20(g.x, g.y, p.x, p.y);
    m_points.push_back(p);
    m_bounds[0] = std::min(m_bounds[0], p.x);
    m_bounds[1] = std::min(m_bounds[1], p.y);
    m_bounds[2] = std::max(m_bounds[2], p.x);
    m_bounds[3] = std::max(m_bounds[3], p.y);
  }
  if (!m_points.empty()) {
    // The origin is the first point cut down to whole units, so 1234.9 becomes 1234. An empty
    // geometry leaves the placemark's own default.
    placemark->originX = static_cast<int32_t>(m_points.front().x);
    placemark->originY = static_cast<int32_t>(m_points.front().y);
  }
  m_placemark = placemark;
  m_built = true;
  // The style is left due, so the next layout that has a view state looks it up for the new
  // component.
  m_styleDirty = true;
  m_everBuilt = true;
  publishLook();
}

IMapView* MapPolylineStyleOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

void MapPolylineStyleOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  if (layout == nullptr) return;
  // The frame's pass, the line's one writer (the host's changes are
  // commands): it takes no lock; the host's getter of the look reads it
  // published (isLookSettled).
  POLYLINE_STYLE_LOCKED_READ();
  // Laid out only inside a pass that carries its camera.
  if (!m_built || layout->GetCamera() == nullptr || !isItemVisible()) return;
  if (!m_component) {
    POLYLINE_STYLE_LOCKED();
    m_component = std::make_unique<MapLineComponent>(layout->GetFramework(), m_placemark);
  }
  applyPropertyChanges();
  LineViewState state;
  // Without a posture the pass ends here with the style still due, and a later pass picks it up.
  if (!viewState(&state)) return;
  // The view state first: the style is looked up at the view's zoom.
  m_component->setViewState(state);
  // The style is applied again once the texture it was waiting for has loaded; until then the line
  // keeps the look it got without it.
  if (m_styleDirty || (m_waitingTexture && vitrel::LoadedTexture(m_waitingTexture))) {
    POLYLINE_STYLE_LOCKED();
    applyStyle(layout->GetFramework());
    m_styleDirty = false;
  }
  m_component->update(layout);
  publishLook();
}

bool MapPolylineStyleOverlayItem::isLookSettled() const { return m_lookSettled.load(); }

void MapPolylineStyleOverlayItem::publishLook() {
  // Has to run after every change to these four values, or the flag goes stale. A line whose
  // texture is still loading does not count as settled.
  m_lookSettled.store(m_built && m_component != nullptr && !m_styleDirty && !m_waitingTexture);
}

void MapPolylineStyleOverlayItem::applyStyle(vitrel::Framework* framework) {
  const auto* owner = dynamic_cast<const PolylineStyleLookup*>(getOwnerUnlocked());
  if (owner == nullptr || m_component == nullptr) return;
  // A key without a style leaves the line as it was (and is logged by the
  // component). Without a source of its own the overlay's lines take their
  // looks from the map style the view shows.
  vitrel::SmartPtr<vitrel::TextureResource> waiting;
  // The callback refers to the local waiting pointer, so it is only valid for the duration of this
  // call.
  m_component->refreshStyle(
      [owner, framework, &waiting](uint64_t key, int32_t state, int32_t level, LineStyle* out) {
        const bool found = owner->hasLineStyleSource() ? owner->findLineStyle(key, state, level, out)
                                                       : FindViewLineStyle(framework, key, level, out);
        if (found) waiting = ResolveLineTexture(framework, out);
        return found;
      },
      m_options.styleKey.value.key(), kPolylineStyleState);
  // Also assigned when nothing is pending, which clears the previous wait and stops Layout from
  // applying the style again on every pass.
  m_waitingTexture = waiting;
}

bool MapPolylineStyleOverlayItem::viewState(LineViewState* out) const {
  IMapView* view = ownerView();
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  posture->getMapCenter(out->center[0], out->center[1], out->center[2]);
  out->zoom = posture->getZoomLevel();
  double x = 0, y = 0, w = 0, h = 0;
  // The bound comes as a corner and a size and is stored as two corners: 100, 200, 50, 80 becomes
  // 100, 200, 150, 280. If it cannot be read, the screen keeps the defaults of LineViewState.
  if (posture->getMapBound(x, y, w, h, true)) {
    out->screen[0] = x;
    out->screen[1] = y;
    out->screen[2] = x + w;
    out->screen[3] = y + h;
  }
  out->cameraScale = posture->getPixelUnit();
  posture->getViewProjectionMatrix(out->viewProjection);
  return true;
}

// Takes x and y in the same plane units as m_points, and the radius in pixels. An item that is
// hidden, has no points or has no view is never hit.
bool MapPolylineStyleOverlayItem::isIntersectCircle(double x, double y, int32_t radius) const {
  POLYLINE_STYLE_LOCKED_READ();
  if (radius < 0 || m_points.empty() || !isItemVisible()) return false;
  IMapView* view = ownerView();
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  double cx = 0.0;
  double cy = 0.0;
  if (!posture->getMapCenter(cx, cy)) return false;
  // World units of a pixel; on a globe view those at the globe camera's
  // target (its own pixel unit is no size on the map).
  const double unitsPerPixel = LineWorldUnitsPerPixel(view);
  // Everything is shifted to the map centre, so the products in the distance formula work on small
  // numbers and lose less precision.
  const PlanePoint tap{x - cx, y - cy};
  if (tap.x < m_bounds[0] - cx - kPolylineStyleBoundTolerance ||
      tap.x > m_bounds[2] - cx + kPolylineStyleBoundTolerance ||
      tap.y < m_bounds[1] - cy - kPolylineStyleBoundTolerance ||
      tap.y > m_bounds[3] - cy + kPolylineStyleBoundTolerance)
    return false;
  // Converts the radius to plane units: 10 pixels at 2 units each reach 20 units from the line.
  const double threshold = static_cast<double>(static_cast<float>(unitsPerPixel * radius));
  // Starts at 1 because each step takes a pair of points; a line of a single point has no segment
  // and is not hit.
  for (size_t i = 1; i < m_points.size(); ++i) {
    const PlanePoint a{m_points[i - 1].x - cx, m_points[i - 1].y - cy};
    const PlanePoint b{m_points[i].x - cx, m_points[i].y - cy};
    if (SegmentDistance(tap, a, b) <= threshold + kPolylineStyleHitTolerance) return true;
  }
  return false;
}

bool MapPolylineStyleOverlayItem::hitTestDefault(double x, double y, int32_t radius,
                                                 ItemClickResult& /*result*/) const {
  return isIntersectCircle(x, y, radius);
}

bool MapPolylineStyleOverlayItem::isIntersectRect(double left, double top, double right, double bottom) const {
  POLYLINE_STYLE_LOCKED_READ();
  // Written as negated comparisons so that NaN edges are refused along with empty or inverted
  // rectangles.
  if (!(left < right) || !(top < bottom) || m_points.empty() || !isItemVisible()) return false;
  IMapView* view = ownerView();
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  // A cheap rejection by the line's bounds before the segments are walked. Overlapping bounds
  // alone do not make a hit: a diagonal line can pass by a rectangle in the corner of its bounds.
  if (!(right > m_bounds[0] && left < m_bounds[2] && bottom > m_bounds[1] && top < m_bounds[3])) return false;
  double cx = 0.0;
  double cy = 0.0;
  if (!posture->getMapCenter(cx, cy)) return false;
  const double l = left - cx, r = right - cx, t = top - cy, b = bottom - cy;
  for (size_t i = 1; i < m_points.size(); ++i) {
    const PlanePoint pa{m_points[i - 1].x - cx, m_points[i - 1].y - cy};
    const PlanePoint pb{m_points[i].x - cx, m_points[i].y - cy};
    if (SegmentMeetsRect(pa, pb, l, t, r, b)) return true;
  }
  return false;
}

bool MapPolylineStyleOverlayItem::isBuilt() const {
  POLYLINE_STYLE_LOCKED_READ();
  return m_built;
}

size_t MapPolylineStyleOverlayItem::getPointCount() const {
  POLYLINE_STYLE_LOCKED_READ();
  return m_points.size();
}

void MapPolylineStyleOverlayItem::getBounds(double out[4]) const {
  POLYLINE_STYLE_LOCKED_READ();
  std::copy(m_bounds, m_bounds + 4, out);
}

vitrel::SmartPtr<LineData> MapPolylineStyleOverlayItem::getPlacemark() const {
  POLYLINE_STYLE_LOCKED_READ();
  return m_placemark;
}

#undef POLYLINE_STYLE_LOCKED
#undef POLYLINE_STYLE_LOCKED_READ

// The list is put together on the first call and kept. The flags are cleared on the very entries
// the base call returned, since copying the vector copies only the smart pointers.
const std::vector<vitrel::SmartPtr<ItemProperty>>& MapPolylineStyleOverlayItem::getProperties() {
  if (m_renderStates.empty()) {
    m_renderStates = MapBaseOverlayItem::getProperties();
    for (const vitrel::SmartPtr<ItemProperty>& entry : m_renderStates) entry->setFlags(0);
    m_renderStates.push_back(vitrel::MakeSmart<ItemProperty>(kPolylineStyleStateKind, kPolylineStyleStateFactor));
  }
  return m_renderStates;
}

// Does not build the list itself: before the first getProperties call the answer comes from the
// base class alone, without the entry this class adds.
vitrel::SmartPtr<ItemProperty> MapPolylineStyleOverlayItem::getProperty(int32_t kind) const {
  for (const vitrel::SmartPtr<ItemProperty>& entry : m_renderStates)
    if (entry->getKind() == kind) return entry;
  return MapBaseOverlayItem::getProperty(kind);
}

}  // namespace veld
