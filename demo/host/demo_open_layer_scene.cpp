/*
 * Serves a fixture smart layer from a loopback server, adds it to a map's view and, where the view
 * has its own smart map, taps the layer's placemark and waits for the answer. DemoServeOpenLayer
 * publishes the tile stream, and DemoSetUpOpenLayer then adds a layer description that points at
 * it. Setup also wraps two hooks of the map: sceneSettled, which drives the tap from poll to poll,
 * and beforeDestroy, which prints the result and releases what setup made. Scenes, tiles and
 * components are touched in logic-thread tasks, while the tap is sent from the polling side; a
 * shared DemoLayerTap carries the state between the two.
 */
#include "demo/host/demo_open_layer_scene.h"

#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_smartmap.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "engine/map_view_entry.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"
#include "map_modules/framework/view_framework/scene_points/zv_smart_point_components.h"
#include "qtk/dyobj.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/service/smart_map_controller.h"
#include "smartmap/smart_grid.h"
#include "smartmap/tile/smart_tile_source.h"

namespace demo_host {

namespace {

// The scene id of the "dynamic" scene in the view's configuration.
constexpr int32_t kDemoLayerDynamicSceneId = 34;
// The scene that carries the layer on a view without a smart map.
constexpr char kDemoLayerSceneKey[] = "fixture_city_layers";
constexpr int32_t kDemoLayerSceneGuid = 6;

// The host's single tap, as the SDK sends it: a click of scale 1.
constexpr int32_t kDemoTapGesture = 5;
constexpr float kDemoTapScale = 1.0f;
// Positions of the printed POI in millionths of a degree.
constexpr double kDemoTapDegreeSteps = 1e6;

// The layer's scene when the view has no smart map of its own: a scene of
// the view's smart-map scenes, as --scene smart-map opens one.
struct DemoLayerScenes {
  // Owns the scene below, so `scene` is valid only as long as this is set.
  std::unique_ptr<veld::MapViewSmartScenes> scenes;
  // Stays null when the view's own smart map carries the layer; setup and the beforeDestroy hook
  // test it to tell the two cases apart.
  smartmap::CZvSmartKMLScene* scene = nullptr;
};

// Fills `out` with a newly opened scene that hangs off the view's dynamic scene. False when the
// view has no framework, no scene manager or no dynamic scene under that id, or when the scene
// does not open.
bool OpenLayerScene(veld::CMapView* view, const std::string& serviceUrl, DemoLayerScenes* out) {
  vitrel::Framework* framework = view->GetMapEnv();
  vitrel::SceneManager* manager = framework != nullptr ? framework->GetSceneManager() : nullptr;
  auto* dynamic = manager != nullptr
                      ? dynamic_cast<smartmap::DynamicScene*>(manager->FindScene(kDemoLayerDynamicSceneId).Get())
                      : nullptr;
  if (dynamic == nullptr) return false;
  // The URL is captured by value because the scenes keep the callback after this call has
  // returned.
  out->scenes = std::make_unique<veld::MapViewSmartScenes>(framework, dynamic, nullptr, view->getEngineId(),
                                                           [serviceUrl] { return serviceUrl; });
  out->scenes->setTileStore(view->parts().resources.getSmartTileStore());
  smartmap::SceneConfig config;
  config.sceneKey = kDemoLayerSceneKey;
  // The numeric id is the hash of the key, and the text id is that same number printed, so all
  // three change together with the key.
  config.sceneId = static_cast<int64_t>(smartmap::BkdrHash(config.sceneKey));
  config.sceneIdText = std::to_string(config.sceneId);
  config.guid = kDemoLayerSceneGuid;
  config.engineId = static_cast<uint32_t>(view->getEngineId());
  config.fileCachePrefix = smartmap::kSmartFileCachePrefix;
  out->scene = out->scenes->openScene(config);
  return out->scene != nullptr;
}

// Takes the first configured scene of the view's smart map as the global one; null when there is
// no smart map, no controller, no configured scene or no node for it yet. Callers run it inside
// logic-thread tasks.
smartmap::CZvSmartKMLScene* GlobalSceneOf(veld::CMapView* view) {
  veld::MapViewSmartController* smartMap = view->parts().resources.getSmartMap();
  smartmap::CZvSmartMapController* controller = smartMap != nullptr ? smartMap->controller() : nullptr;
  if (controller == nullptr || controller->sceneConfigs().empty()) return nullptr;
  smartmap::SmartSceneNode* node = controller->findScene(controller->sceneConfigs()[0]);
  return node != nullptr ? node->scene() : nullptr;
}

// Where the host taps the layer's placemark: found on the logic thread once
// the placemark is placed (the offset of its icon's centre from its
// anchor), tapped on the host thread.
struct DemoLayerTap {
  // True while a search task is queued or running, which keeps repeated polls from piling up
  // tasks.
  std::atomic<bool> searching{false};
  std::atomic<bool> found{false};
  // Once set it is never cleared, so at most one tap is sent for each setup.
  std::atomic<bool> sent{false};
  // Guards the four floats below, which are written on one thread and read on another.
  std::mutex mutex;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  // The point that was actually tapped, kept for the line PrintTapAnswer prints.
  float x = 0.0f;
  float y = 0.0f;
};

// The placed point component of the layer's placemark in a visible tile,
// or null before it is placed.
veld::ScenePointComponent* PlacedPlacemark(smartmap::CZvSmartTileSource* source) {
  // A null source leaves `visible` null, so the loop is not entered and the result is null.
  maco::TileGroup* visible = source != nullptr ? source->GetVisibleGrids() : nullptr;
  for (size_t i = 0; visible != nullptr && i < visible->Count(); ++i) {
    auto* grid = dynamic_cast<smartmap::SmartGrid*>(visible->GetAt(i).Get());
    smartmap::DynamicSceneApi* components = grid != nullptr ? grid->ComponentApi() : nullptr;
    if (components == nullptr) continue;
    for (const veld::MapDataPtr& item : grid->m_items) {
      if (!item || item->placemarkId != kDemoOpenLayerPlacemarkId) continue;
      std::shared_ptr<veld::MapComponent> component =
          components->GetComponent(static_cast<int32_t>(item->getObjectId()));
      auto* point = dynamic_cast<veld::ScenePointComponent*>(component.get());
      // A component can exist before its labels are laid out; its collision shape is used for the
      // tap offset only once it has label items and is placed. Otherwise the search goes on with
      // the next item or tile.
      if (point != nullptr && point->labels() != nullptr && !point->labels()->items().empty() && point->placed()) {
        return point;
      }
    }
  }
  return nullptr;
}

// Rounds to the nearest millionth: 116.3912757 becomes 116391275.7, then 116391276, and comes back
// as 116.391276. This keeps the printed positions short and stable.
double DegreeSteps(double degrees) { return std::round(degrees * kDemoTapDegreeSteps) / kDemoTapDegreeSteps; }

// Whether the tap on the layer's placemark was answered; until then it
// looks for the placed placemark (a task on the logic thread) and taps it.
bool TapSettled(DemoMap* map, veld::CMapView* view, const std::shared_ptr<DemoLayerTap>& tap) {
  // After the tap is sent, each poll only asks whether an answer has arrived; the null argument
  // means the answer itself is not fetched here.
  if (tap->sent.load()) return map->callback.lastTap(nullptr);
  if (!tap->found.load()) {
    // The exchange lets one poll post the search and makes later polls skip it until the task
    // clears the flag. A search that finds nothing is thus repeated by a later poll.
    if (!tap->searching.exchange(true)) {
      view->postTask(
          veld::kExecutorLogical,
          [view, tap]() {
            smartmap::CZvSmartKMLScene* global = GlobalSceneOf(view);
            veld::ScenePointComponent* point = PlacedPlacemark(global != nullptr ? global->tileSource(0) : nullptr);
            if (point != nullptr) {
              const veld::PlacemarkShape& main = point->collisionItem().main;
              std::lock_guard<std::mutex> lock(tap->mutex);
              // Moves from the anchor to the icon's centre. With anchor.y at 1.0 and a height of
              // 40 the y offset is (0.5 - 1.0) * 40 = -20; an anchor of 0.5 gives no offset.
              tap->offsetX = (0.5f - main.anchor.x) * main.width;
              tap->offsetY = (0.5f - main.anchor.y) * main.height;
              tap->found.store(true);
            }
            tap->searching.store(false);
          },
          0, nullptr);
    }
    return false;
  }
  double longitude = 0.0, latitude = 0.0;
  DemoOpenLayerPlacemark(&longitude, &latitude);
  float x = 0.0f, y = 0.0f;
  // The anchor's screen position is worked out at the moment of the tap, and only the icon offset
  // comes from the earlier search. When the position has no screen point, nothing is sent and the
  // next poll tries again.
  if (!DemoScreenOf(map, longitude, latitude, &x, &y)) return false;
  OrvoGestureTapRecord record;
  record.type = kDemoTapGesture;
  record.value1 = kDemoTapScale;
  {
    std::lock_guard<std::mutex> lock(tap->mutex);
    tap->x = x + tap->offsetX;
    tap->y = y + tap->offsetY;
    record.value2 = tap->x;
    record.value3 = tap->y;
  }
  map->handle->addGestureSingleTapMessage(map->engineId, &record);
  // Still reports unsettled: the answer is looked for from the next poll on.
  tap->sent.store(true);
  return false;
}

// Tells four outcomes apart: no tap sent, a tap without an answer, an answer on blank map with its
// coordinates, and an answer with a POI, printed as JSON.
void PrintTapAnswer(DemoMap* map, const DemoLayerTap& tap) {
  DemoEngineCallback::TapAnswer answer;
  if (!tap.sent.load()) {
    printf("mapdemo: map %d: open layer tap: the placemark was not placed, no tap\n", map->index);
  } else if (!map->callback.lastTap(&answer)) {
    printf("mapdemo: map %d: open layer tap at (%.1f, %.1f): no answer\n", map->index, tap.x, tap.y);
  } else if (!answer.poi) {
    printf("mapdemo: map %d: open layer tap at (%.1f, %.1f): blank at (%.6f, %.6f)\n", map->index, tap.x, tap.y,
           answer.blankX, answer.blankY);
  } else {
    printf("mapdemo: map %d: open layer tap at (%.1f, %.1f): POI %s\n", map->index, tap.x, tap.y,
           DemoTappedPoiJson(answer.first).c_str());
  }
}

}  // namespace

void DemoOpenLayerPlacemark(double* longitude, double* latitude) {
  // Builds the city from the same seed as the served tile stream, so its first POI is the place of
  // the layer's placemark. Both outputs stay 0 when the city has no POI.
  const bmd::FixtureCity city(kDemoOpenLayerSeed);
  *longitude = 0.0;
  *latitude = 0.0;
  if (city.pois().empty()) return;
  const bmd::FixtureCity::Poi& poi = city.pois()[0];
  veld::Pixel20ToLonLat(static_cast<double>(poi.at.x), static_cast<double>(poi.at.y), false, *longitude, *latitude);
}

// Finds the same point as TapSettled, but in a single attempt that waits for the logic thread and
// sends no tap. False when the placemark is not placed yet, so a caller may have to ask again.
bool DemoOpenLayerTapPoint(DemoMap* map, float* x, float* y) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr || x == nullptr || y == nullptr) return false;
  bool found = false;
  float offsetX = 0.0f, offsetY = 0.0f;
  const bool ran = DemoRunOnLogic(view, [view, &found, &offsetX, &offsetY]() {
    smartmap::CZvSmartKMLScene* global = GlobalSceneOf(view);
    veld::ScenePointComponent* point = PlacedPlacemark(global != nullptr ? global->tileSource(0) : nullptr);
    if (point == nullptr) return;
    const veld::PlacemarkShape& main = point->collisionItem().main;
    offsetX = (0.5f - main.anchor.x) * main.width;
    offsetY = (0.5f - main.anchor.y) * main.height;
    found = true;
  });
  if (!ran || !found) return false;
  double longitude = 0.0, latitude = 0.0;
  DemoOpenLayerPlacemark(&longitude, &latitude);
  if (!DemoScreenOf(map, longitude, latitude, x, y)) return false;
  *x += offsetX;
  *y += offsetY;
  return true;
}

