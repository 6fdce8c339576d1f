// A base-map tile of the fixture city travels from the loopback tile server
// through the host network proxy, the SDK network service, the relay and
// the request client into the online map data service, which decodes it,
// keeps it and tells its observer; downloads reach their listener.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_indoor.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_data/online/tests/loopback_network_support.h"
#include "map_data/online_data/blob_header_codec.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/map_tile_pre_download_manager.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_data_manager.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/online_data/tests/fake_online_tile_store.h"
#include "map_data/online_data/tests/global_version_wire.h"
#include "map_data/online_data/tests/tile_service_provider.h"
#include "network/network_constants.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/grid_key.h"
#include "qtk/tests/event_log.h"
#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/temp_dir.h"

namespace veld {
namespace mapdata {
namespace {

constexpr auto kBound = std::chrono::seconds(120);
constexpr uint32_t kBoundMs = 120000;
constexpr uint64_t kSeed = 20;
constexpr char kTilePath[] = "/ws/render/bmd/tile";
constexpr char kDownloadPath[] = "/cdn/res.bin";
constexpr char kStreamPath[] = "/ws/stream";
constexpr char kBmdVersionPath[] = "/ws/render/bmd/version/";
constexpr char kLaneVersionPath[] = "/ws/render/lnds/version/";

std::string bytes(const uint8_t* data, uint32_t size) {
  return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

struct Event {
  std::string what;  // "success", "result", "failed"
  int32_t type = 0;
  std::vector<uint64_t> keys;
  int32_t code = 0;
  std::string main;
  std::string names;
  int32_t status = 0;
  std::string language;
};

class RecordingObserver : public IMAPDBMgrObserver {
 public:
  void onNotifyTileResult(sd::SDDataType type, const std::vector<uint64_t>& keys, int32_t errorCode) override {
    log_.add({"result", type, keys, errorCode, "", "", 0, ""});
  }
  void onNotifyOnlineTileSuccess(sd::SDDataType type, const MapDataBlob& blob, const std::string&, bool) override {
    log_.add({"success",
              type,
              {blob.key},
              0,
              bytes(blob.data, blob.size),
              bytes(blob.extraData, blob.extraSize),
              blob.status,
              blob.language});
  }
  void onNotifyOnlineTileFailed(sd::SDDataType type, const std::vector<uint64_t>& keys, int32_t errorCode,
                                const std::string&) override {
    log_.add({"failed", type, keys, errorCode, "", "", 0, ""});
  }
  // With wanted keys set, chooses those of the requested keys.
  bool onCheckOnlineMapRequestKeys(sd::SDDataType, const std::vector<uint64_t>& requested,
                                   std::vector<uint64_t>* keysToRequest) override {
    std::lock_guard<std::mutex> lock(wantedLock_);
    if (wanted_.empty()) return false;
    for (uint64_t key : requested) {
      if (std::find(wanted_.begin(), wanted_.end(), key) != wanted_.end()) keysToRequest->push_back(key);
    }
    return true;
  }
  void setWanted(std::vector<uint64_t> keys) {
    std::lock_guard<std::mutex> lock(wantedLock_);
    wanted_ = std::move(keys);
  }
  bool wait(size_t count) { return log_.waitForCount(count); }
  template <typename Match>
  bool waitFor(Match match) {
    return log_.waitFor(match);
  }
  template <typename Done>
  bool waitUntil(Done done) {
    return log_.waitUntil(done);
  }
  std::vector<Event> events() { return log_.events(); }

 private:
  qtk_test::EventLog<Event> log_;
  std::mutex wantedLock_;
  std::vector<uint64_t> wanted_;
};

class RecordingListener : public MapDataRequestListener {
 public:
  struct Response {
    uint64_t id = 0;
    int32_t networkType = -1;
    int32_t status = -1;
    std::string body;
  };
  void OnResponse(uint64_t requestId, const MapDataRequestBuffer& buffer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_.push_back({requestId, buffer.networkType, buffer.networkStatus,
                          bytes(buffer.data, static_cast<uint32_t>(buffer.length))});
    cv_.notify_all();
  }
  bool wait(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, kBound, [&] { return responses_.size() >= count; });
  }
  std::vector<Response> responses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return responses_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Response> responses_;
};

using Provider = online_data_test::TileServiceProvider;

// An online store that lines a read up with an arriving answer: the
// filing of the answer waits until the second read of the store is under
// way, and that read answers "missing" once the answer has been reported,
// as a read that looked just before the tile was filed.
class CrossingStore : public online_data_test::FakeOnlineTileStore {
 public:
  explicit CrossingStore(RecordingObserver* observer) : observer_(observer) {}
  bool fileTile(int32_t dataType, uint64_t tileId, const uint8_t* data, size_t size) override {
    {
      std::unique_lock<std::mutex> lock(gate_);
      crossed_.wait_for(lock, kBound, [this] { return reading_; });
    }
    return FakeOnlineTileStore::fileTile(dataType, tileId, data, size);
  }
  sd::OnlineTileRead readTile(int32_t dataType, uint64_t tileId, std::string* out) override {
    bool lag = false;
    {
      std::lock_guard<std::mutex> lock(gate_);
      lag = ++readsSeen_ == 2;
      if (lag) reading_ = true;
    }
    if (!lag) return FakeOnlineTileStore::readTile(dataType, tileId, out);
    crossed_.notify_all();
    observer_->waitFor([](const Event& e) { return e.what == "success"; });
    out->clear();
    return sd::OnlineTileRead::kMissing;
  }

 private:
  RecordingObserver* observer_;
  std::mutex gate_;
  std::condition_variable crossed_;
  int readsSeen_ = 0;
  bool reading_ = false;
};

class OnlineDataLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    lbs::network::NetworkServiceManager* relay = online_loopback_test::StartNetworkService(server_.baseUrl());
    // Tile requests take their host from the relay: this case's server
    // listens on a port of its own.
    relay->setHost(lbs::network::kHostKeyHttpRender, server_.baseUrl() + "/");
    relay->registerRoute(server_.baseUrl() + kTilePath, lbs::network::getOrvoNetworkService());
    relay->registerRoute(server_.baseUrl() + kDownloadPath, lbs::network::getOrvoNetworkService());
    relay->registerRoute(server_.baseUrl() + kStreamPath, lbs::network::getOrvoNetworkService());
    relay->registerRoute(server_.baseUrl() + kBmdVersionPath, lbs::network::getOrvoNetworkService());
    relay->registerRoute(server_.baseUrl() + kLaneVersionPath, lbs::network::getOrvoNetworkService());
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    provider_ = std::make_unique<Provider>();
    ASSERT_TRUE(provider_->service->init(sd::SDTileRequestConfig()));
    manager_.setDataProvider(provider_.get());
    manager_.setMapDBMgrObserver(kMapDataTypeTile, &observer_);
    sdManager_.setDataProvider(provider_.get());
  }
  void TearDown() override {
    manager_.removeMapDBMgrObserver(kMapDataTypeTile, &second_);
    manager_.removeMapDBMgrObserver(kMapDataTypeTile, &observer_);
    provider_.reset();
    host_.reset();
    server_.stop();
  }

  // Answers every tile request with `status` and `body`.
  void serve(int status, const std::string& body) {
    host_network::LoopbackRoute route;
    route.status = status;
    route.body = body;
    server_.setRoute(kTilePath, route);
  }

  // Serves an envelope holding `blobs` for every tile request.
  void serveTiles(const std::vector<bmd::TileBlob>& blobs) {
    bmd::TileResponse response;
    response.blobs = blobs;
    host_network::LoopbackRoute route;
    ASSERT_TRUE(bmd::EncodeResponse(response, &route.body));
    server_.setRoute(kTilePath, route);
  }

  // Reads one key; the statuses the blob callback saw during the call.
  std::vector<MapDataBlob> read(uint64_t key, std::vector<MapDataBlob>* seen, const std::string& language = "",
                                int32_t dataType = kSDTypeBaseMap) {
    MapDataReadParam param;
    param.dataType = dataType;
    param.extI18n = language;
    param.requestKind = kReadKindLocalAndOnline;
    param.datakeys = {key};
    param.blobCallback = [seen](const MapDataBlob& blob) { seen->push_back(blob); };
    std::vector<MapDataBlob> blobs;
    EXPECT_TRUE(manager_.getMapDataBlobs(param, &blobs));
    return blobs;
  }

