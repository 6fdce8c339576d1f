// The per-frame derivation of CZvMapCameraControl (CamPoseSteps,
// zv_camera_pose_steps.h), read off the control they work on; the class is
// declared below the control, its body built on it.
#include <math.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_camera_geo.h"
#include "map_modules/camera/zv_camera_level_tables.h"
#include "map_modules/camera/zv_camera_pitch_limits.h"
#include "map_modules/camera/zv_camera_pose_steps.h"
#include "map_modules/camera/zv_camera_view_matrices.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/state_machine.h"

namespace {

constexpr double kPoseStepsDegToRad = 0.017453292519943295;
constexpr double kPoseStepsHalfWorldY = 134217727.5;
// Far plane and horizon of a camera below the high-pitch threshold, in
// camera distances. A steep camera never sees less far than that.
constexpr double kPoseStepsFlatFarFactor = 4.0;
// Below this sine of the pitch the ground ahead does not deepen the view.
constexpr double kPoseStepsMinPitchSine = 1e-6;

// The horizontal unit direction from the camera's eye to its target
// (unnormalised when the camera looks straight down).
vitrel::Vector3d PoseStepsViewDirectionOnGround(const maco::MapCoreCamera& cam) {
  const vitrel::Vector3d& e = cam.GetEyeWorld();
  const vitrel::Vector3d& t = cam.GetTargetPoint();
  double dx = t.x - e.x;
  double dy = t.y - e.y;
  double len = sqrt(dx * dx + dy * dy);
  if (len > 1e-8) {
    dx /= len;
    dy /= len;
  }
  return vitrel::Vector3d(dx, dy, 0.0);
}

// The far point of the live view: the table's far point, moved ahead to
// where a flat camera's far plane meets the ground when it falls short of
// that. The sky row, the far plane and the ground viewport follow it.
vitrel::Vector3d PoseStepsVisibleFarPoint(CZvMapCameraControl& control) {
  vitrel::Vector3d p = control.computeFarPoint();
  const CameraControlParam& param = control.param();
  // A steep camera puts the bottom screen edge so far behind the target that
  // a short far value would leave the far point, and with it the sky row,
  // the far plane and the ground viewport, behind the target: the view would
  // be a sliver at the bottom of the screen. The live view reaches at least
  // where the far plane of a flat camera meets the ground: a ground point d
  // ahead of the target is cameraDistance + d * sin(pitch) deep in the view.
  double s = sin(param.pitch * kPoseStepsDegToRad);
  if (!(s > kPoseStepsMinPitchSine)) return p;
  const maco::MapCoreCamera& cam = *control.getRenderCamera();
  const vitrel::Vector3d& t = cam.GetTargetPoint();
  const vitrel::Vector3d dir = PoseStepsViewDirectionOnGround(cam);
  double ahead = (p.x - t.x) * dir.x + (p.y - t.y) * dir.y;
  double least = (kPoseStepsFlatFarFactor - 1.0) * param.cameraDistance / s;
  if (ahead >= least) return p;
  return vitrel::Vector3d(t.x + dir.x * least, t.y + dir.y * least, p.z);
}

}  // namespace

void CamPoseSteps::recalculate(CZvMapCameraControl& control) {
  const CameraControlParam& param = control.param();
  control.applyZoomLimits();
  control.updateDistance();
  control.updateFarPoint();
  control.updateMatrices(param.highPitch);
  control.updateSky();
  control.updateViewBounds(param.computedSkyHeight);
  control.getRenderCamera()->UpdateDerived(param.heightThreshold);
}

void CamPoseSteps::refresh(CZvMapCameraControl& control) {
  const CameraControlParam& param = control.param();
  control.setCenter(param.center, param.zoomLevel);
  control.updateDistance();
  control.updateMatrices(false);
  control.updateViewBounds(param.computedSkyHeight);
}

void CamPoseSteps::applyZoomLimits(CZvMapCameraControl& control) {
  CameraControlParam& param = control.mutableParam();
  maco::MapCoreCamera* cam = control.getRenderCamera();
  param.skyVisible = false;
  float threshold = CamPitchLimits::threshold(param.ny);
  float a = param.dynamicScale ? 7.0f : 15.5f;
  float camZoom = cam->GetZoomLevel();
  param.highPitch = param.pitch > threshold && camZoom > a;
  updateFieldOfView(control);
  float m = control.getMaxPitchAtLevel(camZoom);
  if (param.pitch > m) param.pitch = m;
}

