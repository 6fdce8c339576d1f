// The coordinate conversions of a map posture: screen points to world
// (level-20) and geographic coordinates and back, through the current
// camera control (the globe camera through its earth-centred space), and
// the camera's earth-centred centre and up vector.
#pragma once

#include <stdint.h>

namespace veld {

struct MapPostureState;

class MapPostureProjection {
 public:
  explicit MapPostureProjection(const MapPostureState& state) : m_state(state) {}
  MapPostureProjection(const MapPostureProjection&) = delete;
  MapPostureProjection& operator=(const MapPostureProjection&) = delete;

  bool screenToP20(double sx, double sy, double& x, double& y) const;
  bool screenToLonLat(double sx, double sy, double& longitude, double& latitude) const;
  bool p20ToScreen3D(double x, double y, double z, float& sx, float& sy) const;
  bool p20ToScreen(double x, double y, bool isGeographic, float& sx, float& sy) const;
  bool lonLatToScreen(double longitude, double latitude, double height, float& sx, float& sy) const;
  // A point of the current camera's world space (earth-centred on the
  // globe) to the screen.
  bool worldToScreen(double x, double y, double z, float& sx, float& sy) const;
  void lonLatToP20(double longitude, double latitude, double& x, double& y) const;
  // World to longitude / latitude; `wrap` wraps the longitude.
  void setCameraOption(double x, double y, double& longitude, double& latitude, bool wrap) const;
  // World point to the earth-centred point with height `height`; true.
  bool p20ToSphere(double x, double y, double height, double out[3]) const;
  bool getCameraEcef(double out[3]) const;
  // The camera routine behind the hook has no effect in the map and globe
  // controls: only a geographic point is converted.
  void cameraPointHook(double x, double y, bool geographic, int32_t a, int32_t b) const;
  // The render camera's up vector; (0, 1, 0) without camera.
  void getCameraUpVector(float out[3]) const;

 private:
  const MapPostureState& m_state;
};

}  // namespace veld
