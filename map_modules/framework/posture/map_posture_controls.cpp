/*
 * Applies posture requests, such as centre, zoom, angles, projection centre, viewport and map
 * scale, to the camera held by the shared posture state. Setters screen the input, bring it into
 * the range the camera or the movable area allows, write it, and where the view depends on it let
 * the camera place itself again around its centre. Zoom and pitch are coupled: the highest pitch
 * depends on the zoom level, so a zoom change ends with a new pitch. The camera may be absent, so
 * it is fetched and tested on each call. The map zoom scale lives both in the state and,
 * multiplied into the logical scale, in the camera, and the two must change together.
 */
#include "map_modules/framework/posture/map_posture_controls.h"

#include <float.h>
#include <math.h>
#include <stdio.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_camera_pose_steps.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/posture/map_posture_movable_area.h"
#include "map_modules/framework/posture/map_posture_state.h"
#include "qtk/geo_converter.h"
#include "render/base/ref_counted.h"
#include "render/base/state_ids.h"

// Information lines of the posture: only while the posture log is on.
#define POSTURE_CONTROLS_LOGI(...)                                                                               \
  do {                                                                                                           \
    if (m_state.logOn()) ::veld::MapLogPrint(::veld::kMapLogInfo, kPostureTag, __func__, __LINE__, __VA_ARGS__); \
  } while (0)

