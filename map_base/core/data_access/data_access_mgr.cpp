/*
 * Forwards the map core's requests to the data service's map data manager or SD data manager. Both
 * are looked up through m_links for each operation, so a missing link or manager turns a call into
 * a no-op or a 0 or false result. Calls that take a map-core type translate it through
 * kSDDataTypeTable first, while ready-made queries pass through as they are. Construction
 * registers one shared observer with both managers and the destructor takes it back before the
 * members go. The two glyph databases exist even without a data service, but hold nothing opened
 * until OpenGlyphDB runs.
 */
#include "map_base/core/data_access/data_access_mgr.h"

#include "glyph/cache/glyph_db.h"
#include "glyph/cache/glyph_services.h"
#include "glyph/engine/glyph_engine.h"
#include "map_base/core/data_access/data_access_constants.h"
#include "map_base/core/data_access/data_service_links.h"
#include "map_base/core/util/load_log_tags.h"
#include "map_data/bmd/bmd_reader.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/paths/path_manager.h"
#include "map_data/provider/data_handle_managers.h"
#include "render/base/log.h"

namespace {

constexpr char kDataAccessLogTag[] = "maps";

}  // namespace

// m_links reads m_engineLinks, so the header must keep m_engineLinks declared first. A null data
// manager leaves both null, and Construct then takes its short path.
DataAccessMgr::DataAccessMgr(veld::DataManagerImp* dataManager)
    : m_engineLinks(dataManager != nullptr ? std::make_unique<maco::EngineDataServiceLinks>(dataManager) : nullptr),
      m_links(m_engineLinks.get()) {
  Construct();
}

// m_engineLinks stays null here, so the destructor never deletes the caller's links. A bare
// nullptr argument fits both constructors and does not compile; cast it to one of the pointer
// types.
DataAccessMgr::DataAccessMgr(maco::DataServiceLinks* links) : m_links(links) { Construct(); }

void DataAccessMgr::Construct() {
  // Set ahead of the early return, so the label size also applies without a data service.
  g_labelGlyphSize.store(maco::kMapCoreLabelGlyphSize, std::memory_order_relaxed);
  if (m_links == nullptr) {
    m_normalGlyphDB = std::make_unique<CZvGlyphDB>(nullptr);
    m_customGlyphDB = std::make_unique<CZvGlyphDB>(nullptr);
    return;
  }
  if (veld::DataVersionManagerImp* versions = m_links->getVersionTable()) {
    versions->setVersionStamp(maco::kBaseMapVersionDataType, bmd::GetDataVersion());
  }
  veld::PathManagerImp* paths = m_links->getPathManager();
  glyph::GlyphEngine::setDumpPath(paths != nullptr ? paths->getDataPath() : std::string());
  m_normalGlyphDB = std::make_unique<CZvGlyphDB>(m_links->getRuntimeCacheLoader());
  m_customGlyphDB = std::make_unique<CZvGlyphDB>(m_links->getRuntimeCacheLoader());
  // The observer can be called from other threads as soon as it is registered, even before this
  // constructor ends. That works because members are fully built before the constructor body runs.
  if (maco::SDDataManagerLink* sd = SDData()) sd->setDBMgrObserver(&m_sdHttpObserver);
  if (maco::MapDataManagerLink* map = MapData()) {
    map->setMapDBMgrObserver(veld::mapdata::kMapDataTypeTile, &m_sdHttpObserver);
    map->setMapDBMgrObserver(veld::mapdata::kMapDataTypeExtra, &m_sdHttpObserver);
  }
}

DataAccessMgr::~DataAccessMgr() {
  VITREL_LOGI(maco::kLogTagLabel, "[this=%p]destructed begin\n", static_cast<void*>(this));
  // Only this view's observer goes; the other views keep theirs.
  if (maco::SDDataManagerLink* sd = SDData()) sd->removeDBMgrObserver(&m_sdHttpObserver);
  // Mirrors the registrations in Construct: a data type added there needs its removal here, or the
  // map data manager keeps a pointer to a destroyed observer.
  if (maco::MapDataManagerLink* map = MapData()) {
    map->removeMapDBMgrObserver(veld::mapdata::kMapDataTypeTile, &m_sdHttpObserver);
    map->removeMapDBMgrObserver(veld::mapdata::kMapDataTypeExtra, &m_sdHttpObserver);
  }
  // Reset by hand so that the databases go before the observer and the listener lists, and while
  // the links that supplied their cache loader still exist.
  m_normalGlyphDB.reset();
  m_customGlyphDB.reset();
  VITREL_LOGI(maco::kLogTagLabel, "[this=%p]destructed end\n", static_cast<void*>(this));
}

maco::MapDataManagerLink* DataAccessMgr::MapData() const {
  return m_links != nullptr ? m_links->getMapDataManager() : nullptr;
}

maco::SDDataManagerLink* DataAccessMgr::SDData() const {
  return m_links != nullptr ? m_links->getSDDataManager() : nullptr;
}

