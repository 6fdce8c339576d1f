#include "storage/containers/custom_container.h"

#include <utility>

#include "app/storage_log.h"
#include "app/thread_service.h"
#include "app/work_queue.h"

namespace orvo_app {

namespace {

constexpr char kCustomTag[] = "store";
constexpr int32_t kModeFolder = 1;
constexpr int32_t kModeEntries = 2;

#define CUSTOM_LOG(...) storageLog(kStorageLogInfo, kCustomTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

const char* rootName(const FileNode* node) {
  if (node == nullptr) return "";
  return node->fullPath.empty() ? node->name.c_str() : node->fullPath.c_str();
}

int64_t resident(int64_t total, int64_t cleaned) { return total > cleaned ? total - cleaned : 0; }

}  // namespace

CustomContainer::CustomContainer(std::string rootPath, std::string externalRootPath, ITaskTarget* executor,
                                 DeleteTaskQueue& queue, CustomCleanStrategy filter)
    : executor_(executor),
      items_(std::move(rootPath), std::move(externalRootPath)),
      queue_(queue),
      filter_(std::move(filter)) {}

CustomContainer::~CustomContainer() {
  lifetime_.end();
  std::lock_guard<std::mutex> lock(cacheItemsMutex_);
  for (const std::unique_ptr<FolderCacheItem>& item : configuredItems_) folderCacheItems_.erase(item->getPath());
}

void CustomContainer::post(std::function<void()> work) { lifetime_.post(executor_, std::move(work)); }

std::vector<CacheItem> CustomContainer::getManagedCacheItems() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return items_.items();
}

std::vector<std::string> CustomContainer::getCacheFolders() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return items_.folders();
}

void CustomContainer::setCacheItemInfo(const std::vector<CacheItem>& items) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  items_.set(items);
  for (const CacheItem& item : items_.items())
    CUSTOM_LOG("[TC] CacheItem: %s ; %d", item.path.c_str(), item.external ? 1 : 0);
  if (configured_) return;
  configured_ = true;
  std::lock_guard<std::mutex> itemsLock(cacheItemsMutex_);
  for (const CacheItem& item : items_.items()) {
    const CollectStrategy& strategy = item.strategy;
    if (!strategy.topLevelFolder || (strategy.topLevelMode != kModeFolder && strategy.topLevelMode != kModeEntries)) {
      continue;
    }
    // Item paths come from the configuration: one that climbs out of its
    // root is left alone.
    if (pathClimbsOut(item.path)) continue;
    const std::string path = items_.absolutePath(item);
    // What a deletion cut short left behind goes first.
    if (strategy.topLevelMode == kModeEntries) {
      sweepTmpBakLeftovers(path);
    } else {
      removeTmpBakLeftover(path);
    }
    std::unique_ptr<FolderCacheItem> folder(
        new FolderCacheItem(static_cast<int32_t>(item.module), path, this, executor_, queue_, true, strategy, filter_));
    folderCacheItems_.emplace(path, folder.get());
    configuredItems_.push_back(std::move(folder));
  }
}

FileNode* CustomContainer::findNodeByItem(FileNode* root, FileNode* externalRoot, const CacheItem& item) const {
  CUSTOM_LOG("[TC] - findNodeByItem: %s; %s", item.path.c_str(), items_.absolutePath(item).c_str());
  return ContainerItems::findNode(root, externalRoot, item);
}

void CustomContainer::answerCancelled(const Pending& pending) {
  if (pending.clean != nullptr) pending.clean->onCancelled(pending.cleanStart, pending.cleanFrom);
  if (pending.gc != nullptr) pending.gc->onCancelled(pending.gcStart, pending.gcFrom);
}

CustomContainer::Pending CustomContainer::takeRequest(bool clean) {
  Pending taken;
  if (clean) {
    inClean_ = false;
    std::swap(taken.clean, pending_.clean);
  } else {
    inGc_ = false;
    std::swap(taken.gc, pending_.gc);
  }
  return taken;
}