namespace veld {

namespace {

// Fixed upper bound that setPitchAngle applies on top of the maximum for the zoom level.
constexpr float kPostureControlsPitchCeiling = 85.0f;

// The range is open at both ends, with a tolerance around zero only: 0 passes, kPostureWorldSize
// itself does not. A failure leads to a posture note, not to a refusal.
bool PostureControlsValidWorld(double v) {
  return PostureFinite(v) && ((v > 0.0 && v < kPostureWorldSize) || fabs(v) < kPostureEpsilon);
}

// The borders count as valid, widened by the epsilon, so exactly 180 or -180 degrees passes. The
// finite test comes first and rejects not-a-number values.
bool PostureControlsValidLonLat(double lon, double lat) {
  if (!PostureFinite(lon) || !PostureFinite(lat)) return false;
  return lon >= -180.0 - kPostureEpsilon && lon <= 180.0 + kPostureEpsilon &&
         lat >= -kPostureMaxLatitude - kPostureEpsilon && lat <= kPostureMaxLatitude + kPostureEpsilon;
}

}  // namespace

// ---------------------------------------------------------------------------
// Centre.

void MapPostureControls::reclampZoom() {
  // Brings the current and the previous zoom level back between the camera's limits, in case those
  // have narrowed since the zoom was set. With limits 3 and 18, a level of 19 becomes 18 and a
  // level of 10 stays.
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  const float lo = static_cast<float>(camera->param().minZoomLevel);
  const float hi = static_cast<float>(camera->param().maxZoomLevel);
  camera->setZoomLevel(PostureClamp(camera->param().zoomLevel, lo, hi));
  CamPoseSteps::setPreviousZoomLevel(*camera, PostureClamp(camera->param().previousZoomLevel, lo, hi));
}

// World coordinates outside the valid range are noted but still go on to the movable-area clamp;
// only values that are not finite stop the call. The note is taken before the camera test, so it
// is recorded without a camera too.
void MapPostureControls::setMapCenter(double x, double y, double z) {
  if (!PostureControlsValidWorld(x) || !PostureControlsValidWorld(y)) {
    char text[160];
    snprintf(text, sizeof text, "(%.6f,%.6f,%.6f)", x, y, z);
    m_state.takePostureNote("setMapCenter", __LINE__, text);
  }
  if (!PostureFinite(x) || !PostureFinite(y) || !PostureFinite(z)) return;
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  POSTURE_CONTROLS_LOGI("[this=%p][engineid=%d]center=[%f,%f,%f]", m_state.owner, m_state.engineId, x, y, z);
  reclampZoom();
  m_area.clampCenterToMovableArea(x, y);
  camera->setTarget(x, y, z);
  // Needed after setTarget so that the camera is placed for the new target with the zoom level
  // just clamped.
  camera->reapplyCenter();
}

void MapPostureControls::setMapCenterByLonLat(double longitude, double latitude, double height) {
  // Longitude and latitude both at zero form a valid point, yet they are noted like an invalid
  // one. The note does not stop the call, so the map still moves there.
  const bool zero = fabs(longitude) < kPostureEpsilon && fabs(latitude) < kPostureEpsilon;
  if (zero || !PostureControlsValidLonLat(longitude, latitude)) {
    char text[160];
    snprintf(text, sizeof text, "(%.6f,%.6f,%.6f)", longitude, latitude, height);
    m_state.takePostureNote("setMapCenterByLonLat", __LINE__, text);
  }
  // A point that is not a number never reaches the camera.
  if (!PostureFinite(longitude) || !PostureFinite(latitude) || !PostureFinite(height)) return;
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  double x = 0.0;
  double y = 0.0;
  // Converts degrees to the world pixel coordinates that setTarget and the movable area work in.
  // The height is passed on unconverted.
  veld::LonLatToPixel20(longitude, latitude, x, y);
  m_area.clampCenterToMovableArea(x, y);
  reclampZoom();
  camera->setTarget(x, y, height);
  camera->reapplyCenter();
}

// ---------------------------------------------------------------------------
// Zoom.

void MapPostureControls::fitPitchAfterZoom(float oldPitch, float previousZoom, bool pitchAutoFit) {
  // Relies on the caller for a camera that is not null, and on the new zoom level being set
  // already, since newMax is read from it. The previous level must come as an argument for the
  // same reason.
  CZvMapCameraControl* camera = m_state.camera();
  const float newMax = camera->getMaxPitchAtLevel(camera->param().zoomLevel);
  float pitch = oldPitch;
  if (pitchAutoFit) {
    const float oldMax = camera->getMaxPitchAtLevel(previousZoom);
    // With auto fit, a pitch resting at the old maximum follows the maximum both ways: if it goes
    // from 60 to 70, a pitch of 60 becomes 70. A pitch of 40 was not at the maximum and stays 40.
    // The 0.01 tolerance absorbs rounding.
    if (fabsf(oldPitch - oldMax) <= 0.01f) pitch = newMax;
  } else {
    // Without auto fit the pitch is only ever lowered: with a new maximum of 45, a pitch of 60
    // becomes 45 and one of 30 stays 30.
    pitch = fminf(oldPitch, newMax);
  }
  camera->setPitch(fmaxf(pitch, 0.0f));
}

// The order matters: the old zoom and pitch are read first, then the new level and field of view
// are set, then the pitch is fitted to that level, and the centre is reapplied last, when all of
// them are final.
void MapPostureControls::setZoomLevel(float level) {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  // Infinite, not a number and subnormal values are no zoom level.
  if (!isfinite(level) || (level != 0.0f && fabsf(level) < FLT_MIN)) return;
  const float oldZoom = camera->param().zoomLevel;
  // A request for the level already in place ends here, before the requested zoom is recorded or
  // the pitch touched.
  if (fabsf(oldZoom - level) <= 1e-6f) return;
  // Records the level as asked for, before the movable area and the zoom limits change it.
  m_state.setRequestedZoom(level);
  const bool pitchAutoFit = m_state.readBool(vitrel::kBoolStatePitchAutoFit);
  // The movable area limits the level first and the camera's range is applied later, so the range
  // has the last word: if the area gives 2.5 and the minimum is 3, the result is 3.
  level = m_area.limitZoomToMovableArea(level);
  const float oldPitch = camera->param().pitch;
  POSTURE_CONTROLS_LOGI("[this=%p][engineid=%d]before zoom=%f, pitch=%f, pitchAutoFit=%d", m_state.owner,
                        m_state.engineId, static_cast<double>(oldZoom), static_cast<double>(oldPitch),
                        pitchAutoFit ? 1 : 0);
  const float lo = static_cast<float>(camera->param().minZoomLevel);
  const float hi = static_cast<float>(camera->param().maxZoomLevel);
  // The clamped old level serves twice: as the camera's previous zoom and as the level whose
  // maximum pitch fitPitchAfterZoom compares with.
  const float previous = PostureClamp(oldZoom, lo, hi);
  CamPoseSteps::setPreviousZoomLevel(*camera, previous);
  camera->setZoomLevel(PostureClamp(level, lo, hi));
  CamPoseSteps::updateFieldOfView(*camera);
  fitPitchAfterZoom(oldPitch, previous, pitchAutoFit);
  POSTURE_CONTROLS_LOGI("[this=%p][engineid=%d]after zoom=%f, pitch=%f", m_state.owner, m_state.engineId,
                        static_cast<double>(camera->param().zoomLevel), static_cast<double>(camera->param().pitch));
  camera->reapplyCenter();
}

// Hands the limit to the camera without checking it against the minimum; setMaxMinZoomLevel
// compares the two.
void MapPostureControls::setMaxZoomLevel(float level) {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  POSTURE_CONTROLS_LOGI("[this=%p][engineid=%d]scale=%f", m_state.owner, m_state.engineId, static_cast<double>(level));
  camera->SetMaxZoomLevel(level);
}

void MapPostureControls::setMinZoomLevel(float level) {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  POSTURE_CONTROLS_LOGI("[this=%p][engineid=%d]scale=%f", m_state.owner, m_state.engineId, static_cast<double>(level));
  camera->SetMinZoomLevel(level);
}

void MapPostureControls::setMaxMinZoomLevel(float maxLevel, float minLevel) {
  // Written as a negation so that a limit that is not a number is refused as well. Equal limits
  // pass and pin the zoom to one level.
  if (!(minLevel <= maxLevel)) return;
  setMaxZoomLevel(maxLevel);
  setMinZoomLevel(minLevel);
}

// ---------------------------------------------------------------------------
// Angles.

void MapPostureControls::setRollAngle(float angle) {
  if (!isfinite(angle)) {
    char text[64];
    snprintf(text, sizeof text, "RollAngle:%.1f", static_cast<double>(angle));
    m_state.takePostureNote("setRollAngle", __LINE__, text);
    return;
  }
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  // Brings the angle into the range from 0 up to but not including 360. fmodf keeps the sign,
  // hence the added turn: 725 becomes 5, and -450 becomes -90 and then 270.
  float a = fmodf(angle, 360.0f);
  if (a < 0.0f) a += 360.0f;
  // A tiny negative angle rounds up to 360 itself.
  if (a >= 360.0f) a = 0.0f;
  camera->setRollAngle(a);
}

void MapPostureControls::setPitchAngle(float angle) {
  if (!isfinite(angle)) {
    char text[64];
    snprintf(text, sizeof text, "PitchAngle:%.1f", static_cast<double>(angle));
    m_state.takePostureNote("setPitchAngle", __LINE__, text);
    return;
  }
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  // The cap comes from the current zoom level, so a caller changing both should set the zoom
  // first. With a level maximum of 70, an angle of 80 becomes 70; with a maximum of 90, an angle
  // of 88 is held at 85 by the ceiling.
  const float m = camera->getMaxPitchAtLevel(camera->param().zoomLevel);
  POSTURE_CONTROLS_LOGI(
      "[this=%p][engineid=%d][MapPostureImpl]:setPitchAngle fcurMaxPitch = %f, fAngle = %f, this = %p", m_state.owner,
      m_state.engineId, static_cast<double>(m), static_cast<double>(angle), m_state.owner);
  camera->setPitch(fminf(fminf(angle, m), kPostureControlsPitchCeiling));
}

void MapPostureControls::setPitchAngleByState(float angle) {
  const int32_t state = m_state.modeState().mapState;
  // In map states other than these three the requested angle is ignored and the map is laid flat,
  // with pitch 0.
  setPitchAngle((state == 0 || state == 22 || state == 39) ? angle : 0.0f);
}

// ---------------------------------------------------------------------------
// Projection centre.

void MapPostureControls::setProjectionCenter(float x, float y) {
  // Takes a point in pixels and stores it as fractions of the width and height. An active screen
  // adapter replaces the caller's point altogether, and its size, when set, replaces the
  // viewport's.
  POSTURE_CONTROLS_LOGI("[this=%p][engineid=%d]nx = %f, ny = %f", m_state.owner, m_state.engineId,
                        static_cast<double>(x), static_cast<double>(y));
  int32_t width = 0;
  int32_t height = 0;
  if (m_state.screenAdapter.screenType != 0) {
    const MapScreenAdapterParam& s = m_state.screenAdapter;
    POSTURE_CONTROLS_LOGI(
        "[this=%p][engineid=%d]screen adapter nx = %f, ny = %f, screenType:%d, use_nx:%f, use_ny:%f, "
        "width:%d, height:%d",
        m_state.owner, m_state.engineId, static_cast<double>(x), static_cast<double>(y), s.screenType,
        static_cast<double>(s.use_nx), static_cast<double>(s.use_ny), s.width, s.height);
    x = s.use_nx;
    y = s.use_ny;
    width = s.width;
    height = s.height;
  }
  // Tested after the adapter has had its turn, so the values really used are checked, whichever
  // source they come from.
  if (!isfinite(x) || !isfinite(y)) {
    char text[96];
    snprintf(text, sizeof text, "nx:%.1f&ny:%.1f", static_cast<double>(x), static_cast<double>(y));
    m_state.takePostureNote("setProjectionCenter", __LINE__, text);
    return;
  }
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  // Reached with zeros when no adapter is active or its size is incomplete; both dimensions are
  // then taken from the viewport, never one from each source.
  if (width == 0 || height == 0) {
    width = camera->param().viewport.width;
    height = camera->param().viewport.height;
    POSTURE_CONTROLS_LOGI("[this=%p][engineid=%d]posture: x = %f, y = %f, w = %d, h = %d", m_state.owner,
                          m_state.engineId, static_cast<double>(x), static_cast<double>(y), width, height);
  }
  if (width <= 0 || height <= 0) return;
  // A point exactly on the right or bottom edge is accepted and gives a fraction of 1 or 0. A
  // point outside is dropped, not clamped, and the old centre stays.
  if (x < 0.0f || y < 0.0f || x > static_cast<float>(width) || y > static_cast<float>(height)) return;
  CameraControlParam& param = camera->mutableParam();
  param.nx = x / static_cast<float>(width);
  // The vertical axis is flipped: y grows downwards while ny is measured from the bottom. In a
  // 1000 by 2000 viewport the point (500, 1500) gives nx = 0.5 and ny = 0.25.
  param.ny = (static_cast<float>(height) - y) / static_cast<float>(height);
}

// Despite its name this takes fractions from 0 to 1, not values up to 100. An active screen
// adapter overrides them with its own pixel point divided by its size, or by the viewport's when
// either of its dimensions is 0.
void MapPostureControls::setProjectionCenterPercent(float x, float y) {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  const int32_t vw = camera->param().viewport.width;
  const int32_t vh = camera->param().viewport.height;
  if (m_state.screenAdapter.screenType != 0) {
    const MapScreenAdapterParam& s = m_state.screenAdapter;
    int32_t w = s.width;
    int32_t h = s.height;
    if (w == 0 || h == 0) {
      w = vw;
      h = vh;
    }
    POSTURE_CONTROLS_LOGI(
        "[this=%p][engineid=%d]screen adapter input x:%f, y:%f, screenType:%d, width:%d, height:%d, "
        "adapterWidth:%d, adapterHeight:%d",
        m_state.owner, m_state.engineId, static_cast<double>(x), static_cast<double>(y), s.screenType, vw, vh, s.width,
        s.height);
    if (w <= 0 || h <= 0) return;
    x = s.use_nx / static_cast<float>(w);
    y = s.use_ny / static_cast<float>(h);
  }
  // The negated form also refuses values that are not a number, since each comparison with them is
  // false.
  if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f)) return;
  POSTURE_CONTROLS_LOGI("[this=%p][engineid=%d]posture: x = %f, y = %f, w = %d, h = %d", m_state.owner,
                        m_state.engineId, static_cast<double>(x), static_cast<double>(y), vw, vh);
  camera->mutableParam().nx = x;
  // The same flip as in setProjectionCenter: a y of 0.25 from the top is stored as 0.75.
  camera->mutableParam().ny = 1.0f - y;
}

