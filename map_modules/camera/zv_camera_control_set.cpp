/*
 * Keeps a registry of camera controls by kind and a control set that tracks which of them drives
 * the render view. Binding the set looks its controls up in the registry and selects the map
 * control; later changes go through switchTo, which carries state from the outgoing control to the
 * incoming one before installing its render camera. The current pointer and the current type must
 * agree, because the type left behind decides what the next switch carries. A cloned or copied set
 * therefore derives its pointer from the type and its own controls.
 */
#include "map_modules/camera/zv_camera_control_set.h"

#include <math.h>

#include "map_modules/camera/zv_camera_pose_steps.h"
#include "map_modules/camera/zv_camera_screen_space.h"
#include "map_modules/camera/zv_earth_camera_control.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"

// ---------------------------------------------------------------------------
// CZvCameraRegistry

void CZvCameraRegistry::createDefaultControls(vitrel::Framework* framework) {
  // Only the map and globe slots are filled here; other kinds stay as they are until add() sets
  // them.
  vitrel::SmartPtr<CZvMapCameraControl> map = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(new CZvMapCameraControl());
  map->bindFramework(framework);
  m_controls[kCameraRegistryMap] = map;
  vitrel::SmartPtr<CZvMapCameraControl> globe =
      vitrel::SmartPtr<CZvMapCameraControl>::Adopt(new CZvEarthCameraControl());
  globe->bindFramework(framework);
  m_controls[kCameraRegistryGlobe] = globe;
}

// Replaces whatever the slot held. A kind outside 0 to kKinds - 1 is rejected with false and
// changes nothing.
bool CZvCameraRegistry::add(int32_t kind, CZvMapCameraControl* control) {
  if (kind < 0 || kind >= kKinds) return false;
  m_controls[kind] = control;
  return true;
}

// Returns null both for a kind out of range and for a slot that was never filled, so callers need
// a single check.
CZvMapCameraControl* CZvCameraRegistry::find(int32_t kind) const {
  if (kind < 0 || kind >= kKinds) return nullptr;
  return m_controls[kind].Get();
}

void CZvCameraRegistry::clear() {
  for (vitrel::SmartPtr<CZvMapCameraControl>& control : m_controls) control.Reset();
}

// ---------------------------------------------------------------------------
// CZvCameraControlSet

namespace {

// Window, viewport, aspect and logical scale of `from` into `to`.
void CameraSetCopyScreen(const CZvMapCameraControl& from, CZvMapCameraControl& to) {
  const CameraControlParam& p = from.param();
  float scale = 1.0f;
  // The scale is recovered from the two viewport widths: 540 scaled over 1080 unscaled gives 0.5.
  // The casts prevent integer division, and the scale stays 1 while either width is not yet
  // positive.
  if (p.viewport.width > 0 && p.scaledViewport.width > 0) {
    scale = static_cast<float>(p.scaledViewport.width) / static_cast<float>(p.viewport.width);
  }
  to.setWindowSize(p.windowWidth, p.windowHeight, scale);
  to.setViewport(p.scaledViewport.left, p.scaledViewport.top, p.viewport.width, p.viewport.height, scale);
  to.setAspectRatio(p.aspectRatio);
  to.SetScreenLogicalScale(p.logicalZoomScale);
}

// The state of the current control carried into the control switched to:
// render camera, parameter block, zoom limits and rotation.
void CameraSetCarryState(const CZvMapCameraControl& from, CZvMapCameraControl& to) {
  to.getRenderCamera()->CopyFrom(*from.getRenderCamera());
  // Assigning the whole parameter block also overwrites pitch and zoom limits in `to`, so a caller
  // that needs the old values must read them first. The screen values are then pushed to the
  // camera, which was filled from the other control.
  if (&to != &from) {
    to.mutableParam() = from.param();
    CamScreenSpace::pushScreenToCamera(to.param(), *to.getRenderCamera());
  }
  to.setRollAngle(from.param().rollAngle);
}

}  // namespace

CZvCameraControlSet::~CZvCameraControlSet() = default;

