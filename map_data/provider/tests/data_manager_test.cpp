#include "map_data/provider/data_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "app/default_host_services.h"
#include "map_data/accessor/adcode_service.h"
#include "map_data/accessor/data_map_accessor.h"
#include "map_data/accessor/data_route_accessor.h"
#include "map_data/adcode/i18n_settings.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/sd_data_manager.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/paths/data_source_info.h"
#include "map_data/paths/data_table_name_helper.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/paths/path_manager.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/data_offline_manager.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_data/provider/tile_service.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/tile/tile_data.h"
#include "qtk/file.h"
#include "qtk/host_hooks.h"
#include "qtk/path.h"
#include "qtk/tests/temp_dir.h"

namespace {

using veld::DataManagerImp;

// Data types with directories of their own: lmkv stores ("cache_sql_font"),
// key-value files ("dl_sql_rescuearea_v1") and per-file blob databases
// ("dl_sql_cloudres_v1").
constexpr veld::DataType kLmkvType = 96;
constexpr veld::DataType kConfigType = 105;
constexpr veld::DataType kSfcType = 82;

veld::TileDataBuffer BufferOf(std::string& bytes) {
  veld::TileDataBuffer buffer;
  buffer.data = reinterpret_cast<uint8_t*>(&bytes[0]);
  buffer.size = static_cast<int32_t>(bytes.size());
  return buffer;
}

// A configuration text with a data path and a resource path under `root`.
std::string ConfigWithResources() { return "<data>./data/</data><res>./res/</res>"; }

TEST(DataManagerTest, CreateMakesTheObjectsOfTheSourceOnce) {
  qtk_test::TempDir dir;
  DataManagerImp sd;
  // Made with the provider.
  ASSERT_NE(sd.getURFileNameHelper(), nullptr);
  ASSERT_NE(sd.getTableNameHelper(), nullptr);
  ASSERT_NE(sd.getDataSourceRegistry(), nullptr);
  ASSERT_NE(sd.getFdHandlerManager(), nullptr);
  ASSERT_NE(sd.getDataVersionManager(), nullptr);
  ASSERT_NE(sd.getBlobHeaderCodec(), nullptr);
  ASSERT_NE(sd.getMemCacheManager(), nullptr);
  EXPECT_NE(sd.getMemCacheManager()->getCache(0), nullptr);
  EXPECT_EQ(sd.getRuntimeCacheLoader(), nullptr);
  EXPECT_EQ(sd.getDataOfflineManager(), nullptr);
  EXPECT_EQ(sd.getDataAdcodeAccessor(), nullptr);

  EXPECT_FALSE(sd.create(veld::DATA_SOURCE_SD, 3));  // no paths yet
  EXPECT_EQ(sd.getDataSource(), veld::DATA_SOURCE_SD);
  EXPECT_EQ(sd.getDataLanguage(), 3);
  veld::sd::SDTileServiceImpl* tiles = sd.getSDTileService();
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(tiles->provider(), &sd);
  EXPECT_FALSE(tiles->isInit());  // the data engine starts it
  EXPECT_EQ(sd.getLndsTileService(), nullptr);
  fsdata::RuntimeCacheLoaderImp* loader = sd.getRuntimeCacheLoader();
  ASSERT_NE(loader, nullptr);
  veld::DataOnlineManagerImp* online = sd.getDataOnlineManager();
  ASSERT_NE(online, nullptr);
  veld::DataOfflineManagerImp* offline = sd.getDataOfflineManager();
  ASSERT_NE(offline, nullptr);
  ASSERT_NE(sd.getDataAdcodeAccessor(), nullptr);
  veld::PathManagerImp* paths = sd.getPathManager();
  ASSERT_NE(paths, nullptr);

  // A failed create may run again; once the paths are there it succeeds
  // and keeps what it made; after that it does nothing.
  ASSERT_TRUE(paths->setConfigData(dir.path().c_str(), ConfigWithResources().c_str()));
  EXPECT_TRUE(sd.isInitSuccess());
  EXPECT_TRUE(sd.create(veld::DATA_SOURCE_SD, 3));
  EXPECT_TRUE(sd.create(veld::DATA_SOURCE_LNDS, 5));
  EXPECT_EQ(sd.getDataSource(), veld::DATA_SOURCE_SD);
  EXPECT_EQ(sd.getDataLanguage(), 3);
  EXPECT_EQ(sd.getPathManager(), paths);
  EXPECT_EQ(sd.getSDTileService(), tiles);
  EXPECT_EQ(sd.getRuntimeCacheLoader(), loader);
  EXPECT_EQ(sd.getDataOnlineManager(), online);
  EXPECT_EQ(sd.getDataOfflineManager(), offline);

  DataManagerImp lnds;
  lnds.create(veld::DATA_SOURCE_LNDS, 0);
  EXPECT_EQ(lnds.getSDTileService(), nullptr);
  EXPECT_NE(lnds.getLndsTileService(), nullptr);
  EXPECT_NE(lnds.getRuntimeCacheLoader(), nullptr);
  EXPECT_NE(lnds.getDataOfflineManager(), nullptr);
}

// refreshPath succeeds only with an offline root (the offline path, else the
// data path) and administrative codes set up from a resource path.
TEST(DataManagerTest, RefreshPathNeedsAnOfflineRootAndTheAdministrativeCodes) {
  qtk_test::TempDir dir;
  DataManagerImp provider;
  EXPECT_FALSE(provider.refreshPath());  // no path configuration before create
  provider.create(veld::DATA_SOURCE_SD, 0);
  veld::PathManagerImp* paths = provider.getPathManager();
  veld::DataURFileNameHelper* names = provider.getURFileNameHelper();

  paths->setOnlinePath((dir / "online").c_str());
  EXPECT_FALSE(provider.refreshPath());  // the online root alone is not enough
  EXPECT_FALSE(provider.isInitSuccess());
  EXPECT_EQ(names->onlineRoot(), dir / "online");
  EXPECT_EQ(names->offlineRoot(), "");

  paths->setOfflinePath((dir / "offline").c_str());
  EXPECT_FALSE(provider.refreshPath());  // no resource path
  EXPECT_FALSE(provider.isInitSuccess());
  EXPECT_EQ(names->offlineRoot(), dir / "offline");

  // The configuration brings a data path and a resource path; the offline
  // path still comes first.
  ASSERT_TRUE(paths->setConfigData(dir.path().c_str(), ConfigWithResources().c_str()));
  EXPECT_TRUE(provider.isInitSuccess());
  EXPECT_TRUE(provider.refreshPath());
  EXPECT_EQ(names->offlineRoot(), dir / "offline");
  paths->setOfflinePath("");
  EXPECT_TRUE(provider.refreshPath());
  EXPECT_EQ(names->offlineRoot(), dir / "data/");

  // A configuration without a resource path fails again.
  ASSERT_TRUE(paths->setConfigData(dir.path().c_str(), "<data>./data/</data>"));
  EXPECT_FALSE(provider.isInitSuccess());
  EXPECT_FALSE(provider.refreshPath());
}

TEST(DataManagerTest, SettingAPathManagerReplacesItAndRefreshesThePaths) {
  qtk_test::TempDir dir;
  DataManagerImp provider;
  provider.create(veld::DATA_SOURCE_LNDS, 0);
  veld::PathManagerImp* first = provider.getPathManager();
  EXPECT_FALSE(provider.setPathManager(nullptr));
  EXPECT_EQ(provider.getPathManager(), first);

  auto replacement = std::make_unique<veld::PathManagerImp>(&provider);
  ASSERT_TRUE(replacement->setConfigData(dir.path().c_str(), ConfigWithResources().c_str()));
  veld::PathManagerImp* second = replacement.get();
  EXPECT_TRUE(provider.setPathManager(replacement.release()));
  EXPECT_EQ(provider.getPathManager(), second);
  EXPECT_TRUE(provider.isInitSuccess());  // a lane-level provider sets up its codes too
  EXPECT_EQ(provider.getURFileNameHelper()->offlineRoot(), dir / "data/");

  // The configuration went: true all the same, the result is false.
  auto empty = std::make_unique<veld::PathManagerImp>(&provider);
  EXPECT_TRUE(provider.setPathManager(empty.release()));
  EXPECT_FALSE(provider.isInitSuccess());
}

// The resource path of a standard-map provider goes to the administrative
// codes' internationalisation settings once they exist.
TEST(DataManagerTest, TheResourcePathReachesTheInternationalisationSettings) {
  qtk_test::TempDir dir;
  veld::I18nSettings& i18n = veld::I18nSettings::instance();
  EXPECT_EQ(veld::I18nSettings::existingInstance(), &i18n);
  EXPECT_EQ(i18n.language(), "zh");
  EXPECT_EQ(i18n.country(), "CN");
  i18n.setI18nPath("");
  DataManagerImp lnds;
  lnds.create(veld::DATA_SOURCE_LNDS, 0);
  ASSERT_TRUE(lnds.getPathManager()->setConfigData(dir.path().c_str(), ConfigWithResources().c_str()));
  EXPECT_EQ(i18n.getI18nPath(), "");
  DataManagerImp sd;
  sd.create(veld::DATA_SOURCE_SD, 0);
  ASSERT_TRUE(sd.getPathManager()->setConfigData(dir.path().c_str(), ConfigWithResources().c_str()));
  EXPECT_EQ(i18n.getI18nPath(), dir / "res/");
  i18n.setI18nPath("");
}

TEST(DataManagerTest, TheLoadersReachTheirFilesThroughTheProvider) {
  qtk_test::TempDir dir;
  DataManagerImp provider;
  provider.create(veld::DATA_SOURCE_SD, 0);
  provider.getPathManager()->setOnlinePath((dir / "online").c_str());
  provider.refreshPath();
  fsdata::RuntimeCacheLoaderImp* loader = provider.getRuntimeCacheLoader();
  ASSERT_NE(loader, nullptr);

  EXPECT_EQ(loader->getDataTypePath(kLmkvType), dir / "online/cache_sql_font");
  std::string bytes = "blob";
  ASSERT_TRUE(loader->addBlobData(kLmkvType, "a.db", 7, BufferOf(bytes)));
  veld::TileDataBuffer out;
  ASSERT_TRUE(loader->getBlobData(kLmkvType, "a.db", 7, out));
  EXPECT_EQ("blob", std::string(reinterpret_cast<char*>(out.data), static_cast<size_t>(out.size)));
  free(out.data);
  EXPECT_TRUE(qtk::PathExists((dir / "online/cache_sql_font/a.db").c_str()));

  ASSERT_TRUE(loader->addConfigData(kConfigType, "conf.db", "style", "night"));
  std::string value;
  EXPECT_TRUE(loader->getConfigData(kConfigType, "conf.db", "style", value));
  EXPECT_EQ("night", value);
  EXPECT_TRUE(qtk::PathExists((dir / "online/dl_sql_rescuearea_v1/conf.db").c_str()));

  // A per-file blob database is registered as a data source under its store
  // key; the file names place it in the data type's directory.
  veld::TileDataBuffer none;
  loader->getBlobDataWithSubDirectory(kSfcType, "2024", "b.db", 1, none);
  const int32_t id = provider.getDataOnlineManager()->getDataSourceId("82_2024_b.db");
  ASSERT_NE(id, 0);
  std::string path;
  bool exists = false;
  provider.getURFileNameHelper()->getURFileName(path, 0, kSfcType, exists, false, false, id, nullptr, false);
  EXPECT_EQ(path, dir / "online/dl_sql_cloudres_v1/2024/b.db");
}

TEST(DataManagerTest, DataSourceDescriptionsStartEmptyAndGoBack) {
  DataManagerImp provider;
  veld::DataSourceInfo* info = provider.createDataSourceInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getName(), nullptr);
  EXPECT_EQ(info->getDataType(), veld::DataSourceInfo::kNoDataType);
  provider.releaseDataSourceInfo(info);
  provider.releaseDataSourceInfo(nullptr);
}

