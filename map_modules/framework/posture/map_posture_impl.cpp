#include "map_modules/framework/posture/map_posture_impl.h"

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "map_modules/base_api/animation/animation_attribute.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/framework/camera/zv_camera_control_set.h"
#include "map_modules/framework/camera/zv_camera_pose_steps.h"
#include "map_modules/framework/camera/zv_map_camera_control.h"
#include "map_modules/base_api/i_map_user_parameter.h"
#include "render/framework/framework.h"
#include "render/base/state_machine.h"

// Information lines of the posture: only while the posture log is on.
#define POSTURE_IMPL_LOGI(tag, ...)                                                    \
  do {                                                                                 \
    if (postureLogOn()) ::veld::MapLogPrint(::veld::kMapLogInfo, tag, __func__, __LINE__, __VA_ARGS__); \
  } while (0)

namespace veld {

namespace {

constexpr char kPostureImplTag[] = "MapPosture";
constexpr double kPostureImplWorldSize = 268435456.0;
constexpr double kPostureImplMaxLatitude = 85.0511287798;
constexpr double kPostureImplEps = 1e-8;
constexpr float kPostureImplPitchCeiling = 85.0f;


// The one record getClassTag answers.
const int32_t kPostureImplClassTag = 0x5057;

bool PostureImplFinite(double v) { return isfinite(v) != 0; }

bool PostureImplValidWorld(double v) {
  return PostureImplFinite(v) && ((v > 0.0 && v < kPostureImplWorldSize) || fabs(v) < kPostureImplEps);
}

bool PostureImplValidLonLat(double lon, double lat) {
  if (!PostureImplFinite(lon) || !PostureImplFinite(lat)) return false;
  return lon >= -180.0 - kPostureImplEps && lon <= 180.0 + kPostureImplEps &&
         lat >= -kPostureImplMaxLatitude - kPostureImplEps && lat <= kPostureImplMaxLatitude + kPostureImplEps;
}

bool PostureImplAreaEmpty(const MapPostureRect& r) {
  return fabs(r.left) < kPostureImplEps && fabs(r.top) < kPostureImplEps && fabs(r.right) < kPostureImplEps &&
         fabs(r.bottom) < kPostureImplEps;
}

bool PostureImplPointInRect(double x, double y, double left, double top, double right, double bottom,
                            double tolerance) {
  return x >= left - tolerance && x <= right + tolerance && y >= top - tolerance && y <= bottom + tolerance;
}

// The current camera set of the view's user parameters.
CZvCameraControlSet* PostureImplViewCameraSet(IMapView* view) {
  IMapUserParameter* params = view != nullptr ? view->getUserParameter() : nullptr;
  if (params == nullptr) return nullptr;
  // Creates the view's camera sets once (later calls do nothing).
  params->BindFramework(view->GetMapEnv());
  return params->getCameraControlSet();
}

// The map mode state of the view's user parameters.
MapModeState PostureImplModeState(IMapView* view) {
  IMapUserParameter* params = view != nullptr ? view->getUserParameter() : nullptr;
  return params != nullptr ? params->getMapModeState() : MapModeState();
}

// The posture-log switch of the view's user parameters (on without them).
bool PostureImplLogOn(IMapView* view) {
  IMapUserParameter* params = view != nullptr ? view->getUserParameter() : nullptr;
  if (params == nullptr) return true;
  return view->getViewLogFlag();
}

float PostureImplClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void PostureImplCopyMatrix(const vitrel::Matrix4x4f& m, float out[16]) {
  for (int32_t i = 0; i < 16; ++i) out[i] = m.m[i];
}

void PostureImplIdentity(float out[16]) {
  for (int32_t i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

CMapPostureImpl::CMapPostureImpl() {}

CMapPostureImpl::CMapPostureImpl(IMapView* view, int32_t flags) { bindView(view, flags); }

CMapPostureImpl::CMapPostureImpl(IMapView* view, std::unique_ptr<CZvCameraControlSet> cameraSet)
    : m_cameraSet(cameraSet.get()), m_ownedCameraSet(std::move(cameraSet)), m_view(view) {
  if (view != nullptr) {
    m_engineId = view->getEngineId();
    m_framework = view->GetMapEnv();
  }
}

CMapPostureImpl::CMapPostureImpl(vitrel::Framework* framework, bool animation) : m_animation(animation) {
  init(framework);
}

CMapPostureImpl::~CMapPostureImpl() {
  m_cameraSet = nullptr;
  m_ownedCameraSet.reset();
  m_animAttributes.reset();
}

void CMapPostureImpl::bindView(IMapView* view, int32_t flags) {
  m_view = view;
  if (view == nullptr) return;
  m_engineId = view->getEngineId();
  if (m_framework == nullptr) m_framework = view->GetMapEnv();
  if (m_cameraSet != nullptr) return;
  CZvCameraControlSet* viewSet = PostureImplViewCameraSet(view);
  if (viewSet == nullptr) return;
  if ((flags & kPostureFlagDetached) != 0) {
    m_ownedCameraSet = viewSet->clone();
    m_cameraSet = m_ownedCameraSet.get();
    if (CZvMapCameraControl* camera = getCamera()) camera->mutableParam().forceCentredProjection = true;
  } else {
    m_cameraSet = viewSet;  // the view's set: observed, not owned
  }
}

void CMapPostureImpl::setView(IMapView* view) { bindView(view, 0); }

bool CMapPostureImpl::init(vitrel::Framework* framework) {
  m_framework = framework;
  return framework != nullptr;
}

vitrel::Framework* CMapPostureImpl::getFramework() const {
  if (m_framework != nullptr) return m_framework;
  return m_cameraSet != nullptr ? m_cameraSet->getFramework() : nullptr;
}

CZvMapCameraControl* CMapPostureImpl::getCamera() const {
  return m_cameraSet != nullptr ? m_cameraSet->current() : nullptr;
}

IMapPosture* CMapPostureImpl::clone() const {
  // A counted object: the caller adopts its first reference.
  CMapPostureImpl* copy = new CMapPostureImpl(m_view, cloneCameraSet());
  copy->m_framework = m_framework;
  if (CZvMapCameraControl* camera = copy->getCamera()) camera->mutableParam().forceCentredProjection = false;
  copy->m_movableArea = m_movableArea;
  copy->m_mapZoomScale = m_mapZoomScale;
  copy->m_screenAdapter = m_screenAdapter;
  return copy;
}

void CMapPostureImpl::copyPostureFrom(const CMapPostureImpl* other, bool detached) {
  if (other == nullptr || other == this) return;
  if (m_cameraSet != nullptr && other->m_cameraSet != nullptr && m_cameraSet != other->m_cameraSet) {
    m_cameraSet->copyFrom(*other->m_cameraSet);
  }
  if (CZvMapCameraControl* camera = getCamera()) camera->mutableParam().forceCentredProjection = detached;
  m_movableArea = other->m_movableArea;
  m_screenAdapter = other->m_screenAdapter;
  m_sceneType = other->m_sceneType;
}

// ---------------------------------------------------------------------------
// Environment of the view.

bool CMapPostureImpl::postureLogOn() const { return PostureImplLogOn(m_view); }

namespace {

vitrel::StateMachine* PostureImplStates(IMapView* view, CZvMapCameraControl* camera) {
  if (view != nullptr) {
    if (vitrel::StateMachine* states = view->getStateMachine()) return states;
  }
  if (camera != nullptr && camera->getFramework() != nullptr) return camera->getFramework()->GetStateMachine();
  return nullptr;
}

}  // namespace

bool CMapPostureImpl::readBool(int32_t id) const {
  vitrel::StateMachine* states = PostureImplStates(m_view, getCamera());
  return states != nullptr && states->GetBool(id);
}

float CMapPostureImpl::readFloat(int32_t id) const {
  vitrel::StateMachine* states = PostureImplStates(m_view, getCamera());
  return states != nullptr ? states->GetFloat(id) : 0.0f;
}

void CMapPostureImpl::writeFloat(int32_t id, float value) {
  if (vitrel::StateMachine* states = PostureImplStates(m_view, getCamera())) states->SetFloat(id, value);
}

void CMapPostureImpl::takePostureNote(const char* name, int32_t line, const char* text) const {
  char note[256];
  int used = 0;
  if (m_view != nullptr) {
    const MapModeState modeState = PostureImplModeState(m_view);
    used = snprintf(note, sizeof note, "EngineId:%d&mapMode:%d&mapState:%d&mapTime:%d&", m_engineId, modeState.mode,
                    modeState.state, modeState.time);
    if (used < 0) used = 0;
    if (used >= static_cast<int>(sizeof note)) used = static_cast<int>(sizeof note) - 1;
  }
  snprintf(note + used, sizeof note - static_cast<size_t>(used), "func:%s&lineno:%d&%s", name != nullptr ? name : "",
           line, text != nullptr ? text : "");
  VELD_REPORT(kPostureImplTag, "[this=%p]%s", static_cast<const void*>(this), note);
}

// ---------------------------------------------------------------------------
// Zoom limits, sizes and plain reads.

float CMapPostureImpl::getMaxZoomLevel() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr ? static_cast<float>(camera->param().maxZoomLevel) : 20.0f;
}

float CMapPostureImpl::getMinZoomLevel() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr ? static_cast<float>(camera->param().minZoomLevel) : 3.0f;
}

void CMapPostureImpl::getMaxMinZoomLevel(float& maxLevel, float& minLevel) const {
  maxLevel = getMaxZoomLevel();
  minLevel = getMinZoomLevel();
}

void CMapPostureImpl::setChangedSize(int32_t width, int32_t height, float logicalScale) {
  MapPostureViewport viewport;
  viewport.width = width;
  viewport.height = height;
  setMapViewport(viewport, width, height, logicalScale);
}

void CMapPostureImpl::setScreenSize(float width, float height) {
  if (!PostureImplFinite(width) || !PostureImplFinite(height)) return;
  setChangedSize(static_cast<int32_t>(width), static_cast<int32_t>(height), 1.0f);
}

void CMapPostureImpl::setMapViewport(const MapPostureViewport& viewport, int32_t windowWidth, int32_t windowHeight,
                                     float scale) {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return;
  camera->setWindowSize(windowWidth, windowHeight, scale);
  camera->setViewport(viewport.left, viewport.top, viewport.width, viewport.height, scale);
  const vitrel::Vector3d target = camera->getTarget();
  const CamViewport& vp = camera->param().viewport;
  camera->setAspectRatio(static_cast<float>(vp.width) / static_cast<float>(vp.height > 0 ? vp.height : 1));
  camera->setCenter(target, camera->param().zoomLevel);
}

void CMapPostureImpl::getScreenSize(float& width, float& height) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) {
    width = 0.0f;
    height = 0.0f;
    return;
  }
  width = camera->param().viewport.width;
  height = camera->param().viewport.height;
}

