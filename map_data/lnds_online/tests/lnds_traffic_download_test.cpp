// The lane-level traffic downloads through the service with a thread the
// test runs, a recording network service and a clock the test moves, over a
// provider with real SQLite stores: batching, the status table and its
// expiry, the answers stored, removed and missing, the repeat window, the
// request throttle, and the data-version retries.
#include <gtest/gtest.h>
#include <pb_decode.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/lnds_online/lnds_tile_download_manager.h"
#include "map_data/lnds_online/tests/lnds_test_support.h"
#include "map_data/online/online_http_param.h"
#include "map_data/online/online_requests.pb.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/provider/tests/data_online_test_support.h"
#include "map_data/provider/tile_service.h"
#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/temp_dir.h"

namespace {

using lnds_test::IdsOf;
using lnds_test::ManualThread;
using lnds_test::SentRequest;
using lnds_test::TrafficAnswer;
using veld::lnds::LndsTileDownloadStatus;
using veld::lnds::LndsTileRequestInfo;
using veld::lnds::LndsTileServiceImpl;
using veld::lnds::TmcRecordValues;

// Stands in for the lane-level observers of the provider. A call that announces several tiles is
// flattened into one Saved entry per tile, so a test can compare the order across several answers
// without caring how the ids were grouped into calls.
class RecordingObserver : public veld::ILndsDBObserver {
 public:
  void onLndsDataSaved(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag) override {
    for (uint32_t id : tileIds) saved.push_back({kind, id, flag});
  }
  void onLndsDBVersionLocked(int32_t, const std::string&, bool) override {}
  void onLndsOfflineUpdate(int32_t, int32_t, int32_t) override {}
  struct Saved {
    int32_t kind;
    uint32_t tileId;
    bool flag;
  };
  // Grows over the whole test and is not cleared between answers, so expectations on it must count
  // the tiles of earlier answers too.
  std::vector<Saved> saved;
};

// Takes the place of the map-data manager and notes the version requests as "theme/type". An empty
// theme with type 1 therefore reads "/1". The first argument is dropped, so no test can check it
// through this record.
class FakeVersionRequester : public veld::mapdata::MapDataManagerImpl {
 public:
  bool requestGlobalGeoVersion(const std::string&, const std::string& theme, int32_t type) override {
    requests.push_back(theme + "/" + std::to_string(type));
    return true;
  }
  std::vector<std::string> requests;
};

// The peer handed to LndsTileServiceImpl::init. It returns the fake above, which is how the
// service's version requests end up in `requester.requests`.
class MapPeer : public veld::DataManagerImp {
 public:
  veld::mapdata::MapDataManagerImpl* getMapDataDBManager() override { return &requester; }
  FakeVersionRequester requester;
};

// The ids run upwards from `first`, but a version is the position in the list, not the id:
// Tiles(500, 10) pairs 500 with "0" and 509 with "9". Tiles(id, 1) therefore has version "0"
// whatever the id.
std::vector<LndsTileRequestInfo> Tiles(uint32_t first, uint32_t count) {
  std::vector<LndsTileRequestInfo> tiles;
  for (uint32_t i = 0; i < count; ++i) tiles.emplace_back(first + i, std::to_string(i));
  return tiles;
}

// Drives the whole path by hand: request() queues and runs the batches, FakeNetwork appends what
// they send to sent_, and answer() or fail() calls the listener kept there, which leads back into
// the download manager. Nothing happens between these steps, so a test can look at the status
// table at any point, and time passes only when it moves clock_.nowMs.
class LndsTrafficDownloadTest : public ::testing::Test {
 protected:
  LndsTrafficDownloadTest() : provider_(dir_, veld::DATA_SOURCE_LNDS), service_(&provider_) {
    service_.setClock(clock_.clock());
    // The service owns the thread; the fixture keeps a plain pointer so that it can run the tasks.
    // It stays null until the service asks for a thread, which is why request() tests it before
    // use.
    service_.setMainThreadFactory([this](const char*) {
      auto thread = std::make_unique<ManualThread>();
      thread_ = thread.get();
      return thread;
    });
    // Ownership goes to the service here as well. The address is copied out because it is the one
    // the service worked out from the configuration, not the one the test wrote.
    service_.setNetworkFactory([this](const veld::lnds::LndsNetworkConfig& config) {
      address_ = config.firstAddress;
      auto network = std::make_unique<lnds_test::FakeNetwork>(&sent_);
      network_ = network.get();
      return network;
    });
    provider_.addLndsDBObserver(&observer_);
    veld::LndsTileRequestConfig config;
    config.tileHost = "http://lnds.test";
    config.project = "proj";
    EXPECT_TRUE(service_.init(config, &peer_));
  }
  // observer_ is declared last and so destroyed first, while provider_ still exists. Unregistering
  // in the destructor body, before any member goes, keeps the provider from holding a pointer to a
  // dead observer.
  ~LndsTrafficDownloadTest() override { provider_.removeLndsDBObserver(&observer_); }

