// The fixture's lane tiles end to end: the loopback tile server answers
// lane tile requests (tile type 21) with the packed lane-level blobs of
// the fixture city's main road; they travel through the host network
// proxy, the SDK network service and the standard-map tile service, the
// map data manager's batch read and the lane-level data manager into the
// lane tile loader, which builds them into the lane tile data cache.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devkit/fixture/fixture_lanes.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_data/lnds_blob/lnds_messages.h"
#include "map_data/online/tests/loopback_network_support.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/tests/tile_service_provider.h"
#include "map_data/provider/data_manager.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_data/tile/tile_data.h"
#include "map_lane/data/lane_tile_data_cache.h"
#include "map_lane/data/lane_tile_data_loader.h"
#include "map_lane/data/lane_tile_views.h"
#include "map_lane/data/tests/lane_fixture_envelope.h"
#include "network/network_constants.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"

namespace lane {
namespace {

using veld::lnds::fixture::FixtureLaneTile;

// Upper limit for one wait on the observer. A failed request ends the wait at once, so a run only
// takes this long when neither an answer nor a failure comes in.
constexpr auto kBound = std::chrono::seconds(120);
constexpr uint64_t kSeed = 7;
constexpr char kLaneTilePath[] = "/ws/render/lnds/tile";

// The standard-map peer: a tile service and the map data manager over it.
class SdPeer : public online_data_test::TileServiceProvider {
 public:
  // The peer is its own manager's provider. The manager is a member and so already constructed
  // when the constructor body passes `this` to it.
  SdPeer() { manager.setDataProvider(this); }
  veld::mapdata::MapDataManagerImpl* getMapDataDBManager() override { return &manager; }
  // Being a member of the derived class, the manager is destroyed before the tile service held by
  // the base.
  veld::mapdata::MapDataManagerImpl manager;
};

// Records the lane tiles the tile service took in and the failed requests.
class ArrivalObserver : public veld::mapdata::IMAPDBMgrObserver {
 public:
  void onNotifyTileResult(veld::sd::SDDataType, const std::vector<uint64_t>&, int32_t) override {}
  void onNotifyOnlineTileSuccess(veld::sd::SDDataType type, const veld::mapdata::MapDataBlob& blob, const std::string&,
                                 bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Arrivals are kept as a set of type and key, so a tile reported twice counts once and cannot
    // end a wait early.
    arrived_.insert({type, blob.key});
    changed_.notify_all();
  }
  void onNotifyOnlineTileFailed(veld::sd::SDDataType type, const std::vector<uint64_t>& keys, int32_t code,
                                const std::string&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A failure is recorded for each key of the request, with its type and code, so that a failing
    // comparison prints which tiles went wrong.
    for (uint64_t key : keys)
      failures_.push_back("type " + std::to_string(type) + " key " + std::to_string(key) + " code " +
                          std::to_string(code));
    changed_.notify_all();
  }
  bool onCheckOnlineMapRequestKeys(veld::sd::SDDataType, const std::vector<uint64_t>&,
                                   std::vector<uint64_t>*) override {
    return false;
  }
  // Until `count` tiles of `type` arrived or a request failed.
  bool waitFor(veld::sd::SDDataType type, size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns false only when the bound runs out. It also returns true after a failure, so a
    // caller has to look at failures() before relying on the tiles being there.
    return changed_.wait_for(lock, kBound, [&] {
      size_t seen = 0;
      // Only arrivals of the wanted type count towards the total; a failure of another type still
      // ends the wait.
      for (const auto& arrival : arrived_) seen += arrival.first == type ? 1 : 0;
      return seen >= count || !failures_.empty();
    });
  }
  std::vector<std::string> failures() {
    // Returns a copy made under the lock, so the caller can compare it while notifications may
    // still be adding entries.
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::pair<veld::sd::SDDataType, uint64_t>> arrived_;
  std::vector<std::string> failures_;
};

class OneManager : public ILaneDataService {
 public:
  // Keeps a plain pointer and does not own the manager, which must outlive this object. In the
  // test it is a member of the fixture, while the service is a local of the test body.
  explicit OneManager(veld::lnds::ILndsDBManager* manager) : manager_(manager) {}
  veld::lnds::ILndsDBManager* getLndsDBManager(const std::set<uint32_t>&, bool) override { return manager_; }