void CMapPostureImpl::getViewport(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const {
  CZvMapCameraControl* camera = getCamera();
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

void CMapPostureImpl::getWindowSize(int32_t& width, int32_t& height) const {
  CZvMapCameraControl* camera = getCamera();
  width = camera != nullptr ? camera->param().windowWidth : 0;
  height = camera != nullptr ? camera->param().windowHeight : 0;
}

bool CMapPostureImpl::getMapBound(double& x, double& y, double& width, double& height, bool inWorld) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return false;
  const CamWorldRect& bound = camera->viewBounds().getViewBound(m_screenAdapter.screenType);
  if (inWorld) {
    x = bound.left;
    y = bound.top;
    width = bound.right - bound.left;
    height = bound.bottom - bound.top;
    return true;
  }
  double lon1 = 0.0, lat1 = 0.0, lon2 = 0.0, lat2 = 0.0;
  camera->p20ToLonLat(bound.left, bound.top, lon1, lat1);
  camera->p20ToLonLat(bound.right, bound.bottom, lon2, lat2);
  x = fmin(lon1, lon2);
  y = fmin(lat1, lat2);
  width = fabs(lon2 - lon1);
  height = fabs(lat2 - lat1);
  return true;
}

bool CMapPostureImpl::freshMapBound(double& x, double& y, double& width, double& height) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return false;
  // The bound is derived by the camera's refresh: bring it up to date with
  // the centre and zoom set since the last frame.
  camera->refresh();
  return getMapBound(x, y, width, height, true);
}

