#include "map_data/online_data/map_data_manager.h"

#include "map_data/base/data_log.h"

namespace veld {
namespace mapdata {
namespace {

constexpr char kTag[] = "mapdata";
// Answers of saveMapData.
constexpr int32_t kSaveResultNone = 0;
constexpr int32_t kSaveResultKept = 1;

}  // namespace

const char* MapDataManagerImpl::managerName() const {
  return managerType_ == kManagerTypeRouting ? "RoutingDBManager" : "MapDBManager";
}

sd::SDTileServiceImpl* MapDataManagerImpl::service(const char* operation) const {
  if (provider_ == nullptr) {
    DATA_LOG(data_engine::kDataLogError, data_engine::kDataLogModuleMapData, kTag, "%s: sd dataprovider is null",
             operation);
    return nullptr;
  }
  sd::SDTileServiceImpl* service = provider_->getSDTileService();
  if (service == nullptr || !service->isInit()) {
    DATA_LOG(data_engine::kDataLogError, data_engine::kDataLogModuleMapData, kTag, "%s: SDTileService no init",
             operation);
    return nullptr;
  }
  return service;
}

bool MapDataManagerImpl::setMapRequestConfig(const sd::SDRequestConfig& config) {
  sd::SDTileServiceImpl* tiles = service(__func__);
  return tiles != nullptr && tiles->setRequestConfig(config);
}

void MapDataManagerImpl::setMapDBMgrObserver(int32_t mapDataType, IMAPDBMgrObserver* observer) {
  // Registration does not need a running service.
  sd::SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  if (tiles != nullptr) tiles->setMapDBMgrObserver(mapDataType, observer);
}

void MapDataManagerImpl::removeMapDBMgrObserver(int32_t mapDataType, IMAPDBMgrObserver* observer) {
  sd::SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  if (tiles != nullptr) tiles->removeMapDBMgrObserver(mapDataType, observer);
}

bool MapDataManagerImpl::getMapDataBlobs(const MapDataReadParam& readParam, std::vector<MapDataBlob>* blobs) {
  sd::SDTileServiceImpl* tiles = service(__func__);
  return tiles != nullptr && tiles->readTiles(readParam, blobs);
}

void MapDataManagerImpl::releaseMapDataBlobs(std::vector<MapDataBlob>* blobs) {
  if (blobs != nullptr) blobs->clear();
}

uint64_t MapDataManagerImpl::downloadMapData(int32_t networkType, const std::string& url,
                                             MapDataRequestListener& listener) {
  sd::SDTileServiceImpl* tiles = service(__func__);
  return tiles != nullptr ? tiles->downloadMapData(networkType, url, &listener) : 0;
}

uint64_t MapDataManagerImpl::requestMapData(const BinStreamRequestParam& param, MapDataRequestListener& listener) {
  sd::SDTileServiceImpl* tiles = service(__func__);
  return tiles != nullptr ? tiles->requestMapData(param, &listener) : 0;
}

void MapDataManagerImpl::cancelRequestMapData(uint64_t requestId) {
  sd::SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  if (tiles != nullptr) tiles->cancelRequestMapData(requestId);
}

int32_t MapDataManagerImpl::saveMapData(sd::SDDataType type, uint64_t key, uint32_t version, const uint8_t* data,
                                        uint32_t size) {
  sd::SDTileServiceImpl* tiles = service(__func__);
  return tiles != nullptr && tiles->saveTile(type, key, version, data, size) ? kSaveResultKept : kSaveResultNone;
}

}  // namespace mapdata
}  // namespace veld
