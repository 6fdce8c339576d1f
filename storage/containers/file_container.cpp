#include "storage/containers/file_container.h"

#include <algorithm>

#include "app/storage_log.h"
#include "storage/storage_core.h"

namespace orvo_app {

namespace {

constexpr char kFileContainerTag[] = "FileContainer";
constexpr int32_t kCollectedModule = 64;

#define CONTAINER_LOG(...) storageLog(kStorageLogInfo, kFileContainerTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

int64_t latestTime(const BizFileInfo& file) { return std::max(file.modifyTime, file.accessTime); }

void collectFiles(const FileNode* node, const std::string& path, bool external, std::list<BizFileInfo>* out) {
  if (node->isDir) {
    for (const auto& child : node->children) collectFiles(child.get(), path + "/" + child->name, external, out);
    return;
  }
  BizFileInfo file;
  file.path = path;
  file.module = kCollectedModule;
  file.external = external;
  file.isDir = false;
  file.modifyTime = node->modifyTime;
  file.accessTime = node->accessTime;
  file.size = node->size;
  out->push_back(file);
}

uint64_t remaining(uint64_t total, uint64_t deleted) { return total > deleted ? total - deleted : 0; }

}  // namespace

struct FileContainer::Link {
  std::mutex mutex;
  FileContainer* owner = nullptr;  // null once the container is gone
};

// The deletion report of one request. The queue owns it from addFileTask on
// and tells it exactly once how the deletion ended; the report then ends
// itself. It releases the request in its container, when the container
// still lives, and then answers the request's target.
class FileContainer::Report : public IDeleteCallback {
 public:
  Report(std::shared_ptr<Link> link, bool isClean, uint64_t number, uint64_t totalSize)
      : link_(std::move(link)), isClean_(isClean), number_(number), totalSize_(totalSize) {}

  void onDeleteComplete(int64_t bizStartTime, int32_t bizFrom, int32_t, int64_t count, int64_t size) override {
    std::unique_ptr<Report> self(this);
    if (!release()) return;
    CONTAINER_LOG("total size %zu, delete count: %zu, delete size: %zu", static_cast<size_t>(totalSize_),
                  static_cast<size_t>(count), static_cast<size_t>(size));
    answerComplete(bizStartTime, bizFrom, static_cast<int64_t>(remaining(totalSize_, static_cast<uint64_t>(size))));
  }
  void onDeleteCancelled(int64_t bizStartTime, int32_t bizFrom, int32_t) override {
    std::unique_ptr<Report> self(this);
    if (release()) answerCancelled(bizStartTime, bizFrom);
  }
  void onDeleteError(int64_t bizStartTime, int32_t bizFrom, int32_t) override {
    std::unique_ptr<Report> self(this);
    if (release()) answerError(bizStartTime, bizFrom);
  }

 protected:
  virtual void answerComplete(int64_t bizStartTime, int32_t bizFrom, int64_t resident) = 0;
  virtual void answerCancelled(int64_t bizStartTime, int32_t bizFrom) = 0;
  virtual void answerError(int64_t bizStartTime, int32_t bizFrom) = 0;

 private:
  // Releases the request so that the next one can start as soon as the
  // answer arrives; false when the container is gone (nobody is answered).
  bool release() {
    std::lock_guard<std::mutex> lock(link_->mutex);
    if (link_->owner == nullptr) return false;
    link_->owner->requestEnded(isClean_, number_);
    return true;
  }

  std::shared_ptr<Link> link_;
  bool isClean_;
  uint64_t number_;
  uint64_t totalSize_;
};

// Answers a garbage collection when its deletion ends.
class FileContainer::GcCallback : public Report {
 public:
  GcCallback(std::shared_ptr<Link> link, uint64_t number, IGarbageCollectCallback* target, uint64_t totalSize)
      : Report(std::move(link), false, number, totalSize), target_(target) {}

 private:
  void answerComplete(int64_t bizStartTime, int32_t bizFrom, int64_t resident) override {
    target_->onGarbageCollected(bizStartTime, bizFrom, resident);
  }
  void answerCancelled(int64_t bizStartTime, int32_t bizFrom) override { target_->onCancelled(bizStartTime, bizFrom); }
  void answerError(int64_t bizStartTime, int32_t bizFrom) override {
    target_->onGarbageCollected(bizStartTime, bizFrom, 0);
  }

  IGarbageCollectCallback* target_;
};

// Answers a clean when its deletion ends.
class FileContainer::CleanCallback : public Report {
 public:
  CleanCallback(std::shared_ptr<Link> link, uint64_t number, ICleanCallback* target, uint64_t totalSize)
      : Report(std::move(link), true, number, totalSize), target_(target) {}

