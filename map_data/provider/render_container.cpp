/*
 * Runs cache clean and garbage-collection requests, and the calculations that only predict their
 * outcome, on a cache thread and answers through callbacks. A request passes through accept, which
 * claims the operation's record and builds the strategy info on the caller's thread; a self-owned
 * task then carries that info to the worker. Each operation's record goes from idle to queued to
 * running and back, which admits one request at a time and lets a cancellation take effect only
 * while it is queued. A collection removes invalid data first, then files chosen by age and use,
 * and shrinks the kept files only if the total is still above the expected size.
 */
#include "map_data/provider/render_container.h"

#include <stdint.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "map_data/base/data_log.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/provider/render_storage_config.h"
#include "map_data/provider/render_storage_tables.h"
#include "qtk/clock.h"
#include "qtk/file.h"
#include "qtk/path.h"

namespace data_engine {

namespace {

constexpr int64_t kMicrosPerMs = 1000;
// Folder kinds whose files are never deleted by age and use, only recycled.
constexpr int32_t kRecycleOnlyKinds[] = {2, 4, 10, 30, 31};
// The percentage handed to the configuration when the recyclable bytes
// cannot be told (a divisor that is not positive).
constexpr int32_t kRecycleRatioAll = 100;

const char* const kOpNames[kRenderOpCount] = {"clean", "calcClean", "GC", "calcGC"};

// By request kind (in the order of orvo_app::CacheRequestKind): the
// operation and the name its cancellation logs.
struct RenderRequestRow {
  int op;
  const char* cancelName;
};
constexpr RenderRequestRow kRequestRows[] = {
    {kRenderOpCalcClean, "cancelCalcClean"},
    {kRenderOpClean, "cancelClean"},
    {kRenderOpCalcGc, "cancelCalcGc"},
    {kRenderOpGc, "cancelGc"},
};
// This ties the row count to kGc being the last kind, but not the order: rows and enum values must
// be moved together, since RowOf indexes by the enum's number.
static_assert(static_cast<size_t>(orvo_app::CacheRequestKind::kGc) + 1 == std::size(kRequestRows),
              "one row per request kind");

const RenderRequestRow& RowOf(orvo_app::CacheRequestKind kind) { return kRequestRows[static_cast<size_t>(kind)]; }

bool IsRecycleOnly(int32_t kind) {
  return std::find(std::begin(kRecycleOnlyKinds), std::end(kRecycleOnlyKinds), kind) != std::end(kRecycleOnlyKinds);
}

// The two overloads let accept and the task template answer either callback type by the same call.
void AnswerCancelled(orvo_app::ICleanCallback* callback, int64_t start, int32_t from) {
  callback->onCancelled(start, from);
}
void AnswerCancelled(orvo_app::IGarbageCollectCallback* callback, int64_t start, int32_t from) {
  callback->onCancelled(start, from);
}

}  // namespace

// State that the container and its tasks hold jointly through a shared pointer. The configuration
// is a plain pointer, so it must outlive the last task as well as the container.
struct RenderContainerImp::Shared {
  struct Operation {
    std::mutex mutex;
    bool cancel = false;
    int32_t state = kRenderOpIdle;
  };

  Shared(RenderContainerCallbacks cb, RenderStorageConfigManager* cfg, Clock clock)
      : callbacks(std::move(cb)), config(cfg), now(std::move(clock)), strategy(cfg, now) {}

  // Under the operation's lock: true (and the state running) unless the
  // request was cancelled while queued.
  bool begin(int op) {
    std::lock_guard<std::mutex> lock(ops[op].mutex);
    // A refused request leaves the flag and the queued state as they are; the caller has to call
    // end in this case too, or the operation would turn away later requests.
    if (ops[op].cancel) {
      DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "onCancelled %s", kOpNames[op]);
      return false;
    }
    ops[op].state = kRenderOpRunning;
    return true;
  }
  void end(int op) {
    std::lock_guard<std::mutex> lock(ops[op].mutex);
    ops[op].cancel = false;
    ops[op].state = kRenderOpIdle;
  }

