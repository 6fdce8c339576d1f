// The derived operations of a map posture: the zoom that fits a rectangle,
// a point row or a distance, metres per pixel, anchored zoom, rotation and
// centring that keep a screen point on its map point, placing a geographic
// point at a view pivot, the perspective coefficient of point sizes, and
// the polyline edge crossing the screen's vertical centre line. What-if
// computations run on clones of the camera set so that the visible camera
// does not change.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/i_map_posture.h"

namespace veld {

struct MapPostureState;
class MapPostureQueries;
class MapPostureProjection;
class MapPostureMovableArea;
class MapPostureControls;

class MapPostureGeometry {
 public:
  MapPostureGeometry(MapPostureState& state, const MapPostureQueries& queries, const MapPostureProjection& projection,
                     const MapPostureMovableArea& area, MapPostureControls& controls)
      : m_state(state), m_queries(queries), m_projection(projection), m_area(area), m_controls(controls) {}
  MapPostureGeometry(const MapPostureGeometry&) = delete;
  MapPostureGeometry& operator=(const MapPostureGeometry&) = delete;

  float getZoomInRect(const MapPostureViewRect& viewRect, const MapPostureRect& mapRect, int32_t flag,
                      int32_t coordType) const;
  float calculateMapZoomer(const CalMapZoomerParam& param) const;
  float calculateMapZoomerGeo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height,
                              float mapZoomScale) const;
  double getMetersPerPixel(double pixels, float level) const;
  float calculateZoomForDistance(double longitude, double latitude, double distance, double pixelLength) const;
  double getCameraDistanceAtLevel(float level) const;

  // Anchored operations: the screen point (x, y) keeps its map point.
  void SetZoomerWithAnchor(float zoom, float x, float y);
  void SetHeadingWithAnchor(float angle, float x, float y);
  void SetMapCenterWithAnchor(double x, double y, double z, float anchorX, float anchorY);
  // (pivotX, pivotY): fractions of the viewport.
  void moveLonlatToViewPivot(double longitude, double latitude, float pivotX, float pivotY);

  // Perspective coefficient of a point between the near and far distances
  // (metres).
  float GetForeshorteningCoef(const float point[3], float farCoef, float nearCoef, float farDistance,
                              float nearDistance, float adjust) const;
  bool findCrossingEdge(const MapPosturePoint& point, const MapPosturePoint* points, int32_t count,
                        MapPosturePoint& edgeStart, MapPosturePoint& edgeEnd, bool inWorld) const;

 private:
  MapPostureState& m_state;
  const MapPostureQueries& m_queries;
  const MapPostureProjection& m_projection;
  const MapPostureMovableArea& m_area;
  MapPostureControls& m_controls;
};

}  // namespace veld
