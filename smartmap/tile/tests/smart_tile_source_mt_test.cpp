// The fixture city's tiled layer over real threads: its tile stream
// travels from the loopback server through the host network proxy, the
// SDK network service and the map data service into the layer's receiver
// and store while the view keeps culling, and the layer's grids fill; and
// stopping a layer deletes only its own waiting tasks from a real pool.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_data/online/tests/loopback_network_support.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/tests/tile_service_provider.h"
#include "network/network_constants.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "smartmap/tile/tests/tile_test_support.h"

namespace smartmap {
namespace {

constexpr auto kBound = std::chrono::seconds(120);
constexpr uint32_t kBoundMs = 120000;
constexpr char kTilePath[] = "/ws/mps/opentile";

// The view's map service: requests go to the real map data service.
class NetworkHost : public SmartLoaderHost {
 public:
  void SetManager(veld::mapdata::MapDataManagerImpl* manager) { manager_ = manager; }
  std::string serviceBaseUrl() override { return std::string(); }
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener& listener) override {
    return manager_->requestMapData(param, listener);
  }
  void postLoadFailure(int32_t, const std::string&) override {}
  SmartResponseListenerList* responseListeners() override { return &list; }

  SmartResponseListenerList list;

 private:
  veld::mapdata::MapDataManagerImpl* manager_ = nullptr;
};

// Counts the answers, after the layer (listed before it) has taken each.
class AnswerCounter : public SmartResponseListener {
 public:
  void OnResponseSmartmap(uint64_t, const veld::mapdata::MapDataRequestBuffer&) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++answers;
    changed.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kBound, [&] { return answers >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  int answers = 0;
};

TEST(SmartTileSourceLoopbackTest, TheCityStreamFillsTheLayersStoreAndGrids) {
  // Made first, gone last: the map data service delivers through its list
  // until the service itself is gone.
  NetworkHost host;
  host_network::LoopbackTileServer server;
  ASSERT_TRUE(server.start());
  std::string stream;
  ASSERT_TRUE(bmd::MakeFixtureSmartTileStream(1, &stream));
  host_network::LoopbackRoute route;
  route.body = stream;
  route.chunkBytes = 997;  // the answer arrives in pieces
  server.setRoute(kTilePath, route);
  lbs::network::NetworkServiceManager* relay = online_loopback_test::StartNetworkService(server.baseUrl());
  relay->setHost(lbs::network::kHostKeyHttpRender, server.baseUrl() + "/");
  relay->registerRoute(server.baseUrl() + kTilePath, lbs::network::getOrvoNetworkService());
  auto network = std::make_unique<host_network::InstalledHostNetwork>();
  auto provider = std::make_unique<online_data_test::TileServiceProvider>();
  ASSERT_TRUE(provider->service->init(veld::sd::SDTileRequestConfig()));
  veld::mapdata::MapDataManagerImpl manager;
  manager.setDataProvider(provider.get());
  host.SetManager(&manager);

  {
    tiletest::TileView tiles(tiletest::CityConfig(server.baseUrl() + kTilePath));
    SmartTileServices services = tiles.source->services();
    services.host = &host;
    tiles.source->SetServices(services);
    AnswerCounter counter;
    host.list.add(&counter);

    const maco::VisibleArea area = tiletest::AreaOver(tiletest::CityRect(), 15.0f);
    const std::vector<uint64_t> keys = {tiletest::CityKey(15, 0, 0), tiletest::CityKey(15, 1, 0),
                                        tiletest::CityKey(15, 0, 1), tiletest::CityKey(15, 1, 1)};
    auto runOnWorker = [&tiles] {
      std::thread worker([&tiles] { tiles.RunTasks(); });
      worker.join();
    };
    tiles.Frame(area);
    runOnWorker();
    ASSERT_TRUE(server.waitForRequests(1, kBoundMs));
    // The view goes on culling and updating the layer while the answer is
    // taken on the network's threads.
    for (int frame = 0;; ++frame) {
      {
        std::lock_guard<std::mutex> lock(counter.mutex);
        if (counter.answers >= 1) break;
      }
      tiles.source->refresh("{\"frame\":" + std::to_string(frame) + "}", false);
      tiles.source->SetZoomRangeAndAlpha(15, 16, 0.5f + 0.001f * static_cast<float>(frame % 100));
      tiles.source->dbCacheName = tiletest::kStoreName;
      tiles.Frame(area);
      std::unique_lock<std::mutex> lock(counter.mutex);
      counter.changed.wait_for(lock, std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(counter.WaitFor(1));
    tiles.Frame(area);
    runOnWorker();
    for (uint64_t key : keys) {
      EXPECT_EQ(vitrel::kTileExpanded, tiles.StateOf(key)) << key;
      EXPECT_FALSE(tiles.source->CurrentGrid(key)->m_items.empty()) << key;
    }
    // Every tile of the stream is in the layer's store; one request went.
    void* bytes = nullptr;
    uint32_t size = 0;
    for (int32_t level : {15, 16}) {
      const int32_t x = static_cast<int32_t>(bmd::kCityColumn14) << (level - 14);
      const int32_t y = static_cast<int32_t>(bmd::kCityRow14) << (level - 14);
      ASSERT_TRUE(tiles.store.ReadBlob(orvo_app::kStoreTypeSmartTile, tiletest::kStoreName,
                                       SmartTileStoreKey(1, SmartTileName(x + 1, y + 1, level), kSmartDataType), &bytes,
                                       &size))
          << level;
      free(bytes);
    }
    const std::vector<host_network::LoopbackRequest> seen = server.requests();
    ASSERT_EQ(1u, seen.size());
    std::string value;
    ASSERT_TRUE(host_network::LoopbackFormField(host_network::LoopbackRequestForm(seen[0]), "commonparams", &value));
    EXPECT_EQ("city%3Dfixture%26v%3D1", value);
    ASSERT_TRUE(host_network::LoopbackFormField(host_network::LoopbackRequestForm(seen[0]), "lyrtype", &value));
    EXPECT_EQ("16", value);
    tiles.source->Stop();
    host.list.remove(&counter);
  }
  network.reset();
  server.stop();
}

TEST(SmartTileSourcePoolTest, StoppingALayerDeletesOnlyItsOwnWaitingTasks) {
  loadtest::VersionedMapData map;
  localtest::Links links(&map, nullptr);
  localtest::TestView view(&links);
  view.framework.GetStateMachine()->SetupEntries();
  auto pool = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&view.framework);
  ASSERT_TRUE(view.framework.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool.Get()));
  vitrel::AsyncState::Start(pool.Get());
  // Workers that never start: the tasks wait.
  ASSERT_TRUE(pool->CreateThreadPool(std::vector<zrc::ThreadAttribute>(1), nullptr, nullptr, 1));
  {
    auto scene = vitrel::MakeSmart<vitrel::Scene>();
    scene->Initialize(&view.framework);
    qtk_test::TempDir dir("smart-pool");
    data_engine::SqliteBlobStorage store(dir.path(), dir.path());
    std::vector<vitrel::SmartPtr<CZvSmartTileSource>> sources;
    for (int32_t layer : {9100, 9200}) {
      TileSourceConfig config = tiletest::CityConfig();
      config.layerId = layer;
      auto source = vitrel::MakeSmart<CZvSmartTileSource>(kTileCoordinateWorld);
      source->Initialize(scene.Get());
      SmartTileServices services;
      services.store = &store;
      source->SetServices(services);
      source->SetConfig(config);
      source->CullArea(tiletest::AreaOver(tiletest::CityRect(), 15.0f));
      source->LoadRequests();
      sources.push_back(source);
    }
    auto waiting = [&pool](int64_t owner) {
      return pool->IsTaskExist(zrc::kTaskUnionAll, static_cast<uint32_t>(kSmartTaskType), zrc::kTaskStatusWaiting,
                               owner);
    };
    ASSERT_TRUE(waiting(sources[0]->OwnerId()));
    ASSERT_TRUE(waiting(sources[1]->OwnerId()));
    sources[0]->Stop();
    EXPECT_FALSE(waiting(sources[0]->OwnerId()));
    EXPECT_TRUE(waiting(sources[1]->OwnerId()));
    sources[1]->Stop();
    EXPECT_FALSE(waiting(sources[1]->OwnerId()));
  }
  pool->Shut();
  pool->DestroyThreadPool();
}

}  // namespace
}  // namespace smartmap
