// The online data observer of one data type of a view: the data cache of
// that type in a tile loader.
//
// The data service fetches the tiles the device lacks and reports the
// outcome to every online data observer of the view, through the data
// access manager's observer list. The observer keeps the reports of its data
// type: for each reported grid key a record with the time of the report
// and, for an arrived tile, ready-made grid data. A grid waiting for online
// data (state 4) takes its record; records are dropped at the first report
// that comes more than kReportRecordLifetimeMs after them. After a report
// the observer asks the view for a frame, except during a run of failures.
//
// It also answers the data service's question which of the keys it is about
// to request the view still wants (the keys of the last SetRequestTiles),
// and raises a flag when the service reports a new batch version of its
// data type.
//
// Threads: reports arrive on the data service's threads; Take, Erase and
// GetVersion come from the grids and the load tasks; SetRequestTiles from
// one culling thread at a time. The table and its version are guarded by a
// read-write lock, the wanted keys by the buffer's mutex.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/data_access/sd_http_observer.h"
#include "map_base/core/grid/data_provider.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/keys/key_list.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

class DataAccessMgr;

namespace maco {

// A report record lives until the first report more than this many
// milliseconds after it.
inline constexpr uint64_t kReportRecordLifetimeMs = 500;
// How long a waiting grid waits for a report of its key while other reports
// arrive, in milliseconds.
inline constexpr uint32_t kLoadRetryIntervalMs = 500;
// The frame-request reason of a report.
inline constexpr int32_t kOnlineReportRenderReason = 211;
// From this many consecutive failure reports on, failures ask for no frame.
inline constexpr int32_t kFailureReportsWithFrames = 6;
// Error codes of reports: failures counted, and successes that end a run of
// failures.
inline constexpr int32_t kReportCodeFailureA = 5;
inline constexpr int32_t kReportCodeFailureB = 6;
inline constexpr int32_t kReportCodeSuccessA = 3;
inline constexpr int32_t kReportCodeSuccessB = 4;
// The map-core type of custom-layer reports.
inline constexpr int32_t kCustomLayerDataType = 22;

// kLoadRetryIntervalMs.
uint32_t GetLoadRetryInterval();

class HttpDataObserver : public OnlineDataProvider, public IHttpDataObserver {
 public:
  // Wall-clock milliseconds.
  using Clock = std::function<uint64_t()>;

  // Joins the observer list of the framework's data access manager (when
  // the framework has one).
  HttpDataObserver(int32_t dataType, TileLoader* loader, vitrel::Framework* framework);
  // Leaves the observer list when still in it (waiting for a report being
  // delivered to it on another thread), then drops the records.
  ~HttpDataObserver() override;

  // Answers true and does nothing: resources queued for online waiting stay
  // in state 4 until the answer for their key arrives.
  bool Load(vitrel::LoadParameter* parameter) override;
  // Leaves the observer list (waiting as above), then the base.
  void Shutdown() override;
  // The keys the view wants now (null: none). Copied; one caller at a time.
  void SetRequestTiles(KeyList* keys) override;

  // Reports of custom layers and online tiles must carry the layer ids,
  // render-data reports the group and business ids.
  void SetDataIds(uint32_t layerId, uint32_t subLayerId, uint32_t groupId, uint32_t businessId);
  // Whether arrived online tiles become grid data (on by default).
  void SetMakeGridData(bool make) { m_makeGridData.store(make, std::memory_order_relaxed); }
  bool MakesGridData() const { return m_makeGridData.load(std::memory_order_relaxed); }
  // Whether the data service's request-key check is answered (off by
  // default).
  void SetCheckRequestTiles(bool check) { m_checkRequestTiles.store(check, std::memory_order_relaxed); }
  // The network state the owning scene passes on (false until told).
  void SetOnline(bool online) { m_online.store(online, std::memory_order_relaxed); }
  bool IsOnline() const { return m_online.load(std::memory_order_relaxed); }
  // True once when a batch version of the data type was reported since the
  // last call.
  bool TakeBatchVersionChanged() { return m_batchVersionChanged.exchange(false, std::memory_order_acq_rel); }

