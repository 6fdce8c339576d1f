// What the data access manager reaches of the engine's data manager: its
// path manager, its data version table, its map data manager, its SD data
// manager (only while it serves standard map data) and its runtime cache
// store. The access manager talks to the data service only through these
// links, so that a view can also be given other links (a test's, or none).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_data/online_data/map_data_records.h"
#include "map_data/online_data/map_db_observers.h"

namespace fsdata {
class IRuntimeCacheLoader;
}  // namespace fsdata

namespace veld {
class DataManagerImp;
class DataMapAccessorImp;
class DataVersionManagerImp;
class PathManagerImp;
}  // namespace veld

namespace maco {

// The operations of the map data manager (veld::mapdata::MapDataManagerImpl)
// that the access manager uses.
class MapDataManagerLink {
 public:
  virtual ~MapDataManagerLink() = default;
  virtual bool setMapRequestConfig(const veld::sd::SDRequestConfig& config) = 0;
  virtual uint32_t getGlobalGeoVersion(veld::sd::SDDataType type, uint32_t layerId, uint32_t subLayerId) = 0;
  // Adds an observer of a map data type; the observers of other views stay
  // registered beside it.
  virtual void setMapDBMgrObserver(int32_t mapDataType, veld::mapdata::IMAPDBMgrObserver* observer) = 0;
  // Removes that one observer; once this returns it is not called any more.
  // The base has nothing registered (links that notify nothing).
  virtual void removeMapDBMgrObserver(int32_t mapDataType, veld::mapdata::IMAPDBMgrObserver* observer) {
    (void)mapDataType;
    (void)observer;
  }
  virtual void requestGlobalGeoVersion(const std::string& first, const std::string& second, int32_t requestModule) = 0;
  virtual bool getMapDataBlobs(const veld::mapdata::MapDataReadParam& param,
                               std::vector<veld::mapdata::MapDataBlob>* blobs) = 0;
  virtual void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>* blobs) = 0;
  virtual uint64_t downloadMapData(int32_t networkType, const std::string& url,
                                   veld::mapdata::MapDataRequestListener& listener) = 0;
  virtual uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                                  veld::mapdata::MapDataRequestListener& listener) = 0;
  // Drops a download or request; its listener is not called after this
  // returns. The base has nothing to drop (links that send nothing).
  virtual void cancelRequestMapData(uint64_t requestId) { (void)requestId; }
  // Stores one blob; the data accessor's result, 0 without accessor.
  virtual int32_t saveMapData(veld::sd::SDDataType type, uint64_t key, uint32_t version, const uint8_t* data,
                              uint32_t size) = 0;
};

// A render-data query: the data sets of one {group id, business id} by
// numeric keys (request code kRenderDataRequestByKeys) or by text keys
// (kRenderDataRequestByText).
struct RenderDataQuery {
  using BlobCallback = std::function<void(const veld::sd::RenderDataBlob&)>;

  int32_t requestCode = 0;
  veld::sd::SDDataType dataType = 0;
  // 1 (local and online) or 4 (provider), as in MapDataReadParam.
  int32_t requestKind = 0;
  // Called for every result during the query, in order; may be empty.
  BlobCallback blobCallback;
  // Text-key queries: the caller installed its blob callback.
  uint8_t withCallback = 0;
  // Bit veld::mapdata::kReadFlagForceRequest: request every key online.
  uint32_t flags = 0;
  uint32_t groupId = 0;
  uint32_t businessId = 0;
  std::string language;
  // Empty when the caller has no theme.
  std::string theme;
  // Numeric-key queries: keys, per-key force flags and force ids.
  std::vector<uint64_t> keys;
  std::vector<bool> forceFlags;
  std::vector<uint32_t> forceIds;
  // Text-key queries: data keys and their tile ids.
  std::vector<std::string> dataKeys;
  std::vector<std::string> tileIds;
  // The bytes the answered blobs point into, kept as long as the query.
  mutable veld::sd::RenderDataBytes bytes;
};

