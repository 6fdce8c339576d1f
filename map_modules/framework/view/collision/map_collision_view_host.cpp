/*
 * Translates the collision code's requests into calls on the map view and its user parameters. It
 * caches none of the answers, so each call follows the view's current state. The chain of pointers
 * behind a request is checked link by link, and a missing link gives a default value, null or
 * false, or drops the request.
 */
#include "map_modules/framework/view/collision/map_collision_view_host.h"

#include "map_modules/base_api/i_map_user_parameter.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/collision/map_collision_system_proxy.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"

namespace veld {

MapModeState MapCollisionViewHost::getMapModeTimeState() {
  return m_view != nullptr ? m_view->getMapModeTimeState(false) : MapModeState();
}

void MapCollisionViewHost::requireMapRender(int32_t reason) {
  if (m_view != nullptr) m_view->RequireMapRender(reason);
}

// On false `range` is left untouched. A caller that needs only the yes or no may pass null. The
// rule's integers are widened to float, and its third value goes to `extra`.
bool MapCollisionViewHost::getCollisionLevelRange(CollisionLevelRange* range) {
  // The row of the user parameters' collision level-range list for the
  // current mode and state (its limit reached): minimum, maximum and count.
  auto* parameters = m_view != nullptr ? dynamic_cast<CZvMapUserParameter*>(m_view->getUserParameter()) : nullptr;
  int32_t values[3] = {0, 0, 0};
  if (parameters == nullptr || !parameters->GetModeRuleValues(&values[0], &values[1], &values[2])) return false;
  if (range != nullptr) {
    range->minLevel = static_cast<float>(values[0]);
    range->maxLevel = static_cast<float>(values[1]);
    range->extra = static_cast<float>(values[2]);
  }
  return true;
}

LaneGuideProvider* MapCollisionViewHost::laneGuideProvider() {
  // The service links are reached through the concrete parameter class, so another implementation
  // of the parameters gives null, as a missing view does.
  auto* parameters = m_view != nullptr ? dynamic_cast<CZvMapUserParameter*>(m_view->getUserParameter()) : nullptr;
  return parameters != nullptr ? parameters->GetServiceLinks().GetLaneGuideProvider() : nullptr;
}

// Without a camera control the level reads 0, which a caller cannot tell from a real level 0.
float MapCollisionViewHost::getCameraLevel() {
  IMapUserParameter* parameters = m_view != nullptr ? m_view->getUserParameter() : nullptr;
  CZvCameraControlSet* cameras = parameters != nullptr ? parameters->getCameraControlSet() : nullptr;
  CZvMapCameraControl* current = cameras != nullptr ? cameras->current() : nullptr;
  return current != nullptr ? current->param().zoomLevel : 0.0f;
}

// Each call builds a new proxy with its own clone of the camera control, and the caller owns it.
// The result is non-null even if the view has no camera yet; the proxy's projections then return
// false.
std::unique_ptr<ViewCollisionSystemProxy> MapCollisionViewHost::createSystemProxy() {
  if (m_view == nullptr) return nullptr;
  return std::make_unique<MapCollisionSystemProxy>(m_view);
}

SmartMapComponentSource* MapCollisionViewHost::smartMapComponentSource() {
  // The cast of a null view is null, so one check covers both a missing view and one that is not
  // an owner.
  auto* view = dynamic_cast<IMapViewOwner*>(m_view);
  return view != nullptr ? view->getSmartMap() : nullptr;
}

vitrel::Framework* MapCollisionViewHost::collisionFramework() {
  return m_view != nullptr ? m_view->GetMapEnv() : nullptr;
}

}  // namespace veld
