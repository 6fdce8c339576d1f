#include "map_modules/framework/view/collision/map_collision_view_host.h"

#include "map_modules/base_api/i_map_user_parameter.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/view/collision/map_collision_system_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"

namespace veld {

MapModeState MapCollisionViewHost::getMapModeTimeState() {
  return m_view != nullptr ? m_view->getMapModeTimeState(false) : MapModeState();
}

void MapCollisionViewHost::requireMapRender(int32_t reason) {
  if (m_view != nullptr) m_view->RequireMapRender(reason);
}

bool MapCollisionViewHost::getCollisionLevelRange(CollisionLevelRange* range) {
  // Placeholder: the user parameters keep no collision level-range table
  // yet; every map mode and state answers "no row", so the mediators' level
  // range stays off.
  (void)range;
  return false;
}

float MapCollisionViewHost::getCameraLevel() {
  IMapUserParameter* parameters = m_view != nullptr ? m_view->getUserParameter() : nullptr;
  CZvCameraControlSet* cameras = parameters != nullptr ? parameters->getCameraControlSet() : nullptr;
  CZvMapCameraControl* current = cameras != nullptr ? cameras->current() : nullptr;
  return current != nullptr ? current->param().zoomLevel : 0.0f;
}

std::unique_ptr<ViewCollisionSystemProxy> MapCollisionViewHost::createSystemProxy() {
  if (m_view == nullptr) return nullptr;
  return std::make_unique<MapCollisionSystemProxy>(m_view);
}

SmartMapComponentSource* MapCollisionViewHost::smartMapComponentSource() {
  auto* view = dynamic_cast<CMapView*>(m_view);
  return view != nullptr ? view->parts().resources.getSmartMap() : nullptr;
}

vitrel::Framework* MapCollisionViewHost::collisionFramework() {
  return m_view != nullptr ? m_view->GetMapEnv() : nullptr;
}

}  // namespace veld
