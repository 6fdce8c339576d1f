/*
 * Answers read-only questions about a posture by asking the shared state for the current camera
 * control on every call and copying values out of its parameter record, view bounds or render
 * camera. No camera pointer is cached, so a switch of the control shows up in the next call.
 * Without a camera, a method returns a fixed fallback, or false with the outputs untouched, so
 * callers must test the bool results before using them. Although the methods are const,
 * freshMapBound and the two projection matrix read-outs update the camera before they read it.
 */
#include "map_modules/framework/posture/map_posture_queries.h"

#include <math.h>

#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/posture/map_posture_state.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"

namespace veld {

namespace {

// Copies the 16 elements in stored order, with no transposition, so the caller gets the layout of
// Matrix4x4f.
void PostureQueriesCopyMatrix(const vitrel::Matrix4x4f& m, float out[16]) {
  for (int32_t i = 0; i < 16; ++i) out[i] = m.m[i];
}

// Indices 0, 5, 10 and 15 are the diagonal, so the result is the same in row-major and
// column-major layout.
void PostureQueriesIdentity(float out[16]) {
  for (int32_t i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

}  // namespace

// The fallback of 20, like the 3 of getMinZoomLevel, equals the default in MapPostureValues; keep
// the two in step.
float MapPostureQueries::getMaxZoomLevel() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr ? static_cast<float>(camera->param().maxZoomLevel) : 20.0f;
}

float MapPostureQueries::getMinZoomLevel() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr ? static_cast<float>(camera->param().minZoomLevel) : 3.0f;
}

// This is the size of the viewport, not of the window; getWindowSize reads the window's own
// fields.
void MapPostureQueries::getScreenSize(float& width, float& height) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) {
    width = 0.0f;
    height = 0.0f;
    return;
  }
  width = camera->param().viewport.width;
  height = camera->param().viewport.height;
}

void MapPostureQueries::getViewport(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) {
    left = top = width = height = 0;
    return;
  }
  const CamViewport& vp = camera->param().viewport;
  left = vp.left;
  top = vp.top;
  width = vp.width;
  height = vp.height;
}

void MapPostureQueries::getWindowSize(int32_t& width, int32_t& height) const {
  CZvMapCameraControl* camera = m_state.camera();
  width = camera != nullptr ? camera->param().windowWidth : 0;
  height = camera != nullptr ? camera->param().windowHeight : 0;
}

// Reads the bound kept for the screen type of the stored adapter record. No refresh happens here,
// so a centre or zoom set just before may not show yet; freshMapBound covers that case.
bool MapPostureQueries::getMapBound(double& x, double& y, double& width, double& height, bool inWorld) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return false;
  const CamWorldRect& bound = camera->viewBounds().getViewBound(m_state.screenAdapter.screenType);
  // World output keeps the bound's own orientation: the origin is left / top and the size is a
  // plain difference, with no reordering of the edges.
  if (inWorld) {
    x = bound.left;
    y = bound.top;
    width = bound.right - bound.left;
    height = bound.bottom - bound.top;
    return true;
  }
  // Two opposite corners are converted, then reordered so that the origin is the smaller longitude
  // and latitude. Corners (116, 40) and (117, 39) give x 116, y 39, width 1 and height 1, so y is
  // the lower latitude here, not the top edge.
  double lon1 = 0.0, lat1 = 0.0, lon2 = 0.0, lat2 = 0.0;
  veld::Pixel20ToLonLat(bound.left, bound.top, true, lon1, lat1);
  veld::Pixel20ToLonLat(bound.right, bound.bottom, true, lon2, lat2);
  x = fmin(lon1, lon2);
  y = fmin(lat1, lat2);
  width = fabs(lon2 - lon1);
  height = fabs(lat2 - lat1);
  return true;
}

// Changes the camera despite being const, as the refresh runs on the live control. A missing
// camera has to be caught here, before the refresh dereferences it.
bool MapPostureQueries::freshMapBound(double& x, double& y, double& width, double& height) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return false;
  // The bound is derived by the camera's refresh: bring it up to date with
  // the centre and zoom set since the last frame.
  camera->refresh();
  return getMapBound(x, y, width, height, true);
}

// The centre is the camera's target point in world coordinates, not the middle of the visible
// bound.
bool MapPostureQueries::getMapCenter(double& x, double& y, double& z) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return false;
  const vitrel::Vector3d target = camera->getTarget();
  x = target.x;
  y = target.y;
  z = target.z;
  return true;
}

// Converts the same target that getMapCenter returns; the third component of the conversion is
// handed out as the height.
bool MapPostureQueries::getMapCenterLonLat(double& longitude, double& latitude, double& height) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return false;
  const vitrel::Vector3d target = camera->getTarget();
  const vitrel::Vector3d geo = CamWorldToLonLat(target);
  longitude = geo.x;
  latitude = geo.y;
  height = geo.z;
  return true;
}

// The centre is stored as fractions of the viewport, with ny counted from the opposite edge to the
// returned y. With nx 0.5, ny 0.25 and a viewport of 1000 by 800 the result is (500, 600). The
// viewport's left and top are not added, so the point is relative to the viewport.
void MapPostureQueries::getProjectionCenter(float& x, float& y) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) {
    x = 0.0f;
    y = 0.0f;
    return;
  }
  const float nx = camera->param().nx;
  const float ny = camera->param().ny;
  x = nx * camera->param().viewport.width;
  y = (1.0f - ny) * camera->param().viewport.height;
}

