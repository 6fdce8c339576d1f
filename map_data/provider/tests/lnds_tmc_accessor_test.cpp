// Lane-level traffic tile reads through the provider's own lane-level
// manager and online service (a thread the test runs, a recording network
// service, a clock the test moves) over real SQLite stores: the age and
// version rules, the refresh requests and their repeats, blobs that do not
// hold one item, and a damaged stored tile.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_data/accessor/data_accessor.h"
#include "map_data/lnds_online/tests/lnds_test_support.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/provider/tests/data_online_test_support.h"
#include "map_data/provider/tile_service.h"
#include "map_data/sqlite/blob_buffer_registry.h"
#include "map_data/store/binary_data_disk_storage.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/tile/tile_constants.h"
#include "map_data/tile/tile_data.h"
#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/temp_dir.h"

namespace {

using lnds_test::ManualThread;
using lnds_test::SentRequest;
using lnds_test::TrafficAnswer;
using veld::lnds::LndsTileBlob;

// The provider's online store, with stored bytes the test replaces.
class OverridingStore : public veld::DataOnlineManagerImp {
 public:
  OverridingStore(veld::IDataProvider* provider, veld::DataOnlineManagerImp* real)
      : DataOnlineManagerImp(provider), real_(real) {}
  int32_t getOnlineTileData(const veld::OnlineTileDataKey& key, veld::TileDataBuffer& out, void* ext) override {
    auto it = bytes.find(key.tileId);
    if (it == bytes.end()) return real_->getOnlineTileData(key, out, ext);
    out.data = static_cast<uint8_t*>(malloc(it->second.size()));
    memcpy(out.data, it->second.data(), it->second.size());
    out.size = static_cast<int32_t>(it->second.size());
    return veld::kTileDataFlagValid;
  }
  void getOnlineTileDatas(int32_t dataType, int32_t sourceId, veld::OnlineTileRead* tiles, size_t count) override {
    real_->getOnlineTileDatas(dataType, sourceId, tiles, count);
    for (size_t i = 0; i < count; ++i) {
      auto it = bytes.find(tiles[i].tileId);
      if (tiles[i].skip || it == bytes.end()) continue;
      free(tiles[i].data);
      tiles[i].data = static_cast<uint8_t*>(malloc(it->second.size()));
      memcpy(tiles[i].data, it->second.data(), it->second.size());
      tiles[i].size = static_cast<int32_t>(it->second.size());
      tiles[i].flag = veld::kTileDataFlagValid;
      tiles[i].state = 0;
    }
  }
  bool addOnlineTileData(const veld::OnlineTileDataKey& key, veld::TileDataBuffer& in, uint64_t* id,
                         void* ext) override {
    return real_->addOnlineTileData(key, in, id, ext);
  }
  bool removeOnlineData(const veld::OnlineTileDataKey& key) override {
    removed.push_back(key.tileId);
    bytes.erase(key.tileId);
    return real_->removeOnlineData(key);
  }
  bool modifyOnlineDataVersion(const veld::OnlineTileDataKey& key) override {
    return real_->modifyOnlineDataVersion(key);
  }
  int32_t getDataSourceId(const char* name) override { return real_->getDataSourceId(name); }

  std::map<uint64_t, std::string> bytes;
  std::vector<uint64_t> removed;

 private:
  veld::DataOnlineManagerImp* real_;
};

class TmcTestProvider : public online_test::OnlineTestProvider {
 public:
  explicit TmcTestProvider(const qtk_test::TempDir& dir)
      : OnlineTestProvider(dir, veld::DATA_SOURCE_LNDS), store(this, OnlineTestProvider::getDataOnlineManager()) {}
  veld::DataOnlineManagerImp* getDataOnlineManager() override { return &store; }
  OverridingStore store;
};

class LndsTmcAccessorTest : public ::testing::Test {
 protected:
  LndsTmcAccessorTest() : provider_(dir_) {
    service_ = dynamic_cast<veld::lnds::LndsTileServiceImpl*>(provider_.getLndsTileService());
    service_->setClock(clock_.clock());
    service_->setMainThreadFactory([this](const char*) {
      auto thread = std::make_unique<ManualThread>();
      thread_ = thread.get();
      return thread;
    });
    service_->setNetworkFactory(
        [this](const veld::lnds::LndsNetworkConfig&) { return std::make_unique<lnds_test::FakeNetwork>(&sent_); });
    veld::LndsTileRequestConfig config;
    config.tileHost = "http://lnds.test/";
    EXPECT_TRUE(service_->init(config, nullptr));
    manager_ = provider_.getMapLndsDBManager();
  }