// A provider destroyed while its tile service runs ends the service's thread
// first.
TEST(DataManagerTest, DestroyingTheProviderEndsARunningTileService) {
  auto provider = veld::DataProviderFactory::createInstance(veld::DATA_SOURCE_SD, 0);
  ASSERT_NE(provider->getSDTileService(), nullptr);
  ASSERT_TRUE(provider->getSDTileService()->init(veld::sd::SDTileRequestConfig()));
  provider->getSDTileService()->clearRequestRecords();
  static_cast<DataManagerImp*>(provider.get())->clearTileRequestRecords();
  veld::DataProviderFactory::destroy(std::move(provider));
}

// What each data source makes and answers: the database managers of its
// own kind, null for the other kind; source-bound setters act only on their
// own source.
TEST(DataManagerTest, GettersDependOnTheDataSource) {
  DataManagerImp sd;
  sd.create(veld::DATA_SOURCE_SD, 0);
  DataManagerImp lnds;
  lnds.create(veld::DATA_SOURCE_LNDS, 0);

  ASSERT_NE(sd.getMapSDDBManager(), nullptr);
  ASSERT_NE(sd.getPosSDDBManager(), nullptr);
  ASSERT_NE(sd.getRoutingDBManager(), nullptr);
  ASSERT_NE(sd.getMapDataDBManager(), nullptr);
  EXPECT_STREQ(sd.getMapSDDBManager()->managerName(), "MapSDDBManager");
  EXPECT_STREQ(sd.getPosSDDBManager()->managerName(), "PosSDDBManager");
  EXPECT_STREQ(sd.getRoutingDBManager()->managerName(), "RoutingDBManager");
  for (veld::lnds::LndsDataManagerImpl* manager :
       {sd.getMapLndsDBManager(), sd.getGuideLndsDBManager(), sd.getPosLndsDBManager(), sd.getVAELndsDBManager()}) {
    EXPECT_EQ(manager, nullptr);
  }
  EXPECT_EQ(sd.getLndsTileContentParser(false), nullptr);

  EXPECT_EQ(lnds.getMapSDDBManager(), nullptr);
  EXPECT_EQ(lnds.getPosSDDBManager(), nullptr);
  EXPECT_EQ(lnds.getRoutingDBManager(), nullptr);
  EXPECT_EQ(lnds.getMapDataDBManager(), nullptr);
  const std::vector<std::pair<veld::lnds::LndsDataManagerImpl*, int32_t>> kinds = {
      {lnds.getMapLndsDBManager(), veld::lnds::kLndsManagerMap},
      {lnds.getGuideLndsDBManager(), veld::lnds::kLndsManagerGuide},
      {lnds.getPosLndsDBManager(), veld::lnds::kLndsManagerPos},
      {lnds.getVAELndsDBManager(), veld::lnds::kLndsManagerVAE}};
  for (const auto& kind : kinds) {
    ASSERT_NE(kind.first, nullptr);
    EXPECT_EQ(kind.first->getManagerType(), kind.second);
    EXPECT_EQ(kind.first->getDataProvider(), &lnds);
  }
  ASSERT_NE(lnds.getLndsTileContentParser(false), nullptr);
  EXPECT_EQ(lnds.getLndsTileContentParser(true), nullptr);
  EXPECT_EQ(lnds.getLndsTileContentUserCount(), 0);
  EXPECT_EQ(lnds.getSecondLndsTileContentUserCount(), 0);

  // Without a content parser: false and -1.
  uint32_t* cities = nullptr;
  EXPECT_FALSE(sd.isRequestLndsNearCities(1, 2, 3, 4, nullptr, nullptr));
  EXPECT_EQ(sd.getCities(0, &cities), -1);

  // The link to the lane-level provider: standard map data only; the
  // lane-level managers' accessors learn the standard-map provider.
  sd.setLndsDataProvider(nullptr);
  EXPECT_EQ(sd.getLndsDataProvider(), nullptr);
  lnds.setLndsDataProvider(&sd);
  EXPECT_EQ(lnds.getLndsDataProvider(), nullptr);
  EXPECT_EQ(lnds.getMapLndsDBManager()->getLndsDataAccessor()->getSDDataProvider(), nullptr);
  sd.setLndsDataProvider(&lnds);
  EXPECT_EQ(sd.getLndsDataProvider(), &lnds);
  for (const auto& kind : kinds) EXPECT_EQ(kind.first->getLndsDataAccessor()->getSDDataProvider(), &sd);

  // Priorities.
  EXPECT_EQ(lnds.getLndsDataPriority(), veld::kDefaultLndsDataPriority);
  lnds.setLndsDataPriority(7);
  lnds.setLndsDataPriority(0);  // kept
  EXPECT_EQ(lnds.getLndsDataPriority(), 7);
}

