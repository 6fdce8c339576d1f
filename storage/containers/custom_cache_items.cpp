#include "storage/containers/custom_cache_items.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "app/storage_log.h"
#include "app/thread_service.h"
#include "app/work_queue.h"

namespace orvo_app {

namespace {

constexpr char kItemsTag[] = "store";
constexpr int32_t kTopLevelModeFolder = 1;
constexpr int32_t kTopLevelModeEntries = 2;
constexpr uint64_t kStrategyBitsMask = 0x3f;  // the six lowest flag bits

#define ITEM_LOG(...) storageLog(kStorageLogInfo, kItemsTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A clean works on a copy with its limits zeroed: everything the
// protections allow goes.
CollectStrategy effectiveStrategy(const CollectStrategy& strategy, bool oneKey) {
  CollectStrategy copy = strategy;
  if (oneKey) copy.maxSize = copy.maxCount = copy.expiredTime = 0;
  return copy;
}

// Sets the access time of `path` to now, keeping its modification time.
void touchAccess(const std::string& path) {
  const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The first regular file below `dir`, depth first in listing order.
bool firstRegularFile(const std::string& dir, std::string* found) {
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return false;
  std::vector<std::string> subdirs;
  bool hit = false;
  while (const struct dirent* entry = readdir(handle)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    const std::string path = dir + "/" + entry->d_name;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) continue;
    if (S_ISREG(status.st_mode)) {
      *found = path;
      hit = true;
      break;
    }
    if (S_ISDIR(status.st_mode) && firstRegularFile(path, found)) {
      hit = true;
      break;
    }
  }
  closedir(handle);
  return hit;
}

void postWork(ITaskTarget* executor, std::function<void()> work) {
  auto* task = new FunctionTask(std::move(work));  // owns itself once posted
  if (executor == nullptr) {
    // An item used without a container's executor answers here.
    task->run(nullptr);
    return;
  }
  // An executor that refuses work is shutting down: the answer is dropped.
  if (!executor->post(task, 0)) task->discard(nullptr);
}

}  // namespace

bool CustomTopLevelFolderManager::checkFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  ITEM_LOG("[TC] checkFolder path: %s", path.c_str());
  if (std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode));
}

std::list<std::string> CustomTopLevelFolderManager::renameFiles(std::list<BizFileInfo>& files) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::list<std::string> renamed;
  for (auto it = files.begin(); it != files.end();) {
    if (std::find(paths_.begin(), paths_.end(), it->path) == paths_.end()) {
      ITEM_LOG("[TC] could not rename path: %s", it->path.c_str());
      it = files.erase(it);
      continue;
    }
    const std::string target = it->path + kTmpBakSuffix;
    ITEM_LOG("[TC] rename path: %s, new_path: %s", it->path.c_str(), target.c_str());
    if (::rename(it->path.c_str(), target.c_str()) != 0) {
      it = files.erase(it);
      continue;
    }
    renamed.push_back(target);
    ++it;
  }
  return renamed;
}

namespace {

// Removes `path` and everything below it without following a link; true
// when it is gone.
bool removeAllNoFollow(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode)) return unlink(path.c_str()) == 0;
  std::list<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const struct dirent* entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  for (const std::string& name : names) removeAllNoFollow(path + "/" + name);
  return rmdir(path.c_str()) == 0;
}

}  // namespace

size_t sweepTmpBakLeftovers(const std::string& directory) {
  std::list<std::string> leftovers;
  DIR* handle = opendir(directory.c_str());
  if (handle == nullptr) return 0;
  while (const struct dirent* entry = readdir(handle)) {
    if (endsWith(entry->d_name, kTmpBakSuffix)) leftovers.push_back(directory + "/" + entry->d_name);
  }
  closedir(handle);
  size_t removed = 0;
  for (const std::string& path : leftovers) {
    ITEM_LOG("[TC] remove leftover %s", path.c_str());
    if (removeAllNoFollow(path)) ++removed;
  }
  return removed;
}

bool removeTmpBakLeftover(const std::string& path) {
  const std::string leftover = path + kTmpBakSuffix;
  struct stat status;
  if (lstat(leftover.c_str(), &status) != 0) return false;
  ITEM_LOG("[TC] remove leftover %s", leftover.c_str());
  return removeAllNoFollow(leftover);
}