  std::vector<LndsTileBlob> read(const std::vector<uint32_t>& ids) {
    std::vector<LndsTileBlob> blobs;
    EXPECT_TRUE(manager_->getTmcTile(ids, blobs));
    if (thread_ != nullptr) thread_->runAll();
    return blobs;
  }
  std::vector<int32_t> statuses(const std::vector<uint32_t>& ids) {
    std::vector<LndsTileBlob> blobs = read(ids);
    std::vector<int32_t> out;
    for (const LndsTileBlob& blob : blobs) out.push_back(blob.status);
    manager_->releaseLndsTileBlobs(blobs);
    return out;
  }
  void answerLast(const std::vector<veld::lnds::TmcRecordValues>& records) {
    const SentRequest& sent = sent_.back();
    const std::string body = TrafficAnswer(records);
    sent.listener->onProcessHttpData(sent.id, fsdata::kRequestTileTmc, sent.param,
                                     reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()));
  }
  // The stored tile's packing time in seconds.
  uint32_t stampOf(uint32_t tileId) {
    veld::OnlineTileDataKey key;
    key.tileId = tileId;
    key.dataType = veld::lnds::kLndsTmcStoreDataType;
    key.dataSourceId = provider_.getDataOnlineManager()->getDataSourceId("LNDS_TMC");
    veld::TileDataBuffer out;
    EXPECT_EQ(provider_.getDataOnlineManager()->getOnlineTileData(key, out, nullptr), veld::kTileDataFlagValid);
    uint32_t stamp = 0;
    EXPECT_EQ(veld::lnds::LndsMappingBlobHolder::readTimeStamp(out, stamp), veld::lnds::kLndsBlobOk);
    free(out.data);
    return stamp;
  }
  // A time at which a tile stamped `stamp` is current. Stored tiles are
  // stamped by the wall clock, not the test's: a minute on, a tile stored
  // again in a later wall-clock second is neither older than 120 seconds
  // nor from the future.
  static uint64_t CurrentAt(uint32_t stamp) { return (static_cast<uint64_t>(stamp) + 60) * 1000; }
  // Replaces the stored bytes of a tile.
  void overwrite(uint32_t tileId, const std::string& bytes) { provider_.store.bytes[tileId] = bytes; }
  // Runs a statement on the traffic store file itself.
  void execOnStore(const std::string& sql) {
    std::string path;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (entry.path().filename() == "tmc_v6.kpz") path = entry.path().string();
    }
    ASSERT_FALSE(path.empty());
    fsdata::BinaryDataDiskStorage* store = provider_.getFdHandlerManager()->getHandleStore();
    bool stored = false;
    FDHandlerMode mode = kFDHandlerModeDefault;
    fsdata::HandlerType* handler = store->openFDHandler(path, &stored, &mode, nullptr, nullptr);
    ASSERT_NE(handler, nullptr);
    int rc = 0;
    EXPECT_TRUE(handler->execSql(sql.c_str(), &rc)) << sql << " rc " << rc;
    store->releaseFDHandler(handler, stored, mode);
  }

  qtk_test::TempDir dir_;
  TmcTestProvider provider_;
  lnds_test::TestClock clock_;
  veld::lnds::LndsTileServiceImpl* service_ = nullptr;
  veld::lnds::LndsDataManagerImpl* manager_ = nullptr;
  ManualThread* thread_ = nullptr;
  std::vector<SentRequest> sent_;
};

