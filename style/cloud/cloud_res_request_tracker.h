// The request tracker that a cloud-resource update operator shares between
// its bundles and views: request ids and the records of open bundle
// requests, the observers that see every response of the data layer's
// downloads, the per-engine resource proxy functions, and the message that
// reports the outcome of a bundle request back to the host.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_data/online_data/map_data_records.h"
#include "qtk/observer_list.h"

namespace maco {
class DataServiceLinks;
class MapDataManagerLink;
}  // namespace maco

namespace fsdata {
class IRuntimeCacheLoader;
}  // namespace fsdata

namespace style_cloud {

// The style service's resource loader of one engine: reads a host file of a
// theme by name into a malloc'ed buffer (freed by the caller) and its
// version; the size, <= 0 when nothing was read.
using RequiceResProxyFunc =
    std::function<int32_t(const std::string& themeId, const std::string& name, uint8_t** out, uint64_t& version)>;

// An open bundle request, shared between the operator that made it and the
// tracker.
struct CloudResRequestRecord {
  std::string themeId;
  // Bundle resource type and request mode of the request.
  uint32_t resType = 0;
  uint32_t requestId = 0;
  uint32_t reqMode = 0;
  // In the tracker's clock (CloudResRequestTracker::NowMs).
  int64_t createTimeMs = 0;
  // Called once, by the first SignalCompletion.
  std::function<void()> completionHook;
  std::string secondText;
  // Non-zero: the host is told the outcome.
  uint8_t notifyAsync = 0;

  // Calls the completion hook when there is one and it has not been called.
  void SignalCompletion();

 private:
  std::atomic<bool> m_signalled{false};
};

// Outcome of a bundle request, handed to the host.
struct MapThemeResRequestInfo {
  std::string themeId;
  int32_t requestId = 0;
  // kThemeResUpdateSucceeded or kThemeResUpdateFailed.
  int32_t status = 0;
  std::string secondText;
};

// Where the outcomes of bundle requests go: the view's observer manager.
class ICloudResStatusSink {
 public:
  virtual ~ICloudResStatusSink() = default;
  virtual void onThemeResourceDownloadStatus(uint32_t engineId, const MapThemeResRequestInfo& info) = 0;
};

// Sees every response of the tracker's downloads.
class CloudResResponseObserver {
 public:
  virtual ~CloudResResponseObserver() = default;
  virtual void OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) = 0;
};

class CloudResRequestTracker {
 public:
  using Clock = std::function<int64_t()>;

  // `environment` (not owned, may be null) outlives the tracker; it is asked
  // for the map data manager and the runtime cache store at each use.
  // `clock` gives milliseconds; empty: the monotonic clock.
  explicit CloudResRequestTracker(maco::DataServiceLinks* environment, Clock clock = Clock());
  ~CloudResRequestTracker();
  CloudResRequestTracker(const CloudResRequestTracker&) = delete;
  CloudResRequestTracker& operator=(const CloudResRequestTracker&) = delete;

  int64_t NowMs() const;

  // The current id; advances the counter.
  int32_t NextRequestId();
  // Keyed by the record's request id, which it returns; a record of the
  // same id is replaced. A null record is not added (0).
  int32_t AddRecord(const std::shared_ptr<CloudResRequestRecord>& record);
  std::shared_ptr<CloudResRequestRecord> FindRecord(int32_t requestId) const;
  bool RemoveRecord(int32_t requestId);
  // Drops every record created more than `maxAgeMs` before now.
  void ExpireRecords(int64_t maxAgeMs);
  size_t RecordCount() const;

  // Stores (replaces) the function of an engine; false for an empty one.
  bool SetProxyFunction(uint32_t engineId, RequiceResProxyFunc function);
  // True when the engine had a function.
  bool RemoveProxyFunction(uint32_t engineId);
  // The engine's function, null when none. The function stays valid while
  // the caller holds it, also when it is removed meanwhile.
  std::shared_ptr<const RequiceResProxyFunc> FindProxyFunction(uint32_t engineId) const;

  bool AddObserver(CloudResResponseObserver* observer);
  void RemoveObserver(CloudResResponseObserver* observer);

  // Null when there is no environment or it has none.
  maco::MapDataManagerLink* MapDataManager() const;
  fsdata::IRuntimeCacheLoader* RuntimeCacheLoader() const;
  // The listener of the tracker's downloads: forwards every response to all
  // observers.
  veld::mapdata::MapDataRequestListener& ResponseListener() { return m_listener; }

 private:
  class Listener : public veld::mapdata::MapDataRequestListener {
   public:
    explicit Listener(qtk::ObserverList<CloudResResponseObserver>* observers) : m_observers(observers) {}
    void OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) override {
      m_observers->NotifyAll([&](CloudResResponseObserver* observer) { observer->OnResponse(requestId, buffer); });
    }

   private:
    qtk::ObserverList<CloudResResponseObserver>* m_observers;
  };

  std::atomic<int32_t> m_nextRequestId;
  mutable std::shared_mutex m_recordLock;
  std::unordered_map<int32_t, std::shared_ptr<CloudResRequestRecord>> m_records;
  maco::DataServiceLinks* m_environment;
  // Declared before the observers, which wait for deliveries still
  // returning when the tracker goes.
  Listener m_listener{&m_observers};
  // Notified in the order they were added. Removal waits until no other
  // thread is calling the removed observer, so no response reaches an
  // observer after RemoveObserver returns; an observer may remove itself
  // from within its own call.
  qtk::ObserverList<CloudResResponseObserver> m_observers;
  mutable std::shared_mutex m_proxyLock;
  std::unordered_map<uint32_t, std::shared_ptr<const RequiceResProxyFunc>> m_proxyFunctions;
  Clock m_clock;
};

// Reports the outcome of a bundle request when it is destroyed, that is
// when the posted update that holds it and its references are gone.
class MapCloudResReqNotifyMsg {
 public:
  // `engineRef` keeps the engine alive until the report; `tracker` and
  // `sink` (not owned; the sink may be null) outlive the message.
  MapCloudResReqNotifyMsg(std::shared_ptr<void> engineRef, CloudResRequestTracker* tracker, ICloudResStatusSink* sink,
                          uint32_t engineId, int32_t requestId);
  ~MapCloudResReqNotifyMsg();
  MapCloudResReqNotifyMsg(const MapCloudResReqNotifyMsg&) = delete;
  MapCloudResReqNotifyMsg& operator=(const MapCloudResReqNotifyMsg&) = delete;

  void setUpdateResult(uint8_t result) { m_updateResult = result; }
  uint8_t updateResult() const { return m_updateResult; }
  int32_t requestId() const { return m_requestId; }

  // Finds the request record: when it asks for notification, signals its
  // completion and tells the sink; removes it. Acts once; the destructor
  // calls it.
  void doNotifyAction();

 private:
  std::shared_ptr<void> m_engineRef;
  CloudResRequestTracker* m_tracker;
  ICloudResStatusSink* m_sink;
  uint32_t m_engineId;
  int32_t m_requestId;
  std::atomic<uint8_t> m_updateResult{0};
  std::atomic<bool> m_done{false};
};

}  // namespace style_cloud
