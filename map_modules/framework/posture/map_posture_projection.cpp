/*
 * Converts points between screen, world, longitude and latitude, and earth-centred space. Screen
 * conversions need the camera from m_state and return false without it, while the conversions
 * between world and degrees have a second path for that case. Longer routes are chained from short
 * ones: lonLatToP20 feeds p20ToScreen3D on the way to the screen, and screenToP20 feeds
 * setCameraOption on the way back.
 */
#include "map_modules/framework/posture/map_posture_projection.h"

#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/posture/map_posture_state.h"
#include "qtk/geo_converter.h"

namespace veld {

bool MapPostureProjection::screenToP20(double sx, double sy, double& x, double& y) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr || !PostureFinite(sx) || !PostureFinite(sy)) return false;
  vitrel::Vector3d world;
  // The outputs are written after this last check, so on false the caller's x and y keep their old
  // values.
  if (!camera->screenToWorld(static_cast<float>(sx), static_cast<float>(sy), world)) return false;
  x = world.x;
  y = world.y;
  return true;
}

bool MapPostureProjection::screenToLonLat(double sx, double sy, double& longitude, double& latitude) const {
  double x = 0.0, y = 0.0;
  if (!screenToP20(sx, sy, x, y)) return false;
  // Despite its name, setCameraOption changes no camera: it is the counterpart of lonLatToP20 and
  // fills longitude and latitude.
  setCameraOption(x, y, longitude, latitude, true);
  return true;
}

bool MapPostureProjection::p20ToScreen3D(double x, double y, double z, float& sx, float& sy) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr || !PostureFinite(x) || !PostureFinite(y) || !PostureFinite(z)) return false;
  vitrel::Vector3f screen;
  if (!camera->worldToScreen(vitrel::Vector3d(x, y, z), screen)) return false;
  sx = screen.x;
  sy = screen.y;
  return true;
}

bool MapPostureProjection::p20ToScreen(double x, double y, bool isGeographic, float& sx, float& sy) const {
  // Both paths place the point at height 0. With isGeographic set, x is the longitude and y the
  // latitude.
  if (!isGeographic) return p20ToScreen3D(x, y, 0.0, sx, sy);
  double wx = 0.0, wy = 0.0;
  lonLatToP20(x, y, wx, wy);
  return p20ToScreen3D(wx, wy, 0.0, sx, sy);
}

bool MapPostureProjection::lonLatToScreen(double longitude, double latitude, double height, float& sx,
                                          float& sy) const {
  double x = 0.0, y = 0.0;
  lonLatToP20(longitude, latitude, x, y);
  return p20ToScreen3D(x, y, height, sx, sy);
}

bool MapPostureProjection::worldToScreen(double x, double y, double z, float& sx, float& sy) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return false;
  // The globe's own space is earth-centred; the controls take world points.
  vitrel::Vector3d point(x, y, z);
  // A globe point goes from earth-centred space to longitude, latitude and height, and from there
  // to a world point. With other camera types the input is passed on as it is.
  if (m_state.getCurrentCameraType() == kCameraSwitchGlobe) {
    point = CamLonLatToWorld(CamEcefToLonLat(point));
  }
  vitrel::Vector3f screen;
  if (!camera->worldToScreen(point, screen)) return false;
  sx = screen.x;
  sy = screen.y;
  return true;
}

void MapPostureProjection::lonLatToP20(double longitude, double latitude, double& x, double& y) const {
  CZvMapCameraControl* camera = m_state.camera();
  // The camera's presence picks the converter; its position plays no part in the result.
  if (camera != nullptr) {
    veld::LonLatToPixel20(longitude, latitude, x, y);
    return;
  }
  const vitrel::Vector3d world = CamLonLatToWorld(vitrel::Vector3d(longitude, latitude, 0.0));
  x = world.x;
  y = world.y;
}

void MapPostureProjection::setCameraOption(double x, double y, double& longitude, double& latitude, bool wrap) const {
  CZvMapCameraControl* camera = m_state.camera();
  // wrap has an effect when there is a camera. Without one, the fallback below runs whatever wrap
  // says.
  if (camera != nullptr && wrap) {
    veld::Pixel20ToLonLat(x, y, true, longitude, latitude);
    return;
  }
  const vitrel::Vector3d geo = CamWorldToLonLat(vitrel::Vector3d(x, y, 0.0));
  longitude = geo.x;
  latitude = geo.y;
}

bool MapPostureProjection::p20ToSphere(double x, double y, double height, double out[3]) const {
  double lon = 0.0, lat = 0.0;
  // The height takes no part in this step and joins at the earth-centred one. Neither step needs a
  // camera, so the method has no failing case.
  setCameraOption(x, y, lon, lat, true);
  const vitrel::Vector3d ecef = CamLonLatToEcef(vitrel::Vector3d(lon, lat, height));
  out[0] = ecef.x;
  out[1] = ecef.y;
  out[2] = ecef.z;
  return true;
}

void MapPostureProjection::cameraPointHook(double x, double y, bool geographic, int32_t /*a*/, int32_t /*b*/) const {
  if (geographic) {
    double wx = 0.0, wy = 0.0;
    lonLatToP20(x, y, wx, wy);
  }
}

bool MapPostureProjection::getCameraEcef(double out[3]) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return false;
  const vitrel::Vector3d& ecef = camera->param().centerEcef;
  out[0] = ecef.x;
  out[1] = ecef.y;
  out[2] = ecef.z;
  return true;
}

void MapPostureProjection::getCameraUpVector(float out[3]) const {
  CZvMapCameraControl* camera = m_state.camera();
  // Either the camera or its render camera can be missing. Both cases lead to the default (0, 1,
  // 0), so out is filled on every path.
  maco::MapCoreCamera* render = camera != nullptr ? camera->getRenderCamera() : nullptr;
  if (render == nullptr) {
    out[0] = 0.0f;
    out[1] = 1.0f;
    out[2] = 0.0f;
    return;
  }
  const vitrel::Vector3f& up = render->GetUp();
  out[0] = up.x;
  out[1] = up.y;
  out[2] = up.z;
}

}  // namespace veld