// Ends a folder clean when its queued deletion ends; deletes itself after
// its one report.
class FolderCacheItem::Deletion : public IDeleteCallback {
 public:
  Deletion(std::shared_ptr<Link> link, ITaskTarget* executor, int32_t sequence, int64_t containerSeq, uint64_t size)
      : link_(std::move(link)), executor_(executor), sequence_(sequence), containerSeq_(containerSeq), size_(size) {}
  void onDeleteComplete(int64_t bizStartTime, int32_t bizFrom, int32_t, int64_t, int64_t) override {
    end(bizStartTime, bizFrom, size_);
  }
  void onDeleteCancelled(int64_t bizStartTime, int32_t bizFrom, int32_t) override { end(bizStartTime, bizFrom, 0); }
  void onDeleteError(int64_t bizStartTime, int32_t bizFrom, int32_t) override { end(bizStartTime, bizFrom, 0); }

 private:
  void end(int64_t bizStartTime, int32_t bizFrom, uint64_t size) {
    std::shared_ptr<Link> link = link_;
    const int32_t sequence = sequence_;
    const int64_t containerSeq = containerSeq_;
    ITaskTarget* executor = executor_;
    delete this;  // the queue reports each task once
    postWork(executor, [link, sequence, bizStartTime, bizFrom, containerSeq, size] {
      ICacheItemOwner* owner = nullptr;
      {
        std::lock_guard<std::mutex> lock(link->mutex);
        if (link->item != nullptr) owner = link->item->endClean(sequence);
      }
      // Told without the lock: the owner may start the next clean.
      if (owner != nullptr) owner->onCacheItemCleanComplete(bizStartTime, bizFrom, containerSeq, size);
    });
  }

  std::shared_ptr<Link> link_;
  ITaskTarget* executor_;
  int32_t sequence_;
  int64_t containerSeq_;
  uint64_t size_;
};

FolderCacheItem::FolderCacheItem(int32_t module, std::string path, ICacheItemOwner* owner, ITaskTarget* executor,
                                 DeleteTaskQueue& queue, bool configured, const CollectStrategy& strategy,
                                 CustomCleanStrategy filter)
    : path_(std::move(path)),
      owner_(owner),
      executor_(executor),
      configured_(configured),
      topLevelFolder_(strategy.topLevelFolder),
      topLevelMode_(strategy.topLevelMode),
      queue_(queue),
      filter_(std::move(filter)),
      link_(std::make_shared<Link>()) {
  (void)module;
  link_->item = this;
}

FolderCacheItem::~FolderCacheItem() {
  std::lock_guard<std::mutex> lock(link_->mutex);
  link_->item = nullptr;
}

void FolderCacheItem::setCleanHandler(IFolderCleanHandler* handler) { handler_.reset(handler); }

bool FolderCacheItem::addFolder(const std::string& path) {
  const bool found = folders_.checkFolder(path);
  struct stat status;
  if (configured_ && topLevelFolder_ && topLevelMode_ == kTopLevelModeEntries && lstat(path.c_str(), &status) == 0) {
    // A new entry counts as just used.
    if (S_ISREG(status.st_mode)) {
      touchAccess(path);
    } else if (S_ISDIR(status.st_mode)) {
      std::string file;
      if (firstRegularFile(path, &file)) touchAccess(file);
    }
  }
  return found;
}

size_t FolderCacheItem::calculate(int64_t, FileNode* node, bool oneKey, const CollectStrategy& strategy) {
  ORVO_STORAGE_LOG(kItemsTag, "[TC]- calculate oneKey: %d, path: %s, node: %s", oneKey ? 1 : 0, path_.c_str(),
                   node != nullptr ? node->name.c_str() : "");
  if (!topLevelFolder_ || (strategy.flags & kStrategyBitsMask) == 0 || node == nullptr) return 0;
  const FiltOption option =
      topLevelMode_ == kTopLevelModeFolder && !oneKey ? FiltOption::kNodeItself : FiltOption::kEachChild;
  std::list<BizFileInfo> selected;
  filter_.filterTopLevelFile(option, node, effectiveStrategy(strategy, oneKey), selected);
  size_t size = 0;
  for (const BizFileInfo& file : selected) size += file.size;
  if (!selected.empty()) {
    ORVO_STORAGE_LOG(kItemsTag, "[TC] calculate- calculate_size: %zu, count: %zu", size, selected.size());
  }
  return size;
}

