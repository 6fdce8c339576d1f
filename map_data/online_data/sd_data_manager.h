// The SD data manager: the render-data side of the online map data service.
// It registers the render-data observers with the tile service of its
// provider, reads and requests render data (render_data_service.h) and
// answers the manager's name and its work in progress.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "map_data/online_data/map_data_records.h"
#include "map_data/online_data/map_db_observers.h"
#include "map_data/online_data/render_data_service.h"
#include "map_data/online_data/sd_tile_service.h"

namespace veld {
namespace sd {

class SDDataManagerImpl {
 public:
  SDDataManagerImpl();
  ~SDDataManagerImpl();
  SDDataManagerImpl(const SDDataManagerImpl&) = delete;
  SDDataManagerImpl& operator=(const SDDataManagerImpl&) = delete;

  // The provider outlives the manager.
  void setDataProvider(IDataProvider* provider) { provider_ = provider; }
  // kManagerTypeMapSD "MapSDDBManager", kManagerTypePosSD "PosSDDBManager".
  void setManagerType(int32_t type) { managerType_ = type; }
  const char* managerName() const;
  // Adds a render-data observer (several may be registered; null is
  // ignored); removing one leaves the others and waits until a
  // notification of it on another thread has returned.
  void setDBMgrObserver(ISDDBMgrObserver* observer);
  void removeDBMgrObserver(ISDDBMgrObserver* observer);
  // The global version the server answered last for the data type (and
  // layer); 0 when none came, or without provider or service.
  uint32_t getGlobalGeoVersion(SDDataType type, uint32_t layerId, uint32_t subLayerId) const;
  // Requests of the provider's tile service still in flight (render-data
  // requests among them).
  int32_t getInFlightCount() const;
  // The render data of a numeric-key or text-key read
  // (render_data_service.h): every key's blob is handed to the read's
  // callback and appended to `blobs`, its bytes kept in `bytes`; missing
  // keys are asked for online. False without provider, tile service or
  // keys.
  bool queryRenderData(const RenderDataReadParam& param, std::vector<RenderDataBlob>* blobs, RenderDataBytes* bytes);
  // Where render data is filed (the provider's online store; null: nowhere).
  void setRenderDataStore(std::shared_ptr<IOnlineTileStore> store);
  // Drops the online cache of one {group id, business id}: its stored data
  // sets go, and the next read asks for them again.
  void clearRenderDataOnlineCache(RenderDataID id);

 private:
  RenderDataService* renderData();

  IDataProvider* provider_ = nullptr;
  int32_t managerType_ = kManagerTypeMapSD;
  std::mutex renderMutex_;
  std::shared_ptr<IOnlineTileStore> renderStore_;
  std::unique_ptr<RenderDataService> renderData_;
};

}  // namespace sd
}  // namespace veld
