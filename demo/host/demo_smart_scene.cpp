#include "demo/host/demo_smart_scene.h"

#include <stdint.h>
#include <stdio.h>

#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include "devkit/fixture/fixture_smartmap.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "engine/map_view_entry.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"
#include "qtk/checksum.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/scene/smart_data_loader.h"
#include "smartmap/smart_heat_layer.h"

namespace demo_host {

namespace {

constexpr int32_t kDemoSmartSceneGuid = 5;
constexpr uint64_t kDemoSmartSceneSeed = 1;
constexpr float kDemoSmartSceneZoom = 16.0f;
// How long the host waits for the view's logic thread.
constexpr auto kDemoLogicWait = std::chrono::seconds(10);

// The map service's answer: the little-endian CRC-32 of the base64 text,
// then the text.
std::string Envelope(const std::string& payload) {
  std::string text(4 * ((payload.size() + 2) / 3) + 1, '\0');
  const int64_t written = qtk::Base64Encode(payload.data(), payload.size(), &text[0], text.size());
  if (written < 0) return std::string();
  text.resize(static_cast<size_t>(written));
  const uint32_t crc = qtk::Crc32(text.data(), static_cast<uint32_t>(text.size()));
  std::string body(4, '\0');
  for (int i = 0; i < 4; ++i) body[static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  return body + text;
}

}  // namespace

bool DemoRunOnLogic(veld::CMapView* view, std::function<void()> task) {
  if (view->isOnLogicThread()) {
    task();
    return true;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  view->postTask(
      veld::kExecutorLogical,
      [task = std::move(task), done]() {
        task();
        done->set_value();
      },
      0, nullptr);
  return ran.wait_for(kDemoLogicWait) == std::future_status::ready;
}

bool DemoServeSmartScene(host_network::LoopbackTileServer* server) {
  std::string scene;
  if (server == nullptr || !bmd::MakeFixtureSmartMapScene(kDemoSmartSceneSeed, &scene)) return false;
  const std::string body = Envelope(scene);
  if (body.empty()) return false;
  server->setResponder(std::string("/") + smartmap::kSceneRequestPath, [body](const host_network::LoopbackRequest&) {
    host_network::LoopbackRoute route;
    route.body = body;
    return route;
  });
  return true;
}

bool DemoSetUpSmartScene(DemoMap* map, const std::string& serviceUrl, bool heat) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr || view->GetMapEnv() == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no view for the smart-map scene\n", map->index);
    return false;
  }
  // Made, used and dropped on the view's logic thread only.
  auto scenes = std::make_shared<std::unique_ptr<veld::MapViewSmartScenes>>();
  auto noDynamicScene = std::make_shared<bool>(false);
  const int32_t engineId = map->engineId;
  const bool ran = DemoRunOnLogic(view, [view, scenes, noDynamicScene, engineId, serviceUrl, heat]() {
    vitrel::Framework* framework = view->GetMapEnv();
    vitrel::SceneManager* manager = framework->GetSceneManager();
    auto* dynamic = manager != nullptr
                        ? dynamic_cast<smartmap::DynamicScene*>(manager->FindScene(kDemoDynamicSceneId).Get())
                        : nullptr;
    if (dynamic == nullptr) {
      *noDynamicScene = true;
      return;
    }
    *scenes = std::make_unique<veld::MapViewSmartScenes>(framework, dynamic, nullptr, engineId,
                                                         [serviceUrl] { return serviceUrl; });
    smartmap::SceneConfig config;
    config.sceneKey = kDemoSmartSceneKey;
    config.sceneIdText = std::to_string(kDemoSmartSceneId);
    config.sceneId = kDemoSmartSceneId;
    config.guid = kDemoSmartSceneGuid;
    config.engineId = static_cast<uint32_t>(engineId);
    if ((*scenes)->openScene(config) == nullptr) {
      scenes->reset();
      return;
    }
    // The scene's heat shows while the view's heat switch is on, as a host
    // turns it on.
    vitrel::StateMachine* states = framework->GetStateMachine();
    if (heat && states != nullptr) {
      states->SetBool(smartmap::kBoolStateHeatLayer, true);
    }
  });
  if (!ran || !*scenes) {
    fprintf(stderr, "mapdemo: map %d: the smart-map scene did not open (%s)\n", map->index,
            !ran              ? "the view's logic thread did not answer"
            : *noDynamicScene ? "the view has no dynamic scene"
                              : "the scene was refused");
    return false;
  }
  // The camera over the scene's park, where its surface, borders and line
  // show.
  DemoCamera park{0.0, 0.0, kDemoSmartSceneZoom, 0.0f, 0.0f};
  if (!bmd::FixtureSmartMapParkCentre(kDemoSmartSceneSeed, &park.longitude, &park.latitude) ||
      !DemoSetCamera(map, park)) {
    fprintf(stderr, "mapdemo: map %d: the camera did not move to the smart-map scene\n", map->index);
  }
  const int index = map->index;
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [view, scenes, index, before]() {
    DemoRunOnLogic(view, [scenes, index]() {
      smartmap::CZvSmartKMLScene* scene = (*scenes)->openedScene(0);
      if (scene != nullptr) {
        printf("mapdemo: map %d: smart-map scene %s: load status %d, %zu data sources, %zu items in the last frame\n",
               index, kDemoSmartSceneKey, scene->loader()->statusOf(kDemoSmartSceneId), scene->grids().size(),
               (*scenes)->publishedItems());
      }
      scenes->reset();
    });
    if (before) before();
  };
  return true;
}

}  // namespace demo_host
