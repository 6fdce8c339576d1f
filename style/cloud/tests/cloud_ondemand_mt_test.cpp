// On-demand resources fetched from the loopback tile server through the
// host network stand-in and the online map data service, and the response
// observers of the request tracker under concurrent delivery and removal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_tile_service.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/clock.h"
#include "style/cloud/cloud_ondemand_constants.h"
#include "style/cloud/cloud_res_ondemand.h"
#include "style/cloud/cloud_res_request_tracker.h"
#include "style/cloud/tests/cloud_test_support.h"

namespace style_cloud {
namespace {

constexpr auto kOnDemandBound = std::chrono::seconds(120);
// The same 120 seconds as kOnDemandBound, as a plain number for the helpers that take
// milliseconds.
constexpr uint32_t kOnDemandBoundMs = 120000;
constexpr char kOnDemandIconPath[] = "/cdn/ondemand/icon.bin";
constexpr char kOnDemandMissingPath[] = "/cdn/ondemand/missing.bin";

// A data provider that owns an online tile service and answers nothing else.
class OnDemandProvider : public veld::IDataProvider {
 public:
  veld::sd::SDTileServiceImpl* getSDTileService() override { return service.get(); }
  int32_t getGlobalDataPriority() override { return priority; }
  void setGlobalDataPriority(int32_t value) override { priority = value; }
  veld::PathManagerImp* getPathManager() override { return nullptr; }
  void clearLndsDBObservers() override {}
  veld::DataSource getDataSource() override { return veld::DATA_SOURCE_SD; }
  veld::DataOnlineManagerImp* getDataOnlineManager() override { return nullptr; }
  veld::DataSourceInfo* createDataSourceInfo() override { return nullptr; }
  void releaseDataSourceInfo(veld::DataSourceInfo*) override {}
  bool setDebugSwitch(bool) override { return true; }
  bool getDebugSwitch() override { return false; }
  veld::ILndsTileService* getLndsTileService() override { return nullptr; }
  void setLndsDataProvider(veld::IDataProvider*) override {}
  veld::IDataProvider* getLndsDataProvider() override { return nullptr; }
  veld::DataURFileNameHelper* getURFileNameHelper() override { return nullptr; }
  fsdata::RuntimeCacheLoaderImp* getRuntimeCacheLoader() override { return nullptr; }
  bool refreshPath() override { return false; }
  bool checkAndRemoveLargeOnlineData() override { return true; }

  int32_t priority = veld::kDefaultGlobalDataPriority;
  // The service receives this provider while the provider is still being constructed. Members are
  // initialised in declaration order, so the priority above already has its value by then; keep
  // the service last.
  std::unique_ptr<veld::sd::SDTileServiceImpl> service = veld::sd::createSDTileService(this);
};

// The map data manager of the real online data service.
class OnDemandServiceLink : public cloud_test::RecordingDownloads {
 public:
  // Replaces the recording of the base class: the request goes to the real manager, and so does
  // the cancellation below, which must reach the same object that issued the id.
  uint64_t downloadMapData(int32_t networkType, const std::string& url,
                           veld::mapdata::MapDataRequestListener& listener) override {
    return manager.downloadMapData(networkType, url, listener);
  }
  void cancelRequestMapData(uint64_t requestId) override { manager.cancelRequestMapData(requestId); }