  bmd::FixtureCity city_{kSeed};
  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  std::unique_ptr<Provider> provider_;
  MapDataManagerImpl manager_;
  sd::SDDataManagerImpl sdManager_;
  RecordingObserver observer_;
  // Registered by the tests of several observers.
  RecordingObserver second_;
};

bmd::FixtureTileId cityTile() {
  return bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
}

TEST_F(OnlineDataLoopback, FixtureTileReachesObserverAndIsReadBackPerKey) {
  const bmd::FixtureTileId id = cityTile();
  std::vector<bmd::TileBlob> blobs(1);
  ASSERT_TRUE(city_.MakeBlob(id, &blobs[0]));
  serveTiles(blobs);

  std::vector<MapDataBlob> seen;
  // A language holding quotes and query characters arrives as one value.
  std::vector<MapDataBlob> first = read(id.key, &seen, "zh\"&x=1");
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(kBlobStatusMissing, seen[0].status);
  EXPECT_EQ(id.key, seen[0].key);
  ASSERT_EQ(1u, first.size());

  ASSERT_TRUE(observer_.wait(2));
  const std::vector<Event> events = observer_.events();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("success", events[0].what);
  EXPECT_EQ(kSDTypeBaseMap, events[0].type);
  EXPECT_EQ(std::vector<uint64_t>{id.key}, events[0].keys);
  EXPECT_EQ(kBlobStatusCurrent, events[0].status);
  // The report carries the language the tile was asked for.
  EXPECT_EQ("zh\"&x=1", events[0].language);
  EXPECT_EQ(blobs[0].main, events[0].main);
  EXPECT_EQ(blobs[0].names, events[0].names);
  EXPECT_EQ("result", events[1].what);
  EXPECT_EQ(kTileResultOk, events[1].code);
  EXPECT_EQ(std::vector<uint64_t>{id.key}, events[1].keys);

  // The tile the observer got decodes to the tile it was made from.
  bmd::TileData expected, decoded;
  ASSERT_TRUE(city_.MakeTile(id, &expected));
  ASSERT_EQ(bmd::kResultOk, bmd::DecodeTile(events[0].main, events[0].names, &decoded));
  EXPECT_TRUE(decoded == expected);

  // Read again: the stored tile comes back during the call, and nothing is
  // requested.
  seen.clear();
  std::vector<MapDataBlob> second = read(id.key, &seen);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(kBlobStatusCurrent, seen[0].status);
  EXPECT_EQ(blobs[0].main, bytes(seen[0].data, seen[0].size));
  EXPECT_EQ(blobs[0].names, bytes(seen[0].extraData, seen[0].extraSize));
  ASSERT_EQ(1u, second.size());
  manager_.releaseMapDataBlobs(&second);
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(1u, server_.requests().size());
  EXPECT_NE(std::string::npos, server_.requests()[0].target.find("tileId=" + std::to_string(id.key)));
  EXPECT_NE(std::string::npos, server_.requests()[0].target.find("lang=zh%22%26x%3D1")) << server_.requests()[0].target;
  // The tile type of the request is its data type.
  EXPECT_NE(std::string::npos, server_.requests()[0].target.find("tileType=" + std::to_string(kSDTypeBaseMap) + "&"))
      << server_.requests()[0].target;
  EXPECT_EQ(0, sdManager_.getInFlightCount());
}

// A POI read asks the server for the POI tile of its key (tile type 3), so
// that a server that keeps its tile types apart answers with the points of
// the key and not with its base-map tile.
TEST_F(OnlineDataLoopback, APoiReadAsksForThePoiTileOfItsKey) {
  const bmd::FixtureTileId id = cityTile();
  std::vector<bmd::TileBlob> blobs(1);
  ASSERT_TRUE(city_.MakePoiBlob(id, &blobs[0]));
  serveTiles(blobs);

  std::vector<MapDataBlob> seen;
  std::vector<MapDataBlob> first = read(id.key, &seen, "", kSDTypePoi);
  ASSERT_TRUE(observer_.wait(2));
  const std::vector<Event> events = observer_.events();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("success", events[0].what);
  EXPECT_EQ(kSDTypePoi, events[0].type);
  EXPECT_EQ(blobs[0].main, events[0].main);
  manager_.releaseMapDataBlobs(&first);
  ASSERT_EQ(1u, server_.requests().size());
  EXPECT_NE(std::string::npos, server_.requests()[0].target.find("tileType=" + std::to_string(bmd::kDataTypePoi) + "&"))
      << server_.requests()[0].target;
}

// An indoor read asks for the indoor tile type of its service type, and the
// answer's tile (a protocol-buffers indoor tile, no bmd chapters) reaches
// the observers as it came; one with a names buffer or without bytes is
// refused.
TEST_F(OnlineDataLoopback, IndoorReadsAskForTheirIndoorTileTypeAndPassTheTileOn) {
  struct Case {
    int32_t serviceType;
    uint32_t tileType;
    std::string main;
    std::string names;
    bool accepted;
  };
  const std::string mall = bmd::MakeFixtureMallTile();
  const std::string carPark = bmd::MakeFixtureCarParkTile();
  ASSERT_FALSE(mall.empty());
  ASSERT_FALSE(carPark.empty());
  const Case cases[] = {
      {kSDTypeIndoorIndex, bmd::kDataTypeIndoorIndex, mall, "", true},
      {kSDTypeIndoorDetail, bmd::kDataTypeIndoorDetail, mall, "", true},
      {kSDTypeParkingIndex, bmd::kDataTypeParkingIndex, carPark, "", true},
      {kSDTypeParkingFloor, bmd::kDataTypeParkingFloor, carPark, "", true},
      {kSDTypeIndoorDetail, bmd::kDataTypeIndoorDetail, mall, "names", false},
      {kSDTypeParkingFloor, bmd::kDataTypeParkingFloor, "", "", false},
  };
  // Each case reads a key of its own: an accepted tile stays in the
  // service's memory store and is not asked for again.
  const std::vector<bmd::FixtureTileId> tiles = city_.Tiles();
  ASSERT_GE(tiles.size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    const bmd::FixtureTileId& id = tiles[i];
    SCOPED_TRACE(c.serviceType);
    std::vector<bmd::TileBlob> blobs(1);
    blobs[0].key = id.key;
    blobs[0].data_type = c.tileType;
    blobs[0].version = 1;
    blobs[0].main = c.main;
    blobs[0].names = c.names;
    serveTiles(blobs);
    const size_t asked = server_.requests().size();
    const size_t before = observer_.events().size();
    std::vector<MapDataBlob> seen;
    std::vector<MapDataBlob> first = read(id.key, &seen, "", c.serviceType);
    manager_.releaseMapDataBlobs(&first);
    ASSERT_TRUE(observer_.waitUntil([&](const std::vector<Event>& events) {
      for (size_t i = before; i < events.size(); ++i) {
        if (events[i].type == c.serviceType && (events[i].what == "success" || events[i].what == "failed")) return true;
      }
      return false;
    }));
    const std::vector<Event> events = observer_.events();
    const Event* outcome = nullptr;
    for (size_t i = before; i < events.size() && outcome == nullptr; ++i) {
      if (events[i].type == c.serviceType && (events[i].what == "success" || events[i].what == "failed")) {
        outcome = &events[i];
      }
    }
    ASSERT_NE(outcome, nullptr);
    if (c.accepted) {
      EXPECT_EQ("success", outcome->what);
      EXPECT_EQ(c.main, outcome->main);
    } else {
      EXPECT_EQ("failed", outcome->what);
      EXPECT_EQ(kTileErrorBadTileBase + bmd::kResultBadHeader, outcome->code);
    }
    ASSERT_EQ(asked + 1, server_.requests().size());
    const std::string target = server_.requests()[asked].target;
    EXPECT_NE(std::string::npos, target.find("tileType=" + std::to_string(c.tileType) + "&")) << target;
  }
}

// An accepted POI tile is filed in the online store under its own data
// type, so that a run without the network still finds it there.
TEST_F(OnlineDataLoopback, AcceptedPoiTileIsFiledUnderItsOwnDataType) {
  auto online = std::make_shared<online_data_test::FakeOnlineTileStore>();
  provider_->service->setOnlineTileStore(online);
  const bmd::FixtureTileId id = cityTile();
  std::vector<bmd::TileBlob> blobs(1);
  ASSERT_TRUE(city_.MakePoiBlob(id, &blobs[0]));
  serveTiles(blobs);

  std::vector<MapDataBlob> seen;
  std::vector<MapDataBlob> first = read(id.key, &seen, "", kSDTypePoi);
  ASSERT_TRUE(observer_.wait(2));
  manager_.releaseMapDataBlobs(&first);
  std::string block;
  ASSERT_TRUE(online->get(sd::kStoredPoiDataType, id.key, &block));
  std::string other;
  EXPECT_FALSE(online->get(sd::kStoredBaseMapDataType, id.key, &other));
  BlobParts parts;
  ASSERT_TRUE(BlobHeaderCodec().unpack(reinterpret_cast<const uint8_t*>(block.data()), block.size(), &parts));
  EXPECT_EQ(blobs[0].main, bytes(parts.first, parts.firstSize));
  EXPECT_EQ(0u, provider_->service->store().size());

  // Read again: the filed tile answers, and nothing more is requested.
  seen.clear();
  std::vector<MapDataBlob> second = read(id.key, &seen, "", kSDTypePoi);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(kBlobStatusCurrent, seen[0].status);
  EXPECT_EQ(blobs[0].main, bytes(seen[0].data, seen[0].size));
  manager_.releaseMapDataBlobs(&second);
  EXPECT_EQ(1u, server_.requests().size());
}

// An accepted tile is filed in the online store as one tile block, and not
// kept in memory as well; when the store refuses it, the memory store keeps
// it and reads are served from there.
TEST_F(OnlineDataLoopback, AcceptedTileIsFiledOrKeptInMemoryWhenFilingIsRefused) {
  auto online = std::make_shared<online_data_test::FakeOnlineTileStore>();
  provider_->service->setOnlineTileStore(online);
  const bmd::FixtureTileId id = cityTile();
  std::vector<bmd::TileBlob> blobs(1);
  ASSERT_TRUE(city_.MakeBlob(id, &blobs[0]));
  serveTiles(blobs);

  std::vector<MapDataBlob> seen;
  read(id.key, &seen);
  ASSERT_TRUE(observer_.wait(2));
  std::string block;
  ASSERT_TRUE(online->get(sd::kStoredBaseMapDataType, id.key, &block));
  BlobParts parts;
  ASSERT_TRUE(BlobHeaderCodec().unpack(reinterpret_cast<const uint8_t*>(block.data()), block.size(), &parts));
  EXPECT_EQ(blobs[0].main, bytes(parts.first, parts.firstSize));
  EXPECT_EQ(blobs[0].names, bytes(parts.second, parts.secondSize));
  EXPECT_EQ(blobs[0].version, parts.header.firstVersion);
  EXPECT_EQ(0u, provider_->service->store().size());

  // A store that refuses: the next delivery stays in memory.
  auto refusing = std::make_shared<online_data_test::FakeOnlineTileStore>();
  refusing->setRefuseFiling(true);
  provider_->service->setOnlineTileStore(refusing);
  seen.clear();
  read(id.key, &seen);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(kBlobStatusMissing, seen[0].status);
  ASSERT_TRUE(observer_.wait(4));
  EXPECT_EQ(1, refusing->filings());
  EXPECT_EQ(1u, provider_->service->store().size());
  seen.clear();
  read(id.key, &seen);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(kBlobStatusCurrent, seen[0].status);
  EXPECT_EQ(blobs[0].main, bytes(seen[0].data, seen[0].size));
  EXPECT_EQ(2u, server_.requests().size());
}

// An answer changed or cut on its way (one byte flipped, the body cut short
// with a length to match, the body cut before its declared end, the
// message without its last field) is neither filed nor kept in memory nor
// reported as a tile: the key fails, pauses, and is asked for again; the
// whole answer that follows is filed.
TEST_F(OnlineDataLoopback, DamagedAnswersAreNeitherKeptNorShownAndAreAskedForAgain) {
  auto online = std::make_shared<online_data_test::FakeOnlineTileStore>();
  provider_->service->setOnlineTileStore(online);
  std::atomic<uint64_t> now{1000000};
  provider_->service->setClock([&now] { return now.load(); });
  const std::vector<bmd::FixtureTileId> tiles = city_.Tiles();
  ASSERT_GE(tiles.size(), 5u);
  struct Case {
    const char* name;
    std::function<host_network::LoopbackRoute(const std::string& whole)> damage;
    int32_t code;
  } cases[] = {
      {"a byte flipped",
       [](const std::string& whole) {
         host_network::LoopbackRoute route;
         route.body = whole;
         route.body[whole.size() / 2] = static_cast<char>(route.body[whole.size() / 2] ^ 0x01);
         return route;
       },
       kTileErrorBadEnvelope},
      {"cut short, its length to match",
       [](const std::string& whole) {
         host_network::LoopbackRoute route;
         route.body = whole.substr(0, whole.size() / 2);
         return route;
       },
       kTileErrorBadEnvelope},
      {"without its last field",
       [](const std::string& whole) {
         host_network::LoopbackRoute route;
         route.body = whole.substr(0, whole.size() - 5);
         return route;
       },
       kTileErrorBadEnvelope},
      {"cut before its declared end",
       [](const std::string& whole) {
         host_network::LoopbackRoute route;
         route.body = whole;
         route.dropHalfway = true;
         return route;
       },
       kTileErrorNetwork},
  };
  size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bmd::FixtureTileId id = tiles[index++];
    std::vector<bmd::TileBlob> blobs(1);
    ASSERT_TRUE(city_.MakeBlob(id, &blobs[0]));
    bmd::TileResponse response;
    response.blobs = blobs;
    std::string whole;
    ASSERT_TRUE(bmd::EncodeResponse(response, &whole));
    server_.setRoute(kTilePath, c.damage(whole));
    const size_t asked = server_.requests().size();
    std::vector<MapDataBlob> seen;
    read(id.key, &seen);
    ASSERT_TRUE(observer_.waitFor(
        [&](const Event& e) { return e.what == "failed" && e.keys == std::vector<uint64_t>{id.key}; }));
    for (const Event& e : observer_.events()) {
      EXPECT_FALSE(e.what == "success" && e.keys == std::vector<uint64_t>{id.key}) << "a damaged tile was reported";
      if (e.what == "failed" && e.keys == std::vector<uint64_t>{id.key}) EXPECT_EQ(c.code, e.code);
    }
    std::string filed;
    EXPECT_FALSE(online->get(sd::kStoredBaseMapDataType, id.key, &filed));
    EXPECT_EQ(nullptr, provider_->service->store().get(kSDTypeBaseMap, id.key));
    seen.clear();
    EXPECT_EQ(kBlobStatusMissing, read(id.key, &seen).at(0).status) << "paused, not asked again at once";
    EXPECT_EQ(asked + 1, server_.requests().size());

    // After the pause the whole answer is asked for and filed.
    now += kTileRetryFirstPauseMs;
    host_network::LoopbackRoute good;
    good.body = whole;
    server_.setRoute(kTilePath, good);
    read(id.key, &seen);
    ASSERT_TRUE(observer_.waitFor(
        [&](const Event& e) { return e.what == "success" && e.keys == std::vector<uint64_t>{id.key}; }));
    ASSERT_TRUE(online->get(sd::kStoredBaseMapDataType, id.key, &filed));
    BlobParts parts;
    ASSERT_TRUE(BlobHeaderCodec().unpack(reinterpret_cast<const uint8_t*>(filed.data()), filed.size(), &parts));
    EXPECT_TRUE(parts.checked);
    EXPECT_EQ(blobs[0].main, bytes(parts.first, parts.firstSize));
  }
}

