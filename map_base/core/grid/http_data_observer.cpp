/*
 * Collects reported results of tile loads and holds them until they are taken by key. A report is
 * first matched against this observer's data type or ids; it then moves the version on, stores its
 * keys or data in a table under a read-write lock, and finally may ask for a frame. In the other
 * direction, three key lists that swap places carry the wanted tiles from SetRequestTiles to
 * CheckDataRequestTiles, which picks from a pending request the keys that are wanted. A batch
 * version update only raises a flag.
 */
#include "map_base/core/grid/http_data_observer.h"

#include <inttypes.h>
#include <stdio.h>

#include <unordered_set>
#include <utility>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/keys/base36.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/util/load_log_tags.h"
#include "qtk/clock.h"
#include "render/base/log.h"

namespace maco {

namespace {

// The table's maximum load factor.
constexpr float kArrivedMaxLoadFactor = 1.0f;
// Room of one "column-row-level" key name.
constexpr size_t kKeyNameRoom = 40;

// "column-row-level;" of a key appended to `text`.
void AppendKeyName(std::string& text, uint64_t key) {
  // The name puts the level last although the decoder returns it first: level 12, column 3, row 5
  // gives "3-5-12;".
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  DecodeGridKey(key, level, x, y);
  // Three 32-bit numbers of at most 11 characters, two dashes and the closing zero need 36
  // characters, so the name is not cut off.
  char name[kKeyNameRoom];
  snprintf(name, sizeof(name), "%d-%d-%d", x, y, level);
  text += name;
  text += ';';
}

void AppendKeyNumber(std::string& text, uint64_t key) {
  text += std::to_string(key);
  text += ';';
}

// A code can be neither a failure nor a success; AfterReport then leaves the failure count as it
// is.
bool IsFailureCode(int32_t code) { return code == kReportCodeFailureA || code == kReportCodeFailureB; }

}  // namespace

uint32_t GetLoadRetryInterval() { return kLoadRetryIntervalMs; }

HttpDataObserver::HttpDataObserver(int32_t dataType, TileLoader* loader, vitrel::Framework* framework)
    : OnlineDataProvider(framework, loader, dataType),
      m_clock([] { return static_cast<uint64_t>(qtk::WallClockMillis()); }) {
  m_arrived.max_load_factor(kArrivedMaxLoadFactor);
  qtk::RWLockInit(&m_tableLock);
  m_wanted.back = vitrel::MakeSmart<KeyList>();
  m_wanted.middle = vitrel::MakeSmart<KeyList>();
  m_wanted.front = vitrel::MakeSmart<KeyList>();
  m_dataAccess = GetDataAccessMgr(framework);
  // Joining the listeners comes last, because a report may arrive from then on and needs the lock
  // and the key lists ready. Without a data access manager the observer simply gets no reports
  // through this list.
  if (m_dataAccess) m_dataAccess->GetSDHttpObserver().GetListeners().Add(this);
}

HttpDataObserver::~HttpDataObserver() {
  // Must come before the lock is destroyed, since a report delivered later would still try to take
  // it.
  LeaveObserverList();
  qtk::RWLockWriteLock(&m_tableLock);
  m_arrived.clear();
  qtk::RWLockUnlock(&m_tableLock);
  qtk::RWLockDestroy(&m_tableLock);
}

// Can be called more than once: the first call clears m_dataAccess, so the destructor does nothing
// here after a Shutdown.
void HttpDataObserver::LeaveObserverList() {
  if (!m_dataAccess) return;
  m_dataAccess->GetSDHttpObserver().GetListeners().Remove(this);
  m_dataAccess = nullptr;
}

bool HttpDataObserver::Load(vitrel::LoadParameter* parameter) {
  (void)parameter;
  // Nothing is started here; the parameter is ignored and the call succeeds at once.
  return true;
}

void HttpDataObserver::Shutdown() {
  // Leaves the listeners before the base class shuts down, so that the observer is no longer
  // registered for reports while it closes.
  LeaveObserverList();
  OnlineDataProvider::Shutdown();
}

void HttpDataObserver::SetRequestTiles(KeyList* keys) {
  // The back list is the writer's alone: filled before the mutex is taken.
  if (keys != nullptr) {
    m_wanted.back->Keys() = keys->Keys();
  } else {
    // A null list is published as an empty one, after which CheckDataRequestTiles finds no key
    // wanted.
    m_wanted.back->Keys().clear();
  }
  qtk::AutoLock lock(m_wanted.mutex);
  // Only pointers change hands under the mutex, so the reader is held up briefly however long the
  // list is. Two calls in a row replace the middle list twice, and the reader sees just the newest
  // one. The list that comes back is stale, but the next call overwrites it whole.
  m_wanted.back.Swap(m_wanted.middle);
  m_wanted.marker = WantedKeys::kFresh;
}

// The reports compare these ids for equality: custom layer and online tile reports use the layer
// and sub-layer, render data reports the group and business.
void HttpDataObserver::SetDataIds(uint32_t layerId, uint32_t subLayerId, uint32_t groupId, uint32_t businessId) {
  m_layerId = layerId;
  m_subLayerId = subLayerId;
  m_groupId = groupId;
  m_businessId = businessId;
}

uint64_t HttpDataObserver::GetVersion() {
  qtk::RWLockReadLock(&m_tableLock);
  const uint64_t version = m_version;
  qtk::RWLockUnlock(&m_tableLock);
  return version;
}

bool HttpDataObserver::Holds(uint64_t key) {
  qtk::RWLockReadLock(&m_tableLock);
  const bool held = m_arrived.count(key) != 0;
  qtk::RWLockUnlock(&m_tableLock);
  return held;
}

// Needs the write lock because the record is erased, so a second Take of the same key fails until
// a new report comes in. True means that the key was reported, not that data came with it: a
// record made from keys alone gives a null `out`. On a miss `out` is left untouched.
bool HttpDataObserver::Take(uint64_t key, vitrel::SmartPtr<CZvCommonGridData>& out) {
  qtk::RWLockWriteLock(&m_tableLock);
  auto found = m_arrived.find(key);
  const bool taken = found != m_arrived.end();
  if (taken) {
    out = std::move(found->second.data);
    m_arrived.erase(found);
  }
  qtk::RWLockUnlock(&m_tableLock);
  return taken;
}

bool HttpDataObserver::Erase(uint64_t key) {
  qtk::RWLockWriteLock(&m_tableLock);
  const bool erased = m_arrived.erase(key) != 0;
  qtk::RWLockUnlock(&m_tableLock);
  return erased;
}

// ---------------------------------------------------------------------------
// Common steps of the reports

void HttpDataObserver::Touch() {
  // With the version at 1000, a clock of 1005 gives 1005, while a clock of 1000 or 990 gives 1001.
  const uint64_t now = m_clock();
  qtk::RWLockWriteLock(&m_tableLock);
  // Every report moves the version on, even within one millisecond of the
  // last one or when the clock went back: a grid compares the version it
  // kept at its request with this one to learn that something arrived, and
  // an arrival that left the version where it was would never be looked at.
  m_version = now > m_version ? now : m_version + 1;
  qtk::RWLockUnlock(&m_tableLock);
}

// The caller holds the write lock. Records carry the version they were stored at, and the version
// never goes down, so the unsigned difference cannot wrap. If the lifetime were 10000, a record
// stamped 5000 would survive version 15000 and go at 15001.
void HttpDataObserver::DropOldRecords() {
  for (auto it = m_arrived.begin(); it != m_arrived.end();) {
    if (m_version - it->second.time > kReportRecordLifetimeMs) {
      it = m_arrived.erase(it);
    } else {
      ++it;
    }
  }
}

void HttpDataObserver::RecordKeys(const std::vector<uint64_t>& keys) {
  // A report without keys still moves the version, but it leaves old records in place until the
  // next report that stores something.
  if (keys.empty()) return;
  qtk::RWLockWriteLock(&m_tableLock);
  DropOldRecords();
  // emplace leaves an existing record alone, so a report of keys alone does not wipe data still
  // waiting to be taken. The record also keeps its earlier time and ages from there.
  for (uint64_t key : keys) m_arrived.emplace(key, Record{key, m_version, nullptr});
  qtk::RWLockUnlock(&m_tableLock);
}

void HttpDataObserver::RecordGridData(uint64_t key, vitrel::SmartPtr<CZvCommonGridData> data) {
  qtk::RWLockWriteLock(&m_tableLock);
  DropOldRecords();
  m_arrived.emplace(key, Record{key, m_version, std::move(data)});
  qtk::RWLockUnlock(&m_tableLock);
}

// Counts failure reports in a row, which a success code resets to 0. While the count is within
// kFailureReportsWithFrames a failure still asks for a frame; beyond it failures ask for none, so
// a load that keeps failing does not keep the view rendering. Reports with other codes ask for a
// frame whatever the count.
void HttpDataObserver::AfterReport(int32_t errorCode) {
  int32_t failures = 0;
  if (IsFailureCode(errorCode)) {
    failures = m_failures.fetch_add(1, std::memory_order_acq_rel) + 1;
  } else if (errorCode == kReportCodeSuccessA || errorCode == kReportCodeSuccessB) {
    m_failures.store(0, std::memory_order_release);
  }
  if (IsFailureCode(errorCode) && failures > kFailureReportsWithFrames) return;
  // The services can be null, in which case the report is stored but no frame is requested.
  if (LoadServices* services = GetLoadServices(GetFramework())) services->RequireRender(kOnlineReportRenderReason);
}

// ---------------------------------------------------------------------------
// Reports

void HttpDataObserver::Notify(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode) {
  if (type != GetDataType()) return;
  VITREL_LOGI(kLogTagLoadData, "[this=%p]m_dataType(%d), type(%d), tileSize(%d), errorCode(%d)",
              static_cast<void*>(this), type, type, static_cast<int>(keys.size()), errorCode);
  // The order matters: the record is stamped with the version that Touch has just set, and the
  // frame is requested last, when the record can already be found.
  Touch();
  RecordKeys(keys);
  AfterReport(errorCode);
}

void HttpDataObserver::NotifyCustomData(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode,
                                        uint32_t layerId, uint32_t subLayerId, const std::string& theme) {
  // The type is compared with the fixed custom layer type, not with this observer's own data type;
  // the two layer ids do the selecting.
  if (type != kCustomLayerDataType || layerId != m_layerId || subLayerId != m_subLayerId) return;
  VITREL_LOGI(kLogTagLoadData,
              "[this=%p]m_dataType(%d), type(%d), tileSize(%d), errorCode(%d) layerId %u subLayerId %u theme %s",
              static_cast<void*>(this), GetDataType(), type, static_cast<int>(keys.size()), errorCode, layerId,
              subLayerId, theme.c_str());
  Touch();
  RecordKeys(keys);
  AfterReport(errorCode);
}

void HttpDataObserver::NotifyRenderDataResult(const std::vector<uint64_t>& keys, int32_t errorCode,
                                              const veld::sd::RenderDataID& id) {
  if (id.groupId != m_groupId || id.businessId != m_businessId) return;
  std::string numbers;
  std::string names;
  for (uint64_t key : keys) {
    AppendKeyNumber(numbers, key);
    AppendKeyName(names, key);
  }
  VITREL_LOGI(kLogTagLoadRenderData,
              "[this=%p]m_dataType(%d), dataKeys(%s), tileIds(%s), groupId(%u), businessId(%u), errorCode(%d)",
              static_cast<void*>(this), GetDataType(), numbers.c_str(), names.c_str(), id.groupId, id.businessId,
              errorCode);
  Touch();
  RecordKeys(keys);
  AfterReport(errorCode);
}

void HttpDataObserver::NotifyRenderDataResultEx(const std::vector<std::string>& dataKeys, int32_t errorCode,
                                                const veld::sd::RenderDataID& id) {
  if (id.groupId != m_groupId || id.businessId != m_businessId) return;
  std::string texts;
  for (const std::string& key : dataKeys) {
    texts += key;
    texts += ';';
  }
  VITREL_LOGI(kLogTagLoadRenderData,
              "[this=%p]m_dataType(%d), dataKeys(%s), groupId(%u), businessId(%u), errorCode(%d)",
              static_cast<void*>(this), GetDataType(), texts.c_str(), id.groupId, id.businessId, errorCode);
  // The text keys go to the log only. The report moves the version and counts towards the
  // failures, but it adds no record.
  Touch();
  AfterReport(errorCode);
}

void HttpDataObserver::NotifyRenderDataSuccess(const veld::sd::RenderDataBlob& blob) {
  if (blob.groupId != m_groupId || blob.businessId != m_businessId) return;
  VITREL_LOGI(kLogTagLoadRenderData,
              "[this=%p]m_dataType(%d), dataKeys(%" PRIu64 "), groupId(%u), businessId(%u), errorCode(%d)",
              static_cast<void*>(this), GetDataType(), blob.key, blob.groupId, blob.businessId, blob.status);
  Touch();
  vitrel::SmartPtr<CZvCommonGridData> data =
      MakeGridDataFromRenderBlobEx(GetFramework(), blob, DataAccessMgr::FromSDDataType(blob.dataType), true);
  // The record is filed under the number decoded from the base-36 text key; blob.key appears only
  // in the log line.
  RecordGridData(DecodeBase36(blob.textKey.c_str()), std::move(data));
  // The blob's own status decides here, so a blob that carries a failure code counts as a failure.
  AfterReport(blob.status);
}

void HttpDataObserver::NotifyOnlineTileSuccess(int32_t type, const veld::mapdata::MapDataBlob& blob,
                                               const std::string& theme, bool makeData) {
  if (type != GetDataType() || blob.layerId != m_layerId || blob.subLayerId != m_subLayerId) return;
  VITREL_LOGI(kLogTagLoadData, "[this=%p]m_dataType(%d), type(%d), key(%" PRIu64 ") theme %s %d, time=%d, etag=%s",
              static_cast<void*>(this), type, type, blob.key, theme.c_str(), makeData ? 1 : 0,
              static_cast<int>(blob.time), blob.etag.c_str());
  Touch();
  vitrel::SmartPtr<CZvCommonGridData> data;
  // Both the caller and the observer's own switch must agree before the grid data is built.
  // Otherwise the key is recorded with null data, which tells a grid that the tile has arrived but
  // not what is in it.
  if (makeData && m_makeGridData.load(std::memory_order_relaxed)) {
    data = MakeGridDataFromBlob(GetDataType(), GetFramework(), blob, true);
  }
  RecordGridData(blob.key, std::move(data));
  AfterReport(kReportCodeSuccessA);
}

void HttpDataObserver::NotifyOnlineTileFailed(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode,
                                              const std::string& theme) {
  if (type != GetDataType()) return;
  VITREL_LOGI(kLogTagLoadData, "[this=%p]m_dataType(%d), type(%d), tileSize(%d), errorCode(%d) theme %s",
              static_cast<void*>(this), type, type, static_cast<int>(keys.size()), errorCode, theme.c_str());
  Touch();
  RecordKeys(keys);
  AfterReport(errorCode);
}

void HttpDataObserver::NotifyBatchVersionUpdate(const std::unordered_map<int32_t, int32_t>& versions,
                                                int32_t errorCode) {
  (void)errorCode;
  // The byte of the data-service type, sign-extended: a type without one is
  // looked up as -1.
  const int32_t sdType = static_cast<int8_t>(DataAccessMgr::ToSDDataType(static_cast<uint32_t>(GetDataType())));
  if (versions.find(sdType) == versions.end()) return;
  // Neither the version nor the records change here and no frame is requested; the flag alone
  // carries the news.
  m_batchVersionChanged.store(true, std::memory_order_release);
  VITREL_LOGI(kLogTagLoadData, "[this=%p]m_dataType(%d)", static_cast<void*>(this), GetDataType());
}

void HttpDataObserver::CheckDataRequestTiles(int32_t type, const std::vector<uint64_t>& requestKeys,
                                             std::vector<uint64_t>& realRequestKeys, bool& handled) {
  // When the type differs or the check is switched off, `handled` and `realRequestKeys` stay as
  // the caller passed them.
  if (type != GetDataType() || !m_checkRequestTiles.load(std::memory_order_relaxed)) return;
  std::string requestNumbers;
  std::string requestNames;
  std::string realNumbers;
  std::string realNames;
  {
    // Held while the front list is read: a second reporting thread must not
    // move it away meanwhile.
    qtk::AutoLock lock(m_wanted.mutex);
    // The front list is exchanged only for a newer one. Without this test a second check would
    // swap the stale list back in; with it, repeated checks go on using the last list taken.
    if (m_wanted.marker == WantedKeys::kFresh) {
      m_wanted.middle.Swap(m_wanted.front);
      m_wanted.marker = WantedKeys::kTaken;
    }
    if (!m_wanted.front) return;
    const std::vector<uint64_t>& wanted = m_wanted.front->Keys();
    const std::unordered_set<uint64_t> wantedSet(wanted.begin(), wanted.end());
    // Seeded with the keys already in the result, so that no key is added twice, whether it was
    // there before or is repeated in the request.
    std::unordered_set<uint64_t> real(realRequestKeys.begin(), realRequestKeys.end());
    for (uint64_t key : requestKeys) {
      AppendKeyNumber(requestNumbers, key);
      AppendKeyName(requestNames, key);
      // A request of 5, 7 and 9 with 7 and 9 wanted and 9 already in the result adds only 7: 5 is
      // not wanted, and the insert of 9 fails.
      if (wantedSet.count(key) == 0 || !real.insert(key).second) continue;
      realRequestKeys.push_back(key);
      AppendKeyNumber(realNumbers, key);
      AppendKeyName(realNames, key);
    }
  }
  VITREL_LOGI(kLogTagLoadData,
              "[this=%p]m_dataType(%d), strRequestTiles(%s), strRequestTileNames(%s), strRealResTiles(%s), "
              "strRealResTileNames(%s), requestSize(%d), realReqSize(%d)",
              static_cast<void*>(this), GetDataType(), requestNumbers.c_str(), requestNames.c_str(),
              realNumbers.c_str(), realNames.c_str(), static_cast<int>(requestKeys.size()),
              static_cast<int>(realRequestKeys.size()));
  // Set even when no key was added, so an empty result also counts as an answer.
  handled = true;
}

}  // namespace maco
