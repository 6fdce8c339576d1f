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

// Answers a garbage collection when its deletion ends.
class FileContainer::GcCallback : public IDeleteCallback {
 public:
  GcCallback(FileContainer* owner, IGarbageCollectCallback* target, uint64_t totalSize)
      : owner_(owner), target_(target), totalSize_(totalSize) {}
  void onDeleteComplete(int64_t bizStartTime, int32_t bizFrom, int32_t, int64_t count, int64_t size) override {
    IGarbageCollectCallback* target = target_;
    const uint64_t total = totalSize_;
    CONTAINER_LOG("total size %zu, delete count: %zu, delete size: %zu", static_cast<size_t>(total),
                  static_cast<size_t>(count), static_cast<size_t>(size));
    owner_->gcCallbackCompleted(this);  // destroys this object
    target->onGarbageCollected(bizStartTime, bizFrom,
                               static_cast<int64_t>(remaining(total, static_cast<uint64_t>(size))));
  }
  void onDeleteCancelled(int64_t bizStartTime, int32_t bizFrom, int32_t) override {
    IGarbageCollectCallback* target = target_;
    owner_->gcCallbackCompleted(this);
    target->onCancelled(bizStartTime, bizFrom);
  }
  void onDeleteError(int64_t bizStartTime, int32_t bizFrom, int32_t) override {
    IGarbageCollectCallback* target = target_;
    owner_->gcCallbackCompleted(this);
    target->onGarbageCollected(bizStartTime, bizFrom, 0);
  }

 private:
  FileContainer* owner_;
  IGarbageCollectCallback* target_;
  uint64_t totalSize_;
};

// Answers a clean when its deletion ends.
class FileContainer::CleanCallback : public IDeleteCallback {
 public:
  CleanCallback(FileContainer* owner, ICleanCallback* target, uint64_t totalSize)
      : owner_(owner), target_(target), totalSize_(totalSize) {}
  void onDeleteComplete(int64_t bizStartTime, int32_t bizFrom, int32_t, int64_t count, int64_t size) override {
    ICleanCallback* target = target_;
    const uint64_t total = totalSize_;
    CONTAINER_LOG("total size %zu, delete count: %zu, delete size: %zu", static_cast<size_t>(total),
                  static_cast<size_t>(count), static_cast<size_t>(size));
    owner_->cleanCallbackCompleted(this);  // destroys this object
    target->onClean(bizStartTime, bizFrom, CleanResult::kFinished,
                    static_cast<int64_t>(remaining(total, static_cast<uint64_t>(size))));
  }
  void onDeleteCancelled(int64_t bizStartTime, int32_t bizFrom, int32_t) override {
    ICleanCallback* target = target_;
    owner_->cleanCallbackCompleted(this);
    target->onCancelled(bizStartTime, bizFrom);
  }
  void onDeleteError(int64_t bizStartTime, int32_t bizFrom, int32_t) override {
    ICleanCallback* target = target_;
    owner_->cleanCallbackCompleted(this);
    target->onClean(bizStartTime, bizFrom, CleanResult::kFailed, 0);
  }

 private:
  FileContainer* owner_;
  ICleanCallback* target_;
  uint64_t totalSize_;
};

FileContainer::FileContainer() : FileContainer(DeleteTaskQueue::instance()) {}

FileContainer::FileContainer(DeleteTaskQueue& queue)
    : queue_(queue), startTime_(libraryLoadTimeMs), now_(wallClockMs) {}

FileContainer::~FileContainer() { CONTAINER_LOG("%s", "Destroy FileContainer"); }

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