// ---------------------------------------------------------------------------
// Data types

uint8_t DataAccessMgr::ToSDDataType(uint32_t type, bool* servedByMapData) {
  // Several map types can share one service type, so the way back may not return the start: 26
  // becomes 42, and FromSDDataType(42) gives 25.
  for (const maco::SDDataTypeEntry& entry : maco::kSDDataTypeTable) {
    if (entry.mapType != type) continue;
    if (servedByMapData != nullptr) *servedByMapData = entry.servedByMapData;
    return entry.sdType;
  }
  // A type outside the table, such as 6, counts as served by map data, so callers that choose by
  // the flag go to that manager with 255.
  if (servedByMapData != nullptr) *servedByMapData = true;
  return maco::kNoSDDataType;
}

int32_t DataAccessMgr::FromSDDataType(int32_t sdType) { return maco::MapDataTypeOfSD(sdType); }

uint16_t DataAccessMgr::MapBlobStatusToCode(int32_t status) {
  if (status == veld::mapdata::kBlobStatusCurrent) return maco::kRecordCodeCurrent;
  if (status == veld::mapdata::kBlobStatusRefreshing) return maco::kRecordCodeRefreshing;
  return maco::kRecordCodeOther;
}

// ---------------------------------------------------------------------------
// Requests

void DataAccessMgr::SetRequestConfig(uint32_t type, uint16_t expiryMinutes, uint16_t priority, int32_t groupKey) {
  // The expiry is handed on in minutes, unconverted. The restraint numbers are filled in although
  // restraint itself is switched off.
  veld::sd::SDRequestConfig config;
  config.dataType = ToSDDataType(type);
  config.groupKey = groupKey;
  config.enableInterval = maco::kPacingEnableInterval;
  config.baseIntervalMs = maco::kPacingBaseIntervalMs;
  config.requestsPerStep = maco::kPacingRequestsPerStep;
  config.maxCumulatedIntervalMs = maco::kPacingMaxCumulatedIntervalMs;
  config.enableRestrain = maco::kPacingEnableRestrain;
  config.failuresBeforeRestraint = maco::kPacingFailuresBeforeRestraint;
  config.restraintSeconds = maco::kPacingRestraintSeconds;
  config.expiryTime = expiryMinutes;
  config.priority = priority;
  if (maco::MapDataManagerLink* map = MapData()) map->setMapRequestConfig(config);
}

uint32_t DataAccessMgr::GetGlobalBatchVersion(uint32_t type, uint32_t layerId, uint32_t subLayerId) {
  bool servedByMapData = true;
  const veld::sd::SDDataType sdType = ToSDDataType(type, &servedByMapData);
  // Type 1 asks the map data manager for service type 1; type 28 asks the SD data manager for
  // service type 30. A result of 0 does not tell a missing manager from a version of 0.
  if (servedByMapData) {
    maco::MapDataManagerLink* map = MapData();
    return map != nullptr ? map->getGlobalGeoVersion(sdType, layerId, subLayerId) : 0;
  }
  maco::SDDataManagerLink* sd = SDData();
  return sd != nullptr ? sd->getGlobalGeoVersion(sdType, layerId, subLayerId) : 0;
}

bool DataAccessMgr::IsTileAvailable(uint64_t key, int32_t type) {
  maco::MapDataManagerLink* map = MapData();
  if (map == nullptr) return false;
  veld::mapdata::MapDataReadParam param;
  param.dataType = ToSDDataType(static_cast<uint32_t>(type));
  param.requestKind = maco::kAvailabilityReadKind;
  param.datakeys.push_back(key);
  std::vector<veld::mapdata::MapDataBlob> blobs;
  const bool read = map->getMapDataBlobs(param, &blobs);
  // One key was asked for, so only the first blob counts. The test relies on the order of the
  // status values: those below kBlobStatusMissing are usable. A successful read without blobs
  // means not available.
  const bool available = read && !blobs.empty() && blobs.front().status < veld::mapdata::kBlobStatusMissing;
  // Blobs go back whatever the read returned, and only after the status has been taken from them.
  if (!blobs.empty()) map->releaseMapDataBlobs(&blobs);
  return available;
}

void DataAccessMgr::ClearRenderDataOnlineCache(uint32_t groupId, uint32_t businessId) {
  veld::sd::RenderDataID id;
  id.groupId = groupId;
  id.businessId = businessId;
  if (maco::SDDataManagerLink* sd = SDData()) sd->clearRenderDataOnlineCache(id);
}

bool DataAccessMgr::GetMapDataBlobs(const veld::DataQueryParam& query, std::vector<veld::mapdata::MapDataBlob>& blobs) {
  maco::MapDataManagerLink* map = MapData();
  return map != nullptr && map->getMapDataBlobs(query, &blobs);
}

void DataAccessMgr::ReleaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>& blobs) {
  if (maco::MapDataManagerLink* map = MapData()) map->releaseMapDataBlobs(&blobs);
}