  void doCleanCache(const RenderStrategyInfo& info, bool valid, int64_t start, int32_t from,
                    orvo_app::ICleanCallback* callback);
  void doCalcCleanCacheSize(const RenderStrategyInfo& info, bool valid, int64_t start, int32_t from,
                            orvo_app::ICleanCallback* callback);
  void doGcCache(RenderStrategyInfo info, bool valid, int64_t start, int32_t from,
                 orvo_app::IGarbageCollectCallback* callback);
  void doCalcGcCacheSize(const RenderStrategyInfo& info, bool valid, int64_t start, int32_t from,
                         orvo_app::IGarbageCollectCallback* callback);

  int64_t doRecycle(const RenderStrategyInfo& info);
  int64_t recycleCacheByTimeAndUsecnt(const std::vector<RenderDataCacheConfig>& records, const RenderStrategyInfo& info,
                                      bool& stop, std::vector<RenderSubFloderInfo>& keepList);
  int64_t recycleCacheByArc(int64_t left, const RenderStrategyInfo& info,
                            const std::vector<RenderSubFloderInfo>& keepList);

  Operation ops[kRenderOpCount];
  RenderContainerCallbacks callbacks;
  RenderStorageConfigManager* config;
  Clock now;
  // Must stay declared after the clock: members are built in declaration order, and the
  // constructor hands this one the clock member, not the parameter that was moved from.
  RenderStorageStrategy strategy;
};

namespace {

// One request on the cache thread. Owns itself once posted: it is deleted
// after it ran or when the thread discards it, and answers in both cases.
template <typename Callback>
class RenderContainerTask : public orvo_app::IWorkHandler {
 public:
  using Shared = RenderContainerImp::Shared;
  RenderContainerTask(std::shared_ptr<Shared> shared, int op, int64_t start, int32_t from, RenderStrategyInfo info,
                      bool valid, Callback* callback)
      : shared_(std::move(shared)),
        op_(op),
        start_(start),
        from_(from),
        info_(std::move(info)),
        valid_(valid),
        callback_(callback) {}

  // The callback is answered before end frees the operation. A request of the same kind made from
  // inside that callback therefore still finds the operation taken and is answered as cancelled.
  void run(orvo_app::WorkItem*) override {
    if (shared_->begin(op_)) {
      work();
    } else {
      AnswerCancelled(callback_, start_, from_);
    }
    shared_->end(op_);
    delete this;  // self-owned one-shot task
  }
  void discard(orvo_app::WorkItem*) override {
    // Here the operation is freed before the answer, so a callback may successfully ask for the
    // same kind again. This path also serves accept when the task could not be posted.
    shared_->end(op_);
    AnswerCancelled(callback_, start_, from_);
    delete this;  // self-owned one-shot task
  }

 private:
  // Specialised per callback type, because the clean workers and the collection workers take
  // different callbacks. The operation number then picks between the real run and the calculation;
  // accept must be called with a matching pair of the two.
  void work();

  std::shared_ptr<Shared> shared_;
  const int op_;
  const int64_t start_;
  const int32_t from_;
  RenderStrategyInfo info_;
  const bool valid_;
  Callback* const callback_;
};

template <>
void RenderContainerTask<orvo_app::ICleanCallback>::work() {
  if (op_ == kRenderOpClean) {
    shared_->doCleanCache(info_, valid_, start_, from_, callback_);
  } else {
    shared_->doCalcCleanCacheSize(info_, valid_, start_, from_, callback_);
  }
}

template <>
void RenderContainerTask<orvo_app::IGarbageCollectCallback>::work() {
  if (op_ == kRenderOpGc) {
    // Moved because doGcCache takes its own copy and overwrites sizes in it; the task does not use
    // the info afterwards.
    shared_->doGcCache(std::move(info_), valid_, start_, from_, callback_);
  } else {
    shared_->doCalcGcCacheSize(info_, valid_, start_, from_, callback_);
  }
}

}  // namespace

