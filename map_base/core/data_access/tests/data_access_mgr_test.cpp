/*
 * Tests how the data access manager translates types, registers its observer and forwards calls to
 * the map and SD data managers. Most tests build the manager over FakeLinks, which records what
 * reaches each side and supplies the canned answers, so a test sets the fake, makes the manager,
 * calls it and reads the records. Registration takes place during creation and removal during
 * destruction, so switches such as withSD are set before Make() when creation itself is under
 * test. One test replaces the fake with a real data manager and tile service to check that stored
 * tiles and request settings get through.
 */
#include "map_base/core/data_access/data_access_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "glyph/cache/glyph_db.h"
#include "glyph/cache/glyph_services.h"
#include "glyph/engine/glyph_engine.h"
#include "map_base/core/data_access/data_access_constants.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/provider/data_manager.h"

namespace {

using datafake::FakeLinks;

// ---------------------------------------------------------------------------
// Data types

TEST(DataAccessMgrTypes, MapCoreTypesToTheServiceAndBack) {
  // The mapping isn't one to one. Types 25, 26 and 27 share service type 42, which comes back as
  // 25, and the render types 28, 47, 53, 55 and 57 share 30, which comes back as 28. Unknown types
  // such as 6 or 1000 give 255 and come back as -1.
  const struct {
    uint32_t type;
    int sd;
    bool byMapData;
    int32_t back;
  } cases[] = {
      {1, 1, true, 1},       {2, 0, true, 2},     {5, 3, true, 5},     {11, 29, true, 11},  {22, 25, true, 22},
      {24, 41, true, 24},    {25, 42, true, 25},  {26, 42, true, 25},  {27, 42, true, 25},  {28, 30, false, 28},
      {47, 30, false, 28},   {53, 30, false, 28}, {55, 30, false, 28}, {57, 30, false, 28}, {38, 12, true, 38},
      {41, 15, true, 41},    {51, 37, true, 51},  {6, 255, true, -1},  {0, 255, true, -1},  {63, 255, true, -1},
      {1000, 255, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    // Starting from the opposite of the expected value shows that the call really writes the flag.
    bool byMapData = !c.byMapData;
    const uint8_t sd = DataAccessMgr::ToSDDataType(c.type, &byMapData);
    EXPECT_EQ(sd, c.sd);
    EXPECT_EQ(byMapData, c.byMapData);
    EXPECT_EQ(DataAccessMgr::ToSDDataType(c.type), sd);  // the flag is optional
    EXPECT_EQ(DataAccessMgr::FromSDDataType(sd), c.back);
  }
}

TEST(DataAccessMgrTypes, EveryServiceTypeMapsBackConsistently) {
  // Service types expected to have no map-core type. A change to the translation table has to be
  // matched here, since types outside this list must survive the round trip.
  const std::vector<int32_t> unmapped = {4, 5, 6, 8, 21, 22, 23, 24, 26, 27, 28, 31, 32, 35, 36};
  for (int32_t sd = 0; sd < maco::kSDDataTypeCount; ++sd) {
    SCOPED_TRACE(testing::Message() << "service type " << sd);
    const int32_t type = DataAccessMgr::FromSDDataType(sd);
    const bool listed = std::find(unmapped.begin(), unmapped.end(), sd) == unmapped.end();
    if (!listed) {
      EXPECT_EQ(type, maco::kNoMapDataType);
      continue;
    }
    // Stops before the cast below, where a negative type would turn into a huge unsigned one.
    ASSERT_GE(type, 0);
    // From the service side the round trip is exact even where types are shared: 30 gives 28, and
    // 28 gives 30 again.
    EXPECT_EQ(DataAccessMgr::ToSDDataType(static_cast<uint32_t>(type)), sd);
  }
  // Values outside the known range, negative ones included, must give -1 rather than index past a
  // table.
  for (int32_t sd : {-1, 43, 44, 255, 1 << 20}) EXPECT_EQ(DataAccessMgr::FromSDDataType(sd), -1) << sd;
}

TEST(DataAccessMgrTypes, BlobStatusesBecomeRecordCodes) {
  const struct {
    int32_t status;
    uint16_t code;
  } cases[] = {{0, 4}, {1, 6}, {2, 5}, {6, 5}, {-1, 5}};
  // Only statuses 0 and 1 have codes of their own, 4 and 6. The others tried, -1 among them, fall
  // to 5.
  for (const auto& c : cases) EXPECT_EQ(DataAccessMgr::MapBlobStatusToCode(c.status), c.code) << c.status;
}

// ---------------------------------------------------------------------------
// Life and requests through fake managers

class DataAccessMgrTest : public ::testing::Test {
 protected:
  // The manager keeps using the links until it is destroyed. The fixture member outlives managers
  // that are local to a test body, so their removal calls still find the fake.
  vitrel::SmartPtr<DataAccessMgr> Make() { return vitrel::MakeSmart<DataAccessMgr>(&links_); }
  FakeLinks links_;
};

TEST_F(DataAccessMgrTest, RegistersOnCreationAndUnregistersOnDestruction) {
  // This size is a process-wide variable. Setting the default first shows that creating the
  // manager changes it, and the store at the end keeps the change from leaking into other tests.
  g_labelGlyphSize.store(kDefaultLabelGlyphSize);
  vitrel::SmartPtr<DataAccessMgr> manager = Make();
  EXPECT_EQ(manager->GetRefCount(), vitrel::kRefCountBias);
  // The observer has two base classes, and a pointer to each may hold a different address.
  // Converting to the base type first makes the comparisons below match what each manager was
  // given.
  veld::mapdata::IMAPDBMgrObserver* mapSide = &manager->GetSDHttpObserver();
  veld::sd::ISDDBMgrObserver* sdSide = &manager->GetSDHttpObserver();
  EXPECT_EQ(links_.map.observer(veld::mapdata::kMapDataTypeTile), mapSide);
  EXPECT_EQ(links_.map.observer(veld::mapdata::kMapDataTypeExtra), mapSide);
  EXPECT_EQ(links_.map.observers.size(), 2u);
  EXPECT_EQ(links_.sd.observer, sdSide);
  // The base-map tile format version is recorded for type 1 (8000 kept as 8).
  EXPECT_EQ(links_.versions.getVersionStamp(maco::kBaseMapVersionDataType), 8u);
  EXPECT_EQ(g_labelGlyphSize.load(), maco::kMapCoreLabelGlyphSize);

  // Dropping the only reference destroys the manager. Removals must then equal registrations: two
  // on the map side, one for each data type, and one on the SD side.
  manager = nullptr;
  EXPECT_EQ(links_.map.observer(veld::mapdata::kMapDataTypeTile), nullptr);
  EXPECT_EQ(links_.map.observer(veld::mapdata::kMapDataTypeExtra), nullptr);
  EXPECT_EQ(links_.map.registrations, 2);
  EXPECT_EQ(links_.map.removals, 2);
  EXPECT_EQ(links_.sd.observer, nullptr);
  EXPECT_EQ(links_.sd.registrations, 1);
  EXPECT_EQ(links_.sd.removals, 1);
  g_labelGlyphSize.store(kDefaultLabelGlyphSize);
}

// Two views share one data service: each registers its own observer beside
// the other's, and a view that goes takes only its own away.
TEST_F(DataAccessMgrTest, TwoViewsKeepTheirOwnRegistrations) {
  vitrel::SmartPtr<DataAccessMgr> first = Make();
  vitrel::SmartPtr<DataAccessMgr> second = Make();
  veld::mapdata::IMAPDBMgrObserver* firstMap = &first->GetSDHttpObserver();
  veld::mapdata::IMAPDBMgrObserver* secondMap = &second->GetSDHttpObserver();
  const std::vector<veld::mapdata::IMAPDBMgrObserver*> both{firstMap, secondMap};
  for (int32_t type : {veld::mapdata::kMapDataTypeTile, veld::mapdata::kMapDataTypeExtra}) {
    // Comparing vectors also checks the order: the view created first stands first in each list.
    EXPECT_EQ(links_.map.observers.at(type), both) << type;
  }
  EXPECT_EQ(links_.sd.registered.size(), 2u);

  first = nullptr;
  // Removal has to be by observer, not by data type. Clearing the whole entry for a type would
  // silence the second view too.
  const std::vector<veld::mapdata::IMAPDBMgrObserver*> rest{secondMap};
  for (int32_t type : {veld::mapdata::kMapDataTypeTile, veld::mapdata::kMapDataTypeExtra}) {
    EXPECT_EQ(links_.map.observers.at(type), rest) << type;
  }
  ASSERT_EQ(links_.sd.registered.size(), 1u);
  EXPECT_EQ(links_.sd.observer, static_cast<veld::sd::ISDDBMgrObserver*>(&second->GetSDHttpObserver()));

  second = nullptr;
  EXPECT_EQ(links_.map.observer(veld::mapdata::kMapDataTypeTile), nullptr);
  EXPECT_TRUE(links_.sd.registered.empty());
}

TEST_F(DataAccessMgrTest, WithoutSDManagerOnlyTheMapSideIsRegistered) {
  // Set before Make(), because creation is what registers with the managers.
  links_.withSD = false;
  {
    vitrel::SmartPtr<DataAccessMgr> manager = Make();
    EXPECT_EQ(links_.map.observers.size(), 2u);
    // Render-data types go to the SD manager, which is absent.
    EXPECT_EQ(manager->GetGlobalBatchVersion(28, 1, 2), 0u);
    manager->ClearRenderDataOnlineCache(5, 6);
  }
  // Checked after the inner scope closes, so the destructor has also run without an SD manager.
  EXPECT_EQ(links_.sd.registrations, 0);
  EXPECT_TRUE(links_.sd.types.empty());
  EXPECT_TRUE(links_.sd.cleared.empty());
  EXPECT_EQ(links_.map.observer(veld::mapdata::kMapDataTypeTile), nullptr);
}

TEST_F(DataAccessMgrTest, PacingRecordOfARequestConfig) {
  vitrel::SmartPtr<DataAccessMgr> manager = Make();
  // The arguments are type, expiry, priority and group key. Type 5 arrives as service type 3,
  // while the pacing values checked below aren't passed in and come from the manager.
  manager->SetRequestConfig(5, 2, 10, 0);
  manager->SetRequestConfig(47, 65535, 50, 77);
  // Both records land on the map side, even though type 47 is a render type whose versions are
  // asked of the SD manager.
  ASSERT_EQ(links_.map.configs.size(), 2u);
  const veld::sd::SDRequestConfig& road = links_.map.configs[0];
  EXPECT_EQ(road.dataType, 3);
  EXPECT_EQ(road.groupKey, 0);
  EXPECT_EQ(road.enableInterval, 1);
  EXPECT_EQ(road.baseIntervalMs, 200);
  EXPECT_EQ(road.requestsPerStep, 3);
  EXPECT_EQ(road.maxCumulatedIntervalMs, 5000u);
  EXPECT_EQ(road.enableRestrain, 0);
  EXPECT_EQ(road.failuresBeforeRestraint, 15);
  EXPECT_EQ(road.restraintSeconds, 300);
  EXPECT_EQ(road.expiryTime, 2);
  EXPECT_EQ(road.priority, 10);
  const veld::sd::SDRequestConfig& smart = links_.map.configs[1];
  EXPECT_EQ(smart.dataType, 30);
  EXPECT_EQ(smart.groupKey, 77);
  // The manager passes 65535 on as it is. The limit is applied by NormalizeRequestConfig, to 7 *
  // 24 * 60 = 10080 minutes.
  EXPECT_EQ(smart.expiryTime, 65535);
  EXPECT_EQ(smart.priority, 50);
  // The service holds the expiry to one week.
  EXPECT_EQ(veld::sd::NormalizeRequestConfig(smart).expiryTime, 10080);
}

TEST_F(DataAccessMgrTest, BatchVersionsComeFromTheServingManager) {
  // Different numbers on the two sides make the answer itself show which manager was asked.
  links_.map.geoVersion = 11;
  links_.sd.geoVersion = 22;
  vitrel::SmartPtr<DataAccessMgr> manager = Make();
  EXPECT_EQ(manager->GetGlobalBatchVersion(1, 3, 4), 11u);
  EXPECT_EQ(manager->GetGlobalBatchVersion(55, 0, 0), 22u);
  // A single map query proves that the request for type 55 didn't reach this side as well. It went
  // to the SD manager as service type 30.
  ASSERT_EQ(links_.map.versionQueries.size(), 1u);
  EXPECT_EQ(links_.map.versionQueries[0].type, 1);
  EXPECT_EQ(links_.map.versionQueries[0].layerId, 3u);
  EXPECT_EQ(links_.map.versionQueries[0].subLayerId, 4u);
  EXPECT_EQ(links_.sd.types, std::vector<veld::sd::SDDataType>{30});

  manager->ClearRenderDataOnlineCache(5, 6);
  ASSERT_EQ(links_.sd.cleared.size(), 1u);
  EXPECT_EQ(links_.sd.cleared[0], (veld::sd::RenderDataID{5, 6}));
}

TEST_F(DataAccessMgrTest, TileAvailabilityReadsOneKey) {
  // Each case lists the blob statuses returned, whether the read succeeds and the expected answer.
  // Only the first blob counts, so {0, 2} is available and {2, 0} isn't. Statuses 0 and 1 both
  // mean available, and a failed read means not available whatever the blobs say.
  const struct {
    std::vector<int32_t> statuses;
    bool read;
    bool available;
  } cases[] = {
      {{}, true, false},     {{0}, true, true},    {{1}, true, true},   {{2}, true, false},
      {{2, 0}, true, false}, {{0, 2}, true, true}, {{0}, false, false},
  };
  vitrel::SmartPtr<DataAccessMgr> manager = Make();
  constexpr uint64_t kKey = 0x0001000500060007ull;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blobs " << c.statuses.size() << " read " << c.read);
    // The manager and the fake are shared by all cases, so the records start afresh each time.
    links_.map.reads.clear();
    links_.map.releases = 0;
    links_.map.statuses = c.statuses;
    links_.map.readResult = c.read;
    EXPECT_EQ(manager->IsTileAvailable(kKey, 41), c.available);
    ASSERT_EQ(links_.map.reads.size(), 1u);
    const veld::mapdata::MapDataReadParam& param = links_.map.reads[0];
    EXPECT_EQ(param.dataType, 15);
    EXPECT_EQ(param.requestKind, 1);
    EXPECT_EQ(param.datakeys, std::vector<uint64_t>{kKey});
    // Blobs from a successful read must be released exactly once, even when the tile turns out
    // unavailable, as with {2}. After an empty or failed read no release is expected.
    EXPECT_EQ(links_.map.releases, c.read && !c.statuses.empty() ? 1 : 0);
  }
}

TEST_F(DataAccessMgrTest, ForwardsToTheMapDataManagerAndAnswersNothingWithoutIt) {
  // The fake only hands back request ids, so the listener needs no behaviour.
  struct NullListener : veld::mapdata::MapDataRequestListener {
    void OnResponse(uint64_t, const veld::mapdata::MapDataRequestBuffer&) override {}
  } listener;
  const uint8_t bytes[3] = {1, 2, 3};
  veld::mapdata::BinStreamRequestParam stream(1, 0, 300, "http://127.0.0.1/stream");
  links_.map.requestId = 42;
  links_.map.saveResult = 7;
  links_.map.statuses = {0};
  {
    vitrel::SmartPtr<DataAccessMgr> manager = Make();
    EXPECT_EQ(manager->DownloadMapData(0, "http://127.0.0.1/tile", listener), 42u);
    EXPECT_EQ(manager->RequestMapData(stream, listener), 42u);
    EXPECT_EQ(manager->SaveMapData(30, 9, 8, bytes, 3), 7);
    manager->RequestGlobalBatchVersion("device", "group");
    std::vector<veld::mapdata::MapDataBlob> blobs;
    EXPECT_TRUE(manager->GetMapDataBlobs(veld::mapdata::MapDataReadParam(), blobs));
    // One status in the fake gives one blob. Releasing also empties the caller's vector, so it
    // holds no released blobs afterwards.
    EXPECT_EQ(blobs.size(), 1u);
    manager->ReleaseMapDataBlobs(blobs);
    EXPECT_TRUE(blobs.empty());
  }
  // Both kinds of request end up in one list in call order, the second with the URL held by the
  // stream parameter.
  EXPECT_EQ(links_.map.urls, (std::vector<std::string>{"http://127.0.0.1/tile", "http://127.0.0.1/stream"}));
  // The last number is the byte count, 3, after the three values passed ahead of the buffer.
  EXPECT_EQ(links_.map.saves, (std::vector<std::vector<uint64_t>>{{30, 9, 8, 3}}));
  EXPECT_EQ(links_.map.versionRequests, std::vector<std::string>{"device|group|0"});

  // Declared before the manager that uses it, so it is destroyed after that manager.
  FakeLinks bare;
  bare.withMap = false;
  vitrel::SmartPtr<DataAccessMgr> manager = vitrel::MakeSmart<DataAccessMgr>(&bare);
  std::vector<veld::mapdata::MapDataBlob> blobs;
  EXPECT_FALSE(manager->GetMapDataBlobs(veld::mapdata::MapDataReadParam(), blobs));
  EXPECT_FALSE(manager->IsTileAvailable(1, 1));
  EXPECT_EQ(manager->DownloadMapData(0, "http://127.0.0.1/tile", listener), 0u);
  EXPECT_EQ(manager->RequestMapData(stream, listener), 0u);
  EXPECT_EQ(manager->SaveMapData(30, 9, 8, bytes, 3), 0);
  EXPECT_EQ(manager->GetGlobalBatchVersion(1, 0, 0), 0u);
  // These three calls return nothing, so the test is simply that they come back without a map
  // manager.
  manager->SetRequestConfig(1, 1, 1, 0);
  manager->RequestGlobalBatchVersion("a", "b");
  manager->ReleaseMapDataBlobs(blobs);

  // No data service at all.
  vitrel::SmartPtr<DataAccessMgr> none =
      vitrel::MakeSmart<DataAccessMgr>(static_cast<maco::DataServiceLinks*>(nullptr));
  EXPECT_FALSE(none->IsTileAvailable(1, 1));
  EXPECT_EQ(none->GetGlobalBatchVersion(28, 0, 0), 0u);
  // The glyph databases don't depend on the data service and exist even without one.
  ASSERT_NE(none->GetNormalGlyphDB(), nullptr);
  ASSERT_NE(none->GetCustomGlyphDB(), nullptr);
}

// ---------------------------------------------------------------------------
// Glyph databases

TEST_F(DataAccessMgrTest, GlyphDatabasesOpenPerEngine) {
  vitrel::SmartPtr<DataAccessMgr> manager = Make();
  // The dump folder is the data directory: none here, so none is set.
  EXPECT_EQ(glyph::GlyphEngine::getDumpPath(), "");

  manager->OpenGlyphDB("v7");
  EXPECT_EQ(manager->GetNormalGlyphDB()->GetFontVersion(), "v7");
  EXPECT_EQ(manager->GetNormalGlyphDB()->GetEngineId(), maco::kNormalGlyphEngineId);
  EXPECT_EQ(manager->GetNormalGlyphDB()->GetSpName(), "normal_");
  EXPECT_EQ(manager->GetCustomGlyphDB()->GetSpName(), "");  // no glyph engine 3 yet

  // Once an engine with this id exists, the next OpenGlyphDB finds it and opens the custom
  // database too.
  glyph::GlyphEngine custom(glyph::GlyphEngine::Param(), maco::kCustomGlyphEngineId);
  // A null version is taken as an empty one and replaces "v7" on reopening.
  manager->OpenGlyphDB(nullptr);
  EXPECT_EQ(manager->GetNormalGlyphDB()->GetFontVersion(), "");
  EXPECT_EQ(manager->GetCustomGlyphDB()->GetEngineId(), maco::kCustomGlyphEngineId);
  EXPECT_EQ(manager->GetCustomGlyphDB()->GetSpName(), "custom_");
  manager->ClearFontAllCache(false);
  // The engine was declared after the manager and would be destroyed first. Releasing the manager
  // here lets it go while the engine is still there.
  manager.Reset();
}

// ---------------------------------------------------------------------------
// The engine's data manager behind the links

TEST(DataAccessMgrEngine, ReadsAndPacesThroughTheTileService) {
  veld::DataManagerImp dataManager;
  dataManager.create(veld::DATA_SOURCE_SD, 0);
  veld::sd::SDTileServiceImpl* service = dataManager.getSDTileService();
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(service->init(veld::sd::SDTileRequestConfig()));
  // Nothing is requested online.
  service->onNetworkStatusChanged(veld::sd::kNetworkStateNone);
  constexpr uint64_t kStored = 0x0001000200030004ull;
  auto tile = std::make_shared<veld::mapdata::StoredTile>();
  // The store uses the service's numbering, so the type has to be translated before the tile is
  // put in.
  tile->dataType = DataAccessMgr::ToSDDataType(1);
  tile->key = kStored;
  tile->main = "tile";
  ASSERT_TRUE(service->store().put(tile));

  vitrel::SmartPtr<DataAccessMgr> manager = vitrel::MakeSmart<DataAccessMgr>(&dataManager);
  ASSERT_NE(manager->GetDataService(), nullptr);
  EXPECT_TRUE(manager->IsTileAvailable(kStored, 1));
  // A neighbouring key and another type both miss, so the lookup needs key and type to match.
  EXPECT_FALSE(manager->IsTileAvailable(kStored + 1, 1));
  EXPECT_FALSE(manager->IsTileAvailable(kStored, 2));  // another type

  manager->SetRequestConfig(1, 65535, 1, 0);
  veld::sd::SDRequestConfig config;
  ASSERT_TRUE(service->getRequestConfig(1, &config));
  EXPECT_EQ(config.baseIntervalMs, 200);
  EXPECT_EQ(config.requestsPerStep, 3);
  EXPECT_EQ(config.maxCumulatedIntervalMs, 5000u);
  EXPECT_EQ(config.failuresBeforeRestraint, 15);
  EXPECT_EQ(config.restraintSeconds, 300);
  // Read back from the real service, the expiry of 65535 has already been held to the limit.
  EXPECT_EQ(config.expiryTime, 10080);
  manager = nullptr;
}

TEST_F(DataAccessMgrTest, DataQueriesGoToTheSDDataManagerAndAnswerItsLocalResults) {
  vitrel::SmartPtr<DataAccessMgr> manager = Make();
  veld::DataQueryParam query;
  query.dataType = 28;
  query.extQuery = "a=1";
  std::vector<veld::DataQueryResult> results;
  // Refused.
  EXPECT_FALSE(manager->QueryData(query, results));
  // The fake records a query even when it refuses it, which matters for the count at the end.
  ASSERT_EQ(1u, links_.sd.queries.size());
  EXPECT_EQ("a=1", links_.sd.queries[0].extQuery);
  // Taken, with a local answer.
  links_.sd.acceptQueries = true;
  veld::DataQueryResult local;
  local.errorCode = 0;
  local.data = {1, 2, 3};
  links_.sd.localAnswers.push_back(local);
  ASSERT_TRUE(manager->QueryData(query, results));
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), results[0].data);
  DataAccessMgr::ReleaseQueryResults(results);
  EXPECT_TRUE(results.empty());
  // Registering again keeps one observer.
  const int registrations = links_.sd.registrations;
  // The call reaches the SD manager again, so the registration count rises by one, but the same
  // observer isn't listed twice.
  manager->RegisterSDObserver();
  EXPECT_EQ(registrations + 1, links_.sd.registrations);
  EXPECT_EQ(1u, links_.sd.registered.size());
  // Without an SD data manager nothing is sent.
  links_.withSD = false;
  EXPECT_FALSE(manager->QueryData(query, results));
  EXPECT_EQ(2u, links_.sd.queries.size());
}

}  // namespace