 private:
  void answerComplete(int64_t bizStartTime, int32_t bizFrom, int64_t resident) override {
    target_->onClean(bizStartTime, bizFrom, CleanResult::kFinished, resident);
  }
  void answerCancelled(int64_t bizStartTime, int32_t bizFrom) override { target_->onCancelled(bizStartTime, bizFrom); }
  void answerError(int64_t bizStartTime, int32_t bizFrom) override {
    target_->onClean(bizStartTime, bizFrom, CleanResult::kFailed, 0);
  }

  ICleanCallback* target_;
};

FileContainer::FileContainer() : FileContainer(DeleteTaskQueue::instance()) {}

FileContainer::FileContainer(DeleteTaskQueue& queue)
    : queue_(queue), link_(std::make_shared<Link>()), startTime_(libraryLoadTimeMs), now_(wallClockMs) {
  link_->owner = this;
}

FileContainer::~FileContainer() {
  CONTAINER_LOG("%s", "Destroy FileContainer");
  {
    // A report running now finishes its release first; later ones find
    // nobody.
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->owner = nullptr;
  }
  Request pending[2];
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    pending[0] = gc_;
    pending[1] = clean_;
  }
  // A waiting deletion is dropped at once, a running one asked to stop; the
  // queue then holds nothing that reports here.
  for (const Request& request : pending) {
    if (request.number != 0 && request.taskId != 0) {
      queue_.cancelTask(request.sequenceId, request.taskType, request.taskId);
    }
  }
}

void FileContainer::setClocks(Clock startTime, Clock now) {
  startTime_ = std::move(startTime);
  now_ = std::move(now);
}

std::vector<CacheItem> FileContainer::getManagedCacheItems() {
  std::lock_guard<std::mutex> lock(itemsMutex_);
  return items_;
}

void FileContainer::setCacheItemInfo(const std::vector<CacheItem>& items) {
  CONTAINER_LOG("info size %zu", items.size());
  std::lock_guard<std::mutex> lock(itemsMutex_);
  items_ = items;
}

std::vector<std::string> FileContainer::getCacheFolders() {
  std::lock_guard<std::mutex> lock(itemsMutex_);
  std::vector<std::string> folders;
  for (const CacheItem& item : items_) {
    CONTAINER_LOG("cache item path %s, external: %d", item.path.c_str(), item.external ? 1 : 0);
    folders.push_back(item.path);
  }
  return folders;
}

IFile* FileContainer::getFile(const TraceInfo& trace, const std::string& moduleRoot, const std::string& path) {
  CONTAINER_LOG("module path: %s, path: %s", moduleRoot.c_str(), path.c_str());
  if (moduleRoot.empty() || pathClimbsOut(path)) return nullptr;
  return new OrvoFile(trace, moduleRoot, path);  // handed to the caller, given back through releaseFile
}

bool FileContainer::checkCondition(const CollectStrategy& strategy, const ConditionMeta& initial,
                                   const ConditionMeta& current, int64_t startTime) {
  if (strategy.flags & kStrategyClean) {
    const bool sizeExceeded =
        strategy.maxSize >= 0 && initial.size > static_cast<uint64_t>(strategy.maxSize) && current.size != 0;
    const bool countExceeded =
        strategy.maxCount >= 0 && initial.count > static_cast<uint64_t>(strategy.maxCount) && current.count != 0;
    CONTAINER_LOG("collect strategy clean, isMaxSizeExceeded: %d, isMaxCountExceeded: %d", sizeExceeded ? 1 : 0,
                  countExceeded ? 1 : 0);
    return sizeExceeded || countExceeded;
  }
  const bool limit = (strategy.flags & kStrategyLimit) != 0;
  const bool sizeExceeded = limit && strategy.maxSize >= 0 && current.size > static_cast<uint64_t>(strategy.maxSize);
  const bool countExceeded =
      limit && strategy.maxCount >= 0 && current.count > static_cast<uint64_t>(strategy.maxCount);
  const bool timeExceeded = (strategy.flags & kStrategyExpire) != 0 && strategy.expiredTime >= 0 &&
                            current.time + strategy.expiredTime < startTime;
  CONTAINER_LOG("size exceeded %d, count exceeded %d, time exceeded %d", sizeExceeded ? 1 : 0, countExceeded ? 1 : 0,
                timeExceeded ? 1 : 0);
  return sizeExceeded || countExceeded || timeExceeded;
}