// The lane-level guide and position managers take the host's lane-level
// content text; the map and assistance managers do not, and without an
// answer from the host the text is empty.
TEST(DataManagerTest, TheGuideAndPositionManagersTakeTheHostsLaneContentText) {
  orvo_app::AppInfoProvider info;
  qtk::HostHooks table;
  table.SetServiceHook(&info);
  qtk::HostHooks::Install(&table);
  info.setLaneContentText("guide text");
  qtk_test::TempDir dir;
  {
    DataManagerImp lnds;
    lnds.create(veld::DATA_SOURCE_LNDS, 0);
    EXPECT_EQ(lnds.getGuideLndsDBManager()->getServiceText(), "guide text");
    EXPECT_EQ(lnds.getPosLndsDBManager()->getServiceText(), "guide text");
    EXPECT_EQ(lnds.getMapLndsDBManager()->getServiceText(), "");
    EXPECT_EQ(lnds.getVAELndsDBManager()->getServiceText(), "");
  }
  info.clearAnswers();
  {
    DataManagerImp lnds;
    lnds.create(veld::DATA_SOURCE_LNDS, 0);
    EXPECT_EQ(lnds.getGuideLndsDBManager()->getServiceText(), "");
  }
  qtk::HostHooks::Install(nullptr);
}

