/*
 * Adapts the engine's data manager to the link interfaces the data access manager calls. The
 * constructor builds one forwarding object for map data and one for standard-map data, both
 * holding the same unowned data manager pointer. Each forwarded call looks its target manager up
 * anew and falls back to a neutral answer (false, 0 or no action) when there is none. The
 * accessors decide on every call whether a link is handed out at all, so a caller first asks for a
 * link, checks it for null and then calls through it.
 */
#include "map_base/core/data_access/data_service_links.h"

#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/sd_data_manager.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/data_manager.h"

namespace maco {

namespace {

// Versions of a data type the service has not reported.
constexpr uint32_t kUnknownGeoVersion = 0;
// Result of a save without map data manager.
constexpr int32_t kNoSaveResult = 0;
// Handle of a download or request that was not sent.
constexpr uint64_t kNotSent = 0;

}  // namespace

// Forwards to the data manager's map data manager; answers as for nothing
// found or nothing sent while the data manager has none.
class EngineDataServiceLinks::MapLink : public MapDataManagerLink {
 public:
  explicit MapLink(veld::DataManagerImp* dataManager) : m_dataManager(dataManager) {}

  bool setMapRequestConfig(const veld::sd::SDRequestConfig& config) override {
    veld::mapdata::MapDataManagerImpl* manager = get();
    // The && keeps the call from running on a null manager; false then also covers the case that
    // nothing could be configured.
    return manager != nullptr && manager->setMapRequestConfig(config);
  }
  uint32_t getGlobalGeoVersion(veld::sd::SDDataType type, uint32_t layerId, uint32_t subLayerId) override {
    veld::mapdata::MapDataManagerImpl* manager = get();
    // 0 is also what a manager answers for a type without a reported version, so callers cannot
    // tell the two cases apart.
    return manager != nullptr ? manager->getGlobalGeoVersion(type, layerId, subLayerId) : kUnknownGeoVersion;
  }
  void setMapDBMgrObserver(int32_t mapDataType, veld::mapdata::IMAPDBMgrObserver* observer) override {
    if (veld::mapdata::MapDataManagerImpl* manager = get()) manager->setMapDBMgrObserver(mapDataType, observer);
  }
  void removeMapDBMgrObserver(int32_t mapDataType, veld::mapdata::IMAPDBMgrObserver* observer) override {
    if (veld::mapdata::MapDataManagerImpl* manager = get()) manager->removeMapDBMgrObserver(mapDataType, observer);
  }
  void requestGlobalGeoVersion(const std::string& first, const std::string& second, int32_t requestModule) override {
    if (veld::mapdata::MapDataManagerImpl* manager = get())
      manager->requestGlobalGeoVersion(first, second, requestModule);
  }
  bool getMapDataBlobs(const veld::mapdata::MapDataReadParam& param,
                       std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    // Without a manager the result is false and `blobs` is left as the caller passed it.
    veld::mapdata::MapDataManagerImpl* manager = get();
    return manager != nullptr && manager->getMapDataBlobs(param, blobs);
  }
  void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    if (veld::mapdata::MapDataManagerImpl* manager = get()) {
      manager->releaseMapDataBlobs(blobs);
    }
  }
  uint64_t downloadMapData(int32_t networkType, const std::string& url,
                           veld::mapdata::MapDataRequestListener& listener) override {
    veld::mapdata::MapDataManagerImpl* manager = get();
    // With kNotSent the listener was never handed on, so no callback follows and there is no
    // request to cancel.
    return manager != nullptr ? manager->downloadMapData(networkType, url, listener) : kNotSent;
  }
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener& listener) override {
    veld::mapdata::MapDataManagerImpl* manager = get();
    return manager != nullptr ? manager->requestMapData(param, listener) : kNotSent;
  }
  void cancelRequestMapData(uint64_t requestId) override {
    if (veld::mapdata::MapDataManagerImpl* manager = get()) manager->cancelRequestMapData(requestId);
  }
  int32_t saveMapData(veld::sd::SDDataType type, uint64_t key, uint32_t version, const uint8_t* data,
                      uint32_t size) override {
    veld::mapdata::MapDataManagerImpl* manager = get();
    // The accessor-less case answers 0 as well, so 0 alone does not say which part was absent.
    return manager != nullptr ? manager->saveMapData(type, key, version, data, size) : kNoSaveResult;
  }

 private:
  // Looked up per call and never cached: the manager may be created after this link, and a kept
  // pointer would miss it.
  veld::mapdata::MapDataManagerImpl* get() { return m_dataManager->getMapDataDBManager(); }

  // Not owned and not checked for null here; the outer constructor makes this link only for a
  // non-null data manager.
  veld::DataManagerImp* m_dataManager;
};

// Forwards to the data manager's standard-map data manager.
class EngineDataServiceLinks::SDLink : public SDDataManagerLink {
 public:
  explicit SDLink(veld::DataManagerImp* dataManager) : m_dataManager(dataManager) {}