// The same point as fractions, with y flipped in the same way; without a camera it is the middle,
// where getProjectionCenter gives (0, 0).
void MapPostureQueries::getProjectionCenterPercent(float& x, float& y) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) {
    x = 0.5f;
    y = 0.5f;
    return;
  }
  const float nx = camera->param().nx;
  const float ny = camera->param().ny;
  x = nx;
  y = 1.0f - ny;
}

// A result of -1 means that there is no camera; the scale, pitch, roll and sky height read-outs
// below use the same marker.
float MapPostureQueries::getZoomLevel() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr ? camera->param().zoomLevel : -1.0f;
}

float MapPostureQueries::getCameraZoomScale() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr ? camera->param().logicalZoomScale : -1.0f;
}

float MapPostureQueries::getPitchAngle() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr ? camera->param().pitch : -1.0f;
}

float MapPostureQueries::getRollAngle() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr ? camera->param().rollAngle : -1.0f;
}

float MapPostureQueries::getSkyHeight() const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return -1.0f;
  const float window = camera->param().winSkyHeight;
  // A window value of 0 or more wins, so 0 is a real setting. With -1 in the window field and 120
  // computed, the result is 120.
  return window >= 0.0f ? window : camera->param().computedSkyHeight;
}

// The 1.0 covers only a missing camera. With a camera but no state machine, readFloat returns 0,
// which matters to a caller that divides by the scale.
float MapPostureQueries::getScreenLogicalScale() const {
  if (m_state.camera() == nullptr) return 1.0f;
  return m_state.readFloat(vitrel::kFloatStateViewDpi);
}

// Needs the render camera as well as the control, and gives the identity if either is missing. No
// update is requested before this read.
void MapPostureQueries::getViewMatrix(float out[16]) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr || camera->getRenderCamera() == nullptr) {
    PostureQueriesIdentity(out);
    return;
  }
  PostureQueriesCopyMatrix(camera->getRenderCamera()->GetViewMatrix(), out);
}

void MapPostureQueries::getProjectionMatrix(float out[16]) const {
  CZvMapCameraControl* camera = m_state.camera();
  maco::MapCoreCamera* render = camera != nullptr ? camera->getRenderCamera() : nullptr;
  if (render == nullptr) {
    PostureQueriesIdentity(out);
    return;
  }
  // The update must precede the read, so that the copy is taken from the updated projection.
  render->UpdateProjection();
  PostureQueriesCopyMatrix(render->GetProjectionMatrix(), out);
}

void MapPostureQueries::getViewProjectionMatrix(float out[16]) const {
  CZvMapCameraControl* camera = m_state.camera();
  maco::MapCoreCamera* render = camera != nullptr ? camera->getRenderCamera() : nullptr;
  if (render == nullptr) {
    PostureQueriesIdentity(out);
    return;
  }
  // The combined matrix depends on both view and projection, so the full update is requested
  // rather than the projection alone.
  render->UpdateMatrices();
  PostureQueriesCopyMatrix(render->GetViewProjMatrix(), out);
}

float MapPostureQueries::getPixelUnit() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr ? camera->param().pixelUnit : 0.0f;
}

// Needs no camera check, as the value lives in the state machine; it is 0 when none can be
// reached.
float MapPostureQueries::getGlobalZoomScale() const { return m_state.readFloat(vitrel::kFloatStateGlobalZoomScale); }

// The pixel count is cut toward zero before scaling: 2.9 pixels at a unit of 0.5 give 1.0, not
// 1.45. NaN and infinity are turned away first because converting them to an integer is undefined.
float MapPostureQueries::getPixelUnitLength(float pixels) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr || !isfinite(pixels)) return 0.0f;
  return static_cast<float>(static_cast<int32_t>(pixels)) * camera->param().pixelUnit;
}

// Like getPixelUnitLength, but with the scale of one screen row. Here -1 means no camera and 0
// means non-finite input, so the two cases can be told apart.
float MapPostureQueries::getPixelUnitLengthAtRow(float pixels, float row) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return -1.0f;
  if (!isfinite(pixels) || !isfinite(row)) return 0.0f;
  return static_cast<float>(static_cast<int32_t>(pixels) * camera->getUnitsPerPixelAtRow(row));
}

double MapPostureQueries::getCameraDistance() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr ? camera->param().cameraDistance : 0.0;
}

// Evaluated by the camera for its present zoom level, so the result can change with zoom; the same
// goes for getMaxPitchAtCurrentZoom.
float MapPostureQueries::getFieldOfViewAtCurrentZoom() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr ? camera->getFieldOfViewAtLevel(camera->param().zoomLevel) : 0.0f;
}

float MapPostureQueries::getMaxPitchAtCurrentZoom() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr ? camera->getMaxPitchAtLevel(camera->param().zoomLevel) : 0.0f;
}

// The null test must stay on the left, since && then skips the parameter read; no camera counts as
// no overshoot.
bool MapPostureQueries::getTiltOvershoot() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr && camera->param().tiltOvershoot;
}

float MapPostureQueries::getHeightThreshold() const {
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr ? camera->param().heightThreshold : 0.0f;
}

}  // namespace veld