bool CMapPostureImpl::getMapCenter(double& x, double& y) const {
  double z = 0.0;
  return getMapCenter(x, y, z);
}

bool CMapPostureImpl::getMapCenter(double& x, double& y, double& z) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return false;
  const vitrel::Vector3d target = camera->getTarget();
  x = target.x;
  y = target.y;
  z = target.z;
  return true;
}

bool CMapPostureImpl::getMapCenterLonLat(double& longitude, double& latitude, double& height) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return false;
  const vitrel::Vector3d target = camera->getTarget();
  const vitrel::Vector3d geo = CamWorldToLonLat(target);
  longitude = geo.x;
  latitude = geo.y;
  height = geo.z;
  return true;
}

void CMapPostureImpl::getProjectionCenter(float& x, float& y) const {
  CZvMapCameraControl* camera = getCamera();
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

void CMapPostureImpl::getProjectionCenterPercent(float& x, float& y) const {
  CZvMapCameraControl* camera = getCamera();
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

float CMapPostureImpl::getZoomLevel() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr ? camera->param().zoomLevel : -1.0f;
}

float CMapPostureImpl::getCameraZoomScale() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr ? camera->param().logicalZoomScale : -1.0f;
}

float CMapPostureImpl::getPitchAngle() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr ? camera->param().pitch : -1.0f;
}

float CMapPostureImpl::getRollAngle() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr ? camera->param().rollAngle : -1.0f;
}

float CMapPostureImpl::getSkyHeight() const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return -1.0f;
  const float window = camera->param().winSkyHeight;
  return window >= 0.0f ? window : camera->param().computedSkyHeight;
}

bool CMapPostureImpl::setSkyHeight(float height) {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr && camera->SetWinSkyHight(height);
}

float CMapPostureImpl::getScreenLogicalScale() const {
  if (getCamera() == nullptr) return 1.0f;
  return readFloat(vitrel::kFloatStateViewDpi);
}

void CMapPostureImpl::getViewMatrix(float out[16]) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr || camera->getRenderCamera() == nullptr) {
    PostureImplIdentity(out);
    return;
  }
  PostureImplCopyMatrix(camera->getRenderCamera()->GetViewMatrix(), out);
}

void CMapPostureImpl::getProjectionMatrix(float out[16]) {
  CZvMapCameraControl* camera = getCamera();
  maco::MapCoreCamera* render = camera != nullptr ? camera->getRenderCamera() : nullptr;
  if (render == nullptr) {
    PostureImplIdentity(out);
    return;
  }
  render->UpdateProjection();
  PostureImplCopyMatrix(render->GetProjectionMatrix(), out);
}

void CMapPostureImpl::getViewProjectionMatrix(float out[16]) {
  CZvMapCameraControl* camera = getCamera();
  maco::MapCoreCamera* render = camera != nullptr ? camera->getRenderCamera() : nullptr;
  if (render == nullptr) {
    PostureImplIdentity(out);
    return;
  }
  render->UpdateMatrices();
  PostureImplCopyMatrix(render->GetViewProjMatrix(), out);
}

float CMapPostureImpl::getPixelUnit() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr ? camera->param().pixelUnit : 0.0f;
}

float CMapPostureImpl::getGlobalZoomScale() const { return readFloat(vitrel::kFloatStateGlobalZoomScale); }

// ---------------------------------------------------------------------------
// Centre.

void CMapPostureImpl::reclampZoom() {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return;
  const float lo = static_cast<float>(camera->param().minZoomLevel);
  const float hi = static_cast<float>(camera->param().maxZoomLevel);
  camera->setZoomLevel(PostureImplClamp(camera->param().zoomLevel, lo, hi));
  CamPoseSteps::setPreviousZoomLevel(*camera, PostureImplClamp(camera->param().previousZoomLevel, lo, hi));
}

void CMapPostureImpl::setMapCenter(double x, double y, double z) {
  if (!PostureImplValidWorld(x) || !PostureImplValidWorld(y)) {
    char text[160];
    snprintf(text, sizeof text, "(%.6f,%.6f,%.6f)", x, y, z);
    takePostureNote("setMapCenter", __LINE__, text);
  }
  if (!PostureImplFinite(x) || !PostureImplFinite(y) || !PostureImplFinite(z)) return;
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return;
  POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]center=[%f,%f,%f]", static_cast<void*>(this), m_engineId,
                    x, y, z);
  reclampZoom();
  clampCenterToMovableArea(x, y);
  camera->setTarget(x, y, z);
  camera->reapplyCenter();
}