// ---------------------------------------------------------------------------
// Sizes, sky height and plain camera steps.

bool MapPostureControls::setSkyHeight(float height) {
  // Returns false without a camera; otherwise the result is the camera's own answer.
  CZvMapCameraControl* camera = m_state.camera();
  return camera != nullptr && camera->SetWinSkyHight(height);
}

void MapPostureControls::setMapViewport(const MapPostureViewport& viewport, int32_t windowWidth, int32_t windowHeight,
                                        float scale) {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  camera->setWindowSize(windowWidth, windowHeight, scale);
  camera->setViewport(viewport.left, viewport.top, viewport.width, viewport.height, scale);
  // Copies the target so that the last step can centre the camera on the same point, at the
  // unchanged zoom level, once window, viewport and aspect ratio are new.
  const vitrel::Vector3d target = camera->getTarget();
  const CamViewport& vp = camera->param().viewport;
  // The viewport is read back from the camera. A height of 0 or less is replaced by 1, which
  // avoids a division by zero; 1000 by 2000 gives 0.5.
  camera->setAspectRatio(static_cast<float>(vp.width) / static_cast<float>(vp.height > 0 ? vp.height : 1));
  camera->setCenter(target, camera->param().zoomLevel);
}

// Makes the viewport as large as the window; its left and top keep the defaults of the struct.
void MapPostureControls::setChangedSize(int32_t width, int32_t height, float logicalScale) {
  MapPostureViewport viewport;
  viewport.width = width;
  viewport.height = height;
  setMapViewport(viewport, width, height, logicalScale);
}