// A filed tile whose bytes fail their check, or whose tile does not read,
// is dropped from the store and asked for again; one filed by an older
// build without a check is shown as it is and asked for once more, and the
// answer files it with its check.
TEST_F(OnlineDataLoopback, FiledTilesThatFailTheirCheckAreDroppedAndUncheckedOnesRefreshed) {
  auto online = std::make_shared<online_data_test::FakeOnlineTileStore>();
  provider_->service->setOnlineTileStore(online);
  const std::vector<bmd::FixtureTileId> tiles = city_.Tiles();
  ASSERT_GE(tiles.size(), 3u);
  const auto blockOf = [](const bmd::TileBlob& blob, bool checked) {
    BlobHeader header;
    header.firstVersion = blob.version;
    header.online = 1;
    size_t size = 0;
    BlobBlock block = BlobHeaderCodec().pack(
        header, reinterpret_cast<const uint8_t*>(blob.main.data()), static_cast<uint32_t>(blob.main.size()),
        reinterpret_cast<const uint8_t*>(blob.names.data()), static_cast<uint32_t>(blob.names.size()), &size);
    std::string bytes(reinterpret_cast<const char*>(block.get()), size);
    if (checked) return bytes;
    // The layout of an older build: no check word, codec version 1.
    bytes.erase(kBlobHeaderSize, kBlobCheckBytes);
    bytes[kBlobHeaderCodecVersionOffset] = static_cast<char>(kBlobCodecVersionUnchecked);
    return bytes;
  };
  struct Case {
    const char* name;
    bool checked;
    std::function<void(std::string*)> damage;
    bool dropped;
  } cases[] = {
      {"a checked block, a byte of its tile changed", true,
       [](std::string* b) { (*b)[b->size() / 2] = static_cast<char>((*b)[b->size() / 2] ^ 0x10); }, true},
      {"an unchecked block whose tile does not read", false, [](std::string* b) { (*b)[kBlobHeaderSize] = 'X'; }, true},
      {"an unchecked block whose tile reads", false, [](std::string*) {}, false},
  };
  size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bmd::FixtureTileId id = tiles[index++];
    std::vector<bmd::TileBlob> blobs(1);
    ASSERT_TRUE(city_.MakeBlob(id, &blobs[0]));
    std::string stored = blockOf(blobs[0], c.checked);
    c.damage(&stored);
    online->put(sd::kStoredBaseMapDataType, id.key, stored);
    serveTiles(blobs);
    const int drops = online->drops();
    const size_t asked = server_.requests().size();

    std::vector<MapDataBlob> seen;
    read(id.key, &seen);
    ASSERT_EQ(1u, seen.size());
    if (c.dropped) {
      EXPECT_EQ(kBlobStatusMissing, seen[0].status);
      EXPECT_EQ(drops + 1, online->drops());
    } else {
      EXPECT_EQ(kBlobStatusRefreshing, seen[0].status) << "shown, and asked for again";
      EXPECT_EQ(blobs[0].main, bytes(seen[0].data, seen[0].size));
      EXPECT_EQ(drops, online->drops());
    }
    ASSERT_TRUE(server_.waitForRequests(asked + 1, kBoundMs));
    ASSERT_TRUE(observer_.waitFor(
        [&](const Event& e) { return e.what == "result" && e.keys == std::vector<uint64_t>{id.key}; }));
    std::string filed;
    ASSERT_TRUE(online->get(sd::kStoredBaseMapDataType, id.key, &filed));
    BlobParts parts;
    ASSERT_TRUE(BlobHeaderCodec().unpack(reinterpret_cast<const uint8_t*>(filed.data()), filed.size(), &parts));
    EXPECT_TRUE(parts.checked) << "filed again with its check";
    seen.clear();
    read(id.key, &seen);
    EXPECT_EQ(kBlobStatusCurrent, seen.at(0).status);
    EXPECT_EQ(asked + 1, server_.requests().size()) << "asked for once";
  }
}

