#include "map_data/data_manager.h"

#include <mutex>

#include "map_data/data_online_manager.h"
#include "map_data/data_source_info.h"
#include "map_data/data_source_registry.h"
#include "map_data/network/data_log.h"
#include "map_data/path_manager.h"
#include "map_data/tile_service.h"

namespace veld {

namespace {

constexpr const char* kProviderTag = "init.data";

}  // namespace

DataManagerImp::DataManagerImp() : registry_(std::make_unique<DataSourceRegistry>()) {}

// The online manager uses the registry; it goes first.
DataManagerImp::~DataManagerImp() {
  lndsTileService_.reset();
  sdTileService_.reset();
  onlineManager_.reset();
  pathManager_.reset();
  registry_.reset();
}

bool DataManagerImp::create(DataSource source, DataLanguage language) {
  source_ = source;
  language_ = language;
  pathManager_ = std::make_unique<PathManagerImp>();
  onlineManager_ = std::make_unique<DataOnlineManagerImp>(registry_.get());
  if (source == DATA_SOURCE_SD) sdTileService_ = std::make_unique<FakeSDTileService>();
  if (source == DATA_SOURCE_LNDS) lndsTileService_ = std::make_unique<FakeLndsTileService>();
  return true;
}

DataSourceInfo* DataManagerImp::createDataSourceInfo() {
  return new DataSourceInfo();  // owned by the caller until releaseDataSourceInfo
}

void DataManagerImp::releaseDataSourceInfo(DataSourceInfo* info) { delete info; }

bool DataManagerImp::setDebugSwitch(bool on) {
  std::unique_lock<std::shared_mutex> lock(linkLock_);
  debugSwitch_ = on;
  return true;
}

bool DataManagerImp::getDebugSwitch() {
  std::shared_lock<std::shared_mutex> lock(linkLock_);
  return debugSwitch_;
}

void DataManagerImp::setLndsDataProvider(IDataProvider* provider) {
  if (source_ != DATA_SOURCE_SD) return;
  std::unique_lock<std::shared_mutex> lock(linkLock_);
  lndsProvider_ = provider;
}

IDataProvider* DataManagerImp::getLndsDataProvider() {
  if (source_ != DATA_SOURCE_SD) return nullptr;
  std::shared_lock<std::shared_mutex> lock(linkLock_);
  return lndsProvider_;
}

std::unique_ptr<IDataProvider> DataProviderFactory::createInstance(DataSource source, DataLanguage language) {
  auto provider = std::make_unique<DataManagerImp>();
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "create DataProvider");
  provider->create(source, language);
  return provider;
}

void DataProviderFactory::destroy(std::unique_ptr<IDataProvider> provider) {
  DBL_LOG(data_engine::kDataLogDebug, kProviderTag, "destroy DataProvider");
  provider.reset();
}

}  // namespace veld