  // Wall-clock milliseconds of the last report.
  uint64_t GetVersion();
  // Takes the record of `key`: its grid data (with a reference; null when
  // the report carried none) goes to `out`, the record is erased. False when
  // there is none (`out` unchanged).
  bool Take(uint64_t key, vitrel::SmartPtr<CZvCommonGridData>& out);
  // Whether a record of `key` has arrived and waits to be taken.
  bool Holds(uint64_t key);
  // Erases the record of `key`; true when there was one.
  bool Erase(uint64_t key);

  // The clock of the reports (qtk::WallClockMillis unless replaced).
  void SetClock(Clock clock) { m_clock = std::move(clock); }

  // --- IHttpDataObserver ---
  /* slot 0 */ void Notify(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode) override;
  /* slot 1 */ void NotifyCustomData(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode,
                                     uint32_t layerId, uint32_t subLayerId, const std::string& theme) override;
  /* slot 3 */ void NotifyRenderDataResult(const std::vector<uint64_t>& keys, int32_t errorCode,
                                           const veld::sd::RenderDataID& id) override;
  /* slot 4 */ void NotifyRenderDataResultEx(const std::vector<std::string>& dataKeys, int32_t errorCode,
                                             const veld::sd::RenderDataID& id) override;
  /* slot 5 */ void NotifyRenderDataSuccess(const veld::sd::RenderDataBlob& blob) override;
  /* slot 6 */ void CheckDataRequestTiles(int32_t type, const std::vector<uint64_t>& requestKeys,
                                          std::vector<uint64_t>& realRequestKeys, bool& handled) override;
  /* slot 7 */ void NotifyOnlineTileSuccess(int32_t type, const veld::mapdata::MapDataBlob& blob,
                                            const std::string& theme, bool makeData) override;
  /* slot 8 */ void NotifyOnlineTileFailed(int32_t type, const std::vector<uint64_t>& keys, int32_t errorCode,
                                           const std::string& theme) override;
  /* slot 9 */ void NotifyBatchVersionUpdate(const std::unordered_map<int32_t, int32_t>& versions,
                                             int32_t errorCode) override;

 private:
  struct Record {
    uint64_t key;
    uint64_t time;
    vitrel::SmartPtr<CZvCommonGridData> data;
  };

  // The wanted keys: the writer fills the back list and swaps it with the
  // middle one; the reader swaps the middle list to the front when it is
  // fresh. Neither side ever waits for the other.
  struct WantedKeys {
    static constexpr uint16_t kFresh = 1;
    static constexpr uint16_t kTaken = 0x1110;

    qtk::Mutex mutex;
    vitrel::SmartPtr<KeyList> back;
    vitrel::SmartPtr<KeyList> middle;
    vitrel::SmartPtr<KeyList> front;
    uint16_t marker = kTaken;
  };

  void LeaveObserverList();
  // The common steps of the reports.
  void Touch();
  void RecordKeys(const std::vector<uint64_t>& keys);
  void RecordGridData(uint64_t key, vitrel::SmartPtr<CZvCommonGridData> data);
  void AfterReport(int32_t errorCode);
  // With the write lock held.
  void DropOldRecords();

  // Set by the source, read by the reports.
  std::atomic<uint32_t> m_groupId{0};
  std::atomic<uint32_t> m_businessId{0};
  std::atomic<uint32_t> m_layerId{0};
  std::atomic<uint32_t> m_subLayerId{0};
  std::unordered_map<uint64_t, Record> m_arrived;
  uint64_t m_version = 0;
  qtk::RWLock m_tableLock;
  std::atomic<int32_t> m_failures{0};
  WantedKeys m_wanted;
  std::atomic<bool> m_makeGridData{true};
  std::atomic<bool> m_checkRequestTiles{false};
  std::atomic<bool> m_online{false};
  std::atomic<bool> m_batchVersionChanged{false};
  Clock m_clock;
  // The access manager whose observer list this observer is in.
  vitrel::SmartPtr<DataAccessMgr> m_dataAccess;
};

}  // namespace maco
