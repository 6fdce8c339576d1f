/*
 * Builds whole data providers over temporary directories and checks how their parts are made,
 * connected and taken down. Creation makes the objects of the chosen data source; the path manager
 * then receives the roots, and refreshPath passes them to the file names, through which the
 * loaders find their files. A provider counts as initialised only once it has an offline root, but
 * its parts exist and can partly work before that. The later tests cover the global priority, data
 * source descriptions and destruction with a running tile service.
 */
#include "map_data/data_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "map_data/data_online_manager.h"
#include "map_data/data_source_info.h"
#include "map_data/data_ur_file_name_helper.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/path_manager.h"
#include "map_data/tile_service.h"
#include "qtk/file.h"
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

// The buffer borrows the string's bytes without copying, so the string must outlive the buffer and
// stay unchanged meanwhile.
veld::TileDataBuffer BufferOf(std::string& bytes) {
  veld::TileDataBuffer buffer;
  buffer.data = reinterpret_cast<uint8_t*>(&bytes[0]);
  buffer.size = static_cast<int32_t>(bytes.size());
  return buffer;
}

TEST(DataManagerTest, CreateMakesTheObjectsOfTheSourceOnce) {
  qtk_test::TempDir dir;
  DataManagerImp sd;
  ASSERT_NE(sd.getURFileNameHelper(), nullptr);  // made with the provider
  EXPECT_EQ(sd.getRuntimeCacheLoader(), nullptr);
  // False does not mean that nothing was made: the source, language, tile service, loader and
  // online manager are all in place afterwards, as the next checks show.
  EXPECT_FALSE(sd.create(veld::DATA_SOURCE_SD, 3));  // no offline root yet
  EXPECT_EQ(sd.getDataSource(), veld::DATA_SOURCE_SD);
  EXPECT_EQ(sd.getDataLanguage(), 3);
  veld::sd::SDTileServiceImpl* tiles = sd.getSDTileService();
  ASSERT_NE(tiles, nullptr);
  // The service points back to its provider, so the provider must outlive it.
  EXPECT_EQ(tiles->provider(), &sd);
  EXPECT_FALSE(tiles->isInit());  // the data engine starts it
  EXPECT_EQ(sd.getLndsTileService(), nullptr);
  fsdata::RuntimeCacheLoaderImp* loader = sd.getRuntimeCacheLoader();
  ASSERT_NE(loader, nullptr);
  veld::DataOnlineManagerImp* online = sd.getDataOnlineManager();
  ASSERT_NE(online, nullptr);
  ASSERT_NE(sd.getPathManager(), nullptr);

  // A failed create may run again; once the paths are there it succeeds
  // and keeps what it made; after that it does nothing.
  sd.getPathManager()->setOfflinePath((dir / "offline").c_str());
  EXPECT_TRUE(sd.create(veld::DATA_SOURCE_SD, 3));
  EXPECT_TRUE(sd.isInitSuccess());
  // After a success, another create returns true but ignores its arguments: the source stays SD
  // although LNDS is asked for. Callers must not read true as a change of source.
  EXPECT_TRUE(sd.create(veld::DATA_SOURCE_LNDS, 5));
  EXPECT_EQ(sd.getDataSource(), veld::DATA_SOURCE_SD);
  EXPECT_EQ(sd.getSDTileService(), tiles);
  EXPECT_EQ(sd.getRuntimeCacheLoader(), loader);
  EXPECT_EQ(sd.getDataOnlineManager(), online);

  DataManagerImp lnds;
  // The result is left unchecked, since no offline root is set; the objects compared below are
  // made regardless.
  lnds.create(veld::DATA_SOURCE_LNDS, 0);
  EXPECT_EQ(lnds.getSDTileService(), nullptr);
  EXPECT_NE(lnds.getLndsTileService(), nullptr);
  EXPECT_NE(lnds.getRuntimeCacheLoader(), nullptr);
}

TEST(DataManagerTest, RefreshPathHandsThePathsToTheFileNames) {
  qtk_test::TempDir dir;
  DataManagerImp provider;
  EXPECT_FALSE(provider.refreshPath());  // no path configuration before create
  provider.create(veld::DATA_SOURCE_SD, 0);
  veld::PathManagerImp* paths = provider.getPathManager();
  veld::DataURFileNameHelper* names = provider.getURFileNameHelper();

  paths->setOnlinePath((dir / "online").c_str());
  EXPECT_FALSE(provider.refreshPath());  // the online root alone is not enough
  EXPECT_FALSE(provider.isInitSuccess());
  // The online root reaches the file names even though refreshPath returned false.
  EXPECT_EQ(names->onlineRoot(), dir / "online");
  EXPECT_EQ(names->offlineRoot(), "");

  paths->setOfflinePath((dir / "offline").c_str());
  EXPECT_TRUE(provider.refreshPath());
  EXPECT_TRUE(provider.isInitSuccess());
  EXPECT_EQ(names->offlineRoot(), dir / "offline");

  // Emptied paths leave no offline root to take.
  paths->setOnlinePath("");
  paths->setOfflinePath("");
  EXPECT_FALSE(provider.refreshPath());
  // The initialised state is not permanent: a refresh without an offline root takes it back.
  EXPECT_FALSE(provider.isInitSuccess());
}

