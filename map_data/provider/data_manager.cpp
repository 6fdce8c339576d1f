#include "map_data/provider/data_manager.h"

#include <mutex>
#include <string>

#include "map_data/accessor/adcode_i18n_config.h"
#include "map_data/accessor/adcode_service.h"
#include "map_data/engine/busy_wait.h"
#include "map_data/accessor/data_accessor.h"
#include "map_data/accessor/data_accessor_constants.h"
#include "map_data/paths/data_file_naming.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/accessor/data_map_accessor.h"
#include "map_data/provider/data_offline_manager.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/accessor/data_route_accessor.h"
#include "map_data/paths/data_source_info.h"
#include "map_data/paths/data_source_registry.h"
#include "map_data/paths/data_table_name_helper.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/base/data_log.h"
#include "map_data/provider/online_manager_tile_store.h"
#include "map_data/online_data/blob_header_codec.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_data_manager.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/paths/path_manager.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/tile/tile_data.h"
#include "map_data/provider/tile_service.h"

namespace veld {

namespace {

constexpr const char* kProviderTag = "init.data";
constexpr const char* kLndsTag = "lnds";
constexpr const char* kI18nTag = "init.i18n";
constexpr const char* kXmlTag = "init.xml";
// The memory cache the provider makes for itself.
constexpr int32_t kProviderMemCacheId = 0;
// The data type whose online file may grow too large.
constexpr uint8_t kMainOnlineDataType = 1;
// First argument of the version-locked report.
constexpr int32_t kLndsVersionLockedKind = 0;

// The administrative-code data files of this build (none are read).
data_engine::NoAdcodeDataSource& adcodeDataSource() {
  static data_engine::NoAdcodeDataSource source;
  return source;
}

const char* orEmpty(const std::string& text) { return text.c_str(); }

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
  if (pathManager_ != nullptr) pathManager_->waitForFileCheck();

  // The tile services go first: their threads reach the provider. Each
  // leaves its field before the wait, so no new reader finds it; requests
  // still in flight after the limit are cancelled by unInit.
  if (std::unique_ptr<lnds::LndsTileServiceImpl> service = std::move(lndsTileService_)) {
    BusyWait wait;
    wait.what = "delete DataProvider: lane-level requests in flight";
    wait.limitMs = kProviderDestroyWaitLimitMs;
    waitWhileBusy([this, &service] { return lndsInFlight(*service); }, wait);
    service->unInit();
  }
  if (std::unique_ptr<sd::SDTileServiceImpl> service = std::move(sdTileService_)) {
    BusyWait wait;
    wait.what = "delete DataProvider: SD requests in flight";
    wait.limitMs = kProviderDestroyWaitLimitMs;
    waitWhileBusy([this, &service] { return sdInFlight(*service); }, wait);
    service->unInit();
  }

  mapLndsDBManager_.reset();
  posLndsDBManager_.reset();
  guideLndsDBManager_.reset();
  vaeLndsDBManager_.reset();
  lndsTileContentParser_.reset();
  secondLndsTileContentParser_.reset();
  mapSDDBManager_.reset();
  posSDDBManager_.reset();
  routingDBManager_.reset();
  mapDataDBManager_.reset();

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
  pathManager_.reset();
  fileNameHelper_.reset();
  tableNameHelper_.reset();
  registry_.reset();
}

int32_t DataManagerImp::sdInFlight(const sd::SDTileServiceImpl& service) {
  // The database managers count the requests of the provider's service,
  // which has left its field; the service's own count is what remains.
  int32_t count = static_cast<int32_t>(service.inFlightCount());
  if (mapSDDBManager_ != nullptr) count += mapSDDBManager_->getInFlightCount();
  if (posSDDBManager_ != nullptr) count += posSDDBManager_->getInFlightCount();
  return count;
}

int32_t DataManagerImp::lndsInFlight(const lnds::LndsTileServiceImpl& service) {
  int32_t count = service.inFlightCount();
  for (const auto* manager : {mapLndsDBManager_.get(), guideLndsDBManager_.get(), posLndsDBManager_.get(),
                              vaeLndsDBManager_.get()}) {
    if (manager != nullptr) count += manager->getInFlightCount();
  }
  return count;
}

bool DataManagerImp::create(DataSource source, DataLanguage language) {
  if (initSuccess_.load()) return true;
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "init DataProvider, dataSource=%d", static_cast<int>(source));
  source_ = source;
  language_ = language;
  fdHandlerManager_->setLaneSource(source == DATA_SOURCE_LNDS);
  // A failed create may run again: what exists stays, with the paths
  // already given to it.
  if (pathManager_ == nullptr) {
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
    // Placeholder: the provider has no thread for the accessor's deferred
    // work, so the overseas code data is never loaded.
    adcodeAccessor_ = std::make_unique<data_engine::DataAdcodeAccessorImp>(&adcodeDataSource(),
                                                                          static_cast<int32_t>(source),
                                                                          data_engine::AdcodePoster());
  }
  initAndCreateDBManagers();
  return initSuccess_.load();
}