void CamPoseSteps::updateFieldOfView(CZvMapCameraControl& control) {
  CameraControlParam& param = control.mutableParam();
  param.fieldOfView = control.getFieldOfViewAtLevel(param.zoomLevel);
  control.getRenderCamera()->SetFieldOfView(static_cast<float>(param.fieldOfView * kPoseStepsDegToRad));
}

void CamPoseSteps::refreshFieldOfView(CZvMapCameraControl& control) {
  CameraControlParam& param = control.mutableParam();
  maco::MapCoreCamera* cam = control.getRenderCamera();
  param.fieldOfView = control.getFieldOfViewAtLevel(cam->GetZoomLevel());
  cam->SetFieldOfView(static_cast<float>(param.fieldOfView * kPoseStepsDegToRad));
}

void CamPoseSteps::setPreviousZoomLevel(CZvMapCameraControl& control, float level) {
  control.mutableParam().previousZoomLevel = level;
  control.getRenderCamera()->SetPreviousZoomLevel(level);
}

void CamPoseSteps::updateDistance(CZvMapCameraControl& control) {
  CameraControlParam& param = control.mutableParam();
  maco::MapCoreCamera* cam = control.getRenderCamera();
  double half = cam->GetFovy() / 2.0;
  double t = tan(half);
  double focal = (param.viewport.height / 2.0) / (fabs(t) > 1e-12 ? t : 1e-12);
  double ppu = param.pixelsPerUnit > 1e-30f ? param.pixelsPerUnit : 1e-30;
  param.cameraDistance = focal / ppu;
  float d = static_cast<float>(param.cameraDistance);
  cam->SetOrbit(param.rollAngle, param.pitch, 0.0f, -d, d);
}

vitrel::Vector3d CamPoseSteps::computeFarPoint(CZvMapCameraControl& control) {
  const CameraControlParam& param = control.param();
  maco::MapCoreCamera* cam = control.getRenderCamera();
  const vitrel::Vector3d& t = cam->GetTargetPoint();
  const vitrel::Vector3d dir = PoseStepsViewDirectionOnGround(*cam);
  double half = cam->GetFovy() / 2.0;
  double denom = sin(M_PI / 2 + param.pitch * kPoseStepsDegToRad - half);
  // The table's far value counts from the ground under the bottom screen
  // edge, `reach` behind the target.
  double reach = fabs(denom) > 1e-12 ? param.cameraDistance * sin(half) / denom : 0.0;
  double d = control.getFarValueAtLevel(cam->GetZoomLevel()) - reach;
  return vitrel::Vector3d(t.x + dir.x * d, t.y + dir.y * d, t.z);
}

