// The screen side of CZvMapCameraControl (CamScreenSpace,
// zv_camera_screen_space.h), read off the control they work on; the class is
// declared below the control, its body built on it.
#include <math.h>
#include <string.h>

#include "map_modules/camera/zv_camera_level_tables.h"
#include "map_modules/camera/zv_camera_screen_space.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/state_machine.h"

namespace {

// Pi / 180. The param keeps the field of view in degrees, the camera takes it in radians.
constexpr double kScreenSpaceDegToRad = 0.017453292519943295;

}  // namespace

// One-way copy from the param to the camera; nothing is read back. A field changed in the param
// alone does not reach the camera through this class until this runs again. The window sizes are
// left out, since setWindowSize hands those over itself.
void CamScreenSpace::pushScreenToCamera(const CameraControlParam& param, maco::MapCoreCamera& camera) {
  vitrel::CameraViewport vp;
  vp.x = param.viewport.left;
  vp.y = param.viewport.top;
  vp.width = param.viewport.width;
  vp.height = param.viewport.height;
  camera.SetViewport(vp);
  vitrel::CameraViewport svp;
  svp.x = param.scaledViewport.left;
  svp.y = param.scaledViewport.top;
  svp.width = param.scaledViewport.width;
  svp.height = param.scaledViewport.height;
  camera.SetSecondViewport(svp);
  camera.SetFieldOfView(static_cast<float>(param.fieldOfView * kScreenSpaceDegToRad));
  camera.SetAspect(param.aspectRatio);
  camera.SetLogicalZoomScale(param.logicalZoomScale);
  camera.SetZoomLevel(param.zoomLevel);
}

void CamScreenSpace::setWindowSize(CZvMapCameraControl& control, int32_t width, int32_t height, float scale) {
  CameraControlParam& param = control.mutableParam();
  param.windowWidth = width;
  param.windowHeight = height;
  double sw = width * static_cast<double>(scale);
  double sh = height * static_cast<double>(scale);
  // The range test comes before the cast because converting a double that does not fit uint32_t is
  // undefined. Zero, negative, NaN and too large products are stored as 0; a width of 1080 at
  // scale 1.5 gives 1620.
  param.scaledWindowWidth = sw > 0.0 && sw < 4294967295.0 ? static_cast<uint32_t>(sw) : 0;
  param.scaledWindowHeight = sh > 0.0 && sh < 4294967295.0 ? static_cast<uint32_t>(sh) : 0;
  maco::MapCoreCamera* cam = control.getRenderCamera();
  cam->SetWindowSize(width, height);
  cam->SetScaledWindowSize(param.scaledWindowWidth, param.scaledWindowHeight);
}

// The unscaled viewport starts at 0, 0 whatever left and top are; the two only move the scaled
// one.
void CamScreenSpace::setViewport(CZvMapCameraControl& control, int32_t left, int32_t top, int32_t width, int32_t height,
                                 float scale) {
  CameraControlParam& param = control.mutableParam();
  CamViewport& vp = param.viewport;
  vp.left = 0;
  vp.top = 0;
  // Widths and heights of 1 or less are stored as 1, so that later divisions by the viewport size
  // have a divisor.
  vp.width = width < 2 ? 1 : CamToInt16(width);
  vp.height = height < 2 ? 1 : CamToInt16(height);
  CamViewport& svp = param.scaledViewport;
  svp.left = CamToInt16(left * static_cast<double>(scale));
  svp.top = CamToInt16(top * static_cast<double>(scale));
  // A small scale can bring the product down to 0, hence the second floor of 1 after scaling.
  int16_t sw = CamToInt16(width * static_cast<double>(scale));
  int16_t sh = CamToInt16(height * static_cast<double>(scale));
  svp.width = sw <= 0 ? 1 : sw;
  svp.height = sh <= 0 ? 1 : sh;
  // The ground starts out as the whole viewport. CamViewBounds::update cuts it again once there is
  // a sky row.
  param.groundViewport = vp;
  pushScreenToCamera(param, *control.getRenderCamera());
}

// Reads the camera's own viewport, so it shows what was last pushed, not a param changed since.
// Right and bottom are left + width and top + height, one past the last pixel.
CamWorldRect CamScreenSpace::GetViewportRect(const maco::MapCoreCamera& camera) {
  const vitrel::CameraViewport& vp = camera.GetViewport();
  CamWorldRect r;
  r.left = vp.x;
  r.top = vp.y;
  r.right = vp.x + vp.width;
  r.bottom = vp.y + vp.height;
  return r;
}

// Casts both ends of the row onto the ground at height 0 and divides their distance by the
// viewport width: ends 2160 units apart over 1080 pixels give 2 units per pixel.
double CamScreenSpace::getUnitsPerPixelAtRow(CZvMapCameraControl& control, const CamLevelTables& tables, float row) {
  const CameraControlParam& param = control.param();
  maco::MapCoreCamera* cam = control.getRenderCamera();
  const CamViewport& vp = param.viewport;
  vitrel::Vector3d a;
  vitrel::Vector3d b;
  // The table value stands in when there is no width to divide by or when one end of the row
  // misses the ground, as a row above the horizon does.
  double fallback = tables.unitsPerPixelAt(cam->GetZoomLevel(), param.logicalZoomScale, param.zoomLevel);
  if (vp.width <= 0) return fallback;
  if (!cam->ScreenToGround(vp.left, row, 0.0, a) ||
      !cam->ScreenToGround(static_cast<float>(vp.left + vp.width), row, 0.0, b)) {
    return fallback;
  }
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  return sqrt(dx * dx + dy * dy) / vp.width;
}

bool CamScreenSpace::getValue1ScreenRect(CZvMapCameraControl& control, const CamLevelTables& tables, float out[4]) {
  // Cleared first, so a caller that ignores a false return reads zeros.
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  vitrel::StateMachine* sm = tables.stateMachine();
  if (sm == nullptr) return false;
  const vitrel::Value& value = sm->GetValue(vitrel::kValueStateScreenPoints);
  const uint8_t* data = static_cast<const uint8_t*>(value.Data());
  // The value has to be exactly four doubles, 32 bytes; another size is refused before anything is
  // copied.
  if (value.IsEmpty() || data == nullptr || value.GetSize() != 4 * sizeof(double)) return false;
  double p[4];
  // Copied rather than cast, because a byte pointer need not be aligned for double.
  memcpy(p, data, sizeof p);
  maco::MapCoreCamera* cam = control.getRenderCamera();
  vitrel::Vector2f a = cam->WorldToScreenDelta(vitrel::Vector3d(p[0], p[1], 0.0));
  vitrel::Vector2f b = cam->WorldToScreenDelta(vitrel::Vector3d(p[2], p[3], 0.0));
  // The two converted points are stored in the order they came; they are not sorted into a
  // left-top and a right-bottom corner.
  out[0] = a.x;
  out[1] = a.y;
  out[2] = b.x;
  out[3] = b.y;
  return true;
}