void CMapPostureImpl::setMapCenterByLonLat(double longitude, double latitude, double height) {
  const bool zero = fabs(longitude) < kPostureImplEps && fabs(latitude) < kPostureImplEps;
  if (zero || !PostureImplValidLonLat(longitude, latitude)) {
    char text[160];
    snprintf(text, sizeof text, "(%.6f,%.6f,%.6f)", longitude, latitude, height);
    takePostureNote("setMapCenterByLonLat", __LINE__, text);
  }
  // A point that is not a number never reaches the camera.
  if (!PostureImplFinite(longitude) || !PostureImplFinite(latitude) || !PostureImplFinite(height)) return;
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return;
  double x = 0.0;
  double y = 0.0;
  camera->lonLatToP20(longitude, latitude, x, y);
  clampCenterToMovableArea(x, y);
  reclampZoom();
  camera->setTarget(x, y, height);
  camera->reapplyCenter();
}

void CMapPostureImpl::lonLatToP20(double longitude, double latitude, double& x, double& y) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera != nullptr) {
    camera->lonLatToP20(longitude, latitude, x, y);
    return;
  }
  const vitrel::Vector3d world = CamLonLatToWorld(vitrel::Vector3d(longitude, latitude, 0.0));
  x = world.x;
  y = world.y;
}

void CMapPostureImpl::setCameraOption(double x, double y, double& longitude, double& latitude, bool wrap) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera != nullptr && wrap) {
    camera->p20ToLonLat(x, y, longitude, latitude);
    return;
  }
  const vitrel::Vector3d geo = CamWorldToLonLat(vitrel::Vector3d(x, y, 0.0));
  longitude = geo.x;
  latitude = geo.y;
}

void CMapPostureImpl::clampCenterToMovableArea(double& x, double& y) const {
  if (PostureImplAreaEmpty(m_movableArea)) return;
  double bx = 0.0, by = 0.0, w = 0.0, h = 0.0;
  if (!freshMapBound(bx, by, w, h)) return;
  const MapPostureRect& a = m_movableArea;
  const double left = a.left + w / 2.0;
  const double top = a.top + h / 2.0;
  const double right = a.right - w / 2.0;
  const double bottom = a.bottom - h / 2.0;
  if (PostureImplPointInRect(x, y, left, top, right, bottom, 1e-7)) return;
  double cx = 0.0, cy = 0.0;
  if (!getMapCenter(cx, cy)) return;
  const double dx = x - cx;
  const double dy = y - cy;
  if (dx == 0.0 || dy == 0.0) {
    x = cx;
    y = cy;
    return;
  }
  x = dx > 0.0 ? fmin(x, right) : fmax(x, left);
  y = dy > 0.0 ? fmin(y, bottom) : fmax(y, top);
}

// ---------------------------------------------------------------------------
// Zoom.

float CMapPostureImpl::limitZoomToMovableArea(float level) const {
  if (PostureImplAreaEmpty(m_movableArea)) return level;
  double cx = 0.0, cy = 0.0;
  double bx = 0.0, by = 0.0, w = 0.0, h = 0.0;
  const float z0 = getZoomLevel();
  if (!getMapCenter(cx, cy) || z0 <= 0.0f || !freshMapBound(bx, by, w, h)) return level;
  // The view's size scales by 2^(level - z0): one level out doubles it.
  const double f = pow(2.0, static_cast<double>(level) - z0);
  if (f <= 0.0 || !PostureImplFinite(f)) return level;
  const double pw = w / f;
  const double ph = h / f;
  const MapPostureRect& a = m_movableArea;
  if (a.left <= cx - pw / 2.0 && a.right >= cx + pw / 2.0 && a.top <= cy - ph / 2.0 && a.bottom >= cy + ph / 2.0) {
    return level;
  }
  if (w <= 0.0 || h <= 0.0) return level;
  const double mx = bx + w / 2.0;
  const double my = by + h / 2.0;
  const double rTop = (my - a.top) / (h / 2.0);
  const double rRight = (a.right - mx) / (w / 2.0);
  const double rBottom = (a.bottom - my) / (h / 2.0);
  const double rLeft = (mx - a.left) / (w / 2.0);
  if (rTop < 0.0 || rRight < 0.0 || rBottom < 0.0 || rLeft < 0.0) return level;
  const double r = fmin(fmin(rTop, rRight), fmin(rLeft, rBottom));
  if (r <= 0.0) return level;
  return static_cast<float>(z0 - log2(r));
}

void CMapPostureImpl::fitPitchAfterZoom(float oldPitch, float previousZoom, bool pitchAutoFit) {
  CZvMapCameraControl* camera = getCamera();
  const float newMax = camera->getMaxPitchAtLevel(camera->param().zoomLevel);
  float pitch = oldPitch;
  if (pitchAutoFit) {
    const float oldMax = camera->getMaxPitchAtLevel(previousZoom);
    if (fabsf(oldPitch - oldMax) <= 0.01f) pitch = newMax;
  } else {
    pitch = fminf(oldPitch, newMax);
  }
  camera->setPitch(fmaxf(pitch, 0.0f));
}

void CMapPostureImpl::setZoomLevel(float level) {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return;
  // Infinite, not a number and subnormal values are no zoom level.
  if (!isfinite(level) || (level != 0.0f && fabsf(level) < FLT_MIN)) return;
  const float oldZoom = camera->param().zoomLevel;
  if (fabsf(oldZoom - level) <= 1e-6f) return;
  if (m_cameraSet != nullptr) m_cameraSet->setRequestedZoom(level);
  const bool pitchAutoFit = readBool(vitrel::kBoolStatePitchAutoFit);
  level = limitZoomToMovableArea(level);
  const float oldPitch = camera->param().pitch;
  POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]before zoom=%f, pitch=%f, pitchAutoFit=%d",
                    static_cast<void*>(this), m_engineId, static_cast<double>(oldZoom), static_cast<double>(oldPitch),
                    pitchAutoFit ? 1 : 0);
  const float lo = static_cast<float>(camera->param().minZoomLevel);
  const float hi = static_cast<float>(camera->param().maxZoomLevel);
  const float previous = PostureImplClamp(oldZoom, lo, hi);
  CamPoseSteps::setPreviousZoomLevel(*camera, previous);
  camera->setZoomLevel(PostureImplClamp(level, lo, hi));
  CamPoseSteps::updateFieldOfView(*camera);
  fitPitchAfterZoom(oldPitch, previous, pitchAutoFit);
  POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]after zoom=%f, pitch=%f", static_cast<void*>(this),
                    m_engineId, static_cast<double>(camera->param().zoomLevel), static_cast<double>(camera->param().pitch));
  camera->reapplyCenter();
}