void CamPoseSteps::updateFarPoint(CZvMapCameraControl& control) {
  CameraControlParam& param = control.mutableParam();
  if (!param.highPitch) return;
  param.farPoint = PoseStepsVisibleFarPoint(control);
  vitrel::Vector3d d = param.farPoint - control.getRenderCamera()->GetTargetPoint();
  param.farDistance = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void CamPoseSteps::setNearFar(CZvMapCameraControl& control, double far) {
  CameraControlParam& param = control.mutableParam();
  param.nearPlane = param.cameraDistance * 0.125;
  if (fabs(far) > 1e-8 && param.pitch > CamPitchLimits::threshold(param.ny)) {
    param.farPlane = far;
  } else {
    param.farPlane = param.cameraDistance * kPoseStepsFlatFarFactor;
  }
  maco::MapCoreCamera* cam = control.getRenderCamera();
  cam->SetNear(static_cast<float>(param.nearPlane));
  cam->SetFar(static_cast<float>(param.farPlane));
}

void CamPoseSteps::Update(CZvMapCameraControl& control, CameraControlParam& param) {
  maco::MapCoreCamera* cam = control.getRenderCamera();
  cam->ApplyPoseToView();
  cam->SetProjectionCenter(param.nx, param.ny);
  if (param.forceCentredProjection) {
    cam->SetProjectionCenter(0.5f, 0.5f);
    return;
  }
  float x = param.nx;
  if (param.nakeEyeEnabled && param.nakeEyeState >= 1) {
    float offset = param.nakeEyeState == 1 ? param.nakeEyeLeftOffset : param.nakeEyeRightOffset;
    x = param.nx + offset;
    VELD_LOGI("NakeEye", "[this=%p]isNakeEye:%d,m_NakeEyeState:%d lf %f tf %f", &control, param.nakeEyeEnabled ? 1 : 0,
              param.nakeEyeState, x, param.ny);
  }
  cam->SetProjectionCenter(x, param.ny);
}

void CamPoseSteps::updateMatrices(CZvMapCameraControl& control, CamViewMatrices& matrices, bool withFar) {
  CameraControlParam& param = control.mutableParam();
  maco::MapCoreCamera* cam = control.getRenderCamera();
  double far = 0.0;
  if (withFar) {
    if (param.farFromEye && param.center.z > 0.0) {
      const vitrel::Vector3d& e = cam->GetEyeWorld();
      vitrel::Vector3d dir = cam->GetTargetPoint() - e;
      vitrel::Vector3d::Normalize(dir);
      vitrel::Vector3d p(param.farPoint.x - e.x, param.farPoint.y - e.y, -e.z);
      far = vitrel::Vector3d::Dot(p, dir);
    } else {
      far = param.farDistance * sin(param.pitch * kPoseStepsDegToRad) + param.cameraDistance;
    }
  }
  control.setNearFar(far);
  control.Update(param);
  matrices.capture(*cam);
  double unit = control.getUnitsPerPixelAtRow((1.0f - param.ny) * param.viewport.height);
  param.pixelUnit = static_cast<float>(unit);
  cam->SetPixelUnit(param.pixelUnit);
}

void CamPoseSteps::updateSky(CZvMapCameraControl& control, const CamLevelTables& tables) {
  CameraControlParam& param = control.mutableParam();
  maco::MapCoreCamera* cam = control.getRenderCamera();
  if (param.highPitch) {
    vitrel::Vector3d fp = param.farPoint;
    if (param.farFromEye && fp.z > 0.0) fp.z = 0.0;
    vitrel::Vector3f screen;
    cam->WorldToScreenPoint(fp, screen, true);
    float row = screen.y;
    param.skyPointX = screen.x;
    param.computedSkyHeight = row > 0.0f ? row : 0.0f;
    param.skyVisible = row > 0.0f;
    vitrel::Vector3d d = fp - cam->GetEyeWorld();
    param.horizonDistance = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  } else {
    param.skyVisible = false;
    param.skyPointX = 0.0f;
    param.computedSkyHeight = 0.0f;
    param.horizonDistance = kPoseStepsFlatFarFactor * param.cameraDistance;
  }
  vitrel::StateMachine* sm = tables.stateMachine();
  if (sm != nullptr) {
    sm->SetFloat(vitrel::kFloatStateSkyHeight,
                 param.winSkyHeight >= 0.0f ? param.winSkyHeight : param.computedSkyHeight);
  }
}

vitrel::Vector3d CamPoseSteps::takeZoomAndCenter(CZvMapCameraControl& control, const vitrel::Vector3d& point,
                                                 float zoom) {
  CameraControlParam& param = control.mutableParam();
  float z = fminf(fmaxf(zoom, static_cast<float>(param.minZoomLevel)), static_cast<float>(param.maxZoomLevel));
  control.getRenderCamera()->SetZoomLevel(z);
  param.zoomLevel = z;
  vitrel::Vector3d c = point;
  if (!isfinite(c.x)) c.x = param.center.x;
  if (!isfinite(c.y)) c.y = param.center.y;
  if (!isfinite(c.z)) c.z = param.center.z;
  return c;
}

void CamPoseSteps::setCenter(CZvMapCameraControl& control, const vitrel::Vector3d& point, float zoom) {
  vitrel::Vector3d c = takeZoomAndCenter(control, point, zoom);
  CameraControlParam& param = control.mutableParam();
  maco::MapCoreCamera* cam = control.getRenderCamera();
  param.pixelsPerUnit = control.getPixelsPerUnit();
  double h = param.viewport.height;
  if (h >= 1.0 && cam->GetPixelUnit() > 0.0f) {
    double half = 0.5 * h / param.pixelsPerUnit;
    c.y = fmin(fmax(c.y, half), kCamWorldMax - half);
    c.x = c.x - floor(c.x / kCamWorldSize) * kCamWorldSize;
    if (half > kPoseStepsHalfWorldY) c.y = kPoseStepsHalfWorldY;
  }
  param.center = c;
  cam->SetTargetPoint(c);
  param.centerLonLat = CamWorldToLonLat(c);
  param.centerEcef = CamLonLatToEcef(param.centerLonLat);
}
