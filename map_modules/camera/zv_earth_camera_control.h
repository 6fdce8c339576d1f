// The globe camera control: shows the map on a sphere of the earth's radius.
// The render camera orbits the earth-centred centre looking straight down;
// the far plane reaches past the horizon so that the whole globe is drawn;
// the frustum planes and the horizon circle serve the visibility tests of
// tiles on the globe.
#pragma once

#include <stdint.h>

#include "map_modules/camera/zv_map_camera_control.h"

class CZvEarthCameraControl : public CZvMapCameraControl {
 public:
  CZvEarthCameraControl();
  ~CZvEarthCameraControl() override;

  void Update(CameraControlParam& param) override;
  void copyFrom(const CZvMapCameraControl& other) override;
  // Field of view only: no pitch clamp, no high-pitch mode.
  void applyZoomLimits() override;
  void updateDistance() override;
  void updateFarPoint() override {}
  void updateMatrices(bool withFar) override;
  void updateViewBounds(float skyRow) override;
  float getPixelsPerUnit() const override;
  float getMaxPitchAtLevel(float level) override;
  void setNearFar(double far) override;
  void setCenter(const vitrel::Vector3d& point, float zoom) override;
  void setPitch(float angle) override;
  vitrel::Vector3d zoomAroundScreenPoint(const vitrel::Vector3d& centre, float level, float ax, float ay) override;
  vitrel::Vector3d rotateAroundScreenPoint(const vitrel::Vector3d& centre, float angle, float ax, float ay) override;
  // Union of the visible level-3 tiles around the centre.
  CamWorldRect getBoundOfScreenRect(const CamScreenRect& rect, CamCorners* corners) override;
  void reapplyCenter() override;
  // Latitude limited by kFloatStateGlobeLatLimit when it is set.
  void setTarget(double x, double y, double z) override;
  vitrel::Vector3d getTarget() const override { return m_param.center; }
  double getUnitsPerPixelAtRow(float row) override;
  // Ray against the sphere, then against the horizon plane.
  bool screenToWorld(float sx, float sy, vitrel::Vector3d& out) override;
  bool worldToScreen(const vitrel::Vector3d& world, vitrel::Vector3f& out) override;
  // Mode 1: inside or intersecting; mode 0: inside only. Box in
  // earth-centred coordinates relative to the centre.
  bool boxInView(int32_t mode, const vitrel::Vector3d& boxMin, const vitrel::Vector3d& boxMax) const override;

  // Projection with the ordinary far plane, saved before the far plane is
  // pushed past the globe.
  const vitrel::Matrix4x4f& getSavedProjection() const { return m_savedProjection; }
  // Horizon: radius over distance from the centre, circle radius, distance
  // of the circle's plane from the eye along the axis.
  double getHorizonRatio() const { return m_horizonRatio; }
  double getHorizonRadius() const { return m_horizonRadius; }
  double getHorizonPlaneDistance() const { return m_horizonPlaneDistance; }

 protected:
  CZvMapCameraControl* createSameKind() const override;

 private:
  // The earth-centred position of a world point relative to the camera's
  // local origin (the earth-centred centre).
  void buildFrustum();
  bool rayToGlobe(const vitrel::Vector3d& origin, const vitrel::Vector3d& dir, vitrel::Vector3d& hit) const;

  vitrel::Matrix4x4f m_savedProjection;
  double m_horizonRatio = 0.0;
  double m_horizonRadius = 0.0;
  double m_horizonPlaneDistance = 0.0;
  // Horizon plane (normal, d) in coordinates relative to the local origin.
  double m_horizonPlane[4] = {0.0, 0.0, 0.0, 0.0};
  // Frustum planes relative to the local origin, inside when >= 0, and the
  // corner code (bit 0 x, 1 y, 2 z: take the maximum).
  double m_planes[6][4] = {};
  uint8_t m_planeCorner[6] = {};
  vitrel::Vector3d m_frustumMin{0, 0, 0};
  vitrel::Vector3d m_frustumMax{0, 0, 0};
};