TEST_F(LndsTmcAccessorTest, AMissingTileIsRequestedStoredAndThenCurrentUntilItIsOlderThan120Seconds) {
  EXPECT_EQ(statuses({700}), (std::vector<int32_t>{veld::lnds::kLndsStatusWaiting}));
  ASSERT_EQ(sent_.size(), 1u);
  // Still in flight: waiting, and not asked for again.
  EXPECT_EQ(statuses({700}), (std::vector<int32_t>{veld::lnds::kLndsStatusWaiting}));
  EXPECT_EQ(sent_.size(), 1u);
  answerLast({{700, 1, "lane-traffic", 12}});
  EXPECT_EQ(manager_->getGlobalTmcVersion(), 12u);

  const uint32_t stamp = stampOf(700);
  clock_.nowMs = (static_cast<uint64_t>(stamp) + 120) * 1000;
  std::vector<LndsTileBlob> blobs = read({700});
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_EQ(blobs[0].status, veld::lnds::kLndsStatusPresent);
  EXPECT_EQ(blobs[0].kind, veld::lnds::kLndsKindTrafficTile);
  EXPECT_EQ(blobs[0].version, "12");
  EXPECT_EQ(blobs[0].localVersion, 12u);
  EXPECT_EQ(blobs[0].timeStamp, stamp);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blobs[0].buffer.data), blobs[0].buffer.size), "lane-traffic");
  manager_->releaseLndsTileBlobs(blobs);
  EXPECT_EQ(sent_.size(), 1u);

  // One second older: the data still comes, and a refresh goes out.
  clock_.nowMs += 1000;
  blobs = read({700});
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_EQ(blobs[0].status, veld::lnds::kLndsStatusRefresh);
  EXPECT_NE(blobs[0].buffer.data, nullptr);
  manager_->releaseLndsTileBlobs(blobs);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(lnds_test::IdsOf(sent_.back()), (std::vector<uint32_t>{700}));

  // Each answer brings the same version back: the third time within the
  // window the refresh counts as a repeat and is not sent. The packer stamps
  // a stored tile with the wall clock, not the test's: an hour on, a tile
  // stored again in the next second of the wall clock is still over 120
  // seconds old (at 121 seconds a new wall-clock second made it 120, and
  // current).
  clock_.nowMs += 3600 * 1000;
  std::vector<int32_t> seen;
  for (int round = 0; round < 3; ++round) {
    answerLast({{700, 1, "lane-traffic", 12}});
    seen.push_back(statuses({700})[0]);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 1, veld::lnds::kLndsStatusNoData}));
  EXPECT_EQ(sent_.size(), 4u);
}

TEST_F(LndsTmcAccessorTest, AStoredVersionOtherThanTheServicesIsRefreshed) {
  statuses({1, 2});
  answerLast({{1, 1, "one", 12}, {2, 1, "two", 11}});
  clock_.nowMs = CurrentAt(stampOf(1));
  // Tile 2's version is not the service's 12.
  EXPECT_EQ(statuses({1, 2}), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(lnds_test::IdsOf(sent_.back()), (std::vector<uint32_t>{2}));
  // In flight per the service: waiting without a read, also amid tiles
  // that are read (the list's order kept).
  EXPECT_EQ(statuses({2}), (std::vector<int32_t>{veld::lnds::kLndsStatusWaiting}));
  EXPECT_EQ(statuses({1, 2, 1}), (std::vector<int32_t>{0, veld::lnds::kLndsStatusWaiting, 0}));

  // A list whose first record has version 0 leaves the service without a
  // traffic version: tile 1 (version 12) is refreshed.
  statuses({3});
  answerLast({{3, 2, "", 0}, {1, 1, "one", 12}});
  EXPECT_EQ(manager_->getGlobalTmcVersion(), 0u);
  const size_t before = sent_.size();
  EXPECT_EQ(statuses({1}), (std::vector<int32_t>{veld::lnds::kLndsStatusRefresh}));
  EXPECT_EQ(sent_.size(), before + 1);
}

TEST_F(LndsTmcAccessorTest, BlobsOfTwoItemsKeepNoBytesAndDamagedOnesLeaveTheStore) {
  qtk_test::HostLogCapture log;
  statuses({31, 32, 33});
  answerLast({{31, 1, "a", 5}, {32, 1, "b", 5}, {33, 1, "c", 5}});
  clock_.nowMs = CurrentAt(stampOf(31));

  veld::lnds::LndsMappingBlobHolder holder;
  holder.setDataProvider(&provider_);
  veld::TileDataSet two(2);
  two.setTileId(31);
  for (uint32_t i = 0; i < 2; ++i) {
    void* bytes = malloc(1);
    *static_cast<char*>(bytes) = 'x';
    two.getTileData(i)->setData(bytes, 1);
  }
  veld::TileDataBuffer packed;
  ASSERT_EQ(holder.pack(two, "5", packed), veld::lnds::kLndsBlobOk);
  overwrite(31, std::string(reinterpret_cast<const char*>(packed.data), packed.size));
  free(packed.data);
  // A header and time stamp, then a version length past the end.
  overwrite(32, std::string("\x01\x00\x00\x00\x10\x00\x00\x00\xe8\x03\x00\x00", 12));

  std::vector<LndsTileBlob> blobs = read({31, 32, 33});
  ASSERT_EQ(blobs.size(), 3u);
  EXPECT_TRUE(log.has("tmc data blob unpack failed,count=2"));
  EXPECT_EQ(blobs[0].status, veld::lnds::kLndsStatusPresent);
  EXPECT_EQ(blobs[0].buffer.data, nullptr);
  // The damaged tile is not read and leaves the store; the next tile is
  // still served.
  EXPECT_TRUE(log.has("tmc data blob unpack failed"));
  EXPECT_EQ(blobs[1].status, veld::lnds::kLndsStatusNotRead);
  EXPECT_EQ(blobs[2].status, veld::lnds::kLndsStatusPresent);
  manager_->releaseLndsTileBlobs(blobs);
  const size_t before = sent_.size();
  EXPECT_EQ(provider_.store.removed, (std::vector<uint64_t>{32}));
  EXPECT_EQ(statuses({32}), (std::vector<int32_t>{veld::lnds::kLndsStatusWaiting}));
  EXPECT_EQ(sent_.size(), before + 1);
}

// The stored version text is handed out as it is, and its number as the C
// library reads it, whatever the text.
TEST_F(LndsTmcAccessorTest, TheLocalVersionIsTheNumberOfTheStoredText) {
  statuses({41});
  answerLast({{41, 1, "a", 5}});
  clock_.nowMs = CurrentAt(stampOf(41));
  veld::lnds::LndsMappingBlobHolder holder;
  holder.setDataProvider(&provider_);
  const char* const texts[] = {"5", "0012", "", "7a", " 9", "-3", "999999999", "4294967301", "12345678901234"};
  for (const char* text : texts) {
    SCOPED_TRACE(testing::Message() << "version \"" << text << "\"");
    veld::TileDataSet one(1);
    one.setTileId(41);
    void* bytes = malloc(1);
    *static_cast<char*>(bytes) = 'x';
    one.getTileData(0)->setData(bytes, 1);
    veld::TileDataBuffer packed;
    ASSERT_EQ(holder.pack(one, text, packed), veld::lnds::kLndsBlobOk);
    overwrite(41, std::string(reinterpret_cast<const char*>(packed.data), packed.size));
    free(packed.data);
    std::vector<LndsTileBlob> blobs = read({41});
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0].version, text);
    EXPECT_EQ(blobs[0].localVersion, static_cast<uint32_t>(atoi(text)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blobs[0].buffer.data), blobs[0].buffer.size), "x");
    manager_->releaseLndsTileBlobs(blobs);
    // The refresh this version asked for is forgotten: the next read reads.
    service_->cancelAllRequestTiles();
  }
}

