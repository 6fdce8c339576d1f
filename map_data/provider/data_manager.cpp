#include "map_data/provider/data_manager.h"

#include <mutex>
#include <string>

#include "map_data/accessor/adcode_service.h"
#include "map_data/accessor/data_accessor.h"
#include "map_data/accessor/data_accessor_constants.h"
#include "map_data/accessor/data_map_accessor.h"
#include "map_data/accessor/data_route_accessor.h"
#include "map_data/base/data_log.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/online_data/blob_header_codec.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/paths/data_file_naming.h"
#include "map_data/paths/data_source_info.h"
#include "map_data/paths/data_source_registry.h"
#include "map_data/paths/data_table_name_helper.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/paths/path_manager.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/data_offline_manager.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/provider/tile_service.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/tile/tile_data.h"

namespace veld {

namespace {

constexpr const char* kProviderTag = "init.data";
constexpr const char* kLndsTag = "lnds";
// The memory cache the provider makes for itself.
constexpr int32_t kProviderMemCacheId = 0;
// The data type whose online file may grow too large.
constexpr uint8_t kMainOnlineDataType = 1;

// The administrative-code data files of the data directory.
data_engine::FileAdcodeDataSource& adcodeDataSource() {
  static data_engine::FileAdcodeDataSource source;
  return source;
}

}  // namespace

DataManagerImp::DataManagerImp() {
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "new DataProvider");
  // The helpers first: the file-handle and version managers resolve their
  // files through them.
  registry_ = std::make_unique<DataSourceRegistry>();
  fileNameHelper_ = std::make_unique<DataURFileNameHelper>();
  fileNameHelper_->setDataProvider(this);
  fileNameHelper_->setDataSourceRegistry(registry_.get());
  tableNameHelper_ = std::make_unique<DataTableNameHelper>();
  tableNameHelper_->setDataProvider(this);
  tableNameHelper_->setDataSourceRegistry(registry_.get());
  fdHandlerManager_ = std::make_unique<DataFdHandlerManagerImp>(
      *fileNameHelper_, *tableNameHelper_,
      [this] { return offlineManager_ != nullptr && offlineManager_->isOfflineUpdating(); }, false);
  memCacheManager_ = std::make_unique<MemCacheManager>();
  memCacheManager_->ensureCache(kProviderMemCacheId);
  versionManager_ = std::make_unique<DataVersionManagerImp>(
      *fileNameHelper_,
      [this](const std::string& path, std::string& version) {
        DataAccessorImp accessor(this);
        return accessor.getDataVersion(path, version, kHandleModeDefault);
      },
      [this](int32_t fileType) {
        DataOfflineManagerImp* offline = offlineManager_.get();
        if (offline == nullptr) return false;
        if (fileType == kOfflineFileTileIndex) return offline->isSecondLndsParserUpdating();
        if (fileType == kOfflineFileUrTileIndex) return offline->isLndsParserUpdating();
        return offline->isOfflineUpdating();
      });
  blobHeaderCodec_ = std::make_unique<mapdata::BlobHeaderCodec>();
}

DataManagerImp::~DataManagerImp() {
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "delete DataProvider");
  // The data file check asks this provider; it ends before anything goes.
  paths_.waitForFileCheck();

  // The tile services go first: their threads reach the provider. Each
  // leaves its field before the wait, so no new reader finds it.
  lnds_.endTileService();
  sd_.endTileService();
  lnds_.deleteDBManagers();
  sd_.deleteDBManagers();

  mapAccessor_.reset();
  routeAccessor_.reset();
  adcodeAccessor_.reset();
  runtimeCacheLoader_.reset();
  offlineManager_.reset();
  onlineManager_.reset();
  fdHandlerManager_.reset();
  memCacheManager_.reset();
  versionManager_.reset();
  blobHeaderCodec_.reset();
  paths_.deletePathManager();
  fileNameHelper_.reset();
  tableNameHelper_.reset();
  registry_.reset();
}

bool DataManagerImp::create(DataSource source, DataLanguage language) {
  if (paths_.isInitSuccess()) return true;
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "init DataProvider, dataSource=%d", static_cast<int>(source));
  source_ = source;
  language_ = language;
  fdHandlerManager_->setLaneSource(source == DATA_SOURCE_LNDS);
  // A failed create may run again: what exists stays, with the paths
  // already given to it.
  if (paths_.getPathManager() == nullptr) {
    setPathManager(std::make_unique<PathManagerImp>(this).release());
  } else {
    refreshPath();
  }
  if (offlineManager_ == nullptr) offlineManager_ = std::make_unique<DataOfflineManagerImp>(this);
  if (onlineManager_ == nullptr) onlineManager_ = std::make_unique<DataOnlineManagerImp>(this);
  if (runtimeCacheLoader_ == nullptr) runtimeCacheLoader_ = std::make_unique<fsdata::RuntimeCacheLoaderImp>(this);
  if (mapAccessor_ == nullptr) mapAccessor_ = std::make_unique<DataMapAccessorImp>(this);
  if (routeAccessor_ == nullptr) routeAccessor_ = std::make_unique<DataRouteAccessorImp>(this);
  if (adcodeAccessor_ == nullptr) {
    // Without a thread for the accessor's deferred work, a new overseas
    // file waiting in "overseas/" is taken up by the download side; one in
    // place is loaded by the first question that needs it.
    adcodeAccessor_ = std::make_unique<data_engine::DataAdcodeAccessorImp>(
        &adcodeDataSource(), static_cast<int32_t>(source), data_engine::AdcodePoster(), static_cast<int32_t>(language),
        this);
  }
  initAndCreateDBManagers();
  return paths_.isInitSuccess();
}