  veld::mapdata::MapDataManagerImpl manager;
};

// Waits until the resource leaves the requesting state.
bool WaitSettled(const MapCloudResOnDemandInfo& info) {
  const int64_t deadline = qtk::MonotonicMillis() + kOnDemandBoundMs;
  while (info.state.load() == kOnDemandStateRequesting) {
    if (qtk::MonotonicMillis() > deadline) return false;
    qtk::SleepMillis(1);
  }
  return true;
}

class OnDemandLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server has to run first, because every address below is built from its base URL.
    ASSERT_TRUE(server_.start());
    lbs::network::OrvoServiceInitParams hosts;
    hosts.httpRenderHost = server_.baseUrl() + "/";
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    hosts.m5Host = server_.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    lbs::network::NetworkServiceManager* relay = lbs::network::NetworkServiceManager::instance();
    // Routes are registered by path alone, while the first test requests the icon with a query
    // string behind that path.
    relay->registerRoute(server_.baseUrl() + kOnDemandIconPath, lbs::network::getOrvoNetworkService());
    relay->registerRoute(server_.baseUrl() + kOnDemandMissingPath, lbs::network::getOrvoNetworkService());
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    // The service must be initialised before the manager is given the provider, as the manager
    // reaches the service through it.
    ASSERT_TRUE(provider_.service->init(veld::sd::SDTileRequestConfig()));
    link_.manager.setDataProvider(&provider_);
  }
  void TearDown() override {
    // The host network goes away while the server still runs, the reverse of the order in SetUp.
    host_.reset();
    server_.stop();
  }

  // The declaration order matters, because members are destroyed in reverse. The tracker points to
  // the links, the links point to the download link and the store, and the manager inside the link
  // points to the provider, so each one goes before what it points to.
  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  OnDemandProvider provider_;
  OnDemandServiceLink link_;
  cloud_test::MemoryBlobStore store_;
  cloud_test::CloudLinks links_{&link_, &store_};
  CloudResRequestTracker tracker_{&links_};
};

