#include "storage/containers/cache_container_manager.h"

#include <algorithm>
#include <functional>

#include "app/storage_log.h"
#include "app/thread_service.h"
#include "app/work_queue.h"

namespace orvo_app {

namespace {
constexpr char kWorkerTag[] = "store";

// The end report of a pass that sums the resident sizes for one callback:
// `report(callback, sequenceId, taskType, sum)` later. The callback is let
// go and the sum starts again; none without a callback.
template <typename Callback, typename Report>
std::function<void()> TakeSumReport(Callback*& callback, int64_t& sum, int64_t sequenceId, int32_t taskType,
                                    Report report) {
  Callback* const target = callback;
  if (target == nullptr) return nullptr;
  const int64_t total = sum;
  callback = nullptr;
  sum = 0;
  return [target, total, sequenceId, taskType, report] { report(target, sequenceId, taskType, total); };
}
}  // namespace

// One kind of pass over the containers: serves them one at a time on the
// storage executor and is itself the report interface it hands them.
class CacheContainerManager::BaseWorker {
 public:
  explicit BaseWorker(ITaskTarget* executor) : executor_(executor) {}
  virtual ~BaseWorker() {}

  void setSelf(const std::shared_ptr<BaseWorker>& self) { self_ = self; }

  // Serves `containers` in order. False (nothing started, `adopt` not run)
  // while a pass of this kind runs; `adopt` runs under the worker's lock
  // when the pass starts.
  bool start(const std::vector<ICacheContainer*>& containers, int64_t sequenceId, int32_t taskType, FileNode* root,
             FileNode* externalRoot, const std::function<void()>& adopt) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (running_) return false;
      running_ = true;
      // Each pass sums only its own reports (a pass that had no outer
      // callback leaves nothing behind).
      resetResult();
      if (adopt) adopt();
      sequenceId_ = sequenceId;
      taskType_ = taskType;
      root_ = root;
      externalRoot_ = externalRoot;
      pending_.assign(containers.begin(), containers.end());
    }
    scheduleNextJob();
    return true;
  }

  bool cancelCurrent() {
    ICacheContainer* current;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!running_ || current_ == nullptr) return false;
      current = current_;
    }
    return cancelJob(current);
  }

  void forget(ICacheContainer* container) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), container), pending_.end());
  }

 protected:
  virtual void doJob(ICacheContainer* container) = 0;
  virtual bool cancelJob(ICacheContainer* container) = 0;
  // The end report of the pass that just ended: takes the pass's callback
  // and result out of the worker. Called under the lock, in the same hold
  // that ends the pass, so that a pass starting right after cannot adopt
  // its callback into the ending pass's report. The report runs without
  // the lock; null when the pass has no one to tell.
  virtual std::function<void()> takeEndReport() = 0;

  // A container's end report: `record` stores its resident size.
  void onReport(const char* text, int64_t residentSize) {
    int32_t type;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      type = currentType_;
      record(type, residentSize);
    }
    storageLog(kStorageLogInfo, kWorkerTag, __PRETTY_FUNCTION__, __LINE__, text, type, static_cast<long>(residentSize));
    scheduleNextJob();
  }
  void onCancelReport(const char* text) {
    int32_t type;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      type = currentType_;
    }
    storageLog(kStorageLogInfo, kWorkerTag, __PRETTY_FUNCTION__, __LINE__, text, type);
    scheduleNextJob();
  }
  // Under the lock.
  virtual void record(int32_t type, int64_t residentSize) = 0;
  virtual void resetResult() = 0;

  int64_t sequenceId_ = 0;
  int32_t taskType_ = 0;
  FileNode* root_ = nullptr;
  FileNode* externalRoot_ = nullptr;
  std::mutex mutex_;

 protected:
  void scheduleNextJob() {
    // The step keeps the worker alive; a worker already gone does nothing.
    std::weak_ptr<BaseWorker> weak = self_;
    auto* task = new FunctionTask([weak] {
      if (std::shared_ptr<BaseWorker> worker = weak.lock()) worker->nextStep();
    });  // owns itself once posted
    if (executor_ != nullptr && executor_->post(task, 0)) return;
    // No storage executor: the step runs here, so the pass still ends.
    task->run(nullptr);
  }

  void nextStep() {
    ICacheContainer* next = nullptr;
    std::function<void()> endReport;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!pending_.empty()) {
        next = pending_.front();
        pending_.pop_front();
        current_ = next;
      } else {
        current_ = nullptr;
        running_ = false;
        endReport = takeEndReport();
      }
    }
    if (next == nullptr) {
      if (endReport) endReport();
      return;
    }
    const int32_t type = next->getContainerType();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      currentType_ = type;
    }
    storageLog(kStorageLogInfo, kWorkerTag, __PRETTY_FUNCTION__, __LINE__,
               "BaseWorker::scheduleNextJob trigger doJob container Type: %d", type);
    doJob(next);
  }

 private:
  ITaskTarget* executor_;
  std::weak_ptr<BaseWorker> self_;
  bool running_ = false;
  ICacheContainer* current_ = nullptr;
  int32_t currentType_ = -1;
  std::deque<ICacheContainer*> pending_;
};