std::string DemoTappedPoiJson(const ClickedPoiInfo& poi) {
  qtk::dyobj::Dyobj root(qtk::dyobj::details::SimpleAllocator::Instance());
  root.SetMember("poiid", poi.poiid);
  root.SetMember("name", poi.name);
  root.SetMember("poiType", poi.poiType);
  root.SetMember("subType", poi.subType);
  root.SetMember("mainKey", poi.mainKey);
  root.SetMember("subKey", poi.subKey);
  root.SetMember("longitude", DegreeSteps(poi.longitude));
  root.SetMember("latitude", DegreeSteps(poi.latitude));
  root.SetMember("isFocus", poi.isFocus != 0);
  root.SetMember("extendInfo", poi.extendInfo);
  std::string out;
  // A failed conversion gives an empty string, not partial JSON.
  if (!root.ToJson(out, false)) out.clear();
  return out;
}

bool DemoServeOpenLayer(host_network::LoopbackTileServer* server) {
  std::string stream;
  if (server == nullptr || !bmd::MakeFixtureSmartTileStream(kDemoOpenLayerSeed, &stream)) return false;
  // The responder holds its own copy of the stream, since it answers requests after this function
  // has returned. Every request to the path gets the same body.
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
  // The path is appended without a slash, while DemoServeOpenLayer registers it with one in front,
  // so `serviceUrl` has to end in a slash.
  if (!bmd::MakeFixtureSmartLayerConfig(serviceUrl + kDemoOpenLayerPath, &layer)) return false;
  auto added = std::make_shared<size_t>(0);
  // The beforeDestroy hook captures this too, which keeps a scene opened here alive until the map
  // is torn down.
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
      // Set after the parse, so these values stand whatever the description says about the type.
      config.layerType = smartmap::kOpenLayerTypeSmart;
      config.typeForced = true;
      standalone->scene->addTileSouce(config);
    }
    *added = standalone->scene->tileSourceCount();
  });
  // A count of 0 covers a missing global scene as well as a scene without tile sources.
  if (!ran || *added == 0) {
    fprintf(stderr, "mapdemo: map %d: the open layer was not added (%s)\n", map->index,
            !ran ? "the view's logic thread did not answer" : *reason);
    return false;
  }
  printf("mapdemo: map %d: open layer added %s\n", map->index,
         standalone->scene != nullptr ? "to a smart-map scene of the view (the view has no smart map)"
                                      : "to the global scene of the view's smart map");
  // On the view's smart map the host taps the layer's placemark once it is
  // placed, and the picture waits for the answer.
  auto tap = std::make_shared<DemoLayerTap>();
  if (standalone->scene == nullptr) {
    // The hook set earlier is kept and asked first, so the search and the tap start only once the
    // rest of the scene has settled.
    std::function<bool()> settledBefore = map->sceneSettled;
    map->sceneSettled = [settledBefore, map, view, tap]() {
      if (settledBefore && !settledBefore()) return false;
      return TapSettled(map, view, tap);
    };
  }
  const int index = map->index;
  // The earlier hook is kept here as well, but runs last, after this layer's report and the
  // release of its scene.
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [map, view, index, before, standalone, tap]() {
    if (standalone->scene == nullptr) PrintTapAnswer(map, *tap);
    DemoRunOnLogic(view, [view, index, standalone]() {
      smartmap::CZvSmartKMLScene* global = standalone->scene != nullptr ? standalone->scene : GlobalSceneOf(view);
      smartmap::CZvSmartTileSource* source = global != nullptr ? global->tileSource(0) : nullptr;
      if (source == nullptr) return;
      size_t items = 0;
      maco::TileGroup* visible = source->GetVisibleGrids();
      for (size_t i = 0; i < visible->Count(); ++i) {
        auto* grid = dynamic_cast<smartmap::SmartGrid*>(visible->GetAt(i).Get());
        // Tiles of another type add no items, though they still count among the visible tiles
        // printed below.
        if (grid != nullptr) items += grid->m_items.size();
      }
      printf("mapdemo: map %d: open layer %d: %zu visible tiles, %s, %zu items, %d dropped tiles\n", index,
             source->config().layerId, visible->Count(), source->CullingVisibleTiles() ? "all built" : "not all built",
             items, source->CrcFailures());
      // The bare pointer is cleared before its owner is reset, so it never points at a destroyed
      // scene. This runs on the logic thread, where the scene was opened.
      standalone->scene = nullptr;
      standalone->scenes.reset();
    });
    if (before) before();
  };
  return true;
}

}  // namespace demo_host