TEST_F(OnDemandLoopback, ListedResourcesAreFetchedByTheirUrlAndStoredWithTheirVersion) {
  host_network::LoopbackRoute icon;
  // The body contains a zero byte, so its length is given explicitly: 4 bytes up to "PNG", the
  // zero, and 4 for "icon" make 9. Without the length the string would end after "PNG".
  icon.body = std::string("\x89PNG\0icon", 9);
  server_.setRoute(kOnDemandIconPath, icon);
  host_network::LoopbackRoute missing;
  missing.status = 404;
  missing.body = "not here";
  server_.setRoute(kOnDemandMissingPath, missing);

  // The escaped slash makes any decoding or re-encoding on the way visible: the server must
  // receive "%2F" exactly as it was listed.
  const std::string iconUrl = server_.baseUrl() + kOnDemandIconPath + "?sign=a%2Fb&v=3";
  const std::string file = cloud_test::EncodeOnDemandList(
      "ondemand-25", {{"icon_poi", "12", iconUrl}, {"icon_gone", "4", server_.baseUrl() + kOnDemandMissingPath}});
  MapCloudResOnDemandListInfo list;
  ASSERT_TRUE(MapCloudResOnDemandPBParser::Parse(list, reinterpret_cast<const uint8_t*>(file.data()),
                                                 static_cast<int32_t>(file.size())));
  CloudResOnDemandRequester requester(&tracker_);
  std::shared_ptr<MapCloudResOnDemandInfo> poi = list.Find("icon_poi");
  std::shared_ptr<MapCloudResOnDemandInfo> gone = list.Find("icon_gone");
  ASSERT_TRUE(poi && gone);
  ASSERT_TRUE(requester.Request(poi));
  ASSERT_TRUE(requester.Request(gone));
  // The answers arrive asynchronously, so nothing about the results may be checked before both
  // resources have settled.
  ASSERT_TRUE(WaitSettled(*poi));
  ASSERT_TRUE(WaitSettled(*gone));

  EXPECT_EQ(kOnDemandStateStored, poi->state.load());
  std::string stored;
  ASSERT_TRUE(store_.Get(kOnDemandStoreDataType, kOnDemandStoreName, poi->storeKey, &stored));
  // Version "12" is stored as eight bytes, lowest first, so 0x0c is followed by seven zeros and
  // then the body.
  EXPECT_EQ(std::string("\x0c\0\0\0\0\0\0\0", 8) + icon.body, stored);

  // The 404 answer has a body too, yet it must count as one failure and leave nothing in the
  // store.
  EXPECT_EQ(kOnDemandStateFailed, gone->state.load());
  EXPECT_EQ(1, gone->failCount.load());
  EXPECT_FALSE(store_.Get(kOnDemandStoreDataType, kOnDemandStoreName, gone->storeKey, &stored));

  // The URL went out as listed: no keys added.
  bool seen = false;
  for (const host_network::LoopbackRequest& request : server_.requests()) {
    if (request.path == kOnDemandIconPath) {
      seen = true;
      EXPECT_EQ(std::string(kOnDemandIconPath) + "?sign=a%2Fb&v=3", request.target);
      EXPECT_EQ("GET", request.method);
    }
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(0u, requester.PendingCount());
}

TEST_F(OnDemandLoopback, ARequesterDestroyedWhileItsDownloadIsHeldGetsNoResponse) {
  host_network::LoopbackRoute held;
  // The server sends 1024 of the 4096 bytes and then holds the rest, which keeps the download
  // unfinished until releaseHeld.
  held.body = std::string(4096, 'h');
  held.chunkBytes = 1024;
  held.holdAfterFirstChunk = true;
  server_.setRoute(kOnDemandIconPath, held);
  auto info = std::make_shared<MapCloudResOnDemandInfo>();
  info->url = server_.baseUrl() + kOnDemandIconPath;
  info->version = "1";
  {
    CloudResOnDemandRequester requester(&tracker_);
    ASSERT_TRUE(requester.Request(info));
    // Waiting until the server has seen the request makes sure that the requester is destroyed
    // with its download under way, not before it was sent.
    ASSERT_TRUE(server_.waitForRequests(1, kOnDemandBoundMs));
  }
  server_.releaseHeld();
  // A later requester's download on the same path settles; by then the
  // held body has been answered or dropped, and reached nobody.
  CloudResOnDemandRequester later(&tracker_);
  auto next = std::make_shared<MapCloudResOnDemandInfo>();
  next->url = info->url;
  next->version = "2";
  held.holdAfterFirstChunk = false;
  server_.setRoute(kOnDemandIconPath, held);
  ASSERT_TRUE(later.Request(next));
  ASSERT_TRUE(WaitSettled(*next));
  EXPECT_EQ(kOnDemandStateStored, next->state.load());
  // Neither the cancellation nor the released body touches the first info: it stays in the
  // requesting state with no failure counted, since its requester is gone.
  EXPECT_EQ(kOnDemandStateRequesting, info->state.load());
  EXPECT_EQ(0, info->failCount.load());
}

// ---------------------------------------------------------------------------
// The tracker's response observers

// Blocks in its call until released; records its calls.
class GateObserver : public CloudResResponseObserver {
 public:
  // The wait releases the mutex, so the other methods can take it while the call is blocked. The
  // finished count rises under the same lock before the call returns, which lets a remover tell an
  // ended call from a running one.
  void OnResponse(uint64_t, const veld::mapdata::MapDataRequestBuffer&) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++calls_;
    inside_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, kOnDemandBound, [&] { return open_; });
    inside_ = false;
    ++finished_;
  }
  // Call this before Open: inside_ turns false again once the gate lets the call through, and a
  // waiter arriving after that would run into the bound.
  bool WaitInside() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kOnDemandBound, [&] { return inside_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The gate is not closed again, so calls that arrive later pass straight through.
    open_ = true;
    changed_.notify_all();
  }
  int Finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
  }
  int Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool open_ = false;
  int calls_ = 0;
  int finished_ = 0;
};

TEST(CloudResTrackerObserversMt, RemovalWaitsForACallInProgressOnAnotherThread) {
  CloudResRequestTracker tracker(nullptr);
  GateObserver gate;
  ASSERT_TRUE(tracker.AddObserver(&gate));
  // Adding an observer that is already registered is refused, so one response cannot reach it
  // twice.
  EXPECT_FALSE(tracker.AddObserver(&gate));
  veld::mapdata::MapDataRequestBuffer buffer;
  std::thread delivery([&] { tracker.ResponseListener().OnResponse(1, buffer); });
  // From here on the delivery thread is known to be inside the observer, which the removal below
  // depends on.
  ASSERT_TRUE(gate.WaitInside());

  // The removal cannot return while the call is in progress: the call has
  // ended whenever it returns.
  std::atomic<int> finishedAtRemoval{-1};
  std::thread remover([&] {
    tracker.RemoveObserver(&gate);
    // Read directly after the removal returns: 1 means that the call had ended, 0 would mean that
    // the removal came back while it was still running.
    finishedAtRemoval = gate.Finished();
  });
  gate.Open();
  remover.join();
  EXPECT_EQ(1, finishedAtRemoval.load());
  delivery.join();

  // Removed: later responses do not reach it.
  tracker.ResponseListener().OnResponse(2, buffer);
  EXPECT_EQ(1, gate.Calls());
}

