// The label-avoidance areas of a polyline: rectangles along the built line
// that keep POI labels off it, filed with the view's business-data facet
// under a group made from the item's address. Whether the item publishes
// them (off by default), at which zooms, and whether they sit on top; the
// publishing itself and the withdrawal the item's removeAvoidanceAreas
// does.
// The body reads the item that holds it:
// map_polyline_overlay_item_avoidance.cpp.
#pragma once

#include <stdint.h>

#include "overlay/line/polyline_constants.h"
#include "render/math/math.h"

namespace veld {

class IMapView;
class MapPolylineOverlayItem;

class PolylineAvoidance {
 public:
  explicit PolylineAvoidance(MapPolylineOverlayItem& item) : m_item(item) {}
  PolylineAvoidance(const PolylineAvoidance&) = delete;
  PolylineAvoidance& operator=(const PolylineAvoidance&) = delete;

  void setAvoidanceDisabled(bool disabled);  // locked
  bool isAvoidanceDisabled() const;          // locked
  // Locked. Ignored when min is greater than max.
  void setAvoidanceZoomRange(float minZoom, float maxZoom);
  void setAvoidanceOnTop(bool onTop);  // locked
  bool isAvoidanceOnTop() const;       // locked
  // The on-top switch as it is (the logic thread's layout, no lock).
  bool onTop() const { return m_onTop; }
  // Locked. Avoidance disabled, or the build zoom more than 0.3 outside the
  // avoidance zoom range.
  bool isAvoidanceOff() const;
  // Files the rectangle of half width `halfWidth` around x0,y0 - x1,y1
  // (world units), named with `counter`, which it advances.
  void addAvoidanceArea(int32_t& counter, double x0, double y0, double x1, double y1, float halfWidth);
  // Locked. Withdraws the item's areas (through the item) and files new ones
  // along the runs of `points` that meet the build region.
  void updateAvoidanceAreas(IMapView* view, const vitrel::Vector3d* points, int32_t count, double cx, double cy);
  // Locked. Withdraws the filed areas from the owner's view.
  void withdrawAreas();
  // The shape of the areas, set by the kinds' constructors (no lock): the
  // priority bits, areas along every segment (not only those that meet the
  // build region), and the last segment lengthened by the line width.
  void setAreaShape(int32_t priority, bool allSegments, bool extendLastSegment) {
    m_priority = priority;
    m_allSegments = allSegments;
    m_extendLastSegment = extendLastSegment;
  }
  bool allSegments() const { return m_allSegments; }
  bool extendsLastSegment() const { return m_extendLastSegment; }

 private:
  MapPolylineOverlayItem& m_item;
  float m_zoomMin = kPolylineDefaultAvoidanceZoomMin;
  float m_zoomMax = kPolylineDefaultAvoidanceZoomMax;
  int32_t m_priority = kPolylineDefaultAvoidancePriority;
  bool m_disabled = true;
  bool m_onTop = false;
  bool m_published = false;
  bool m_allSegments = false;
  bool m_extendLastSegment = false;
};

}  // namespace veld