bool FileContainer::checkFalseCondition(const CollectStrategy& strategy, const ConditionMeta& current,
                                        const BizFileInfo& file, int64_t now) {
  const bool sizeAllows = strategy.minSize < 0 || current.size > file.size + static_cast<uint64_t>(strategy.minSize);
  const bool countAllows = strategy.minCount < 0 || current.count > static_cast<uint64_t>(strategy.minCount);
  const bool timeAllows = strategy.recentTime < 0 || current.time + strategy.recentTime < now;
  CONTAINER_LOG("size not met %d, count not met %d, time not met %d", sizeAllows ? 1 : 0, countAllows ? 1 : 0,
                timeAllows ? 1 : 0);
  return sizeAllows && countAllows && timeAllows;
}

std::list<BizFileInfo> FileContainer::getToDeleteFileList(FileNode* root, bool isExternal, bool isClean,
                                                          uint64_t& totalSize, uint64_t& deleteSize) {
  CONTAINER_LOG("file node: %p, is clean: %d", static_cast<void*>(root), isClean ? 1 : 0);
  std::list<BizFileInfo> result;
  if (root == nullptr) return result;
  const int64_t startTime = startTime_();
  const int64_t now = now_();
  for (const CacheItem& item : getManagedCacheItems()) {
    const char* name = item.path.c_str();
    const CollectStrategy& strategy = item.strategy;
    if (item.external != isExternal) {
      CONTAINER_LOG("%s not match external", name);
      continue;
    }
    if (isClean && (item.flags & kCacheItemCleanable) == 0) {
      CONTAINER_LOG("%s not cleanable", name);
      continue;
    }
    // Scanned names never contain "/" or "..": an item path can only name a
    // folder inside the scanned tree.
    FileNode* node = findFileNode(root, item.path);
    if (node == nullptr || !node->isDir) {
      CONTAINER_LOG("%p %s null or not dir", static_cast<void*>(node), name);
      continue;
    }
    totalSize += node->size;
    std::list<BizFileInfo> files;
    collectFiles(node, scannedPath(node), item.external, &files);
    if (files.empty()) continue;
    CONTAINER_LOG("%s size %zu, count %zu", name, static_cast<size_t>(node->size), files.size());
    files.sort([](const BizFileInfo& a, const BizFileInfo& b) { return latestTime(a) < latestTime(b); });

    ConditionMeta initial;
    initial.size = node->size;
    initial.count = files.size();
    initial.time = latestTime(files.back());
    ConditionMeta current;
    current.size = node->size;
    current.count = files.size();
    for (const BizFileInfo& file : files) {
      current.time = latestTime(file);
      if (current.time >= startTime) {
        CONTAINER_LOG("%s time %zu after app time", file.path.c_str(), static_cast<size_t>(current.time));
        continue;
      }
      if (!isClean && !checkCondition(strategy, initial, current, startTime)) break;
      if (!checkFalseCondition(strategy, current, file, now)) break;
      CONTAINER_LOG("add %s", file.path.c_str());
      result.push_back(file);
      deleteSize += file.size;
      current.size = remaining(current.size, file.size);
      current.count -= 1;
    }
  }
  return result;
}

void FileContainer::select(FileNode* root, FileNode* externalRoot, bool isClean, uint64_t& totalSize,
                           uint64_t& deleteSize, std::list<BizFileInfo>* files) {
  std::list<BizFileInfo> internal = getToDeleteFileList(root, false, isClean, totalSize, deleteSize);
  CONTAINER_LOG("totalSize %zu, deleteSize %zu, list size %zu", static_cast<size_t>(totalSize),
                static_cast<size_t>(deleteSize), internal.size());
  std::list<BizFileInfo> external = getToDeleteFileList(externalRoot, true, isClean, totalSize, deleteSize);
  CONTAINER_LOG("totalSize %zu, deleteSize %zu, list size %zu", static_cast<size_t>(totalSize),
                static_cast<size_t>(deleteSize), external.size());
  if (files == nullptr) return;
  files->splice(files->end(), internal);
  files->splice(files->end(), external);
}

void FileContainer::calculateGC(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                                IGarbageCollectCallback* callback) {
  CONTAINER_LOG("calculate gc root: %p, externalRoot: %p, callback: %p", static_cast<void*>(root),
                static_cast<void*>(externalRoot), static_cast<void*>(callback));
  if (callback == nullptr) return;
  uint64_t total = 0, deleted = 0;
  select(root, externalRoot, false, total, deleted, nullptr);
  callback->onGarbageCollected(sequenceId, taskType, static_cast<int64_t>(remaining(total, deleted)));
}

