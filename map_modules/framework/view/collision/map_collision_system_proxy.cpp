/*
 * Projects between geographic, world and screen positions through a private camera control, so
 * that a pass does not depend on the view's live camera. One mutex guards the control, its render
 * camera and the scratch values; the globe flag is atomic and is stored outside that mutex. The
 * logic thread refreshes the control with syncCamera, and clone hands an independent copy to a
 * pass. Control and camera are either both set or both null, and without them the projections
 * return false.
 */
#include "map_modules/framework/view/collision/map_collision_system_proxy.h"

#include <math.h>

#include "map_modules/base_api/i_map_user_parameter.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_camera_geo.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/state_machine.h"

namespace {

constexpr char kProxyLogTag[] = "msg";
constexpr char kProxyLifecycleTag[] = "lifecycle";
// Boolean engine parameter: the view shows the globe.
constexpr int32_t kParamGlobeView = 55;
// A geographic coordinate that stands for "none": projected from the world
// origin.
constexpr double kNoCoordinate = -9999999.0;
// Doubles near ten million lie about 1.9e-9 apart, so this tolerance admits only a few
// neighbouring values of the marker.
constexpr double kNoCoordinateEpsilon = 1e-8;
// Projected x at or below this is off screen.
constexpr float kOffScreenX = -5000.0f;
// The world is 2^28 level-20 units wide; x wraps around the camera's centre.
constexpr double kWorldWidth = 268435456.0;
constexpr double kHalfWorldWidth = 134217728.0;
// In the globe view a point projects onto the sphere of this radius.
static_assert(kCamEarthRadius == 6378137.0, "the globe's sphere");
// The camera's far plane in its normalised depth: globe points beyond it lie
// on the far side of the sphere.
constexpr float kGlobeDepthLimit = 1.0f;
constexpr double kLongitudeHalfTurn = 180.0;
constexpr double kLongitudeTurn = 360.0;

// Moves x by whole world widths into the range from half a world left of `centre` up to, but not
// including, half a world right of it. With centre 10 and x 268435450 the quotient is about 1.5,
// its floor 1, and the result -6: 16 units left of the centre instead of almost a world away.
// floor, unlike truncation, also handles points far to the left.
double WrapAround(double x, double centre) {
  return x - floor((x - centre + kHalfWorldWidth) / kWorldWidth) * kWorldWidth;
}

bool NoCoordinate(double v) { return fabs(v - kNoCoordinate) <= kNoCoordinateEpsilon; }

}  // namespace

// A proxy that finds no camera control is still usable later: its projections fail until
// syncCamera gives it a copy.
MapCollisionSystemProxy::MapCollisionSystemProxy(veld::IMapView* view) : m_view(view) {
  vitrel::SmartPtr<CZvMapCameraControl> control;
  veld::IMapUserParameter* parameters = view != nullptr ? view->getUserParameter() : nullptr;
  CZvCameraControlSet* cameras = parameters != nullptr ? parameters->getCameraControlSet() : nullptr;
  CZvMapCameraControl* current = cameras != nullptr ? cameras->current() : nullptr;
  if (current != nullptr) control = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(current->cloneControl());
  adopt(control);
  VELD_LOGI(kProxyLogTag, "[this=%p]new _cameraControl=%p", static_cast<void*>(this),
            static_cast<void*>(m_cameraControl.Get()));
}

// Serves clone: the globe flag comes from the proxy being copied, so nothing is read from the view
// here.
MapCollisionSystemProxy::MapCollisionSystemProxy(veld::IMapView* view, vitrel::SmartPtr<CZvMapCameraControl> control,
                                                 bool globe)
    : m_view(view) {
  m_globe.store(globe);
  adopt(control);
}

MapCollisionSystemProxy::~MapCollisionSystemProxy() {
  VELD_LOGI(kProxyLogTag, "[this=%p]del _cameraControl=%p", static_cast<void*>(this),
            static_cast<void*>(m_cameraControl.Get()));
  VELD_LOGI(kProxyLifecycleTag, "[this=%p]~MapCollisionSystemProxy", static_cast<void*>(this));
  // The camera pointer was obtained from the control, so it is dropped before the control is
  // released.
  m_camera = nullptr;
  m_cameraControl.Reset();
}

// Takes no lock itself. The constructors call it before the object is shared and syncCamera calls
// it with the mutex held; locking the non-recursive mutex here would deadlock that call.
void MapCollisionSystemProxy::adopt(vitrel::SmartPtr<CZvMapCameraControl> control) {
  m_cameraControl = control;
  m_camera = m_cameraControl ? m_cameraControl->getRenderCamera() : nullptr;
  // A control without a render camera cannot project.
  if (m_camera == nullptr) m_cameraControl.Reset();
}

std::unique_ptr<veld::collision::MapCollisionSystemProxy> MapCollisionSystemProxy::clone() const {
  // Held until the copy is complete, so syncCamera cannot change the control halfway through. A
  // proxy without a control yields a clone without one.
  std::lock_guard<std::mutex> lock(m_mutex);
  vitrel::SmartPtr<CZvMapCameraControl> copy;
  if (m_cameraControl) copy = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(m_cameraControl->cloneControl());
  return std::unique_ptr<veld::collision::MapCollisionSystemProxy>(
      new MapCollisionSystemProxy(m_view, copy, m_globe.load()));
}

