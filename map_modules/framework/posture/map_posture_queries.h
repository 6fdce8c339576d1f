// The read-outs of a map posture: zoom and its limits, viewport, window and
// screen sizes, the visible map bound, centre, projection centre, angles,
// sky height, scales, matrices and the camera's per-zoom values, each with
// the documented default when the posture has no camera.
#pragma once

#include <stdint.h>

namespace veld {

struct MapPostureState;

class MapPostureQueries {
 public:
  explicit MapPostureQueries(const MapPostureState& state) : m_state(state) {}
  MapPostureQueries(const MapPostureQueries&) = delete;
  MapPostureQueries& operator=(const MapPostureQueries&) = delete;

  float getMaxZoomLevel() const;
  float getMinZoomLevel() const;
  void getScreenSize(float& width, float& height) const;
  void getViewport(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const;
  void getWindowSize(int32_t& width, int32_t& height) const;
  // Visible map as origin and size; world coordinates when `inWorld`, else
  // longitude / latitude.
  bool getMapBound(double& x, double& y, double& width, double& height, bool inWorld) const;
  // The visible bound in world coordinates after a camera refresh.
  bool freshMapBound(double& x, double& y, double& width, double& height) const;
  bool getMapCenter(double& x, double& y, double& z) const;
  bool getMapCenterLonLat(double& longitude, double& latitude, double& height) const;
  void getProjectionCenter(float& x, float& y) const;
  void getProjectionCenterPercent(float& x, float& y) const;
  float getZoomLevel() const;
  float getCameraZoomScale() const;
  float getPitchAngle() const;
  float getRollAngle() const;
  float getSkyHeight() const;
  float getScreenLogicalScale() const;
  void getViewMatrix(float out[16]) const;
  void getProjectionMatrix(float out[16]) const;
  void getViewProjectionMatrix(float out[16]) const;
  float getPixelUnit() const;
  float getGlobalZoomScale() const;
  float getPixelUnitLength(float pixels) const;
  float getPixelUnitLengthAtRow(float pixels, float row) const;
  double getCameraDistance() const;
  float getFieldOfViewAtCurrentZoom() const;
  float getMaxPitchAtCurrentZoom() const;
  bool getTiltOvershoot() const;
  float getHeightThreshold() const;

 private:
  const MapPostureState& m_state;
};

}  // namespace veld
