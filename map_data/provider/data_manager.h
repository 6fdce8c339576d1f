// The data provider: the object through which the data layer reaches the
// managers of one body of map data (standard map data or lane-level data).
// It owns, creates and destroys in a fixed order the path configuration, the
// file-name, table-name and data-source helpers, the file-handle and
// data-version managers, the online and offline data managers, the
// administrative-code accessor, the memory tile cache, the runtime cache
// loader and, by data source, the database managers and tile service of
// standard map data or of lane-level data. Three parts hold what belongs
// together: the path configuration with the paths' result, the
// standard-map objects (with the link to the lane-level provider) and the
// lane-level objects (with the data-version lock and its observers); the
// provider's operations on them delegate to the parts. Of its own it keeps
// the helpers, managers and accessors of every data source and a few
// switches.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "map_data/online_data/data_provider_interface.h"
#include "map_data/provider/data_manager_lnds.h"
#include "map_data/provider/data_manager_paths.h"
#include "map_data/provider/data_manager_sd.h"
#include "map_data/provider/data_manager_services.h"

namespace veld {

class DataSourceRegistry;
class DataTableNameHelper;

namespace mapdata {
class BlobHeaderCodec;
}  // namespace mapdata

class DataManagerImp : public DataManagerServices {
 public:
  // Makes the data-source registry, the file-name and table-name helpers, the
  // file-handle manager, the memory-cache manager (with its cache 0), the
  // data-version manager and the stored-tile blob codec.
  DataManagerImp();
  // Ends the tile services first (after the requests in flight have left,
  // or a time limit has passed), then deletes the database managers, the
  // accessors and managers and the helpers, in that order.
  ~DataManagerImp() override;
  DataManagerImp(const DataManagerImp&) = delete;
  DataManagerImp& operator=(const DataManagerImp&) = delete;

  // Makes the per-source objects: the path configuration (and takes its
  // paths), the offline and online data managers, the runtime cache loader,
  // the administrative-code accessor, then the database managers and tile
  // service of the source; each only when it does not exist yet. Answers the
  // path result; a second call after a successful one does nothing and
  // answers true.
  bool create(DataSource source, DataLanguage language);

  // IDataProvider
  bool setPathManager(PathManagerImp* paths) override;
  PathManagerImp* getPathManager() override { return paths_.getPathManager(); }
  bool isInitSuccess() override { return paths_.isInitSuccess(); }
  void clearLndsDBObservers() override;
  DataSource getDataSource() override { return source_; }
  DataMapAccessorImp* getDataMapAccessor() override { return mapAccessor_.get(); }
  DataRouteAccessorImp* getDataRouteAccessor() override { return routeAccessor_.get(); }
  DataOnlineManagerImp* getDataOnlineManager() override { return onlineManager_.get(); }
  void recycleOnlineStore(uint32_t expectSize, int32_t dataType, const std::string& path) override;
  data_engine::DataAdcodeAccessorImp* getDataAdcodeAccessor() override { return adcodeAccessor_.get(); }
  DataVersionManagerImp* getDataVersionManager() override { return versionManager_.get(); }
  DataOfflineManagerImp* getDataOfflineManager() override { return offlineManager_.get(); }
  MemCacheManager* getMemCacheManager() override { return memCacheManager_.get(); }
  DataFdHandlerManagerImp* getFdHandlerManager() override { return fdHandlerManager_.get(); }
  DataSourceInfo* createDataSourceInfo() override;
  void releaseDataSourceInfo(DataSourceInfo* info) override;
  TileData* createTileData() override;
  TileDataSet* createLndsTile(int32_t count) override;
  void releaseTileData(TileData* data) override;
  void releaseLndsTile(TileDataSet* tile) override;
  bool setProviderFlag(bool flag) override;
  bool getProviderFlag() override { return providerFlag_.load(); }
  bool setDebugSwitch(bool on) override;
  bool getDebugSwitch() override { return debugSwitch_.load(); }
  void getExtraText(std::string& out) override;
  bool isRequestLndsNearCities(int32_t lon, int32_t lat, uint32_t curCity, uint32_t curTile, uint32_t* outCity,
                               uint32_t* outTile) override;
  int32_t getCities(int32_t tileId, uint32_t** cities) override;
  bool isLockLndsDBVer() override { return lnds_.isVersionLocked(); }
  void lockLndsDBVerion(const char* version) override { lockLndsDBVerionInner(version, false); }
  bool isLockLndsNaviDBVer() override { return lnds_.isNaviVersionLocked(); }
  void lockLndsNaviDBVerion(const char* version) override { lockLndsDBVerionInner(version, true); }
  void getLndsDBVersion(std::string& out) override;
  ILndsTileService* getLndsTileService() override;
  void setLndsDataPriority(int32_t priority) override;
  int32_t getLndsDataPriority() override { return lnds_.getDataPriority(); }
  void addLndsDBObserver(ILndsDBObserver* observer) override;
  void removeLndsDBObserver(ILndsDBObserver* observer) override;
  void notifyLndsObservers(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag) override {
    notifyLndsDataSaved(kind, tileIds, flag);
  }
  lnds::LndsDataManagerImpl* getMapLndsDBManager() override;
  lnds::LndsDataManagerImpl* getGuideLndsDBManager() override;
  lnds::LndsDataManagerImpl* getPosLndsDBManager() override;
  lnds::LndsDataManagerImpl* getVAELndsDBManager() override;
  void setLndsDataProvider(IDataProvider* provider) override;
  IDataProvider* getLndsDataProvider() override;
  sd::SDTileServiceImpl* getSDTileService() override { return sd_.getTileService(); }
  void setGlobalDataPriority(int32_t priority) override;
  int32_t getGlobalDataPriority() override { return sd_.getGlobalDataPriority(); }
  sd::SDDataManagerImpl* getMapSDDBManager() override;
  sd::SDDataManagerImpl* getPosSDDBManager() override;
  mapdata::MapDataManagerImpl* getMapDataDBManager() override { return sd_.getMapDataDBManager(); }
  mapdata::MapDataManagerImpl* getRoutingDBManager() override;
  fsdata::RuntimeCacheLoaderImp* getRuntimeCacheLoader() override { return runtimeCacheLoader_.get(); }
  DataURFileNameHelper* getURFileNameHelper() override { return fileNameHelper_.get(); }
  // The offline root (the path configuration's offline path, else its data
  // path) and the online and second offline roots go to the file names; the
  // resource path goes to the administrative codes. True only with an
  // offline root and administrative codes set up; the result is kept.
  bool refreshPath() override;
  // Standard map data: removes the online file of data type 1 when it has
  // grown beyond 600 MiB and answers whether it did. True for other data
  // sources.
  bool checkAndRemoveLargeOnlineData() override;

