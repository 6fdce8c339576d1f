// The standard-map part of the data provider: the tile service of standard
// map data, its four database managers ("MapSDDBManager", "PosSDDBManager",
// "RoutingDBManager", "MapDataDBManger"), the data priority of reads that
// name none, and the link to the lane-level provider.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <shared_mutex>

#include "map_data/online_data/data_provider_interface.h"

namespace veld {

class DataManagerSd {
 public:
  DataManagerSd();
  ~DataManagerSd();
  DataManagerSd(const DataManagerSd&) = delete;
  DataManagerSd& operator=(const DataManagerSd&) = delete;

  // Makes, each only when it does not exist yet, the tile service (whose
  // delivered tiles are filed in the online stores of `provider`) and the
  // four database managers, each given `provider`.
  void create(IDataProvider* provider);
  // Ends the tile service: it leaves its field first, so that no new reader
  // finds it, then waits while requests are in flight (up to a time limit)
  // and is uninitialised and deleted.
  void endTileService();
  // Deletes the database managers in the order MapSD, PosSD, Routing,
  // MapData.
  void deleteDBManagers();

  sd::SDTileServiceImpl* getTileService() const { return sdTileService_.get(); }
  sd::SDDataManagerImpl* getMapSDDBManager() const { return mapSDDBManager_.get(); }
  sd::SDDataManagerImpl* getPosSDDBManager() const { return posSDDBManager_.get(); }
  mapdata::MapDataManagerImpl* getRoutingDBManager() const { return routingDBManager_.get(); }
  mapdata::MapDataManagerImpl* getMapDataDBManager() const { return mapDataDBManager_.get(); }
  void setGlobalDataPriority(int32_t priority) { globalDataPriority_.store(priority); }
  int32_t getGlobalDataPriority() const { return globalDataPriority_.load(); }

  // Stores the lane-level provider (not owned) and hands `self`, the
  // standard-map provider, to the lane-level accessor of each of its
  // database managers.
  void linkLndsProvider(IDataProvider* lnds, IDataProvider* self);
  IDataProvider* getLndsProvider();

  // Forgets the tile service's records of requested and absent tiles.
  void clearTileRequestRecords();

 private:
  // The in-flight requests of the tile service being ended and of the
  // database managers reading through it.
  int32_t inFlight(const sd::SDTileServiceImpl& service) const;

  std::atomic<int32_t> globalDataPriority_{kDefaultGlobalDataPriority};
  std::unique_ptr<sd::SDTileServiceImpl> sdTileService_;
  std::unique_ptr<sd::SDDataManagerImpl> mapSDDBManager_;
  std::unique_ptr<mapdata::MapDataManagerImpl> routingDBManager_;
  std::unique_ptr<sd::SDDataManagerImpl> posSDDBManager_;
  std::unique_ptr<mapdata::MapDataManagerImpl> mapDataDBManager_;

  std::shared_mutex linkLock_;  // guards lndsProvider_
  IDataProvider* lndsProvider_ = nullptr;
};

}  // namespace veld