bool FolderCacheItem::checkAndClean(int64_t bizStartTime, int32_t bizFrom, int64_t containerSeq, FileNode* node,
                                    bool oneKey, const CollectStrategy& strategy) {
  int32_t sequence;
  {
    std::lock_guard<std::mutex> lock(link_->mutex);
    sequence = ++sequence_;
    cleaning_ = false;
  }
  ORVO_STORAGE_LOG(kItemsTag, "[TC] - checkAndClean - new_id: %d, oneKey: %d, path: %s, node: %s", sequence,
                   oneKey ? 1 : 0, path_.c_str(), node != nullptr ? node->name.c_str() : "");
  if ((strategy.flags & kStrategyBitsMask) == 0 || node == nullptr) return false;
  const FiltOption option = topLevelMode_ == kTopLevelModeFolder ? FiltOption::kNodeItself : FiltOption::kEachChild;
  std::list<BizFileInfo> selected;
  filter_.filterTopLevelFile(option, node, effectiveStrategy(strategy, oneKey), selected);
  ITEM_LOG("[TC]  checkAndClean- file_list: %zu", selected.size());
  if (selected.empty()) return false;
  std::list<std::string> renamed = folders_.renameFiles(selected);
  if (renamed.empty()) return false;
  ITEM_LOG("[TC] checkAndClean- renamed_list: %zu", renamed.size());
  {
    std::lock_guard<std::mutex> lock(link_->mutex);
    cleaning_ = true;
  }

  std::list<std::string> removed;
  uint64_t size = 0;
  for (const BizFileInfo& file : selected) {
    ITEM_LOG("[TC] checkAndClean- delete_file_path: %s", file.path.c_str());
    removed.push_back(file.path);
    size += file.size;
  }
  // The owner hears of the clean once the deletion has ended.
  std::unique_ptr<Deletion> deletion(new Deletion(link_, executor_, sequence, containerSeq, size));
  const int32_t id = queue_.addPathTask(bizStartTime, bizFrom, renamed, deletion.release());  // deletes itself
  ITEM_LOG("[TC] _delete_sequence_id : %d", id);
  if (handler_ != nullptr) {
    ITEM_LOG("[TC] checkAndClean- onlyTopLevel call handler new_id: %d", sequence);
    handler_->onFoldersDeleted(removed);
  }
  return true;
}

void FolderCacheItem::cancelClean() {
  std::lock_guard<std::mutex> lock(link_->mutex);
  cleaning_ = false;
  ++sequence_;  // the running deletion's report is dropped
}

bool FolderCacheItem::cleaning() {
  std::lock_guard<std::mutex> lock(link_->mutex);
  return cleaning_;
}

ICacheItemOwner* FolderCacheItem::endClean(int32_t sequence) {
  if (sequence != sequence_ || !cleaning_) return nullptr;
  cleaning_ = false;
  return owner_;
}

CustomCacheItem::CustomCacheItem(int32_t module, std::string path, ICacheItemOwner* owner, ICustomCleanHandler* handler,
                                 ITaskTarget* executor, CustomCleanStrategy filter)
    : path_(std::move(path)),
      owner_(owner),
      handler_(handler),
      executor_(executor),
      filter_(std::move(filter)),
      link_(std::make_shared<Link>()) {
  (void)module;
  link_->item = this;
}

CustomCacheItem::~CustomCacheItem() {
  std::lock_guard<std::mutex> lock(link_->mutex);
  link_->item = nullptr;
}

size_t CustomCacheItem::calculate(int64_t, int32_t, int64_t, FileNode* node, bool oneKey,
                                  const CollectStrategy& strategy) {
  ITEM_LOG("[TC]- calculate oneKey: %d, path: %s, node: %s", oneKey ? 1 : 0, path_.c_str(),
           node != nullptr ? node->name.c_str() : "");
  if ((strategy.flags & kStrategyBitsMask) == 0 || node == nullptr) return 0;
  std::list<BizFileInfo> selected;
  filter_.filterFile(node, effectiveStrategy(strategy, oneKey), selected);
  size_t size = 0;
  for (const BizFileInfo& file : selected) size += file.size;
  if (!selected.empty()) ITEM_LOG("[TC] calculate- calculate_size: %zu", size);
  return size;
}