void DataManagerImp::initAndCreateDBManagers() {
  if (source_ == DATA_SOURCE_SD) {
    if (sdTileService_ == nullptr) {
      sdTileService_ = sd::createSDTileService(this);
      // Delivered base-map tiles are filed in this provider's online stores.
      if (sdTileService_ != nullptr) sdTileService_->setOnlineTileStore(std::make_shared<OnlineManagerTileStore>(this));
    }
    if (mapSDDBManager_ == nullptr) {
      DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "create MapSDDBManager");
      mapSDDBManager_ = std::make_unique<sd::SDDataManagerImpl>();
      mapSDDBManager_->setDataProvider(this);
      mapSDDBManager_->setManagerType(sd::kManagerTypeMapSD);
    }
    if (posSDDBManager_ == nullptr) {
      DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "create PosSDDBManager");
      posSDDBManager_ = std::make_unique<sd::SDDataManagerImpl>();
      posSDDBManager_->setDataProvider(this);
      posSDDBManager_->setManagerType(sd::kManagerTypePosSD);
    }
    if (routingDBManager_ == nullptr) {
      DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "create RoutingDBManager");
      routingDBManager_ = std::make_unique<mapdata::MapDataManagerImpl>();
      routingDBManager_->setDataProvider(this);
      routingDBManager_->setManagerType(mapdata::kManagerTypeRouting);
    }
    if (mapDataDBManager_ == nullptr) {
      DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "create MapDataDBManger");
      mapDataDBManager_ = std::make_unique<mapdata::MapDataManagerImpl>();
      mapDataDBManager_->setDataProvider(this);
    }
    return;
  }
  if (source_ != DATA_SOURCE_LNDS) return;
  if (lndsTileService_ == nullptr) lndsTileService_ = std::make_unique<lnds::LndsTileServiceImpl>(this);
  if (lndsTileContentParser_ == nullptr) {
    lndsTileContentParser_ = std::make_unique<lnds::LndsTileContentParser>(lnds::kLndsContentParserMain);
    lndsTileContentParser_->setDataProvider(this);
  }
  // Placeholder: the host's application-information service has no
  // lane-level content text query yet, so the text is empty (and the guide
  // and position managers ignore it).
  const std::string contentText;
  auto make = [this](std::unique_ptr<lnds::LndsDataManagerImpl>& field, const char* name, int32_t kind,
                     const std::string* text) {
    if (field != nullptr) return;
    DBL_LOG(data_engine::kDataLogDebug, kLndsTag, "create %s", name);
    field = std::make_unique<lnds::LndsDataManagerImpl>();
    field->setDataProvider(this);
    field->setManagerType(kind);
    if (text != nullptr) field->setContentText(*text);
  };
  make(mapLndsDBManager_, "MapLndsDBManager", lnds::kLndsManagerMap, nullptr);
  make(guideLndsDBManager_, "GuideLndsDBManager", lnds::kLndsManagerGuide, &contentText);
  make(posLndsDBManager_, "PosLndsDBManager", lnds::kLndsManagerPos, &contentText);
  make(vaeLndsDBManager_, "VAELndsDBManager", lnds::kLndsManagerVAE, nullptr);
}

