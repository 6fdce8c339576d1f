/*
 * Passes the data service's reports on to listeners, one call per listener for each report. Tile,
 * request-check and custom-layer reports first have their type translated by MapDataTypeOfSD, once
 * per report, while render-data reports carry a RenderDataID instead of a type and version reports
 * go on untouched. The lambdas capture arguments and locals by reference, so the code relies on
 * NotifyAll finishing its calls before it returns. The smart map's observer has a list of its own
 * and filters by data type before notifying it.
 */
#include "map_base/core/data_access/sd_http_observer.h"

#include "map_base/core/data_access/data_access_constants.h"
#include "map_base/core/util/load_log_tags.h"
#include "render/base/log.h"

namespace maco {

// ---------------------------------------------------------------------------
// IHttpDataObserver defaults

void IHttpDataObserver::Notify(int32_t, const std::vector<uint64_t>&, int32_t) {}
void IHttpDataObserver::NotifyCustomData(int32_t, const std::vector<uint64_t>&, int32_t, uint32_t, uint32_t,
                                         const std::string&) {}
void IHttpDataObserver::NotifyUnused() {}
void IHttpDataObserver::NotifyRenderDataResult(const std::vector<uint64_t>&, int32_t, const veld::sd::RenderDataID&) {}
void IHttpDataObserver::NotifyRenderDataResultEx(const std::vector<std::string>&, int32_t,
                                                 const veld::sd::RenderDataID&) {}
void IHttpDataObserver::NotifyRenderDataSuccess(const veld::sd::RenderDataBlob&) {}
// The empty body leaves both the key vector and the flag as they were, so a listener that doesn't
// override this can't disturb what earlier listeners answered.
void IHttpDataObserver::CheckDataRequestTiles(int32_t, const std::vector<uint64_t>&, std::vector<uint64_t>&, bool&) {}
void IHttpDataObserver::NotifyOnlineTileSuccess(int32_t, const veld::mapdata::MapDataBlob&, const std::string&, bool) {}
void IHttpDataObserver::NotifyOnlineTileFailed(int32_t, const std::vector<uint64_t>&, int32_t, const std::string&) {}
void IHttpDataObserver::NotifyBatchVersionUpdate(const std::unordered_map<int32_t, int32_t>&, int32_t) {}

// ---------------------------------------------------------------------------
// SDHttpObserver

void SDHttpObserver::onNotifyRenderDataResult(veld::sd::SDDataType type, const std::vector<uint64_t>& keys,
                                              int32_t errorCode, veld::sd::RenderDataID id) {
  // The type appears only in this log line. The listener call has no parameter for it, so
  // listeners must tell reports apart by the group and business ids.
  VITREL_LOGI(kLogTagLoadData, "[this=%p]mapdata_Type(%d), groupId(%u), businessId(%u),errorCode(%d)",
              static_cast<void*>(this), type, id.groupId, id.businessId, errorCode);
  m_listeners.NotifyAll([&](IHttpDataObserver* listener) { listener->NotifyRenderDataResult(keys, errorCode, id); });
}

// String keys go to a separately named listener method. A listener that overrides only
// NotifyRenderDataResult misses these reports.
void SDHttpObserver::onNotifyRenderDataResult(veld::sd::SDDataType type, const std::vector<std::string>& keys,
                                              int32_t errorCode, veld::sd::RenderDataID id) {
  VITREL_LOGI(kLogTagLoadData, "[this=%p]mapdata_Type(%d), groupId(%u), businessId(%u),errorCode(%d)",
              static_cast<void*>(this), type, id.groupId, id.businessId, errorCode);
  m_listeners.NotifyAll([&](IHttpDataObserver* listener) { listener->NotifyRenderDataResultEx(keys, errorCode, id); });
}

void SDHttpObserver::onNotifyRenderDataSuccess(const veld::sd::RenderDataBlob& blob) {
  // A blob carries its own type, ids and status, so the log takes them from there, with the status
  // in the errorCode place.
  VITREL_LOGI(kLogTagLoadData, "[this=%p]mapdata_Type(%d), groupId(%u), businessId(%u),errorCode(%d)",
              static_cast<void*>(this), blob.dataType, blob.groupId, blob.businessId, blob.status);
  m_listeners.NotifyAll([&](IHttpDataObserver* listener) { listener->NotifyRenderDataSuccess(blob); });
}

void SDHttpObserver::onNotifyTileResult(veld::sd::SDDataType type, const std::vector<uint64_t>& keys,
                                        int32_t errorCode) {
  // A type without a map-core counterpart becomes -1 and is still reported, so listeners have to
  // cope with -1 themselves.
  const int32_t mapped = MapDataTypeOfSD(type);
  m_listeners.NotifyAll([&](IHttpDataObserver* listener) { listener->Notify(mapped, keys, errorCode); });
}

void SDHttpObserver::onNotifyOnlineTileSuccess(veld::sd::SDDataType type, const veld::mapdata::MapDataBlob& blob,
                                               const std::string& theme, bool stored) {
  const int32_t mapped = MapDataTypeOfSD(type);
  m_listeners.NotifyAll(
      [&](IHttpDataObserver* listener) { listener->NotifyOnlineTileSuccess(mapped, blob, theme, stored); });
  // In this format "type" is the translated number and "mapdata_Type" the service's own. Of the
  // payload only the address and size are logged, after the listeners have run.
  VITREL_LOGI(kLogTagLoadData, "[this=%p]type(%d), mapdata_Type(%d), %lu, %u, %p, %d, theme %s",
              static_cast<void*>(this), mapped, type, static_cast<unsigned long>(blob.key),
              static_cast<uint32_t>(blob.status), static_cast<const void*>(blob.data), static_cast<int>(blob.size),
              theme.c_str());
}

void SDHttpObserver::onNotifyOnlineTileFailed(veld::sd::SDDataType type, const std::vector<uint64_t>& keys,
                                              int32_t errorCode, const std::string& theme) {
  const int32_t mapped = MapDataTypeOfSD(type);
  // One error code and one theme cover the whole batch of keys. The log below gives only the
  // number of keys.
  m_listeners.NotifyAll(
      [&](IHttpDataObserver* listener) { listener->NotifyOnlineTileFailed(mapped, keys, errorCode, theme); });
  VITREL_LOGI(kLogTagLoadData, "[this=%p]type(%d), mapdata_Type(%d), %d, %d, theme %s", static_cast<void*>(this),
              mapped, type, static_cast<int>(keys.size()), errorCode, theme.c_str());
}

bool SDHttpObserver::onCheckOnlineMapRequestKeys(veld::sd::SDDataType type, const std::vector<uint64_t>& requestedKeys,
                                                 std::vector<uint64_t>* keysToRequest) {
  // Listeners receive the vector as a reference, so a null pointer has to be turned away before it
  // is dereferenced. No listener is asked in that case.
  if (keysToRequest == nullptr) return false;
  const int32_t mapped = MapDataTypeOfSD(type);
  // One flag is shared by the whole round. Because it is passed by reference, a later listener can
  // also overwrite what an earlier one set.
  bool handled = false;
  m_listeners.NotifyAll([&](IHttpDataObserver* listener) {
    // The vector isn't cleared first, so keys the caller put there stay and are counted in the
    // logged realReqKeys.
    listener->CheckDataRequestTiles(mapped, requestedKeys, *keysToRequest, handled);
  });
  VITREL_LOGI(kLogTagLoadData, "[this=%p]type(%d), mapdata_Type(%d), requestKeys(%d), realReqKeys(%d)",
              static_cast<void*>(this), mapped, type, static_cast<int>(requestedKeys.size()),
              static_cast<int>(keysToRequest->size()));
  return handled;
}

void SDHttpObserver::onNotifyOnlineGeoVersionResult(const std::unordered_map<int32_t, int32_t>& versions,
                                                    int32_t errorCode) {
  // The keys of the map stay in the service's numbering, unlike the type argument of the tile
  // reports, so a listener must not look them up as map-core types.
  m_listeners.NotifyAll([&](IHttpDataObserver* listener) { listener->NotifyBatchVersionUpdate(versions, errorCode); });
  VITREL_LOGI(kLogTagLoadData, "[this=%p]%d", static_cast<void*>(this), errorCode);
}

void SDHttpObserver::onNotifyCustomLayerResult(veld::sd::SDDataType type, const std::vector<uint64_t>& keys,
                                               int32_t errorCode, uint32_t layerId, uint32_t subLayerId,
                                               const std::string& theme) {
  const int32_t mapped = MapDataTypeOfSD(type);
  // Logged before the listeners run, so the line precedes anything they log themselves.
  VITREL_LOGI(kLogTagLoadData,
              "[this=%p]type(%d), mapdata_Type(%d), tileIdSize %zu, errorCode %d, layerId %u, subLayerId %u, "
              "theme %s",
              static_cast<void*>(this), mapped, type, keys.size(), errorCode, layerId, subLayerId, theme.c_str());
  m_listeners.NotifyAll([&](IHttpDataObserver* listener) {
    listener->NotifyCustomData(mapped, keys, errorCode, layerId, subLayerId, theme);
  });
}

// ---------------------------------------------------------------------------
// SmartMapRenderObserver

void SmartMapRenderObserver::onNotifyDataUpdate(int32_t dataType, uint64_t first, uint32_t second, uint64_t third,
                                                uint32_t fourth) {
  // The incoming number is compared directly, without translation: 28 goes on to the listeners,
  // while 30, for example, ends here. The four values that follow are handed over unchanged and
  // uninterpreted.
  if (dataType != kRenderDataType) return;
  m_listeners.NotifyAll(
      [&](SmartMapRenderListener* listener) { listener->OnRenderDataUpdate(first, second, third, fourth); });
}

}  // namespace maco
