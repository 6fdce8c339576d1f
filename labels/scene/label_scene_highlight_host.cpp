/*
 * Answers the route-name manager's questions about the view by reaching through the label scene to
 * its user parameters, host, labels manager and framework at each call. The one thing kept between
 * calls is a private camera, which ReadRouteNameView refreshes through NameCamera and
 * GetWorldUnitsPerPixel then reads, so the view has to be read first in a frame. The remaining
 * methods are thin forwards. When the scene or the object behind it is absent, they return a
 * neutral value or do nothing.
 */
#include "labels/scene/label_scene_highlight_host.h"

#include <string.h>

#include "labels/line/line_label_style.h"
#include "labels/manager/labels_manager.h"
#include "labels/route/route_name_constants.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_host.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/base/parameter_table.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

CZvMapCameraControl* LabelSceneHighLightHost::Camera() const {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  return params != nullptr ? params->getCameraControlSet()->current() : nullptr;
}

// The two controls are compared by address. If the standard map camera is at zoom 15 and a
// different current control renders at 17, the result has the map camera's settings with zoom 17.
// When no render camera or clone can be had, the current control itself is returned, which may be
// null.
CZvMapCameraControl* LabelSceneHighLightHost::NameCamera() {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  CZvCameraControlSet* set = params != nullptr ? params->getCameraControlSet() : nullptr;
  CZvMapCameraControl* current = set != nullptr ? set->current() : nullptr;
  CZvMapCameraControl* standard = set != nullptr ? set->mapCamera() : nullptr;
  if (current == nullptr || standard == nullptr || current == standard) return current;
  maco::MapCoreCamera* render = current->getRenderCamera();
  if (render == nullptr) return current;
  if (!m_privateCamera) {
    // Adopt takes over the clone's reference, so m_privateCamera owns the object and callers only
    // borrow the pointer.
    m_privateCamera = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(standard->cloneControl());
    if (!m_privateCamera) return current;
  } else {
    // Later calls copy into the same object, so a pointer handed out earlier sees the new state.
    m_privateCamera->copyFrom(*standard);
  }
  // The zoom is set after the copy, which would otherwise overwrite it, and before recalculate so
  // that the derived values match it.
  m_privateCamera->setZoomLevel(render->GetZoomLevel());
  m_privateCamera->recalculate();
  return m_privateCamera.Get();
}

vitrel::Framework* LabelSceneHighLightHost::GetFramework() {
  return m_scene != nullptr ? m_scene->GetFramework() : nullptr;
}

// Returns false with `out` untouched when there is no camera. Past that check m_scene cannot be
// null, because NameCamera finds a control only through it.
bool LabelSceneHighLightHost::ReadRouteNameView(RouteNameView* out) {
  CZvMapCameraControl* control = NameCamera();
  maco::MapCoreCamera* camera = control != nullptr ? control->getRenderCamera() : nullptr;
  if (out == nullptr || camera == nullptr) return false;
  vitrel::Framework* framework = GetFramework();
  out->framework = framework;
  out->camera = camera;
  out->zoomLevel = camera->GetZoomLevel();
  const CamWorldRect viewport = control->GetViewportRect();
  out->screenRect[0] = static_cast<int32_t>(viewport.left);
  out->screenRect[1] = static_cast<int32_t>(viewport.top);
  out->screenRect[2] = static_cast<int32_t>(viewport.right);
  out->screenRect[3] = static_cast<int32_t>(viewport.bottom);
  const vitrel::Vector3d target = control->getTarget();
  out->centre[0] = target.x;
  out->centre[1] = target.y;
  out->centre[2] = target.z;
  // The projection centre: where the camera target lands on the screen, as
  // shares of the viewport.
  const double width = viewport.right - viewport.left;
  const double height = viewport.bottom - viewport.top;
  vitrel::Vector3f screen;
  // An empty viewport would divide by zero. In that case, or when the target does not project,
  // both factors keep the values the caller put in. With a viewport from x 100 to 1100 and the
  // target at screen x 600, leftFactor is (600 - 100) / 1000 = 0.5.
  if (width > 0.0 && height > 0.0 && control->worldToScreen(target, screen)) {
    out->leftFactor = static_cast<float>((screen.x - viewport.left) / width);
    out->topFactor = static_cast<float>((screen.y - viewport.top) / height);
  }
  CamScreenRect rect;
  rect.x = static_cast<float>(viewport.left);
  rect.y = static_cast<float>(viewport.top);
  rect.width = static_cast<float>(width);
  rect.height = static_cast<float>(height);
  CamCorners corners;
  control->getBoundOfScreenRect(rect, &corners);
  for (int32_t i = 0; i < 4; ++i) {
    out->corners[i][0] = corners.x[i];
    out->corners[i][1] = corners.y[i];
  }
  LabelSceneHost* host = m_scene->GetHost();
  out->show3DRoad = host != nullptr && host->IsShow3DRoad();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  out->globe = states != nullptr && states->GetBool(veld::kRouteBoolParamGlobe);
  // The two scales multiply, so 1.5 and 2 give 3. Without a state machine the caller's textScale
  // stays.
  if (states != nullptr) {
    vitrel::ParameterTable params(states);
    out->textScale =
        params.GetFloat(veld::kRouteFloatParamTextScale) * params.GetFloat(veld::kRouteFloatParamTextScale2);
  }
  return true;
}