// A store that refuses a tile is not asked again for every tile: filing
// pauses (said once), the tiles stay in memory and are read from there, and
// when the store takes tiles again the ones kept in memory follow.
TEST_F(OnlineDataLoopback, AStoreThatRefusesIsTriedAgainLaterAndThenGetsTheTilesKeptInMemory) {
  qtk_test::HostLogCapture log;
  auto online = std::make_shared<online_data_test::FakeOnlineTileStore>();
  online->setRefuseFiling(true);
  provider_->service->setOnlineTileStore(online);
  std::atomic<uint64_t> now{1000000};
  provider_->service->setClock([&now] { return now.load(); });
  const std::vector<bmd::FixtureTileId> tiles = city_.Tiles();
  ASSERT_GE(tiles.size(), 5u);
  std::map<uint64_t, std::string> served;
  for (size_t i = 0; i < 5; ++i) {
    bmd::TileBlob blob;
    ASSERT_TRUE(city_.MakeBlob(tiles[i], &blob));
    bmd::TileResponse response;
    response.blobs = {blob};
    ASSERT_TRUE(bmd::EncodeResponse(response, &served[tiles[i].key]));
  }
  server_.setResponder(kTilePath, [&served](const host_network::LoopbackRequest& request) {
    host_network::LoopbackRoute route;
    uint64_t key = 0;
    route.status = host_network::LoopbackFormNumber(request, "tileId", &key) && served.count(key) != 0 ? 200 : 404;
    if (route.status == 200) route.body = served.at(key);
    return route;
  });
  const auto arrived = [&](uint64_t key) {
    return observer_.waitFor(
        [key](const Event& e) { return e.what == "success" && e.keys == std::vector<uint64_t>{key}; });
  };
  std::vector<MapDataBlob> seen;
  for (size_t i = 0; i < 4; ++i) {
    read(tiles[i].key, &seen);
    ASSERT_TRUE(arrived(tiles[i].key));
  }
  EXPECT_EQ(1, online->filings()) << "one refusal pauses the filing";
  EXPECT_EQ(4u, provider_->service->store().size());
  seen.clear();
  EXPECT_EQ(kBlobStatusCurrent, read(tiles[2].key, &seen).at(0).status) << "read from memory meanwhile";
  size_t said = 0;
  for (const auto& line : log.lines()) said += line.text.find("does not take tiles") != std::string::npos ? 1 : 0;
  EXPECT_EQ(1u, said);

  // The store takes tiles again; after the pause the next tile is filed,
  // and the four kept in memory follow.
  online->setRefuseFiling(false);
  now += kFilingRetryFirstPauseMs;
  read(tiles[4].key, &seen);
  ASSERT_TRUE(arrived(tiles[4].key));
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  std::string filed;
  for (size_t i = 0; i < 5; ++i) {
    while (!online->get(sd::kStoredBaseMapDataType, tiles[i].key, &filed) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(online->get(sd::kStoredBaseMapDataType, tiles[i].key, &filed)) << i;
  }
  while (provider_->service->store().size() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(0u, provider_->service->store().size());
  EXPECT_TRUE(log.has("takes tiles again (type 1)"));
  EXPECT_EQ(5u, server_.requests().size());
}

// An observer that chooses among the keys about to be requested decides
// which of them are asked for.
TEST_F(OnlineDataLoopback, AnObserverChoosesTheKeysToRequest) {
  const bmd::FixtureTileId id = cityTile();
  std::vector<bmd::TileBlob> blobs(1);
  ASSERT_TRUE(city_.MakeBlob(id, &blobs[0]));
  serveTiles(blobs);
  const uint64_t other = qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14 + 1, bmd::kCityRow14);
  observer_.setWanted({id.key});

  MapDataReadParam param;
  param.dataType = kSDTypeBaseMap;
  param.requestKind = kReadKindLocalAndOnline;
  param.datakeys = {other, id.key};
  std::vector<MapDataBlob> blobsRead;
  ASSERT_TRUE(manager_.getMapDataBlobs(param, &blobsRead));
  ASSERT_EQ(2u, blobsRead.size());
  manager_.releaseMapDataBlobs(&blobsRead);

  ASSERT_TRUE(observer_.wait(2));  // the chosen tile's success and result
  // Every request sent has been answered once nothing is in flight.
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (sdManager_.getInFlightCount() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(0, sdManager_.getInFlightCount());
  const std::vector<host_network::LoopbackRequest> requests = server_.requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_NE(std::string::npos, requests[0].target.find("tileId=" + std::to_string(id.key)));
}

// Every observer of the type is told of an answer; one removed is told
// nothing more, and the other stays registered.
TEST_F(OnlineDataLoopback, EveryObserverIsToldAndRemovingOneKeepsTheOther) {
  const std::vector<bmd::FixtureTileId> tiles = city_.Tiles();
  ASSERT_GE(tiles.size(), 2u);
  std::vector<bmd::TileBlob> blobs(1);
  ASSERT_TRUE(city_.MakeBlob(tiles[0], &blobs[0]));
  serveTiles(blobs);
  manager_.setMapDBMgrObserver(kMapDataTypeTile, &second_);
  manager_.setMapDBMgrObserver(kMapDataTypeTile, &second_);  // registered once

  std::vector<MapDataBlob> seen;
  read(tiles[0].key, &seen);
  ASSERT_TRUE(observer_.wait(2));
  ASSERT_TRUE(second_.wait(2));
  for (RecordingObserver* observer : {&observer_, &second_}) {
    const std::vector<Event> events = observer->events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("success", events[0].what);
    EXPECT_EQ(std::vector<uint64_t>{tiles[0].key}, events[0].keys);
    EXPECT_EQ("result", events[1].what);
  }

  manager_.removeMapDBMgrObserver(kMapDataTypeTile, &second_);
  ASSERT_TRUE(city_.MakeBlob(tiles[1], &blobs[0]));
  serveTiles(blobs);
  read(tiles[1].key, &seen);
  ASSERT_TRUE(observer_.wait(4));
  EXPECT_EQ(std::vector<uint64_t>{tiles[1].key}, observer_.events()[2].keys);
  EXPECT_EQ(2u, second_.events().size());
}

// With several observers the keys asked for are narrowed only when each of
// them chose; then a key goes out once when any of them chose it.
TEST_F(OnlineDataLoopback, TheObserversChoicesOfKeysToRequestAreMerged) {
  const std::vector<bmd::FixtureTileId> tiles = city_.Tiles();
  constexpr size_t kOffered = 3;
  std::vector<bmd::TileBlob> blobs(1);
  ASSERT_TRUE(city_.MakeBlob(tiles[0], &blobs[0]));
  serveTiles(blobs);
  manager_.setMapDBMgrObserver(kMapDataTypeTile, &second_);
  // Choices name the offered keys by their place (0, 1, 2).
  struct Case {
    const char* name;
    std::vector<size_t> firstWants;   // empty: does not choose
    std::vector<size_t> secondWants;  // empty: does not choose
    std::vector<size_t> requested;
  };
  const Case cases[] = {
      {"both choose, different keys", {0}, {2}, {0, 2}},
      {"both choose the same key", {1}, {1}, {1}},
      {"one does not choose", {0}, {}, {0, 1, 2}},
      {"neither chooses", {}, {}, {0, 1, 2}},
  };
  ASSERT_GE(tiles.size(), kOffered * std::size(cases));
  size_t next = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case offers keys of its own, so that a late answer to an earlier
    // case is not counted here.
    std::vector<uint64_t> offered;
    for (size_t i = 0; i < kOffered; ++i) offered.push_back(tiles[next++].key);
    auto keysAt = [&offered](const std::vector<size_t>& places) {
      std::vector<uint64_t> keys;
      for (size_t place : places) keys.push_back(offered[place]);
      return keys;
    };
    observer_.setWanted(keysAt(test.firstWants));
    second_.setWanted(keysAt(test.secondWants));
    provider_->service->clearRequestRecords();
    MapDataReadParam param;
    param.dataType = kSDTypeBaseMap;
    param.requestKind = kReadKindLocalAndOnline;
    param.datakeys = offered;
    std::vector<MapDataBlob> blobsRead;
    ASSERT_TRUE(manager_.getMapDataBlobs(param, &blobsRead));
    manager_.releaseMapDataBlobs(&blobsRead);
    auto sentForCase = [this, &offered] {
      std::multiset<std::string> sent;
      for (const host_network::LoopbackRequest& request : server_.requests()) {
        const size_t at = request.target.find("tileId=");
        if (at == std::string::npos) continue;
        const std::string id = request.target.substr(at, request.target.find('&', at) - at);
        for (uint64_t key : offered) {
          if (id == "tileId=" + std::to_string(key)) sent.insert(id);
        }
      }
      return sent;
    };
    // Every request sent has been answered once nothing is in flight.
    const auto until = std::chrono::steady_clock::now() + kBound;
    while ((sdManager_.getInFlightCount() != 0 || sentForCase().size() < test.requested.size()) &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(0, sdManager_.getInFlightCount());
    std::multiset<std::string> expected;
    for (uint64_t key : keysAt(test.requested)) expected.insert("tileId=" + std::to_string(key));
    EXPECT_EQ(expected, sentForCase());
  }
}

TEST_F(OnlineDataLoopback, RefusedAnswersReachObserverAsTheirFailureCode) {
  const std::vector<bmd::FixtureTileId> tiles = city_.Tiles();
  ASSERT_GE(tiles.size(), 7u);
  bmd::TileBlob good;
  ASSERT_TRUE(city_.MakeBlob(tiles[0], &good));
  bmd::TileBlob badHeader = good;
  badHeader.key = tiles[3].key;
  badHeader.main[0] = 'X';
  bmd::TileBlob otherKey = good;
  otherKey.key = tiles[0].key;

  struct Case {
    const char* name;
    uint64_t key;
    int status;
    std::string body;
    int32_t code;
  };
  static const char kBody[] = "\x0a\xff\xff\xff\x0f garbage";
  const std::string kCorruptBody(kBody, sizeof(kBody) - 1);
  std::string okEnvelope;
  {
    bmd::TileResponse r;
    r.blobs = {badHeader};
    ASSERT_TRUE(bmd::EncodeResponse(r, &okEnvelope));
  }
  std::string otherEnvelope;
  {
    bmd::TileResponse r;
    r.blobs = {otherKey};
    ASSERT_TRUE(bmd::EncodeResponse(r, &otherEnvelope));
  }
  std::string refusedStatus;
  {
    bmd::TileResponse r;
    r.status = bmd::kResponseOk + 1;
    ASSERT_TRUE(bmd::EncodeResponse(r, &refusedStatus));
  }
  const Case cases[] = {
      {"404", tiles[1].key, 404, "not here", 404},
      {"500", tiles[5].key, 500, "broken", 500},
      {"corrupt body", tiles[2].key, 200, kCorruptBody, kTileErrorBadEnvelope},
      {"bad bmd header", tiles[3].key, 200, okEnvelope, kTileErrorBadTileBase + bmd::kResultBadHeader},
      {"refused status", tiles[4].key, 200, refusedStatus, kTileErrorResponseStatus},
  };
  size_t expectedEvents = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.status, c.body);
    std::vector<MapDataBlob> seen;
    read(c.key, &seen);
    ++expectedEvents;
    ASSERT_TRUE(observer_.wait(expectedEvents));
    const Event e = observer_.events().back();
    EXPECT_EQ("failed", e.what);
    EXPECT_EQ(std::vector<uint64_t>{c.key}, e.keys);
    EXPECT_EQ(c.code, e.code);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(kBlobStatusMissing, seen[0].status);
  }

  // A tile that is not in its answer: the other tile is kept and reported,
  // the requested one fails.
  host_network::LoopbackRoute route;
  route.body = otherEnvelope;
  server_.setRoute(kTilePath, route);
  std::vector<MapDataBlob> seen;
  read(tiles[6].key, &seen);
  ASSERT_TRUE(observer_.wait(expectedEvents + 3));
  std::vector<Event> events = observer_.events();
  EXPECT_EQ("success", events[expectedEvents].what);
  EXPECT_EQ(std::vector<uint64_t>{tiles[0].key}, events[expectedEvents].keys);
  EXPECT_EQ("result", events[expectedEvents + 1].what);
  EXPECT_EQ("failed", events[expectedEvents + 2].what);
  EXPECT_EQ(kTileErrorNoTile, events[expectedEvents + 2].code);
  EXPECT_EQ(std::vector<uint64_t>{tiles[6].key}, events[expectedEvents + 2].keys);

  // The server said 404 for tiles[1]: it is not asked
  // again until the request records are cleared.
  const size_t asked = server_.requests().size();
  seen.clear();
  read(tiles[1].key, &seen);
  EXPECT_EQ(asked, server_.requests().size());
  provider_->service->clearRequestRecords();
  read(tiles[1].key, &seen);
  ASSERT_TRUE(server_.waitForRequests(asked + 1, kBoundMs));
}

