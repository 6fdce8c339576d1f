// The map core's single gateway to the data service. One per map view,
// created with the engine's data manager and kept for the life of the view.
//
// It translates between the map-core data types (the data type of a grid
// key) and the data service's types, forwards requests (pacing, versions,
// stored blobs, saves, downloads, binary stream requests) to the data
// service's map data manager or SD data manager, owns the data service
// observer that fans reports out to the view's online data observers, the
// lists of request-result listeners and the smart map's render observer,
// and owns the glyph databases of the normal and the custom font.
//
// Threads: the operations run on their callers' threads and take no lock of
// their own; the data service locks itself and the listener lists lock
// themselves. Reports arrive on the data service's threads.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_base/core/data_access/sd_http_observer.h"
#include "map_data/online_data/map_data_records.h"
#include "qtk/observer_list.h"
#include "render/base/ref_counted.h"

class CZvGlyphDB;

namespace veld {
class DataManagerImp;
}  // namespace veld

namespace maco {
class DataServiceLinks;
class EngineDataServiceLinks;
class MapDataManagerLink;
class SDDataManagerLink;
}  // namespace maco

class DataAccessMgr : public vitrel::RefCounted {
 public:
  // With the links of the engine's data manager (not owned; null: no data
  // service).
  explicit DataAccessMgr(veld::DataManagerImp* dataManager);
  // With other links (not owned; they outlive the manager; null: no data
  // service).
  explicit DataAccessMgr(maco::DataServiceLinks* links);
  // Unregisters the observer from the data service (which waits for a report
  // in progress), deletes the glyph databases, then the lists go, each
  // waiting until no other thread is inside one of its notifications.
  ~DataAccessMgr() override;
  DataAccessMgr(const DataAccessMgr&) = delete;
  DataAccessMgr& operator=(const DataAccessMgr&) = delete;

  // --- data types ---
  // The data-service type of a map-core type (maco::kNoSDDataType when it
  // has none); `servedByMapData` (optional) tells whether the map data
  // manager serves it (true) or the SD data manager (false); true for types
  // without a data-service type.
  static uint8_t ToSDDataType(uint32_t type, bool* servedByMapData = nullptr);
  // The map-core type of a data-service type; maco::kNoMapDataType for
  // types without one and for any type outside 0..42.
  static int32_t FromSDDataType(int32_t sdType);
  // The state code of a tile data record for a stored blob's status: 4 for
  // a current tile, 6 for one being refreshed, 5 otherwise.
  static uint16_t MapBlobStatusToCode(int32_t status);

