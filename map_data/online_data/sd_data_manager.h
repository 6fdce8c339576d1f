// The SD data manager: the render-data side of the online map data service.
// It registers the render-data observer with the tile service of its
// provider and answers the manager's name and its work in progress.
#pragma once

#include <stdint.h>

#include "map_data/online_data/map_data_records.h"
#include "map_data/online_data/map_db_observers.h"
#include "map_data/online_data/sd_tile_service.h"

namespace veld {
namespace sd {

class SDDataManagerImpl {
 public:
  SDDataManagerImpl() = default;
  ~SDDataManagerImpl() = default;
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
  // Requests of the provider's tile service still in flight.
  int32_t getInFlightCount() const;
  // Placeholder: render data is not requested yet, so there is no online
  // cache of it; this does nothing.
  void clearRenderDataOnlineCache(RenderDataID id);

 private:
  IDataProvider* provider_ = nullptr;
  int32_t managerType_ = kManagerTypeMapSD;
};

}  // namespace sd
}  // namespace veld