void MapPostureControls::setScreenSize(float width, float height) {
  if (!PostureFinite(width) || !PostureFinite(height)) return;
  // The casts cut off the fraction, so 1080.9 becomes 1080. The logical scale is put back to 1.
  setChangedSize(static_cast<int32_t>(width), static_cast<int32_t>(height), 1.0f);
}

void MapPostureControls::setTiltOvershoot(bool on) {
  if (CZvMapCameraControl* camera = m_state.camera()) camera->mutableParam().tiltOvershoot = on;
}

void MapPostureControls::recalculate() {
  if (CZvMapCameraControl* camera = m_state.camera()) camera->recalculate();
}

// ---------------------------------------------------------------------------
// Map zoom scale.

void MapPostureControls::setMapZoomScale(float scale) {
  // Must be read before the inner call, which overwrites the stored scale; otherwise no change
  // could be detected.
  const float before = m_state.mapZoomScale;
  setMapZoomScaleInner(scale);
  if (scale > 0.0f && m_state.camera() != nullptr && fabs(static_cast<double>(scale) - before) > kPostureEpsilon) {
    // The label controller's text mode and the user parameters' notice
    // follow the scale; both belong to the view's label services.
    POSTURE_CONTROLS_LOGI("[this=%p][engineid=%d]map zoom scale changed %f -> %f", m_state.owner, m_state.engineId,
                          static_cast<double>(before), static_cast<double>(m_state.mapZoomScale));
  }
}