// A null configuration falls back to the process-wide instance and an empty clock to wall time. A
// clock passed in must also count milliseconds, since the recycling step converts its value to
// seconds.
RenderContainerImp::RenderContainerImp(orvo_app::MessageThread* thread, RenderContainerCallbacks callbacks,
                                       RenderStorageConfigManager* config, Clock now)
    : thread_(thread),
      shared_(std::make_shared<Shared>(std::move(callbacks),
                                       config != nullptr ? config : &RenderStorageConfigManager::getInstance(),
                                       now ? std::move(now) : Clock([]() { return qtk::WallClockMillis(); }))) {}

// Does not wait for posted tasks or cancel them. Each holds its own reference to the shared state,
// so a queued one can still run and answer its callback after the container is gone; callbacks
// must live that long.
RenderContainerImp::~RenderContainerImp() = default;

// The reference points into the shared state, so it must not be kept beyond the container's life.
const RenderContainerCallbacks& RenderContainerImp::callbacks() const { return shared_->callbacks; }

std::vector<orvo_app::CacheItem> RenderContainerImp::getManagedCacheItems() {
  std::vector<orvo_app::CacheItem> items = shared_->strategy.getCacheItems();
  DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "cacheItems size:%d,strategy:%p", static_cast<int>(items.size()),
          static_cast<void*>(&shared_->strategy));
  return items;
}

void RenderContainerImp::setCacheItemInfo(const std::vector<orvo_app::CacheItem>& items) {
  DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "cacheItems size:%d,strategy:%p", static_cast<int>(items.size()),
          static_cast<void*>(&shared_->strategy));
  shared_->strategy.setCacheItems(items);
}

std::vector<std::string> RenderContainerImp::getCacheFolders() {
  std::vector<std::string> folders = shared_->strategy.getCacheFolders();
  DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "cacheFolders size:%d,strategy:%p", static_cast<int>(folders.size()),
          static_cast<void*>(&shared_->strategy));
  return folders;
}

template <typename Callback>
void RenderContainerImp::accept(int op, int64_t bizStartTime, int32_t bizFrom, orvo_app::FileNode* root,
                                orvo_app::FileNode* externalRoot, Callback* callback) {
  // One root is enough; the request is refused only when both are null. Without a callback there
  // is nobody to answer, so it is dropped with a log line. Neither case has claimed the operation
  // yet, so nothing needs to be freed.
  if ((root == nullptr && externalRoot == nullptr) || callback == nullptr) {
    DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "root:%p,externalRoot:%p,callback:%p,strategy:%p",
            static_cast<void*>(root), static_cast<void*>(externalRoot), static_cast<void*>(callback),
            static_cast<void*>(&shared_->strategy));
    if (callback != nullptr) AnswerCancelled(callback, bizStartTime, bizFrom);
    return;
  }
  Shared::Operation& record = shared_->ops[op];
  bool canTrigger = false;
  {
    // Test and claim happen under one lock, so of two threads asking at once just one sees the
    // idle state. The flag is reset here so that an old cancellation cannot hit the new request.
    // From this point on cancel can mark the request, even while its strategy info is still being
    // built below.
    std::lock_guard<std::mutex> lock(record.mutex);
    if (record.state == kRenderOpIdle) {
      canTrigger = true;
      record.cancel = false;
      record.state = kRenderOpQueued;
    }
  }
  DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "canTrigger:%d,callback:%p", canTrigger ? 1 : 0,
          static_cast<void*>(callback));
  if (!canTrigger) {
    AnswerCancelled(callback, bizStartTime, bizFrom);  // one request of a kind at a time
    return;
  }

  RenderStrategyInfo info;
  bool valid = false;
  // The roots are read here, on the caller's thread and outside the lock, and are not handed to
  // the task. When no valid info results, the task is posted all the same, so the worker gives the
  // failure answer.
  switch (op) {
    case kRenderOpClean:
    case kRenderOpCalcClean:
      valid = shared_->strategy.makeCleanStrategyInfo(root, externalRoot, info);
      break;
    case kRenderOpCalcGc:
      valid = shared_->strategy.makeGCStrategyInfo(root, externalRoot, info);
      break;
    default:
      // Only the real collection asks about the network; its calculation does not. A missing
      // predicate counts as available. Without network the info stays invalid, and doGcCache
      // reports 0 remaining bytes without deleting anything.
      if (!shared_->callbacks.networkAvailable || shared_->callbacks.networkAvailable()) {
        valid = shared_->strategy.makeGCStrategyInfo(root, externalRoot, info);
      }
      break;
  }
  DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "isValidCacheItem:%d", valid ? 1 : 0);

  auto* task = new RenderContainerTask<Callback>(shared_, op, bizStartTime, bizFrom, std::move(info), valid,
                                                 callback);  // owns itself once posted
  // Once posted, the task may already have run and deleted itself, so it must not be touched
  // again. The line below relies on a refused post leaving the task alone; if post had discarded
  // it as well, it would be deleted twice.
  if (thread_ != nullptr && thread_->post(task)) return;
  task->discard(nullptr);  // answers onCancelled and frees the operation
}