  // The statuses are those of the moment of the call; the batches run only afterwards. A new tile
  // is thus returned as 1 (accepted) although status() already says 2 (sent) once this method is
  // back.
  std::vector<LndsTileDownloadStatus> request(const std::vector<LndsTileRequestInfo>& tiles,
                                              const std::string& version = "hd1") {
    std::vector<LndsTileDownloadStatus> statuses;
    EXPECT_TRUE(service_.requestLndsTmcTile(tiles, version, statuses));
    if (thread_ != nullptr) thread_->runAll();
    return statuses;
  }

  // Answers sent request `index` with `body`.
  void answer(size_t index, const std::string& body) {
    const SentRequest& sent = sent_.at(index);
    // The request's own text goes back with the answer, because the request manager rebuilds the
    // tile list from it. An empty `body` arrives as a non-null pointer with size 0, which is a
    // different case from the null data tried in the request manager test.
    sent.listener->onProcessHttpData(sent.id, fsdata::kRequestTileTmc, sent.param,
                                     reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()));
  }
  void fail(size_t index) {
    const SentRequest& sent = sent_.at(index);
    sent.listener->onProcessHttpError(sent.id, fsdata::kRequestTileTmc, sent.param, 404);
  }

  LndsTileDownloadStatus status(uint32_t tileId) { return service_.downloadManager()->statusOf(tileId); }

  // The stored blob's item and version, "" when the store has none.
  std::string stored(uint32_t tileId, std::string* version = nullptr) {
    veld::OnlineTileDataKey key;
    key.tileId = tileId;
    key.dataType = veld::lnds::kLndsTmcStoreDataType;
    key.dataSourceId = provider_.getDataOnlineManager()->getDataSourceId("LNDS_TMC");
    veld::TileDataBuffer out;
    // On this early return `version` is left as the caller had it; it is written only when the
    // store had a blob.
    if (provider_.getDataOnlineManager()->getOnlineTileData(key, out, nullptr) != veld::kTileDataFlagValid) return "";
    veld::lnds::LndsMappingBlobHolder holder;
    holder.setDataProvider(&provider_);
    std::string text;
    veld::TileDataSet* array = nullptr;
    std::string item;
    // A blob that does not unpack also yields "", but goes on to the release of the buffer below
    // instead of returning here.
    if (holder.unpackRef(out, text, array) == veld::lnds::kLndsBlobOk && array != nullptr) {
      veld::TileData* part = array->getTileData(0);
      // The bytes are copied into `item` before releaseLndsTile gives the set back, since `part`
      // belongs to that set. Only the first part is looked at.
      item.assign(static_cast<const char*>(part->getData()), static_cast<size_t>(part->getSize()));
      provider_.releaseLndsTile(array);
    }
    // The buffer filled by getOnlineTileData is the caller's to free, whether or not the unpacking
    // worked.
    free(out.data);
    if (version != nullptr) *version = text;
    return item;
  }

  // The order of these members matters. provider_ needs the directory, and service_ holds pointers
  // to provider_, peer_ and, through its clock functions, clock_; being declared after them, it is
  // destroyed before them.
  qtk_test::TempDir dir_;
  online_test::OnlineTestProvider provider_;
  MapPeer peer_;
  lnds_test::TestClock clock_;
  LndsTileServiceImpl service_;
  // Owned by the service, like network_; both pointers are good only as long as the service keeps
  // the objects.
  ManualThread* thread_ = nullptr;
  lnds_test::FakeNetwork* network_ = nullptr;
  // One element per request sent, in sending order; the index given to answer() and fail() is the
  // position here, not the request id.
  std::vector<SentRequest> sent_;
  std::string address_;
  RecordingObserver observer_;
};

