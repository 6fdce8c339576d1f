/*
 * Keeps the open bundle requests by id, the proxy functions by engine and the list of response
 * observers, and reports how a request ended. A request takes an id from NextRequestId, is stored
 * with AddRecord, and is closed by the MapCloudResReqNotifyMsg that carries the same id. Records
 * and proxy functions have separate shared mutexes, so lookups run side by side and neither map
 * blocks the other. Lookups hand out shared pointers, which stay usable after the entry is erased.
 */
#include "style/cloud/cloud_res_request_tracker.h"

#include <algorithm>
#include <utility>

#include "map_base/core/data_access/data_service_links.h"
#include "qtk/clock.h"
#include "render/base/log.h"
#include "style/cloud/cloud_ondemand_constants.h"

namespace style_cloud {

void CloudResRequestRecord::SignalCompletion() {
  // The exchange lets exactly one caller through, even when threads race, so the hook cannot run
  // twice. A call made before a hook is set uses up that one chance.
  if (m_signalled.exchange(true)) return;
  if (completionHook) completionHook();
}

// ---------------------------------------------------------------------------
// Request tracker

CloudResRequestTracker::CloudResRequestTracker(maco::DataServiceLinks* environment, Clock clock)
    : m_nextRequestId(kFirstCloudRequestId), m_environment(environment), m_clock(std::move(clock)) {}

CloudResRequestTracker::~CloudResRequestTracker() = default;

int64_t CloudResRequestTracker::NowMs() const { return m_clock ? m_clock() : qtk::MonotonicMillis(); }

int32_t CloudResRequestTracker::NextRequestId() { return m_nextRequestId.fetch_add(1); }

int32_t CloudResRequestTracker::AddRecord(const std::shared_ptr<CloudResRequestRecord>& record) {
  if (!record) return 0;
  // requestId is stored unsigned but the map is keyed by the signed id; the cast restores the
  // value that NextRequestId gave out.
  const int32_t id = static_cast<int32_t>(record->requestId);
  std::unique_lock<std::shared_mutex> lock(m_recordLock);
  m_records[id] = record;
  return id;
}

std::shared_ptr<CloudResRequestRecord> CloudResRequestTracker::FindRecord(int32_t requestId) const {
  std::shared_lock<std::shared_mutex> lock(m_recordLock);
  auto it = m_records.find(requestId);
  return it == m_records.end() ? nullptr : it->second;
}

bool CloudResRequestTracker::RemoveRecord(int32_t requestId) {
  std::unique_lock<std::shared_mutex> lock(m_recordLock);
  return m_records.erase(requestId) > 0;
}

void CloudResRequestTracker::ExpireRecords(int64_t maxAgeMs) {
  const int64_t now = NowMs();
  std::unique_lock<std::shared_mutex> lock(m_recordLock);
  for (auto it = m_records.begin(); it != m_records.end();) {
    // The limit itself is still allowed: with maxAgeMs 1000 and now 5000, a record from 4000 stays
    // and one from 3999 goes. An expired record's hook is not called, and a later doNotifyAction
    // for it finds nothing to report.
    if (!it->second || now - it->second->createTimeMs > maxAgeMs) {
      it = m_records.erase(it);
    } else {
      ++it;
    }
  }
}

size_t CloudResRequestTracker::RecordCount() const {
  std::shared_lock<std::shared_mutex> lock(m_recordLock);
  return m_records.size();
}

bool CloudResRequestTracker::SetProxyFunction(uint32_t engineId, RequiceResProxyFunc function) {
  if (!function) return false;
  // Built before the lock is taken, so lookups wait only for the map update. A caller still
  // holding the engine's previous function keeps that one.
  auto stored = std::make_shared<const RequiceResProxyFunc>(std::move(function));
  std::unique_lock<std::shared_mutex> lock(m_proxyLock);
  m_proxyFunctions[engineId] = std::move(stored);
  return true;
}

bool CloudResRequestTracker::RemoveProxyFunction(uint32_t engineId) {
  std::unique_lock<std::shared_mutex> lock(m_proxyLock);
  return m_proxyFunctions.erase(engineId) > 0;
}

std::shared_ptr<const RequiceResProxyFunc> CloudResRequestTracker::FindProxyFunction(uint32_t engineId) const {
  std::shared_lock<std::shared_mutex> lock(m_proxyLock);
  auto it = m_proxyFunctions.find(engineId);
  return it == m_proxyFunctions.end() ? nullptr : it->second;
}

bool CloudResRequestTracker::AddObserver(CloudResResponseObserver* observer) { return m_observers.Add(observer); }

void CloudResRequestTracker::RemoveObserver(CloudResResponseObserver* observer) { m_observers.Remove(observer); }

maco::MapDataManagerLink* CloudResRequestTracker::MapDataManager() const {
  return m_environment != nullptr ? m_environment->getMapDataManager() : nullptr;
}

fsdata::IRuntimeCacheLoader* CloudResRequestTracker::RuntimeCacheLoader() const {
  return m_environment != nullptr ? m_environment->getRuntimeCacheLoader() : nullptr;
}

// ---------------------------------------------------------------------------
// Notify message

MapCloudResReqNotifyMsg::MapCloudResReqNotifyMsg(std::shared_ptr<void> engineRef, CloudResRequestTracker* tracker,
                                                 ICloudResStatusSink* sink, uint32_t engineId, int32_t requestId)
    : m_engineRef(std::move(engineRef)),
      m_tracker(tracker),
      m_sink(sink),
      m_engineId(engineId),
      m_requestId(requestId) {}

// m_engineRef is released after this body, so the engine reference is still held while the sink is
// called.
MapCloudResReqNotifyMsg::~MapCloudResReqNotifyMsg() { doNotifyAction(); }

void MapCloudResReqNotifyMsg::doNotifyAction() {
  if (m_tracker == nullptr || m_done.exchange(true)) return;
  std::shared_ptr<CloudResRequestRecord> record = m_tracker->FindRecord(m_requestId);
  if (!record) {
    VITREL_LOGE(kCloudResLogTag, "[this=%p][cloudres] no found reqInfo, m_reqId = %d", static_cast<void*>(this),
                m_requestId);
    return;
  }
  // The result starts at 0, so a message dropped without setUpdateResult reports
  // kThemeResUpdateFailed.
  const uint8_t result = m_updateResult.load();
  if (record->notifyAsync != 0) {
    // The hook runs before the sink hears of the outcome; a record with notifyAsync 0 gets neither
    // call and is just removed.
    record->SignalCompletion();
    if (m_sink != nullptr) {
      MapThemeResRequestInfo info;
      info.themeId = record->themeId;
      info.requestId = m_requestId;
      info.status = result != 0 ? kThemeResUpdateSucceeded : kThemeResUpdateFailed;
      info.secondText = record->secondText;
      m_sink->onThemeResourceDownloadStatus(m_engineId, info);
    }
  }
  // The local shared pointer keeps the record alive for the log below.
  m_tracker->RemoveRecord(m_requestId);
  VITREL_LOGI(kCloudResLogTag,
              "[this=%p][cloudres] m_notifyAsyn = %d, m_themeId = %s, m_reqId = %d, m_updateResult = %d",
              static_cast<void*>(this), record->notifyAsync, record->themeId.c_str(), m_requestId, result);
}

}  // namespace style_cloud