void CustomContainer::request(Kind kind, int64_t bizStartTime, int32_t bizFrom, FileNode* root, FileNode* externalRoot,
                              ICleanCallback* cleanCallback, IGarbageCollectCallback* gcCallback) {
  const bool clean = kind == Kind::kClean || kind == Kind::kCalculateClean;
  const bool calculate = kind == Kind::kCalculateClean || kind == Kind::kCalculateGc;
  CUSTOM_LOG("[TC] request %d- root::%s, externalRoot:%s", static_cast<int>(kind), rootName(root),
             rootName(externalRoot));
  if (cleanCallback == nullptr && gcCallback == nullptr) return;
  if (executor_ == nullptr) {
    // Nothing would ever run the answer.
    Pending now;
    now.clean = cleanCallback;
    now.gc = gcCallback;
    now.cleanStart = now.gcStart = bizStartTime;
    now.cleanFrom = now.gcFrom = bizFrom;
    answerCancelled(now);
    return;
  }
  Pending superseded;
  int64_t sequence;
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // A new request ends the one before: its callbacks are answered now
    // rather than never.
    superseded = pending_;
    pending_ = Pending();
    totalSize_ = 0;
    cleanedSize_ = 0;
    sequence = ++sequence_;
    inClean_ = clean;
    inGc_ = !clean;
    if (clean) {
      pending_.clean = cleanCallback;
      pending_.cleanStart = bizStartTime;
      pending_.cleanFrom = bizFrom;
    } else {
      pending_.gc = gcCallback;
      pending_.gcStart = bizStartTime;
      pending_.gcFrom = bizFrom;
    }
    CUSTOM_LOG("[TC] do request-  _sequence_id: %ld", static_cast<long>(sequence));
    for (const CacheItem& item : items_.items()) {
      FileNode* node = findNodeByItem(root, externalRoot, item);
      if (node == nullptr) {
        CUSTOM_LOG("[TC] - node is null: %s", item.path.c_str());
        continue;
      }
      totalSize_ += static_cast<int64_t>(node->size);
      if (clean && (item.flags & kCacheItemCleanable) == 0) continue;
      const std::string path = items_.absolutePath(item);
      std::lock_guard<std::mutex> itemsLock(cacheItemsMutex_);
      auto custom = customCacheItems_.find(path);
      if (custom != customCacheItems_.end()) {
        if (calculate) {
          cleanedSize_ += static_cast<int64_t>(
              custom->second->calculate(bizStartTime, bizFrom, sequence, node, clean, item.strategy));
        } else if (custom->second->checkAndClean(bizStartTime, bizFrom, sequence, node, clean, item.strategy)) {
          started = true;
        }
      }
      auto folder = folderCacheItems_.find(path);
      if (folder != folderCacheItems_.end()) {
        if (calculate) {
          cleanedSize_ += static_cast<int64_t>(folder->second->calculate(sequence, node, clean, item.strategy));
        } else if (folder->second->checkAndClean(bizStartTime, bizFrom, sequence, node, clean, item.strategy)) {
          started = true;
        }
      }
    }
  }
  answerCancelled(superseded);
  if (calculate) {
    post([this, clean, bizStartTime, bizFrom, sequence] {
      onCalculateFinished(clean, bizStartTime, bizFrom, sequence);
    });
  } else if (!started) {
    post([this, bizStartTime, bizFrom, sequence] { onCacheItemCleanComplete(bizStartTime, bizFrom, sequence, 0); });
  }
}

void CustomContainer::onCalculateFinished(bool clean, int64_t bizStartTime, int32_t bizFrom, int64_t sequence) {
  Pending taken;
  int64_t size;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    CUSTOM_LOG("[TC] do onCalculateFinished- sequence: %ld", static_cast<long>(sequence));
    if (sequence != sequence_) return;
    size = resident(totalSize_, cleanedSize_);
    taken = takeRequest(clean);
  }
  if (taken.clean != nullptr) taken.clean->onClean(bizStartTime, bizFrom, CleanResult::kFinished, size);
  if (taken.gc != nullptr) taken.gc->onGarbageCollected(bizStartTime, bizFrom, size);
}