// A batch read of a tile list answers each tile as a read of its own: a
// current tile, an emptied blob, a blob too short for its time stamp, an
// old tile, a missing row, and a tile not to be read.
TEST_F(LndsTmcAccessorTest, ABatchReadAnswersEachTileAsAReadOfItsOwn) {
  statuses({61, 62, 63, 64});
  answerLast({{61, 1, "current", 7}, {62, 1, "emptied", 7}, {63, 1, "shortened", 7}, {64, 1, "old", 7}});
  const uint32_t stamp = stampOf(61);
  clock_.nowMs = CurrentAt(stamp);
  execOnStore("update sfcTable set blob = x'' where rowid = 62");
  execOnStore("update sfcTable set blob = x'0100' where rowid = 63");
  veld::DataOnlineManagerImp* online = provider_.getDataOnlineManager();
  ASSERT_TRUE(online->modifyOnlineDataTimeStamp(
      online_test::Key(veld::lnds::kLndsTmcStoreDataType, 64, online->getDataSourceId("LNDS_TMC")),
      static_cast<int32_t>(stamp - 500)));

  // Tile 66 is only in the lane memory cache (with tile 61's bytes).
  veld::MemCacheManager* caches = provider_.getMemCacheManager();
  ASSERT_NE(caches, nullptr);
  caches->ensureCache(veld::kMemCacheIdLaneTiles);
  {
    veld::TileDataBuffer current;
    ASSERT_EQ(online->getOnlineTileData(
                  online_test::Key(veld::lnds::kLndsTmcStoreDataType, 61, online->getDataSourceId("LNDS_TMC")), current,
                  nullptr),
              veld::kTileDataFlagValid);
    // The cache holds the bytes as one holder of the blob buffer registry.
    veld::BlobReleaseRecord record;
    record.data = current.data;
    record.size = current.size;
    retainBlobBuffer(record.data);
    ASSERT_TRUE(caches->getCache(veld::kMemCacheIdLaneTiles)
                    ->put(veld::MemCacheKey(66, 0, veld::lnds::kLndsTmcStoreDataType), record, current.size, false));
  }

  struct Case {
    uint32_t tileId;
    bool skip;
    int32_t answer;
    bool overdue;
  };
  const Case cases[] = {
      {61, false, veld::kTileDataFlagValid, false}, {62, false, 0, false}, {63, false, 0, false},
      {64, false, veld::kTileDataFlagValid, true},  {65, false, 0, false}, {61, true, 0, false},
      {66, false, veld::kTileDataFlagValid, false},
  };
  const veld::lnds::LndsTmcReadBatch batch = veld::lnds::LndsTmcReads::beginBatch(&provider_);
  std::vector<veld::OnlineTileRead> tiles(sizeof(cases) / sizeof(cases[0]));
  for (size_t i = 0; i < tiles.size(); ++i) {
    tiles[i].tileId = cases[i].tileId;
    tiles[i].skip = cases[i].skip;
  }
  veld::lnds::LndsTmcReads::readStoredTiles(&provider_, batch, tiles.data(), tiles.size());
  for (size_t i = 0; i < tiles.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "tile " << cases[i].tileId << (cases[i].skip ? " skipped" : ""));
    const bool fromCache =
        tiles[i].flag == veld::kTileDataFlagValid && tiles[i].state == veld::kOnlineStateFromMemCache;
    veld::TileDataBuffer batched;
    batched.data = tiles[i].data;
    batched.size = tiles[i].size;
    uint32_t batchedStamp = 0;
    bool batchedOverdue = false;
    const int32_t batchedAnswer = veld::lnds::LndsTmcReads::checkStoredTile(batch, cases[i].tileId, tiles[i].flag,
                                                                            batched, batchedStamp, batchedOverdue);
    const std::string batchedBytes = online_test::TakeBytes(batched);
    if (cases[i].skip) {
      EXPECT_EQ(batchedAnswer, 0);
      EXPECT_TRUE(batchedBytes.empty());
      continue;
    }
    veld::TileDataBuffer single;
    uint32_t singleStamp = 0;
    bool singleOverdue = false;
    bool singleFromCache = false;
    const int32_t singleAnswer = veld::lnds::LndsTmcReads::getOnlineTmcTileData(
        &provider_, batch, cases[i].tileId, single, singleStamp, singleOverdue, singleFromCache);
    EXPECT_EQ(singleAnswer, cases[i].answer);
    EXPECT_EQ(singleOverdue, cases[i].overdue);
    EXPECT_EQ(batchedAnswer, singleAnswer);
    EXPECT_EQ(batchedBytes, online_test::TakeBytes(single));
    EXPECT_EQ(batchedStamp, singleStamp);
    EXPECT_EQ(batchedOverdue, singleOverdue);
    EXPECT_EQ(fromCache, singleFromCache);
    if (singleAnswer == veld::kTileDataFlagValid) EXPECT_FALSE(batchedBytes.empty());
    EXPECT_EQ(fromCache, cases[i].tileId == 66);
  }

  // Through getTmcTile: the current tile is served, the others are asked for
  // (the old one while its data is handed out).
  EXPECT_EQ(statuses({61, 62, 63, 64, 65}),
            (std::vector<int32_t>{veld::lnds::kLndsStatusPresent, veld::lnds::kLndsStatusWaiting,
                                  veld::lnds::kLndsStatusWaiting, veld::lnds::kLndsStatusRefresh,
                                  veld::lnds::kLndsStatusWaiting}));
}