TEST(DataManagerTest, OnlyStandardMapDataSetsTheGlobalDataPriority) {
  DataManagerImp sd;
  sd.create(veld::DATA_SOURCE_SD, 0);
  DataManagerImp lnds;
  lnds.create(veld::DATA_SOURCE_LNDS, 0);
  EXPECT_EQ(sd.getGlobalDataPriority(), veld::kDefaultGlobalDataPriority);
  sd.setGlobalDataPriority(9);
  lnds.setGlobalDataPriority(9);
  EXPECT_EQ(sd.getGlobalDataPriority(), 9);
  EXPECT_EQ(lnds.getGlobalDataPriority(), veld::kDefaultGlobalDataPriority);
}

TEST(DataManagerTest, TileBuffersSwitchesAndTexts) {
  DataManagerImp provider;
  veld::TileData* data = provider.createTileData();
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->isValid());
  provider.releaseTileData(data);
  provider.releaseTileData(nullptr);
  veld::TileDataSet* tile = provider.createLndsTile(3);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->getCount(), 3);
  EXPECT_FALSE(tile->getTileData(2)->isValid());
  provider.releaseLndsTile(tile);
  provider.releaseLndsTile(nullptr);
  EXPECT_EQ(provider.createLndsTile(-1), nullptr);

  EXPECT_TRUE(provider.getProviderFlag());
  EXPECT_TRUE(provider.setProviderFlag(false));
  EXPECT_FALSE(provider.getProviderFlag());
  EXPECT_FALSE(provider.getDebugSwitch());
  EXPECT_TRUE(provider.setDebugSwitch(true));
  EXPECT_TRUE(provider.getDebugSwitch());
  std::string text = "x";
  provider.getExtraText(text);
  EXPECT_EQ(text, "");
}

