// The data module against a tile server on 127.0.0.1: what the application
// layer asks of the module's provider reaches the data engine (its tiles are
// requested, filed and answered), and the data profiler's documents reach
// the profile collector through the network service.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_data/engine/data_module.h"
#include "map_data/engine/data_registers.h"
#include "map_data/engine/profile_sender.h"
#include "map_data/engine/tests/data_engine_test_support.h"
#include "map_data/online/tests/loopback_network_support.h"
#include "map_data/online_data/online_data_constants.h"
#include "network/network_constants.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/grid_key.h"
#include "qtk/host_hooks.h"
#include "storage/storage_manager.h"

namespace {

using data_engine::OrvoAppDataModuleImp;

constexpr char kTilePath[] = "/ws/render/bmd/tile";
constexpr char kProfileRoute[] = "/ws/mapdata/profile/";
constexpr uint64_t kSeed = 20;

class EngineLoopbackMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    ASSERT_TRUE(server_.start());
    relay_ = online_loopback_test::StartNetworkService(server_.baseUrl());
    // The relay keeps the hosts of its first start: this case's server
    // listens on a port of its own.
    relay_->setHost(lbs::network::kHostKeyHttpRender, server_.baseUrl() + "/");
    relay_->setHost(lbs::network::kHostKeyRender, server_.baseUrl() + "/");
    relay_->setHost(data_engine::kProfileHostKey, server_.baseUrl() + "/");
    relay_->registerRoute(server_.baseUrl() + kTilePath, lbs::network::getOrvoNetworkService());
    relay_->registerRoute(server_.baseUrl() + kProfileRoute, lbs::network::getOrvoNetworkService());
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    storage_.setModuleDirectory(OrvoAppDataModuleImp::kCacheModule, scratch_.sub("cache"));
    hooks_.SetFileHook(&storage_);
  }
  void TearDown() override {
    qtk::HostHooks::Install(nullptr);
    data_engine::setDataThreadFactory(nullptr);
    data_engine::setDataNetworkService(nullptr);
    host_.reset();
    server_.stop();
  }

  std::unique_ptr<OrvoAppDataModuleImp> startModule() {
    std::unique_ptr<OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
    data_engine::DataInitParam param;
    param.root_path = scratch_.sub("root");
    module->initDataParam(param);
    module->installHostHooks(&hooks_);
    module->initThreadFactory(&threads_);
    module->initNetworkService(relay_);
    EXPECT_EQ(module->startModule(nullptr), data_engine::DataModule::kStartOk);
    return module;
  }

  data_engine_test::ScratchDir scratch_;
  host_network::LoopbackTileServer server_;
  lbs::network::NetworkServiceManager* relay_ = nullptr;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  orvo_app::StorageManager storage_;
  qtk::HostHooks hooks_;
  data_engine_test::RecordingThreadService threads_;
};