void DataManagerImp::initAndCreateDBManagers() {
  if (source_ == DATA_SOURCE_SD) {
    sd_.create(this);
  } else if (source_ == DATA_SOURCE_LNDS) {
    lnds_.create(this);
  }
}

bool DataManagerImp::setPathManager(PathManagerImp* paths) {
  if (paths == nullptr) return false;
  paths_.install(paths, fileNameHelper_.get());
  refreshPath();
  return true;
}

bool DataManagerImp::refreshPath() { return paths_.refresh(fileNameHelper_.get(), adcodeAccessor_.get(), source_); }

bool DataManagerImp::checkAndRemoveLargeOnlineData() {
  if (source_ != DATA_SOURCE_SD) return true;
  DataAccessorImp accessor(this);
  return accessor.checkAndRemoveLargeData(kMainOnlineDataType, kLargeOnlineDataBytes);
}

void DataManagerImp::recycleOnlineStore(uint32_t expectSize, int32_t dataType, const std::string& path) {
  if (DataOnlineManagerImp* online = getDataOnlineManager()) online->recyclePosCacheBySize(expectSize, dataType, path);
}

void DataManagerImp::clearTileRequestRecords() {
  sd_.clearTileRequestRecords();
  lnds_.clearTileRequestRecords();
}

void DataManagerImp::clearLndsDBObservers() {
  if (source_ == DATA_SOURCE_LNDS) lnds_.clearObservers();
}

DataSourceInfo* DataManagerImp::createDataSourceInfo() {
  // The caller owns it until it hands it back to releaseDataSourceInfo.
  return std::make_unique<DataSourceInfo>().release();
}

void DataManagerImp::releaseDataSourceInfo(DataSourceInfo* info) { std::unique_ptr<DataSourceInfo> released(info); }

TileData* DataManagerImp::createTileData() { return std::make_unique<TileData>().release(); }

TileDataSet* DataManagerImp::createLndsTile(int32_t count) {
  if (count < 0) return nullptr;
  return std::make_unique<TileDataSet>(static_cast<uint32_t>(count)).release();
}

void DataManagerImp::releaseTileData(TileData* data) { std::unique_ptr<TileData> released(data); }

void DataManagerImp::releaseLndsTile(TileDataSet* tile) { std::unique_ptr<TileDataSet> released(tile); }

bool DataManagerImp::setProviderFlag(bool flag) {
  providerFlag_.store(flag);
  return true;
}

bool DataManagerImp::setDebugSwitch(bool on) {
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "set debug switch to %d, data source: %d", on ? 1 : 0,
          static_cast<int>(source_));
  debugSwitch_.store(on);
  return true;
}

void DataManagerImp::getExtraText(std::string& out) {
  std::shared_lock<std::shared_mutex> lock(extraTextLock_);
  out = extraText_;
}

bool DataManagerImp::isRequestLndsNearCities(int32_t lon, int32_t lat, uint32_t curCity, uint32_t curTile,
                                             uint32_t* outCity, uint32_t* outTile) {
  return lnds_.isRequestNearCities(lon, lat, curCity, curTile, outCity, outTile);
}

int32_t DataManagerImp::getCities(int32_t tileId, uint32_t** cities) { return lnds_.getCities(tileId, cities); }

void DataManagerImp::getLndsDBVersion(std::string& out) { lnds_.getVersion(out); }

void DataManagerImp::lockLndsDBVerionInner(const char* version, bool isNaviDBVersion) {
  if (source_ != DATA_SOURCE_LNDS) {
    DBL_LOG(data_engine::kDataLogInfo, kLndsTag, "%s", "mDataSource != DATA_SOURCE_LNDS");
    return;
  }
  lnds_.lockVersion(version, isNaviDBVersion);
}

ILndsTileService* DataManagerImp::getLndsTileService() { return lnds_.getTileService(); }

void DataManagerImp::setLndsDataPriority(int32_t priority) { lnds_.setDataPriority(priority); }

void DataManagerImp::addLndsDBObserver(ILndsDBObserver* observer) {
  if (observer != nullptr && source_ == DATA_SOURCE_LNDS) lnds_.addObserver(observer);
}

