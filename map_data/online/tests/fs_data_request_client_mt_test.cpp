// A base-map tile of the fixture city travels from the loopback tile server
// through the host network proxy, the SDK network service and the relay to
// the request client's observer, and decodes to the tile it was made from.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_data/online/fs_data_request_client.h"
#include "map_data/online/tests/loopback_network_support.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/grid_key.h"
#include "qtk/tests/event_log.h"
#include "qtk/thread/executor.h"

namespace fsdata {
namespace {

// Limit for a wait that should end much sooner; reaching it means failure.
constexpr auto kBound = std::chrono::seconds(120);
constexpr uint64_t kSeed = 20;
constexpr char kTilePath[] = "/ws/render/bmd/tile";
// Ends with a slash, so it is joined with kTilePath + 1, which skips the path's leading slash:
// "/missing/ws/render/bmd/tile".
constexpr char kMissingPrefix[] = "/missing/";

// One observer callback, flattened for comparison. The code stays 0 for data, and the body stays
// empty for errors and cancels.
struct Outcome {
  std::string what;
  uint64_t reqID = 0;
  RequestType type = kRequestBmdTile;
  int32_t code = 0;
  std::string body;
};

// Records the observer's callbacks in arrival order, so a test can wait for a number of them and
// then compare. Bytes are copied into the outcome, because the assertions run after the callback
// has returned.
class RecordingObserver : public IFsDataHttpObserver {
 public:
  bool onProcessHttpData(uint64_t reqID, RequestType type, const std::string&, const uint8_t* data,
                         uint32_t size) override {
    add({"data", reqID, type, 0, std::string(reinterpret_cast<const char*>(data), size)});
    return true;
  }
  bool onProcessHttpError(uint64_t reqID, RequestType type, const std::string&, int32_t code) override {
    add({"error", reqID, type, code, ""});
    return true;
  }
  bool onProcessHttpCancel(uint64_t reqID, RequestType type, const std::string&, int32_t code) override {
    add({"cancel", reqID, type, code, ""});
    return true;
  }
  bool onReceiveHttpData(uint64_t reqID, RequestType type, const std::string&, const uint8_t* data,
                         uint32_t size) override {
    add({"receive", reqID, type, 0, std::string(reinterpret_cast<const char*>(data), size)});
    return true;
  }
  bool wait(size_t count) { return log_.waitForCount(count); }
  std::vector<Outcome> outcomes() { return log_.events(); }