void MapPostureControls::setMapZoomScaleInner(float scale) {
  POSTURE_CONTROLS_LOGI("[this=%p]mapscale=%f m_backMapScale=%f", m_state.owner, static_cast<double>(scale),
                        static_cast<double>(m_state.mapZoomScale));
  // Keeps zero and negative scales out of m_state.mapZoomScale, which is a divisor below and in
  // JudgeZoomScale.
  if (!isfinite(scale) || scale <= 0.0f) return;
  if (fabs(static_cast<double>(scale) - m_state.mapZoomScale) <= kPostureEpsilon) return;
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) {
    // Without a camera the scale is only remembered: no limit is applied and the two float states
    // are not written.
    m_state.mapZoomScale = scale;
    return;
  }
  // Takes the current map scale out of the camera's logical scale to get the base. With a logical
  // scale of 3 and a stored map scale of 1.5 the base is 2, so a new scale of 1.2 leads to 2.4.
  const float logical = camera->param().logicalZoomScale / m_state.mapZoomScale;
  const float limit = JudgeZoomScale();
  // The limit applies to the product, so it is divided by the base again: with a base of 2 and a
  // limit of 2.2, a scale of 1.2 is cut to 1.1. This must precede the next assignment, because
  // JudgeZoomScale divides by the stored old scale.
  if (limit < logical * scale) scale = limit / logical;
  m_state.mapZoomScale = scale;
  camera->SetScreenLogicalScale(logical * scale);
  camera->reapplyCenter();
  camera->recalculate();
  // Read after the recalculation so that both published values reflect the new scale. With u12 =
  // 128 the first one is 2 / 2.8, about 0.714; a u12 that is not positive publishes 0.
  const double u12 = camera->unitsPerPixelAt(12.0f, camera->param().logicalZoomScale);
  m_state.writeFloat(vitrel::kFloatStateGlobalZoomScale, u12 > 0.0 ? static_cast<float>((256.0 / u12) / 2.8) : 0.0f);
  m_state.writeFloat(vitrel::kFloatStateLevel19UnitsPerPixel,
                     static_cast<float>(camera->unitsPerPixelAt(19.0f, camera->param().logicalZoomScale)));
}