class CacheContainerManager::CleanWorker : public BaseWorker, public ICleanCallback {
 public:
  CleanWorker(ITaskTarget* executor, bool calculate) : BaseWorker(executor), calculate_(calculate) {}

  // Under the lock.
  void adopt(ICleanCallback* callback) { callback_ = callback; }

  void onClean(int64_t, int32_t, CleanResult, int64_t residentSize) override {
    onReport(calculate_ ? "CalculateCleanWorker::onClean container Type: %d, resident size: %ld"
                        : "CleanWorker::onClean container Type: %d, resident size: %ld",
             residentSize);
  }
  void onCancelled(int64_t, int32_t) override {
    onCancelReport(calculate_ ? "CalculateCleanWorker::onCancelled container Type: %d"
                              : "CleanWorker::onCancelled container Type: %d");
  }

 protected:
  void doJob(ICacheContainer* container) override {
    if (calculate_) {
      container->calculateClean(sequenceId_, taskType_, root_, externalRoot_, this);
    } else {
      container->clean(sequenceId_, taskType_, root_, externalRoot_, this);
    }
  }
  bool cancelJob(ICacheContainer* container) override {
    return calculate_ ? container->cancelCalculateClean(sequenceId_, taskType_)
                      : container->cancelClean(sequenceId_, taskType_);
  }
  void record(int32_t, int64_t residentSize) override { sum_ += residentSize; }
  void resetResult() override { sum_ = 0; }
  std::function<void()> takeEndReport() override {
    return TakeSumReport(callback_, sum_, sequenceId_, taskType_,
                         [](ICleanCallback* callback, int64_t sequenceId, int32_t taskType, int64_t sum) {
                           callback->onClean(sequenceId, taskType, CleanResult::kFinished, sum);
                         });
  }

 private:
  bool calculate_;
  ICleanCallback* callback_ = nullptr;
  int64_t sum_ = 0;
};

class CacheContainerManager::CalculateCleanWorker : public CleanWorker {
 public:
  explicit CalculateCleanWorker(ITaskTarget* executor) : CleanWorker(executor, true) {}
};

class CacheContainerManager::GCWorker : public BaseWorker, public IGarbageCollectCallback {
 public:
  explicit GCWorker(ITaskTarget* executor) : BaseWorker(executor) {}

  // Under the lock.
  void adopt(IGarbageCollectCallback* callback) { callback_ = callback; }

  void onGarbageCollected(int64_t, int32_t, int64_t residentSize) override {
    onReport("GCWorker::onGarbageCollected container Type: %d, resident size: %ld", residentSize);
  }
  void onCancelled(int64_t, int32_t) override { onCancelReport("GCWorker::onCancelled container Type: %d"); }

 protected:
  void doJob(ICacheContainer* container) override { container->gc(sequenceId_, taskType_, root_, externalRoot_, this); }
  bool cancelJob(ICacheContainer* container) override { return container->cancelGc(sequenceId_, taskType_); }
  void record(int32_t, int64_t residentSize) override { sum_ += residentSize; }
  void resetResult() override { sum_ = 0; }
  std::function<void()> takeEndReport() override {
    return TakeSumReport(callback_, sum_, sequenceId_, taskType_,
                         [](IGarbageCollectCallback* callback, int64_t sequenceId, int32_t taskType, int64_t sum) {
                           callback->onGarbageCollected(sequenceId, taskType, sum);
                         });
  }

 private:
  IGarbageCollectCallback* callback_ = nullptr;
  int64_t sum_ = 0;
};

class CacheContainerManager::CalculateGCWorker : public BaseWorker, public IGarbageCollectCallback {
 public:
  explicit CalculateGCWorker(ITaskTarget* executor) : BaseWorker(executor) {}

  // Under the lock.
  void adopt(std::set<int32_t> skip, std::function<void(const ResidentByType&)> done) {
    skip_ = std::move(skip);
    done_ = std::move(done);
  }

  void onGarbageCollected(int64_t, int32_t, int64_t residentSize) override {
    onReport("CalculateCleanWorker::onGarbageCollected container Type: %d, resident size: %ld", residentSize);
  }
  void onCancelled(int64_t, int32_t) override { onCancelReport("CalculateGCWorker::onCancelled container Type: %d"); }

