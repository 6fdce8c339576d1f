// The data profiler: measures how the data engine uses disk and network.
// Store reads and writes, network requests and cache clean-ups are posted to
// the profiler's thread (the data engine's cache thread) and kept as
// statistics records in the profile data file; every 180 s the statistics
// are saved and the render cache's size is checked; once a day at most they
// are merged into the profile document and handed to the host's upload, and
// only a sent document ends the period (its statistics are cleared). The tile
// access counts it gathers are handed to the control method at every save.
// The profiler owns its parts: the task gate of its thread, its clock, the
// pending access counts, the render cache folder table and the daily
// file-IO history slots.
//
// One profiler exists per process: the data engine's factory creates it,
// installs it with setDataProfiler and clears it again before deleting it;
// every other part of the data layer reaches it through getDataProfiler.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_data/profile/cleanup_calculators.h"
#include "map_data/profile/collect_timer.h"
#include "map_data/profile/daily_file_io.h"
#include "map_data/profile/monitor_data_store.h"
#include "map_data/profile/profile_records.h"
#include "map_data/profile/profiler_clock.h"
#include "map_data/profile/profiler_folders.h"
#include "map_data/profile/profiler_host.h"
#include "map_data/profile/tile_access_counts.h"
#include "map_data/profile/user_frequency.h"
#include "qtk/lock.h"

namespace orvo_app {
class ITaskTarget;
}  // namespace orvo_app

namespace data_profiler {

// File operations of a FileIOEvent.
constexpr int32_t kFileIOOperationRead = 0;
constexpr int32_t kFileIOOperationWrite = 2;
constexpr int32_t kFileIOOperationRemove = 3;

// Statuses of a NetIOEvent.
constexpr uint32_t kNetIOStatusIssued = 0;
constexpr uint32_t kNetIOStatusProgress = 1;
constexpr uint32_t kNetIOStatusSucceeded = 2;
constexpr uint32_t kNetIOStatusFailed = 3;

// Period of the profiler's step, and the delays of its one-shot tasks.
constexpr uint32_t kProfilerTickMs = 180000;
constexpr uint32_t kDailyFileStatusDelayMs = 20000;
constexpr uint32_t kUploadCheckDelayMs = 120000;
// Minutes of running time one step adds.
constexpr int32_t kMinutesPerTick = 3;
// An upload is due this many seconds after the last one.
constexpr uint32_t kUploadIntervalSeconds = 86400;
constexpr int32_t kRecycleTickLimit = 3;
constexpr int32_t kGcTickLimit = 10;
// In cloud mode the cache is checked when the running time is a multiple
// of this many minutes.
constexpr int32_t kCloudRecycleMinutes = 9;
// Traffic within this many microseconds after a garbage collection counts
// as traffic after it.
constexpr int64_t kAfterGcWindowMicros = 1800000000;
// A recycle starts at most once in this many milliseconds.
constexpr int64_t kRecycleIntervalMs = 1800000;
// The clean-up weights look back this many days.
constexpr int32_t kCleanupFrequencyDays = 7;
// Render cache folder types above this take no part in per-type sizes.
constexpr int32_t kLastSizedFolderType = 29;
// Store paths of lane-level data contain this; their stores are recycled
// through the lane-level provider.
constexpr const char* kLndsPathMarker = "_sql_lnds";
constexpr float kPercentScale = 100.0f;

// One store read, write or removal.
struct FileIOEvent {
  bool isRead = false;
  bool isHit = false;
  uint32_t dataType = 0;
  int32_t region = 0;
  uint64_t tileKey = 0;
  uint32_t cost = 0;  // microseconds
  uint32_t size = 0;
  uint64_t startTime = 0;
  int32_t operation = kFileIOOperationRead;
};

// One state of a network request.
struct NetIOEvent {
  uint64_t requestId = 0;
  uint64_t issueTime = 0;
  uint32_t status = kNetIOStatusIssued;
  uint8_t category = 0;
  uint32_t subType = 0;
  uint64_t flow = 0;  // bytes
  uint64_t startTime = 0;
  uint64_t endTime = 0;
};

struct CacheHitInfo {
  uint32_t dataType = 0;
  uint32_t hitRate = 0;  // percent
  uint32_t hitReadCnt = 0;
  uint32_t lastAccessTime = 0;  // wall seconds
};

// The periodic step's listener interface.
using ITimerCallback = ICollectTimerListener;

class CollectTimer;
struct ProfilerTaskGate;

class DataProfiler : public ITimerCallback, public MonitorDataStore {
 public:
  // `host` (not owned) outlives the profiler; `clock` defaults to the wall
  // clock.
  DataProfiler(DataProfilerControlMethods control, IProfilerHost* host, WallClock clock = WallClock());
  ~DataProfiler() override;
  DataProfiler(const DataProfiler&) = delete;
  DataProfiler& operator=(const DataProfiler&) = delete;