  // --- requests ---
  // Asks the map data manager to pace the requests of a map-core type (its
  // fixed pacing, with the given expiry in minutes, priority and group key).
  void SetRequestConfig(uint32_t type, uint16_t expiryMinutes, uint16_t priority, int32_t groupKey);
  // The global batch version of a map-core type, from the manager that
  // serves it; 0 without one.
  uint32_t GetGlobalBatchVersion(uint32_t type, uint32_t layerId, uint32_t subLayerId);
  // True when the stored blob of `key` for the map-core `type` is usable.
  bool IsTileAvailable(uint64_t key, int32_t type);
  void ClearRenderDataOnlineCache(uint32_t groupId, uint32_t businessId);
  // The stored blobs of a map-data read request (the data service calls its
  // blob callback for each during the call); false without map data
  // manager, and at once for a request the service refuses
  // (veld::IsReadableQuery).
  bool GetMapDataBlobs(const veld::DataQueryParam& query, std::vector<veld::mapdata::MapDataBlob>& blobs);
  void ReleaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>& blobs);
  // Stores one blob under a data-service type; the service's result, 0
  // without map data manager.
  int32_t SaveMapData(int32_t sdType, uint64_t key, uint32_t version, const uint8_t* data, uint32_t size);
  // Writes one tile blob of map-core data type `type` into the local store
  // under `key` and `version`; true when the store kept it (the data
  // accessor answered non-zero). Null or empty data is not written.
  bool WriteTile(uint32_t type, uint64_t key, uint32_t version, const uint8_t* data, uint32_t size);
  // Request ids; 0 when nothing was sent.
  uint64_t DownloadMapData(int32_t networkType, const std::string& url,
                           veld::mapdata::MapDataRequestListener& listener);
  uint64_t RequestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener& listener);
  void RequestGlobalBatchVersion(const std::string& first, const std::string& second);
  // A data query through the SD data manager: true when it was taken (its
  // local answers, if any, are in `results`); false without one.
  bool QueryData(const veld::DataQueryParam& query, std::vector<veld::DataQueryResult>& results);
  // Frees the answers of QueryData.
  static void ReleaseQueryResults(std::vector<veld::DataQueryResult>& results);
  // Registers the data service observer with the SD data manager again (a
  // registered observer is not added twice).
  void RegisterSDObserver();

  // --- glyph databases ---
  // Opens the custom database (when glyph engine 3 has a text context) and
  // the normal one with the font version (may be null).
  void OpenGlyphDB(const char* fontVersion);
  // Clears both databases (and deletes their files with `deleteFiles`).
  void ClearFontAllCache(bool deleteFiles);

  // --- what the view's map-core parts share ---
  maco::DataServiceLinks* GetDataService() const { return m_links; }
  maco::SDHttpObserver& GetSDHttpObserver() { return m_sdHttpObserver; }
  // The CDN response receivers.
  qtk::ObserverList<veld::mapdata::MapDataRequestListener>& GetCdnListeners() { return m_cdnListeners; }
  // The response callback of CDN requests: hands every response to each
  // receiver of GetCdnListeners.
  veld::mapdata::MapDataRequestListener& GetCdnResponseCallback() { return m_cdnFanOut; }
  qtk::ObserverList<maco::RequestResultListener>& GetWeatherListeners() { return m_weatherListeners; }
  qtk::ObserverList<maco::RequestResultListener>& GetParkingListeners() { return m_parkingListeners; }
  maco::SmartMapRenderObserver& GetSmartMapObserver() { return m_smartMapObserver; }
  CZvGlyphDB* GetNormalGlyphDB() const { return m_normalGlyphDB.get(); }
  CZvGlyphDB* GetCustomGlyphDB() const { return m_customGlyphDB.get(); }

 private:
  void Construct();
  maco::MapDataManagerLink* MapData() const;
  maco::SDDataManagerLink* SDData() const;

  // Declared first: goes last, after the observers that were registered
  // through it.
  std::unique_ptr<maco::EngineDataServiceLinks> m_engineLinks;
  maco::DataServiceLinks* m_links;
  std::unique_ptr<CZvGlyphDB> m_normalGlyphDB;
  std::unique_ptr<CZvGlyphDB> m_customGlyphDB;
  // Destroyed in the reverse order: the smart-map observer, the parking,
  // weather and CDN lists, the data service observer.
  maco::SDHttpObserver m_sdHttpObserver;
  qtk::ObserverList<veld::mapdata::MapDataRequestListener> m_cdnListeners;
  // Destroyed before the list it delivers to.
  class CdnFanOut : public veld::mapdata::MapDataRequestListener {
   public:
    explicit CdnFanOut(qtk::ObserverList<veld::mapdata::MapDataRequestListener>* receivers) : m_receivers(receivers) {}
    void OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) override;

   private:
    qtk::ObserverList<veld::mapdata::MapDataRequestListener>* m_receivers;
  };
  CdnFanOut m_cdnFanOut{&m_cdnListeners};
  qtk::ObserverList<maco::RequestResultListener> m_weatherListeners;
  qtk::ObserverList<maco::RequestResultListener> m_parkingListeners;
  maco::SmartMapRenderObserver m_smartMapObserver;
};
