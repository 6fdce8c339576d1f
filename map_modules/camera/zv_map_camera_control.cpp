/*
 * Holds the state of a map camera and passes much of the work to helper classes that take the
 * control itself as an argument. The helpers call back through the control's virtual methods, so
 * an override of one step also takes effect in recalculate and refresh. Setters write the
 * parameter block and, for some values, the current render camera as well; distance, planes and
 * matrices keep their old values until the steps that derive them run. recalculate does not derive
 * pixelsPerUnit, so after a zoom change setZoomLevel or setCenter has to run before it.
 */
#include "map_modules/camera/zv_map_camera_control.h"

#include <math.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_camera_pose_steps.h"
#include "map_modules/camera/zv_camera_screen_space.h"
#include "map_modules/camera/zv_camera_zoom_fitting.h"
#include "qtk/geo_converter.h"

namespace {

constexpr char kCamLogTag[] = "MapCamera";

}  // namespace

// ---------------------------------------------------------------------------
// Construction, binding and copies

CZvMapCameraControl::CZvMapCameraControl() {
  // The two render cameras exist from the start, so that an unbound control
  // (a detached copy) computes with the built-in tables.
  m_cameras[0] = vitrel::SmartPtr<maco::MapCoreCamera>::Adopt(new maco::MapCoreCamera());
  m_cameras[1] = vitrel::SmartPtr<maco::MapCoreCamera>::Adopt(new maco::MapCoreCamera());
}

CZvMapCameraControl::~CZvMapCameraControl() {
  // Private copies of what-if computations come and go every frame; only
  // the view's own controls leave a lifecycle line.
  if (!m_detachedCopy) VELD_LOGI("lifecycle", "[this=%p]~CZvMapCameraControl", this);
}

// cloneControl builds its copy through this hook, so a subclass that overrides it gets clones of
// its own type.
CZvMapCameraControl* CZvMapCameraControl::createSameKind() const { return new CZvMapCameraControl(); }

// Binding again keeps both cameras and only moves the index back to 0; state held in camera 1 is
// not carried over as selectRenderCamera would do.
void CZvMapCameraControl::bindFramework(vitrel::Framework* framework) {
  m_tables.bind(framework);
  m_cameraIndex = 0;
  CamScreenSpace::pushScreenToCamera(m_param, *getRenderCamera());
}

// Binding comes before copyFrom, because it resets the index and pushes screen values into the
// camera, which the copied state must then overwrite. The copy works on its camera 0 whichever
// camera is current here.
CZvMapCameraControl* CZvMapCameraControl::cloneControl() const {
  CZvMapCameraControl* copy = createSameKind();
  copy->m_detachedCopy = true;
  copy->bindFramework(getFramework());
  copy->copyFrom(*this);
  return copy;
}

// Copies from the other control's current camera into this one's current camera. The camera index
// and the detached flag stay as they are, so the two controls may use different indices.
void CZvMapCameraControl::copyFrom(const CZvMapCameraControl& other) {
  if (&other == this) return;
  m_param = other.m_param;
  m_bounds = other.m_bounds;
  m_matrices = other.m_matrices;
  // Has to precede the copy of the pitch caches below, which is checked against the token and
  // navigation class of these tables.
  m_tables = other.m_tables;
  getRenderCamera()->CopyFrom(*other.getRenderCamera());
  // The pitch caches travel with the state; a cache built for another level
  // table or another navigation class is dropped.
  m_pitchLimits.copyFrom(other.m_pitchLimits, m_tables.token(), m_tables.navigationClass());
}

void CZvMapCameraControl::selectRenderCamera(int32_t index) {
  if ((index != 0 && index != 1) || index == m_cameraIndex) return;
  // The state is copied before the index moves; afterwards the previous camera keeps what it had
  // and no longer follows changes.
  m_cameras[index]->CopyFrom(*m_cameras[m_cameraIndex]);
  m_cameraIndex = index;
}

// ---------------------------------------------------------------------------
// Level tables and pitch limits

double CZvMapCameraControl::unitsPerPixelAt(float level, float scale) const {
  return m_tables.unitsPerPixelAt(level, scale, m_param.zoomLevel);
}

// The level comes from the render camera and not from m_param.zoomLevel, so a caller that changes
// the zoom must set it on the camera first.
float CZvMapCameraControl::getPixelsPerUnit() const {
  return static_cast<float>(1.0 / unitsPerPixelAt(getRenderCamera()->GetZoomLevel(), m_param.logicalZoomScale));
}