// Records what a lane-level provider tells its observers.
class RecordingLndsObserver : public veld::ILndsDBObserver {
 public:
  void onLndsDataSaved(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag) override {
    events.push_back("saved " + std::to_string(kind) + " " + std::to_string(tileIds.size()) + " " +
                     std::to_string(flag));
  }
  void onLndsDBVersionLocked(int32_t kind, const std::string& version, bool naviLocked) override {
    events.push_back("locked " + std::to_string(kind) + " " + version + " " + std::to_string(naviLocked));
  }
  void onLndsOfflineUpdate(int32_t kind, int32_t region, int32_t after) override {
    events.push_back("offline " + std::to_string(kind) + " " + std::to_string(region) + " " + std::to_string(after));
  }
  std::vector<std::string> events;
};

struct LockState {
  std::string db;
  bool dbLocked;
  bool naviLocked;
};

LockState StateOf(DataManagerImp& provider) {
  LockState state;
  provider.getLndsDBVersion(state.db);
  state.dbLocked = provider.isLockLndsDBVer();
  state.naviLocked = provider.isLockLndsNaviDBVer();
  return state;
}

// The lane-level data-version lock, step by step: the database version,
// the navigation version, when the tile service is asked for a version's
// data version and when the observers hear of a lock.
TEST(DataManagerTest, LaneLevelVersionLock) {
  DataManagerImp lnds;
  lnds.create(veld::DATA_SOURCE_LNDS, 0);
  RecordingLndsObserver observer;
  lnds.addLndsDBObserver(&observer);
  auto* tiles = dynamic_cast<veld::lnds::LndsTileServiceImpl*>(lnds.getLndsTileService());
  ASSERT_NE(tiles, nullptr);

  // A database version without a navigation version: locked, nobody told.
  lnds.lockLndsDBVerion("v1");
  LockState state = StateOf(lnds);
  EXPECT_EQ(state.db, "v1");
  EXPECT_TRUE(state.dbLocked);
  EXPECT_FALSE(state.naviLocked);
  EXPECT_TRUE(observer.events.empty());

  // A navigation version that differs: its data version is asked for, the
  // flag stays.
  lnds.lockLndsNaviDBVerion("v2");
  EXPECT_EQ(tiles->lastRequestedDataVersion(), "v2");
  EXPECT_FALSE(lnds.isLockLndsNaviDBVer());
  EXPECT_TRUE(observer.events.empty());

  // The database version catches up: the observers hear of it, navigation
  // is locked too.
  lnds.lockLndsDBVerion("v2");
  state = StateOf(lnds);
  EXPECT_EQ(state.db, "v2");
  EXPECT_TRUE(state.naviLocked);
  EXPECT_EQ(observer.events, (std::vector<std::string>{"locked 0 v2 1"}));

  // Both already hold the text: nothing changes, nobody is told.
  lnds.lockLndsDBVerion("v2");
  lnds.lockLndsNaviDBVerion("v2");
  EXPECT_EQ(observer.events.size(), 1u);

  // A database version the navigation does not use: told, not navi-locked.
  lnds.lockLndsDBVerion("v3");
  EXPECT_FALSE(lnds.isLockLndsNaviDBVer());
  EXPECT_EQ(observer.events.back(), "locked 0 v3 0");
  // A navigation version equal to the locked one locks navigation without
  // a request.
  lnds.lockLndsNaviDBVerion("v3");
  EXPECT_TRUE(lnds.isLockLndsNaviDBVer());
  EXPECT_EQ(tiles->lastRequestedDataVersion(), "v2");

  // Unlocking empties the database version and both flags; the navigation
  // version stays (locking it again matches at once).
  lnds.lockLndsDBVerion(nullptr);
  state = StateOf(lnds);
  EXPECT_EQ(state.db, "");
  EXPECT_FALSE(state.dbLocked);
  EXPECT_FALSE(state.naviLocked);
  lnds.lockLndsDBVerion("v3");
  EXPECT_TRUE(lnds.isLockLndsNaviDBVer());
  lnds.removeLndsDBObserver(&observer);

  // A standard-map provider has no lock.
  DataManagerImp sd;
  sd.create(veld::DATA_SOURCE_SD, 0);
  sd.lockLndsDBVerion("v1");
  sd.lockLndsNaviDBVerion("v1");
  EXPECT_FALSE(sd.isLockLndsDBVer());
  EXPECT_FALSE(sd.isLockLndsNaviDBVer());
  std::string version = "x";
  sd.getLndsDBVersion(version);
  EXPECT_EQ(version, "");
}