// Returns null for an unknown type or an unbound control; switchTo treats both as a request to
// ignore.
CZvMapCameraControl* CZvCameraControlSet::controlOfType(int32_t type) const {
  switch (type) {
    case kCameraSwitchMap:
    case kCameraSwitchMapPlain:
      return m_mapCamera.Get();
    case kCameraSwitchAux2:
      return m_auxCamera2.Get();
    case kCameraSwitchGlobe:
      return m_globeCamera.Get();
    case kCameraSwitchAux4:
      return m_auxCamera4.Get();
    default:
      return nullptr;
  }
}

// Falls back to the map control when the type has no control, so the result is null only if the
// map control is missing too.
void CZvCameraControlSet::selectCurrentByType() {
  CZvMapCameraControl* control = controlOfType(m_currentType);
  m_current = control != nullptr ? control : m_mapCamera.Get();
}

void CZvCameraControlSet::applyToRenderView(CZvMapCameraControl* control) {
  if (m_framework == nullptr || control == nullptr) return;
  vitrel::RenderView* view = m_framework->GetRenderView();
  if (view == nullptr) return;
  // The view's own render queue set is passed back, so only the camera is exchanged.
  view->SetCamera(control->getRenderCamera(), view->GetRenderQueueSet());
}

// The set refers to the registry's control objects rather than duplicating them, so changes made
// through one are seen through the other.
void CZvCameraControlSet::bind(vitrel::Framework* framework, const CZvCameraRegistry& registry) {
  m_framework = framework;
  m_mapCamera = registry.find(kCameraRegistryMap);
  m_globeCamera = registry.find(kCameraRegistryGlobe);
  m_auxCamera2 = registry.find(kCameraRegistryAux3);
  m_auxCamera4 = registry.find(kCameraRegistryAux4);
  // Clearing the current control first makes switchTo skip the carry step, so nothing from an
  // earlier binding leaks into the new map control.
  m_current = nullptr;
  m_currentType = kCameraSwitchMap;
  switchTo(kCameraSwitchMap, true);
}

// State is carried only when entering or leaving the map. A direct change between globe and
// auxiliary controls just selects the target. With `apply` false the selection changes but the
// render view keeps its camera.
void CZvCameraControlSet::switchTo(int32_t type, bool apply) {
  CZvMapCameraControl* target = controlOfType(type);
  if (target == nullptr) return;
  CZvMapCameraControl* from = m_current;
  CZvMapCameraControl* map = m_mapCamera.Get();
  if (type == kCameraSwitchMap && m_currentType != kCameraSwitchMap && from != nullptr && map != nullptr &&
      from != map) {
    // Coming from an auxiliary control, the map takes over only the screen layout and keeps its
    // own position.
    if (m_currentType == kCameraSwitchAux4 || m_currentType == kCameraSwitchAux2) {
      CameraSetCopyScreen(*from, *map);
    } else {
      // Must be read before the carry, which overwrites the map's parameters, pitch included.
      float ownPitch = map->param().pitch;
      CameraSetCarryState(*from, *map);
      if (from == m_globeCamera.Get()) {
        const vitrel::Vector3d& c = from->param().center;
        map->getRenderCamera()->SetTargetPoint(c);
      }
      map->setPitch(m_carryPitch ? from->param().pitch : ownPitch);
      CamPoseSteps::refreshFieldOfView(*map);
      map->setCenter(map->getTarget(), map->getRenderCamera()->GetZoomLevel());
    }
    map->recalculate();
  } else if (type == kCameraSwitchMapPlain) {
    // Returns to the map without carrying anything, so it reappears as it was left. The type is
    // stored as kCameraSwitchMap so that the next switch away is recognised as leaving the map.
    m_current = map;
    m_currentType = kCameraSwitchMap;
    if (apply) applyToRenderView(map);
    return;
  } else if ((type == kCameraSwitchAux2 || type == kCameraSwitchGlobe || type == kCameraSwitchAux4) &&
             m_currentType == kCameraSwitchMap && map != nullptr && target != map) {
    if (type == kCameraSwitchGlobe) {
      CameraSetCarryState(*map, *target);
      float zoom = target->getRenderCamera()->GetZoomLevel();
      // At ordinary zoom levels neighbouring floats lie much further apart than 1e-8, so this is
      // practically a test for inequality. A differing request is clamped to the limits just
      // carried over from the map: with limits 4 to 20, a request of 22 becomes 20.
      if (fabsf(m_requestedZoom - zoom) > 1e-8f) {
        zoom = fminf(fmaxf(m_requestedZoom, static_cast<float>(target->param().minZoomLevel)),
                     static_cast<float>(target->param().maxZoomLevel));
      }
      target->setCenter(target->getTarget(), zoom);
    } else {
      CameraSetCopyScreen(*map, *target);
      if (type == kCameraSwitchAux4) target->mutableParam().centerLonLat = map->param().centerLonLat;
    }
    target->recalculate();
  }
  m_current = target;
  if (apply) applyToRenderView(target);
  // Updated last because the branches above need the type being left.
  m_currentType = type;
}

