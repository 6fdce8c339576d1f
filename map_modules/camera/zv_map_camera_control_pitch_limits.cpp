// The pitch limits of CZvMapCameraControl (CamPitchLimits,
// zv_camera_pitch_limits.h), read off the control they work on; the class is
// declared below the control, its body built on it.
#include <math.h>

#include "map_modules/camera/zv_camera_level_tables.h"
#include "map_modules/camera/zv_camera_pitch_limits.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/state_machine.h"

namespace {

constexpr double kPitchLimitsRadToDeg = 57.295779513082195;
// Row of a point that does not project.
constexpr float kPitchLimitsFailureRow = -10000.0f;

double PitchLimitsDistance(const vitrel::Vector3d& a, const vitrel::Vector3d& b) {
  vitrel::Vector3d d = a - b;
  return sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace

// The level table decides in pitch mode 2 and from level 16 upwards; below that the limit is the
// high-pitch threshold for ny. Without a state machine only the level counts.
float CamPitchLimits::builtInLimit(const CamLevelTables& tables, const CameraControlParam& param, int32_t level) {
  vitrel::StateMachine* sm = tables.stateMachine();
  bool fromTable = (sm != nullptr && sm->GetInt(vitrel::kIntStatePitchMode) == 2) || level >= 16;
  if (fromTable) {
    return tables.entry(CamLevelTables::cameraTable(CamIsLandscape(param)), level, CamLevelTables::kColumnPitch);
  }
  // The inner cast drops the fraction, so the limit is a whole number of degrees.
  return static_cast<float>(static_cast<int32_t>(threshold(param.ny)));
}

// Gives the built-in limit unless the projection centre is clearly off the middle and the level is
// high enough; then the limit comes from pitchForSkyRow, cached per orientation and level.
float CamPitchLimits::limitOfLevel(CZvMapCameraControl& control, const CamLevelTables& tables, int32_t level) {
  const CameraControlParam& param = control.param();
  float p = builtInLimit(tables, param, level);
  bool landscape = CamIsLandscape(param);
  if (fabsf(param.ny - 0.5f) <= 0.05f) return p;
  if (landscape ? level < 14 : static_cast<float>(level) < 15.5f) return p;
  // Landscape level 14 uses slot 0. In portrait, level 15 has already returned above, so level 16
  // is the first one cached, in slot 1. Levels past the last slot keep the built-in limit.
  int32_t index = level - (landscape ? 14 : 15);
  if (index < 0 || index >= CamPitchCache::kEntries) return p;
  CamPitchCache& cache = m_caches[landscape ? 0 : 1];
  int32_t navClass = tables.navigationClass();
  uint64_t token = tables.token();
  // ny is compared with the value stored at the last reset, so small moves add up: from 0.60, a
  // step to 0.61 keeps the cache and a further one to 0.63 drops it.
  if (fabsf(cache.ny - param.ny) > 0.02f || cache.navigationClass != navClass || cache.tableToken != token) {
    cache.reset();
    cache.ny = param.ny;
    cache.navigationClass = navClass;
    cache.tableToken = token;
  }
  float fov = control.getFieldOfViewAtLevel(static_cast<float>(level));
  // A negative pitch marks a slot as empty. A field of view that moved by more than 0.1 degrees
  // empties just this level's slot.
  if (fabsf(cache.fov[index] - fov) > 0.1f) cache.pitch[index] = -1.0f;
  if (cache.pitch[index] >= 0.0f) return cache.pitch[index];
  float pitch = pitchForSkyRow(control, p, static_cast<float>(level));
  cache.pitch[index] = pitch;
  cache.fov[index] = fov;
  return pitch;
}

// Interpolates between the limits of the two neighbouring whole levels: with 60 at level 16 and 64
// at level 17, level 16.25 gives 61. Both levels are looked up even when the level is whole.
float CamPitchLimits::maxPitchAtLevel(CZvMapCameraControl& control, const CamLevelTables& tables, float level) {
  const CameraControlParam& param = control.param();
  int32_t l = static_cast<int32_t>(floorf(level));
  float a = 0.0f;
  float b = 0.0f;
  vitrel::StateMachine* sm = tables.stateMachine();
  bool landscape = CamIsLandscape(param);
  if (param.dynamicScale && sm != nullptr && sm->GetBool(vitrel::kBoolStateDynamicPitch)) {
    int32_t dyn = CamLevelTables::dynamicTable(landscape);
    int32_t base = CamLevelTables::cameraTable(landscape);
    a = tables.entry(dyn, l, CamLevelTables::kColumnPitch);
    // A zero in the dynamic table counts as no entry, and the camera table's value is taken for
    // that level.
    if (fabsf(a) <= 1e-8f) a = tables.entry(base, l, CamLevelTables::kColumnPitch);
    b = tables.entry(dyn, l + 1, CamLevelTables::kColumnPitch);
    if (fabsf(b) <= 1e-8f) b = tables.entry(base, l + 1, CamLevelTables::kColumnPitch);
  } else {
    a = limitOfLevel(control, tables, l);
    b = limitOfLevel(control, tables, l + 1);
  }
  float p = a + (b - a) * (level - static_cast<float>(l));
  // Allows two percent beyond the limit, so 60 becomes 61.2.
  if (param.tiltOvershoot) p *= 1.02f;
  return p;
}

// The same interpolation without the dynamic table and without the overshoot.
float CamPitchLimits::plainMaxPitchAtLevel(CZvMapCameraControl& control, const CamLevelTables& tables, float level) {
  int32_t l = static_cast<int32_t>(floorf(level));
  float a = limitOfLevel(control, tables, l);
  float b = limitOfLevel(control, tables, l + 1);
  return a + (b - a) * (level - static_cast<float>(l));
}

// Finds the pitch for the real ny from the row the far point has with a centred projection. All
// trial values go into a private clone. The steps are run singly, because recalculate would begin
// with applyZoomLimits, which asks for the maximum pitch and so leads back here.
float CamPitchLimits::pitchForSkyRow(const CZvMapCameraControl& control, float startPitch, float level) {
  vitrel::SmartPtr<CZvMapCameraControl> temp = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(control.cloneControl());
  CameraControlParam& tp = temp->mutableParam();
  maco::MapCoreCamera* cam = temp->getRenderCamera();
  tp.zoomLevel = level;
  cam->SetZoomLevel(level);
  tp.pixelsPerUnit = temp->getPixelsPerUnitAtLevel(level);
  tp.pitch = startPitch > 0.0f ? startPitch : 0.0f;
  temp->updateDistance();
  // Needs the orbit and distance set just before. computeFarPoint is called directly because
  // updateFarPoint does nothing without highPitch and may move the point further ahead.
  tp.farPoint = temp->computeFarPoint();
  tp.farDistance = PitchLimitsDistance(tp.farPoint, cam->GetTargetPoint());
  float realNy = tp.ny;
  // The row is measured with the projection centred; updateMatrices passes this value to the
  // camera. The real ny is put back afterwards.
  tp.ny = 0.5f;
  temp->updateMatrices(true);
  vitrel::Vector3f screen;
  cam->WorldToScreenPoint(tp.farPoint, screen, true);
  float y0 = screen.y;
  if (y0 == kPitchLimitsFailureRow) y0 = tp.winSkyHeight >= 0.0f ? tp.winSkyHeight : tp.computedSkyHeight;
  tp.ny = realNy;
  double h = tp.viewport.height;
  double delta = fabs(static_cast<double>(cam->GetCameraDistance()));
  double ppu = tp.pixelsPerUnit;
  // Guards the divisions below; the negated form sends NaN the same way, back to the start pitch.
  if (!(delta > 1e-12) || !(ppu > 1e-20) || !(tp.cameraDistance > 1e-12)) return startPitch;
  // With h 1000, y0 100, ny 0.7 and ppu * delta 1000, the numerator is 500 - 100 - 200 = 200 and a
  // is about 11.3 degrees. If delta equals cameraDistance, f is the same and the result is about
  // 67.4.
  double a = atan((h / 2.0 - y0 + (0.5 - realNy) * h) / (ppu * delta));
  double s = delta * sin(a) / tp.cameraDistance;
  // Clamped by hand, since asin gives NaN outside -1 to 1.
  double f = s <= -1.0 ? -M_PI / 2 : (s >= 1.0 ? M_PI / 2 : asin(s));
  double result = 90.0 - (a + f) * kPitchLimitsRadToDeg;
  return isfinite(result) ? static_cast<float>(result) : startPitch;
}

// One-off form: the empty scratch pointer makes the other overload clone the control, and the
// clone is released on return.
float CamPitchLimits::skyRowAtMaxZoom(const CZvMapCameraControl& control, const CamLevelTables& tables) {
  vitrel::SmartPtr<CZvMapCameraControl> scratch;
  return skyRowAtMaxZoom(control, tables, &scratch);
}

// The caller owns the scratch copy and can pass it again, which saves a clone per call. Its
// contents are overwritten each time, so nothing may be kept in it between calls.
float CamPitchLimits::skyRowAtMaxZoom(const CZvMapCameraControl& control, const CamLevelTables& tables,
                                      vitrel::SmartPtr<CZvMapCameraControl>* scratch) {
  if (!*scratch) {
    *scratch = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(control.cloneControl());
  } else {
    // As a new copy: bound to the control's framework, then its state.
    (*scratch)->bindFramework(control.getFramework());
    (*scratch)->copyFrom(control);
  }
  CZvMapCameraControl* temp = scratch->Get();
  CameraControlParam& tp = temp->mutableParam();
  maco::MapCoreCamera* cam = temp->getRenderCamera();
  float level = tp.maxZoomLevel;
  tp.zoomLevel = level;
  cam->SetZoomLevel(level);
  tp.pixelsPerUnit = temp->getPixelsPerUnitAtLevel(level);
  // The copy reads the same framework's tables.
  tp.pitch = builtInLimit(tables, tp, static_cast<int32_t>(level));
  tp.highPitch = true;
  temp->updateDistance();
  tp.farPoint = temp->computeFarPoint();
  tp.farDistance = PitchLimitsDistance(tp.farPoint, cam->GetTargetPoint());
  // Set only now, as the built-in limit above had to read the real ny.
  tp.ny = 0.5f;
  temp->updateMatrices(true);
  vitrel::Vector3f screen;
  cam->WorldToScreenPoint(tp.farPoint, screen, true);
  // Returned as projected, without the clamp to 0 that updateSky applies.
  return screen.y;
}

// Each orientation is checked on its own, so one cache can survive while the other is emptied. An
// emptied cache gets the new token and class at once and is filled again by limitOfLevel.
void CamPitchLimits::copyFrom(const CamPitchLimits& other, uint64_t tableToken, int32_t navigationClass) {
  for (int32_t o = 0; o < 2; ++o) {
    m_caches[o] = other.m_caches[o];
    if (m_caches[o].tableToken != tableToken || m_caches[o].navigationClass != navigationClass) {
      m_caches[o].reset();
      m_caches[o].tableToken = tableToken;
      m_caches[o].navigationClass = navigationClass;
    }
  }
}