// The server's answer that it has no tile (an HTTP 404, or an answer
// without the requested tile) makes the key read as "no tile" without a
// further request, and is filed: a new service over the same store knows
// it without asking.
TEST_F(OnlineDataLoopback, KeysTheServerHasNoTileForReadAsNoTileAndAreFiledSo) {
  auto online = std::make_shared<online_data_test::FakeOnlineTileStore>();
  provider_->service->setOnlineTileStore(online);
  const std::vector<bmd::FixtureTileId> tiles = city_.Tiles();
  ASSERT_GE(tiles.size(), 3u);
  bmd::TileBlob other;
  ASSERT_TRUE(city_.MakeBlob(tiles[0], &other));
  std::string otherEnvelope;
  {
    bmd::TileResponse r;
    r.blobs = {other};
    ASSERT_TRUE(bmd::EncodeResponse(r, &otherEnvelope));
  }
  struct Case {
    const char* name;
    uint64_t key;
    int status;
    std::string body;
  };
  const Case cases[] = {{"404", tiles[1].key, 404, "not here"},
                        {"answer without it", tiles[2].key, 200, otherEnvelope}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.status, c.body);
    const size_t before = server_.requests().size();
    std::vector<MapDataBlob> seen;
    read(c.key, &seen);
    ASSERT_TRUE(server_.waitForRequests(before + 1, kBoundMs));
    ASSERT_TRUE(observer_.waitFor(
        [&](const Event& e) { return e.what == "failed" && e.keys == std::vector<uint64_t>{c.key}; }));
    seen.clear();
    read(c.key, &seen);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(kBlobStatusNoTile, seen[0].status);
    EXPECT_EQ(nullptr, seen[0].data);
    EXPECT_EQ(before + 1, server_.requests().size());
    std::string filed;
    ASSERT_TRUE(online->get(sd::kStoredBaseMapDataType, c.key, &filed));
    BlobParts parts;
    ASSERT_TRUE(BlobHeaderCodec().unpack(reinterpret_cast<const uint8_t*>(filed.data()), filed.size(), &parts));
    EXPECT_EQ(kBlobStatusNoTile, parts.header.status);
    EXPECT_EQ(0u, parts.firstSize);
  }

  Provider restarted;
  ASSERT_TRUE(restarted.service->init(sd::SDTileRequestConfig()));
  restarted.service->setOnlineTileStore(online);
  const size_t asked = server_.requests().size();
  MapDataReadParam param;
  param.dataType = kSDTypeBaseMap;
  param.datakeys = {tiles[1].key, tiles[2].key};
  std::vector<MapDataBlob> blobs;
  ASSERT_TRUE(restarted.service->readTiles(param, &blobs));
  ASSERT_EQ(2u, blobs.size());
  EXPECT_EQ(kBlobStatusNoTile, blobs[0].status);
  EXPECT_EQ(kBlobStatusNoTile, blobs[1].status);
  EXPECT_EQ(asked, server_.requests().size());
}