// Finds the largest logical scale by measuring, on a copy of the camera at zoom level 3 and the
// base scale, how much of the world the middle screen row spans. FLT_MAX stands for no limit,
// since the caller's comparison then never cuts the scale.
float MapPostureControls::JudgeZoomScale() {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return FLT_MAX;
  // Adopt takes over the reference that cloneControl returns, so the copy is released on return.
  // Working on a copy keeps the zoom and scale changes below away from the live camera.
  vitrel::SmartPtr<CZvMapCameraControl> probe = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(camera->cloneControl());
  if (!probe) return FLT_MAX;
  const float logical = camera->param().logicalZoomScale / m_state.mapZoomScale;
  probe->setZoomLevel(3.0f);
  probe->SetScreenLogicalScale(logical);
  probe->recalculate();
  const int32_t w = probe->param().windowWidth;
  const int32_t h = probe->param().windowHeight;
  vitrel::Vector3d wl;
  vitrel::Vector3d wr;
  const bool okLeft = probe->screenToWorld(0.0f, h * 0.5f, wl);
  const bool okRight = probe->screenToWorld(static_cast<float>(w), h * 0.5f, wr);
  const double diff = fabs(wr.x - wl.x);
  POSTURE_CONTROLS_LOGI(
      "[this=%p]screenWidth=%d screenWidth=%d screenP20Diff=%f nowZoomScale=%f backZoom=%f "
      "max_pixel:%d wr=%lf,%lf,%lf wl=%lf,%lf,%lf",
      m_state.owner, w, h, diff, static_cast<double>(camera->param().logicalZoomScale),
      static_cast<double>(m_state.mapZoomScale), w, wr.x, wr.y, wr.z, wl.x, wl.y, wl.z);
  // Without two world points, or with a span near zero, there is nothing to divide by, so no limit
  // is reported.
  if (!okLeft || !okRight || diff <= kPostureEpsilon) return FLT_MAX;
  // Chosen so that a span growing in step with the scale would reach 85 percent of the world's
  // width. With a base of 2 and a span of half the world, the limit is 2 * 0.85 * 2 = 3.4.
  return static_cast<float>(logical * 0.85 * kPostureWorldSize / diff);
}

}  // namespace veld

#undef POSTURE_CONTROLS_LOGI