// Marks a queued request and returns; the onCancelled answer comes later, when the task's turn is
// reached. True means the work will not start, because begin checks the flag under the same lock.
// A running operation is not interrupted and gives false, as does an idle one.
bool RenderContainerImp::cancel(int op, const char* what) {
  Shared::Operation& record = shared_->ops[op];
  bool cancelled = false;
  {
    std::lock_guard<std::mutex> lock(record.mutex);
    if (record.state == kRenderOpQueued) {
      record.cancel = true;
      cancelled = true;
    }
  }
  DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "%s:%d", what, cancelled ? 1 : 0);
  return cancelled;
}

void RenderContainerImp::request(orvo_app::CacheRequestKind kind, int64_t bizStartTime, int32_t bizFrom,
                                 orvo_app::FileNode* root, orvo_app::FileNode* externalRoot,
                                 orvo_app::ICleanCallback* cleanCallback,
                                 orvo_app::IGarbageCollectCallback* gcCallback) {
  const RenderRequestRow& row = RowOf(kind);
  // Just the callback that fits the kind is used, so the other may be null.
  if (orvo_app::isCleanRequest(kind)) {
    accept(row.op, bizStartTime, bizFrom, root, externalRoot, cleanCallback);
  } else {
    accept(row.op, bizStartTime, bizFrom, root, externalRoot, gcCallback);
  }
}

// The start time and origin are ignored: whichever request of this kind is queued gets cancelled,
// whoever made it.
bool RenderContainerImp::cancelRequest(orvo_app::CacheRequestKind kind, int64_t, int32_t) {
  const RenderRequestRow& row = RowOf(kind);
  return cancel(row.op, row.cancelName);
}

// --- Workers (cache thread) ---

void RenderContainerImp::Shared::doCleanCache(const RenderStrategyInfo& info, bool valid, int64_t start, int32_t from,
                                              orvo_app::ICleanCallback* callback) {
  // Failure is the starting value, so invalid info answers kFailed with 0, and a missing or
  // failing clearCache answers kFailed with the full size. With a total of 500 and an estimate of
  // 300, success reports 200: the total less the estimate, not a new measurement.
  orvo_app::CleanResult result = orvo_app::CleanResult::kFailed;
  int64_t resident = 0;
  if (valid) {
    resident = info.curTotalSize;
    if (info.invalidDirsSize > 0) {
      for (const std::string& dir : info.invalidDirs) qtk::Path(dir).RemoveAll();
    }
    if (callbacks.clearCache && callbacks.clearCache()) {
      resident -= info.cleanEstimateSize;
      result = orvo_app::CleanResult::kFinished;
    }
    DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "remainSize:%lld", static_cast<long long>(resident));
    if (data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler()) {
      profiler->recordIncreaseCleanCnt(1, 0, 0);
    }
  }
  callback->onClean(start, from, result, resident);
}

void RenderContainerImp::Shared::doCalcCleanCacheSize(const RenderStrategyInfo& info, bool valid, int64_t start,
                                                      int32_t from, orvo_app::ICleanCallback* callback) {
  if (!valid) {
    callback->onClean(start, from, orvo_app::CleanResult::kFailed, 0);
    return;
  }
  // The same subtraction as a successful doCleanCache, with nothing deleted.
  const int64_t resident = info.curTotalSize - info.cleanEstimateSize;
  DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "remainSize:%lld", static_cast<long long>(resident));
  callback->onClean(start, from, orvo_app::CleanResult::kFinished, resident);
}