TEST_F(LndsTmcAccessorTest, FailedAndUnlistedRequestsAreReportedOnTheNextRead) {
  statuses({41, 42});
  answerLast({{41, 2, "", 5}});  // lists 41 (removal), not 42
  // 42: the answer did not list it; reported as no data once.
  EXPECT_EQ(statuses({42}), (std::vector<int32_t>{veld::lnds::kLndsStatusNoData}));
  const SentRequest failed = sent_.back();
  failed.listener->onProcessHttpError(failed.id, fsdata::kRequestTileTmc, failed.param, 500);
  EXPECT_EQ(statuses({41}), (std::vector<int32_t>{veld::lnds::kLndsStatusWaiting}));
  // No ids: false.
  std::vector<LndsTileBlob> none;
  EXPECT_FALSE(manager_->getTmcTile({}, none));
}

}  // namespace

namespace {

TEST_F(LndsTmcAccessorTest, ClearingTheOnlineCacheForgetsTheDeliveredTiles) {
  statuses({51});
  answerLast({{51, 1, "x", 3}});
  EXPECT_FALSE(service_->isRepeatRequest(38, 51, "3"));
  EXPECT_FALSE(service_->isRepeatRequest(38, 51, "3"));
  provider_.OnlineTestProvider::getDataOnlineManager()->clearCache();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(service_->isRepeatRequest(38, 51, "3"));
}

}  // namespace