void CMapPostureImpl::setMaxZoomLevel(float level) {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return;
  POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]scale=%f", static_cast<void*>(this), m_engineId,
                    static_cast<double>(level));
  camera->SetMaxZoomLevel(level);
}

void CMapPostureImpl::setMinZoomLevel(float level) {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return;
  POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]scale=%f", static_cast<void*>(this), m_engineId,
                    static_cast<double>(level));
  camera->SetMinZoomLevel(level);
}

void CMapPostureImpl::setMaxMinZoomLevel(float maxLevel, float minLevel) {
  if (!(minLevel <= maxLevel)) return;
  setMaxZoomLevel(maxLevel);
  setMinZoomLevel(minLevel);
}

// ---------------------------------------------------------------------------
// Angles.

void CMapPostureImpl::setRollAngle(float angle) {
  if (!isfinite(angle)) {
    char text[64];
    snprintf(text, sizeof text, "RollAngle:%.1f", static_cast<double>(angle));
    takePostureNote("setRollAngle", __LINE__, text);
    return;
  }
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return;
  float a = fmodf(angle, 360.0f);
  if (a < 0.0f) a += 360.0f;
  // A tiny negative angle rounds up to 360 itself.
  if (a >= 360.0f) a = 0.0f;
  camera->setRollAngle(a);
}

void CMapPostureImpl::setPitchAngle(float angle) {
  if (!isfinite(angle)) {
    char text[64];
    snprintf(text, sizeof text, "PitchAngle:%.1f", static_cast<double>(angle));
    takePostureNote("setPitchAngle", __LINE__, text);
    return;
  }
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return;
  const float m = camera->getMaxPitchAtLevel(camera->param().zoomLevel);
  POSTURE_IMPL_LOGI(kPostureImplTag,
                    "[this=%p][engineid=%d][MapPostureImpl]:setPitchAngle fcurMaxPitch = %f, fAngle = %f, this = %p",
                    static_cast<void*>(this), m_engineId, static_cast<double>(m), static_cast<double>(angle),
                    static_cast<void*>(this));
  camera->setPitch(fminf(fminf(angle, m), kPostureImplPitchCeiling));
}

void CMapPostureImpl::setPitchAngleByState(float angle) {
  const int32_t state = PostureImplModeState(m_view).state;
  setPitchAngle((state == 0 || state == 22 || state == 39) ? angle : 0.0f);
}

// ---------------------------------------------------------------------------
// Projection centre.

void CMapPostureImpl::setProjectionCenter(float x, float y) {
  POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]nx = %f, ny = %f", static_cast<void*>(this), m_engineId,
                    static_cast<double>(x), static_cast<double>(y));
  int32_t width = 0;
  int32_t height = 0;
  if (m_screenAdapter.screenType != 0) {
    const MapScreenAdapterParam& s = m_screenAdapter;
    POSTURE_IMPL_LOGI(kPostureImplTag,
                      "[this=%p][engineid=%d]screen adapter nx = %f, ny = %f, screenType:%d, use_nx:%f, use_ny:%f, "
                      "width:%d, height:%d",
                      static_cast<void*>(this), m_engineId, static_cast<double>(x), static_cast<double>(y),
                      s.screenType, static_cast<double>(s.use_nx), static_cast<double>(s.use_ny), s.width, s.height);
    x = s.use_nx;
    y = s.use_ny;
    width = s.width;
    height = s.height;
  }
  if (!isfinite(x) || !isfinite(y)) {
    char text[96];
    snprintf(text, sizeof text, "nx:%.1f&ny:%.1f", static_cast<double>(x), static_cast<double>(y));
    takePostureNote("setProjectionCenter", __LINE__, text);
    return;
  }
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return;
  if (width == 0 || height == 0) {
    width = camera->param().viewport.width;
    height = camera->param().viewport.height;
    POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]posture: x = %f, y = %f, w = %d, h = %d",
                      static_cast<void*>(this), m_engineId, static_cast<double>(x), static_cast<double>(y), width,
                      height);
  }
  if (width <= 0 || height <= 0) return;
  if (x < 0.0f || y < 0.0f || x > static_cast<float>(width) || y > static_cast<float>(height)) return;
  CameraControlParam& param = camera->mutableParam();
  param.nx = x / static_cast<float>(width);
  param.ny = (static_cast<float>(height) - y) / static_cast<float>(height);
}

