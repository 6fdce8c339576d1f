// The view framework's part of the indoor scene state: the host's active
// building goes to the indoor scene that its business type selects.
#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/senior_indoor_scene.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scene_manager.h"

namespace {

constexpr char kIndoorSceneStateTag[] = "indoor";

}  // namespace

bool CZvOrvoFramework::SetActiveBuildingInfo(const maco::IndoorBuilding* building) {
  vitrel::Framework* render = GetRenderFramework();
  if (building == nullptr || render == nullptr || render->GetSceneManager() == nullptr) return false;
  vitrel::StateMachine* states = render->GetStateMachine();
  const int32_t last_reporter = states != nullptr ? states->GetInt(maco::kIndoorParamLastReporter) : 0;
  const maco::IndoorSceneOpTarget target = maco::RouteIndoorActivation(*building, last_reporter);
  VITREL_LOGI(kIndoorSceneStateTag,
              "[this=%p]setIndoorBuildingToBeActive sceneId %d, businessType %d, floorName %s, poiId %s, index %d",
              static_cast<void*>(this), target.scene_type, static_cast<int>(building->business_type),
              building->floor_name.c_str(), building->building_id.c_str(), static_cast<int>(building->current_floor));
  // The scene reads the building during the call only.
  void* argument = const_cast<maco::IndoorBuilding*>(target.argument);
  return render->GetSceneManager()->Notify(target.scene_type, target.op, argument) != 0;
}
