/*
 * Gathers file and network IO counts, keeps them in a profile store, starts cache recycling at
 * intervals and uploads the totals. Callers' events are copied into steps posted through gate_;
 * the recording steps load the stored records first and then change the tables in memory. An
 * effective OnTimer call writes the tables back, and the upload check reads the stored texts
 * again, merges them and clears the counters that start afresh. lock_ covers fileIO_ and the cloud
 * settings, which are also read by methods that callers run directly.
 */
#include "map_data/profile/data_profiler.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "map_data/base/data_log.h"
#include "map_data/profile/profile_data_types.h"
#include "map_data/profile/profiler_task_gate.h"
#include "qtk/file.h"

namespace data_profiler {

namespace {

constexpr const char* kTagCache = "cache";
constexpr const char* kTagDataModel = "data.model";

constexpr int64_t kMillisPerSecond = 1000;
constexpr int32_t kMiBShift = 20;
// Float sums such as 0.5 + 0.2 + 0.3 may miss 1 by a rounding step, about 1e-7 at that size, so
// the weights are not compared for equality.
constexpr float kWeightSumTolerance = 1e-6f;
constexpr int32_t kType8 = 8;
// Divisor from microseconds to milliseconds.
constexpr int32_t kMillisPerMicro = 1000;

// Request categories that are their own request type, and the category
// whose request type comes from its sub-type.
constexpr uint8_t kSelfTypedCategories[] = {33, 34, 35, 38};
constexpr uint8_t kSubTypedCategory = 36;
// Indexed by sub-type. Several sub-types can share one request type, as 5 and 14 both give 1005,
// and an entry of 0 puts the request in the common record 0.
constexpr uint32_t kSubTypeRequestTypes[] = {1000, 1001, 1002, 1003, 0,    1005, 1006, 0,    0,    0,    1010,
                                             1010, 1010, 1006, 1005, 1016, 1016, 1017, 1018, 1019, 1020, 0,
                                             1022, 1023, 1025, 1025, 1027, 1027, 1028, 1028, 1030, 1030};

// Not owned: the pointer is just published here, and the profiler's own stop does not clear it.
// Whoever sets it has to replace it before the profiler ends.
std::atomic<DataProfiler*> gProfiler{nullptr};

std::string NumberText(int64_t value) {
  char text[24];
  snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
  return text;
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int32_t ClampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

// ---- construction and lifecycle ---------------------------------------------

DataProfiler::DataProfiler(DataProfilerControlMethods control, IProfilerHost* host, WallClock clock)
    : MonitorDataStore(host),
      control_(std::move(control)),
      clock_(std::move(clock)),
      folders_(host),
      userWeightCalculator_(
          [this](int32_t days, veld::mapdata::UserFrequencyTable& out) { getRecordLocalIO(days, out); }),
      dailySlots_(this),
      gate_(std::make_shared<ProfilerTaskGate>()) {
  DBL_LOG(data_engine::kDataLogInfo, kTagCache, "mRecycleOntimerCnt=%d, mGcOntimerMaxCnt=%d", kRecycleTickLimit,
          kGcTickLimit);
  resetCleanupInfo();
}

DataProfiler::~DataProfiler() { stop(); }

// The owner is set before the thread, so a step that can be posted finds its profiler. The two
// gate locks are taken one after the other, never nested. A null thread changes nothing, and a
// repeated start replaces the timer, whose destructor stops the old one.
void DataProfiler::start(orvo_app::ITaskTarget* thread) {
  if (thread == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> running(gate_->runMutex);
    gate_->owner = this;
  }
  {
    std::lock_guard<std::mutex> hold(gate_->postMutex);
    gate_->thread = thread;
  }
  collectTimer_ = std::make_unique<CollectTimer>(thread);
  collectTimer_->start(this, kProfilerTickMs, kCollectTimerKind, kCollectTimerProfilerId);
  ProfilerTaskGate::post(
      gate_, [](DataProfiler* self) { self->saveFileStatus(false); }, kDailyFileStatusDelayMs);
}

// The order matters: clearing the thread comes first, then the ticks end, and then the owner is
// cleared under runMutex. The provider is dropped last, when no tick can still be using it. A
// second call finds no timer and does no harm, which the destructor relies on.
void DataProfiler::stop() {
  {
    std::lock_guard<std::mutex> hold(gate_->postMutex);
    gate_->thread = nullptr;
  }
  // No step runs after this (one running on the thread ends first).
  if (collectTimer_ != nullptr) collectTimer_->stop();
  {
    std::lock_guard<std::recursive_mutex> running(gate_->runMutex);
    gate_->owner = nullptr;
  }
  dataProvider_.store(nullptr);
  collectTimer_.reset();
}

// OnTimer does nothing until both providers are set, while saveFileStatus needs just this one.
void DataProfiler::setDataProvider(veld::IDataProvider* provider) { dataProvider_.store(provider); }

void DataProfiler::setLndsDataProvider(veld::IDataProvider* provider) { lndsDataProvider_.store(provider); }

// ---- posted entry points ----------------------------------------------------

void DataProfiler::recordFileIO(const FileIOEvent& event) {
  // The event is captured by value, because the step runs later, when the caller's reference may
  // have ended.
  ProfilerTaskGate::post(
      gate_, [event](DataProfiler* self) { self->recordFileIOInner(event); }, 0);
}

void DataProfiler::recordNetIO(const NetIOEvent& event) {
  ProfilerTaskGate::post(
      gate_, [event](DataProfiler* self) { self->recordNetIOInner(event); }, 0);
}

void DataProfiler::recordIncreaseCleanCnt(uint32_t clearCount, uint32_t recycleCount, uint64_t costMicros) {
  ProfilerTaskGate::post(
      gate_, [=](DataProfiler* self) { self->recordIncreaseCleanCntInner(clearCount, recycleCount, costMicros); }, 0);
}

void DataProfiler::recordDataAccess(int32_t dataType, uint64_t tileKey) {
  ProfilerTaskGate::post(
      gate_,
      [=](DataProfiler* self) {
        // The type filter runs inside the step, so accessCounts_ is touched there and not on the
        // caller's thread.
        if (isAccessCountedType(dataType)) self->accessCounts_.increment(dataType, tileKey);
      },
      0);
}

void DataProfiler::removeDataAccess(int32_t dataType, uint64_t tileKey) {
  ProfilerTaskGate::post(
      gate_, [=](DataProfiler* self) { self->accessCounts_.remove(dataType, tileKey); }, 0);
}

void DataProfiler::clearDataTypeAccess(uint32_t dataType) {
  ProfilerTaskGate::post(
      gate_, [=](DataProfiler* self) { self->accessCounts_.clearType(static_cast<int32_t>(dataType)); }, 0);
}

void DataProfiler::forceRecycleCache() {
  // Passes true where the timer passes false, and leaves the timer's recycle tick count as it is.
  ProfilerTaskGate::post(
      gate_, [](DataProfiler* self) { self->recycleCache(true); }, 0);
}

void DataProfiler::checkAndUpload() {
  ProfilerTaskGate::post(
      gate_, [](DataProfiler* self) { self->checkAndUploadInner(); }, kUploadCheckDelayMs);
}

// ---- direct operations ------------------------------------------------------

void DataProfiler::recordDoGcRecyleTime() {
  // Start of the window in which recordNetIOInner counts traffic as following a collection; 0
  // means no collection has been started yet.
  gcStartTime_ = static_cast<uint64_t>(clock_.micros());
  // Called before lock_ is taken here, since it takes lock_ itself.
  readCloudWeights();
  qtk::AutoLock hold(lock_);
  DBL_LOG(data_engine::kDataLogInfo, kTagDataModel, "mUseCloudParam=%d,param[%f,%f,%f]", cloudWeightsValid_ ? 1 : 0,
          cloudAlpha_, cloudBeta_, cloudGamma_);
}

void DataProfiler::setCloudConfigFlag() {
  qtk::AutoLock hold(lock_);
  cloudConfigFlag_ = true;
}

bool DataProfiler::cloudMode() {
  qtk::AutoLock hold(lock_);
  // Both are needed: the flag alone is not enough when the weights do not sum to 1, and OnTimer
  // then keeps to its tick count.
  return cloudConfigFlag_ && cloudWeightsValid_;
}

void DataProfiler::getLastUploadTime(int64_t& outMillis) {
  // Stays 0 when there is no upload record or it cannot be read.
  outMillis = 0;
  std::string text;
  UploadRecord record;
  if (read(kProfileKeyUpload, text) && readUploadRecord(text, record)) {
    // Widened before the multiplication, as milliseconds since 1970 do not fit 32 bits.
    outMillis = static_cast<int64_t>(record.lastUploadTime) * kMillisPerSecond;
  }
}

void DataProfiler::getCacheHitInfo(std::map<uint32_t, CacheHitInfo>& out) {
  qtk::AutoLock hold(lock_);
  for (const auto& entry : fileIO_) {
    const FileIORecord& record = entry.second;
    CacheHitInfo info;
    info.dataType = record.dataType;
    // Avoids dividing by zero; without reads or without hits the rate keeps its default. The cast
    // drops the fraction, so rates are rounded down.
    if (record.totalReadCnt != 0 && record.hitReadCnt != 0) {
      info.hitRate = static_cast<uint32_t>(static_cast<float>(record.hitReadCnt) /
                                           static_cast<float>(record.totalReadCnt) * kPercentScale);
    }
    info.hitReadCnt = record.hitReadCnt;
    info.lastAccessTime = record.lastAccessTime;
    // emplace keeps an entry the caller's map already has for this type, so pass an empty map to
    // get current figures throughout.
    out.emplace(entry.first, info);
  }
}

FileIOTable DataProfiler::fileIOTable() {
  qtk::AutoLock hold(lock_);
  // Returns a copy made under the lock, so the caller can walk it while recording goes on.
  return fileIO_;
}

void DataProfiler::readCloudWeights() {
  float alpha = 0;
  float beta = 0;
  float gamma = 0;
  // The host is asked before lock_ is taken, so its code does not run under the lock. Without a
  // host the weights stay 0, their sum is not 1, and cloud mode is off.
  if (host_ != nullptr) host_->cloudWeights(alpha, beta, gamma);
  qtk::AutoLock hold(lock_);
  cloudAlpha_ = alpha;
  cloudBeta_ = beta;
  cloudGamma_ = gamma;
  // Weights 0.5, 0.2 and 0.3 are accepted; 0.5, 0.3 and 0.3 sum to 1.1 and are not.
  cloudWeightsValid_ = std::fabs(alpha + beta + gamma - 1.0f) < kWeightSumTolerance;
}

// ---- persisted records ------------------------------------------------------

void DataProfiler::loadPersistedData() {
  // Loads once. Recording steps call this before they count, so new events add to the stored
  // totals and a later load cannot overwrite them.
  if (persistedLoaded_) return;
  std::string text;
  if (read(kProfileKeyRecycle, text)) readRecycleRecord(text, recycle_);
  if (read(kProfileKeyFileIO, text)) {
    // fileIO_ needs the lock because getCacheHitInfo and fileIOTable read it without a posted
    // step.
    qtk::AutoLock hold(lock_);
    readFileIORecord(text, fileIO_);
  }
  if (read(kProfileKeyNetIO, text)) readNetIORecord(text, netIO_);
  if (read(kProfileKeyAfterGCNetIO, text)) readAfterGCNetIORecord(text, afterGcNetIO_);
  // An empty text is how a cleared value is stored, so it leaves the member as it is.
  if (read(kProfileKeyGcTickCount, text) && !text.empty()) gcTickCount_ = atoi(text.c_str());
  if (read(kProfileKeyRunningTime, text) && !text.empty()) runningTime_ = atoi(text.c_str());
  if (read(kProfileKeyStorageMax, text) && !text.empty()) storageMax_ = atoll(text.c_str());
  persistedLoaded_ = true;
}

void DataProfiler::savePersistedData() {
  // Call loadPersistedData first, as both callers do; otherwise empty tables would replace the
  // stored ones. The recycle totals and the tick count are not written here, but where they
  // change.
  std::string text;
  {
    // The lock covers just the conversion to text; the store write below runs without it.
    qtk::AutoLock hold(lock_);
    writeFileIORecord(fileIO_, text);
  }
  write(kProfileKeyFileIO, text);
  writeNetIORecord(netIO_, text);
  write(kProfileKeyNetIO, text);
  writeAfterGCNetIORecord(afterGcNetIO_, text);
  write(kProfileKeyAfterGCNetIO, text);
  write(kProfileKeyRunningTime, NumberText(runningTime_));
  storageMax_ = host_ != nullptr ? host_->storageMaxSize() : 0;
  write(kProfileKeyStorageMax, NumberText(storageMax_));
  flushDataAccess();
}

// ---- access counts ----------------------------------------------------------

void DataProfiler::flushDataAccess() { accessCounts_.flush(control_); }

// ---- recording --------------------------------------------------------------

void DataProfiler::recordFileIOInner(const FileIOEvent& event) {
  // The per-type tables cover 0..123 only; other types are not recorded.
  if (!isProfileDataType(event.dataType)) {
    DBL_LOG(data_engine::kDataLogWarning, kTagDataModel, "dataType=%u out of range, ignored", event.dataType);
    return;
  }
  loadPersistedData();
  const int32_t dataType = static_cast<int32_t>(event.dataType);
  // A removal lowers the tile's access count. A read raises it only when it hit the cache and its
  // type is one of the counted ones.
  if (event.operation == kFileIOOperationRemove) {
    accessCounts_.decrement(dataType, event.tileKey);
  } else if (event.operation == kFileIOOperationRead && event.isHit && isAccessCountedType(dataType)) {
    accessCounts_.increment(dataType, event.tileKey);
  }

  qtk::AutoLock hold(lock_);
  const uint32_t now = clock_.seconds();
  // Reads are weighted by type and writes count 1. With a ratio of 2, three reads of which two hit
  // give a total of 6 and 4 hits, so the hit rate is still two thirds.
  const uint32_t ratio = static_cast<uint32_t>(frequencyRatio(dataType));
  auto found = fileIO_.find(event.dataType);
  if (found == fileIO_.end()) {
    FileIORecord record;
    record.dataType = event.dataType;
    if (event.isRead) {
      record.totalReadCnt = ratio;
      // The cost of a missed read is not added, so readCostTime covers hits alone.
      if (event.isHit) {
        record.hitReadCnt = ratio;
        record.readCostTime = event.cost;
      }
    } else {
      record.totalWriteCnt = 1;
      record.writeCostTime = event.cost;
    }
    record.lastAccessTime = now;
    fileIO_.emplace(event.dataType, record);
    return;
  }
  FileIORecord& record = found->second;
  // Here isRead decides, not the operation tested above: an event without it goes to the write
  // counters.
  if (event.isRead) {
    record.totalReadCnt += ratio;
    if (event.isHit) {
      record.hitReadCnt += ratio;
      record.readCostTime += event.cost;
    }
  } else {
    record.totalWriteCnt += 1;
    record.writeCostTime += event.cost;
  }
  record.lastAccessTime = now;
}

// Gives the key of the network tables. Category 33 maps to 33, and category 36 with sub-type 13 to
// 1006. A sub-type past the table's end, or a category not handled here, gives 0.
uint32_t DataProfiler::mapRequestType(uint8_t category, uint32_t subType) {
  for (uint8_t self : kSelfTypedCategories) {
    if (self == category) return category;
  }
  if (category == kSubTypedCategory && subType < std::size(kSubTypeRequestTypes)) {
    return kSubTypeRequestTypes[subType];
  }
  return 0;
}

void DataProfiler::recordNetIOInner(const NetIOEvent& event) {
  loadPersistedData();
  const uint32_t requestType = mapRequestType(event.category, event.subType);

  auto net = netIO_.find(requestType);
  if (net == netIO_.end()) {
    NetIORecord record;
    record.reqType = requestType;
    // Being issued, succeeding and failing are counted from separate events, so one event raises
    // at most one of the three. Another status raises none, but its flow is still added.
    record.totalReqCnt = event.status == kNetIOStatusIssued ? 1 : 0;
    record.totalReqSucceedCnt = event.status == kNetIOStatusSucceeded ? 1 : 0;
    record.totalReqFailedCnt = event.status == kNetIOStatusFailed ? 1 : 0;
    record.totalReqFlowSize = event.flow;
    record.startTime = event.startTime;
    netIO_.emplace(requestType, record);
  } else {
    NetIORecord& record = net->second;
    if (event.status == kNetIOStatusFailed) {
      ++record.totalReqFailedCnt;
    } else if (event.status == kNetIOStatusSucceeded) {
      ++record.totalReqSucceedCnt;
    } else if (event.status == kNetIOStatusIssued) {
      ++record.totalReqCnt;
    }
    if (event.flow != 0) record.totalReqFlowSize += event.flow;
    // Set from the second event of a request type onwards; the first one sets startTime.
    record.endTime = event.endTime;
  }

  const int64_t now = clock_.micros();
  // True while the start lies within the window, or while the tick count has not passed the limit.
  // Either is enough, so traffic goes on counting after the window if few ticks have run.
  auto recentSince = [this, now](uint64_t start) {
    return now - static_cast<int64_t>(start) <= kAfterGcWindowMicros || gcTickCount_ <= kGcTickLimit;
  };
  auto afterGc = afterGcNetIO_.find(requestType);
  if (afterGc == afterGcNetIO_.end()) {
    AfterGCNetIORecord record;
    record.reqType = requestType;
    record.isExceteGc = gcExecuted_;
    // Without a known collection start the record keeps its default flow, and the start is filled
    // in by a later event.
    if (gcStartTime_ != 0) {
      record.gcStartTime = gcStartTime_;
      record.totalReqFlowSize = recentSince(gcStartTime_) ? event.flow : 0;
    }
    afterGcNetIO_.emplace(requestType, record);
  } else {
    AfterGCNetIORecord& record = afterGc->second;
    record.isExceteGc = gcExecuted_;
    // A record keeps the start it first took, even if a newer collection has begun, until
    // afterGcNetIO_ is cleared.
    if (record.gcStartTime != 0) {
      if (recentSince(record.gcStartTime)) record.totalReqFlowSize += event.flow;
    } else if (gcStartTime_ != 0) {
      if (recentSince(gcStartTime_)) record.totalReqFlowSize += event.flow;
      record.gcStartTime = gcStartTime_;
    }
  }

  // Added for each event, whatever the after-collection window says.
  trafficSinceMeasurement_ += static_cast<int64_t>(event.flow);
}

void DataProfiler::beginMeasurement() {
  // A start of 0 stands for no measurement, so OnTimer tries again on its next tick when the size
  // reads 0.
  measurementStart_ = getActualDiskCost();
  measurementEnd_ = 0;
  DBL_LOG(data_engine::kDataLogInfo, kTagDataModel, "mLossOntimerCnt=%d, mStartCanGcDirTotalSize=%lld", lossTickCount_,
          static_cast<long long>(measurementStart_));
}

void DataProfiler::recordIncreaseCleanCntInner(uint32_t clearCount, uint32_t recycleCount, uint64_t costMicros) {
  loadPersistedData();
  // A run that recycled something opens a new after-collection period. Stored text and memory are
  // both emptied, so that neither carries old traffic into it. A run that only cleared leaves the
  // period alone.
  if (recycleCount != 0) {
    gcExecuted_ = true;
    write(kProfileKeyAfterGCNetIO, std::string());
    write(kProfileKeyGcTickCount, std::string());
    afterGcNetIO_.clear();
    // A measurement already under way keeps its starting size.
    if (measurementStart_ == 0) beginMeasurement();
    gcTickCount_ = 0;
  }
  recycle_.totalClearCacheCnt += clearCount;
  recycle_.totalRecycleCacheCnt += recycleCount;
  // Whole milliseconds per call: 2500 microseconds add 2, and 999 add 0.
  recycle_.totalGcCacheTimeCost += costMicros / kMillisPerMicro;
  std::string text;
  writeRecycleRecord(recycle_, text);
  write(kProfileKeyRecycle, text);
  // Passing true skips the interval check, so the folders are measured after each reported run.
  saveFileStatus(true);
}

// ---- the periodic step ------------------------------------------------------

void DataProfiler::OnTimer() {
  // Ticks without both providers are not counted at all, so neither running time nor the tick
  // counts advance.
  if (dataProvider_.load() == nullptr || lndsDataProvider_.load() == nullptr) return;
  loadPersistedData();
  // Raised before the save, so the stored running time includes this tick.
  runningTime_ += kMinutesPerTick;
  savePersistedData();

  ++gcTickCount_;
  write(kProfileKeyGcTickCount, NumberText(gcTickCount_));

  ++recycleTickCount_;
  if (cloudMode()) {
    DBL_LOG(data_engine::kDataLogInfo, kTagCache, "mAppRunningTime=%d", runningTime_);
    // Cloud mode goes by running time, which is stored and returns to 0 after an upload. The local
    // mode below goes by a tick count held in memory, which starts again with each profiler.
    if (runningTime_ % kCloudRecycleMinutes == 0) {
      recycleCache(false);
      recycleTickCount_ = 0;
    }
  } else {
    DBL_LOG(data_engine::kDataLogInfo, kTagCache, "mRecycleOntimerCnt=%d", recycleTickCount_);
    if (recycleTickCount_ >= kRecycleTickLimit) {
      recycleCache(false);
      recycleTickCount_ = 0;
    }
  }

  ++lossTickCount_;
  if (measurementStart_ == 0) beginMeasurement();
}

// ---- folders, disk and traffic ----------------------------------------------

void DataProfiler::ensureFolderInfo() { folders_.ensure(); }

int64_t DataProfiler::getActualDiskCost() { return folders_.mebibytes(dataProvider_.load(), true, false); }

int64_t DataProfiler::getTotalDiskCost() { return folders_.mebibytes(dataProvider_.load(), false, true); }

int64_t DataProfiler::getTotalTrafficCost() {
  int64_t flow = 0;
  // Bytes are summed before the shift, so small flows are not each rounded to 0: two flows of
  // 600000 bytes give 1 MiB together. The flow remembered at the last upload is added, because
  // netIO_ is emptied then.
  for (const auto& entry : netIO_) flow += static_cast<int64_t>(entry.second.totalReqFlowSize);
  DBL_LOG(data_engine::kDataLogInfo, kTagDataModel, "mBeforeUploadAllTrafficCost=%lld,totalReqFlowSize=%lld",
          static_cast<long long>(trafficBeforeUpload_), static_cast<long long>(flow));
  return (trafficBeforeUpload_ + flow) >> kMiBShift;
}

// ---- file status and useless rows -------------------------------------------

void DataProfiler::collectFileStatus(FileStatusTable& table) {
  ensureFolderInfo();
  veld::IDataProvider* provider = dataProvider_.load();
  if (provider == nullptr || host_ == nullptr) return;
  const std::string root = host_->renderCacheRoot(provider);
  if (!root.empty()) {
    for (const auto& entry : listProfilerDirectory(root)) {
      if (!entry.second) continue;
      const ProfilerFolderInfo* folder = folders_.find(entry.first);
      // Folders without an entry are gathered under type 0. Several folders can share a type, so
      // sizes and numbers are added up.
      const uint32_t type = folder != nullptr ? folder->fileIOType : 0;
      const std::string path = root + "/" + entry.first;
      FileStatusEntry& status = table[type];
      status.cacheDataType = type;
      status.cacheFileSize += static_cast<uint64_t>(qtk::DirectorySize(path.c_str()));
      // Counts the direct entries, subdirectories included.
      status.cacheFileNum += static_cast<uint32_t>(listProfilerDirectory(path).size());
    }
  }
  const std::string type8 = host_->storeFilePath(provider, kType8);
  // This type is measured from a single store file, unless a folder has already supplied its
  // entry. When the file is absent the entry is still added, with its default counts.
  if (table.find(kType8) == table.end()) {
    FileStatusEntry status;
    status.cacheDataType = kType8;
    if (!type8.empty() && qtk::PathExists(type8.c_str())) {
      status.cacheFileNum = 1;
      status.cacheFileSize = static_cast<uint64_t>(qtk::FileSize(type8.c_str()));
    }
    table.emplace(kType8, status);
  }
}

void DataProfiler::saveFileStatus(bool afterGc) {
  if (dataProvider_.load() == nullptr) return;
  std::string text;
  UploadRecord uploadRecord;
  const bool haveUpload = read(kProfileKeyUpload, text) && readUploadRecord(text, uploadRecord);
  const uint32_t now = clock_.seconds();
  // The first comparison guards the unsigned subtraction: if the clock has gone back, the status
  // is saved anew instead of the difference wrapping.
  if (!afterGc && haveUpload && now >= uploadRecord.lastFileStatFlushTime &&
      now - uploadRecord.lastFileStatFlushTime < kUploadIntervalSeconds) {
    return;
  }
  FileStatusTable table;
  collectFileStatus(table);
  writeFileStatusRecord(table, afterGc, text);
  write(afterGc ? kProfileKeyAfterGCFileStatus : kProfileKeyFileStatus, text);
  if (!afterGc) {
    // The record was read above, so writing it back keeps its upload time and counts. The
    // after-collection path leaves it untouched and uses its own key.
    uploadRecord.lastFileStatFlushTime = now;
    writeUploadRecord(uploadRecord, text);
    write(kProfileKeyUpload, text);
  }
}

void DataProfiler::collectUselessInfoAndMergeUpload(std::string& out) {
  // Cleared first, so each early return hands back an empty text, which the upload check leaves
  // out.
  out.clear();
  veld::IDataProvider* provider = dataProvider_.load();
  veld::IDataProvider* lnds = lndsDataProvider_.load();
  if (provider == nullptr || lnds == nullptr || host_ == nullptr) return;
  ensureFolderInfo();
  const std::string root = host_->renderCacheRoot(provider);
  if (root.empty()) {
    DBL_LOG(data_engine::kDataLogInfo, kTagCache, "leave");
    return;
  }
  DBL_LOG(data_engine::kDataLogInfo, kTagCache, "before collectUselessInfo ");
  UselessResults results;
  for (const auto& entry : listProfilerDirectory(root)) {
    const ProfilerFolderInfo* folder = folders_.find(entry.first);
    // Skips folders that are unknown, not open to garbage collection, or not directories.
    if (folder == nullptr || !folder->gcEnabled || !entry.second) continue;
    const std::string folderPath = root + "/" + entry.first;
    for (const auto& file : listProfilerDirectory(folderPath)) {
      if (file.second) continue;
      const std::string path = folderPath + "/" + file.first;
      DBL_LOG(data_engine::kDataLogInfo, kTagCache, "folderType=%d,filePath=%s", folder->folderType, path.c_str());
      // The marker in the path decides which provider the rows are collected with.
      veld::IDataProvider* owner = path.find(kLndsPathMarker) != std::string::npos ? lnds : provider;
      host_->collectUselessRows(owner, folder->folderType, path, file.first, results);
    }
  }
  UselessInfoTable table;
  for (const auto& entry : results) {
    UselessInfo& info = table[static_cast<int32_t>(entry.first)];
    info.folderType = static_cast<int32_t>(entry.first);
    // The counts of all entries of one folder type are summed into one row.
    for (const UselessCount& count : entry.second) {
      info.uselessCnt += static_cast<uint32_t>(count.uselessCount);
      info.totalCnt += static_cast<uint32_t>(count.totalCount);
    }
  }
  writeUselessInfoRecord(table, out);
  DBL_LOG(data_engine::kDataLogInfo, kTagCache, "after collectUselessInfo: %s", out.c_str());
}

// ---- the upload check -------------------------------------------------------

void DataProfiler::checkAndUploadInner() {
  readCloudWeights();
  {
    qtk::AutoLock hold(lock_);
    DBL_LOG(data_engine::kDataLogInfo, kTagDataModel, "mUseCloudParam=%d,param[%f,%f,%f]", cloudWeightsValid_ ? 1 : 0,
            cloudAlpha_, cloudBeta_, cloudGamma_);
  }
  loadPersistedData();
  // Brings the store up to date, because the parts below are read from it and not from memory.
  savePersistedData();

  std::string text;
  UploadRecord uploadRecord;
  const bool haveUpload = read(kProfileKeyUpload, text) && readUploadRecord(text, uploadRecord);
  const bool due = !haveUpload || clock_.seconds() - uploadRecord.lastUploadTime >= kUploadIntervalSeconds;

  std::vector<std::string> parts;
  auto collect = [this, due, &parts](uint32_t key) {
    std::string part;
    read(key, part);
    // When no upload is due, nothing is added, so the empty list ends the check further down.
    if (due && !part.empty()) parts.push_back(part);
  };
  collect(kProfileKeyNetIO);
  collect(kProfileKeyRecycle);
  collect(kProfileKeyFileStatus);
  collect(kProfileKeyAfterGCFileStatus);
  std::string fileIO;
  read(kProfileKeyFileIO, fileIO);
  if (due && !fileIO.empty()) {
    // Takes the stored text as it is; only the uploaded part is normalised.
    trySaveUserDataForWeightCalculation(fileIO, uploadRecord.lastUploadTime);
    parts.push_back(normalizeFileIO(fileIO));
  }
  collect(kProfileKeyAfterGCNetIO);
  // Left out until a first upload has been recorded.
  if (uploadRecord.lastUploadTime != 0) {
    std::string useless;
    collectUselessInfoAndMergeUpload(useless);
    if (due && !useless.empty()) parts.push_back(useless);
  }
  // Tested before the flag, running time and storage size are added, so these three alone never
  // cause an upload.
  if (parts.empty()) return;

  bool flag = false;
  {
    qtk::AutoLock hold(lock_);
    flag = cloudConfigFlag_;
  }
  std::string part;
  writeCloudConfigFlagRecord(flag, part);
  parts.push_back(part);
  writeIntRecord("RunningTime", runningTime_, part);
  parts.push_back(part);
  storageMax_ = host_ != nullptr ? host_->storageMaxSize() : 0;
  // The size is 64-bit but goes out as a 32-bit record, so larger values are sent as the maximum.
  writeIntRecord("StorageMaxSize", ClampToInt32(storageMax_), part);
  parts.push_back(part);
  // On failure nothing has been cleared or marked, so the counts are kept for a later check.
  if (!upload(mergeUploadParts(parts))) return;

  ++uploadRecord.totalUploadCnt;
  uploadRecord.filoIOUploadCnt = 0;
  // Each counter below is cleared in the store and in memory. Clearing just the store would let
  // the next save write the uploaded counts back. The recycle totals are not reset and run on
  // across uploads.
  write(kProfileKeyFileIO, std::string());
  {
    qtk::AutoLock hold(lock_);
    int64_t flow = 0;
    for (const auto& entry : netIO_) flow += static_cast<int64_t>(entry.second.totalReqFlowSize);
    // Taken before netIO_ is cleared below, so getTotalTrafficCost can still include this flow.
    trafficBeforeUpload_ = flow;
    fileIO_.clear();
  }
  write(kProfileKeyNetIO, std::string());
  netIO_.clear();
  write(kProfileKeyRunningTime, std::string());
  runningTime_ = 0;
  write(kProfileKeyStorageMax, std::string());
  storageMax_ = 0;
  // An after-collection period still within the tick limit is kept, so its traffic goes on adding
  // up and is sent again with the next upload.
  if (gcTickCount_ > kGcTickLimit) {
    write(kProfileKeyAfterGCNetIO, std::string());
    write(kProfileKeyGcTickCount, std::string());
    afterGcNetIO_.clear();
    gcTickCount_ = 0;
  }
  // Starts the next interval; written last, once the uploaded counters have been reset.
  uploadRecord.lastUploadTime = clock_.seconds();
  writeUploadRecord(uploadRecord, text);
  write(kProfileKeyUpload, text);
}

// ---- the process-wide profiler ----------------------------------------------

void setDataProfiler(DataProfiler* profiler) { gProfiler.store(profiler); }

// Null until a profiler has been set, so callers have to check the result.
DataProfiler* getDataProfiler() { return gProfiler.load(); }

}  // namespace data_profiler