void RenderContainerImp::Shared::doCalcGcCacheSize(const RenderStrategyInfo& info, bool valid, int64_t start,
                                                   int32_t from, orvo_app::IGarbageCollectCallback* callback) {
  int64_t resident = 0;
  if (valid) {
    // The prediction is the size the collection aims for; the real run may end above or below it.
    resident = info.expectSizeAfterGC;
    DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "remainSize:%lld", static_cast<long long>(resident));
  }
  callback->onGarbageCollected(start, from, resident);
}

// Works on its own copy of the info, because estimated sizes are replaced by real ones before
// doRecycle computes from them. Example: total 1000, invalid folders 100, invalid files 150 really
// deleted and ignored folders measured at 50 leave 700. With an expected size of 600, doRecycle is
// then asked to find the other 100.
void RenderContainerImp::Shared::doGcCache(RenderStrategyInfo info, bool valid, int64_t start, int32_t from,
                                           orvo_app::IGarbageCollectCallback* callback) {
  if (data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler()) profiler->recordDoGcRecyleTime();
  int64_t remain = 0;
  if (valid) {
    const int64_t startMs = qtk::MonotonicMillis();
    remain = info.curTotalSize;
    if (!info.invalidDirs.empty()) {
      for (const std::string& dir : info.invalidDirs) {
        if (!qtk::Path(dir).RemoveAll()) {
          DATA_LOG(kDataLogFatal, kDataLogModuleMapData, kRenderCacheLogTag, "invalid dir %s remove failed!",
                   qtk::Path(dir).Absolute().c_str());
        }
      }
      remain -= info.invalidDirsSize;
    }
    if (info.invalidSize > 0) {
      int64_t deleted = 0;
      if (callbacks.clearCacheByFilePath)
        deleted = std::max<int64_t>(0, callbacks.clearCacheByFilePath(info.invalidFiles));
      DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "realDeleteSize:%lld, curInvalidSize:%lld",
              static_cast<long long>(deleted), static_cast<long long>(info.invalidSize));
      // The estimate gives way to the bytes the callback says it deleted, with a negative answer
      // counted as 0. doRecycle subtracts this same field, so both places must see the same
      // number.
      info.invalidSize = deleted;
      remain -= deleted;
    }
    if (info.ignoreSize > 0) {
      int64_t measured = 0;
      // Ignored folders are measured again but not deleted. Their bytes come off the remaining
      // size, so neither the recycling goal nor the reported result includes them.
      for (const std::string& dir : info.ignoreDirs) measured += std::max<int64_t>(0, qtk::DirectorySize(dir.c_str()));
      DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "realIngnoreSize:%lld, curSizeIngnore:%lld",
              static_cast<long long>(measured), static_cast<long long>(info.ignoreSize));
      info.ignoreSize = measured;
      remain -= measured;
    }
    if (info.expectSizeAfterGC < remain) remain -= doRecycle(info);
    const int64_t costMs = qtk::MonotonicMillis() - startMs;
    DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "ratioSizeGC:%d,remainSize:%lld, timeCost:%lld ms", info.ratioSizeGC,
            static_cast<long long>(remain), static_cast<long long>(costMs));
    if (remain < info.curTotalSize) {
      if (data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler()) {
        // The profiler is given microseconds: a run of 12 ms is recorded as 12000.
        profiler->recordIncreaseCleanCnt(0, 1, static_cast<uint64_t>(std::max<int64_t>(0, costMs)) * kMicrosPerMs);
      }
    }
  }
  callback->onGarbageCollected(start, from, remain);
}

