#include "demo/host/demo_lane_scene.h"

#include <stdio.h>

#include "devkit/fixture/fixture_lane_geometry.h"
#include "devkit/fixture/fixture_lane_service.h"
#include "engine/map_view_entry.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_lane/render/draw/lane_plugin.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace demo_host {

namespace {

// The owner id of the demo's lane view (the engine id keeps it apart per map).
constexpr uint32_t kDemoLaneOwnerBase = 0x4C000000u;
// A usable network type of the host's network state (1 stands for none).
constexpr int32_t kDemoNetworkTypeWifi = 2;

// One service for the process over the lane tiles of the city's centre
// crossing: the views go before it.
veld::lnds::fixture::FixtureLaneDataService& DemoLaneService() {
  static veld::lnds::fixture::FixtureLaneDataService service(veld::lnds::fixture::MakeFixtureLaneGeometryTiles());
  return service;
}

}  // namespace

void DemoLaneTilesCentre(double* longitude, double* latitude) {
  const veld::lnds::fixture::FixtureLaneGeometryPlace place = veld::lnds::fixture::FixtureLaneGeometryCentre();
  *longitude = place.viewLon;
  *latitude = place.viewLat;
}

bool DemoSetUpLaneScene(DemoMap* map, bool lowLevel) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  return DemoSetUpLaneSceneOnView(entry != nullptr ? entry->getView() : nullptr, map->index, map->engineId, lowLevel);
}

bool DemoSetUpLaneSceneOnView(veld::CMapView* view, int index, int engineId, bool lowLevel) {
  if (view == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no view for the lanes scene\n", index);
    return false;
  }
  const uint32_t owner = kDemoLaneOwnerBase + static_cast<uint32_t>(engineId);
  view->postTask(
      veld::kExecutorLogical,
      [view, index, owner, lowLevel]() {
        vitrel::Framework* framework = view->GetMapEnv();
        if (framework == nullptr) return;
        // The host's lane show option, and the cloud style resources a
        // device's style download makes usable.
        if (vitrel::StateMachine* states = framework->GetStateMachine()) {
          states->SetBool(maco::kBoolStateShowOption121, true);
          states->SetBool(vitrel::kBoolStateCloudStyleReady, true);
        }
        // The network state lets the shown lane scene draw: the full scene,
        // or in the low-level mode the low-level scene alone (with a usable
        // network type).
        if (framework->GetSceneManager() != nullptr) {
          for (const int32_t id : {lane::kLaneSceneIdMain, lane::kLaneSceneIdLowLevel}) {
            auto* scene = dynamic_cast<lane::CZvLaneRenderScene*>(framework->GetSceneManager()->FindScene(id).Get());
            bool usable = (id == lane::kLaneSceneIdLowLevel) == lowLevel;
            if (scene != nullptr) scene->UpdateState(lane::kLaneOpNetworkState, &usable);
          }
        }
        if (lowLevel && framework->GetStateMachine() != nullptr) {
          framework->GetStateMachine()->SetInt(vitrel::kIntStateNetworkType, kDemoNetworkTypeWifi);
        }
        const int32_t attached = lane::AttachLaneView(framework, &DemoLaneService(), owner);
        printf("mapdemo: map %d: lane view attached to %d lane scenes\n", index, attached);
      },
      0, nullptr);
  return true;
}

}  // namespace demo_host