void DataManagerImp::removeLndsDBObserver(ILndsDBObserver* observer) {
  if (observer != nullptr && source_ == DATA_SOURCE_LNDS) lnds_.removeObserver(observer);
}

lnds::LndsDataManagerImpl* DataManagerImp::getMapLndsDBManager() {
  return source_ == DATA_SOURCE_LNDS ? lnds_.getMapDBManager() : nullptr;
}

lnds::LndsDataManagerImpl* DataManagerImp::getGuideLndsDBManager() {
  return source_ == DATA_SOURCE_LNDS ? lnds_.getGuideDBManager() : nullptr;
}

lnds::LndsDataManagerImpl* DataManagerImp::getPosLndsDBManager() {
  return source_ == DATA_SOURCE_LNDS ? lnds_.getPosDBManager() : nullptr;
}

lnds::LndsDataManagerImpl* DataManagerImp::getVAELndsDBManager() {
  return source_ == DATA_SOURCE_LNDS ? lnds_.getVAEDBManager() : nullptr;
}

void DataManagerImp::setLndsDataProvider(IDataProvider* provider) {
  if (provider != nullptr && source_ == DATA_SOURCE_SD) sd_.linkLndsProvider(provider, this);
}

IDataProvider* DataManagerImp::getLndsDataProvider() {
  return source_ == DATA_SOURCE_SD ? sd_.getLndsProvider() : nullptr;
}

void DataManagerImp::setGlobalDataPriority(int32_t priority) {
  if (source_ == DATA_SOURCE_SD) sd_.setGlobalDataPriority(priority);
}

sd::SDDataManagerImpl* DataManagerImp::getMapSDDBManager() {
  return source_ == DATA_SOURCE_SD ? sd_.getMapSDDBManager() : nullptr;
}

sd::SDDataManagerImpl* DataManagerImp::getPosSDDBManager() {
  return source_ == DATA_SOURCE_SD ? sd_.getPosSDDBManager() : nullptr;
}

mapdata::MapDataManagerImpl* DataManagerImp::getRoutingDBManager() {
  return source_ == DATA_SOURCE_SD ? sd_.getRoutingDBManager() : nullptr;
}

int32_t DataManagerImp::getLndsTileContentUserCount() { return lnds_.getContentUserCount(false); }

int32_t DataManagerImp::getSecondLndsTileContentUserCount() { return lnds_.getContentUserCount(true); }

int32_t DataManagerImp::getBusyCount() {
  int32_t count = 0;
  if (mapAccessor_ != nullptr) count += mapAccessor_->getBusyCount();
  if (routeAccessor_ != nullptr) count += routeAccessor_->getBusyCount();
  if (adcodeAccessor_ != nullptr) count += adcodeAccessor_->getInUseCount();
  if (fdHandlerManager_ != nullptr) count += fdHandlerManager_->getBusyCount();
  return count;
}

bool DataManagerImp::isOfflineUpdating() { return offlineManager_ != nullptr && offlineManager_->isOfflineUpdating(); }

bool DataManagerImp::isLndsParserUpdating() {
  return offlineManager_ != nullptr && offlineManager_->isLndsParserUpdating();
}

bool DataManagerImp::isSecondLndsParserUpdating() {
  return offlineManager_ != nullptr && offlineManager_->isSecondLndsParserUpdating();
}

void DataManagerImp::setDataParserError(int32_t tileId, int32_t parserType, uint16_t urId, uint32_t error, bool flag) {
  if (offlineManager_ != nullptr) offlineManager_->setDataParserError(tileId, parserType, urId, error, flag);
}

int32_t DataManagerImp::getAdcodeByUrID(uint32_t urId, int32_t* adcode) {
  if (adcodeAccessor_ == nullptr || adcode == nullptr) return kAdcodeLookupUnknown;
  data_engine::AdminCode key;
  const int32_t status = adcodeAccessor_->getAdcodeByUrID(urId, key);
  if (status == data_engine::kAdcodeOk) *adcode = static_cast<int32_t>(key.adcode);
  return status;
}

void DataManagerImp::notifyLndsDataSaved(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag) {
  if (source_ == DATA_SOURCE_LNDS) lnds_.notifyDataSaved(kind, tileIds, flag);
}

void DataManagerImp::notifyLndsOfflineUpdate(int32_t kind, int32_t region, int32_t after) {
  if (source_ == DATA_SOURCE_LNDS) lnds_.notifyOfflineUpdate(kind, region, after);
}

std::unique_ptr<IDataProvider> DataProviderFactory::createInstance(DataSource source, DataLanguage language) {
  auto provider = std::make_unique<DataManagerImp>();
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "create DataProvider");
  provider->create(source, language);
  return provider;
}

void DataProviderFactory::destroy(std::unique_ptr<IDataProvider> provider) {
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "destroy DataProvider");
  provider.reset();
}

}  // namespace veld