 protected:
  void doJob(ICacheContainer* container) override {
    bool skipped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      skipped = skip_.count(container->getContainerType()) != 0;
    }
    if (skipped) {
      scheduleNextJob();
      return;
    }
    container->calculateGC(sequenceId_, taskType_, root_, externalRoot_, this);
  }
  bool cancelJob(ICacheContainer* container) override { return container->cancelCalculateGC(sequenceId_, taskType_); }
  void record(int32_t type, int64_t residentSize) override { resident_[type] = residentSize; }
  void resetResult() override { resident_.clear(); }
  std::function<void()> takeEndReport() override {
    if (!done_) return nullptr;
    std::function<void(const ResidentByType&)> done;
    done.swap(done_);
    auto resident = std::make_shared<ResidentByType>();
    resident->swap(resident_);
    return [done = std::move(done), resident] { done(*resident); };
  }

 private:
  std::set<int32_t> skip_;
  std::function<void(const ResidentByType&)> done_;
  ResidentByType resident_;
};

template <typename Worker>
std::shared_ptr<Worker> makeWorker(std::shared_ptr<Worker> worker) {
  worker->setSelf(worker);
  return worker;
}

CacheContainerManager::CacheContainerManager(ITaskTarget* executor)
    : gcWorker_(makeWorker(std::make_shared<GCWorker>(executor))),
      cleanWorker_(makeWorker(std::make_shared<CleanWorker>(executor, false))),
      calculateCleanWorker_(makeWorker(std::make_shared<CalculateCleanWorker>(executor))),
      calculateGcWorker_(makeWorker(std::make_shared<CalculateGCWorker>(executor))) {}

CacheContainerManager::~CacheContainerManager() = default;

void CacheContainerManager::registerContainer(ICacheContainer* container) {
  if (container == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  containers_.push_back(container);
  const int32_t type = container->getContainerType();
  if (type < 0 || type >= kContainerTypeCount) return;
  std::vector<CacheItem> items;
  items.reserve(rows_[type].size());
  for (const gc_dir_config::ExcelCol& row : rows_[type]) items.push_back(cacheItemFromRow(row));
  container->setCacheItemInfo(items);
}

bool CacheContainerManager::unregisterContainer(ICacheContainer* container) {
  bool listed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto end = std::remove(containers_.begin(), containers_.end(), container);
    listed = end != containers_.end();
    containers_.erase(end, containers_.end());
  }
  gcWorker_->forget(container);
  cleanWorker_->forget(container);
  calculateCleanWorker_->forget(container);
  calculateGcWorker_->forget(container);
  return listed;
}

void CacheContainerManager::setRows(const std::vector<gc_dir_config::ExcelCol>& rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::vector<gc_dir_config::ExcelCol>& list : rows_) list.clear();
  for (const gc_dir_config::ExcelCol& row : rows) {
    if (row.containerType >= 0 && row.containerType < kContainerTypeCount) rows_[row.containerType].push_back(row);
  }
}

ICacheContainer* CacheContainerManager::findContainer(int32_t type) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (ICacheContainer* container : containers_) {
    if (container->getContainerType() == type) return container;
  }
  return nullptr;
}

std::vector<std::string> CacheContainerManager::getCacheFolders() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> folders;
  for (ICacheContainer* container : containers_) {
    std::vector<std::string> own = container->getCacheFolders();
    folders.insert(folders.end(), own.begin(), own.end());
  }
  return folders;
}

std::vector<ICacheContainer*> CacheContainerManager::containers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return containers_;
}

void CacheContainerManager::clean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                                  ICleanCallback* callback) {
  storageLog(kStorageLogInfo, kWorkerTag, __PRETTY_FUNCTION__, __LINE__, "%s",
             "[SM]CacheContainerManager::clean start clean worker");
  CleanWorker* worker = cleanWorker_.get();
  if (!worker->start(containers(), sequenceId, taskType, root, externalRoot, [&] { worker->adopt(callback); }) &&
      callback != nullptr) {
    callback->onCancelled(sequenceId, taskType);  // busy: answered at once
  }
}

void CacheContainerManager::calculateClean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                                           ICleanCallback* callback) {
  CalculateCleanWorker* worker = calculateCleanWorker_.get();
  if (!worker->start(containers(), sequenceId, taskType, root, externalRoot, [&] { worker->adopt(callback); }) &&
      callback != nullptr) {
    callback->onCancelled(sequenceId, taskType);
  }
}

void CacheContainerManager::gc(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                               IGarbageCollectCallback* callback) {
  GCWorker* worker = gcWorker_.get();
  if (!worker->start(containers(), sequenceId, taskType, root, externalRoot, [&] { worker->adopt(callback); }) &&
      callback != nullptr) {
    callback->onCancelled(sequenceId, taskType);
  }
}

bool CacheContainerManager::calculateGC(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                                        std::set<int32_t> skip, std::function<void(const ResidentByType&)> done) {
  CalculateGCWorker* worker = calculateGcWorker_.get();
  return worker->start(containers(), sequenceId, taskType, root, externalRoot,
                       [&] { worker->adopt(std::move(skip), std::move(done)); });
}

bool CacheContainerManager::cancelClean() { return cleanWorker_->cancelCurrent(); }

bool CacheContainerManager::cancelGc() { return gcWorker_->cancelCurrent(); }

}  // namespace orvo_app
