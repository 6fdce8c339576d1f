// The label-avoidance areas of MapPolylineOverlayItem (PolylineAvoidance), read
// off the item that holds them; the class is declared below the item, its body
// built on it.
#include <math.h>
#include <stdio.h>

#include <vector>

#include "map_base/geometry/contour/polyline_geometry.h"
#include "map_base/geometry/contour/polyline_routines.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/polyline_avoidance.h"
#include "overlay/line/polyline_layout_constants.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

// The group under which the item's avoidance areas are filed, from its
// address (the low 32 bits, as the area identifiers carry it).
int32_t AvoidanceGroupOf(const void* item) {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)));
}

maco::Point2d AreaPoint(const vitrel::Vector3d& p) { return maco::Point2d{p.x, p.y}; }

}  // namespace

#define AVOIDANCE_LOCKED() MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__)
#define AVOIDANCE_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

void PolylineAvoidance::setAvoidanceDisabled(bool disabled) {
  AVOIDANCE_LOCKED();
  m_disabled = disabled;
}

bool PolylineAvoidance::isAvoidanceDisabled() const {
  AVOIDANCE_LOCKED_READ();
  return m_disabled;
}

void PolylineAvoidance::setAvoidanceZoomRange(float minZoom, float maxZoom) {
  AVOIDANCE_LOCKED();
  if (minZoom > maxZoom) return;
  m_zoomMin = minZoom;
  m_zoomMax = maxZoom;
}

void PolylineAvoidance::setAvoidanceOnTop(bool onTop) {
  AVOIDANCE_LOCKED();
  m_onTop = onTop;
}

bool PolylineAvoidance::isAvoidanceOnTop() const {
  AVOIDANCE_LOCKED_READ();
  return m_onTop;
}

bool PolylineAvoidance::isAvoidanceOff() const {
  AVOIDANCE_LOCKED_READ();
  const float buildZoom = m_item.m_buildZoom;
  return m_disabled || buildZoom < m_zoomMin - kPolylineAvoidanceZoomMargin ||
         buildZoom > m_zoomMax + kPolylineAvoidanceZoomMargin;
}

void PolylineAvoidance::withdrawAreas() {
  AVOIDANCE_LOCKED();
  IMapView* view = m_item.ownerView();
  if (!m_published || view == nullptr) return;
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(view);
  if (!facet) return;
  const int32_t words[2] = {kPolylineAvoidanceKind, AvoidanceGroupOf(&m_item)};
  facet->set(MAP_BUSINESSDATA_CLEAR_POIFILTER, words, nullptr, nullptr);
  m_published = false;
}

void PolylineAvoidance::addAvoidanceArea(int32_t& counter, double x0, double y0, double x1, double y1,
                                         float halfWidth) {
  if (isAvoidanceOff()) return;
  IMapView* view = m_item.ownerView();
  if (view == nullptr) return;
  const double length = hypot(x1 - x0, y1 - y0);
  // A pair without length has no direction to widen along.
  if (!(length > kPolylineAvoidanceMinLength)) return;
  const double nx = (y1 - y0) * halfWidth / length;
  const double ny = (x0 - x1) * halfWidth / length;
  const double xs[4] = {x0 + nx, x0 - nx, x1 - nx, x1 + nx};
  const double ys[4] = {y0 + ny, y0 - ny, y1 - ny, y1 + ny};
  PoiFilterRecord record;
  snprintf(record.name, sizeof record.name, "%lx_%x", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&m_item)),
           static_cast<unsigned>(counter));
  ++counter;
  for (int i = 0; i < 4; ++i) {
    Pixel20ToLonLat(xs[i], ys[i], true, record.points[i].lon, record.points[i].lat);
  }
  record.group = AvoidanceGroupOf(&m_item);
  record.type = kPolylineAvoidanceKind;
  record.poitype = (m_priority & kPolylineAvoidancePriorityMask) | (m_onTop ? kPolylineAvoidanceOnTopBit : 0);
  record.anchor = kPolylineAvoidanceAnchor;
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(view);
  if (!facet) return;
  facet->set(MAP_BUSINESSDATA_ADD_POIFILTER, &record, nullptr, nullptr);
  m_published = true;
}

void PolylineAvoidance::updateAvoidanceAreas(IMapView* view, const vitrel::Vector3d* points, int32_t count,
                                             double /*cx*/, double /*cy*/) {
  AVOIDANCE_LOCKED();
  if (points == nullptr || count < 2 || isAvoidanceOff()) return;
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return;
  m_item.removeAvoidanceAreas();
  // The line's width in world units: on a globe view a pixel's ground
  // size at the camera's target, not the globe camera's own pixel unit.
  const double w = static_cast<double>(m_item.m_lineWidth) * LineWorldUnitsPerPixel(view);
  if (!(w > 0.0)) return;
  const PolylineWorldRegion& build = m_item.m_buildRegion;
  const maco::BoundsD region{build.minX, build.minY, build.maxX, build.maxY};
  // Runs of consecutive segments that meet the build region; a run ends
  // where a segment leaves it, so no area bridges a gap of the line.
  std::vector<std::vector<vitrel::Vector3d>> runs;
  std::vector<vitrel::Vector3d> run;
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (m_allSegments || maco::SegmentIntersectsRect(region, AreaPoint(points[i]), AreaPoint(points[i + 1]))) {
      if (run.empty()) run.push_back(points[i]);
      run.push_back(points[i + 1]);
    } else if (!run.empty()) {
      runs.push_back(std::move(run));
      run.clear();
    }
  }
  if (!run.empty()) runs.push_back(std::move(run));
  int32_t counter = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    std::vector<vitrel::Vector3d> simplified = runs[r];
    maco::PolylineSimplify(runs[r], &simplified, w / 2.0);
    for (size_t k = 0; k + 1 < simplified.size(); ++k) {
      const vitrel::Vector3d& a = simplified[k];
      vitrel::Vector3d b = simplified[k + 1];
      if (m_extendLastSegment && r + 1 == runs.size() && k + 2 == simplified.size()) {
        const double length = hypot(b.x - a.x, b.y - a.y);
        if (length > kPolylineAvoidanceMinLength) {
          b.x += (b.x - a.x) / length * w;
          b.y += (b.y - a.y) / length * w;
        }
      }
      addAvoidanceArea(counter, a.x, a.y, b.x, b.y, static_cast<float>(w / 2.0));
    }
  }
}

}  // namespace veld