void CMapPostureImpl::setProjectionCenterPercent(float x, float y) {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return;
  const int32_t vw = camera->param().viewport.width;
  const int32_t vh = camera->param().viewport.height;
  if (m_screenAdapter.screenType != 0) {
    const MapScreenAdapterParam& s = m_screenAdapter;
    int32_t w = s.width;
    int32_t h = s.height;
    if (w == 0 || h == 0) {
      w = vw;
      h = vh;
    }
    POSTURE_IMPL_LOGI(kPostureImplTag,
                      "[this=%p][engineid=%d]screen adapter input x:%f, y:%f, screenType:%d, width:%d, height:%d, "
                      "adapterWidth:%d, adapterHeight:%d",
                      static_cast<void*>(this), m_engineId, static_cast<double>(x), static_cast<double>(y),
                      s.screenType, vw, vh, s.width, s.height);
    if (w <= 0 || h <= 0) return;
    x = s.use_nx / static_cast<float>(w);
    y = s.use_ny / static_cast<float>(h);
  }
  if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f)) return;
  POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]posture: x = %f, y = %f, w = %d, h = %d",
                    static_cast<void*>(this), m_engineId, static_cast<double>(x), static_cast<double>(y), vw, vh);
  camera->mutableParam().nx = x;
  camera->mutableParam().ny = 1.0f - y;
}

// ---------------------------------------------------------------------------
// Movable area.

void CMapPostureImpl::setMovableArea(const MapPostureRect& area, int32_t coordType) {
  if (PostureImplAreaEmpty(area)) {
    m_movableArea = area;
    POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]MovableArea cancled", static_cast<void*>(this),
                      m_engineId);
    return;
  }
  MapPostureRect rect = area;
  const bool finite = PostureImplFinite(area.left) && PostureImplFinite(area.top) && PostureImplFinite(area.right) &&
                      PostureImplFinite(area.bottom);
  if (finite && coordType == kPostureCoordLonLat) {
    lonLatToP20(area.left, area.top, rect.left, rect.top);
    lonLatToP20(area.right, area.bottom, rect.right, rect.bottom);
  }
  if (!finite || rect.left <= 0.0 || rect.top <= 0.0 || rect.right <= 0.0 || rect.bottom <= 0.0 ||
      !(rect.left < rect.right && rect.top < rect.bottom)) {
    POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]MovableArea parameter invalid", static_cast<void*>(this),
                      m_engineId);
    m_movableArea = MapPostureRect();
    return;
  }
  double bx = 0.0, by = 0.0, w = 0.0, h = 0.0;
  if (!freshMapBound(bx, by, w, h)) return;
  if (rect.left <= bx && rect.top <= by && rect.right >= bx + w && rect.bottom >= by + h) {
    m_movableArea = rect;
    POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]MovableArea parameter sucess", static_cast<void*>(this),
                      m_engineId);
    return;
  }
  POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]MovableArea parameter dont contain screen:%f,%f,%f,%f",
                    static_cast<void*>(this), m_engineId, bx, by, bx + w, by + h);
  m_movableArea = MapPostureRect();
}

// ---------------------------------------------------------------------------
// Conversions.

bool CMapPostureImpl::screenToP20(double sx, double sy, double& x, double& y) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr || !PostureImplFinite(sx) || !PostureImplFinite(sy)) return false;
  vitrel::Vector3d world;
  if (!camera->screenToWorld(static_cast<float>(sx), static_cast<float>(sy), world)) return false;
  x = world.x;
  y = world.y;
  return true;
}

void CMapPostureImpl::screenToWorld(double sx, double sy, double& wx, double& wy) const {
  screenToP20(sx, sy, wx, wy);
}

bool CMapPostureImpl::screenToLonLat(double sx, double sy, double& longitude, double& latitude) const {
  double x = 0.0, y = 0.0;
  if (!screenToP20(sx, sy, x, y)) return false;
  setCameraOption(x, y, longitude, latitude, true);
  return true;
}

bool CMapPostureImpl::p20ToScreen3D(double x, double y, double z, float& sx, float& sy) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr || !PostureImplFinite(x) || !PostureImplFinite(y) || !PostureImplFinite(z)) return false;
  vitrel::Vector3f screen;
  if (!camera->worldToScreen(vitrel::Vector3d(x, y, z), screen)) return false;
  sx = screen.x;
  sy = screen.y;
  return true;
}

bool CMapPostureImpl::p20ToScreen(double x, double y, bool isGeographic, float& sx, float& sy) const {
  if (!isGeographic) return p20ToScreen3D(x, y, 0.0, sx, sy);
  double wx = 0.0, wy = 0.0;
  lonLatToP20(x, y, wx, wy);
  return p20ToScreen3D(wx, wy, 0.0, sx, sy);
}

bool CMapPostureImpl::lonLatToScreen(double longitude, double latitude, double height, float& sx, float& sy) const {
  double x = 0.0, y = 0.0;
  lonLatToP20(longitude, latitude, x, y);
  return p20ToScreen3D(x, y, height, sx, sy);
}

bool CMapPostureImpl::lonLatToScreen(double longitude, double latitude, float& sx, float& sy) const {
  return lonLatToScreen(longitude, latitude, 0.0, sx, sy);
}

bool CMapPostureImpl::worldToScreen(double x, double y, double z, float& sx, float& sy) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return false;
  // The globe's own space is earth-centred; the controls take world points.
  vitrel::Vector3d point(x, y, z);
  if (getCurrentCameraType() == kCameraSwitchGlobe) {
    point = CamLonLatToWorld(CamEcefToLonLat(point));
  }
  vitrel::Vector3f screen;
  if (!camera->worldToScreen(point, screen)) return false;
  sx = screen.x;
  sy = screen.y;
  return true;
}

bool CMapPostureImpl::p20ToSphere(double x, double y, double height, double out[3]) const {
  double lon = 0.0, lat = 0.0;
  setCameraOption(x, y, lon, lat, true);
  const vitrel::Vector3d ecef = CamLonLatToEcef(vitrel::Vector3d(lon, lat, height));
  out[0] = ecef.x;
  out[1] = ecef.y;
  out[2] = ecef.z;
  return true;
}

bool CMapPostureImpl::getCameraEcef(double out[3]) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return false;
  const vitrel::Vector3d& ecef = camera->param().centerEcef;
  out[0] = ecef.x;
  out[1] = ecef.y;
  out[2] = ecef.z;
  return true;
}