void CustomContainer::onCacheItemCleanComplete(int64_t bizStartTime, int32_t bizFrom, int64_t sequence, uint64_t size) {
  Pending done;
  int64_t remaining;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    CUSTOM_LOG("[TC] onCacheItemCleanComplete-  _in_clean: %d _in_gc: %d , sequence: %ld", inClean_ ? 1 : 0,
               inGc_ ? 1 : 0, static_cast<long>(sequence));
    if (sequence != sequence_ || !(inClean_ || inGc_) || (pending_.clean == nullptr && pending_.gc == nullptr)) return;
    cleanedSize_ += static_cast<int64_t>(size);
    {
      std::lock_guard<std::mutex> itemsLock(cacheItemsMutex_);
      for (const auto& entry : customCacheItems_) {
        if (entry.second->cleaning()) return;
      }
      for (const auto& entry : folderCacheItems_) {
        if (entry.second->cleaning()) return;
      }
    }
    CUSTOM_LOG("[TC] ----<<< all item finished- sequence: %ld", static_cast<long>(sequence));
    inClean_ = inGc_ = false;
    done = pending_;
    pending_ = Pending();
    remaining = resident(totalSize_, cleanedSize_);
  }
  if (done.gc != nullptr) done.gc->onGarbageCollected(bizStartTime, bizFrom, remaining);
  if (done.clean != nullptr) done.clean->onClean(bizStartTime, bizFrom, CleanResult::kFinished, remaining);
}

bool CustomContainer::cancelRequest(Kind kind, int64_t bizStartTime, int32_t bizFrom) {
  const bool clean = kind == Kind::kClean || kind == Kind::kCalculateClean;
  post([this, kind, clean, bizStartTime, bizFrom] {
    Pending taken;
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      if (kind != Kind::kCalculateClean) ++sequence_;
      const int64_t sequence = sequence_;
      taken = takeRequest(clean);
      if (kind == Kind::kClean || kind == Kind::kGc) {
        std::lock_guard<std::mutex> itemsLock(cacheItemsMutex_);
        for (const auto& entry : customCacheItems_) entry.second->cancelClean(bizStartTime, bizFrom, sequence);
        for (const auto& entry : folderCacheItems_) entry.second->cancelClean();
      }
    }
    if (taken.clean != nullptr) taken.clean->onCancelled(bizStartTime, bizFrom);
    if (taken.gc != nullptr) taken.gc->onCancelled(bizStartTime, bizFrom);
  });
  return true;
}

ICustomCacheItem* CustomContainer::createCustomCacheItem(int32_t module, bool external, const char* path,
                                                         ICustomCleanHandler* handler) {
  if (path == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(cacheItemsMutex_);
  auto* item = new CustomCacheItem(module, path, this, handler, executor_, filter_);  // released by the caller
  customCacheItems_.emplace(path, item);  // a path already registered keeps its item
  CUSTOM_LOG("[TC] createCustomCacheItem: %s ; %d; %d", path, module, external ? 1 : 0);
  return item;
}

void CustomContainer::releaseCustomCacheItem(ICustomCacheItem* item) {
  auto* custom = dynamic_cast<CustomCacheItem*>(item);
  if (custom == nullptr) return;
  std::lock_guard<std::mutex> lock(cacheItemsMutex_);
  auto found = customCacheItems_.find(custom->getPath());
  if (found != customCacheItems_.end() && found->second == custom) customCacheItems_.erase(found);
  delete custom;
}

FolderCacheItem* CustomContainer::createFolderCacheItem(int32_t module, bool external, const char* path) {
  if (path == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(cacheItemsMutex_);
  CollectStrategy strategy;  // not configured: takes no strategy of its own
  auto* item =
      new FolderCacheItem(module, path, this, executor_, queue_, false, strategy, filter_);  // released by the caller
  folderCacheItems_.emplace(path, item);
  ORVO_STORAGE_LOG(kCustomTag, "[TC] createFolderCacheItem: %s ; %d; %d", path, module, external ? 1 : 0);
  return item;
}

void CustomContainer::releaseFolderCacheItem(FolderCacheItem* item) {
  if (item == nullptr) return;
  std::lock_guard<std::mutex> lock(cacheItemsMutex_);
  for (const std::unique_ptr<FolderCacheItem>& own : configuredItems_) {
    if (own.get() == item) return;  // the container's own; goes with it
  }
  auto found = folderCacheItems_.find(item->getPath());
  if (found != folderCacheItems_.end() && found->second == item) folderCacheItems_.erase(found);
  delete item;
}

FolderCacheItem* CustomContainer::getFolderCacheItem(const std::string& path) {
  std::lock_guard<std::mutex> lock(cacheItemsMutex_);
  auto found = folderCacheItems_.find(path);
  return found != folderCacheItems_.end() ? found->second : nullptr;
}

}  // namespace orvo_app
