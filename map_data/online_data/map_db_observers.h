// The observer interfaces the online map data service calls from its own
// threads ("data_sd_main"): one registered observer per map data type
// (IMAPDBMgrObserver) and one for render data (ISDDBMgrObserver).
//
// Neither interface has a virtual destructor, so the operations start at
// slot 0; the slot of each operation is written beside it and named below.
// The destructors are protected: an observer is never deleted through these
// interfaces. Every operation does nothing by default.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "map_data/online_data/map_data_records.h"

namespace veld {
namespace sd {

// Virtual order of ISDDBMgrObserver.
enum SDObserverSlot : int {
  kSDSlotRenderDataResultKeys = 0,
  kSDSlotRenderDataResultTextKeys = 1,
  kSDSlotRenderDataSuccess = 2,
  kSDSlotReserved3 = 3,
  kSDSlotReserved4 = 4,
  kSDSlotCount = 5,
};

class ISDDBMgrObserver {
 public:
  /* slot 0 */ virtual void onNotifyRenderDataResult(SDDataType /*type*/, const std::vector<uint64_t>& /*keys*/,
                                                     int32_t /*errorCode*/, RenderDataID /*id*/) {}
  /* slot 1 */ virtual void onNotifyRenderDataResult(SDDataType /*type*/, const std::vector<std::string>& /*keys*/,
                                                     int32_t /*errorCode*/, RenderDataID /*id*/) {}
  /* slot 2 */ virtual void onNotifyRenderDataSuccess(const RenderDataBlob& /*blob*/) {}
  // Slots 3 and 4 have no caller in this service yet.
  /* slot 3 */ virtual void onNotifyReserved3() {}
  /* slot 4 */ virtual void onNotifyReserved4() {}

 protected:
  ~ISDDBMgrObserver() = default;
};

}  // namespace sd

namespace mapdata {

// Virtual order of IMAPDBMgrObserver.
enum MapObserverSlot : int {
  kMapSlotTileResult = 0,
  kMapSlotOnlineTileSuccess = 1,
  kMapSlotOnlineTileFailed = 2,
  kMapSlotCheckRequestKeys = 3,
  kMapSlotGeoVersionResult = 4,
  kMapSlotLaneVersionResult = 5,
  kMapSlotDataUpdate = 6,
  kMapSlotReserved7 = 7,
  kMapSlotReserved8 = 8,
  kMapSlotCustomLayerResult = 9,
  kMapSlotCount = 10,
};

class IMAPDBMgrObserver {
 public:
  // The outcome of a tile request: the keys stored (error code 0) or refused.
  /* slot 0 */ virtual void onNotifyTileResult(sd::SDDataType /*type*/, const std::vector<uint64_t>& /*keys*/,
                                               int32_t /*errorCode*/) {}
  // One tile arrived and was stored; `blob` and its bytes are valid during
  // the call (copy the blob to keep them).
  /* slot 1 */ virtual void onNotifyOnlineTileSuccess(sd::SDDataType /*type*/, const MapDataBlob& /*blob*/,
                                                      const std::string& /*theme*/, bool /*stored*/) {}
  /* slot 2 */ virtual void onNotifyOnlineTileFailed(sd::SDDataType /*type*/, const std::vector<uint64_t>& /*keys*/,
                                                     int32_t /*errorCode*/, const std::string& /*theme*/) {}
  // Chooses among `requestedKeys` (about to be requested) by appending the
  // ones to request to `keysToRequest`, which starts empty; true when it
  // chose. When no observer chooses, every requested key is asked for.
  /* slot 3 */ virtual bool onCheckOnlineMapRequestKeys(sd::SDDataType /*type*/,
                                                        const std::vector<uint64_t>& /*requestedKeys*/,
                                                        std::vector<uint64_t>* /*keysToRequest*/) {
    return false;
  }
  /* slot 4 */ virtual void onNotifyOnlineGeoVersionResult(const std::unordered_map<int32_t, int32_t>& /*versions*/,
                                                           int32_t /*errorCode*/) {}
  // The lane-level data version (version text, status 3 success, 5 failure).
  /* slot 5 */ virtual void onNotifyOnlineLndsVersionResult(const std::string& /*version*/, int32_t /*status*/) {}
  /* slot 6 */ virtual void onNotifyDataUpdate(int32_t /*dataType*/, uint64_t /*a*/, uint32_t /*b*/, uint64_t /*c*/,
                                               uint32_t /*d*/) {}
  // Slots 7 and 8 have no caller in this service yet.
  /* slot 7 */ virtual void onNotifyReserved7() {}
  /* slot 8 */ virtual void onNotifyReserved8() {}
  /* slot 9 */ virtual void onNotifyCustomLayerResult(sd::SDDataType /*type*/, const std::vector<uint64_t>& /*keys*/,
                                                      int32_t /*errorCode*/, uint32_t /*layerId*/,
                                                      uint32_t /*subLayerId*/, const std::string& /*theme*/) {}

 protected:
  ~IMAPDBMgrObserver() = default;
};

}  // namespace mapdata
}  // namespace veld