// The controls are duplicated through cloneControl, so moving a camera in the copy leaves this
// set's alone. The current pointer is not copied, since it would point at a control of this set;
// it is selected again from the copied type.
std::unique_ptr<CZvCameraControlSet> CZvCameraControlSet::clone() const {
  auto copy = std::make_unique<CZvCameraControlSet>();
  if (m_mapCamera) copy->m_mapCamera = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(m_mapCamera->cloneControl());
  if (m_globeCamera) {
    copy->m_globeCamera = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(m_globeCamera->cloneControl());
  }
  if (m_auxCamera4) copy->m_auxCamera4 = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(m_auxCamera4->cloneControl());
  copy->m_framework = m_framework;
  copy->m_requestedZoom = m_requestedZoom;
  copy->m_currentType = m_currentType;
  copy->m_carryPitch = m_carryPitch;
  copy->selectCurrentByType();
  return copy;
}

// Copies state into the existing control objects, so pointers to them stay valid. A pair with
// either side missing is skipped.
void CZvCameraControlSet::copyFrom(const CZvCameraControlSet& other) {
  if (&other == this) return;
  if (m_mapCamera && other.m_mapCamera) m_mapCamera->copyFrom(*other.m_mapCamera);
  if (m_globeCamera && other.m_globeCamera) m_globeCamera->copyFrom(*other.m_globeCamera);
  if (m_auxCamera2 && other.m_auxCamera2) m_auxCamera2->copyFrom(*other.m_auxCamera2);
  if (m_auxCamera4 && other.m_auxCamera4) m_auxCamera4->copyFrom(*other.m_auxCamera4);
  m_framework = other.m_framework;
  m_requestedZoom = other.m_requestedZoom;
  m_currentType = other.m_currentType;
  m_carryPitch = other.m_carryPitch;
  selectCurrentByType();
}

// Unlike controlOfType, an unlisted type gives the map control instead of null.
CZvMapCameraControl* CZvCameraControlSet::getByType(int32_t type) const {
  if (type == kCameraSwitchAux2) return m_auxCamera2.Get();
  if (type == kCameraSwitchGlobe) return m_globeCamera.Get();
  return m_mapCamera.Get();
}

// Accepts only map and globe types. Publishing follows the switch because the published state is
// read from the new current control.
void CZvCameraControlSet::switchScene(int32_t type) {
  if (type != kCameraSwitchMap && type != kCameraSwitchMapPlain && type != kCameraSwitchGlobe) return;
  switchTo(type, true);
  publishGlobeState();
}

void CZvCameraControlSet::publishGlobeState() {
  if (m_framework == nullptr || m_framework->GetStateMachine() == nullptr) return;
  // The null test matters when neither a current nor a globe control exists: two null pointers
  // would compare equal and report the globe as active.
  m_framework->GetStateMachine()->SetBool(vitrel::kBoolStateGlobe,
                                          m_current != nullptr && m_current == m_globeCamera.Get());
}

// Written to both controls because a plain switch to the map carries no parameters, so each must
// already hold the setting.
void CZvCameraControlSet::setNakeEyeEnabled(bool on) {
  if (m_mapCamera) m_mapCamera->mutableParam().nakeEyeEnabled = on;
  if (m_globeCamera) m_globeCamera->mutableParam().nakeEyeEnabled = on;
}

void CZvCameraControlSet::setNakeEyeState(int32_t state, int32_t param) {
  if (m_mapCamera) {
    m_mapCamera->mutableParam().nakeEyeState = state;
    m_mapCamera->mutableParam().nakeEyeParam = param;
  }
  if (m_globeCamera) {
    m_globeCamera->mutableParam().nakeEyeState = state;
    m_globeCamera->mutableParam().nakeEyeParam = param;
  }
}