void CMapPostureImpl::getCameraUpVector(float out[3]) const {
  CZvMapCameraControl* camera = getCamera();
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

float CMapPostureImpl::getPixelUnitLength(float pixels) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr || !isfinite(pixels)) return 0.0f;
  return static_cast<float>(static_cast<int32_t>(pixels)) * camera->param().pixelUnit;
}

float CMapPostureImpl::getPixelUnitLengthAtRow(float pixels, float row) const {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return -1.0f;
  if (!isfinite(pixels) || !isfinite(row)) return 0.0f;
  return static_cast<float>(static_cast<int32_t>(pixels) * camera->getUnitsPerPixelAtRow(row));
}

double CMapPostureImpl::getCameraDistance() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr ? camera->param().cameraDistance : 0.0;
}

float CMapPostureImpl::getFieldOfViewAtCurrentZoom() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr ? camera->getFieldOfViewAtLevel(camera->param().zoomLevel) : 0.0f;
}

float CMapPostureImpl::getMaxPitchAtCurrentZoom() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr ? camera->getMaxPitchAtLevel(camera->param().zoomLevel) : 0.0f;
}

const void* CMapPostureImpl::getClassTag() const { return &kPostureImplClassTag; }

// ---------------------------------------------------------------------------
// Camera pass-throughs.

void CMapPostureImpl::setCameraSwitch(bool on) {
  // The map and globe cameras have no switch of their own: the flag is only
  // kept for the read-out.
  m_cameraSwitch = on;
}

void CMapPostureImpl::cameraPointHook(double x, double y, bool geographic, int32_t /*a*/, int32_t /*b*/) {
  if (geographic) {
    double wx = 0.0, wy = 0.0;
    lonLatToP20(x, y, wx, wy);
  }
}

void CMapPostureImpl::recalculate() {
  if (CZvMapCameraControl* camera = getCamera()) camera->recalculate();
}

void CMapPostureImpl::refreshCamera() {
  ++m_refreshCount;
  if (CZvMapCameraControl* camera = getCamera()) camera->refresh();
}

void CMapPostureImpl::setNakeEyeProjectionCenterPercent(float a, float b, float c, float d) {
  // No camera effect; kept for the read-out.
  m_nakeEye[0] = a;
  m_nakeEye[1] = b;
  m_nakeEye[2] = c;
  m_nakeEye[3] = d;
}

int32_t CMapPostureImpl::getCurrentCameraType() const {
  return m_cameraSet != nullptr ? m_cameraSet->getCurrentType() : 0;
}

void CMapPostureImpl::setRequestedZoom(float zoom) {
  if (m_cameraSet != nullptr) m_cameraSet->setRequestedZoom(zoom);
}

float CMapPostureImpl::getRequestedZoom() const {
  return m_cameraSet != nullptr ? m_cameraSet->getRequestedZoom() : 20.0f;
}

void CMapPostureImpl::switchCameraScene(uint32_t type) {
  if (type != kPostureSceneNormal && type != kPostureSceneRealCity && type != kPostureSceneIndoor) return;
  m_sceneType = type;
  if (m_cameraSet != nullptr) m_cameraSet->switchScene(static_cast<int32_t>(type));
}

void CMapPostureImpl::setTiltOvershoot(bool on) {
  if (CZvMapCameraControl* camera = getCamera()) camera->mutableParam().tiltOvershoot = on;
}

bool CMapPostureImpl::getTiltOvershoot() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr && camera->param().tiltOvershoot;
}

std::unique_ptr<CZvCameraControlSet> CMapPostureImpl::cloneCameraSet() const {
  return m_cameraSet != nullptr ? m_cameraSet->clone() : nullptr;
}

float CMapPostureImpl::getHeightThreshold() const {
  CZvMapCameraControl* camera = getCamera();
  return camera != nullptr ? camera->param().heightThreshold : 0.0f;
}

void CMapPostureImpl::OnGestureBegin() {
  ++m_gestureDepth;
  if (CZvMapCameraControl* camera = getCamera()) camera->onGestureBegin();
  POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]notify camera gesture begin!", static_cast<void*>(this),
                    m_engineId);
}

void CMapPostureImpl::OnGestureEnd() {
  if (m_gestureDepth > 0) --m_gestureDepth;
  if (CZvMapCameraControl* camera = getCamera()) camera->onGestureEnd();
  POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]notify camera gesture end!", static_cast<void*>(this),
                    m_engineId);
}

void CMapPostureImpl::handleTouch(const void* touch) {
  if (touch != nullptr) ++m_touchCount;
}

void CMapPostureImpl::setScreenAdapter(const MapScreenAdapter& adapter) {
  MapScreenAdapterParam param = m_screenAdapter;
  param.screenType = adapter.type;
  param.use_nx = adapter.x;
  param.use_ny = adapter.y;
  param.width = adapter.width;
  param.height = adapter.height;
  setMapScreenAdapterParam(param);
}

// ---------------------------------------------------------------------------
// Map zoom scale.

void CMapPostureImpl::setMapZoomScale(float scale) {
  const float before = m_mapZoomScale;
  setMapZoomScaleInner(scale);
  if (scale > 0.0f && getCamera() != nullptr && fabs(static_cast<double>(scale) - before) > kPostureImplEps) {
    // The label controller's text mode and the user parameters' notice
    // follow the scale; both belong to the view's label services.
    POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p][engineid=%d]map zoom scale changed %f -> %f",
                      static_cast<void*>(this), m_engineId, static_cast<double>(before),
                      static_cast<double>(m_mapZoomScale));
  }
}