void FileContainer::calculateClean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                                   ICleanCallback* callback) {
  CONTAINER_LOG("calculate clean root: %p, externalRoot: %p, callback: %p", static_cast<void*>(root),
                static_cast<void*>(externalRoot), static_cast<void*>(callback));
  if (callback == nullptr) return;
  uint64_t total = 0, deleted = 0;
  select(root, externalRoot, true, total, deleted, nullptr);
  callback->onClean(sequenceId, taskType, CleanResult::kFinished, static_cast<int64_t>(remaining(total, deleted)));
}

uint64_t FileContainer::beginRequest(bool isClean, int64_t sequenceId, int32_t taskType) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  Request& request = isClean ? clean_ : gc_;
  if (request.number != 0) return 0;
  request.number = ++lastRequest_;
  request.taskId = 0;
  request.sequenceId = sequenceId;
  request.taskType = taskType;
  return request.number;
}

void FileContainer::queueDeletion(bool isClean, uint64_t number, std::list<BizFileInfo>& files,
                                  std::unique_ptr<Report> report) {
  int64_t sequenceId;
  int32_t taskType;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    Request& request = isClean ? clean_ : gc_;
    request.report = report.get();
    sequenceId = request.sequenceId;
    taskType = request.taskType;
  }
  // The queue owns the report from here on and may answer inside the call
  // (a runner that cannot run the task), so the lock is not held across it.
  const int32_t id = queue_.addFileTask(sequenceId, taskType, files, report.release());
  std::lock_guard<std::mutex> lock(stateMutex_);
  Request& request = isClean ? clean_ : gc_;
  if (request.number == number) request.taskId = id;
}

void FileContainer::gc(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                       IGarbageCollectCallback* callback) {
  CONTAINER_LOG("gc root: %p, externalRoot: %p, callback: %p", static_cast<void*>(root),
                static_cast<void*>(externalRoot), static_cast<void*>(callback));
  if (callback == nullptr) return;
  const uint64_t number = beginRequest(false, sequenceId, taskType);
  if (number == 0) {
    callback->onCancelled(sequenceId, taskType);  // one collection at a time
    return;
  }
  uint64_t total = 0, deleted = 0;
  std::list<BizFileInfo> files;
  select(root, externalRoot, false, total, deleted, &files);
  queueDeletion(false, number, files, std::make_unique<GcCallback>(link_, number, callback, total));
}

void FileContainer::clean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                          ICleanCallback* callback) {
  CONTAINER_LOG("clean root: %p, externalRoot: %p, callback: %p", static_cast<void*>(root),
                static_cast<void*>(externalRoot), static_cast<void*>(callback));
  if (callback == nullptr) return;
  const uint64_t number = beginRequest(true, sequenceId, taskType);
  if (number == 0) {
    callback->onCancelled(sequenceId, taskType);  // one clean at a time
    return;
  }
  uint64_t total = 0, deleted = 0;
  std::list<BizFileInfo> files;
  select(root, externalRoot, true, total, deleted, &files);
  queueDeletion(true, number, files, std::make_unique<CleanCallback>(link_, number, callback, total));
}

bool FileContainer::cancelRequest(bool isClean, int64_t sequenceId, int32_t taskType) {
  int32_t id;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    const Request& request = isClean ? clean_ : gc_;
    CONTAINER_LOG(isClean ? "cancel clean callback: %p, task id: %d" : "cancel gc callback: %p, task id: %d",
                  request.report, request.taskId);
    if (request.number == 0 || request.taskId == 0) return false;
    id = request.taskId;
  }
  queue_.cancelTask(sequenceId, taskType, id);
  return true;
}

bool FileContainer::cancelGc(int64_t sequenceId, int32_t taskType) {
  return cancelRequest(false, sequenceId, taskType);
}

bool FileContainer::cancelClean(int64_t sequenceId, int32_t taskType) {
  return cancelRequest(true, sequenceId, taskType);
}

bool FileContainer::cancelCalculateGC(int64_t, int32_t) {
  CONTAINER_LOG("%s", "cancel calculate gc");
  return true;  // calculations answer before they return
}

bool FileContainer::cancelCalculateClean(int64_t, int32_t) {
  CONTAINER_LOG("%s", "cancelCalculateClean");
  return true;
}

void FileContainer::requestEnded(bool isClean, uint64_t number) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  Request& request = isClean ? clean_ : gc_;
  CONTAINER_LOG(isClean ? "clean callback: %p, task id %d" : "gc callback: %p, task id %d", request.report,
                request.taskId);
  if (request.number != number) return;
  request = Request();
}

}  // namespace orvo_app
