// Lane-level traffic tiles from a loopback server through the real service
// thread "data_lnds_main", the data layer's network service and the SDK
// network relay, with a clock the test moves: a missing tile is fetched and
// stored, served current, and refreshed once it is older than 120 seconds;
// and the service ends while readers ask for tiles and answers are in
// flight.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devkit/fixture/fixture_lanes.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_data/lnds_online/tests/lnds_loopback_support.h"
#include "map_data/online/tests/loopback_network_support.h"
#include "map_data/provider/data_manager_lnds.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_data/provider/tests/data_online_test_support.h"
#include "map_data/provider/tile_service.h"
#include "network/orvo_network_service.h"
#include "platform/tests/wait_until.h"
#include "qtk/clock.h"
#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/poll_until.h"
#include "qtk/tests/temp_dir.h"

namespace {

using veld::lnds::LndsTileBlob;

// A provider whose lane-level service and managers are those of a
// lane-level part the test ends itself.
class LoopbackProvider : public online_test::OnlineTestProvider {
 public:
  explicit LoopbackProvider(const qtk_test::TempDir& dir) : OnlineTestProvider(dir, veld::DATA_SOURCE_LNDS) {}
  veld::ILndsTileService* getLndsTileService() override { return lnds.getTileService(); }
  void addLndsDBObserver(veld::ILndsDBObserver* observer) override { lnds.addObserver(observer); }
  void removeLndsDBObserver(veld::ILndsDBObserver* observer) override { lnds.removeObserver(observer); }
  void notifyLndsObservers(int32_t kind, const std::vector<uint32_t>& ids, bool flag) override {
    lnds.notifyDataSaved(kind, ids, flag);
  }
  veld::DataManagerLnds lnds;
};

class SavedTiles : public veld::ILndsDBObserver {
 public:
  void onLndsDataSaved(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t id : tileIds) {
      if (kind == 6 && flag) ++counts_[id];
    }
    changed_.notify_all();
  }
  void onLndsDBVersionLocked(int32_t, const std::string&, bool) override {}
  void onLndsOfflineUpdate(int32_t, int32_t, int32_t) override {}
  // Waits until the tile was stored `count` times.
  bool waitFor(uint32_t tileId, int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return counts_[tileId] >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, int> counts_;
};

class LndsTrafficLoopbackMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    for (const auto& tile : veld::lnds::fixture::MakeFixtureLaneTiles(1)) tiles_.push_back(tile.tileId);
    ASSERT_FALSE(tiles_.empty());
    lnds_test::ServeFixtureTraffic(server_, tiles_, &version_);
    lbs::network::NetworkServiceManager* relay = online_loopback_test::StartNetworkService(server_.baseUrl());
    relay->registerRoute(server_.baseUrl() + lnds_test::kTrafficPath, lbs::network::getOrvoNetworkService());
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    provider_ = std::make_unique<LoopbackProvider>(dir_);
    provider_->lnds.create(provider_.get());
    service_ = provider_->lnds.getTileService();
    ASSERT_NE(service_, nullptr);
    veld::lnds::LndsClock clock = veld::lnds::LndsClock::system();
    std::atomic<int64_t>* offset = &offsetMs_;
    clock.wallMs = [offset] { return static_cast<uint64_t>(qtk::WallClockMillis() + offset->load()); };
    service_->setClock(clock);
    veld::LndsTileRequestConfig config;
    config.tileHost = server_.baseUrl();
    config.project = "fixture";
    ASSERT_TRUE(service_->init(config, nullptr));
    provider_->addLndsDBObserver(&saved_);
  }
  void TearDown() override {
    if (provider_ != nullptr) {
      provider_->removeLndsDBObserver(&saved_);
      provider_->lnds.endTileService();
      provider_->lnds.deleteDBManagers();
      provider_.reset();
    }
    host_.reset();
    server_.stop();
  }

  int32_t statusOf(uint32_t tileId, std::string* bytes = nullptr) {
    std::vector<LndsTileBlob> blobs;
    EXPECT_TRUE(provider_->lnds.getMapDBManager()->getTmcTile({tileId}, blobs));
    EXPECT_EQ(blobs.size(), 1u);
    const int32_t status = blobs.empty() ? -1 : blobs[0].status;
    if (bytes != nullptr && !blobs.empty() && blobs[0].buffer.data != nullptr) {
      bytes->assign(reinterpret_cast<const char*>(blobs[0].buffer.data), blobs[0].buffer.size);
    }
    provider_->lnds.getMapDBManager()->releaseLndsTileBlobs(blobs);
    return status;
  }

  // Waits until the service holds no request of the tile.
  bool settled(uint32_t tileId) {
    return qtk_test::PollUntil(
        [&] { return !service_->checkTileIsInRequesting(tileId, veld::lnds::kLndsInRequestingTrafficType); },
        std::chrono::seconds(60));
  }

  // Declared first, so it goes last: the network threads' reports may still
  // log while the test's services end.
  std::unique_ptr<qtk_test::HostLogCapture> log_;
  qtk_test::TempDir dir_;
  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  std::unique_ptr<LoopbackProvider> provider_;
  veld::lnds::LndsTileServiceImpl* service_ = nullptr;
  std::vector<uint32_t> tiles_;
  std::atomic<uint32_t> version_{1};
  std::atomic<int64_t> offsetMs_{0};
  SavedTiles saved_;
};