  const mapdata::BlobHeaderCodec* getBlobHeaderCodec() const { return blobHeaderCodec_.get(); }
  DataTableNameHelper* getTableNameHelper() override { return tableNameHelper_.get(); }
  DataSourceRegistry* getDataSourceRegistry() override { return registry_.get(); }
  // The offline data manager's updating marks and parser error report.
  bool isOfflineUpdating() override;
  bool isLndsParserUpdating() override;
  bool isSecondLndsParserUpdating() override;
  void setDataParserError(int32_t tileId, int32_t parserType, uint16_t urId, uint32_t error, bool flag) override;
  // Through the administrative-code accessor.
  int32_t getAdcodeByUrID(uint32_t urId, int32_t* adcode) override;
  DataLanguage getDataLanguage() const { return language_; }
  // The first lane-level tile content parser, or with `second` the second
  // one (which nothing fills).
  lnds::LndsTileContentParser* getLndsTileContentParser(bool second) override { return lnds_.getContentParser(second); }
  // The user counts of the two parsers; 0 without the parser.
  int32_t getLndsTileContentUserCount() override;
  int32_t getSecondLndsTileContentUserCount() override;
  // The operations in progress in the accessors and the file-handle
  // manager; the offline data manager waits for them to leave.
  int32_t getBusyCount() override;
  // Lane-level data: tell every observer, in address order.
  void notifyLndsDataSaved(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag);
  void notifyLndsOfflineUpdate(int32_t kind, int32_t region, int32_t after) override;

  // Forgets the tile services' records of requested and absent tiles, so
  // that tiles deleted from disk are requested again.
  void clearTileRequestRecords() override;

 private:
  void initAndCreateDBManagers();
  void lockLndsDBVerionInner(const char* version, bool isNaviDBVersion);

  DataSource source_ = DATA_SOURCE_SD;
  DataLanguage language_ = 0;

  std::unique_ptr<DataSourceRegistry> registry_;
  std::unique_ptr<DataURFileNameHelper> fileNameHelper_;
  std::unique_ptr<DataTableNameHelper> tableNameHelper_;
  std::unique_ptr<DataFdHandlerManagerImp> fdHandlerManager_;
  std::unique_ptr<MemCacheManager> memCacheManager_;
  std::unique_ptr<DataVersionManagerImp> versionManager_;
  std::unique_ptr<mapdata::BlobHeaderCodec> blobHeaderCodec_;

  std::unique_ptr<DataOfflineManagerImp> offlineManager_;
  std::unique_ptr<DataOnlineManagerImp> onlineManager_;
  std::unique_ptr<fsdata::RuntimeCacheLoaderImp> runtimeCacheLoader_;
  std::unique_ptr<DataMapAccessorImp> mapAccessor_;
  std::unique_ptr<DataRouteAccessorImp> routeAccessor_;
  std::unique_ptr<data_engine::DataAdcodeAccessorImp> adcodeAccessor_;

  // The path configuration; standard map data; lane-level data.
  DataManagerPaths paths_;
  DataManagerSd sd_;
  DataManagerLnds lnds_;

  std::atomic<bool> providerFlag_{true};
  std::atomic<bool> debugSwitch_{false};
  std::shared_mutex extraTextLock_;  // guards extraText_
  std::string extraText_;
};

// Makes and destroys data providers.
class DataProviderFactory {
 public:
  static std::unique_ptr<IDataProvider> createInstance(DataSource source, DataLanguage language);
  static void destroy(std::unique_ptr<IDataProvider> provider);
};

}  // namespace veld