 private:
  void add(Outcome o) { log_.add(std::move(o)); }
  qtk_test::EventLog<Outcome> log_;
};

// Counts task removals under a mutex, since they may arrive on another thread than the one running
// the test.
class CountingListener : public IFsDataTaskListener {
 public:
  void removeTask(FsDataNetWorkService*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++removed_;
    cv_.notify_all();
  }
  int removed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return removed_;
  }
  // The removal call comes after the observer's report; waits for it.
  bool waitRemoved(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before sleeping, so removals that came earlier count too; the
    // answer is false on timeout.
    return cv_.wait_for(lock, kBound, [&] { return removed_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int removed_ = 0;
};

using FnClosure = qtk::FunctionClosure;

// The keys are those of BmdTileParamRecord; the ones left out keep their defaults, such as
// overseaMapSwitch at 1. Key 1 gives {"version":8000,"tileType":1,"tileId":1,"md5":"none"}.
std::string TileRequestText(uint64_t key) {
  return "{\"version\":8000,\"tileType\":1,\"tileId\":" + std::to_string(key) + ",\"md5\":\"none\"}";
}

// Sets up a local server, the relay, the host network and an executor thread for each test. The
// server starts first because its base URL goes into the hosts and routes, and the configuration
// is built last, from the finished values_.
class RequestClientLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    relay_ = online_loopback_test::StartNetworkService(server_.baseUrl());
    // The service registers its hosts once per process; this test's server
    // has a port of its own.
    relay_->setHost("http.render", server_.baseUrl() + "/");
    // Routes are registered by full URL, so the normal path and the missing one each need their
    // own entry; a test using a further path registers it itself.
    relay_->registerRoute(server_.baseUrl() + kTilePath, lbs::network::getOrvoNetworkService());
    relay_->registerRoute(server_.baseUrl() + kMissingPrefix + (kTilePath + 1), lbs::network::getOrvoNetworkService());
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    ASSERT_TRUE(executor_.Start());
    settings_.network = relay_;
    // The getter captures the fixture, so it must not be called after the fixture is gone.
    values_.defaultExecutorGetter = [this] { return static_cast<qtk::IExecutor*>(&executor_); };
    Configure();
  }
  void TearDown() override {
    // The host network goes first, then the executor is drained and joined, and the server stops
    // last.
    host_.reset();
    // An empty task used as a marker: waiting for it lets the work queued before it finish before
    // the looper quits. The handle is null when the post was not accepted.
    qtk::TaskResult r = executor_.Post(new FnClosure([] {}), 0);
    if (r.handle() != nullptr) r.handle()->Wait(qtk::kWaitForever);
    executor_.GetLooper()->Quit();
    executor_.Join();
    server_.stop();
  }

  host_network::LoopbackTileServer server_;
  lbs::network::NetworkServiceManager* relay_ = nullptr;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  qtk::ExecutorThread executor_{"fsdata-client-mt"};
  // The data layer's configuration of the clients: values_ as set.
  void Configure() {
    // Builds a new configuration from values_ as they are now. A test that edits values_ must call
    // this again before it creates clients.
    config_ = std::make_shared<FsDataConfiguration>(values_);
    settings_.configuration = config_;
  }
  std::shared_ptr<FsDataConfiguration> config_;
  FsDataConfigValues values_;
  FsDataClientSettings settings_;
};

// Sends the same tile request twice, first to the normal host and then to one that answers 404,
// with one observer and one listener for both clients. The request ids 41 and 42 tell the outcomes
// apart.
TEST_F(RequestClientLoopback, FixtureTileArrivesAndDecodesAndMissingTileIsAnError) {
  bmd::FixtureCity city(kSeed);
  const bmd::FixtureTileId id =
      bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
  bmd::TileResponse sent;
  sent.blobs.resize(1);
  ASSERT_TRUE(city.MakeBlob(id, &sent.blobs[0]));
  host_network::LoopbackRoute route;
  // The encoded bytes stay in route.body, to be compared with what the observer receives.
  ASSERT_TRUE(bmd::EncodeResponse(sent, &route.body));
  server_.setRoute(kTilePath, route);
  host_network::LoopbackRoute missing;
  missing.status = 404;
  missing.body = "not here";
  server_.setRoute(std::string(kMissingPrefix) + (kTilePath + 1), missing);

  RecordingObserver observer;
  CountingListener listener;
  FsDataNetWorkService client(settings_, 41, &listener);
  EXPECT_EQ(server_.baseUrl() + "/", client.tileHost());
  ASSERT_TRUE(client.sendRequest(kRequestBmdTile, TileRequestText(id.key), &observer, nullptr, nullptr));
  EXPECT_GT(client.requestId(), 0);
  // Waiting before the second send fixes the order, so outcome 0 is the tile and outcome 1 the
  // error.
  ASSERT_TRUE(observer.wait(1));

  HttpParamInfoExtend elsewhere;
  // Replaces the host for this send only. The prefix becomes part of the host and the client adds
  // its usual path, which leads to the 404 route.
  elsewhere.host = server_.baseUrl() + kMissingPrefix;
  FsDataNetWorkService missingClient(settings_, 42, &listener);
  ASSERT_TRUE(missingClient.sendRequest(kRequestBmdTile, TileRequestText(id.key), &observer, &elsewhere, nullptr));
  ASSERT_TRUE(observer.wait(2));
  EXPECT_TRUE(client.waitingEnableDestroy());
  EXPECT_TRUE(missingClient.waitingEnableDestroy());

  const std::vector<Outcome> out = observer.outcomes();
  // An exact count, so a request that reported both data and an error by now would fail here.
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ("data", out[0].what);
  EXPECT_EQ(41u, out[0].reqID);
  EXPECT_EQ(kRequestBmdTile, out[0].type);
  EXPECT_EQ(route.body, out[0].body);
  EXPECT_EQ("error", out[1].what);
  EXPECT_EQ(42u, out[1].reqID);
  EXPECT_EQ(404, out[1].code);
  EXPECT_TRUE(listener.waitRemoved(2));
  // The wait accepts two or more; this check rejects a third removal seen by then.
  EXPECT_EQ(2, listener.removed());

  // The body decodes to the tile it was made from.
  bmd::TileResponse got;
  ASSERT_TRUE(bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(out[0].body.data()), out[0].body.size(), &got));
  ASSERT_EQ(1u, got.blobs.size());
  EXPECT_EQ(id.key, got.blobs[0].key);
  bmd::TileData expected, decoded;
  // The expected tile is made again from the city and the id, not taken from the sent bytes, so
  // the comparison covers encoding and decoding together.
  ASSERT_TRUE(city.MakeTile(id, &expected));
  ASSERT_EQ(bmd::kResultOk, bmd::DecodeTile(got.blobs[0].main, got.blobs[0].names, &decoded));
  EXPECT_TRUE(decoded == expected);