void FileContainer::gc(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                       IGarbageCollectCallback* callback) {
  CONTAINER_LOG("gc root: %p, externalRoot: %p, callback: %p", static_cast<void*>(root),
                static_cast<void*>(externalRoot), static_cast<void*>(callback));
  if (callback == nullptr) return;
  uint64_t total = 0, deleted = 0;
  std::list<BizFileInfo> files;
  GcCallback* request;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (gcCallback_ != nullptr) {
      request = nullptr;
    } else {
      gcCallback_.reset(new GcCallback(this, callback, 0));
      request = gcCallback_.get();
    }
  }
  if (request == nullptr) {
    callback->onCancelled(sequenceId, taskType);  // one collection at a time
    return;
  }
  select(root, externalRoot, false, total, deleted, &files);
  *request = GcCallback(this, callback, total);
  // The queue may answer inside the call (a runner that cannot run it), so
  // the lock is not held across it.
  const int32_t id = queue_.addFileTask(sequenceId, taskType, files, request);
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (gcCallback_.get() == request) gcTaskId_ = id;
}

void FileContainer::clean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                          ICleanCallback* callback) {
  CONTAINER_LOG("clean root: %p, externalRoot: %p, callback: %p", static_cast<void*>(root),
                static_cast<void*>(externalRoot), static_cast<void*>(callback));
  if (callback == nullptr) return;
  uint64_t total = 0, deleted = 0;
  std::list<BizFileInfo> files;
  CleanCallback* request;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (cleanCallback_ != nullptr) {
      request = nullptr;
    } else {
      cleanCallback_.reset(new CleanCallback(this, callback, 0));
      request = cleanCallback_.get();
    }
  }
  if (request == nullptr) {
    callback->onCancelled(sequenceId, taskType);  // one clean at a time
    return;
  }
  select(root, externalRoot, true, total, deleted, &files);
  *request = CleanCallback(this, callback, total);
  const int32_t id = queue_.addFileTask(sequenceId, taskType, files, request);
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (cleanCallback_.get() == request) cleanTaskId_ = id;
}

bool FileContainer::cancelGc(int64_t sequenceId, int32_t taskType) {
  int32_t id;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    CONTAINER_LOG("cancel gc callback: %p, task id: %d", static_cast<void*>(gcCallback_.get()), gcTaskId_);
    if (gcCallback_ == nullptr || gcTaskId_ == 0) return false;
    id = gcTaskId_;
  }
  queue_.cancelTask(sequenceId, taskType, id);
  return true;
}

bool FileContainer::cancelClean(int64_t sequenceId, int32_t taskType) {
  int32_t id;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    CONTAINER_LOG("cancel clean callback: %p, task id: %d", static_cast<void*>(cleanCallback_.get()), cleanTaskId_);
    if (cleanCallback_ == nullptr || cleanTaskId_ == 0) return false;
    id = cleanTaskId_;
  }
  queue_.cancelTask(sequenceId, taskType, id);
  return true;
}

bool FileContainer::cancelCalculateGC(int64_t, int32_t) {
  CONTAINER_LOG("%s", "cancel calculate gc");
  return true;  // calculations answer before they return
}

bool FileContainer::cancelCalculateClean(int64_t, int32_t) {
  CONTAINER_LOG("%s", "cancelCalculateClean");
  return true;
}

void FileContainer::gcCallbackCompleted(GcCallback* done) {
  std::unique_ptr<GcCallback> finished;
  std::lock_guard<std::mutex> lock(stateMutex_);
  CONTAINER_LOG("gc callback: %p, task id %d", static_cast<void*>(done), gcTaskId_);
  if (gcCallback_.get() != done) return;
  finished = std::move(gcCallback_);
  gcTaskId_ = 0;
}

void FileContainer::cleanCallbackCompleted(CleanCallback* done) {
  std::unique_ptr<CleanCallback> finished;
  std::lock_guard<std::mutex> lock(stateMutex_);
  CONTAINER_LOG("clean callback: %p, task id %d", static_cast<void*>(done), cleanTaskId_);
  if (cleanCallback_.get() != done) return;
  finished = std::move(cleanCallback_);
  cleanTaskId_ = 0;
}

}  // namespace orvo_app