// 25 tiles, 100 to 124, must leave as 10 + 10 + 5. Joining the three id lists and comparing with
// 100 + i shows that no tile is lost, doubled or moved at the batch borders.
TEST_F(LndsTrafficDownloadTest, TilesGoOutInBatchesOfTenInInputOrderAndAreNotAskedForTwice) {
  const std::vector<LndsTileDownloadStatus> first = request(Tiles(100, 25));
  EXPECT_EQ(first, std::vector<LndsTileDownloadStatus>(25, veld::lnds::kLndsDownloadAccepted));
  ASSERT_EQ(sent_.size(), 3u);
  std::vector<uint32_t> all;
  const size_t sizes[] = {10, 10, 5};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent_[i].type, fsdata::kRequestTileTmc);
    EXPECT_EQ(sent_[i].id, veld::lnds::kLndsRequestIdBase + 1 + i);
    const std::vector<uint32_t> ids = IdsOf(sent_[i]);
    EXPECT_EQ(ids.size(), sizes[i]);
    all.insert(all.end(), ids.begin(), ids.end());
  }
  for (uint32_t i = 0; i < 25; ++i) EXPECT_EQ(all[i], 100 + i);
  // The data-layer address got its "/", the project reached the network.
  EXPECT_EQ(address_, "http://lnds.test/");
  EXPECT_EQ(network_->project, "proj");

  // Sent tiles are reported as such and cause no request.
  EXPECT_TRUE(service_.checkTileIsInRequesting(104, veld::lnds::kLndsInRequestingTrafficType));
  // The data type is part of the question: the same tile under another type is not being
  // requested.
  EXPECT_FALSE(service_.checkTileIsInRequesting(104, 5));
  // A list is answered tile by tile as above, in order, after what `flags`
  // held.
  std::vector<bool> flags{false};
  // 99 and 125 lie just outside the requested range 100 to 124 and must come out false. The
  // leading false is the element already in the list, which shows that answers are appended.
  service_.checkTilesInRequesting({104, 99, 124, 125, 100}, veld::lnds::kLndsInRequestingTrafficType, flags);
  EXPECT_EQ(flags, (std::vector<bool>{false, true, false, true, false, true}));
  flags.clear();
  service_.checkTilesInRequesting({104, 99}, 5, flags);
  EXPECT_EQ(flags, (std::vector<bool>{false, false}));
  // 104 and 105 are in the table with status 2, so that status is returned and no fourth request
  // appears.
  const std::vector<LndsTileDownloadStatus> again = request(Tiles(104, 2));
  EXPECT_EQ(again, (std::vector<LndsTileDownloadStatus>{2, 2}));
  EXPECT_EQ(sent_.size(), 3u);

  // Unequal lists: nothing reported, nothing sent, still true.
  std::vector<LndsTileDownloadStatus> none;
  veld::lnds::LndsTileRequestParam param;
  // LndsTileRequestInfo pairs an id with its version, so lists of unequal length are built
  // directly in a parameter record and given to the manager.
  param.type = veld::lnds::kLndsRequestTypeTmc;
  param.tile_id_list.items() = {1, 2, 3};
  param.tile_id_versions.items() = {"1", "2"};
  EXPECT_TRUE(service_.downloadManager()->requestLndsTileData(param, none));
  EXPECT_TRUE(none.empty());
  // Without running the queue, a batch wrongly posted would stay unseen and the count below would
  // prove nothing.
  thread_->runAll();
  EXPECT_EQ(sent_.size(), 3u);
}

