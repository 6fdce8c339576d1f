#include "demo/host/demo_open_layer_scene.h"

#include <stdint.h>
#include <stdio.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "devkit/fixture/fixture_smartmap.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "engine/map_view_entry.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "smartmap/service/smart_map_controller.h"

namespace demo_host {

namespace {

constexpr uint64_t kDemoOpenLayerSeed = 1;
// How long the host waits for the view's logic thread.
constexpr auto kDemoOpenLayerWait = std::chrono::seconds(10);

// Runs `task` on the view's logic thread and waits for it; false when it
// did not run in time.
bool RunOnViewLogic(veld::CMapView* view, std::function<void()> task) {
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
  return ran.wait_for(kDemoOpenLayerWait) == std::future_status::ready;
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
  const bool ran = RunOnViewLogic(view, [view, layer, added]() {
    veld::MapViewSmartController* smartMap = view->parts().resources.getSmartMap();
    if (smartMap == nullptr || smartMap->controller() == nullptr) return;
    smartMap->controller()->appendOpenLayer(reinterpret_cast<const uint8_t*>(layer.data()),
                                            static_cast<uint32_t>(layer.size()));
    smartmap::CZvSmartKMLScene* global = GlobalSceneOf(view);
    *added = global != nullptr ? global->tileSourceCount() : 0;
  });
  if (!ran || *added == 0) {
    fprintf(stderr, "mapdemo: map %d: the open layer was not added (%s)\n", map->index,
            !ran ? "the view's logic thread did not answer" : "the view's smart map refused it");
    return false;
  }
  const int index = map->index;
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [view, index, before]() {
    RunOnViewLogic(view, [view, index]() {
      smartmap::CZvSmartKMLScene* global = GlobalSceneOf(view);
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
    });
    if (before) before();
  };
  return true;
}

}  // namespace demo_host
