// The polyline item with distances along the line: one cumulative
// distance per 2D point and per 3D point, supplied by the route overlay
// (never computed here), and the distance the car has reached on the 2D
// and on the 3D line (-1: none). The 3D gradient item derives from it and
// hands every point's distance to its line builder.
//
// The arrays are sized by the item's capacity hints (_pointsTotalNum,
// _points3DTotalNum) and track their allocated sizes: an append that would
// pass the allocation grows it, whatever the hint says, and an append
// without a previous set allocates. Reads past the valid entries answer 0.
//
// Every operation marks the render queues dirty; no lock (logic thread).
#pragma once

#include <stdint.h>

#include <memory>

#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/route/items/route_items_constants.h"

namespace veld {

// A float array with its count of valid entries and its allocated size.
struct RoutePointValues {
  std::unique_ptr<float[]> values;
  int32_t count = 0;
  int32_t allocated = 0;
};

class MapPolyline3DDistanceOverlayItem : public MapPolylineOverlayItem {
 public:
  MapPolyline3DDistanceOverlayItem(int32_t code, bool threadSafe);
  ~MapPolyline3DDistanceOverlayItem() override;

  void set2DPointDistance(const float* dist, int32_t numPoint);
  void add2DPointDistance(const float* dist, int32_t numPoint);
  void set3DPointDistance(const float* dist, int32_t numPoint);
  void add3DPointDistance(const float* dist, int32_t numPoint);
  void setSplit2DPosition(float position);
  void setSplit3DPosition(float position);

  float getSplit2DPosition() const { return m_split2DPosition; }
  float getSplit3DPosition() const { return m_split3DPosition; }
  // Entry i, or 0 for an index outside the valid entries (a build before
  // the distances arrived reads 0).
  float distance2DAt(int32_t index) const;
  float distance3DAt(int32_t index) const;
  int32_t distance2DCount() const { return m_2D.count; }
  int32_t distance3DCount() const { return m_3D.count; }
  // The arrays (null when none) and their allocated sizes.
  const float* points2DDistance() const { return m_2D.values.get(); }
  const float* points3DDistance() const { return m_3D.values.get(); }
  int32_t distance2DAllocated() const { return m_2D.allocated; }
  int32_t distance3DAllocated() const { return m_3D.allocated; }

 protected:
  float m_split2DPosition = kSplitPositionNone;
  float m_split3DPosition = kSplitPositionNone;
  RoutePointValues m_2D;  // _p2DPointDist
  RoutePointValues m_3D;  // _p3DPointDist
};

}  // namespace veld