bool MapCollisionSystemProxy::projectLocked(double x, double y, double z, bool globe, float* sx, float* sy,
                                            float* depth) const {
  const vitrel::Vector3d centre = m_cameraControl->getTarget();
  // Of the repeated worlds, this picks the copy of the point nearest the camera, so places just
  // across the date line project beside the view.
  vitrel::Vector3d world(WrapAround(x, centre.x), y, z);
  if (globe) {
    vitrel::Vector3d lonLat = CamWorldToLonLat(world);
    // The height is dropped, so in the globe view a raised point projects from the surface below
    // it.
    lonLat.z = 0.0;
    // CamLonLatToEcef places the point on the globe's sphere.
    world = CamLonLatToEcef(lonLat);
  }
  m_scratch[0] = world.x;
  m_scratch[1] = world.y;
  m_scratch[2] = world.z;
  vitrel::Vector3f screen;
  if (!m_cameraControl->worldToScreen(world, screen)) return false;
  m_projectedX = screen.x;
  m_projectedY = static_cast<int32_t>(screen.y);
  *sx = screen.x;
  *sy = screen.y;
  if (depth != nullptr) *depth = screen.z;
  return true;
}

// The marker in either coordinate is enough to select the world origin, and the altitude is then
// ignored. The projection is the flat one even when the view shows the globe.
bool MapCollisionSystemProxy::lonLatToScreen(double lon, double lat, double altitude, float* sx, float* sy) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_camera == nullptr) return false;
  vitrel::Vector3d world(0.0, 0.0, 0.0);
  if (!NoCoordinate(lon) && !NoCoordinate(lat)) world = CamLonLatToWorld(vitrel::Vector3d(lon, lat, altitude));
  float x = 0.0f;
  float y = 0.0f;
  if (!projectLocked(world.x, world.y, world.z, false, &x, &y, nullptr)) return false;
  *sx = x;
  *sy = y;
  // The outputs are already written at this point, so a false result may come with coordinates. An
  // x of exactly -5000 is refused.
  return x > kOffScreenX;
}

bool MapCollisionSystemProxy::screenToLonLat(int32_t x, int32_t y, double* lon, double* lat) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_camera == nullptr) return false;
  vitrel::Vector3d world;
  if (!m_cameraControl->screenToWorld(static_cast<float>(x), static_cast<float>(y), world)) return false;
  const vitrel::Vector3d lonLat = CamWorldToLonLat(world);
  // Brings the longitude into -180 up to, but not including, 180: 190 becomes 370, then 10, then
  // -170. fmod keeps the sign of its input, so -190 first gives -10, which the next line lifts to
  // 350 for a result of 170.
  double wrapped = fmod(lonLat.x + kLongitudeHalfTurn, kLongitudeTurn);
  if (wrapped < 0.0) wrapped += kLongitudeTurn;
  *lon = wrapped - kLongitudeHalfTurn;
  *lat = lonLat.y;
  return true;
}

bool MapCollisionSystemProxy::worldToScreenChecked(double x, double y, double z, float* sx, float* sy) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_camera == nullptr) return false;
  // Read once, because syncCamera can change the flag while this call holds the mutex. The
  // projection and the depth test below must agree on one mode.
  const bool globe = m_globe.load();
  float px = 0.0f;
  float py = 0.0f;
  float depth = 0.0f;
  if (!projectLocked(x, y, z, globe, &px, &py, &depth)) return false;
  *sx = px;
  *sy = py;
  return px > kOffScreenX && (!globe || depth < kGlobeDepthLimit);
}

// Hands the position straight to the camera, without the wrap around its centre or the globe
// conversion of worldToScreenChecked. The caller has to supply x in the copy of the world that it
// wants projected.
bool MapCollisionSystemProxy::worldToScreen(double x, double y, double z, float* sx, float* sy) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_camera == nullptr) return false;
  vitrel::Vector3f screen;
  const vitrel::Vector3d world(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  if (!m_cameraControl->worldToScreen(world, screen)) return false;
  *sx = screen.x;
  *sy = screen.y;
  return screen.x > kOffScreenX;
}

// Gives x as the camera returns it, without folding it into one world width, and leaves out the
// height.
bool MapCollisionSystemProxy::screenToWorld(int32_t x, int32_t y, double* wx, double* wy) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_camera == nullptr) return false;
  vitrel::Vector3d world;
  if (!m_cameraControl->screenToWorld(static_cast<float>(x), static_cast<float>(y), world)) return false;
  *wx = world.x;
  *wy = world.y;
  return true;
}

void MapCollisionSystemProxy::syncCamera(float zoomLevel, const CZvMapCameraControl& source) {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  // The id is checked before the value is read, so a view without this parameter counts as flat.
  m_globe.store(states != nullptr && states->IsValidId(vitrel::kStateTableBool, kParamGlobeView) &&
                states->GetBool(kParamGlobeView));
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_cameraControl) {
    // The first copy is taken whole from `source`, and `zoomLevel` is not used on this path.
    adopt(vitrel::SmartPtr<CZvMapCameraControl>::Adopt(source.cloneControl()));
    return;
  }
  m_cameraControl->setZoomLevel(zoomLevel);
  m_cameraControl->copyFrom(source);
  // Fetched again after the copy, so the stored pointer matches the camera that the control now
  // uses.
  m_camera = m_cameraControl->getRenderCamera();
}

float MapCollisionSystemProxy::cameraScale() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_cameraControl) return 1.0f;
  const CameraControlParam& p = m_cameraControl->param();
  // A negative logical scale selects pixelsPerUnit instead. Zero counts as set and is returned as
  // 0.
  return p.logicalZoomScale >= 0.0f ? p.logicalZoomScale : p.pixelsPerUnit;
}

// The lock covers only the reading of the pointer. The camera belongs with this proxy's control,
// so a caller must keep the proxy alive while using it.
vitrel::Camera* MapCollisionSystemProxy::camera() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_camera;
}