// A tile whose request failed is not asked for again before its pause is
// over; the pause doubles with each failure, its end is reported to the
// observers so that they read the key again, and an arrived tile ends the
// pauses.
TEST_F(OnlineDataLoopback, AFailedRequestPausesItsKeyUntilThePauseIsOver) {
  std::atomic<uint64_t> now{1000000};
  provider_->service->setClock([&now] { return now.load(); });
  const bmd::FixtureTileId id = cityTile();
  serve(500, "broken");
  std::vector<MapDataBlob> seen;
  const auto waitFailures = [&](int32_t code, size_t count) {
    return observer_.waitUntil([&](const std::vector<Event>& events) {
      size_t n = 0;
      for (const Event& e : events) n += e.what == "failed" && e.code == code ? 1 : 0;
      return n >= count;
    });
  };

  read(id.key, &seen);
  ASSERT_TRUE(waitFailures(500, 1));
  ASSERT_EQ(1u, server_.requests().size());

  // Within the first pause: not asked; the pause's end is reported once.
  now += kTileRetryFirstPauseMs - 1;
  read(id.key, &seen);
  read(id.key, &seen);
  ASSERT_TRUE(waitFailures(kTileErrorPauseOver, 1));
  EXPECT_EQ(1u, server_.requests().size());

  // Over: asked again, and it fails again: the pause doubles.
  now += 1;
  read(id.key, &seen);
  ASSERT_TRUE(waitFailures(500, 2));
  EXPECT_EQ(2u, server_.requests().size());
  now += 2 * kTileRetryFirstPauseMs - 1;
  read(id.key, &seen);
  EXPECT_EQ(2u, server_.requests().size());
  now += 1;

  // The tile arrives: read from the store from now on, and a later failure
  // pauses for the first pause again.
  std::vector<bmd::TileBlob> blobs(1);
  ASSERT_TRUE(city_.MakeBlob(id, &blobs[0]));
  serveTiles(blobs);
  read(id.key, &seen);
  ASSERT_TRUE(server_.waitForRequests(3, kBoundMs));
  const auto end = std::chrono::steady_clock::now() + kBound;
  while (read(id.key, &seen).at(0).status != kBlobStatusCurrent && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(kBlobStatusCurrent, read(id.key, &seen).at(0).status);
  EXPECT_EQ(3u, server_.requests().size());
}

// A paced data type keeps to its record: a burst of ten reads never has
// more than its bound of requests open at the server (the smallest bound a
// record may set is three), the others wait, and every tile of the burst
// arrives, each asked for once.
TEST_F(OnlineDataLoopback, APacedTypeKeepsItsBoundOfOpenRequestsAndServesTheWholeBurst) {
  std::vector<bmd::TileBlob> blobs(1);
  ASSERT_TRUE(city_.MakeBlob(cityTile(), &blobs[0]));
  std::mutex gate;
  std::condition_variable changed;
  bool held = true;
  int open = 0;
  int mostOpen = 0;
  std::vector<uint64_t> order;
  server_.setResponder(kTilePath, [&](const host_network::LoopbackRequest& request) {
    uint64_t key = 0;
    host_network::LoopbackFormNumber(request, "tileId", &key);
    std::unique_lock<std::mutex> lock(gate);
    ++open;
    mostOpen = std::max(mostOpen, open);
    order.push_back(key);
    changed.notify_all();
    changed.wait_for(lock, kBound, [&] { return !held; });
    --open;
    bmd::TileResponse response;
    response.blobs = blobs;
    response.blobs[0].key = key;
    host_network::LoopbackRoute route;
    bmd::EncodeResponse(response, &route.body);
    return route;
  });
  sd::SDRequestConfig config;
  config.dataType = kSDTypeBaseMap;
  config.enableInterval = 1;
  config.baseIntervalMs = sd::kMinBaseIntervalMs;
  config.requestsPerStep = sd::kMinRequestsPerStep;
  ASSERT_TRUE(manager_.setMapRequestConfig(config));

  MapDataReadParam param;
  param.dataType = kSDTypeBaseMap;
  param.requestKind = kReadKindLocalAndOnline;
  for (uint64_t i = 0; i < 10; ++i) param.datakeys.push_back(blobs[0].key + 1000 * (i + 1));
  std::vector<MapDataBlob> missing;
  ASSERT_TRUE(manager_.getMapDataBlobs(param, &missing));
  {
    std::unique_lock<std::mutex> lock(gate);
    ASSERT_TRUE(changed.wait_for(lock, kBound, [&] { return open == sd::kMinRequestsPerStep; }));
  }
  EXPECT_EQ(7u, provider_->service->pacedWaiting(kSDTypeBaseMap));
  EXPECT_EQ(3u, provider_->service->pacedOpen(kSDTypeBaseMap));
  {
    std::lock_guard<std::mutex> lock(gate);
    held = false;
  }
  changed.notify_all();
  ASSERT_TRUE(observer_.waitUntil([](const std::vector<Event>& events) {
    return std::count_if(events.begin(), events.end(), [](const Event& e) { return e.what == "success"; }) == 10;
  }));
  std::lock_guard<std::mutex> lock(gate);
  EXPECT_LE(mostOpen, static_cast<int>(sd::kMinRequestsPerStep));
  ASSERT_EQ(10u, order.size());
  std::sort(order.begin(), order.end());
  EXPECT_EQ(param.datakeys, order);
  EXPECT_EQ(0u, provider_->service->pacedWaiting(kSDTypeBaseMap));
  EXPECT_EQ(0u, provider_->service->pacedOpen(kSDTypeBaseMap));
}

// A read that found a tile missing just before its answer was filed does
// not ask for it again: the request's end sends it back to the stores.
TEST_F(OnlineDataLoopback, AReadCrossingAnArrivingAnswerDoesNotAskAgain) {
  auto online = std::make_shared<CrossingStore>(&observer_);
  provider_->service->setOnlineTileStore(online);
  const bmd::FixtureTileId id = cityTile();
  std::vector<bmd::TileBlob> blobs(1);
  ASSERT_TRUE(city_.MakeBlob(id, &blobs[0]));
  serveTiles(blobs);

  std::vector<MapDataBlob> seen;
  EXPECT_EQ(kBlobStatusMissing, read(id.key, &seen).at(0).status);
  EXPECT_EQ(kBlobStatusMissing, read(id.key, &seen).at(0).status);
  EXPECT_EQ(1u, provider_->service->tilesRequested());
  EXPECT_EQ(kBlobStatusCurrent, read(id.key, &seen).at(0).status);
  EXPECT_EQ(1u, provider_->service->tilesRequested());
  EXPECT_EQ(1u, server_.requests().size());
}

TEST_F(OnlineDataLoopback, DownloadReachesListenerOnceAndCancelledDownloadNever) {
  host_network::LoopbackRoute route;
  route.body = std::string(70000, 'r');
  server_.setRoute(kDownloadPath, route);
  RecordingListener listener;
  const uint64_t id = manager_.downloadMapData(kDataNetworkDefault, server_.baseUrl() + kDownloadPath, listener);
  ASSERT_NE(0u, id);
  ASSERT_TRUE(listener.wait(1));

  route.status = 404;
  route.body = "gone";
  server_.setRoute(kDownloadPath, route);
  const uint64_t missing = manager_.downloadMapData(kDataNetworkDefault, server_.baseUrl() + kDownloadPath, listener);
  ASSERT_NE(0u, missing);
  EXPECT_NE(id, missing);
  ASSERT_TRUE(listener.wait(2));

  // Unrouted: not sent.
  EXPECT_EQ(0u, manager_.downloadMapData(kDataNetworkDefault, server_.baseUrl() + "/elsewhere", listener));

  route.status = 200;
  route.body = std::string(4096, 'h');
  route.chunkBytes = 1024;
  route.holdAfterFirstChunk = true;
  server_.setRoute(kDownloadPath, route);
  const size_t asked = server_.requests().size();
  const uint64_t held = manager_.downloadMapData(kDataNetworkDefault, server_.baseUrl() + kDownloadPath, listener);
  ASSERT_NE(0u, held);
  ASSERT_TRUE(server_.waitForRequests(asked + 1, kBoundMs));
  manager_.cancelRequestMapData(held);
  EXPECT_EQ(0, sdManager_.getInFlightCount());
  server_.releaseHeld();
  // A later download on the same path: by its answer the held body has
  // long been served, and its report was dropped.
  route.holdAfterFirstChunk = false;
  server_.setRoute(kDownloadPath, route);
  const uint64_t later = manager_.downloadMapData(kDataNetworkDefault, server_.baseUrl() + kDownloadPath, listener);
  ASSERT_NE(0u, later);
  ASSERT_TRUE(listener.wait(3));

  const std::vector<RecordingListener::Response> got = listener.responses();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(later, got[2].id);
  EXPECT_EQ(id, got[0].id);
  EXPECT_EQ(kDataNetworkDefault, got[0].networkType);
  EXPECT_EQ(kNetworkStatusSuccess, got[0].status);
  EXPECT_EQ(std::string(70000, 'r'), got[0].body);
  EXPECT_EQ(missing, got[1].id);
  EXPECT_EQ(kNetworkStatusHttpError, got[1].status);
  EXPECT_TRUE(got[1].body.empty());
}

TEST_F(OnlineDataLoopback, BinaryStreamRequestPostsItsParametersAndReachesListener) {
  host_network::LoopbackRoute route;
  route.body = "stream answer";
  server_.setRoute(kStreamPath, route);
  RecordingListener listener;
  const BinStreamRequestParam param(256, 1, 300, server_.baseUrl() + kStreamPath, "city=paris&id=7");
  const uint64_t id = manager_.requestMapData(param, listener);
  ASSERT_NE(0u, id);
  ASSERT_TRUE(listener.wait(1));
  const std::vector<RecordingListener::Response> got = listener.responses();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(id, got[0].id);
  EXPECT_EQ(kNetworkStatusSuccess, got[0].status);
  EXPECT_EQ("stream answer", got[0].body);
  const std::vector<host_network::LoopbackRequest> seen = server_.requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("POST", seen[0].method);
  EXPECT_NE(std::string::npos, seen[0].body.find("city=paris"));
  EXPECT_NE(std::string::npos, seen[0].body.find("id=7"));

  // Without network nothing is sent.
  provider_->service->onNetworkStatusChanged(sd::kNetworkStateNone);
  EXPECT_EQ(0u, manager_.requestMapData(param, listener));
  EXPECT_EQ(1u, server_.requests().size());
}

TEST_F(OnlineDataLoopback, ServiceDestroyedMidRequestReportsNothing) {
  bmd::TileBlob blob;
  ASSERT_TRUE(city_.MakeBlob(cityTile(), &blob));
  bmd::TileResponse response;
  response.blobs = {blob};
  host_network::LoopbackRoute route;
  ASSERT_TRUE(bmd::EncodeResponse(response, &route.body));
  route.chunkBytes = 64;
  route.holdAfterFirstChunk = true;
  server_.setRoute(kTilePath, route);
  RecordingListener listener;
  server_.setRoute(kDownloadPath, route);

  std::vector<MapDataBlob> seen;
  read(cityTile().key, &seen);
  ASSERT_NE(0u, manager_.downloadMapData(kDataNetworkDefault, server_.baseUrl() + kDownloadPath, listener));
  ASSERT_TRUE(server_.waitForRequests(2, kBoundMs));
  EXPECT_EQ(2, sdManager_.getInFlightCount());

  provider_->service.reset();
  server_.releaseHeld();
  // The managers find no service any more.
  EXPECT_FALSE(manager_.getMapDataBlobs(MapDataReadParam(), nullptr));
  EXPECT_EQ(0u, manager_.downloadMapData(kDataNetworkDefault, server_.baseUrl() + kDownloadPath, listener));
  host_.reset();  // ends the host's transfers; late reports reach nothing
  EXPECT_TRUE(observer_.events().empty());
  EXPECT_TRUE(listener.responses().empty());
}

// A service ended while its tile request is held, and a new one made in the
// same process (as when an app closes its map and opens another): the new
// service numbers its requests afresh and asks for the tile itself; it
// reports the tile once, and the late answer to the old request reaches no
// one.
TEST_F(OnlineDataLoopback, AServiceMadeAfterOneEndedMidRequestReportsOnlyItsOwnAnswers) {
  const bmd::FixtureTileId id = cityTile();
  bmd::TileBlob blob;
  ASSERT_TRUE(city_.MakeBlob(id, &blob));
  bmd::TileResponse response;
  response.blobs = {blob};
  host_network::LoopbackRoute held;
  ASSERT_TRUE(bmd::EncodeResponse(response, &held.body));
  held.chunkBytes = 64;
  held.holdAfterFirstChunk = true;
  server_.setRoute(kTilePath, held);
  std::vector<MapDataBlob> seen;
  read(id.key, &seen);
  ASSERT_TRUE(server_.waitForRequests(1, kBoundMs));

  provider_->service.reset();
  provider_->service = sd::createSDTileService(provider_.get());
  ASSERT_TRUE(provider_->service->init(sd::SDTileRequestConfig()));
  manager_.setMapDBMgrObserver(kMapDataTypeTile, &observer_);
  host_network::LoopbackRoute whole;
  whole.body = held.body;
  server_.setRoute(kTilePath, whole);
  seen.clear();
  read(id.key, &seen);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(kBlobStatusMissing, seen[0].status);
  ASSERT_TRUE(observer_.wait(2));

  // The old request's body goes on; once the host has ended every transfer
  // its answer has been dropped.
  server_.releaseHeld();
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (host_->host().pending() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(0u, host_->host().pending());
  const std::vector<Event> events = observer_.events();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("success", events[0].what);
  EXPECT_EQ(std::vector<uint64_t>{id.key}, events[0].keys);
  EXPECT_EQ(blob.main, events[0].main);
  EXPECT_EQ("result", events[1].what);
  EXPECT_EQ(kTileResultOk, events[1].code);
  EXPECT_EQ(2u, server_.requests().size());
  EXPECT_EQ(0, sdManager_.getInFlightCount());
  seen.clear();
  read(id.key, &seen);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(kBlobStatusCurrent, seen[0].status);
  EXPECT_EQ(2u, server_.requests().size());
}

// Hears the version answers of both map data types.
class VersionObserver : public IMAPDBMgrObserver {
 public:
  struct Answer {
    std::unordered_map<int32_t, int32_t> versions;
    int32_t code = -1;
    std::string lane;
    bool isLane = false;
  };
  void onNotifyOnlineGeoVersionResult(const std::unordered_map<int32_t, int32_t>& versions,
                                      int32_t errorCode) override {
    log_.add({versions, errorCode, "", false});
  }
  void onNotifyOnlineLndsVersionResult(const std::string& version, int32_t status) override {
    log_.add({{}, status, version, true});
  }
  bool wait(size_t count) { return log_.waitForCount(count); }
  std::vector<Answer> answers() { return log_.events(); }

 private:
  qtk_test::EventLog<Answer> log_;
};

// The version request goes to the render host with its grade and theme;
// the answer reaches the observers and is what the managers answer after;
// an answer that does not decode is refused (logged) and the versions kept
// stay; the lane-level module asks the lane-level path.
TEST_F(OnlineDataLoopback, GlobalVersionsComeFromTheServerAndReachTheObservers) {
  provider_->service->unInit();
  sd::SDTileRequestConfig config;
  config.renderHost = server_.baseUrl() + "/";
  ASSERT_TRUE(provider_->service->init(config));
  VersionObserver versions;
  manager_.setMapDBMgrObserver(kMapDataTypeTile, &versions);
  manager_.setMapDBMgrObserver(kMapDataTypeLane, &versions);
  qtk_test::HostLogCapture logs;

  host_network::LoopbackRoute route;
  route.body = global_version_test::Entry(1, 12) + global_version_test::Entry(38, 4, 0, 0) +
               global_version_test::Entry(1, 30, 7, 0);
  server_.setRoute(kBmdVersionPath, route);
  EXPECT_EQ(0u, manager_.getGlobalGeoVersion(1, 0, 0));
  ASSERT_TRUE(manager_.requestGlobalGeoVersion("high", "dark", kGeoVersionModuleBatch));
  ASSERT_TRUE(versions.wait(1));
  std::vector<VersionObserver::Answer> answers = versions.answers();
  ASSERT_EQ(1u, answers.size());
  EXPECT_FALSE(answers[0].isLane);
  EXPECT_EQ(kGeoVersionOk, answers[0].code);
  EXPECT_EQ((std::unordered_map<int32_t, int32_t>{{1, 12}, {38, 4}}), answers[0].versions);
  EXPECT_EQ(12u, manager_.getGlobalGeoVersion(1, 0, 0));
  EXPECT_EQ(30u, manager_.getGlobalGeoVersion(1, 7, 0));
  EXPECT_EQ(4u, sdManager_.getGlobalGeoVersion(38, 0, 0));
  ASSERT_EQ(1u, server_.requests().size());
  std::string grade, theme;
  EXPECT_EQ(kBmdVersionPath, server_.requests()[0].path);
  EXPECT_TRUE(
      host_network::LoopbackFormText(host_network::LoopbackRequestForm(server_.requests()[0]), "grade", &grade));
  EXPECT_TRUE(
      host_network::LoopbackFormText(host_network::LoopbackRequestForm(server_.requests()[0]), "theme", &theme));
  EXPECT_EQ("high", grade);
  EXPECT_EQ("dark", theme);

  // Not a version answer: refused, said, and the versions stay.
  route.body = "\x0a\xff";
  server_.setRoute(kBmdVersionPath, route);
  ASSERT_TRUE(manager_.requestGlobalGeoVersion("high", "dark", kGeoVersionModuleBatch));
  ASSERT_TRUE(versions.wait(2));
  answers = versions.answers();
  EXPECT_EQ(kGeoVersionErrorBadAnswer, answers[1].code);
  EXPECT_TRUE(answers[1].versions.empty());
  EXPECT_EQ(12u, manager_.getGlobalGeoVersion(1, 0, 0));
  EXPECT_TRUE(logs.has("not a version answer"));

  // An HTTP failure is told with its status.
  route.status = 500;
  server_.setRoute(kBmdVersionPath, route);
  ASSERT_TRUE(manager_.requestGlobalGeoVersion("", "", kGeoVersionModuleBatch));
  ASSERT_TRUE(versions.wait(3));
  EXPECT_EQ(500, versions.answers()[2].code);

  // The lane-level module: the lane-level path, its version to type 4.
  host_network::LoopbackRoute lane;
  lane.body = global_version_test::LaneVersion("hd.42");
  server_.setRoute(kLaneVersionPath, lane);
  ASSERT_TRUE(manager_.requestGlobalGeoVersion("", "navi.7", kGeoVersionModuleLane));
  ASSERT_TRUE(versions.wait(4));
  answers = versions.answers();
  EXPECT_TRUE(answers[3].isLane);
  EXPECT_EQ("hd.42", answers[3].lane);
  EXPECT_EQ(kLndsVersionStatusOk, answers[3].code);
  std::string navi;
  EXPECT_EQ(kLaneVersionPath, server_.requests().back().path);
  EXPECT_TRUE(host_network::LoopbackFormText(host_network::LoopbackRequestForm(server_.requests().back()),
                                             "lndsVersion", &navi));
  EXPECT_EQ("navi.7", navi);

  manager_.removeMapDBMgrObserver(kMapDataTypeLane, &versions);
  manager_.removeMapDBMgrObserver(kMapDataTypeTile, &versions);
  provider_->service->unInit();
  EXPECT_FALSE(manager_.requestGlobalGeoVersion("", "", kGeoVersionModuleBatch));
}

// Queues what is posted; the test runs it (the pre-download manager's
// collect steps).
class StepThread : public orvo_app::ITaskTarget {
 public:
  ~StepThread() override {
    for (orvo_app::IWorkHandler* task : tasks_) task->discard(nullptr);
  }
  bool post(orvo_app::IWorkHandler* task, uint32_t /*delayMs*/) override {
    tasks_.push_back(task);
    return true;
  }
  void* ownerThread() override { return nullptr; }
  // Runs the steps posted so far; the count run.
  size_t run() {
    std::vector<orvo_app::IWorkHandler*> now;
    now.swap(tasks_);
    for (orvo_app::IWorkHandler* task : now) task->run(nullptr);
    return now.size();
  }
  size_t posted() const { return tasks_.size(); }

 private:
  std::vector<orvo_app::IWorkHandler*> tasks_;
};

// Queued tiles go to the tile service in a collect step and are filed as
// every tile; the overseas database is written into place whole; stop drops
// the queue and cancels the download under way, whose outcome is then never
// told.
TEST_F(OnlineDataLoopback, ThePreDownloadManagerHandsItsWorkToTheTileService) {
  const bmd::FixtureTileId id = cityTile();
  std::vector<bmd::TileBlob> blobs(1);
  ASSERT_TRUE(city_.MakeBlob(id, &blobs[0]));
  serveTiles(blobs);
  qtk_test::TempDir dir("predownload_test");
  StepThread thread;
  MapTilePreDownloadManager manager;
  EXPECT_FALSE(manager.requestTiles(kSDTypeBaseMap, {id.key})) << "no thread";
  manager.setThread(&thread);
  manager.setDataProvider(provider_.get());
  EXPECT_FALSE(manager.requestTiles(kSDTypeBaseMap, {}));
  ASSERT_TRUE(manager.requestTiles(kSDTypeBaseMap, {id.key, id.key}));
  EXPECT_EQ(1u, manager.queuedCount());
  // No timer while nothing is queued: one step, none after it.
  EXPECT_EQ(1u, thread.run());
  EXPECT_EQ(0u, manager.queuedCount());
  EXPECT_EQ(0u, thread.posted());
  ASSERT_TRUE(observer_.waitFor([](const Event& e) { return e.what == "success"; }));
  std::vector<MapDataBlob> seen;
  read(id.key, &seen);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(kBlobStatusCurrent, seen[0].status);
  EXPECT_EQ(1u, server_.requests().size());

  // The overseas database: refused without an http(s) address or a place.
  const std::string path = dir.file("overseas.db");
  EXPECT_FALSE(manager.requestOverseasDatabase("file:///etc/passwd", path, nullptr));
  EXPECT_FALSE(manager.requestOverseasDatabase(server_.baseUrl() + kDownloadPath, "", nullptr));
  host_network::LoopbackRoute database;
  database.body = std::string(3000, 'd');
  server_.setRoute(kDownloadPath, database);
  std::mutex mutex;
  std::condition_variable told;
  std::vector<bool> outcomes;
  auto done = [&](bool ok) {
    std::lock_guard<std::mutex> lock(mutex);
    outcomes.push_back(ok);
    told.notify_all();
  };
  ASSERT_TRUE(manager.requestOverseasDatabase(server_.baseUrl() + kDownloadPath, path, done));
  EXPECT_EQ(1u, thread.run());
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(told.wait_for(lock, kBound, [&] { return !outcomes.empty(); }));
    EXPECT_EQ(std::vector<bool>{true}, outcomes);
  }
  FILE* file = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, file);
  std::string written(4000, '\0');
  written.resize(fread(&written[0], 1, written.size(), file));
  fclose(file);
  EXPECT_EQ(database.body, written);
  EXPECT_NE(0, access((path + ".part").c_str(), F_OK));

  // A download under way when the manager stops: cancelled, never told.
  database.holdAfterFirstChunk = true;
  database.chunkBytes = 100;
  server_.setRoute(kDownloadPath, database);
  const size_t asked = server_.requests().size();
  ASSERT_TRUE(manager.requestOverseasDatabase(server_.baseUrl() + kDownloadPath, dir.file("second.db"), done));
  EXPECT_EQ(1u, thread.run());
  ASSERT_TRUE(manager.requestTiles(kSDTypeBaseMap, {id.key + 1}));
  EXPECT_EQ(2u, manager.queuedCount());  // the download under way and the key
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (server_.requests().size() == asked && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(asked + 1, server_.requests().size());
  manager.stop();
  server_.releaseHeld();
  EXPECT_EQ(0u, manager.queuedCount());
  EXPECT_FALSE(manager.requestTiles(kSDTypeBaseMap, {id.key}));
  EXPECT_FALSE(manager.requestOverseasDatabase(server_.baseUrl() + kDownloadPath, path, done));
  // What was posted before the stop finds it stopped: the key is not asked for.
  thread.run();
  EXPECT_EQ(asked + 1, server_.requests().size());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(1u, outcomes.size());
  EXPECT_NE(0, access(dir.file("second.db").c_str(), F_OK));
}

}  // namespace
}  // namespace mapdata
}  // namespace veld