// Builds one record for each storage kind with collection enabled, merges the profiler's hit data
// into it, and runs up to two passes. The first deletes whole files; the second shrinks files the
// first one kept. Returns the bytes both passes report as freed.
int64_t RenderContainerImp::Shared::doRecycle(const RenderStrategyInfo& info) {
  std::map<uint32_t, data_profiler::CacheHitInfo> hits;
  if (data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler()) profiler->getCacheHitInfo(hits);

  std::vector<RenderDataCacheConfig> records;
  for (const auto& entry : config->getAllConfigs()) {
    if (!entry.second.gcEnabled) continue;
    RenderDataCacheConfig record;
    record.storageKind = static_cast<int32_t>(entry.first);
    record.fileVersion = entry.second.fileVersion;
    record.extraValue2 = entry.second.extraValue2;
    record.fileLayout = entry.second.fileLayout;
    for (const auto& hit : hits) {
      if (RenderStorageConfigManager::getRenderFolderKind(static_cast<int32_t>(hit.second.dataType)) !=
          record.storageKind) {
        continue;
      }
      // Several data types can share a folder kind, and the two maxima are taken separately. Types
      // with 3 hits at time 100 and 8 hits at time 50 give a record of 8 hits at time 100, so one
      // busy type protects the shared folder.
      record.hitReadCount = std::max(record.hitReadCount, hit.second.hitReadCnt);
      record.lastAccessTime = std::max(record.lastAccessTime, hit.second.lastAccessTime);
    }
    records.push_back(record);
  }
  // Kinds unused for longest come first, and at equal times those with fewer hits. This order
  // decides what is deleted first and also the order of the keep list that the second pass walks.
  std::stable_sort(records.begin(), records.end(), [](const RenderDataCacheConfig& a, const RenderDataCacheConfig& b) {
    if (a.lastAccessTime != b.lastAccessTime) return a.lastAccessTime < b.lastAccessTime;
    return a.hitReadCount < b.hitReadCount;
  });

  bool stop = false;
  std::vector<RenderSubFloderInfo> keepList;
  int64_t removed = recycleCacheByTimeAndUsecnt(records, info, stop, keepList);
  if (!stop) {
    // The first pass can end with its goal met by the very last file and stop still false, so the
    // size is worked out again from the bytes really deleted. Continuing the example with 40
    // deleted: 700 - 40 = 660, still above 600, so the second pass runs.
    const int64_t left = info.curTotalSize - removed - info.invalidSize - info.invalidDirsSize - info.ignoreSize;
    if (info.expectSizeAfterGC < left) removed += recycleCacheByArc(left, info, keepList);
  }
  return removed;
}

int64_t RenderContainerImp::Shared::recycleCacheByTimeAndUsecnt(const std::vector<RenderDataCacheConfig>& records,
                                                                const RenderStrategyInfo& info, bool& stop,
                                                                std::vector<RenderSubFloderInfo>& keepList) {
  // Despite its name this is the size occupied now, not the size to reach: 1000 - 50 - (150 + 100)
  // = 700 in the example. Selection ends once the expected 600 plus the chosen bytes reaches it.
  const int64_t target = info.curTotalSize - info.ignoreSize - (info.invalidSize + info.invalidDirsSize);
  const int64_t nowSeconds = now() / kMsPerSecond;
  int64_t selected = 0;
  std::vector<veld::RenderFileInfo> deleteList;
  for (const RenderDataCacheConfig& record : records) {
    if (record.storageKind == kFolderKindNone) continue;
    if (info.expectSizeAfterGC + selected >= target) {
      stop = true;
      break;
    }
    auto files = info.subFolders.find(record.storageKind);
    if (files == info.subFolders.end()) continue;
    for (const RenderSubFloderInfo& file : files->second) {
      // Checked before each file, so the choice can overshoot by part of one file: needing 100,
      // files of 80 and 50 are both taken. Stop refers to chosen bytes, so it also skips the
      // second pass when fewer bytes are then deleted.
      if (info.expectSizeAfterGC + selected >= target) {
        stop = true;
        break;
      }
      // The later of the file's own last use and that of its whole kind counts, both in seconds. A
      // last use in the future gives age 0 instead of a negative one.
      const int64_t lastUse = std::max<int64_t>(file.lastUse, record.lastAccessTime);
      const int64_t ageMs = nowSeconds > lastUse ? (nowSeconds - lastUse) * kMsPerSecond : 0;
      // Being young is not enough: a file within its keep time is still deleted when its kind has
      // no hits. A last use 60 seconds ago is compared as 60000 ms, so a keep time of 50000 lets
      // the file go. Recycle-only kinds are kept whatever their age or hits.
      const bool kept = (file.keepTime >= ageMs && record.hitReadCount != 0) || IsRecycleOnly(record.storageKind);
      if (kept) {
        keepList.push_back(file);
      } else {
        deleteList.push_back(veld::RenderFileInfo{file.path, record.storageKind});
        selected += file.size;
      }
    }
    if (stop) break;
  }
  int64_t deleted = 0;
  if (!deleteList.empty() && callbacks.clearCacheByFilePath) {
    deleted = std::max<int64_t>(0, callbacks.clearCacheByFilePath(deleteList));
  }
  DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "realDeleteSize:%lld, remainSize:%lld", static_cast<long long>(deleted),
          static_cast<long long>(target));
  // What was deleted, not what was chosen: a store that could not be
  // removed still takes its room.
  return deleted;
}

