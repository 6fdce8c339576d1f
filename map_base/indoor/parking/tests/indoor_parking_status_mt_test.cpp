// A parking status request travels from the handle through the data
// access, the online map data manager, the SDK network service and the
// host network proxy to the loopback server; its answer is decoded on the
// data layer's thread while the logic thread keeps running its per-frame
// update, and lands as shop style overrides.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/parking/indoor_parking_status.h"
#include "map_base/indoor/parking/tests/parking_status_test_support.h"
#include "map_base/indoor/tests/indoor_manager_test_support.h"
#include "map_base/indoor/tests/indoor_records_test_support.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/tests/tile_service_provider.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"

namespace {

constexpr char kParkingLoopPath[] = "/ws/render/parking/info";
// Upper bound for a wait on the data layer's thread, so an answer that never lands ends in a
// failed assertion instead of a hang.
constexpr auto kParkingLoopBound = std::chrono::seconds(120);

using ParkingLoopLinks = datafake::ForwardingLinks<veld::mapdata::MapDataManagerImpl>;

// Wires the real chain around a fake scene: access_ reaches data_ through links_, and data_
// fetches through provider_. These four are destroyed in the order access_, links_, data_,
// provider_, so each goes before the one it points to. Keep that declaration order when adding
// members.
class ParkingStatusLoopback : public ::testing::Test {
 protected:
  ParkingStatusLoopback() : scene_(maco::kIndoorParkingSceneType) {}

  void SetUp() override {
    // Started first because the hosts, the route and the manager's address below are all built
    // from its baseUrl().
    ASSERT_TRUE(server_.start());
    lbs::network::OrvoServiceInitParams hosts;
    hosts.httpRenderHost = server_.baseUrl() + "/";
    // The assignment runs right to left, so these hosts share the form that ends in a slash, while
    // m5Host below gets the address without one.
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    hosts.m5Host = server_.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    lbs::network::NetworkServiceManager::instance()->registerRoute(server_.baseUrl() + kParkingLoopPath,
                                                                   lbs::network::getOrvoNetworkService());
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    provider_ = std::make_unique<online_data_test::TileServiceProvider>();
    ASSERT_TRUE(provider_->service->init(veld::sd::SDTileRequestConfig()));
    data_.setDataProvider(provider_.get());
    links_ = std::make_unique<ParkingLoopLinks>(&data_);
    access_ = std::make_unique<DataAccessMgr>(links_.get());

    styles_.AddPart(7, 3, 0x20);
    scene_.styles = styles_.Install();
    scene_.requester = access_.get();
    manager_ = vitrel::MakeSmart<maco::IndoorParkingManager>(&scene_);
    manager_->Initialize();
    manager_->parking_server_url = server_.baseUrl() + "/";
    grid_ = indoor_test::ReadyFloorGrid(&scene_.source, "B0017", -1, 1, maco::kIndoorStateShown, -1);
    maco::IndoorBuilding* info = indoor_test::MutableInfo(grid_.Get());
    info->floor_numbers = {-1};
    info->floor_names = {"B1"};
    scene_.floor_grids->Append(grid_.Get());
    // The grid must already be in floor_grids when this scan runs. The assertion below confirms
    // that it became the active grid, whose building and floor end up in the query text.
    manager_->CheckIndoorBuildingsWithInView();
    ASSERT_NE(nullptr, manager_->ActiveGrid());
  }
  void TearDown() override {
    // The manager is released while the network pieces it sends through still exist. gtest runs
    // TearDown even when an assertion ended SetUp early, so provider_ may still be null here.
    manager_ = nullptr;
    host_.reset();
    if (provider_ != nullptr) provider_->service->unInit();
    server_.stop();
  }

  // Runs the logic thread's frames until the overrides hold `count` spaces.
  bool FramesUntil(size_t count) {
    const auto end = std::chrono::steady_clock::now() + kParkingLoopBound;
    while (std::chrono::steady_clock::now() < end) {
      // Update both sends a due request and applies an answer that has arrived, so calling it
      // repeatedly covers the whole round trip.
      manager_->GetParkingStatusHandle()->Update();
      // The size must match exactly; with more overrides than count the loop runs on to the
      // deadline and reports failure.
      if (scene_.state->shop_styles.size() == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  indoor_test::FakeScene scene_;
  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  std::unique_ptr<online_data_test::TileServiceProvider> provider_;
  veld::mapdata::MapDataManagerImpl data_;
  std::unique_ptr<ParkingLoopLinks> links_;
  std::unique_ptr<DataAccessMgr> access_;
  indoor_records_test::Styles styles_;
  vitrel::SmartPtr<maco::IndoorParkingManager> manager_;
  vitrel::SmartPtr<maco::SeniorIndoorFloorGrid> grid_;
};

TEST_F(ParkingStatusLoopback, AnswerFromTheDataThreadRecoloursTheSpaces) {
  host_network::LoopbackRoute route;
  // The style key packs main key 7 into the upper half and sub key 3 into the lower, the same pair
  // SetUp gave to AddPart.
  route.body = parking_test::EncodeResponse({{(7ull << 32) | 3, {"101", "102", "103"}}});
  server_.setRoute(kParkingLoopPath, route);

  ASSERT_TRUE(FramesUntil(3));
  EXPECT_EQ(1u, scene_.state->shop_styles.count(102));
  const std::vector<host_network::LoopbackRequest> seen = server_.requests();
  ASSERT_EQ(1u, seen.size()) << "one request within the minute, however many frames ran";
  EXPECT_EQ("POST", seen[0].method);
  EXPECT_EQ(kParkingLoopPath, seen[0].path);
  EXPECT_EQ("buildingId=B0017&floorId=-1&floorName=B1", seen[0].body);
}

TEST_F(ParkingStatusLoopback, ServerErrorAppliesNothing) {
  host_network::LoopbackRoute route;
  route.status = 500;
  server_.setRoute(kParkingLoopPath, route);
  maco::CZvIndoorParkingStatusHandle* handle = manager_->GetParkingStatusHandle();
  handle->Update();
  ASSERT_TRUE(server_.waitForRequests(1, 120000));
  const auto end = std::chrono::steady_clock::now() + kParkingLoopBound;
  // Update is not called in this loop, so the in-flight count has to fall through the data layer's
  // thread alone.
  while (handle->InFlightCount() != 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Tells a finished request from a loop that ran out of time.
  ASSERT_EQ(0u, handle->InFlightCount());
  // The failed request leaves the pending list on the logic thread, so one more update is needed
  // before PendingCount can be checked.
  handle->Update();
  EXPECT_EQ(0u, handle->PendingCount());
  EXPECT_TRUE(scene_.state->shop_styles.empty());
}

}  // namespace