// Takes a service type, unlike WriteTile. Translating twice would file the blob elsewhere: map
// type 3 becomes 2, and 2 would become 0.
int32_t DataAccessMgr::SaveMapData(int32_t sdType, uint64_t key, uint32_t version, const uint8_t* data, uint32_t size) {
  maco::MapDataManagerLink* map = MapData();
  return map != nullptr ? map->saveMapData(sdType, key, version, data, size) : 0;
}

bool DataAccessMgr::WriteTile(uint32_t type, uint64_t key, uint32_t version, const uint8_t* data, uint32_t size) {
  if (data == nullptr || size == 0) return false;
  return SaveMapData(static_cast<int32_t>(ToSDDataType(type)), key, version, data, size) != 0;
}

uint64_t DataAccessMgr::DownloadMapData(int32_t networkType, const std::string& url,
                                        veld::mapdata::MapDataRequestListener& listener) {
  maco::MapDataManagerLink* map = MapData();
  return map != nullptr ? map->downloadMapData(networkType, url, listener) : 0;
}

uint64_t DataAccessMgr::RequestMapData(const veld::mapdata::BinStreamRequestParam& param,
                                       veld::mapdata::MapDataRequestListener& listener) {
  maco::MapDataManagerLink* map = MapData();
  return map != nullptr ? map->requestMapData(param, listener) : 0;
}

bool DataAccessMgr::QueryData(const veld::DataQueryParam& query, std::vector<veld::DataQueryResult>& results) {
  maco::SDDataManagerLink* sd = SDData();
  return sd != nullptr && sd->queryData(query, &results);
}

void DataAccessMgr::ReleaseQueryResults(std::vector<veld::DataQueryResult>& results) {
  // Swapping with an empty temporary frees the vector's capacity too, which clear() would keep.
  // Nothing goes back to the service, so this needs no manager.
  std::vector<veld::DataQueryResult>().swap(results);
}

void DataAccessMgr::RegisterSDObserver() {
  if (maco::SDDataManagerLink* sd = SDData()) sd->setDBMgrObserver(&m_sdHttpObserver);
}

void DataAccessMgr::CdnFanOut::OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) {
  // The lambda holds the buffer by reference, so it must not be kept beyond this call.
  m_receivers->NotifyAll([requestId, &buffer](veld::mapdata::MapDataRequestListener* receiver) {
    receiver->OnResponse(requestId, buffer);
  });
}

void DataAccessMgr::RequestGlobalBatchVersion(const std::string& first, const std::string& second) {
  maco::MapDataManagerLink* map = MapData();
  if (map == nullptr) return;
  map->requestGlobalGeoVersion(first, second, maco::kBatchVersionRequestModule);
  VITREL_LOGI(kDataAccessLogTag, "[this=%p]request global batch version", static_cast<void*>(this));
}

// ---------------------------------------------------------------------------
// Glyph databases

void DataAccessMgr::OpenGlyphDB(const char* fontVersion) {
  // The empty string replaces a null version only for the log, as %s needs a real string; Open
  // still receives the null.
  VITREL_LOGI(maco::kLogTagLabel, "[this=%p]begin fontVersion %s\n", static_cast<void*>(this),
              fontVersion != nullptr ? fontVersion : "");
  const char* lastPrefix = "";
  // Without a context for engine 3 the custom database is skipped, and stays so until OpenGlyphDB
  // is called again with the context in place.
  if (m_customGlyphDB != nullptr && glyph::GlyphEngine::getContext(maco::kCustomGlyphEngineId) != nullptr) {
    m_customGlyphDB->Open(fontVersion, maco::kCustomGlyphEngineId, maco::kCustomGlyphStorePrefix);
    lastPrefix = maco::kCustomGlyphStorePrefix;
  }
  if (m_normalGlyphDB != nullptr) {
    m_normalGlyphDB->Open(fontVersion, maco::kNormalGlyphEngineId, maco::kNormalGlyphStorePrefix);
    // Overwrites the custom prefix, so the closing log line names the last database handled, not
    // both.
    lastPrefix = maco::kNormalGlyphStorePrefix;
  }
  VITREL_LOGI(maco::kLogTagLabel, "[this=%p]end spName %s\n", static_cast<void*>(this), lastPrefix);
}

void DataAccessMgr::ClearFontAllCache(bool deleteFiles) {
  VITREL_LOGI(maco::kLogTagLabel, "[this=%p]begin\n", static_cast<void*>(this));
  if (m_normalGlyphDB != nullptr) m_normalGlyphDB->ClearGlyphDB(deleteFiles);
  // Runs even if OpenGlyphDB skipped the custom database, since the object exists from
  // construction on.
  if (m_customGlyphDB != nullptr) m_customGlyphDB->ClearGlyphDB(deleteFiles);
  VITREL_LOGI(maco::kLogTagLabel, "[this=%p]end\n", static_cast<void*>(this));
}
