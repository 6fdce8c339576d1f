#include "demo/host/demo_open_layer_scene.h"

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <memory>
#include <utility>

#include "demo/host/demo_smart_scene.h"
#include "devkit/fixture/fixture_smartmap.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "engine/map_view_entry.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/service/smart_map_controller.h"

namespace demo_host {

namespace {

// The scene id of the "dynamic" scene in the view's configuration.
constexpr int32_t kDemoLayerDynamicSceneId = 34;
// The scene that carries the layer on a view without a smart map.
constexpr char kDemoLayerSceneKey[] = "fixture_city_layers";
constexpr int32_t kDemoLayerSceneGuid = 6;

// The layer's scene when the view has no smart map of its own: a scene of
// the view's smart-map scenes, as --scene smart-map opens one.
struct DemoLayerScenes {
  std::unique_ptr<veld::MapViewSmartScenes> scenes;
  smartmap::CZvSmartKMLScene* scene = nullptr;
};

bool OpenLayerScene(veld::CMapView* view, const std::string& serviceUrl, DemoLayerScenes* out) {
  vitrel::Framework* framework = view->GetMapEnv();
  vitrel::SceneManager* manager = framework != nullptr ? framework->GetSceneManager() : nullptr;
  auto* dynamic = manager != nullptr
                      ? dynamic_cast<smartmap::DynamicScene*>(manager->FindScene(kDemoLayerDynamicSceneId).Get())
                      : nullptr;
  if (dynamic == nullptr) return false;
  out->scenes = std::make_unique<veld::MapViewSmartScenes>(framework, dynamic, nullptr, view->getEngineId(),
                                                           [serviceUrl] { return serviceUrl; });
  out->scenes->setTileStore(view->parts().resources.getSmartTileStore());
  smartmap::SceneConfig config;
  config.sceneKey = kDemoLayerSceneKey;
  config.sceneId = static_cast<int64_t>(smartmap::BkdrHash(config.sceneKey));
  config.sceneIdText = std::to_string(config.sceneId);
  config.guid = kDemoLayerSceneGuid;
  config.engineId = static_cast<uint32_t>(view->getEngineId());
  config.fileCachePrefix = smartmap::kSmartFileCachePrefix;
  out->scene = out->scenes->openScene(config);
  return out->scene != nullptr;
}

smartmap::CZvSmartKMLScene* GlobalSceneOf(veld::CMapView* view) {
  veld::MapViewSmartController* smartMap = view->parts().resources.getSmartMap();
  smartmap::CZvSmartMapController* controller = smartMap != nullptr ? smartMap->controller() : nullptr;
  if (controller == nullptr || controller->sceneConfigs().empty()) return nullptr;
  smartmap::SmartSceneNode* node = controller->findScene(controller->sceneConfigs()[0]);
  return node != nullptr ? node->scene() : nullptr;
}

}  // namespace

bool DemoServeOpenLayer(host_network::LoopbackTileServer* server) {
  std::string stream;
  if (server == nullptr || !bmd::MakeFixtureSmartTileStream(kDemoOpenLayerSeed, &stream)) return false;
  server->setResponder(std::string("/") + kDemoOpenLayerPath, [stream](const host_network::LoopbackRequest&) {
    host_network::LoopbackRoute route;
    route.body = stream;
    return route;
  });
  return true;
}

bool DemoSetUpOpenLayer(DemoMap* map, const std::string& serviceUrl) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no view for the open layer\n", map->index);
    return false;
  }
  std::string layer;
  if (!bmd::MakeFixtureSmartLayerConfig(serviceUrl + kDemoOpenLayerPath, &layer)) return false;
  auto added = std::make_shared<size_t>(0);
  auto standalone = std::make_shared<DemoLayerScenes>();
  auto reason = std::make_shared<const char*>("the view's smart map refused it");
  const bool ran = DemoRunOnLogic(view, [view, layer, serviceUrl, added, standalone, reason]() {
    veld::MapViewSmartController* smartMap = view->parts().resources.getSmartMap();
    if (smartMap != nullptr && smartMap->controller() != nullptr) {
      // The host's path: the layer description goes to the view's smart
      // map, which adds it to its global scene.
      smartMap->controller()->appendOpenLayer(reinterpret_cast<const uint8_t*>(layer.data()),
                                              static_cast<uint32_t>(layer.size()));
      smartmap::CZvSmartKMLScene* global = GlobalSceneOf(view);
      *added = global != nullptr ? global->tileSourceCount() : 0;
      return;
    }
    // A view made without a smart map (neither the main view nor asked for
    // one): the same layer on a scene of the view's smart-map scenes.
    if (!OpenLayerScene(view, serviceUrl, standalone.get())) {
      *reason = "the view has no smart map and no dynamic scene";
      return;
    }
    smartmap::TileSourceConfig config;
    if (config.ParserJsonBuffer(reinterpret_cast<const uint8_t*>(layer.data()), static_cast<int32_t>(layer.size()))) {
      config.layerType = smartmap::kOpenLayerTypeSmart;
      config.typeForced = true;
      standalone->scene->addTileSouce(config);
    }
    *added = standalone->scene->tileSourceCount();
  });
  if (!ran || *added == 0) {
    fprintf(stderr, "mapdemo: map %d: the open layer was not added (%s)\n", map->index,
            !ran ? "the view's logic thread did not answer" : *reason);
    return false;
  }
  printf("mapdemo: map %d: open layer added %s\n", map->index,
         standalone->scene != nullptr ? "to a smart-map scene of the view (the view has no smart map)"
                                      : "to the global scene of the view's smart map");
  const int index = map->index;
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [view, index, before, standalone]() {
    DemoRunOnLogic(view, [view, index, standalone]() {
      smartmap::CZvSmartKMLScene* global = standalone->scene != nullptr ? standalone->scene : GlobalSceneOf(view);
      smartmap::CZvSmartTileSource* source = global != nullptr ? global->tileSource(0) : nullptr;
      if (source == nullptr) return;
      size_t items = 0;
      maco::TileGroup* visible = source->GetVisibleGrids();
      for (size_t i = 0; i < visible->Count(); ++i) {
        auto* grid = dynamic_cast<smartmap::SmartGrid*>(visible->GetAt(i).Get());
        if (grid != nullptr) items += grid->m_items.size();
      }
      printf("mapdemo: map %d: open layer %d: %zu visible tiles, %s, %zu items, %d dropped tiles\n", index,
             source->config().layerId, visible->Count(), source->CullingVisibleTiles() ? "all built" : "not all built",
             items, source->CrcFailures());
      standalone->scene = nullptr;
      standalone->scenes.reset();
    });
    if (before) before();
  };
  return true;
}

}  // namespace demo_host