bool CustomCacheItem::checkAndClean(int64_t bizStartTime, int32_t bizFrom, int64_t containerSeq, FileNode* node,
                                    bool oneKey, const CollectStrategy& strategy) {
  std::unique_lock<std::mutex> lock(link_->mutex);
  const int32_t id = ++sequence_;
  ORVO_STORAGE_LOG(kItemsTag, "[TC] - checkAndClean - new_id: %d, oneKey: %d, path: %s, node: %s", id, oneKey ? 1 : 0,
                   path_.c_str(), node != nullptr ? node->name.c_str() : "");
  if ((strategy.flags & kStrategyBitsMask) == 0 || node == nullptr) {
    cleaning_ = false;
    return false;
  }
  CollectStrategy copy = effectiveStrategy(strategy, oneKey);
  std::list<BizFileInfo> selected;
  filter_.filterFile(node, copy, selected);
  ORVO_STORAGE_LOG(kItemsTag, "[TC] checkAndClean- file_list: %zu", selected.size());
  if (selected.empty()) {
    cleaning_ = false;
    return false;
  }
  pending_[id] = containerSeq;
  if (handler_ == nullptr) return false;
  cleaning_ = true;
  ITEM_LOG("[TC] checkAndClean- call handler new_id: %d", id);
  uint64_t selectedSize = 0;
  for (const BizFileInfo& file : selected) selectedSize += file.size;
  // The handler is told the size that will remain.
  if (copy.maxSize >= 0) copy.maxSize = static_cast<int64_t>(node->size > selectedSize ? node->size - selectedSize : 0);
  lock.unlock();  // the handler may answer inside the call
  handler_->recycle(bizStartTime, bizFrom, id, oneKey, copy, selected);
  return true;
}

void CustomCacheItem::onRecycleComplete(int64_t bizStartTime, int32_t bizFrom, int32_t cleanId, size_t size,
                                        const std::list<BizFileInfo>&) {
  ORVO_STORAGE_LOG(kItemsTag, "[TC] onRecycleComplete- _clean_sequence: %d, %s", cleanId, path_.c_str());
  std::shared_ptr<Link> link = link_;
  postWork(executor_, [link, bizStartTime, bizFrom, cleanId, size] {
    ICacheItemOwner* owner = nullptr;
    int64_t containerSeq = 0;
    {
      std::lock_guard<std::mutex> lock(link->mutex);
      if (link->item != nullptr) owner = link->item->endClean(cleanId, &containerSeq);
    }
    if (owner != nullptr) owner->onCacheItemCleanComplete(bizStartTime, bizFrom, containerSeq, size);
  });
}

ICacheItemOwner* CustomCacheItem::endClean(int32_t cleanId, int64_t* containerSeq) {
  if (cleanId != sequence_ || !cleaning_) return nullptr;
  cleaning_ = false;
  auto found = pending_.find(cleanId);
  if (found == pending_.end()) return nullptr;
  *containerSeq = found->second;
  pending_.erase(found);
  return owner_;
}

bool CustomCacheItem::cleaning() {
  std::lock_guard<std::mutex> lock(link_->mutex);
  return cleaning_;
}

void CustomCacheItem::cancelClean(int64_t bizStartTime, int32_t bizFrom, int64_t containerSeq) {
  int32_t id;
  {
    std::lock_guard<std::mutex> lock(link_->mutex);
    ITEM_LOG("[TC] cancelClean- _is_cleaning::%d, _sequence_id: %d", cleaning_ ? 1 : 0, sequence_);
    if (!cleaning_) return;
    cleaning_ = false;
    id = ++sequence_;  // a late answer of the cancelled run is dropped
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->second == containerSeq) {
        pending_.erase(it);
        break;
      }
    }
  }
  if (handler_ != nullptr) handler_->cancelRecycle(bizStartTime, bizFrom, id);
}

}  // namespace orvo_app