bool DataManagerImp::setPathManager(PathManagerImp* paths) {
  if (paths == nullptr) return false;
  if (paths != pathManager_.get()) {
    if (pathManager_ != nullptr) pathManager_->waitForFileCheck();
    pathManager_.reset(paths);
  }
  pathManager_->setFileNameHelper(fileNameHelper_.get());
  refreshPath();
  return true;
}

bool DataManagerImp::refreshPath() {
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "enter refreshPath");
  if (pathManager_ == nullptr) {
    DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "level refreshPath res=%d", 0);
    return false;
  }
  // An empty root is not handed on: it would unset one given earlier.
  // Without an offline path the data path is the offline root.
  std::string offline = pathManager_->getOfflinePath();
  if (offline.empty()) offline = pathManager_->getDataPath();
  bool pathResult = false;
  if (!offline.empty()) {
    fileNameHelper_->setOfflineRoot(offline.c_str());
    pathResult = true;
  }
  const std::string online = pathManager_->getOnlinePath();
  if (!online.empty()) fileNameHelper_->setOnlineRoot(online.c_str());
  const std::string secondOffline = pathManager_->getSecondOfflinePath();
  if (!secondOffline.empty()) fileNameHelper_->setSecondOfflineRoot(secondOffline.c_str());

  const std::string resPath = pathManager_->getResPath();
  if (!resPath.empty() && source_ == DATA_SOURCE_SD) {
    if (AdcodeI18nConfig* i18n = AdcodeI18nConfig::existingInstance()) i18n->setResPath(resPath);
    DBL_LOG(data_engine::kDataLogInfo, kI18nTag, "%s", "i18n init end");
  }
  bool adcodeResult = false;
  if (!resPath.empty()) {
    adcodeResult = adcodeAccessor_ != nullptr && adcodeAccessor_->initAdcode(resPath.c_str()) == data_engine::kAdcodeOk;
  } else {
    DBL_LOG(data_engine::kDataLogInfo, kXmlTag, "%s", "refreshPath:resPath==NULL");
  }
  const bool result = pathResult && adcodeResult;
  initSuccess_.store(result);
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "level refreshPath res=%d", result ? 1 : 0);
  return result;
}

bool DataManagerImp::checkAndRemoveLargeOnlineData() {
  if (source_ != DATA_SOURCE_SD) return true;
  DataAccessorImp accessor(this);
  return accessor.checkAndRemoveLargeData(kMainOnlineDataType, kLargeOnlineDataBytes);
}

void DataManagerImp::clearTileRequestRecords() {
  if (sdTileService_ != nullptr) sdTileService_->clearRequestRecords();
  if (lndsTileService_ != nullptr) lndsTileService_->clearRequestRecords();
}

