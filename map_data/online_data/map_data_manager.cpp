/*
 * Forwards map data operations to the tile service, which is fetched from the provider on each
 * call. Operations that need a running service go through service(), which logs and gives null
 * when there is none, and they then answer false, 0 or kSaveResultNone. Observer changes,
 * cancelling and reading a global version skip that test and use the service in whatever state it
 * is. The lane-level batch read does more here: it translates the request, matches the tiles found
 * to the ids asked for and copies their bytes for the receiver.
 */
#include "map_data/online_data/map_data_manager.h"

#include <stdlib.h>
#include <string.h>

#include "map_data/base/data_log.h"

namespace veld {
namespace mapdata {
namespace {

constexpr char kTag[] = "mapdata";
// Answers of saveMapData.
constexpr int32_t kSaveResultNone = 0;
constexpr int32_t kSaveResultKept = 1;

}  // namespace

// Every manager type other than routing gets the map name.
const char* MapDataManagerImpl::managerName() const {
  return managerType_ == kManagerTypeRouting ? "RoutingDBManager" : "MapDBManager";
}

// Null covers a missing provider, a missing service and one that is not initialised, so callers
// need a single test. `operation` only labels the log line; callers pass their own __func__.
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
  // Without a provider or service the registration is dropped with no log line and no answer, so
  // the provider must have its service before observers are set.
  if (tiles != nullptr) tiles->setMapDBMgrObserver(mapDataType, observer);
}

void MapDataManagerImpl::removeMapDBMgrObserver(int32_t mapDataType, IMAPDBMgrObserver* observer) {
  sd::SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  if (tiles != nullptr) tiles->removeMapDBMgrObserver(mapDataType, observer);
}

bool MapDataManagerImpl::getMapDataBlobs(const DataQueryParam& query, std::vector<MapDataBlob>* blobs) {
  // A refused query returns before *blobs is touched, so the caller's earlier content stays in it.
  if (!IsReadableQuery(query)) return false;
  sd::SDTileServiceImpl* tiles = service(__func__);
  // A keyless request (a configuration type) is taken by a running service
  // and reads no tiles.
  if (query.datakeys.empty()) {
    // Cleared even when no service runs, so a keyless request leaves no old tiles behind whichever
    // answer it gets.
    if (blobs != nullptr) blobs->clear();
    return tiles != nullptr;
  }
  return tiles != nullptr && tiles->readTiles(query, blobs);
}

namespace {

// Read flag of a lane-level tile the service did not hand out.
constexpr int32_t kLndsReadFlagNotRead = 6;

// Copies into malloc memory because the receiver frees the bytes. No input and a failed allocation
// both give a null pointer with size 0, so data and size always agree.
lnds::LndsBlobBytes copyBytes(const uint8_t* data, uint32_t size) {
  lnds::LndsBlobBytes out;
  if (data == nullptr || size == 0) return out;
  out.data = static_cast<uint8_t*>(malloc(size));
  if (out.data == nullptr) return out;
  memcpy(out.data, data, size);
  out.size = size;
  return out;
}

}  // namespace

bool MapDataManagerImpl::getLndsDataBlobs(const lnds::LndsDataReadParam& param,
                                          std::vector<lnds::LndsDataBlob>& blobs) {
  blobs.clear();
  sd::SDTileServiceImpl* tiles = service(__func__);
  if (tiles == nullptr) return false;
  MapDataReadParam read;
  read.dataType = static_cast<int32_t>(param.requestType);
  read.priority = param.priority;
  read.extra.theme = param.text;
  read.datakeys.assign(param.tileIds.begin(), param.tileIds.end());
  std::vector<MapDataBlob> found;
  // On failure `blobs` stays empty, as it was cleared at the start; a tile that is merely not
  // found does not fail the call but shows in its read flag.
  if (!tiles->readTiles(read, &found)) return false;
  blobs.reserve(param.tileIds.size());
  // Walks the request rather than the tiles found, which gives one answer per id in request order.
  // Ids 7, 9, 7 with only 7 found give the flags 0, 6, 0, and each answer for 7 owns its own copy.
  for (uint32_t tileId : param.tileIds) {
    lnds::LndsDataBlob answer;
    answer.tileId = tileId;
    answer.readFlag = kLndsReadFlagNotRead;
    for (const MapDataBlob& blob : found) {
      // A blob that does not qualify is passed over, so a later one with the same key can still
      // answer.
      if (blob.key != tileId || blob.status >= kBlobStatusMissing || blob.data == nullptr) continue;
      answer.mainBlob = copyBytes(blob.data, blob.size);
      // No bytes copied, whether the tile is empty or allocation failed: the answer keeps the
      // not-read flag and no later blob is tried.
      if (answer.mainBlob.data == nullptr) break;
      // The read flag depends on the main part alone, so a tile without extra bytes still counts
      // as read.
      answer.extraBlob = copyBytes(blob.extraData, blob.extraSize);
      answer.readFlag = 0;
      answer.version = std::to_string(blob.firstVersion);
      answer.value = blob.time;
      break;
    }
    blobs.push_back(std::move(answer));
  }
  return true;
}

void MapDataManagerImpl::releaseMapDataBlobs(std::vector<MapDataBlob>* blobs) {
  if (blobs != nullptr) blobs->clear();
}

uint64_t MapDataManagerImpl::downloadMapData(int32_t networkType, const std::string& url,
                                             MapDataRequestListener& listener) {
  sd::SDTileServiceImpl* tiles = service(__func__);
  // 0 means that no request was started. The listener comes in by reference, so the pointer passed
  // on is not null.
  return tiles != nullptr ? tiles->downloadMapData(networkType, url, &listener) : 0;
}

uint64_t MapDataManagerImpl::requestMapData(const BinStreamRequestParam& param, MapDataRequestListener& listener) {
  sd::SDTileServiceImpl* tiles = service(__func__);
  return tiles != nullptr ? tiles->requestMapData(param, &listener) : 0;
}

void MapDataManagerImpl::cancelRequestMapData(uint64_t requestId) {
  // Taken without the isInit test, so a cancel is passed on even when the service is not
  // initialised.
  sd::SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  if (tiles != nullptr) tiles->cancelRequestMapData(requestId);
}

int32_t MapDataManagerImpl::saveMapData(sd::SDDataType type, uint64_t key, uint32_t version, const uint8_t* data,
                                        uint32_t size) {
  sd::SDTileServiceImpl* tiles = service(__func__);
  // A missing service and a save the service refuses give the same answer; the log line from
  // service() is what tells them apart.
  return tiles != nullptr && tiles->saveTile(type, key, version, data, size) ? kSaveResultKept : kSaveResultNone;
}

bool MapDataManagerImpl::requestGlobalGeoVersion(const std::string& deviceGrade, const std::string& theme,
                                                 int32_t moduleType) {
  // Logged before the service is looked up, so a request that goes nowhere still leaves its
  // parameters in the log.
  DATA_LOG(data_engine::kDataLogInfo, data_engine::kDataLogModuleMapData, kTag, "deviceGrade=%s,type =%d, theme=%s",
           deviceGrade.c_str(), moduleType, theme.c_str());
  sd::SDTileServiceImpl* tiles = service(__func__);
  return tiles != nullptr && tiles->requestGlobalGeoVersion(deviceGrade, theme, moduleType);
}

uint32_t MapDataManagerImpl::getGlobalGeoVersion(sd::SDDataType type, uint32_t layerId, uint32_t subLayerId) {
  sd::SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  // 0 stands both for no service and for an entry whose version has not come.
  return tiles != nullptr ? tiles->globalVersions().version(type, layerId, subLayerId) : 0;
}

}  // namespace mapdata
}  // namespace veld