float CZvMapCameraControl::getPixelsPerUnitAtLevel(float level) const {
  return static_cast<float>(1.0 / unitsPerPixelAt(level, m_param.logicalZoomScale));
}

float CZvMapCameraControl::getFieldOfViewAtLevel(float level) const {
  return m_tables.fieldOfViewAtLevel(m_param, level);
}

double CZvMapCameraControl::getFarValueAtLevel(float level) const { return m_tables.farValueAtLevel(m_param, level); }

// Not const: a lookup may fill the pitch caches and, on a cache miss, clone this control for a
// trial computation.
float CZvMapCameraControl::getMaxPitchAtLevel(float level) {
  return m_pitchLimits.maxPitchAtLevel(*this, m_tables, level);
}

// ---------------------------------------------------------------------------
// Recalculation steps

void CZvMapCameraControl::recalculate() { CamPoseSteps::recalculate(*this); }

void CZvMapCameraControl::refresh() { CamPoseSteps::refresh(*this); }

void CZvMapCameraControl::applyZoomLimits() { CamPoseSteps::applyZoomLimits(*this); }

void CZvMapCameraControl::updateDistance() { CamPoseSteps::updateDistance(*this); }

vitrel::Vector3d CZvMapCameraControl::computeFarPoint() { return CamPoseSteps::computeFarPoint(*this); }

void CZvMapCameraControl::updateFarPoint() { CamPoseSteps::updateFarPoint(*this); }

void CZvMapCameraControl::setNearFar(double far) { CamPoseSteps::setNearFar(*this, far); }

void CZvMapCameraControl::Update(CameraControlParam& param) { CamPoseSteps::Update(*this, param); }

// Hands over m_matrices so that the step can store its capture of the render camera here, once
// planes and projection centre are set.
void CZvMapCameraControl::updateMatrices(bool withFar) { CamPoseSteps::updateMatrices(*this, m_matrices, withFar); }

void CZvMapCameraControl::updateSky() { CamPoseSteps::updateSky(*this, m_tables); }

void CZvMapCameraControl::updateViewBounds(float skyRow) { m_bounds.update(*this, m_tables, skyRow); }

void CZvMapCameraControl::setBoundFactors(const std::vector<float>& factors) { m_bounds.setBoundFactors(factors); }

double CZvMapCameraControl::getUnitsPerPixelAtRow(float row) {
  return CamScreenSpace::getUnitsPerPixelAtRow(*this, m_tables, row);
}

// Computed from the current parameters and camera alone; the bounds stored in m_bounds are left
// untouched.
CamWorldRect CZvMapCameraControl::getBoundOfScreenRect(const CamScreenRect& rect, CamCorners* corners) {
  return CamViewBounds::boundOfScreenRect(m_param, *getRenderCamera(), rect, corners);
}

// ---------------------------------------------------------------------------
// Posture setters

void CZvMapCameraControl::setCenter(const vitrel::Vector3d& point, float zoom) {
  CamPoseSteps::setCenter(*this, point, zoom);
}

// Takes the level without clamping it, unlike setCenter. The camera is set before the scale is
// read, since getPixelsPerUnit asks the camera for its level.
void CZvMapCameraControl::setZoomLevel(float level) {
  m_param.zoomLevel = level;
  getRenderCamera()->SetZoomLevel(level);
  m_param.pixelsPerUnit = getPixelsPerUnit();
}

// Negative angles and NaN become 0. The upper limit depends on the zoom and is applied later, in
// applyZoomLimits; the camera receives the angle in updateDistance.
void CZvMapCameraControl::setPitch(float angle) { m_param.pitch = angle > 0.0f ? angle : 0.0f; }

void CZvMapCameraControl::setRollAngle(float angle) { m_param.rollAngle = angle; }

void CZvMapCameraControl::setAspectRatio(float ratio) {
  m_param.aspectRatio = ratio;
  getRenderCamera()->SetAspect(ratio);
}

// Starts from the camera's target, where refresh starts from m_param.center. A point given to
// setTarget thus reaches the parameter block, after the zoom and world limits are applied.
void CZvMapCameraControl::reapplyCenter() {
  maco::MapCoreCamera* cam = getRenderCamera();
  setCenter(cam->GetTargetPoint(), cam->GetZoomLevel());
}

