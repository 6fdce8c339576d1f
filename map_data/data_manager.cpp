/*
 * Builds a data provider in two steps and takes it down in a fixed order. The constructor makes
 * the registry and the file names; create adds the path configuration, the online manager, the
 * cache loader and the tile service of the source, and answers what refreshPath found. refreshPath
 * carries the roots from the path configuration to the file names and sets initSuccess_, which
 * create and isInitSuccess read. linkLock_ guards the debug switch and the link to the lane-level
 * provider, while the priority and the success flag are atomics.
 */
#include "map_data/data_manager.h"

#include <mutex>
#include <string>

#include "map_data/data_online_manager.h"
#include "map_data/data_source_info.h"
#include "map_data/data_source_registry.h"
#include "map_data/data_ur_file_name_helper.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/network/data_log.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/path_manager.h"
#include "map_data/tile_service.h"

namespace veld {

namespace {

constexpr const char* kProviderTag = "init.data";


}  // namespace

DataManagerImp::DataManagerImp()
    : registry_(std::make_unique<DataSourceRegistry>()), fileNameHelper_(std::make_unique<DataURFileNameHelper>()) {
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "new DataProvider");
  // The provider is still under construction here: its path, online, cache and tile objects stay
  // null until create runs.
  fileNameHelper_->setDataProvider(this);
  fileNameHelper_->setDataSourceRegistry(registry_.get());
}

// The tile services go first: their threads reach the provider. The loaders
// close their stores through the online manager; the online manager uses the
// registry, which the file names read too.
DataManagerImp::~DataManagerImp() {
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "delete DataProvider");
  // The data file check asks this provider; it ends before anything goes.
  if (pathManager_ != nullptr) pathManager_->waitForFileCheck();
  // Both tile services may be null, as create makes one according to the source and may not have
  // run at all. unInit comes before reset, while the service object and the rest of the provider
  // still exist.
  if (lndsTileService_ != nullptr) {
    lndsTileService_->unInit();
    lndsTileService_.reset();
  }
  if (sdTileService_ != nullptr) {
    sdTileService_->unInit();
    sdTileService_.reset();
  }
  runtimeCacheLoader_.reset();
  onlineManager_.reset();
  // create gave the path configuration a raw pointer to the file names, so it goes before them.
  pathManager_.reset();
  fileNameHelper_.reset();
  registry_.reset();
}

bool DataManagerImp::create(DataSource source, DataLanguage language) {
  if (initSuccess_.load()) return true;
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "init DataProvider, dataSource=%d", static_cast<int>(source));
  source_ = source;
  language_ = language;
  // A create that found no offline root leaves its objects in place. The null tests let a later
  // call keep them and repeat the path step, instead of replacing objects whose pointers were
  // already handed out.
  if (pathManager_ == nullptr) {
    pathManager_ = std::make_unique<PathManagerImp>(this);
    // The file names must be set before refreshPath below and before the getters of this provider
    // are used for paths.
    pathManager_->setFileNameHelper(fileNameHelper_.get());
  }
  refreshPath();
  if (onlineManager_ == nullptr) onlineManager_ = std::make_unique<DataOnlineManagerImp>(this);
  if (runtimeCacheLoader_ == nullptr) runtimeCacheLoader_ = std::make_unique<fsdata::RuntimeCacheLoaderImp>(this);
  // The service that does not match the source stays null, and its getter then answers null.
  if (source == DATA_SOURCE_SD && sdTileService_ == nullptr) sdTileService_ = sd::createSDTileService(this);
  if (source == DATA_SOURCE_LNDS && lndsTileService_ == nullptr) {
    lndsTileService_ = std::make_unique<FakeLndsTileService>();
  }
  return initSuccess_.load();
}

bool DataManagerImp::refreshPath() {
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "enter refreshPath");
  bool result = false;
  if (pathManager_ != nullptr) {
    // An empty root is not handed on: it would unset one given earlier.
    // Without an offline path the data path is the offline root.
    std::string offline = pathManager_->getOfflinePath();
    // For example, with an empty offline path and the data path "/map/", the offline root becomes
    // "/map/" and the result is true. With both empty the result is false, even when an online
    // root is present.
    if (offline.empty()) offline = pathManager_->getDataPath();
    if (!offline.empty()) {
      fileNameHelper_->setOfflineRoot(offline.c_str());
      result = true;
    }
    const std::string online = pathManager_->getOnlinePath();
    if (!online.empty()) fileNameHelper_->setOnlineRoot(online.c_str());
    const std::string secondOffline = pathManager_->getSecondOfflinePath();
    if (!secondOffline.empty()) fileNameHelper_->setSecondOfflineRoot(secondOffline.c_str());
    // The flag follows the latest refresh: one that finds no offline root turns an initialised
    // provider back to false, and create then does its work again instead of returning early.
    // Without a path configuration the flag is left as it was.
    initSuccess_.store(result);
  }
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "level refreshPath res=%d", result ? 1 : 0);
  return result;
}

bool DataManagerImp::checkAndRemoveLargeOnlineData() { return true; }

bool DataManagerImp::isInitSuccess() const { return initSuccess_.load(); }

void DataManagerImp::clearTileRequestRecords() {
  if (sdTileService_ != nullptr) sdTileService_->clearRequestRecords();
}

DataSourceInfo* DataManagerImp::createDataSourceInfo() {
  // The caller owns it until it hands it back to releaseDataSourceInfo.
  return std::make_unique<DataSourceInfo>().release();
}

void DataManagerImp::releaseDataSourceInfo(DataSourceInfo* info) { std::unique_ptr<DataSourceInfo> released(info); }

bool DataManagerImp::setDebugSwitch(bool on) {
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "set debug switch to %d, data source: %d", on ? 1 : 0,
          static_cast<int>(source_));
  std::unique_lock<std::shared_mutex> lock(linkLock_);
  debugSwitch_ = on;
  return true;
}

bool DataManagerImp::getDebugSwitch() {
  std::shared_lock<std::shared_mutex> lock(linkLock_);
  return debugSwitch_;
}

void DataManagerImp::setLndsDataProvider(IDataProvider* provider) {
  // The link exists for standard map data alone; for another source the call is ignored and the
  // getter answers null. The pointer is borrowed: the destructor does not delete it, so its owner
  // must clear or replace it before that provider goes.
  if (source_ != DATA_SOURCE_SD) return;
  std::unique_lock<std::shared_mutex> lock(linkLock_);
  lndsProvider_ = provider;
}

IDataProvider* DataManagerImp::getLndsDataProvider() {
  if (source_ != DATA_SOURCE_SD) return nullptr;
  std::shared_lock<std::shared_mutex> lock(linkLock_);
  return lndsProvider_;
}

void DataManagerImp::setGlobalDataPriority(int32_t priority) {
  // For another source the value is dropped without a sign to the caller, and the getter keeps
  // answering kDefaultGlobalDataPriority.
  if (source_ == DATA_SOURCE_SD) globalDataPriority_.store(priority);
}

int32_t DataManagerImp::getGlobalDataPriority() { return globalDataPriority_.load(); }

std::unique_ptr<IDataProvider> DataProviderFactory::createInstance(DataSource source, DataLanguage language) {
  auto provider = std::make_unique<DataManagerImp>();
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "create DataProvider");
  // The result of create is not passed on: the caller gets a provider even when no offline root
  // was found, and a later refreshPath can still complete it.
  provider->create(source, language);
  return provider;
}

void DataProviderFactory::destroy(std::unique_ptr<IDataProvider> provider) {
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "%s", "destroy DataProvider");
  provider.reset();
}

}  // namespace veld
