/*
 * Builds and ends the tile service and database managers for standard map data, and links them
 * with the lane-level provider. create gives the service and the two SD managers one shared store
 * for what they deliver. endTileService has to run before deleteDBManagers, since its wait reads
 * the SD managers' in-flight counts. The lane-level link is separate state with its own lock.
 */
#include "map_data/provider/data_manager_sd.h"

#include <mutex>
#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/engine/busy_wait.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/sd_data_manager.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_data/provider/online_manager_tile_store.h"

namespace veld {

namespace {

constexpr const char* kSdPartTag = "init.data";

}  // namespace

DataManagerSd::DataManagerSd() = default;

DataManagerSd::~DataManagerSd() = default;

void DataManagerSd::create(IDataProvider* provider) {
  // Delivered base-map tiles and render data are filed in this provider's
  // online stores.
  auto store = std::make_shared<OnlineManagerTileStore>(provider);
  if (sdTileService_ == nullptr) {
    sdTileService_ = sd::createSDTileService(provider);
    // The factory's result is tested before use. If it is null the field stays empty, so a later
    // create tries again.
    if (sdTileService_ != nullptr) sdTileService_->setOnlineTileStore(store);
  }
  if (mapSDDBManager_ == nullptr) {
    DBL_LOG(data_engine::kDataLogDebug, kSdPartTag, "%s", "create MapSDDBManager");
    mapSDDBManager_ = std::make_unique<sd::SDDataManagerImpl>();
    mapSDDBManager_->setDataProvider(provider);
    mapSDDBManager_->setManagerType(sd::kManagerTypeMapSD);
    mapSDDBManager_->setRenderDataStore(store);
  }
  if (posSDDBManager_ == nullptr) {
    DBL_LOG(data_engine::kDataLogDebug, kSdPartTag, "%s", "create PosSDDBManager");
    posSDDBManager_ = std::make_unique<sd::SDDataManagerImpl>();
    posSDDBManager_->setDataProvider(provider);
    posSDDBManager_->setManagerType(sd::kManagerTypePosSD);
    posSDDBManager_->setRenderDataStore(store);
  }
  if (routingDBManager_ == nullptr) {
    DBL_LOG(data_engine::kDataLogDebug, kSdPartTag, "%s", "create RoutingDBManager");
    routingDBManager_ = std::make_unique<mapdata::MapDataManagerImpl>();
    routingDBManager_->setDataProvider(provider);
    routingDBManager_->setManagerType(mapdata::kManagerTypeRouting);
  }
  if (mapDataDBManager_ == nullptr) {
    DBL_LOG(data_engine::kDataLogDebug, kSdPartTag, "%s", "create MapDataDBManger");
    // Unlike the other three, this manager is given no type here and keeps the one it was
    // constructed with.
    mapDataDBManager_ = std::make_unique<mapdata::MapDataManagerImpl>();
    mapDataDBManager_->setDataProvider(provider);
  }
}

void DataManagerSd::endTileService() {
  // Requests still in flight after the limit are cancelled by unInit.
  if (std::unique_ptr<sd::SDTileServiceImpl> service = std::move(sdTileService_)) {
    BusyWait wait;
    wait.what = "delete DataProvider: SD requests in flight";
    wait.limitMs = kProviderDestroyWaitLimitMs;
    waitWhileBusy([this, &service] { return inFlight(*service); }, wait);
    service->unInit();
  }
}

void DataManagerSd::deleteDBManagers() {
  mapSDDBManager_.reset();
  posSDDBManager_.reset();
  routingDBManager_.reset();
  mapDataDBManager_.reset();
}

int32_t DataManagerSd::inFlight(const sd::SDTileServiceImpl& service) const {
  // The database managers count the requests of the provider's service,
  // which has left its field; the service's own count is what remains.
  int32_t count = static_cast<int32_t>(service.inFlightCount());
  // A manager that does not exist adds nothing. With 2 requests in the service, 1 in the map
  // manager and no position manager, the sum is 3 and the wait goes on.
  if (mapSDDBManager_ != nullptr) count += mapSDDBManager_->getInFlightCount();
  if (posSDDBManager_ != nullptr) count += posSDDBManager_->getInFlightCount();
  return count;
}

void DataManagerSd::linkLndsProvider(IDataProvider* lnds, IDataProvider* self) {
  {
    // The lock covers only the pointer store and is released before the calls into the other
    // provider's managers.
    std::unique_lock<std::shared_mutex> lock(linkLock_);
    lndsProvider_ = lnds;
  }
  // `lnds` must not be null. Only managers that exist now receive `self`, so the lane-level
  // provider has to create its managers before this call; one made later would need the link
  // again.
  for (lnds::LndsDataManagerImpl* manager : {lnds->getMapLndsDBManager(), lnds->getGuideLndsDBManager(),
                                             lnds->getPosLndsDBManager(), lnds->getVAELndsDBManager()}) {
    if (manager != nullptr) manager->getLndsDataAccessor()->setSDDataProvider(self);
  }
}

// The lock protects the reading of the pointer, not the life of the provider behind it. The result
// is null until linkLndsProvider has run.
IDataProvider* DataManagerSd::getLndsProvider() {
  std::shared_lock<std::shared_mutex> lock(linkLock_);
  return lndsProvider_;
}

void DataManagerSd::clearTileRequestRecords() {
  if (sdTileService_ != nullptr) sdTileService_->clearRequestRecords();
}

}  // namespace veld