float LabelSceneHighLightHost::GetWorldUnitsPerPixel() {
  // The camera of this frame's view (ReadRouteNameView brought the private
  // copy up to date).
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  CZvCameraControlSet* set = params != nullptr ? params->getCameraControlSet() : nullptr;
  CZvMapCameraControl* control = set != nullptr ? set->current() : nullptr;
  // The private copy outlives a switch back to the standard map camera and is not refreshed then,
  // so it is used only while another control is current.
  if (m_privateCamera && control != nullptr && control != set->mapCamera()) control = m_privateCamera.Get();
  if (control == nullptr) return 0.0f;
  const float pixels = control->getPixelsPerUnit();
  // Four pixels per unit give 0.25 units per pixel. A scale of zero or less gives 0 instead of a
  // division by zero, so callers must expect 0.
  return pixels > 0.0f ? 1.0f / pixels : 0.0f;
}

// Gives an empty style set when the framework has no style service.
veld::LineLabelStyleSetRef LabelSceneHighLightHost::LookUpNaviRoadStyle(int32_t styleClass, int32_t subId) {
  vitrel::SmartPtr<LineLabelStyleService> service = FindLineLabelStyleService(GetFramework());
  if (!service) return veld::LineLabelStyleSetRef();
  return service->LookUp(subId, styleClass, kLineLabelStyleTableText);
}

// This zoom comes from the labels manager's viewport, not from the camera that ReadRouteNameView
// reports, so the two need not be equal.
float LabelSceneHighLightHost::GetCurrentZoom() {
  LabelsManager* labels = m_scene != nullptr ? m_scene->GetLabelsManager() : nullptr;
  return labels != nullptr ? labels->Viewport().GetCurrentZoom() : 0.0f;
}

void LabelSceneHighLightHost::RemoveLabelsOfType(uint32_t type) {
  LabelsManager* labels = m_scene != nullptr ? m_scene->GetLabelsManager() : nullptr;
  if (labels != nullptr) labels->RemoveLabelsOfType(type);
}

// The number is cast unchecked, so the caller must pass a RefreshLabelSrc value.
void LabelSceneHighLightHost::RefreshLabelImmediately(int32_t source) {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  if (params != nullptr) {
    params->GetLabelState().GetRefreshController()->refreshLabelImmediately(static_cast<RefreshLabelSrc>(source));
  }
}

void LabelSceneHighLightHost::SetRouteNameOverride(bool on) {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  if (params != nullptr) params->GetLabelState().GetRefreshController()->SetRouteNameOverride(on);
}

// The English text factor is filled in whatever the language is, so `english` tells whether the
// view's language is English. Without user parameters `english` is false and the factor keeps its
// default.
NaviLabelTextOptions LabelSceneHighLightHost::GetTextOptions() {
  NaviLabelTextOptions options;
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  options.english = params != nullptr && params->GetSetupRecord().getLanguage() == veld::kNaviEnglishLanguage;
  if (params != nullptr) options.englishTextFactor = params->GetLabelState().GetEnglishTextFactor();
  return options;
}

// Without user parameters the id is 0.
int32_t LabelSceneHighLightHost::GetEngineId() {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  return params != nullptr ? params->GetEngineId() : 0;
}

bool LabelSceneHighLightHost::IsLogOn() {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  return params != nullptr && params->GetServiceLinks().IsViewLogOn();
}

}  // namespace veld
