/*
 * Keeps the state a polyline overlay has of its own, an avoidance zoom range and a line animation,
 * and reads and writes both under the guard of POLYLINE_LOCKED. Item handling, visibility and view
 * changes are passed to MapBaseOverlay by name, which bypasses any override in the direct parent
 * MapNaviOverlay. Layout, drawing and hit tests answer failure without touching the state.
 */
#include "map_modules/business/overlay/map_polyline_overlay.h"

#include "map_modules/business/overlay/map_overlay_type_codes.h"

namespace veld {

namespace {
constexpr const char* kMonitorName = "veld_map_polyline_overlay_impl";
}  // namespace

// Declares a named local, so the guard lasts to the end of the enclosing scope and can be used
// once per scope. Being a macro, it passes the line of the calling method.
#define POLYLINE_LOCKED() Guard polylineGuard_(this, kMonitorName, __LINE__, nullptr)

// Delegates, so the aux flag is cleared whichever constructor is used.
MapPolylineOverlay::MapPolylineOverlay(bool lock) : MapPolylineOverlay(kMapOverlayTypePolyline, lock) {}

MapPolylineOverlay::MapPolylineOverlay(int32_t type, bool lock) : MapNaviOverlay(type, lock) { setAuxFlag(false); }

MapPolylineOverlay::~MapPolylineOverlay() { m_lineAnimation.Reset(); }

// Placeholder: until the line items exist the layout steps answer failure
// and lay nothing out.
void MapPolylineOverlay::Layout(vitrel::LayoutParameter* /*layout*/) {}
void MapPolylineOverlay::setVisible(bool visible) { MapBaseOverlay::setVisible(visible); }
bool MapPolylineOverlay::addItemInner(const MapOverlayItemWrap& item) { return MapBaseOverlay::addItemInner(item); }
void MapPolylineOverlay::addItem(const std::vector<MapOverlayItemWrap>& items) { MapBaseOverlay::addItem(items); }
void MapPolylineOverlay::clearAll() {
  // The base clears before the guard is taken, so this method does not hold its guard across the
  // base call; the animation is dropped as a second step.
  MapBaseOverlay::clearAll();
  POLYLINE_LOCKED();
  m_lineAnimation.Reset();
}
bool MapPolylineOverlay::needsRefresh() const { return false; }
void MapPolylineOverlay::setMapView(IMapView* view) { MapBaseOverlay::setMapView(view); }
bool MapPolylineOverlay::checkLayout(vitrel::LayoutParameter* /*layout*/) { return false; }
bool MapPolylineOverlay::drawOverlayRenderer(vitrel::LayoutParameter* /*layout*/) { return false; }
bool MapPolylineOverlay::layoutItemAt(vitrel::LayoutParameter* /*layout*/, int32_t /*index*/) { return false; }
bool MapPolylineOverlay::hitTestPoint(int32_t /*radius*/, double /*x*/, double /*y*/) { return false; }
PolylineOverlayBound MapPolylineOverlay::getBound() const { return {}; }
bool MapPolylineOverlay::hitTestRect(const Rect<double>& /*rect*/, int32_t /*value*/) { return false; }
bool MapPolylineOverlay::isIntersectRect(const Rect<double>& /*rect*/, int32_t /*value*/, double& area,
                                         int32_t /*filter*/) {
  // Written even though the answer is false, so the caller never reads an unset area.
  area = 0.0;
  return false;
}
void MapPolylineOverlay::setAvoidanceZoomRange(float minZoom, float maxZoom) {
  // A reversed range is ignored and the previous one stays: (12, 10) changes nothing, while (10,
  // 10) is stored.
  if (minZoom > maxZoom) return;
  POLYLINE_LOCKED();
  m_avoidanceMin = minZoom;
  m_avoidanceMax = maxZoom;
}
void MapPolylineOverlay::getAvoidanceZoomRange(float& minZoom, float& maxZoom) const {
  // One guard covers both reads, so the pair comes from a single setAvoidanceZoomRange call.
  POLYLINE_LOCKED();
  minZoom = m_avoidanceMin;
  maxZoom = m_avoidanceMax;
}
void MapPolylineOverlay::setLineAnimation(const OverlayAnimationWrap& animation) {
  POLYLINE_LOCKED();
  m_lineAnimation = animation;
}
OverlayAnimationWrap MapPolylineOverlay::getLineAnimation() const {
  POLYLINE_LOCKED();
  // The returned handle is built before the guard is destroyed, so the copy cannot overlap a
  // setLineAnimation or clearAll.
  return m_lineAnimation;
}
void MapPolylineOverlay::setRenderMode(int32_t /*mode*/) {}
int32_t MapPolylineOverlay::getRenderMode() const { return m_renderMode; }
bool MapPolylineOverlay::hasValidMesh() const { return false; }
bool MapPolylineOverlay::calMapPointMatchInfo(const vitrel::Vector3d& /*input*/, vitrel::Vector3d& /*match*/) {
  return false;
}
void MapPolylineOverlay::set3DSplitPosition(float /*position*/) {}
void MapPolylineOverlay::set2DSplitPosition(float /*position*/) {}
void MapPolylineOverlay::applyAvoidanceRange(const MapOverlayItemWrap& /*item*/) {}
void MapPolylineOverlay::applyTheme(const MapOverlayItemWrap& /*item*/) {}
void MapPolylineOverlay::layoutLines(IMapView*, vitrel::LayoutParameter*, int32_t, int32_t) {}

}  // namespace veld