  // Runs the profiler on `thread` (not owned; null: nothing): the step
  // every 180000 ms and, 20000 ms after the start, the daily file status.
  void start(orvo_app::ITaskTarget* thread);
  // Forgets the thread and the standard provider and stops the step; tasks
  // still queued do nothing when they run.
  void stop();
  void setDataProvider(veld::IDataProvider* provider);
  void setLndsDataProvider(veld::IDataProvider* provider);

  // Posted to the profiler's thread; nothing without one.
  void recordFileIO(const FileIOEvent& event);
  void recordNetIO(const NetIOEvent& event);
  void recordIncreaseCleanCnt(uint32_t clearCount, uint32_t recycleCount, uint64_t costMicros);
  void recordDataAccess(int32_t dataType, uint64_t tileKey);
  void removeDataAccess(int32_t dataType, uint64_t tileKey);
  void clearDataTypeAccess(uint32_t dataType);
  void forceRecycleCache();
  // The upload check, 120000 ms later.
  void checkAndUpload();

  // Called on the caller's thread.
  void recordDoGcRecyleTime();
  void setCloudConfigFlag();
  void getLastUploadTime(int64_t& outMillis);
  void getCacheHitInfo(std::map<uint32_t, CacheHitInfo>& out);
  // MiB.
  int64_t getActualDiskCost();
  int64_t getTotalDiskCost();
  int64_t getTotalTrafficCost();

  // ITimerCallback: the periodic step.
  void OnTimer() override;

  // The work of the posted entry points and of the timer, on the
  // profiler's thread (public so that the data engine's tests can drive
  // them without a thread).
  void recordFileIOInner(const FileIOEvent& event);
  void recordNetIOInner(const NetIOEvent& event);
  void recordIncreaseCleanCntInner(uint32_t clearCount, uint32_t recycleCount, uint64_t costMicros);
  void checkAndUploadInner();
  void saveFileStatus(bool afterGc);
  void recycleCache(bool force);
  // The parts of the recycle step.
  bool checkIsCanRecycle();
  void setStartRecycle();
  bool isOverRenderThreshold();
  void doCacheClean();

  // Called by the render cache container at the start of a weighted garbage
  // collection: recomputes the clean-up table from its folders (folder type
  // -> files) for `threshold` bytes. `useCloud`: whether the cloud weights
  // are valid. Any thread.
  void updateCacheDataTypeCleanupInfo(uint32_t unused, uint32_t threshold,
                                      const std::map<int32_t, std::vector<data_engine::RenderSubFloderInfo>>& folders,
                                      bool& useCloud);
  // The clean ratio (percent) of the data type's owner in cloud mode;
  // `ratio` is left alone otherwise. Any thread.
  void getRatioGC(int32_t dataType, int32_t& ratio);
  veld::mapdata::CleanupTable cleanupTable();
  DataModelGlobalInfo globalInfo();