// Moves the camera's target only: m_param.center and the positions derived from it stay as they
// were, and nothing is clamped or wrapped.
void CZvMapCameraControl::setTarget(double x, double y, double z) {
  getRenderCamera()->SetTargetPoint(vitrel::Vector3d(x, y, z));
}

vitrel::Vector3d CZvMapCameraControl::getTarget() const { return getRenderCamera()->GetTargetPoint(); }

void CZvMapCameraControl::SetMaxZoomLevel(float level) { CamZoomFitting::SetMaxZoomLevel(*this, level); }

void CZvMapCameraControl::SetMinZoomLevel(float level) { CamZoomFitting::SetMinZoomLevel(*this, level); }

void CZvMapCameraControl::setMaxMinZoomLevel(float maxLevel, float minLevel) {
  // Written as a negation so that a NaN level is refused too; equal levels pass and pin the zoom
  // to one value.
  if (!(minLevel <= maxLevel)) return;
  SetMaxZoomLevel(maxLevel);
  SetMinZoomLevel(minLevel);
}

// pixelsPerUnit is not derived again here; setCenter and setZoomLevel do that with the new scale.
void CZvMapCameraControl::SetScreenLogicalScale(float scale) {
  VELD_LOGI(kCamLogTag, "[this=%p][camera] SetMapZoomScale %f", this, scale);
  m_param.logicalZoomScale = scale;
  getRenderCamera()->SetLogicalZoomScale(scale);
}

bool CZvMapCameraControl::SetWinSkyHight(float height) {
  VELD_LOGI(kCamLogTag, "[this=%p][camera] SetWinSkyHight:%f oldSkyHeight:%f screenHeight:%u", this, height,
            m_param.computedSkyHeight, static_cast<uint32_t>(m_param.windowHeight));
  // The negated test also catches NaN. With a window height of 1000, rows 0 and 999 are accepted
  // and 1000 is refused. The value -1 means no host height: readers test for >= 0 and otherwise
  // use computedSkyHeight.
  if (!(height >= 0.0f) || height >= static_cast<float>(m_param.windowHeight)) {
    m_param.winSkyHeight = -1.0f;
    return false;
  }
  m_param.winSkyHeight = height;
  return true;
}

// ---------------------------------------------------------------------------
// Screen

void CZvMapCameraControl::setWindowSize(int32_t width, int32_t height, float scale) {
  CamScreenSpace::setWindowSize(*this, width, height, scale);
}

void CZvMapCameraControl::setViewport(int32_t left, int32_t top, int32_t width, int32_t height, float scale) {
  CamScreenSpace::setViewport(*this, left, top, width, height, scale);
}

CamWorldRect CZvMapCameraControl::GetViewportRect() const {
  return CamScreenSpace::GetViewportRect(*getRenderCamera());
}

// ---------------------------------------------------------------------------
// Screen and world points

bool CZvMapCameraControl::screenToWorld(float sx, float sy, vitrel::Vector3d& out) {
  if (!isfinite(sx) || !isfinite(sy)) return false;
  // Intersects with the ground at height 0, whatever the z of the current centre.
  return getRenderCamera()->ScreenToGround(sx, sy, 0.0, out);
}

bool CZvMapCameraControl::worldToScreen(const vitrel::Vector3d& world, vitrel::Vector3f& out) {
  // Any point in front of the eye has a screen position, also one beyond
  // the far plane.
  vitrel::Vector3f screen;
  // Projects into a local, so that the caller's point stays unchanged on failure.
  if (!getRenderCamera()->WorldToScreenPoint(world, screen, false)) return false;
  out = screen;
  return true;
}

bool CZvMapCameraControl::boxInView(int32_t /*mode*/, const vitrel::Vector3d& /*boxMin*/,
                                    const vitrel::Vector3d& /*boxMax*/) const {
  return false;
}

// ---------------------------------------------------------------------------
// Anchored operations and fitting

vitrel::Vector3d CZvMapCameraControl::zoomAroundScreenPoint(const vitrel::Vector3d& centre, float level, float ax,
                                                            float ay) {
  // The last argument tells the shared routine how to read the value before the anchor: true for a
  // zoom level, false for a rotation angle.
  return CamZoomFitting::aroundScreenPoint(*this, centre, level, ax, ay, true);
}

vitrel::Vector3d CZvMapCameraControl::rotateAroundScreenPoint(const vitrel::Vector3d& centre, float angle, float ax,
                                                              float ay) {
  return CamZoomFitting::aroundScreenPoint(*this, centre, angle, ax, ay, false);
}
