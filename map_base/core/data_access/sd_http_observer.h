// The data service observer of a view and the interfaces of the map-core
// listeners it and the data access manager serve.
//
// The data service reports online tiles, render data, request-key checks and
// global versions to one registered observer per data type, on its own
// threads. SDHttpObserver is the one the data access manager registers: it
// hands every report to each listener of its list (the online data
// observers of the view), with the data type translated into the map-core
// numbering.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "map_data/online_data/map_data_records.h"
#include "map_data/online_data/map_db_observers.h"
#include "qtk/observer_list.h"

namespace maco {

// The listener interface of the online data observers. The data types are
// map-core types (-1 where the data service's type has none). Every
// operation does nothing by default. A listener is never deleted through
// this interface.
class IHttpDataObserver {
 public:
  /* slot 0 */ virtual void Notify(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode);
  /* slot 1 */ virtual void NotifyCustomData(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode,
                                             uint32_t layerId, uint32_t subLayerId, const std::string& theme);
  // Not called by the data service observer.
  /* slot 2 */ virtual void NotifyUnused();
  /* slot 3 */ virtual void NotifyRenderDataResult(const std::vector<uint64_t>& keys, int32_t errorCode,
                                                   const veld::sd::RenderDataID& id);
  /* slot 4 */ virtual void NotifyRenderDataResultEx(const std::vector<std::string>& dataKeys, int32_t errorCode,
                                                     const veld::sd::RenderDataID& id);
  /* slot 5 */ virtual void NotifyRenderDataSuccess(const veld::sd::RenderDataBlob& blob);
  // May add keys to `realRequestKeys` and set `handled`.
  /* slot 6 */ virtual void CheckDataRequestTiles(int32_t type, const std::vector<uint64_t>& requestKeys,
                                                  std::vector<uint64_t>& realRequestKeys, bool& handled);
  /* slot 7 */ virtual void NotifyOnlineTileSuccess(int32_t type, const veld::mapdata::MapDataBlob& blob,
                                                    const std::string& theme, bool makeData);
  /* slot 8 */ virtual void NotifyOnlineTileFailed(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode,
                                                   const std::string& theme);
  // `versions` maps data-service types to their versions.
  /* slot 9 */ virtual void NotifyBatchVersionUpdate(const std::unordered_map<int32_t, int32_t>& versions,
                                                     int32_t errorCode);

 protected:
  ~IHttpDataObserver() = default;
};

// A listener of request results (weather, indoor-parking status).
class RequestResultListener {
 public:
  virtual ~RequestResultListener() = default;
  virtual void OnRequestResult(const void* request, const void* result) = 0;
};

// A listener of the smart map's render data.
class SmartMapRenderListener {
 public:
  virtual ~SmartMapRenderListener() = default;
  virtual void OnRenderDataUpdate(uint64_t first, uint32_t second, uint64_t third, uint32_t fourth) = 0;
};

// The observer the data access manager registers with the SD data manager
// and, for map data types 1 and 6, with the map data manager.
class SDHttpObserver : public veld::sd::ISDDBMgrObserver, public veld::mapdata::IMAPDBMgrObserver {
 public:
  SDHttpObserver() = default;
  // The list waits until no other thread is inside one of its notifications.
  ~SDHttpObserver() = default;
  SDHttpObserver(const SDHttpObserver&) = delete;
  SDHttpObserver& operator=(const SDHttpObserver&) = delete;

  // The online data observers of the view. Each adds itself when it is made
  // and removes itself when it shuts down.
  qtk::ObserverList<IHttpDataObserver>& GetListeners() { return m_listeners; }

  // veld::sd::ISDDBMgrObserver; slots 3 and 4 keep their defaults.
  /* slot 0 */ void onNotifyRenderDataResult(veld::sd::SDDataType type, const std::vector<uint64_t>& keys,
                                             int32_t errorCode, veld::sd::RenderDataID id) override;
  /* slot 1 */ void onNotifyRenderDataResult(veld::sd::SDDataType type, const std::vector<std::string>& keys,
                                             int32_t errorCode, veld::sd::RenderDataID id) override;
  /* slot 2 */ void onNotifyRenderDataSuccess(const veld::sd::RenderDataBlob& blob) override;

  // veld::mapdata::IMAPDBMgrObserver; slots 5 to 8 keep their defaults.
  /* slot 0 */ void onNotifyTileResult(veld::sd::SDDataType type, const std::vector<uint64_t>& keys,
                                       int32_t errorCode) override;
  /* slot 1 */ void onNotifyOnlineTileSuccess(veld::sd::SDDataType type, const veld::mapdata::MapDataBlob& blob,
                                              const std::string& theme, bool stored) override;
  /* slot 2 */ void onNotifyOnlineTileFailed(veld::sd::SDDataType type, const std::vector<uint64_t>& keys,
                                             int32_t errorCode, const std::string& theme) override;
  // Every listener sees the shared answer (false at first) and may set it
  // and add keys; the answer is returned. Without a vector to fill: false.
  /* slot 3 */ bool onCheckOnlineMapRequestKeys(veld::sd::SDDataType type, const std::vector<uint64_t>& requestedKeys,
                                                std::vector<uint64_t>* keysToRequest) override;
  /* slot 4 */ void onNotifyOnlineGeoVersionResult(const std::unordered_map<int32_t, int32_t>& versions,
                                                   int32_t errorCode) override;
  /* slot 9 */ void onNotifyCustomLayerResult(veld::sd::SDDataType type, const std::vector<uint64_t>& keys,
                                              int32_t errorCode, uint32_t layerId, uint32_t subLayerId,
                                              const std::string& theme) override;

 private:
  qtk::ObserverList<IHttpDataObserver> m_listeners;
};

// The map-data observer of the smart map's render data: the data service's
// data update (slot 6) of the smart map's render data type reaches every
// listener; the other notifications keep their defaults. The smart map also
// notifies the list itself when its own requests complete.
class SmartMapRenderObserver : public veld::mapdata::IMAPDBMgrObserver {
 public:
  // The data type whose updates are passed on.
  static constexpr int32_t kRenderDataType = 28;

  SmartMapRenderObserver() = default;
  ~SmartMapRenderObserver() = default;
  SmartMapRenderObserver(const SmartMapRenderObserver&) = delete;
  SmartMapRenderObserver& operator=(const SmartMapRenderObserver&) = delete;

  qtk::ObserverList<SmartMapRenderListener>& GetListeners() { return m_listeners; }

  /* slot 6 */ void onNotifyDataUpdate(int32_t dataType, uint64_t first, uint32_t second, uint64_t third,
                                       uint32_t fourth) override;

 private:
  qtk::ObserverList<SmartMapRenderListener> m_listeners;
};

}  // namespace maco