// The stand-in provider refused every request while the module said it
// had started; the module's provider now hands them to the data engine.
TEST_F(EngineLoopbackMtTest, TilesRequestedThroughTheModulesProviderArriveAndQueriesAnswerThem) {
  bmd::FixtureCity city(kSeed);
  const bmd::FixtureTileId id =
      bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
  bmd::TileResponse response;
  response.blobs.resize(1);
  ASSERT_TRUE(city.MakeBlob(id, &response.blobs[0]));
  host_network::LoopbackRoute route;
  ASSERT_TRUE(bmd::EncodeResponse(response, &route.body));
  server_.setRoute(kTilePath, route);

  std::unique_ptr<OrvoAppDataModuleImp> module(data_engine::CreateDataModule());
  data_engine::DataProvider* provider = module->getDataProvider();
  data_engine::IRequestService* requests = provider->requestService();
  data_engine::IQueryService* queries = provider->queryService();
  const int64_t key = static_cast<int64_t>(id.key);
  std::string answer = "left";

  // Before the engine runs: not ready, and nothing known.
  requests->setMode(veld::mapdata::kSDTypeBaseMap);
  requests->setTarget(key, int64_t{0});
  EXPECT_EQ(requests->submit(0), data_engine::kRequestNotReady);
  EXPECT_FALSE(queries->query(key, veld::mapdata::kSDTypeBaseMap, &answer));
  EXPECT_TRUE(answer.empty());
  module.reset();

  module = startModule();
  provider = module->getDataProvider();
  requests = provider->requestService();
  queries = provider->queryService();
  EXPECT_FALSE(queries->query(key, veld::mapdata::kSDTypeBaseMap, &answer));
  // Nothing set up, and a key no tile has, are refused.
  EXPECT_EQ(requests->submit(0), data_engine::kRequestRefused);
  requests->setMode(veld::mapdata::kSDTypeBaseMap);
  requests->setTarget(-1, int64_t{0});
  EXPECT_EQ(requests->submit(0), data_engine::kRequestRefused);

  requests->setMode(veld::mapdata::kSDTypeBaseMap);
  requests->setTarget(key, "zh-Hans");
  EXPECT_EQ(requests->pendingText(), "zh-Hans");
  EXPECT_EQ(requests->submit(0), data_engine::kRequestTaken);
  EXPECT_EQ(requests->pendingText(), "");
  ASSERT_TRUE(data_engine_test::WaitFor([&] { return queries->query(key, veld::mapdata::kSDTypeBaseMap, &answer); }));
  EXPECT_EQ(answer, response.blobs[0].main);
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_NE(server_.requests()[0].target.find("tileId=" + std::to_string(id.key)), std::string::npos);

  // A stored tile is answered without asking the server again.
  requests->setMode(veld::mapdata::kSDTypeBaseMap);
  requests->setTarget(key, int64_t{0});
  EXPECT_EQ(requests->submit(0), data_engine::kRequestTaken);
  EXPECT_EQ(server_.requests().size(), 1u);

  module->stop();
  requests->setMode(veld::mapdata::kSDTypeBaseMap);
  requests->setTarget(key, int64_t{0});
  EXPECT_EQ(requests->submit(0), data_engine::kRequestNotReady);
  EXPECT_FALSE(queries->query(key, veld::mapdata::kSDTypeBaseMap, &answer));
}

// A document goes to the collector as a POST of JSON; an answer that is not
// 2xx, a missing collector or a cancelled sender answer false.
TEST_F(EngineLoopbackMtTest, ProfileDocumentsArePostedToTheCollector) {
  data_engine::ProfileDocumentSender sender([this]() -> orvo_app::INetworkService* { return relay_; });
  host_network::LoopbackRoute ok;
  ok.body = "{}";
  server_.setRoute(kProfileRoute, ok);
  EXPECT_TRUE(sender.send(R"({"profile":1})"));
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].method, "POST");
  EXPECT_EQ(server_.requests()[0].body, R"({"profile":1})");
  EXPECT_EQ(server_.requests()[0].target, kProfileRoute);

  host_network::LoopbackRoute refused;
  refused.status = 503;
  server_.setRoute(kProfileRoute, refused);
  EXPECT_FALSE(sender.send(R"({"profile":2})"));
  EXPECT_EQ(server_.requests().size(), 2u);

  sender.cancel();
  server_.setRoute(kProfileRoute, ok);
  EXPECT_FALSE(sender.send(R"({"profile":3})"));
  sender.resume();
  EXPECT_TRUE(sender.send(R"({"profile":4})"));
  EXPECT_EQ(server_.requests().size(), 3u);

  data_engine::ProfileDocumentSender none([]() -> orvo_app::INetworkService* { return nullptr; });
  EXPECT_FALSE(none.send("{}"));
  data_engine_test::FakeNetworkService unconfigured;
  data_engine::ProfileDocumentSender nowhere([&]() -> orvo_app::INetworkService* { return &unconfigured; });
  EXPECT_FALSE(nowhere.send("{}"));
  EXPECT_EQ(server_.requests().size(), 3u);
}

}  // namespace