void DataManagerImp::clearLndsDBObservers() {
  if (source_ != DATA_SOURCE_LNDS) return;
  lndsDBObservers_.clear(kLndsObserverKey);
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

bool DataManagerImp::isRequestLndsNearCities(int32_t x, int32_t y, uint32_t level, uint32_t radius,
                                             uint32_t* firstCity, uint32_t* secondCity) {
  if (lndsTileContentParser_ == nullptr) return false;
  return lndsTileContentParser_->isRequestLndsNearCities(x, y, level, radius, firstCity, secondCity);
}

int32_t DataManagerImp::getCities(int32_t kind, uint32_t** cities) {
  if (lndsTileContentParser_ == nullptr) return -1;
  return lndsTileContentParser_->getCities(kind, cities);
}

void DataManagerImp::getLndsDBVersion(std::string& out) {
  std::shared_lock<std::shared_mutex> lock(versionLock_);
  out = lndsDBVersion_;
}

void DataManagerImp::lockLndsDBVerionInner(const char* version, bool isNaviDBVersion) {
  if (source_ != DATA_SOURCE_LNDS) {
    DBL_LOG(data_engine::kDataLogInfo, kLndsTag, "%s", "mDataSource != DATA_SOURCE_LNDS");
    return;
  }
  bool tellObservers = false;
  bool naviLocked = false;
  std::string after;
  {
    // One write lock for the whole change: two lockers racing cannot mix
    // their steps.
    std::unique_lock<std::shared_mutex> lock(versionLock_);
    if (version == nullptr) {
      DBL_LOG(data_engine::kDataLogDebug, kLndsTag, "enter lock lnds version: before %s, set null",
              orEmpty(lndsDBVersion_));
      lndsDBVersion_.clear();
      lockLndsDBVer_.store(false);
      lockLndsNaviDBVer_.store(false);
    } else {
      DBL_LOG(data_engine::kDataLogDebug, kLndsTag,
              "enter lock lnds version: before %s, set %s, isNaviDBVersion: before %d, set %d",
              orEmpty(lndsDBVersion_), version, lockLndsNaviDBVer_.load() ? 1 : 0, isNaviDBVersion ? 1 : 0);
      const bool dbWasEmpty = lndsDBVersion_.empty();
      const bool naviWasEmpty = naviLndsVersion_.empty();
      const std::string before = lndsDBVersion_;
      if (lndsDBVersion_ != version || naviLndsVersion_ != version) {
        if (isNaviDBVersion) {
          naviLndsVersion_ = version;
          if (before == version) {
            lockLndsNaviDBVer_.store(true);
          } else if (lndsTileService_ != nullptr) {
            lndsTileService_->requestDataVersion(version);
          }
        } else {
          lndsDBVersion_ = version;
          lockLndsDBVer_.store(true);
          if (!naviWasEmpty) {
            naviLocked = naviLndsVersion_ == version;
            lockLndsNaviDBVer_.store(naviLocked);
            tellObservers = true;
          }
        }
        if (!dbWasEmpty) {
          DBL_LOG(data_engine::kDataLogDebug, kLndsTag,
                  "version changed to %s,mIsLockLndsDBVer=%d,mIsLockLndsNaviDBVer=%d,isNaviDBVersion=%d,"
                  "dbVerion=%s,mNaviLndsVersion=%s,is",
                  orEmpty(lndsDBVersion_), lockLndsDBVer_.load() ? 1 : 0, lockLndsNaviDBVer_.load() ? 1 : 0,
                  isNaviDBVersion ? 1 : 0, version, orEmpty(naviLndsVersion_));
        }
      }
    }
    after = lndsDBVersion_;
  }
  // Observers run without the version lock: they may read the version.
  if (tellObservers) {
    lndsDBObservers_.notify(kLndsObserverKey, [&](ILndsDBObserver* observer) {
      observer->onLndsDBVersionLocked(kLndsVersionLockedKind, after, naviLocked);
    });
  }
  DBL_LOG(data_engine::kDataLogDebug, kLndsTag, "leave lock lnds version: after %s", after.c_str());
}

ILndsTileService* DataManagerImp::getLndsTileService() { return lndsTileService_.get(); }

void DataManagerImp::setLndsDataPriority(int32_t priority) {
  if (priority != 0) lndsDataPriority_.store(priority);
}

void DataManagerImp::addLndsDBObserver(ILndsDBObserver* observer) {
  if (observer == nullptr || source_ != DATA_SOURCE_LNDS) return;
  lndsDBObservers_.insertOnce(kLndsObserverKey, observer);
}

void DataManagerImp::removeLndsDBObserver(ILndsDBObserver* observer) {
  if (observer == nullptr || source_ != DATA_SOURCE_LNDS) return;
  lndsDBObservers_.remove(kLndsObserverKey, observer);
}

lnds::LndsDataManagerImpl* DataManagerImp::getMapLndsDBManager() {
  return source_ == DATA_SOURCE_LNDS ? mapLndsDBManager_.get() : nullptr;
}

lnds::LndsDataManagerImpl* DataManagerImp::getGuideLndsDBManager() {
  return source_ == DATA_SOURCE_LNDS ? guideLndsDBManager_.get() : nullptr;
}

lnds::LndsDataManagerImpl* DataManagerImp::getPosLndsDBManager() {
  return source_ == DATA_SOURCE_LNDS ? posLndsDBManager_.get() : nullptr;
}

lnds::LndsDataManagerImpl* DataManagerImp::getVAELndsDBManager() {
  return source_ == DATA_SOURCE_LNDS ? vaeLndsDBManager_.get() : nullptr;
}

void DataManagerImp::setLndsDataProvider(IDataProvider* provider) {
  if (provider == nullptr || source_ != DATA_SOURCE_SD) return;
  {
    std::unique_lock<std::shared_mutex> lock(linkLock_);
    lndsProvider_ = provider;
  }
  for (lnds::LndsDataManagerImpl* manager : {provider->getMapLndsDBManager(), provider->getGuideLndsDBManager(),
                                             provider->getPosLndsDBManager(), provider->getVAELndsDBManager()}) {
    if (manager != nullptr) manager->getLndsDataAccessor()->setSDDataProvider(this);
  }
}

IDataProvider* DataManagerImp::getLndsDataProvider() {
  if (source_ != DATA_SOURCE_SD) return nullptr;
  std::shared_lock<std::shared_mutex> lock(linkLock_);
  return lndsProvider_;
}

void DataManagerImp::setGlobalDataPriority(int32_t priority) {
  if (source_ == DATA_SOURCE_SD) globalDataPriority_.store(priority);
}

sd::SDDataManagerImpl* DataManagerImp::getMapSDDBManager() {
  return source_ == DATA_SOURCE_SD ? mapSDDBManager_.get() : nullptr;
}

sd::SDDataManagerImpl* DataManagerImp::getPosSDDBManager() {
  return source_ == DATA_SOURCE_SD ? posSDDBManager_.get() : nullptr;
}

mapdata::MapDataManagerImpl* DataManagerImp::getRoutingDBManager() {
  return source_ == DATA_SOURCE_SD ? routingDBManager_.get() : nullptr;
}

lnds::LndsTileContentParser* DataManagerImp::getLndsTileContentParser(bool second) {
  return second ? secondLndsTileContentParser_.get() : lndsTileContentParser_.get();
}

int32_t DataManagerImp::getLndsTileContentUserCount() {
  return lndsTileContentParser_ != nullptr ? lndsTileContentParser_->getUserCount() : 0;
}

int32_t DataManagerImp::getSecondLndsTileContentUserCount() {
  return secondLndsTileContentParser_ != nullptr ? secondLndsTileContentParser_->getUserCount() : 0;
}

int32_t DataManagerImp::getBusyCount() {
  int32_t count = 0;
  if (mapAccessor_ != nullptr) count += mapAccessor_->getBusyCount();
  if (routeAccessor_ != nullptr) count += routeAccessor_->getBusyCount();
  if (adcodeAccessor_ != nullptr) count += adcodeAccessor_->getInUseCount();
  if (fdHandlerManager_ != nullptr) count += fdHandlerManager_->getBusyCount();
  return count;
}

bool DataManagerImp::isOfflineUpdating() {
  return offlineManager_ != nullptr && offlineManager_->isOfflineUpdating();
}

bool DataManagerImp::isLndsParserUpdating() {
  return offlineManager_ != nullptr && offlineManager_->isLndsParserUpdating();
}

bool DataManagerImp::isSecondLndsParserUpdating() {
  return offlineManager_ != nullptr && offlineManager_->isSecondLndsParserUpdating();
}

void DataManagerImp::setDataParserError(int32_t tileId, int32_t parserType, uint16_t urId, uint32_t error,
                                        bool flag) {
  if (offlineManager_ != nullptr) offlineManager_->setDataParserError(tileId, parserType, urId, error, flag);
}

int32_t DataManagerImp::getAdcodeByUrID(uint32_t urId, int32_t* adcode) {
  if (adcodeAccessor_ == nullptr || adcode == nullptr) return kAdcodeLookupUnknown;
  data_engine::AdcodeKey key;
  const int32_t status = adcodeAccessor_->getAdcodeByUrID(urId, key);
  if (status == data_engine::kAdcodeOk) *adcode = key.value;
  return status;
}

void DataManagerImp::notifyLndsDataSaved(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag) {
  if (source_ != DATA_SOURCE_LNDS) return;
  lndsDBObservers_.notify(kLndsObserverKey,
                          [&](ILndsDBObserver* observer) { observer->onLndsDataSaved(kind, tileIds, flag); });
}

void DataManagerImp::notifyLndsOfflineUpdate(int32_t kind, int32_t region, int32_t after) {
  if (source_ != DATA_SOURCE_LNDS) return;
  lndsDBObservers_.notify(kLndsObserverKey,
                          [&](ILndsDBObserver* observer) { observer->onLndsOfflineUpdate(kind, region, after); });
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