// Ties two modules together: the text the download manager sends must be one that the HTTP
// parameter class can turn into the protobuf body. Ten tiles fill exactly one batch, so a single
// text is enough.
TEST_F(LndsTrafficDownloadTest, TheRequestTextIsTheNetworkLayersTrafficBody) {
  request(Tiles(500, 10));
  ASSERT_EQ(sent_.size(), 1u);
  fsdata::OnlineHosts hosts;
  hosts.dataServiceHost = "http://lnds.test/";
  std::unique_ptr<fsdata::OnlineHttpParam> http =
      fsdata::createOnlineHttpParam(fsdata::kRequestTileTmc, hosts, nullptr);
  ASSERT_NE(http, nullptr);
  std::string url;
  http->getUrl(url);
  EXPECT_EQ(url, "http://lnds.test/qc/hd/lnds/tile/traffic/?is_bin=1");

  struct Case {
    std::vector<uint32_t> ids;
    std::vector<std::string> versions;
    size_t items;
  };
  // In the first case the versions equal the positions, which is what the comparison of `version`
  // with `i` below relies on. In the second, three ids meet two versions and the body must stay
  // empty.
  const Case cases[] = {
      {IdsOf(sent_[0]), {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 10},
      {{1, 2, 3}, {"1", "2"}, 0},
  };
  for (const Case& c : cases) {
    veld::lnds::LndsTileRequestParam param;
    param.type = veld::lnds::kLndsRequestTypeTmc;
    param.tile_id_list.items() = c.ids;
    param.tile_id_versions.items() = c.versions;
    // The same `http` object serves both cases, so the second also shows that the ten tiles of the
    // first do not linger in it.
    http->setRequestParam(veld::lnds::LndsRequestParamText(param));
    std::string body;
    http->getBodyData(body);
    if (c.items == 0) {
      EXPECT_TRUE(body.empty());
      continue;
    }
    std::vector<fsdata_online_LaneTrafficTile> decoded;
    fsdata_online_LaneTrafficListRequest message = fsdata_online_LaneTrafficListRequest_init_zero;
    // nanopb calls this once per element of the repeated field, with a stream limited to that
    // element. The function has to be a plain pointer, so the lambda captures nothing and reaches
    // the vector through `arg`; it must be set before pb_decode runs. Returning false makes the
    // whole decoding fail.
    message.tiles.funcs.decode = [](pb_istream_t* stream, const pb_field_t*, void** arg) {
      fsdata_online_LaneTrafficTile tile = fsdata_online_LaneTrafficTile_init_zero;
      if (!pb_decode(stream, fsdata_online_LaneTrafficTile_fields, &tile)) return false;
      static_cast<std::vector<fsdata_online_LaneTrafficTile>*>(*arg)->push_back(tile);
      return true;
    };
    message.tiles.arg = &decoded;
    pb_istream_t stream = pb_istream_from_buffer(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    ASSERT_TRUE(pb_decode(&stream, fsdata_online_LaneTrafficListRequest_fields, &message));
    ASSERT_EQ(decoded.size(), c.items);
    for (size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_EQ(decoded[i].tile_id, c.ids[i]);
      EXPECT_EQ(decoded[i].version, i);
    }
  }
}

// Request 0 holds tiles 10 to 13, request 1 tile 99. They are answered in reverse order, so an
// answer has to be matched to its tiles by its own parameter text and not by arrival.
TEST_F(LndsTrafficDownloadTest, AnAnswerStoresRemovesAndKeepsAndMissingTilesAreAskedForAgain) {
  request(Tiles(10, 4));
  ASSERT_EQ(sent_.size(), 1u);
  // Tile 13 exists before; the answer removes it.
  request({LndsTileRequestInfo(99, "0")});
  // Puts a blob for tile 99 in the store, so that the next answer has something to remove.
  answer(1, TrafficAnswer({{99, 1, "old", 3}}));
  EXPECT_EQ(stored(99), "old");

  // The second value of a record decides: 1 stores the blob (10 and 11), 2 removes the stored one
  // (99, although this request did not ask for it), 0 changes no blob (12). Tile 13 is left out to
  // get the "not listed" status.
  answer(0, TrafficAnswer({{10, 1, "tmc-ten", 7}, {11, 1, "tmc-eleven", 8}, {99, 2, "", 8}, {12, 0, "", 8}}));
  // The records carry 7 and 8, and the first of them has 7; that replaces the 3 of the earlier
  // answer.
  EXPECT_EQ(service_.getTmcDataVersion(), 7u);
  std::string version;
  EXPECT_EQ(stored(10, &version), "tmc-ten");
  EXPECT_EQ(version, "7");
  EXPECT_EQ(stored(11), "tmc-eleven");
  EXPECT_EQ(stored(99), "");
  // Delivered tiles leave the table; the one the answer did not list is 4.
  EXPECT_EQ(status(10), veld::lnds::kLndsDownloadNew);
  // A record that stores nothing still counts as an answer: tile 12 leaves the table, unlike tile
  // 13, which had no record.
  EXPECT_EQ(status(12), veld::lnds::kLndsDownloadNew);
  EXPECT_EQ(status(13), veld::lnds::kLndsDownloadNotListed);
  // Status 4 keeps the entry in the table but does not count as requesting; only 1 and 2 do.
  EXPECT_FALSE(service_.checkTileIsInRequesting(13, veld::lnds::kLndsInRequestingTrafficType));
  // The observers heard of each stored tile with kind 6 and flag true.
  std::vector<uint32_t> told;
  for (const auto& saved : observer_.saved) {
    EXPECT_EQ(saved.kind, 6);
    EXPECT_TRUE(saved.flag);
    told.push_back(saved.tileId);
  }
  // 99 comes from the first answer. Its later removal is not announced, nor is tile 12, for which
  // nothing was stored.
  EXPECT_EQ(told, (std::vector<uint32_t>{99, 10, 11}));

  // 4 is reported once, then the tile is requested anew.
  EXPECT_EQ(request({LndsTileRequestInfo(13, "3")}), (std::vector<LndsTileDownloadStatus>{4}));
  EXPECT_EQ(sent_.size(), 2u);
  // Returning the 4 above dropped the entry, so this identical call finds the tile new, accepts it
  // and sends the third request.
  EXPECT_EQ(request({LndsTileRequestInfo(13, "3")}), (std::vector<LndsTileDownloadStatus>{1}));
  EXPECT_EQ(sent_.size(), 3u);
}

// One tile per request, so tile n has the sent index n - 1 and the outcomes cannot mix. Three
// kinds of failure and a lost answer must all end in status 5, be returned once, and leave the
// tile free to be requested again.
TEST_F(LndsTrafficDownloadTest, FailedEmptyAndUnansweredRequestsEndInFiveAndAreAskedForAgain) {
  qtk_test::HostLogCapture log;
  request(Tiles(1, 1));
  request(Tiles(2, 1));
  request(Tiles(3, 1));
  request(Tiles(4, 1));
  ASSERT_EQ(sent_.size(), 4u);
  fail(0);                            // a network error
  answer(1, std::string());           // an empty body
  answer(2, TrafficAnswer({}, 500));  // another response code
  EXPECT_TRUE(log.has("tile request net failed!type:38, version:hd1, code:500"));
  for (uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(status(id), veld::lnds::kLndsDownloadFailed) << id;
  // Tile 4 was sent and its answer never came: after a minute it counts as
  // failed too.
  EXPECT_EQ(status(4), veld::lnds::kLndsDownloadSent);
  std::vector<bool> flags;
  service_.checkTilesInRequesting({1, 4}, veld::lnds::kLndsInRequestingTrafficType, flags);
  EXPECT_EQ(flags, (std::vector<bool>{false, true}));
  // One millisecond past the expiry, so 60001 ms after sending. Expiry is judged when the table is
  // looked at; no timer or task has to run for it.
  clock_.nowMs += veld::lnds::kLndsRequestExpiryMs + 1;
  EXPECT_FALSE(service_.checkTileIsInRequesting(4, veld::lnds::kLndsInRequestingTrafficType));
  flags.clear();
  service_.checkTilesInRequesting({1, 4}, veld::lnds::kLndsInRequestingTrafficType, flags);
  EXPECT_EQ(flags, (std::vector<bool>{false, false}));

  // Returning the 5 uses the call up: none of these four sends anything, so the request for tile 6
  // below is the fifth, at index 4.
  for (uint32_t id : {1u, 2u, 3u, 4u}) {
    EXPECT_EQ(request(Tiles(id, 1)), (std::vector<LndsTileDownloadStatus>{5})) << id;
  }
  // A third failure (the empty body counts none) throttles the next request.
  request(Tiles(6, 1));
  ASSERT_EQ(sent_.size(), 5u);
  // The network error of tile 1 and the code 500 of tile 3 were the first two failures; this is
  // the third.
  fail(4);
  // The caller is told 1 because the throttle is consulted later, when the batch runs. The clock
  // has not moved since tile 6 was sent, so the batch is held back and the tile is taken out of
  // the table again instead of waiting there as accepted.
  EXPECT_EQ(request(Tiles(1, 1)), (std::vector<LndsTileDownloadStatus>{1}));
  EXPECT_EQ(sent_.size(), 5u);
  EXPECT_EQ(status(1), veld::lnds::kLndsDownloadNew);
}

// Works on the controller directly, without tiles. A check that returns true also notes the time,
// so the calls are not mere queries and their order matters.
TEST_F(LndsTrafficDownloadTest, TheThrottleRaisesAfterThreeFailuresUpToItsMaximumAndASuccessLiftsIt) {
  veld::lnds::LndsTileRequestController* controller = service_.getRequestController();
  veld::lnds::LndsTileRequestController::Throttle entry;
  EXPECT_TRUE(controller->checkSendRequest(4));
  for (int i = 0; i < 3; ++i) controller->updateFailRequestCount(4);
  clock_.nowMs += 500;
  EXPECT_FALSE(controller->checkSendRequest(4));  // 500 ms since the last one let through
  clock_.nowMs += 1;
  // 501 ms after the last request let through. The refusal at 500 ms did not restart the interval,
  // otherwise this would be refused as well.
  EXPECT_TRUE(controller->checkSendRequest(4));
  for (int raise = 0; raise < 12; ++raise) {
    for (int i = 0; i < 3; ++i) controller->updateFailRequestCount(4);
    // 10 s is more than the largest interval, so the check passes in every round and just the
    // raising by three failures is exercised. Twelve rounds are enough to reach the maximum of
    // 5000 ms and show that it is not passed.
    clock_.nowMs += 10000;
    EXPECT_TRUE(controller->checkSendRequest(4));
  }
  ASSERT_TRUE(controller->throttleOf(4, &entry));
  EXPECT_EQ(entry.cumIntervalTime, 5000u);
  clock_.nowMs += 4999;
  EXPECT_FALSE(controller->checkSendRequest(4));
  // The check at 4999 ms was refused; after the reset the same moment is let through, so a success
  // lifts the interval at once.
  controller->resetCumIntervalTime(4);
  EXPECT_TRUE(controller->checkSendRequest(4));

  // Kind 3 starts at its initial interval; an unknown kind is never held.
  EXPECT_TRUE(controller->checkSendRequest(3));
  // No failure was reported for kind 3, yet 5000 ms after its first request it is still held: its
  // interval applies from the start.
  clock_.nowMs += 5000;
  EXPECT_FALSE(controller->checkSendRequest(3));
  EXPECT_TRUE(controller->checkSendRequest(9));
  EXPECT_TRUE(controller->checkSendRequest(9));
}

TEST_F(LndsTrafficDownloadTest, VersionKeysAndTheRepeatWindow) {
  // One piece is taken as a number; five pieces are packed: 0x19905 equals 1<<16 | 2<<14 | 3<<11 |
  // 4<<6 | 5. Two pieces or an empty text fit neither form and give 0.
  const struct {
    const char* version;
    uint32_t high;
  } keys[] = {{"5", 5},
              {"1_2_3_4_5", 0x19905},
              {"a_b", 0},
              {"", 0},
              {"0_1_2_3_4_0_0_5_6_7", 0x10C40000u | 0x8000u | 0x2800u | 0x180u | 7u}};
  for (const auto& key : keys) {
    EXPECT_EQ(veld::lnds::LndsVersionHighHalf(key.version), key.high) << key.version;
  }
  EXPECT_EQ(veld::lnds::LndsVersionKey(7, "5"), (5ull << 32) | 7u);

  request({LndsTileRequestInfo(21, "12")});
  EXPECT_FALSE(service_.isRepeatRequest(38, 21, "12"));  // nothing recorded yet
  answer(0, TrafficAnswer({{21, 1, "x", 12}}));
  // After the delivery the first two queries are within kLndsRepeatLimit (2) and the third exceeds
  // it, so asking is itself what counts. The query made before the delivery had no record to count
  // on.
  EXPECT_FALSE(service_.isRepeatRequest(38, 21, "12"));
  EXPECT_FALSE(service_.isRepeatRequest(38, 21, "12"));
  EXPECT_TRUE(service_.isRepeatRequest(38, 21, "12"));
  // Another version has another key and so its own count; type 39 is not the traffic type and is
  // never a repeat here.
  EXPECT_FALSE(service_.isRepeatRequest(38, 21, "13"));
  EXPECT_FALSE(service_.isRepeatRequest(39, 21, "12"));
  service_.clearRepeatRecords();
  EXPECT_FALSE(service_.isRepeatRequest(38, 21, "12"));

  // A window ends 60 s after it began.
  request({LndsTileRequestInfo(22, "1")});
  answer(1, TrafficAnswer({{22, 1, "y", 1}}));
  clock_.nowMs += veld::lnds::kLndsRepeatWindowMs + 1;
  // Four queries, because within a live window the third would already be true; a single false
  // would not show that the window had ended.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(service_.isRepeatRequest(38, 22, "1"));
}

// The test plays the version server: it reports the failures itself and runs the queue after each,
// so a retry shows both as a delay in `delays` and as a request at the peer.
TEST_F(LndsTrafficDownloadTest, TheDataVersionIsRetriedWithADoublingDelayUntilOneIsLocked) {
  qtk_test::HostLogCapture log;
  EXPECT_TRUE(service_.requestDataVersion(false));
  ASSERT_NE(thread_, nullptr);
  // Drops the delay of the task posted by requestDataVersion; only the retries are to be compared.
  thread_->delays.clear();
  thread_->runAll();
  EXPECT_EQ(peer_.requester.requests, (std::vector<std::string>{"/1"}));
  // Failures 1 to 11 post retries after 1, 2, 4 and so on up to 1024 s. The twelfth finds the
  // interval at 2048 and posts none. That makes 11 delays, and 12 requests with the first one.
  for (int failure = 0; failure < 12; ++failure) {
    service_.onNotifyOnlineLndsVersionResult("", veld::lnds::kLndsVersionFailed);
    thread_->runAll();
  }
  std::vector<uint32_t> expected;
  for (uint32_t s = 1; s <= 1024; s *= 2) expected.push_back(s * 1000);
  EXPECT_EQ(thread_->delays, expected);
  EXPECT_EQ(peer_.requester.requests.size(), 12u);
  EXPECT_TRUE(log.has("mRetryRequestInterval:2048, retry"));

  // A fresh request starts again at 1 s; a failure while a version is
  // locked stops the retries.
  EXPECT_TRUE(service_.requestDataVersion(false));
  EXPECT_EQ(service_.retryInterval(), 1u);
  provider_.lockLndsDBVerion("locked-1");
  // Cleared after the fresh request has posted its task, so the list stays empty unless the
  // failure below posts a retry.
  thread_->delays.clear();
  service_.onNotifyOnlineLndsVersionResult("", veld::lnds::kLndsVersionFailed);
  EXPECT_EQ(service_.retryInterval(), veld::lnds::kLndsVersionNoRetry);
  EXPECT_TRUE(thread_->delays.empty());

  // A success locks its version; an empty one locks nothing.
  service_.onNotifyOnlineLndsVersionResult("v9", veld::lnds::kLndsVersionSucceeded);
  std::string locked;
  provider_.getLndsDBVersion(locked);
  EXPECT_EQ(locked, "v9");
  service_.onNotifyOnlineLndsVersionResult("", veld::lnds::kLndsVersionSucceeded);
  provider_.getLndsDBVersion(locked);
  EXPECT_EQ(locked, "v9");
  EXPECT_EQ(service_.retryInterval(), veld::lnds::kLndsVersionNoRetry);
}

// Records what the request manager hands on.
class RecordingListener : public veld::lnds::ILndsTileResultListener {
 public:
  void onSuccess(uint64_t reqId, veld::lnds::LndsTileRequestParam& param, const uint8_t*, int32_t size) override {
    successes.push_back({reqId, param.tile_id_list.items().size(), static_cast<size_t>(size)});
  }
  void onFailed(uint64_t reqId, const veld::lnds::LndsTileRequestParam&, veld::lnds::LndsNetWorkError error) override {
    failures.push_back({reqId, static_cast<size_t>(error), 0});
  }
  // The two numbers depend on the list: for a success the tile count and the body size, for a
  // failure the error code and 0.
  struct Call {
    uint64_t reqId;
    size_t first;
    size_t second;
  };
  std::vector<Call> successes;
  std::vector<Call> failures;
};

// Calls the manager's network callbacks directly and checks what passes through to the listener.
// The rejected cases come first, so that two empty lists prove them all at once.
TEST(LndsOnlineRequestManagerTest, OnlyTrafficAnswersWithDataAndAReadableParamReachTheListener) {
  qtk_test::HostLogCapture log;
  std::vector<SentRequest> sent;
  lnds_test::FakeNetwork network(&sent);
  veld::lnds::LndsOnlineRequestManager manager(&network);
  RecordingListener listener;
  manager.setObserver(&listener);
  veld::lnds::LndsTileRequestParam param;
  param.type = veld::lnds::kLndsRequestTypeTmc;
  param.tile_id_list.items() = {1, 2};
  param.tile_id_versions.items() = {"1", "2"};
  const uint64_t id = manager.requestTileData(param);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(id, veld::lnds::kLndsRequestIdBase + 1);
  // The text as sent is the only link between a request and its answer; the callbacks below get it
  // back or, to test rejection, something else.
  const std::string text = sent[0].param;
  const uint8_t body[] = {1, 2, 3};
  // Another type: counted, nothing else.
  EXPECT_TRUE(manager.onProcessHttpData(id, fsdata::kRequestBmdTmc, text, body, sizeof(body)));
  EXPECT_TRUE(manager.onProcessHttpError(id, fsdata::kRequestBmdTmc, text, 500));
  // No data: logged, nothing called.
  EXPECT_TRUE(manager.onProcessHttpData(id, fsdata::kRequestTileTmc, text, nullptr, 0));
  EXPECT_TRUE(log.has("leave data == NULL"));
  // A param that does not read back is of type 0: neither answer.
  EXPECT_TRUE(manager.onProcessHttpData(id, fsdata::kRequestTileTmc, "not json", body, sizeof(body)));
  EXPECT_TRUE(manager.onProcessHttpError(id, fsdata::kRequestTileTmc, "", 500));
  EXPECT_TRUE(listener.successes.empty());
  EXPECT_TRUE(listener.failures.empty());
  // The answers of a traffic request: the record comes back from its text;
  // every network error is error 2.
  manager.onProcessHttpData(id, fsdata::kRequestTileTmc, text, body, sizeof(body));
  manager.onProcessHttpError(id, fsdata::kRequestTileTmc, text, 404);
  ASSERT_EQ(listener.successes.size(), 1u);
  // Both tile ids survived the way into the text and back.
  EXPECT_EQ(listener.successes[0].first, 2u);
  EXPECT_EQ(listener.successes[0].second, sizeof(body));
  ASSERT_EQ(listener.failures.size(), 1u);
  EXPECT_EQ(listener.failures[0].first, static_cast<size_t>(veld::lnds::kLndsNetWorkErrorNetwork));
  EXPECT_TRUE(log.has("tile request net failed!httpParam="));
  // Without a network service nothing is sent.
  veld::lnds::LndsOnlineRequestManager alone(nullptr);
  // 0 is the id that means "not sent"; real ids begin above kLndsRequestIdBase.
  EXPECT_EQ(alone.requestTileData(param), 0u);
  // A network service without a task manager answers every operation as
  // not done, downloads included.
  veld::lnds::LndsNetworkService idle(veld::lnds::LndsNetworkConfig(), nullptr);
  EXPECT_EQ(idle.sendRequest(fsdata::kRequestTileTmc, text, &manager), 0u);
  EXPECT_FALSE(idle.cancelRequest(1));
  EXPECT_FALSE(idle.cancelAllRequests());
  EXPECT_EQ(idle.startDownload(fsdata::FsDataDownloadStart(), nullptr), 0u);
  EXPECT_FALSE(idle.pauseDownload(1));
  EXPECT_FALSE(idle.cancelDownload(1, true));
  EXPECT_FALSE(idle.unzipFile(1, "a.zip", "dir", nullptr));
  // Adding the slash is idempotent, and an empty address stays empty instead of becoming "/", so
  // it can still be recognised as missing.
  EXPECT_EQ(veld::lnds::WithTrailingSlash("http://a"), "http://a/");
  EXPECT_EQ(veld::lnds::WithTrailingSlash("http://a/"), "http://a/");
  EXPECT_EQ(veld::lnds::WithTrailingSlash(""), "");
}

// Covers a service whose init failed and then the same service after stop(). The two differ: the
// first still takes requests and lets them fail, the second refuses them.
TEST(LndsTileServiceTest, AnEmptyAddressIsRefusedAndALazyStartSendsNothing) {
  qtk_test::TempDir dir;
  online_test::OnlineTestProvider provider(dir, veld::DATA_SOURCE_LNDS);
  LndsTileServiceImpl service(&provider);
  std::vector<SentRequest> sent;
  ManualThread* thread = nullptr;
  service.setMainThreadFactory([&thread](const char*) {
    auto made = std::make_unique<ManualThread>();
    thread = made.get();
    return made;
  });
  service.setNetworkFactory(
      [&sent](const veld::lnds::LndsNetworkConfig&) { return std::make_unique<lnds_test::FakeNetwork>(&sent); });
  EXPECT_FALSE(service.init(veld::LndsTileRequestConfig(), nullptr));
  std::vector<LndsTileDownloadStatus> statuses;
  // Accepted in spite of the failed init, and this call is what starts the thread.
  EXPECT_TRUE(service.requestLndsTmcTile(Tiles(1, 2), "", statuses));
  ASSERT_NE(thread, nullptr);
  thread->runAll();
  EXPECT_TRUE(sent.empty());
  // The batch could not be sent, and its tiles are marked failed rather than left as accepted
  // until they expire.
  EXPECT_EQ(service.downloadManager()->statusOf(1), veld::lnds::kLndsDownloadFailed);
  // Stopped: every operation answers "not init".
  service.stop();
  EXPECT_FALSE(service.requestLndsTmcTile(Tiles(1, 2), "", statuses));
  EXPECT_FALSE(service.checkTileIsInRequesting(1, veld::lnds::kLndsInRequestingTrafficType));
  std::vector<bool> flags;
  service.checkTilesInRequesting({1, 2}, veld::lnds::kLndsInRequestingTrafficType, flags);
  // Even when stopped, one false per tile is appended, so the answers keep matching the ids by
  // position.
  EXPECT_EQ(flags, (std::vector<bool>{false, false}));
}

// The factory hands back no thread. init does not depend on one, so the lack shows only at the
// first request, and then in the log rather than in the return value.
TEST(LndsTileServiceTest, WithoutAThreadNothingIsPostedAndTheFailureIsLogged) {
  qtk_test::HostLogCapture log;
  qtk_test::TempDir dir;
  online_test::OnlineTestProvider provider(dir, veld::DATA_SOURCE_LNDS);
  LndsTileServiceImpl service(&provider);
  service.setMainThreadFactory([](const char*) { return std::unique_ptr<veld::lnds::ILndsMainThread>(); });
  std::vector<SentRequest> sent;
  service.setNetworkFactory(
      [&sent](const veld::lnds::LndsNetworkConfig&) { return std::make_unique<lnds_test::FakeNetwork>(&sent); });
  veld::LndsTileRequestConfig config;
  config.tileHost = "http://x/";
  ASSERT_TRUE(service.init(config, nullptr));
  std::vector<LndsTileDownloadStatus> statuses;
  EXPECT_TRUE(service.requestLndsTmcTile(Tiles(5, 1), "", statuses));
  EXPECT_TRUE(log.has("lnds mainthread thread create failed"));
  EXPECT_TRUE(sent.empty());
  // The status is set before the task is posted, and with no task run nothing changes it. Such an
  // entry stops counting as requesting once kLndsRequestExpiryMs has passed.
  EXPECT_EQ(service.downloadManager()->statusOf(5), veld::lnds::kLndsDownloadAccepted);
}

}  // namespace