void CMapPostureImpl::setMapZoomScaleInner(float scale) {
  POSTURE_IMPL_LOGI(kPostureImplTag, "[this=%p]mapscale=%f m_backMapScale=%f", static_cast<void*>(this),
                    static_cast<double>(scale), static_cast<double>(m_mapZoomScale));
  if (!isfinite(scale) || scale <= 0.0f) return;
  if (fabs(static_cast<double>(scale) - m_mapZoomScale) <= kPostureImplEps) return;
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) {
    m_mapZoomScale = scale;
    return;
  }
  const float logical = camera->param().logicalZoomScale / m_mapZoomScale;
  const float limit = JudgeZoomScale();
  if (limit < logical * scale) scale = limit / logical;
  m_mapZoomScale = scale;
  camera->SetScreenLogicalScale(logical * scale);
  camera->reapplyCenter();
  camera->recalculate();
  const double u12 = camera->unitsPerPixelAt(12.0f, camera->param().logicalZoomScale);
  writeFloat(vitrel::kFloatStateGlobalZoomScale, u12 > 0.0 ? static_cast<float>((256.0 / u12) / 2.8) : 0.0f);
  writeFloat(vitrel::kFloatStateLevel19UnitsPerPixel,
             static_cast<float>(camera->unitsPerPixelAt(19.0f, camera->param().logicalZoomScale)));
}

float CMapPostureImpl::JudgeZoomScale() {
  CZvMapCameraControl* camera = getCamera();
  if (camera == nullptr) return FLT_MAX;
  vitrel::SmartPtr<CZvMapCameraControl> probe = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(camera->cloneControl());
  if (!probe) return FLT_MAX;
  const float logical = camera->param().logicalZoomScale / m_mapZoomScale;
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
  POSTURE_IMPL_LOGI(kPostureImplTag,
                    "[this=%p]screenWidth=%d screenWidth=%d screenP20Diff=%f nowZoomScale=%f backZoom=%f "
                    "max_pixel:%d wr=%lf,%lf,%lf wl=%lf,%lf,%lf",
                    static_cast<void*>(this), w, h, diff, static_cast<double>(camera->param().logicalZoomScale),
                    static_cast<double>(m_mapZoomScale), w, wr.x, wr.y, wr.z, wl.x, wl.y, wl.z);
  if (!okLeft || !okRight || diff <= kPostureImplEps) return FLT_MAX;
  return static_cast<float>(logical * 0.85 * kPostureImplWorldSize / diff);
}

// ---------------------------------------------------------------------------
// Read-out and snapshots.

void CMapPostureImpl::applyPostureSnapshot(const IMapViewPosture& snapshot, bool keepFlags) {
  if (snapshot.getClassTag() != &kPostureImplClassTag) {
    VELD_LOGE(kPostureImplTag, "posture snapshot of another class: %p", static_cast<const void*>(&snapshot));
    abort();
  }
  applyPostureSnapshot(static_cast<const CMapPostureImpl&>(snapshot), keepFlags);
}

IMapView* CMapPostureImpl::getOwnerView() const { return m_view; }

void CMapPostureImpl::applyPostureSnapshot(const CMapPostureImpl& snapshot, bool keepFlags) {
  if (&snapshot == this) return;
  CZvMapCameraControl* camera = getCamera();
  const bool detached = camera != nullptr && camera->param().forceCentredProjection;
  copyPostureFrom(&snapshot, detached);
  m_mapZoomScale = snapshot.m_mapZoomScale;
  m_postureFlags = snapshot.m_postureFlags;
  m_state = snapshot.m_state;
  m_mode = snapshot.m_mode;
  m_sceneType = snapshot.m_sceneType;
  m_gestureDepth = snapshot.m_gestureDepth;
  m_cameraPosAnchor = snapshot.m_cameraPosAnchor;
  m_cameraSwitch = snapshot.m_cameraSwitch;
  m_userTilt = snapshot.m_userTilt;
  for (int32_t i = 0; i < 4; ++i) m_nakeEye[i] = snapshot.m_nakeEye[i];
  if (!keepFlags) m_changeFlags = snapshot.m_changeFlags;
}

const MapPostureValues& CMapPostureImpl::values() const {
  MapPostureValues& v = m_readout;
  v = MapPostureValues();
  getMapCenter(v.centerX, v.centerY, v.centerZ);
  v.zoomLevel = getZoomLevel();
  v.minZoomLevel = getMinZoomLevel();
  v.maxZoomLevel = getMaxZoomLevel();
  v.pitch = getPitchAngle();
  v.mapAngle = getRollAngle();
  getProjectionCenter(v.projectionCenterX, v.projectionCenterY);
  getScreenSize(v.screenWidth, v.screenHeight);
  v.zoomScale = m_mapZoomScale;
  if (CZvMapCameraControl* camera = getCamera()) v.skyHeight = camera->param().winSkyHeight;
  for (int32_t i = 0; i < 4; ++i) v.nakeEyeCenter[i] = m_nakeEye[i];
  v.movableArea = m_movableArea;
  v.screenAdapter.type = m_screenAdapter.screenType;
  v.screenAdapter.x = m_screenAdapter.use_nx;
  v.screenAdapter.y = m_screenAdapter.use_ny;
  v.screenAdapter.width = m_screenAdapter.width;
  v.screenAdapter.height = m_screenAdapter.height;
  v.cameraPosAnchor = m_cameraPosAnchor;
  v.cameraSwitch = m_cameraSwitch;
  v.userTilt = m_userTilt;
  v.gestureDepth = m_gestureDepth;
  v.state = m_state;
  v.mode = m_mode;
  v.sceneType = m_sceneType;
  v.cameraType = getCurrentCameraType();
  v.changeFlags = m_changeFlags;
  v.refreshCount = m_refreshCount;
  return v;
}

}  // namespace veld

#undef POSTURE_IMPL_LOGI
