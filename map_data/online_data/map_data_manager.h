// The map data manager: the entry of the map core into the online map data
// service. Every operation forwards to the SD tile service of its data
// provider and answers 0, false or nothing when there is no provider or the
// service is not initialised.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_data/online_data/lnds_data_blobs.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/online_data/map_db_observers.h"
#include "map_data/online_data/sd_tile_service.h"

namespace veld {
namespace mapdata {

class MapDataManagerImpl {
 public:
  MapDataManagerImpl() = default;
  virtual ~MapDataManagerImpl() = default;
  MapDataManagerImpl(const MapDataManagerImpl&) = delete;
  MapDataManagerImpl& operator=(const MapDataManagerImpl&) = delete;

  // The provider outlives the manager.
  void setDataProvider(IDataProvider* provider) { provider_ = provider; }
  // kManagerTypeRouting (1) names it "RoutingDBManager".
  void setManagerType(int32_t type) { managerType_ = type; }
  int32_t managerType() const { return managerType_; }
  const char* managerName() const;

  // Hands the pacing record to the tile service; false (logged) without
  // provider or initialised service.
  bool setMapRequestConfig(const sd::SDRequestConfig& config);
  // Adds an observer of a map data type (several may be registered per
  // type, each is told every notification; null is ignored). Removing
  // one leaves the others and waits until a notification of that observer
  // on another thread has returned.
  void setMapDBMgrObserver(int32_t mapDataType, IMAPDBMgrObserver* observer);
  void removeMapDBMgrObserver(int32_t mapDataType, IMAPDBMgrObserver* observer);
  // The tiles of `query.datakeys`, each also handed to the query's blob
  // callback during the call (see SDTileServiceImpl::readTiles). False at
  // once, reading nothing, for a request the service refuses
  // (IsReadableQuery); a keyless configuration request is taken (true, no
  // blobs) by a running service.
  bool getMapDataBlobs(const DataQueryParam& query, std::vector<MapDataBlob>* blobs);
  // Lets go of the bytes of blobs returned by getMapDataBlobs.
  void releaseMapDataBlobs(std::vector<MapDataBlob>* blobs);
  // The lane-level peer read (request type 21 lane tiles, 22 mapping
  // tiles) through the same tile service: one answer per requested id, in
  // order, its bytes copied into malloc blocks that the receiver frees. A
  // tile the service does not hand out gets read flag 6 and no bytes.
  virtual bool getLndsDataBlobs(const lnds::LndsDataReadParam& param, std::vector<lnds::LndsDataBlob>& blobs);
  // GET of `url`; the listener gets one response on a data-layer thread.
  // The request id, 0 when not sent.
  uint64_t downloadMapData(int32_t networkType, const std::string& url, MapDataRequestListener& listener);
  // Binary-stream request (see BinStreamRequestParam); the listener gets one
  // response on a data-layer thread. The request id, 0 when not sent.
  uint64_t requestMapData(const BinStreamRequestParam& param, MapDataRequestListener& listener);
  // Drops a request; its listener is not called after this returns.
  void cancelRequestMapData(uint64_t requestId);
  // Asks the server for the global data versions through the tile service
  // (SDTileServiceImpl::requestGlobalGeoVersion): the versions come back to
  // the observers of map data type 1 as onNotifyOnlineGeoVersionResult, the
  // lane-level version to those of type 4 as
  // onNotifyOnlineLndsVersionResult. False when nothing was sent.
  virtual bool requestGlobalGeoVersion(const std::string& deviceGrade, const std::string& theme, int32_t moduleType);
  // Keeps a tile the engine re-encoded (SDTileServiceImpl::saveTile): 1
  // when kept, 0 when not or without provider or initialised service.
  int32_t saveMapData(sd::SDDataType type, uint64_t key, uint32_t version, const uint8_t* data, uint32_t size);
  // The global version the server answered last for the data type (and
  // layer); 0 when none came, or without provider or service.
  uint32_t getGlobalGeoVersion(sd::SDDataType type, uint32_t layerId, uint32_t subLayerId);

 private:
  sd::SDTileServiceImpl* service(const char* operation) const;

  IDataProvider* provider_ = nullptr;
  int32_t managerType_ = kManagerTypeRouting;
};

}  // namespace mapdata
}  // namespace veld
