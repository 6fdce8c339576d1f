// The tiled layers of a KML scene: adding (one source per layer key, the
// coordinate type, the cache file), removal, visibility and zoom, the
// refreshes, the traffic display of configuration scenes, and a layer of
// the fixture city culled by the scene and filled from the stream.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/components/map_standard_card_component.h"
#include "render/framework/scenes/scene_events.h"
#include "smartmap/scene/smart_kml_scene.h"
#include "smartmap/scene/smart_kml_scene_select.h"
#include "smartmap/scene_component_manager.h"
#include "smartmap/tile/tests/tile_test_support.h"

namespace smartmap {
// A namespace of its own: the tests build as one unity source.
namespace scene_tiles {
namespace {

using tiletest::AreaOver;
using tiletest::CityKey;
using tiletest::CityRect;

class TileSceneHost : public SmartSceneHost {
 public:
  bool renderReady(uint32_t, const SmartRenderReadyRecord&) override { return true; }
  void refreshLabels() override { ++labelRefreshes; }
  vitrel::Scene* tileScene() override { return renderScene; }
  void tileServices(SmartTileServices& services) override {
    services.store = store;
    services.host = loaderHost;
    services.deviceGrade = "high";
    services.frameTime = [this] { return frameMs; };
  }
  // The zoom of the culling (when set; every data source is shown).
  bool cullView(KmlCullView& view) override {
    if (cullZoom >= 0) view.zoom = cullZoom;
    return false;
  }
  bool tileArea(maco::VisibleArea& area) override {
    if (!culling) return false;
    area = AreaOver(CityRect(), zoom);
    return true;
  }

  vitrel::Scene* renderScene = nullptr;
  orvo_app::IAppStorage* store = nullptr;
  SmartLoaderHost* loaderHost = nullptr;
  int64_t frameMs = 1000;
  float zoom = 15.0f;
  bool culling = true;
  int32_t cullZoom = -1;
  int labelRefreshes = 0;
};

SceneConfig SceneOf(int32_t sceneType, int32_t coordinateStrategy, bool serviceFlag) {
  SceneConfig config;
  config.sceneKey = "city";
  config.sceneIdText = "77";
  config.sceneId = 77;
  config.guid = 5;
  config.engineId = 3;
  config.sceneType = sceneType;
  config.coordinateStrategy = coordinateStrategy;
  config.serviceFlag = serviceFlag;
  config.fileCachePrefix = "p_";
  return config;
}

TileSourceConfig LayerOf(int32_t layerId, int32_t subLayerId, int32_t layerType = kSmartLayerTypeWorld) {
  TileSourceConfig config = tiletest::CityConfig();
  config.layerId = layerId;
  config.subLayerId = subLayerId;
  config.layerType = layerType;
  return config;
}

class SceneTilesTest : public ::testing::Test {
 protected:
  SceneTilesTest() : dir("scene-tiles"), store(dir.path(), dir.path()) {
    renderScene = vitrel::MakeSmart<vitrel::Scene>();
    renderScene->Initialize(view.Framework());
    host.renderScene = renderScene.Get();
    host.store = &store;
    host.loaderHost = &loaderHost;
  }
  ~SceneTilesTest() override {
    scenes.clear();
    // Waiting tasks hold their sources: they go while the view still is.
    view.proxy->tasks.clear();
  }

  CZvSmartKMLScene& MakeScene(const SceneConfig& config) {
    scenes.push_back(std::make_unique<CZvSmartKMLScene>(config, &loaderHost, &host));
    scenes.back()->bindFramework(view.Framework());
    return *scenes.back();
  }
  void Cull(CZvSmartKMLScene& scene) {
    host.frameMs += 16;
    view.SetClock(host.frameMs);
    SmartCullFrame frame;
    frame.framework = view.Framework();
    scene.OnCulling(frame);
  }
  void RunTasks() {
    while (!view.proxy->tasks.empty()) view.RunAndDrop(0);
  }
  std::vector<std::pair<int32_t, int32_t>> LayerKeys(CZvSmartKMLScene& scene) {
    std::vector<std::pair<int32_t, int32_t>> keys;
    for (size_t i = 0; i < scene.tileSourceCount(); ++i) {
      keys.emplace_back(scene.tileSource(i)->config().layerId, scene.tileSource(i)->config().subLayerId);
    }
    return keys;
  }