  // The data type of a single-type render cache folder (0 for others).
  static int32_t getFolderDataType(int32_t folderType);
  // Keeps the file statistics of a finished period (uploaded at
  // `uploadTime`, wall seconds) for the clean-up weights.
  void trySaveUserDataForWeightCalculation(const std::string& fileIO, uint32_t uploadTime);
  // Stores one day's file statistics in the daily history (`day`: wall
  // seconds / 86400, before today and at most 7 days back).
  void saveDailyFileIOData(const std::string& fileIO, uint32_t day);
  // The decayed read frequency of every owner data type over the current
  // statistics and, for `days` > 1, the history of the last `days` days
  // (1..30). Any thread.
  void getRecordLocalIO(int32_t days, veld::mapdata::UserFrequencyTable& out);

  // Read-only views for the data engine's diagnostics and tests.
  FileIOTable fileIOTable();
  NetIOTable netIOTable() const { return netIO_; }
  AfterGCNetIOTable afterGcNetIOTable() const { return afterGcNetIO_; }
  RecycleRecord recycleRecord() const { return recycle_; }
  int32_t runningTime() const { return runningTime_; }
  int32_t gcTickCount() const { return gcTickCount_; }
  int32_t recycleTickCount() const { return recycleTickCount_; }
  std::map<int32_t, std::map<uint64_t, int32_t>> accessCounts() const { return accessCounts_.counts(); }
  bool cloudMode();

  // The request type of a network request's category and sub-type.
  static uint32_t mapRequestType(uint8_t category, uint32_t subType);

 private:
  void loadPersistedData();
  void savePersistedData();
  void flushDataAccess();
  void readCloudWeights();
  void ensureFolderInfo();
  void collectFileStatus(FileStatusTable& table);
  void collectUselessInfoAndMergeUpload(std::string& out);
  void beginMeasurement();
  void resetCleanupInfo();
  // Under lock_: each cleanup entry's share of `limit` bytes, from the user
  // frequencies and the cloud weights.
  void weighCleanup(int64_t limit);

  DataProfilerControlMethods control_;
  ProfilerClock clock_;

  // Guards the file-IO table, the user-frequency table, the cloud flag and
  // weights (and is recursive).
  qtk::Mutex lock_;
  bool persistedLoaded_ = false;
  FileIOTable fileIO_;
  NetIOTable netIO_;
  RecycleRecord recycle_;
  AfterGCNetIOTable afterGcNetIO_;
  int32_t gcTickCount_ = 0;
  uint64_t gcStartTime_ = 0;
  bool gcExecuted_ = false;
  TileAccessCounts accessCounts_;
  ProfilerFolders folders_;
  bool cloudConfigFlag_ = false;
  int32_t recycleTickCount_ = 0;
  int32_t runningTime_ = 0;
  int64_t trafficSinceMeasurement_ = 0;
  int64_t trafficBeforeUpload_ = 0;
  float cloudAlpha_ = 0;
  float cloudBeta_ = 0;
  float cloudGamma_ = 0;
  bool cloudWeightsValid_ = false;
  int32_t lossTickCount_ = 0;
  int64_t measurementStart_ = 0;
  int64_t measurementEnd_ = 0;
  int64_t storageMax_ = 0;
  // Guarded by lock_ (with the tables and the measurement record below).
  veld::mapdata::UserFrequencyTable userFrequency_;
  veld::mapdata::CleanupTable cleanup_;
  veld::mapdata::UserDataWeightCalculator userWeightCalculator_;
  veld::mapdata::DataTypeWeightCalculator weightCalculator_;
  veld::mapdata::DataTypeCleanupCalculator cleanupCalculator_;
  veld::mapdata::LossCalculator lossCalculator_;
  DataModelGlobalInfo globalInfo_;
  // Wall-clock milliseconds of the last started recycle; 0 = none.
  int64_t recycleStartMs_ = 0;
  DailyFileIOSlots dailySlots_;

  std::shared_ptr<ProfilerTaskGate> gate_;
  std::unique_ptr<CollectTimer> collectTimer_;
};

// The process-wide profiler (not owned); null when none is installed.
void setDataProfiler(DataProfiler* profiler);
DataProfiler* getDataProfiler();

}  // namespace data_profiler
