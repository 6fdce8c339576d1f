// The requests that change a map posture's camera: centre, zoom and its
// limits, rotation, pitch, projection centre, sky height, viewport and the
// map zoom scale. Each request is validated (rejected input leaves a
// posture note or is dropped), passes the posture-level rules (movable
// area, screen adapter, pitch auto-fit, zoom-scale limit) and then reaches
// the current camera control.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/i_map_posture.h"

namespace veld {

struct MapPostureState;
class MapPostureMovableArea;

class MapPostureControls {
 public:
  MapPostureControls(MapPostureState& state, const MapPostureMovableArea& area) : m_state(state), m_area(area) {}
  MapPostureControls(const MapPostureControls&) = delete;
  MapPostureControls& operator=(const MapPostureControls&) = delete;

  void setMapCenter(double x, double y, double z);
  void setMapCenterByLonLat(double longitude, double latitude, double height);
  void setZoomLevel(float level);
  // Fits the pitch to the new zoom after a zoom change (auto-fit rule).
  void fitPitchAfterZoom(float oldPitch, float previousZoom, bool pitchAutoFit);
  void setMaxZoomLevel(float level);
  void setMinZoomLevel(float level);
  void setMaxMinZoomLevel(float maxLevel, float minLevel);
  void setRollAngle(float angle);
  void setPitchAngle(float angle);
  // The angle in map states 0, 22 and 39, else 0.
  void setPitchAngleByState(float angle);
  void setProjectionCenter(float x, float y);
  void setProjectionCenterPercent(float x, float y);
  bool setSkyHeight(float height);
  void setMapViewport(const MapPostureViewport& viewport, int32_t windowWidth, int32_t windowHeight, float scale);
  void setChangedSize(int32_t width, int32_t height, float logicalScale);
  void setScreenSize(float width, float height);
  void setTiltOvershoot(bool on);
  void recalculate();

  void setMapZoomScale(float scale);
  void setMapZoomScaleInner(float scale);
  // The largest map zoom scale at which the window spans at most 85 % of the
  // world at zoom level 3.
  float JudgeZoomScale();
  // The movable area the requests keep to; its rules also serve the posture
  // facet, which clamps a request before it posts it.
  const MapPostureMovableArea& movableArea() const { return m_area; }

 private:
  // Re-clamps the zoom and the previous zoom into the zoom limits.
  void reclampZoom();

  MapPostureState& m_state;
  const MapPostureMovableArea& m_area;
};

}  // namespace veld