  loadtest::LoadView view;
  qtk_test::TempDir dir;
  data_engine::SqliteBlobStorage store;
  loadertest::FakeLoaderHost loaderHost;
  vitrel::SmartPtr<vitrel::Scene> renderScene;
  TileSceneHost host;
  std::vector<std::unique_ptr<CZvSmartKMLScene>> scenes;
};

using Keys = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(SceneTilesTest, OneSourcePerLayerKeyInTheOrderOfAddition) {
  CZvSmartKMLScene& scene = MakeScene(SceneOf(kSceneTypeKml, 0, false));
  EXPECT_TRUE(scene.addTileSouce(LayerOf(12, 0)));
  EXPECT_FALSE(scene.addTileSouce(LayerOf(12, 0)));
  EXPECT_TRUE(scene.addTileSouce(LayerOf(12, 1)));
  EXPECT_TRUE(scene.addTileSouce(LayerOf(13, 0)));
  // Sub-layer 1 of layer 12 is not layer 12 | 1 << 32 of another id.
  EXPECT_TRUE(scene.addTileSouce(LayerOf(1, 12)));
  EXPECT_EQ((Keys{{12, 0}, {12, 1}, {13, 0}, {1, 12}}), LayerKeys(scene));
  // The refused duplicate left the first source's configuration.
  EXPECT_EQ(tiletest::CityConfig().url, scene.findTileSource(12, 0)->config().url);

  scene.removeTileSource(12, 1);
  EXPECT_EQ((Keys{{12, 0}, {13, 0}, {1, 12}}), LayerKeys(scene));
  scene.removeTileSource(99, 0);
  scene.removeTileSourcesOfLayer(99);
  EXPECT_EQ(3u, scene.tileSourceCount());
  EXPECT_TRUE(scene.addTileSouce(LayerOf(12, 1)));
  scene.removeTileSourcesOfLayer(12);
  EXPECT_EQ((Keys{{13, 0}, {1, 12}}), LayerKeys(scene));
  scene.stop();
  EXPECT_EQ(0u, scene.tileSourceCount());
}

TEST_F(SceneTilesTest, CoordinateTypeAndCacheFileFollowTheScene) {
  struct Case {
    int32_t coordinateStrategy;
    bool serviceFlag;
    int32_t layerType;
    int32_t coordinateType;
    const char* cacheName;
  };
  const Case cases[] = {
      {1, false, 8, kTileCoordinatePerScene, "p_12.kpz"},
      {1, true, kSmartLayerTypeWorld, kTileCoordinatePerScene, "p_12_ozk.kpz"},
      {0, false, kSmartLayerTypeLonLat, kTileCoordinateLonLat, "p_12.kpz"},
      {0, false, kSmartLayerTypeWorld, kTileCoordinateWorld, "p_12.kpz"},
      {0, true, kSmartLayerTypeWorld, kTileCoordinateLonLat, "p_12_ozk.kpz"},
      {0, false, 8, kTileCoordinateNone, "p_12.kpz"},
      {-1, true, 8, kTileCoordinateNone, "p_12_ozk.kpz"},
  };
  for (const Case& c : cases) {
    CZvSmartKMLScene& scene = MakeScene(SceneOf(kSceneTypeKml, c.coordinateStrategy, c.serviceFlag));
    ASSERT_TRUE(scene.addTileSouce(LayerOf(12, 0, c.layerType)));
    CZvSmartTileSource* source = scene.tileSource(0);
    EXPECT_EQ(c.coordinateType, source->coordinateType()) << c.coordinateStrategy << " " << c.layerType;
    EXPECT_EQ(c.cacheName, source->dbCacheName);
    EXPECT_EQ("city", source->sceneKey());
  }
}

TEST_F(SceneTilesTest, VisibilityAndZoomReachTheFirstSourceOfTheLayer) {
  CZvSmartKMLScene& scene = MakeScene(SceneOf(kSceneTypeKml, 0, false));
  ASSERT_TRUE(scene.addTileSouce(LayerOf(12, 0)));
  ASSERT_TRUE(scene.addTileSouce(LayerOf(12, 1)));
  Cull(scene);
  CZvSmartTileSource* first = scene.tileSource(0);
  CZvSmartTileSource* second = scene.tileSource(1);
  EXPECT_EQ(4u, first->GetVisibleGrids()->Count());
  EXPECT_EQ(4u, second->GetVisibleGrids()->Count());

  const int before = host.labelRefreshes;
  scene.setTileSourceVisible(12, false);
  EXPECT_EQ(0u, first->GetVisibleGrids()->Count());
  EXPECT_EQ(before + 1, host.labelRefreshes);
  Cull(scene);
  EXPECT_EQ(0u, first->GetVisibleGrids()->Count());
  EXPECT_EQ(4u, second->GetVisibleGrids()->Count());
  scene.setTileSourceVisible(12, true);
  Cull(scene);
  EXPECT_EQ(4u, first->GetVisibleGrids()->Count());

  // The window narrows to 16: zoom 15 shows nothing of the first source.
  scene.setTileSourceZoom(12, 16, first->config().maxZoom, 0.5f);
  EXPECT_EQ(16, first->config().minZoom);
  EXPECT_FLOAT_EQ(0.5f, first->config().alpha);
  EXPECT_NE(16, second->config().minZoom);
  Cull(scene);
  EXPECT_EQ(0u, first->GetVisibleGrids()->Count());

  // A layer no source has changes nothing, labels included.
  const int after = host.labelRefreshes;
  scene.setTileSourceVisible(40, false);
  scene.setTileSourceZoom(40, 1, 2, 0.1f);
  EXPECT_EQ(after, host.labelRefreshes);
}

TEST_F(SceneTilesTest, RefreshesCarryTheTrafficStateAndTheHostTexts) {
  CZvSmartKMLScene& scene = MakeScene(SceneOf(kSceneTypeKml, 0, false));
  scene.setRefreshParam(R"({"city":"a&b"})");
  ASSERT_TRUE(scene.addTileSouce(LayerOf(12, 0)));
  CZvSmartTileSource* source = scene.tileSource(0);
  const std::string first = source->RequestQuery();
  EXPECT_NE(std::string::npos, first.find("%22city%22%3A%22a%26b%22")) << first;
  EXPECT_EQ(0, scene.tileRefreshes());

  // The same extra twice refreshes once; a pending highlight is dropped.
  scene.selection().actions()["smart_highlight"] = {"p1", true};
  EXPECT_TRUE(scene.setRefreshExtra(R"("poi_click":"7")"));
  EXPECT_FALSE(scene.setRefreshExtra(R"("poi_click":"7")"));
  EXPECT_EQ(1, scene.tileRefreshes());
  EXPECT_FALSE(scene.selection().actions()["smart_highlight"].second);
  EXPECT_NE(std::string::npos, source->RequestQuery().find("poi_click")) << source->RequestQuery();

  // The focus POI goes into the next refresh only.
  scene.setFocusPoiId("B0FF");
  EXPECT_EQ(std::string::npos, source->RequestQuery().find("B0FF"));
  scene.refreshAllTileSources();
  EXPECT_NE(std::string::npos, source->RequestQuery().find("B0FF"));

  // A new refresh parameter replaces the old one and clears the layer's
  // stored tiles.
  const std::string blob = "tile";
  std::map<uint64_t, orvo_app::StoreBytes> entries;
  entries[1] = {blob.data(), static_cast<uint32_t>(blob.size())};
  ASSERT_TRUE(store.WriteBatch(orvo_app::kStoreTypeSmartTile, source->dbCacheName, entries));
  ASSERT_TRUE(store.CommitFile(orvo_app::kStoreTypeSmartTile, source->dbCacheName));
  {
    // The host's texts are not logged; their lengths are.
    loadtest::LogCapture log;
    scene.refreshData(R"({"city":"c"})");
    EXPECT_EQ(1u, log.Count("refreshScene param length:12"));
    EXPECT_EQ(0u, log.Count("\"city\""));
  }
  EXPECT_EQ(R"({"city":"c"})", scene.refreshParam());
  EXPECT_EQ(3, scene.tileRefreshes());
  EXPECT_EQ(std::string::npos, source->RequestQuery().find("a%26b"));
  void* bytes = nullptr;
  uint32_t size = 0;
  EXPECT_FALSE(store.ReadBlob(orvo_app::kStoreTypeSmartTile, source->dbCacheName, 1, &bytes, &size));
  free(bytes);
}

TEST_F(SceneTilesTest, ConfigurationScenesFollowTheTrafficDisplay) {
  struct Case {
    int32_t sceneType;
    bool serviceFlag;
    bool typeSwitch;
    int32_t typeMode;
    bool refreshes;
    int8_t trafficType;
  };
  const Case cases[] = {
      {kSceneTypeKml, false, true, 1, false, kTrafficTypeNone},
      {kSceneTypeConfig, true, true, 1, false, kTrafficTypeNone},
      {kSceneTypeConfig, false, true, 1, true, kTrafficTypeLive},
      {kSceneTypeConfig, false, true, 5, false, kTrafficTypeNone},
      // Read as unsigned, -1 is not below 2.
      {kSceneTypeConfig, false, true, -1, false, kTrafficTypeNone},
      {kSceneTypeConfig, false, false, 0, false, kTrafficTypeNone},
  };
  vitrel::StateMachine* states = view.States();
  for (const Case& c : cases) {
    states->SetBool(kTrafficBoolDynamic, false);
    states->SetBool(kTrafficBoolTypeSwitch, c.typeSwitch);
    states->SetInt(kTrafficIntTypeMode, c.typeMode);
    CZvSmartKMLScene& scene = MakeScene(SceneOf(c.sceneType, 0, c.serviceFlag));
    host.culling = false;
    EXPECT_EQ(c.refreshes, scene.updateDynamicTraffic()) << c.sceneType << " " << c.typeMode;
    EXPECT_EQ(c.trafficType, scene.trafficState().trafficType);
    // Unchanged inputs refresh nothing more.
    EXPECT_FALSE(scene.updateDynamicTraffic());
    EXPECT_EQ(c.refreshes ? 1 : 0, scene.tileRefreshes());
  }

  // The culling follows a change of the map's traffic points.
  CZvSmartKMLScene& scene = MakeScene(SceneOf(kSceneTypeConfig, 0, false));
  Cull(scene);
  const int32_t refreshes = scene.tileRefreshes();
  states->SetBool(kTrafficBoolDynamic, true);
  Cull(scene);
  EXPECT_EQ(refreshes + 1, scene.tileRefreshes());
  EXPECT_EQ(1, scene.trafficState().trafficPoint);
  Cull(scene);
  EXPECT_EQ(refreshes + 1, scene.tileRefreshes());
}

TEST_F(SceneTilesTest, TheSceneCullsItsLayerAndTheStreamFillsIt) {
  CZvSmartKMLScene& scene = MakeScene(SceneOf(kSceneTypeKml, 0, false));
  ASSERT_TRUE(scene.addTileSouce(tiletest::CityConfig()));
  Cull(scene);
  RunTasks();
  ASSERT_EQ(1u, loaderHost.sent.size());
  EXPECT_EQ(tiletest::kLayerUrl, loaderHost.sent[0].url);
  std::string stream;
  ASSERT_TRUE(bmd::MakeFixtureSmartTileStream(1, &stream));
  for (uint64_t flag = 100; flag < loaderHost.nextFlag; ++flag) {
    loaderHost.Answer(flag, veld::mapdata::kNetworkStatusSuccess, stream);
  }
  Cull(scene);
  RunTasks();
  CZvSmartTileSource* source = scene.tileSource(0);
  for (uint64_t key : {CityKey(15, 0, 0), CityKey(15, 1, 1)}) {
    vitrel::SmartPtr<SmartGrid> grid = source->CurrentGrid(key);
    ASSERT_TRUE(grid);
    EXPECT_FALSE(grid->m_items.empty()) << key;
  }
  EXPECT_TRUE(source->CullingVisibleTiles());
  // Removing the layer leaves the service's later answers nowhere to go.
  scene.removeTileSourcesOfLayer(tiletest::CityConfig().layerId);
  EXPECT_EQ(0u, scene.tileSourceCount());
  Cull(scene);
  RunTasks();
}

// A culling starts its frame empty and ready with the style flag, which it
// then clears; a layer whose visible tiles are not all ready leaves the
// frame, and so the scene's render, incomplete.
TEST_F(SceneTilesTest, TheFrameCarriesTheStyleFlagOnceAndIsReadyOnlyWithTheLayersTiles) {
  host.cullZoom = 15;
  CZvSmartKMLScene& scene = MakeScene(SceneOf(kSceneTypeKml, 0, false));
  ASSERT_TRUE(scene.addTileSouce(tiletest::CityConfig()));
  scene.SetStyleChanged(true);
  auto cullOnce = [&](SmartCullFrame& frame) {
    host.frameMs += 16;
    view.SetClock(host.frameMs);
    frame.framework = view.Framework();
    // What another scene left in the view's frame.
    frame.items.push_back(vitrel::MakeSmart<veld::PointData>());
    frame.ready = false;
    scene.OnCulling(frame);
  };
  SmartCullFrame first;
  cullOnce(first);
  RunTasks();
  EXPECT_TRUE(first.styleChanged);
  EXPECT_TRUE(first.items.empty());
  EXPECT_FALSE(first.ready) << "the layer's tiles are asked for";
  EXPECT_FALSE(scene.isRenderComplete());
  // The world converter of the scene's strategy is the frame's.
  EXPECT_TRUE(first.converter);
  EXPECT_EQ(SceneCoordinateConverter(scene), first.converter);

  std::string stream;
  ASSERT_TRUE(bmd::MakeFixtureSmartTileStream(1, &stream));
  for (uint64_t flag = 100; flag < loaderHost.nextFlag; ++flag) {
    loaderHost.Answer(flag, veld::mapdata::kNetworkStatusSuccess, stream);
  }
  // The answers' tiles are taken in the next culling and parsed on the
  // pool; the culling after sees them ready.
  SmartCullFrame second;
  cullOnce(second);
  RunTasks();
  EXPECT_FALSE(second.styleChanged);
  SmartCullFrame third;
  cullOnce(third);
  EXPECT_TRUE(third.ready);
  EXPECT_TRUE(scene.isRenderComplete());
}

// Counts the cards a notify event reaches.
class CardCounter : public SmartCardEventHandler {
 public:
  void onCard(veld::MapComponent& card, vitrel::Framework* framework) override {
    cards.push_back(&card);
    frameworks.push_back(framework);
  }
  std::vector<veld::MapComponent*> cards;
  std::vector<vitrel::Framework*> frameworks;
};

// A component that is no standard card.
class PlainComponent : public veld::MapComponent {
 public:
  explicit PlainComponent(const veld::MapDataPtr& data) : veld::MapComponent(data) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
};

TEST_F(SceneTilesTest, NotifyEventsReachTheStandardCardsOfTheLayersWhileRegistered) {
  vitrel::SmartPtr<vitrel::SceneEventHub> events = vitrel::SceneEventsOf(view.Framework());
  ASSERT_TRUE(events);
  host.cullZoom = 15;
  CZvSmartKMLScene& scene = MakeScene(SceneOf(kSceneTypeKml, 0, false));
  ASSERT_TRUE(scene.addTileSouce(tiletest::CityConfig()));
  scene.registerWithFramework();
  scene.registerWithFramework();
  ASSERT_NE(nullptr, scene.eventReceiver());
  ASSERT_TRUE(scene.eventReceiver()->joined());
  EXPECT_EQ(1u, events->HandlerCount());

  // The layer's tiles arrive; the first item of a tile gets a standard
  // card, the others a plain component.
  Cull(scene);
  RunTasks();
  std::string stream;
  ASSERT_TRUE(bmd::MakeFixtureSmartTileStream(1, &stream));
  for (uint64_t flag = 100; flag < loaderHost.nextFlag; ++flag) {
    loaderHost.Answer(flag, veld::mapdata::kNetworkStatusSuccess, stream);
  }
  Cull(scene);
  RunTasks();
  SceneComponentManager manager;
  DynamicSceneApi api(&manager);
  std::vector<veld::MapComponent*> expected;
  for (uint64_t key : {CityKey(15, 0, 0), CityKey(15, 1, 1)}) {
    vitrel::SmartPtr<SmartGrid> grid = scene.tileSource(0)->CurrentGrid(key);
    ASSERT_TRUE(grid);
    ASSERT_GE(grid->m_items.size(), 2u) << key;
    // As the render thread leaves a tile once its GPU objects exist.
    grid->GetCurrentResource()->SetState(vitrel::kTileComplete);
    grid->SetComponentApi(&api);
    for (size_t i = 0; i < grid->m_items.size(); ++i) {
      const veld::MapDataPtr& item = grid->m_items[i];
      const int32_t id = static_cast<int32_t>(item->getObjectId());
      if (i == 0) {
        auto card = std::make_shared<veld::MapStandardCardComponent>(vitrel::MakeSmart<veld::CardItemRecord>());
        expected.push_back(card.get());
        manager.RegisterComponent(id, card);
      } else {
        manager.RegisterComponent(id, std::make_shared<PlainComponent>(item));
      }
    }
  }

  auto counter = vitrel::MakeSmart<CardCounter>();
  const struct {
    const char* what;
    vitrel::SceneEvent event;
    bool hidden;
    size_t cards;
  } cases[] = {
      {"notify", vitrel::SceneEvent{vitrel::kSceneEventKindNotify, view.Framework(), counter.Get()}, false, 2},
      {"another kind", vitrel::SceneEvent{1, view.Framework(), counter.Get()}, false, 0},
      {"no framework", vitrel::SceneEvent{vitrel::kSceneEventKindNotify, nullptr, counter.Get()}, false, 0},
      {"no payload", vitrel::SceneEvent{vitrel::kSceneEventKindNotify, view.Framework(), nullptr}, false, 0},
      {"not a card handler", vitrel::SceneEvent{vitrel::kSceneEventKindNotify, view.Framework(), events.Get()}, false,
       0},
      {"hidden scene", vitrel::SceneEvent{vitrel::kSceneEventKindNotify, view.Framework(), counter.Get()}, true, 0},
  };
  for (const auto& c : cases) {
    bool visible = !c.hidden;
    scene.UpdateState(kSceneStateVisible, &visible);
    counter->cards.clear();
    counter->frameworks.clear();
    EXPECT_EQ(1, events->Dispatch(c.event)) << c.what;
    EXPECT_EQ(c.cards, counter->cards.size()) << c.what;
    if (c.cards != 0) {
      EXPECT_EQ(expected, counter->cards) << c.what;
      EXPECT_EQ(std::vector<vitrel::Framework*>(c.cards, view.Framework()), counter->frameworks) << c.what;
    }
  }

  // Stopping leaves the hub; a receiver someone still holds does nothing
  // once its scene is gone.
  vitrel::SmartPtr<SmartSceneEventReceiver> receiver(scene.eventReceiver());
  ASSERT_TRUE(receiver);
  EXPECT_EQ(5, receiver->guid());
  scene.stop();
  EXPECT_FALSE(receiver->joined());
  EXPECT_EQ(0u, events->HandlerCount());
  scenes.clear();
  counter->cards.clear();
  receiver->handleEvent(vitrel::SceneEvent{vitrel::kSceneEventKindNotify, view.Framework(), counter.Get()});
  EXPECT_TRUE(counter->cards.empty());
}

TEST_F(SceneTilesTest, ScenesRegisterOnlyWhenBoundToAFrameworkWithAnEventObject) {
  CZvSmartKMLScene unbound(SceneOf(kSceneTypeKml, 0, false), &loaderHost, &host);
  unbound.registerWithFramework();
  EXPECT_EQ(nullptr, unbound.eventReceiver());
  // A framework without the object: nothing to join, and stopping is safe.
  CZvSmartKMLScene& scene = MakeScene(SceneOf(kSceneTypeKml, 0, false));
  scene.registerWithFramework();
  ASSERT_NE(nullptr, scene.eventReceiver());
  EXPECT_FALSE(scene.eventReceiver()->joined());
  scene.stop();
}

}  // namespace
}  // namespace scene_tiles
}  // namespace smartmap