// Adds the other observer, or removes itself, from within a call.
class ReentrantObserver : public RecordingLndsObserver {
 public:
  void onLndsOfflineUpdate(int32_t kind, int32_t region, int32_t after) override {
    RecordingLndsObserver::onLndsOfflineUpdate(kind, region, after);
    if (addOther != nullptr) provider->addLndsDBObserver(addOther);
    if (removeSelf) provider->removeLndsDBObserver(this);
  }
  DataManagerImp* provider = nullptr;
  veld::ILndsDBObserver* addOther = nullptr;
  bool removeSelf = false;
};

TEST(DataManagerTest, LaneLevelObserversAreToldOnceEachAndMayChangeTheSetFromACall) {
  DataManagerImp lnds;
  lnds.create(veld::DATA_SOURCE_LNDS, 0);
  ReentrantObserver observers[2];
  for (ReentrantObserver& o : observers) o.provider = &lnds;
  RecordingLndsObserver late;
  lnds.addLndsDBObserver(&observers[1]);
  lnds.addLndsDBObserver(&observers[0]);
  lnds.addLndsDBObserver(&observers[0]);  // stays once
  lnds.addLndsDBObserver(nullptr);

  lnds.notifyLndsDataSaved(3, {1, 2}, true);
  for (ReentrantObserver& o : observers) EXPECT_EQ(o.events, (std::vector<std::string>{"saved 3 2 1"}));

  // From within a call: one observer adds another, one removes itself. No
  // lock is held, so neither blocks.
  observers[0].addOther = &late;
  observers[1].removeSelf = true;
  lnds.notifyLndsOfflineUpdate(0, 12, 1);
  lnds.notifyLndsOfflineUpdate(0, 12, 0);
  EXPECT_EQ(observers[0].events.size(), 3u);
  EXPECT_EQ(observers[1].events.size(), 2u);  // gone after the first update
  EXPECT_FALSE(late.events.empty());

  lnds.clearLndsDBObservers();
  lnds.notifyLndsOfflineUpdate(0, 1, 1);
  EXPECT_EQ(observers[0].events.size(), 3u);

  // A standard-map provider keeps no observers.
  DataManagerImp sd;
  sd.create(veld::DATA_SOURCE_SD, 0);
  RecordingLndsObserver ignored;
  sd.addLndsDBObserver(&ignored);
  sd.notifyLndsOfflineUpdate(0, 1, 1);
  EXPECT_TRUE(ignored.events.empty());
}

// Only the standard-map provider checks its online file; a small one stays.
TEST(DataManagerTest, OnlyTheStandardMapProviderChecksItsOnlineFileSize) {
  qtk_test::TempDir dir;
  DataManagerImp sd;
  sd.create(veld::DATA_SOURCE_SD, 0);
  sd.getPathManager()->setOnlinePath((dir / "online").c_str());
  sd.refreshPath();
  EXPECT_FALSE(sd.checkAndRemoveLargeOnlineData());  // nothing to remove
  ASSERT_NE(sd.getDataMapAccessor(), nullptr);
  ASSERT_NE(sd.getDataRouteAccessor(), nullptr);
  EXPECT_EQ(sd.getBusyCount(), 0);
  DataManagerImp lnds;
  lnds.create(veld::DATA_SOURCE_LNDS, 0);
  EXPECT_TRUE(lnds.checkAndRemoveLargeOnlineData());
}

}  // namespace
