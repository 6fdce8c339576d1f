#include "map_base/grid/data_service_links.h"

#include "map_data/data_handle_managers.h"
#include "map_data/data_manager.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/sd_data_manager.h"

namespace maco {

namespace {

// Versions of a data type the service has not reported.
constexpr uint32_t kUnknownGeoVersion = 0;
// Result of a save without data accessor.
constexpr int32_t kNoSaveResult = 0;

}  // namespace

class EngineDataServiceLinks::MapLink : public MapDataManagerLink {
 public:
  explicit MapLink(veld::IDataProvider* provider) { m_manager.setDataProvider(provider); }

  bool setMapRequestConfig(const veld::sd::SDRequestConfig& config) override {
    return m_manager.setMapRequestConfig(config);
  }
  uint32_t getGlobalGeoVersion(veld::sd::SDDataType, uint32_t, uint32_t) override { return kUnknownGeoVersion; }
  void setMapDBMgrObserver(int32_t mapDataType, veld::mapdata::IMAPDBMgrObserver* observer) override {
    m_manager.setMapDBMgrObserver(mapDataType, observer);
  }
  void requestGlobalGeoVersion(const std::string&, const std::string&, int32_t) override {}
  bool getMapDataBlobs(const veld::mapdata::MapDataReadParam& param,
                       std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    return m_manager.getMapDataBlobs(param, blobs);
  }
  void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    m_manager.releaseMapDataBlobs(blobs);
  }
  uint64_t downloadMapData(int32_t networkType, const std::string& url,
                           veld::mapdata::MapDataRequestListener& listener) override {
    return m_manager.downloadMapData(networkType, url, listener);
  }
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener& listener) override {
    return m_manager.requestMapData(param, listener);
  }
  int32_t saveMapData(veld::sd::SDDataType, uint64_t, uint32_t, const uint8_t*, uint32_t) override {
    return kNoSaveResult;
  }

 private:
  veld::mapdata::MapDataManagerImpl m_manager;
};

class EngineDataServiceLinks::SDLink : public SDDataManagerLink {
 public:
  explicit SDLink(veld::IDataProvider* provider) { m_manager.setDataProvider(provider); }

  uint32_t getGlobalGeoVersion(veld::sd::SDDataType, uint32_t, uint32_t) override { return kUnknownGeoVersion; }
  void setDBMgrObserver(veld::sd::ISDDBMgrObserver* observer) override { m_manager.setDBMgrObserver(observer); }
  void clearRenderDataOnlineCache(veld::sd::RenderDataID id) override { m_manager.clearRenderDataOnlineCache(id); }

 private:
  veld::sd::SDDataManagerImpl m_manager;
};

EngineDataServiceLinks::EngineDataServiceLinks(veld::DataManagerImp* dataManager) : m_dataManager(dataManager) {
  if (dataManager == nullptr) return;
  m_map = std::make_unique<MapLink>(dataManager);
  m_sd = std::make_unique<SDLink>(dataManager);
  if (veld::DataURFileNameHelper* names = dataManager->getURFileNameHelper()) {
    m_versions = std::make_unique<veld::DataVersionManagerImp>(
        *names, [](const std::string&, std::string&) { return false; }, [](int32_t) { return false; });
  }
}

EngineDataServiceLinks::~EngineDataServiceLinks() = default;

veld::PathManagerImp* EngineDataServiceLinks::getPathManager() {
  return m_dataManager != nullptr ? m_dataManager->getPathManager() : nullptr;
}

veld::DataVersionManagerImp* EngineDataServiceLinks::getVersionTable() { return m_versions.get(); }

SDDataManagerLink* EngineDataServiceLinks::getSDDataManager() {
  if (m_dataManager == nullptr || m_dataManager->getDataSource() != veld::DATA_SOURCE_SD) return nullptr;
  return m_sd.get();
}

MapDataManagerLink* EngineDataServiceLinks::getMapDataManager() { return m_map.get(); }

fsdata::IRuntimeCacheLoader* EngineDataServiceLinks::getRuntimeCacheLoader() {
  return m_dataManager != nullptr ? m_dataManager->getRuntimeCacheLoader() : nullptr;
}

}  // namespace maco