// Asks the callback to shrink kept files one after another until the excess over the expected size
// is gone. The ratio must be in the configuration before the first callback, hence the order of
// the steps.
int64_t RenderContainerImp::Shared::recycleCacheByArc(int64_t left, const RenderStrategyInfo& info,
                                                      const std::vector<RenderSubFloderInfo>& keepList) {
  if (left - info.expectSizeAfterGC < 1) return 0;
  if (data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler()) {
    // The gap between expected and minimum size, or the whole expected size when the minimum is
    // not lower: 600 and 400 give 200, while 600 and 600 give 600.
    const int64_t threshold = info.minSizeAfterGC < info.expectSizeAfterGC
                                  ? info.expectSizeAfterGC - info.minSizeAfterGC
                                  : info.expectSizeAfterGC;
    bool useCloud = false;
    const auto toU32 = [](int64_t v) {
      // Clamped to the 32-bit range, since a plain cast would wrap a larger size round to a small
      // number.
      return static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(0, v), UINT32_MAX));
    };
    profiler->updateCacheDataTypeCleanupInfo(toU32(left), toU32(threshold), info.subFolders, useCloud);
  }
  // Ignored bytes are added back before the minimum is taken off. With 660 left, 50 ignored, a
  // minimum of 400 and 600 expected, 310 bytes are recyclable and 60 must go: 60 / 310 gives 19
  // percent, the fraction cut off.
  const int64_t recyclable = left + info.ignoreSize - info.minSizeAfterGC;
  int32_t ratio = kRecycleRatioAll;
  if (recyclable > 0) {
    ratio = static_cast<int32_t>(static_cast<float>(left - info.expectSizeAfterGC) / static_cast<float>(recyclable) *
                                 100.0f);
    ratio = std::min(std::max(ratio, 0), kRecycleRatioAll);
  }
  config->setRatioSizeGC(ratio);
  DBL_LOG(kDataLogInfo, kRenderModelLogTag, "rexpectSizeAfterGC=%lld, minSizeAfterGC=%lld,ratioSizeGC=%d",
          static_cast<long long>(info.expectSizeAfterGC), static_cast<long long>(info.minSizeAfterGC), ratio);

  int64_t recycled = 0;
  for (const RenderSubFloderInfo& entry : keepList) {
    // With 660 left and 600 expected the loop ends once 60 bytes are freed, or at once when there
    // is no callback.
    if (!(recycled + info.expectSizeAfterGC < left) || !callbacks.recycleCacheARC) break;
    const int64_t after = callbacks.recycleCacheARC(entry.folderType, entry.path);
    // The callback answers with the entry's new size, so shrinking 100 to 30 counts 70. A negative
    // answer, or one not below the old size, adds nothing, and the loop goes on to the next entry.
    if (after >= 0 && after < entry.size) {
      recycled += entry.size - after;
    } else {
      DBL_LOG(kDataLogInfo, kRenderCacheLogTag, "funcGCCacheARC error");
    }
  }
  return recycled;
}

}  // namespace data_engine