// Request codes of RenderDataQuery.
inline constexpr int32_t kRenderDataRequestByText = 30;
inline constexpr int32_t kRenderDataRequestByKeys = 31;

// The operations of the SD data manager (veld::sd::SDDataManagerImpl) that
// the access manager uses.
class SDDataManagerLink {
 public:
  virtual ~SDDataManagerLink() = default;
  virtual uint32_t getGlobalGeoVersion(veld::sd::SDDataType type, uint32_t layerId, uint32_t subLayerId) = 0;
  // Adds a render-data observer beside those of other views.
  virtual void setDBMgrObserver(veld::sd::ISDDBMgrObserver* observer) = 0;
  // Removes that one observer; once this returns it is not called any more.
  // The base has nothing registered.
  virtual void removeDBMgrObserver(veld::sd::ISDDBMgrObserver* observer) { (void)observer; }
  virtual void clearRenderDataOnlineCache(veld::sd::RenderDataID id) = 0;
  // The render data of a numeric-key query (by text keys: of a text-key
  // query): each result is handed to the query's blob callback during the
  // call and appended to `blobs` (their bytes stay valid while the query
  // lives); true on success. The base answers false.
  virtual bool queryRenderData(const RenderDataQuery& query, std::vector<veld::sd::RenderDataBlob>* blobs) {
    (void)query;
    (void)blobs;
    return false;
  }
  virtual bool queryRenderDataByText(const RenderDataQuery& query, std::vector<veld::sd::RenderDataBlob>* blobs) {
    (void)query;
    (void)blobs;
    return false;
  }
  // A data query (configuration data, for one): true when the service
  // took it; local answers it has at once are appended to `results`. Its
  // later answers reach the render-data observers. The base refuses.
  virtual bool queryData(const veld::DataQueryParam& query, std::vector<veld::DataQueryResult>* results) {
    (void)query;
    (void)results;
    return false;
  }
};

// The accessors of the engine's data manager; each may answer null.
class DataServiceLinks {
 public:
  virtual ~DataServiceLinks() = default;
  virtual veld::PathManagerImp* getPathManager() = 0;
  virtual veld::DataVersionManagerImp* getVersionTable() = 0;
  virtual SDDataManagerLink* getSDDataManager() = 0;
  virtual MapDataManagerLink* getMapDataManager() = 0;
  virtual fsdata::IRuntimeCacheLoader* getRuntimeCacheLoader() = 0;
  // The standard map's data accessor: tile reads by packed tile id and data
  // type (stored tiles, the host's POI search). The base has none.
  virtual veld::DataMapAccessorImp* getMapAccessor() { return nullptr; }
};

// The links of the engine's data manager (veld::DataManagerImp): its path
// manager, data version table, map data manager, SD data manager (only
// while it serves standard map data) and runtime cache store, each looked up
// when asked, so links made before the data manager's create see what the
// create made.
//
// The global geo versions are those the tile service got from the server
// (0 for a data type none came for); the render-data and data queries keep
// the base's refusal: the online map data managers do not serve them yet
// (sd_data_manager.h).
class EngineDataServiceLinks : public DataServiceLinks {
 public:
  // `dataManager` (not owned) outlives the links; null gives links that
  // answer null everywhere.
  explicit EngineDataServiceLinks(veld::DataManagerImp* dataManager);
  ~EngineDataServiceLinks() override;
  EngineDataServiceLinks(const EngineDataServiceLinks&) = delete;
  EngineDataServiceLinks& operator=(const EngineDataServiceLinks&) = delete;

  veld::PathManagerImp* getPathManager() override;
  veld::DataVersionManagerImp* getVersionTable() override;
  SDDataManagerLink* getSDDataManager() override;
  MapDataManagerLink* getMapDataManager() override;
  fsdata::IRuntimeCacheLoader* getRuntimeCacheLoader() override;
  veld::DataMapAccessorImp* getMapAccessor() override;

 private:
  class MapLink;
  class SDLink;

  veld::DataManagerImp* m_dataManager;
  std::unique_ptr<MapLink> m_map;
  std::unique_ptr<SDLink> m_sd;
};

}  // namespace maco