TEST(DataManagerTest, TheLoadersReachTheirFilesThroughTheProvider) {
  qtk_test::TempDir dir;
  DataManagerImp provider;
  provider.create(veld::DATA_SOURCE_SD, 0);
  provider.getPathManager()->setOnlinePath((dir / "online").c_str());
  // Returns false for lack of an offline root, but hands over the online root, which is all that
  // the loaders need here.
  provider.refreshPath();
  fsdata::RuntimeCacheLoaderImp* loader = provider.getRuntimeCacheLoader();
  ASSERT_NE(loader, nullptr);

  EXPECT_EQ(loader->getDataTypePath(kLmkvType), dir / "online/cache_sql_font");
  std::string bytes = "blob";
  // Only directories were configured; the loader makes the store file itself on this first write,
  // as the existence check below confirms.
  ASSERT_TRUE(loader->addBlobData(kLmkvType, "a.db", 7, BufferOf(bytes)));
  veld::TileDataBuffer out;
  ASSERT_TRUE(loader->getBlobData(kLmkvType, "a.db", 7, out));
  EXPECT_EQ("blob", std::string(reinterpret_cast<char*>(out.data), static_cast<size_t>(out.size)));
  // The loader allocated the output bytes and the caller owns them, so they are released with
  // free.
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
  // Nothing was stored in b.db, so the result is not checked. The call is made for its side
  // effect, the registration looked up next.
  loader->getBlobDataWithSubDirectory(kSfcType, "2024", "b.db", 1, none);
  // The key joins the data type, subdirectory and file name with underscores: 82, 2024 and b.db.
  // An id of 0 would mean that no such source is registered.
  const int32_t id = provider.getDataOnlineManager()->getDataSourceId("82_2024_b.db");
  ASSERT_NE(id, 0);
  std::string path;
  bool exists = false;
  // The id is what leads to the file: the path combines the online root, the type's directory, the
  // subdirectory 2024 and the name b.db.
  provider.getURFileNameHelper()->getURFileName(path, 0, kSfcType, exists, false, false, id, nullptr, false);
  EXPECT_EQ(path, dir / "online/dl_sql_cloudres_v1/2024/b.db");
}

TEST(DataManagerTest, OnlyStandardMapDataSetsTheGlobalDataPriority) {
  DataManagerImp sd;
  sd.create(veld::DATA_SOURCE_SD, 0);
  DataManagerImp lnds;
  lnds.create(veld::DATA_SOURCE_LNDS, 0);
  EXPECT_EQ(sd.getGlobalDataPriority(), veld::kDefaultGlobalDataPriority);
  sd.setGlobalDataPriority(9);
  // The call is accepted but has no effect on an LNDS provider, which keeps the default.
  lnds.setGlobalDataPriority(9);
  EXPECT_EQ(sd.getGlobalDataPriority(), 9);
  EXPECT_EQ(lnds.getGlobalDataPriority(), veld::kDefaultGlobalDataPriority);
}

TEST(DataManagerTest, DataSourceDescriptionsStartEmptyAndGoBack) {
  DataManagerImp provider;
  veld::DataSourceInfo* info = provider.createDataSourceInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getName(), nullptr);
  EXPECT_EQ(info->getDataType(), veld::DataSourceInfo::kNoDataType);
  // Descriptions go back to the provider that made them rather than being deleted by the caller;
  // null is accepted too.
  provider.releaseDataSourceInfo(info);
  provider.releaseDataSourceInfo(nullptr);
}

// A provider destroyed while its tile service runs ends the service's thread
// first.
TEST(DataManagerTest, DestroyingTheProviderEndsARunningTileService) {
  auto provider = veld::DataProviderFactory::createInstance(veld::DATA_SOURCE_SD, 0);
  ASSERT_NE(provider->getSDTileService(), nullptr);
  // Creating the provider does not start the service, so the test starts it to have a running
  // thread at destruction.
  ASSERT_TRUE(provider->getSDTileService()->init(veld::sd::SDTileRequestConfig()));
  provider->getSDTileService()->clearRequestRecords();
  // The cast relies on the factory returning a DataManagerImp.
  static_cast<DataManagerImp*>(provider.get())->clearTileRequestRecords();
  // Ownership moves into destroy with the service still running; no stop call comes before it.
  veld::DataProviderFactory::destroy(std::move(provider));
}

}  // namespace