  uint32_t getGlobalGeoVersion(veld::sd::SDDataType type, uint32_t layerId, uint32_t subLayerId) override {
    veld::sd::SDDataManagerImpl* manager = get();
    return manager != nullptr ? manager->getGlobalGeoVersion(type, layerId, subLayerId) : kUnknownGeoVersion;
  }
  void setDBMgrObserver(veld::sd::ISDDBMgrObserver* observer) override {
    if (veld::sd::SDDataManagerImpl* manager = get()) manager->setDBMgrObserver(observer);
  }
  void removeDBMgrObserver(veld::sd::ISDDBMgrObserver* observer) override {
    if (veld::sd::SDDataManagerImpl* manager = get()) manager->removeDBMgrObserver(observer);
  }
  void clearRenderDataOnlineCache(veld::sd::RenderDataID id) override {
    if (veld::sd::SDDataManagerImpl* manager = get()) manager->clearRenderDataOnlineCache(id);
  }
  // Both queries share read() and differ only in the read code. queryData is not overridden, so
  // the base's refusal stands for it.
  bool queryRenderData(const RenderDataQuery& query, std::vector<veld::sd::RenderDataBlob>* blobs) override {
    return read(query, veld::sd::kRenderDataReadByKeys, blobs);
  }
  bool queryRenderDataByText(const RenderDataQuery& query, std::vector<veld::sd::RenderDataBlob>* blobs) override {
    return read(query, veld::sd::kRenderDataReadByText, blobs);
  }
  // Public, unlike in MapLink, because getSDDataManager asks it whether a manager exists before
  // handing the link out.
  veld::sd::SDDataManagerImpl* get() { return m_dataManager->getMapSDDBManager(); }

 private:
  // Translates the query into the manager's read parameter. The code comes from the method that
  // was called; query.requestCode is not consulted, so a query sent to the wrong method is read in
  // that method's way.
  bool read(const RenderDataQuery& query, int32_t code, std::vector<veld::sd::RenderDataBlob>* blobs) {
    veld::sd::SDDataManagerImpl* manager = get();
    // Leaves before anything is filled in, so `blobs` and query.bytes stay untouched and the blob
    // callback is not called.
    if (manager == nullptr) return false;
    veld::sd::RenderDataReadParam param;
    param.requestCode = code;
    param.dataType = query.dataType;
    param.requestKind = query.requestKind;
    param.blobCallback = query.blobCallback;
    param.flags = query.flags;
    param.groupId = query.groupId;
    param.businessId = query.businessId;
    param.language = query.language;
    param.theme = query.theme;
    param.keys = query.keys;
    param.forceFlags = query.forceFlags;
    param.forceIds = query.forceIds;
    param.dataKeys = query.dataKeys;
    param.tileIds = query.tileIds;
    // `bytes` is mutable, so it can be filled through the const query. The blobs point into it, so
    // the caller must keep the query alive while using them.
    return manager->queryRenderData(param, blobs, &query.bytes);
  }

  veld::DataManagerImp* m_dataManager;
};

EngineDataServiceLinks::EngineDataServiceLinks(veld::DataManagerImp* dataManager) : m_dataManager(dataManager) {
  // With a null data manager both links stay null; the accessors below test m_dataManager first
  // and so never reach them.
  if (dataManager == nullptr) return;
  m_map = std::make_unique<MapLink>(dataManager);
  m_sd = std::make_unique<SDLink>(dataManager);
}

// Defined here, where MapLink and SDLink are complete types; the unique_ptr members could not
// delete them from the header, which only declares them.
EngineDataServiceLinks::~EngineDataServiceLinks() = default;

veld::PathManagerImp* EngineDataServiceLinks::getPathManager() {
  return m_dataManager != nullptr ? m_dataManager->getPathManager() : nullptr;
}

veld::DataVersionManagerImp* EngineDataServiceLinks::getVersionTable() {
  return m_dataManager != nullptr ? m_dataManager->getDataVersionManager() : nullptr;
}

SDDataManagerLink* EngineDataServiceLinks::getSDDataManager() {
  // The data source is tested only here, not in the link. A caller that keeps the pointer across a
  // change of source would still reach the manager through it, so the link should be asked for
  // again.
  if (m_dataManager == nullptr || m_dataManager->getDataSource() != veld::DATA_SOURCE_SD) return nullptr;
  // The link object exists from construction on, but null is returned while it has no manager
  // behind it, so callers can test the pointer alone.
  return m_sd->get() != nullptr ? m_sd.get() : nullptr;
}

MapDataManagerLink* EngineDataServiceLinks::getMapDataManager() {
  if (m_dataManager == nullptr || m_dataManager->getMapDataDBManager() == nullptr) return nullptr;
  // Stays owned by this object; the pointer is valid only as long as these links live.
  return m_map.get();
}

fsdata::IRuntimeCacheLoader* EngineDataServiceLinks::getRuntimeCacheLoader() {
  return m_dataManager != nullptr ? m_dataManager->getRuntimeCacheLoader() : nullptr;
}

veld::DataMapAccessorImp* EngineDataServiceLinks::getMapAccessor() {
  return m_dataManager != nullptr ? m_dataManager->getDataMapAccessor() : nullptr;
}

}  // namespace maco