// Removes itself (and a second observer) from within its call.
class SelfRemovingObserver : public CloudResResponseObserver {
 public:
  SelfRemovingObserver(CloudResRequestTracker* tracker, CloudResResponseObserver* other)
      : tracker_(tracker), other_(other) {}
  // Runs on the thread that delivers the response. Removal waits for calls on other threads, but
  // here it must not wait for the very call it is made from, or the delivery would block itself.
  void OnResponse(uint64_t, const veld::mapdata::MapDataRequestBuffer&) override {
    ++calls;
    tracker_->RemoveObserver(this);
    if (other_ != nullptr) tracker_->RemoveObserver(other_);
  }
  std::atomic<int> calls{0};

 private:
  CloudResRequestTracker* tracker_;
  CloudResResponseObserver* other_;
};

class CountingObserver : public CloudResResponseObserver {
 public:
  void OnResponse(uint64_t, const veld::mapdata::MapDataRequestBuffer&) override { ++calls; }
  std::atomic<int> calls{0};
};

TEST(CloudResTrackerObserversMt, AnObserverRemovesItselfWithinItsCallAndLaterOnesRemovedMeanwhileAreSkipped) {
  CloudResRequestTracker tracker(nullptr);
  CountingObserver later;
  SelfRemovingObserver self(&tracker, &later);
  // The order of registration decides the test: the self-removing observer is called first and
  // takes out the second one before its turn in the same delivery.
  ASSERT_TRUE(tracker.AddObserver(&self));
  ASSERT_TRUE(tracker.AddObserver(&later));
  veld::mapdata::MapDataRequestBuffer buffer;
  std::thread delivery([&] { tracker.ResponseListener().OnResponse(1, buffer); });
  delivery.join();
  EXPECT_EQ(1, self.calls.load());
  EXPECT_EQ(0, later.calls.load());
  tracker.ResponseListener().OnResponse(2, buffer);
  EXPECT_EQ(1, self.calls.load());
}

TEST(CloudResTrackerObserversMt, RequestersComeAndGoWhileResponsesAreDelivered) {
  cloud_test::RecordingDownloads downloads;
  cloud_test::MemoryBlobStore store;
  cloud_test::CloudLinks links(&downloads, &store);
  CloudResRequestTracker tracker(&links);
  constexpr int kRounds = 50;
  std::atomic<bool> stop{false};
  std::thread delivery([&] {
    const std::string body = "x";
    veld::mapdata::MapDataRequestBuffer buffer;
    buffer.data = reinterpret_cast<const uint8_t*>(body.data());
    buffer.length = 1;
    // With the post-increment the ids run 1, 2, up to 63, then 0, and start over, so the same ids
    // come round again while requesters appear and vanish.
    uint64_t id = 1;
    while (!stop.load()) tracker.ResponseListener().OnResponse(id++ % 64, buffer);
  });
  for (int round = 0; round < kRounds; ++round) {
    // The requester is destroyed at the end of each round with its download unanswered or just
    // answered, so it unregisters while the other thread is delivering.
    CloudResOnDemandRequester requester(&tracker);
    auto info = std::make_shared<MapCloudResOnDemandInfo>();
    info->url = "http://cdn/" + std::to_string(round);
    info->version = "1";
    requester.Request(info);
  }
  stop = true;
  delivery.join();
  // Each round must have sent exactly one download, whatever the delivery thread did meanwhile.
  EXPECT_EQ(static_cast<size_t>(kRounds), downloads.downloads().size());
}

}  // namespace
}  // namespace style_cloud