TEST_F(LndsTrafficLoopbackMtTest, ATrafficTileIsFetchedStoredAndRefreshedAfter120Seconds) {
  log_ = std::make_unique<qtk_test::HostLogCapture>();
  qtk_test::HostLogCapture& log = *log_;
  const uint32_t tile = tiles_.front();
  EXPECT_EQ(statusOf(tile), veld::lnds::kLndsStatusWaiting);
  ASSERT_TRUE(saved_.waitFor(tile, 1));
  const std::vector<host_network::LoopbackRequest> first = server_.requests();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].method, "POST");
  EXPECT_EQ(first[0].path, lnds_test::kTrafficPath);
  EXPECT_NE(first[0].target.find("is_bin=1"), std::string::npos);
  EXPECT_NE(first[0].target.find("project=fixture"), std::string::npos);
  std::vector<uint32_t> asked;
  ASSERT_TRUE(lnds_test::TrafficRequestIds(first[0].body, &asked));
  EXPECT_EQ(asked, (std::vector<uint32_t>{tile}));
  EXPECT_TRUE(log.has("requestId:30001,"));

  // The tile is announced while its answer is handled; the request is
  // settled right after.
  ASSERT_TRUE(settled(tile));
  std::string bytes;
  EXPECT_EQ(statusOf(tile, &bytes), veld::lnds::kLndsStatusPresent);
  const std::vector<uint8_t> expected = veld::lnds::fixture::FixtureTrafficBytes(tile, 1);
  EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));

  // Older than 120 seconds: served with a refresh, which brings version 2.
  version_.store(2);
  offsetMs_.store(121000);
  EXPECT_EQ(statusOf(tile), veld::lnds::kLndsStatusRefresh);
  ASSERT_TRUE(saved_.waitFor(tile, 2));
  ASSERT_TRUE(settled(tile));
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(provider_->lnds.getMapDBManager()->getGlobalTmcVersion(), 2u);
  offsetMs_.store(0);
  EXPECT_EQ(statusOf(tile, &bytes), veld::lnds::kLndsStatusPresent);
  const std::vector<uint8_t> second = veld::lnds::fixture::FixtureTrafficBytes(tile, 2);
  EXPECT_EQ(bytes, std::string(second.begin(), second.end()));
  // Both requests' reports have ended: the network thread drops each request
  // after its tile was announced and settled.
  EXPECT_TRUE(qtk_test::PollUntil(
      [&] {
        int deleted = 0;
        for (const qtk_test::LogLine& line : log.lines()) deleted += line.text.find("delete :") != std::string::npos;
        return deleted >= 2;
      },
      std::chrono::seconds(60)));
}

TEST_F(LndsTrafficLoopbackMtTest, TheServiceEndsWhileReadersAskAndAnswersAreInFlight) {
  std::vector<veld::lnds::LndsDataManagerImpl*> managers = {
      provider_->lnds.getMapDBManager(), provider_->lnds.getGuideDBManager(), provider_->lnds.getPosDBManager(),
      provider_->lnds.getVAEDBManager()};
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (size_t r = 0; r < managers.size(); ++r) {
    readers.emplace_back([&, r] {
      uint32_t next = 0;
      while (!stop.load()) {
        // The fixture's tiles and tiles the server removes.
        const uint32_t id = next % 2 == 0 ? tiles_[next % tiles_.size()] : 0x40000000u + r * 1000 + next;
        ++next;
        std::vector<LndsTileBlob> blobs;
        managers[r]->getTmcTile({id}, blobs);
        managers[r]->releaseLndsTileBlobs(blobs);
        reads.fetch_add(1);
      }
    });
  }
  // Some answers have been stored before the end.
  ASSERT_TRUE(saved_.waitFor(tiles_.front(), 1));
  // Cancels from another thread while answers arrive on the service's.
  for (int round = 0; round < 5; ++round) {
    const int before = reads.load();
    engine_test::WaitUntil([&] { return reads.load() >= before + 10; });
    service_->cancelAllRequestTiles();
  }
  provider_->lnds.endTileService();
  EXPECT_EQ(provider_->lnds.getTileService(), nullptr);
  const int after = reads.load();
  engine_test::WaitUntil([&] { return reads.load() >= after + 50; });
  stop.store(true);
  for (std::thread& reader : readers) reader.join();
  for (veld::lnds::LndsDataManagerImpl* manager : managers) EXPECT_EQ(manager->getBusyCount(), 0);
}

}  // namespace