  const std::vector<host_network::LoopbackRequest> seen = server_.requests();
  // One server request for each send; a retry after the 404 would raise the count.
  ASSERT_EQ(2u, seen.size());
  EXPECT_NE(std::string::npos, seen[0].target.find("tileId=" + std::to_string(id.key)));
}

// The hosts and the project come from the data layer's configuration as it
// is at each send: a project changed between two sends of one client's
// configuration is the second request's.
TEST_F(RequestClientLoopback, HostsAndProjectAreReadFromTheConfigurationAtEachSend) {
  constexpr char kVersionPath[] = "/data/qc/hd/lnds/tile/last_version/";
  host_network::LoopbackRoute version;
  version.body = "v";
  server_.setRoute(kVersionPath, version);
  relay_->registerRoute(server_.baseUrl() + kVersionPath, lbs::network::getOrvoNetworkService());
  values_.dataServiceHost = server_.baseUrl() + "/data/";
  values_.project = "first-project";
  // SetUp already built a configuration from the earlier values, so the new host and project need
  // another one.
  Configure();

  RecordingObserver observer;
  CountingListener listener;
  FsDataNetWorkService first(settings_, 51, &listener);
  ASSERT_TRUE(first.sendRequest(kRequestVersion, "{}", &observer, nullptr, nullptr));
  ASSERT_TRUE(observer.wait(1));
  // Changes the shared configuration object itself, without Configure, so the second request shows
  // the new project only if the value is read from that object rather than from a copy made
  // earlier.
  config_->setProject("second-project");
  FsDataNetWorkService second(settings_, 52, &listener);
  ASSERT_TRUE(second.sendRequest(kRequestVersion, "{}", &observer, nullptr, nullptr));
  ASSERT_TRUE(observer.wait(2));
  EXPECT_TRUE(first.waitingEnableDestroy());
  EXPECT_TRUE(second.waitingEnableDestroy());

  const std::vector<host_network::LoopbackRequest> seen = server_.requests();
  ASSERT_EQ(2u, seen.size());
  const char* const projects[] = {"first-project", "second-project"};
  // The first send was awaited before the second, so the server's request order matches the order
  // of projects.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(kVersionPath, seen[i].path) << i;
    std::string project;
    EXPECT_TRUE(host_network::LoopbackFormText(host_network::LoopbackRequestForm(seen[i]), "project", &project))
        << seen[i].target << " " << seen[i].body;
    EXPECT_EQ(projects[i], project) << i;
  }
}

// Destroys a client while its response is half delivered, then lets the response finish and checks
// that neither the observer nor the listener hears of it. Both are declared outside the inner
// scope and so outlive the client.
TEST_F(RequestClientLoopback, ClientDestroyedInFlightReportsNothing) {
  host_network::LoopbackRoute held;
  held.body = std::string(4096, 't');
  held.chunkBytes = 1024;
  // The server pauses after 1024 of the 4096 bytes, so the response can't complete while the
  // client exists.
  held.holdAfterFirstChunk = true;
  server_.setRoute(kTilePath, held);
  RecordingObserver observer;
  CountingListener listener;
  {
    FsDataNetWorkService client(settings_, 7, &listener);
    ASSERT_TRUE(client.sendRequest(kRequestBmdTile, TileRequestText(1), &observer, nullptr, nullptr));
    // Makes sure the request has reached the server before the scope ends; otherwise the client
    // might be destroyed before anything was in flight.
    ASSERT_TRUE(server_.waitForRequests(1, 120000));
  }
  // Released only after the client is gone, so the remaining 3072 bytes have no client to go to.
  server_.releaseHeld();
  // Everything the relay posted has run once a later message ran.
  qtk::TaskResult r = executor_.Post(new FnClosure([] {}), 0);
  // Without a handle there is nothing to wait for, and the empty results below would prove
  // nothing.
  ASSERT_NE(nullptr, r.handle());
  r.handle()->Wait(qtk::kWaitForever);
  // Covers cancels too: destruction is expected to be silent, not reported as a cancel.
  EXPECT_TRUE(observer.outcomes().empty());
  EXPECT_EQ(0, listener.removed());
}

}  // namespace
}  // namespace fsdata