 private:
  veld::lnds::ILndsDBManager* manager_;
};

std::string envelopeOf(uint32_t tileId, const std::vector<std::vector<uint8_t>>& items, int32_t type) {
  std::string body;
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns a string. A failed envelope is therefore reported and the body is
  // returned all the same.
  EXPECT_TRUE(lane_test::LaneFixtureEnvelope(tileId, items, type, &body));
  return body;
}

std::string bytesOf(const LaneTileData& tile) {
  // The length is passed explicitly, so zero bytes inside the tile do not cut the string short and
  // a comparison covers the whole tile.
  return std::string(reinterpret_cast<const char*>(tile.bytes()), tile.size());
}

class LaneTileLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server has to be running first, because the host and the route below are built from its
    // base URL. A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_TRUE(server_.start());
    lbs::network::NetworkServiceManager* relay = online_loopback_test::StartNetworkService(server_.baseUrl());
    // The host is set with a trailing slash, while the route below gets none because kLaneTilePath
    // already begins with one.
    relay->setHost(lbs::network::kHostKeyHttpRender, server_.baseUrl() + "/");
    relay->registerRoute(server_.baseUrl() + kLaneTilePath, lbs::network::getOrvoNetworkService());
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    peer_ = std::make_unique<SdPeer>();
    ASSERT_TRUE(peer_->service->init(veld::sd::SDTileRequestConfig()));
    peer_->manager.setMapDBMgrObserver(veld::mapdata::kMapDataTypeTile, &observer_);
    lnds_.setDataProvider(&arrays_);
    // The accessor receives a plain pointer; peer_ remains the owner.
    lnds_.getLndsDataAccessor()->setSDDataProvider(peer_.get());
    LaneTileDataCache::createInstance();
  }
  void TearDown() override {
    // After a SetUp that stopped early this release has no matching createInstance. The call
    // changes nothing when there is no cache.
    LaneTileDataCache::releaseInstance();
    // peer_ is null when SetUp stopped before creating it. Otherwise the observer is taken off
    // while the manager still exists.
    if (peer_ != nullptr) peer_->manager.removeMapDBMgrObserver(veld::mapdata::kMapDataTypeTile, &observer_);
    peer_.reset();
    host_.reset();
    // The server stops last, after the peer and the host network that send requests to it are
    // gone.
    server_.stop();
  }

  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  std::unique_ptr<SdPeer> peer_;
  // Members are destroyed in reverse order, so the observer would go before peer_ if TearDown did
  // not reset peer_ first.
  ArrivalObserver observer_;
  veld::DataManagerImp arrays_;
  // Declared after arrays_, and so destroyed before the data manager it was given in SetUp.
  veld::lnds::LndsDataManagerImpl lnds_;
};

TEST_F(LaneTileLoopback, FixtureTilesBecomeCachedLaneTiles) {
  const std::vector<FixtureLaneTile> fixture = veld::lnds::fixture::MakeFixtureLaneTiles(kSeed);
  // With an empty fixture the loops below would run no checks and the test would pass without
  // showing anything.
  ASSERT_FALSE(fixture.empty());
  host_network::LoopbackTileSet tiles;
  std::set<uint32_t> ids;
  for (const FixtureLaneTile& tile : fixture) {
    tiles[tile.tileId] = envelopeOf(tile.tileId, tile.blobs, veld::mapdata::kSDTypeLaneTile);
    ids.insert(tile.tileId);
  }
  server_.setTileSet(veld::mapdata::kSDTypeLaneTile, tiles);

  OneManager service(&lnds_);
  LaneTileDataLoader loader(&service);
  // The first read finds nothing stored and asks the server; once the
  // answers are in, the read gets every tile.
  EXPECT_NE(loader.getTileDatas(ids, false), 0);
  ASSERT_TRUE(observer_.waitFor(veld::mapdata::kSDTypeLaneTile, ids.size()));
  // The wait also ends on a failure, so this check separates the two outcomes and prints the
  // recorded failures.
  ASSERT_EQ(observer_.failures(), std::vector<std::string>());
  EXPECT_EQ(loader.getTileDatas(ids, false), 0);
  EXPECT_EQ(loader.cache().size(), ids.size());

  // One request per tile, on the lane-level path with the lane tile type.
  const std::vector<host_network::LoopbackRequest> requests = server_.requests();
  // The list is taken after the second read, so an equal count also shows that this read was
  // served from what had arrived and sent nothing more.
  ASSERT_EQ(requests.size(), ids.size());
  for (const host_network::LoopbackRequest& request : requests) {
    EXPECT_EQ(request.path, kLaneTilePath);
    // The trailing & makes the number match as a whole, so a type such as 210 would not pass.
    EXPECT_NE(request.target.find("tileType=21&"), std::string::npos) << request.target;
  }

  for (const FixtureLaneTile& tile : fixture) {
    SCOPED_TRACE(tile.tileId);
    LaneTileData data = loader.getTileData(tile.tileId);
    ASSERT_FALSE(data.empty());
    const fb::LaneTile* root = data.root();
    EXPECT_EQ(root->tileId(), tile.tileId);
    EXPECT_EQ(root->status(), 0);
    // This is an ASSERT because the loop below indexes the groups by the fixture's count, and Get
    // must not be called past the end.
    ASSERT_EQ(VectorLength(root->laneGroups()), tile.groups.size());
    for (size_t g = 0; g < tile.groups.size(); ++g) {
      SCOPED_TRACE(g);
      const veld::lnds::fixture::FixtureLaneGroup& want = tile.groups[g];
      const fb::LaneGroup* group = root->laneGroups()->Get(static_cast<uint32_t>(g));
      // Directed id: tile id, flag 0 (bit 31), blob number 1, local number.
      const int64_t groupId =
          static_cast<int64_t>((uint64_t{tile.tileId} << 32) | (1ull << 31) | (1ull << 21) | want.localNumber);
      // For local number 3 the low 32 bits are 0x80000000 + 0x00200000 + 3 = 0x80200003, with the
      // tile id in the high 32 bits. The value is compared as signed, so a tile id with its top
      // bit set would give a negative group id.
      EXPECT_EQ(group->groupId(), groupId);
      EXPECT_EQ(group->reverse(), want.reverse);
      EXPECT_EQ(group->sectionId(), static_cast<int64_t>(want.sectionId));
      EXPECT_EQ(group->simpleWidth(), want.simpleWidth);
      EXPECT_EQ(VectorLength(group->lanes()), want.lanes);
      EXPECT_EQ(VectorLength(group->boundaries()), want.boundaries);
      // A group may have no stops table at all, so the pointer is tested before its entries are
      // counted, and an absent table counts as 0.
      const uint32_t stops = group->stops() != nullptr ? VectorLength(group->stops()->entries()) : 0;
      EXPECT_EQ(stops, want.stops);
    }
    // The marked boundary of the straight group.
    const fb::LaneGroup* straight = root->laneGroups()->Get(0);
    ASSERT_GT(VectorLength(straight->boundaries()), 0u);
    const fb::LaneBoundary* marked = straight->boundaries()->Get(0);
    ASSERT_EQ(VectorLength(marked->parts()), 1u);
    EXPECT_EQ(VectorLength(marked->parts()->Get(0)->markings()), 1u);
  }

  // A second build of the fed records gives the same bytes, and the cached
  // tiles are not asked for again.
  std::vector<veld::lnds::LndsTileBlobData> records;
  ASSERT_TRUE(lnds_.getLndsTileBlobData(std::vector<uint32_t>(ids.begin(), ids.end()), records));
  ASSERT_EQ(records.size(), ids.size());
  for (const veld::lnds::LndsTileBlobData& record : records) {
    LaneTileData again = LaneTileDataCache::buildTileData(record);
    ASSERT_FALSE(again.empty());
    // Comparing whole tiles byte by byte also covers the fields that the checks above do not read,
    // and it requires the build to be repeatable.
    EXPECT_EQ(bytesOf(again), bytesOf(loader.getTileData(record.tileId)));
  }
  lnds_.releaseLndsTileBlobDatas(records);
  EXPECT_EQ(loader.getTileDatas(ids, false), 0);
  // The count has not moved since the tiles arrived, although they were since read through the
  // loader, one by one and as a set, and directly from the manager.
  EXPECT_EQ(server_.requests().size(), ids.size());
}

// The mapping tiles of the same road (tile type 22) reach the lane-level
// manager's mapping read as the fixture wrote them.
TEST_F(LaneTileLoopback, FixtureMappingTilesReachTheMappingRead) {
  const std::vector<FixtureLaneTile> fixture = veld::lnds::fixture::MakeFixtureLaneTiles(kSeed);
  host_network::LoopbackTileSet tiles;
  // A vector keeps the fixture's order, which the later loop needs to pair records[i] with
  // fixture[i].
  std::vector<uint32_t> ids;
  for (const FixtureLaneTile& tile : fixture) {
    tiles[tile.tileId] = envelopeOf(tile.tileId, {tile.mapping}, veld::mapdata::kSDTypeLaneMapping);
    ids.push_back(tile.tileId);
  }
  server_.setTileSet(veld::mapdata::kSDTypeLaneMapping, tiles);

  std::vector<veld::lnds::LndsTileBlobData> records;
  // The read succeeds with one record per id even though nothing has arrived yet; the status of
  // each record tells that its tile is not there. This same call sends the requests that are
  // waited for below.
  ASSERT_TRUE(lnds_.getMappingTileBlobData("", ids, records));
  ASSERT_EQ(records.size(), ids.size());
  for (const veld::lnds::LndsTileBlobData& record : records) EXPECT_NE(record.status, veld::lnds::kLndsStatusPresent);
  // The first records go back to the manager before the same vector is filled again, and after the
  // second read it must hold exactly one record per id.
  lnds_.releaseLndsTileBlobDatas(records);
  ASSERT_TRUE(observer_.waitFor(veld::mapdata::kSDTypeLaneMapping, ids.size()));
  ASSERT_EQ(observer_.failures(), std::vector<std::string>());

  ASSERT_TRUE(lnds_.getMappingTileBlobData("", ids, records));
  ASSERT_EQ(records.size(), ids.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const FixtureLaneTile& tile = fixture[i];
    SCOPED_TRACE(tile.tileId);
    ASSERT_EQ(records[i].status, veld::lnds::kLndsStatusPresent);
    // The pointer and the count are checked first, since item 0 is read without a further test.
    ASSERT_NE(records[i].tileData, nullptr);
    ASSERT_EQ(records[i].tileData->getCount(), 1);
    veld::TileData* item = records[i].tileData->getTileData(0);
    const auto* bytes = static_cast<const uint8_t*>(item->getData());
    // The stored bytes must equal the fixture's before they are decoded, so a later mismatch
    // points to the decoding and not to the transport.
    ASSERT_EQ(std::vector<uint8_t>(bytes, bytes + item->getSize()), tile.mapping);
    veld::lnds::LndsMappingTile message = veld::lnds::LndsMappingTileZero();
    ASSERT_TRUE(veld::lnds::DecodeLndsMappingTile(bytes, static_cast<size_t>(item->getSize()), message));
    EXPECT_EQ(message.tileKey, tile.tileId);
    // The count has to match before the loop, which indexes firstLinks by the fixture's size.
    ASSERT_EQ(message.firstLinks_count, tile.mappedLinks.size());
    for (size_t g = 0; g < tile.mappedLinks.size(); ++g) EXPECT_EQ(message.firstLinks[g].field1, tile.mappedLinks[g]);
    // The decoded message is released once its links have been compared, in each round, because
    // every record decodes into a new message.
    veld::lnds::ReleaseLndsMappingTile(message);
  }
  // The items and their bytes belong to the records, so these are released only after the loop has
  // finished reading them.
  lnds_.releaseLndsTileBlobDatas(records);
  // Every request of this test must carry type 22, so the mapping read may not ask for lane tiles
  // along the way. The wait above has already shown that tiles arrived, so the list is not empty.
  for (const host_network::LoopbackRequest& request : server_.requests()) {
    EXPECT_NE(request.target.find("tileType=22&"), std::string::npos) << request.target;
  }
}

}  // namespace
}  // namespace lane
