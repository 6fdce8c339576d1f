#include "storage/containers/third_party_container.h"

#include <algorithm>
#include <utility>

#include "app/storage_log.h"
#include "app/thread_service.h"
#include "app/work_queue.h"

namespace orvo_app {

namespace {

constexpr char kContainerTag[] = "store";
constexpr uint64_t kStrategyAnyBits = 0x3F;  // the six collect-strategy bits

#define TC_INFO(...) storageLog(kStorageLogInfo, kContainerTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

}  // namespace

// Set when the container is gone; posted work and deletion reports then do
// nothing. Recursive: work run in place (executor refused it) may post again.
struct ThirdPartyContainer::Lifetime {
  std::recursive_mutex mutex;
  bool dead = false;
};

namespace {

void postOrRun(ITaskTarget* executor, const std::shared_ptr<ThirdPartyContainer::Lifetime>& lifetime,
               std::function<void()> work);

}  // namespace

// Passes the deletion queue's reports of one request to the executor.
class ThirdPartyContainer::Forwarder : public IDeleteCallback {
 public:
  Forwarder(ThirdPartyContainer* owner, ITaskTarget* executor, std::shared_ptr<Lifetime> lifetime, bool isClean,
            int64_t generation)
      : owner_(owner),
        executor_(executor),
        lifetime_(std::move(lifetime)),
        isClean_(isClean),
        generation_(generation) {}

  void onDeleteComplete(int64_t, int32_t, int32_t id, int64_t deleteCount, int64_t deleteSize) override {
    std::unique_ptr<Forwarder> self(this);  // the queue's one report ends it
    TC_INFO("[TC] delete task %d ended: %lld files, %lld bytes", id, static_cast<long long>(deleteCount),
            static_cast<long long>(deleteSize));
    report(End::kComplete, deleteSize);
  }
  void onDeleteCancelled(int64_t, int32_t, int32_t id) override {
    std::unique_ptr<Forwarder> self(this);  // the queue's one report ends it
    TC_INFO("[TC] delete task %d cancelled", id);
    report(End::kCancelled, 0);
  }
  void onDeleteError(int64_t, int32_t, int32_t id) override {
    std::unique_ptr<Forwarder> self(this);  // the queue's one report ends it
    TC_INFO("[TC] delete task %d failed", id);
    report(End::kError, 0);
  }

 private:
  void report(End end, int64_t size) {
    ThirdPartyContainer* owner = owner_;
    const bool isClean = isClean_;
    const int64_t generation = generation_;
    // Copies only: the forwarder may be gone when the work runs.
    postOrRun(executor_, lifetime_,
              [owner, isClean, generation, end, size] { owner->deletionEnded(isClean, generation, end, size); });
  }

  ThirdPartyContainer* owner_;
  ITaskTarget* executor_;
  std::shared_ptr<Lifetime> lifetime_;
  bool isClean_;
  int64_t generation_;
};

namespace {

void postOrRun(ITaskTarget* executor, const std::shared_ptr<ThirdPartyContainer::Lifetime>& lifetime,
               std::function<void()> work) {
  std::shared_ptr<ThirdPartyContainer::Lifetime> held = lifetime;
  auto guarded = [held, work] {
    std::lock_guard<std::recursive_mutex> lock(held->mutex);
    if (!held->dead) work();
  };
  auto* task = new FunctionTask(guarded);  // owns itself once posted
  if (executor != nullptr && executor->post(task, 0)) return;
  task->discard(nullptr);
  guarded();  // an answer must not be lost: run it here
}

}  // namespace

ThirdPartyContainer::ThirdPartyContainer(std::string rootPath, std::string externalRootPath, ITaskTarget* executor,
                                         DeleteTaskQueue& queue, CustomCleanStrategy filter)
    : executor_(executor),
      queue_(queue),
      filter_(std::move(filter)),
      items_(std::move(rootPath), std::move(externalRootPath)),
      lifetime_(std::make_shared<Lifetime>()) {}

ThirdPartyContainer::~ThirdPartyContainer() {
  {
    std::lock_guard<std::recursive_mutex> lock(lifetime_->mutex);
    lifetime_->dead = true;
  }
  // Nothing answers any more; stop what the queue still holds for us.
  for (const Slot* s : {&clean_, &gc_}) {
    if (s->busy && !s->calculating && s->taskId != -1) queue_.cancelTask(s->start, s->from, s->taskId);
  }
}

void ThirdPartyContainer::post(std::function<void()> work) { postOrRun(executor_, lifetime_, std::move(work)); }

std::vector<CacheItem> ThirdPartyContainer::getManagedCacheItems() {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.items();
}

void ThirdPartyContainer::setCacheItemInfo(const std::vector<CacheItem>& items) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.set(items);
  for (const CacheItem& item : items_.items())
    TC_INFO("[TC] CacheItem: %s ; %d", item.path.c_str(), item.external ? 1 : 0);
}

std::vector<std::string> ThirdPartyContainer::getCacheFolders() {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.folders();
}

std::list<BizFileInfo> ThirdPartyContainer::calculate(FileNode* root, FileNode* externalRoot, bool isClean,
                                                      uint64_t& totalSize, uint64_t& selectedSize) {
  std::list<BizFileInfo> selected;
  for (const CacheItem& item : items_.items()) {
    TC_INFO("[TC] - policy_item.path: %s", item.path.c_str());
    TC_INFO("[TC] - findNodeByItem: %s; %s/%s", item.path.c_str(), items_.rootOf(item).c_str(), item.path.c_str());
    FileNode* node = ContainerItems::findNode(root, externalRoot, item);
    if (node == nullptr) {
      TC_INFO("[TC] calculate- node is null: %s", item.path.c_str());
      continue;
    }
    totalSize += node->size;
    if (isClean && (item.flags & kCacheItemCleanable) == 0) continue;
    if ((item.strategy.flags & kStrategyAnyBits) == 0) continue;
    CollectStrategy strategy = item.strategy;
    if (isClean) {
      // A clean takes everything the floors and the recent-time protection allow.
      strategy.maxSize = 0;
      strategy.maxCount = 0;
      strategy.expiredTime = 0;
    }
    filter_.filterFile(node, strategy, selected);
  }
  storageLog(kStorageLogDetail, kContainerTag, __PRETTY_FUNCTION__, __LINE__, "[TC] res size:  %zu", selected.size());
  for (const BizFileInfo& file : selected) {
    selectedSize += file.size;
    TC_INFO("[TC] calculate res item:  %s: %llu", file.path.c_str(), static_cast<unsigned long long>(file.size));
  }
  return selected;
}

void ThirdPartyContainer::answerCancelled(const Slot& taken) {
  if (taken.clean != nullptr) taken.clean->onCancelled(taken.start, taken.from);
  if (taken.gc != nullptr) taken.gc->onCancelled(taken.start, taken.from);
}

void ThirdPartyContainer::request(CacheRequestKind kind, int64_t sequenceId, int32_t taskType, FileNode* root,
                                  FileNode* externalRoot, ICleanCallback* cleanCallback,
                                  IGarbageCollectCallback* gcCallback) {
  const bool isClean = isCleanRequest(kind);
  const bool calculateOnly = isCalculateRequest(kind);
  Slot refused;
  refused.clean = cleanCallback;
  refused.gc = gcCallback;
  refused.start = sequenceId;
  refused.from = taskType;
  TC_INFO("[TC] %s%s- root::%s, externalRoot:%s", calculateOnly ? "calculate " : "", isClean ? "clean" : "gc",
          root != nullptr ? root->fullPath.c_str() : "", externalRoot != nullptr ? externalRoot->fullPath.c_str() : "");
  if (executor_ == nullptr || (root == nullptr && externalRoot == nullptr)) {
    answerCancelled(refused);
    return;
  }
  std::list<BizFileInfo> files;
  int64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slot(isClean);
    if (s.busy) {
      TC_INFO("[TC] busy: %s", isClean ? "clean" : "gc");
    } else {
      s = refused;
      s.busy = true;
      s.calculating = calculateOnly;
      s.generation = generation = ++sequence_;
      files = calculate(root, externalRoot, isClean, s.totalSize, s.selectedSize);
      if (!isClean) {
        TC_INFO("[TC] calculateGC _total_size :  %llu _calculate_size: %llu",
                static_cast<unsigned long long>(s.totalSize), static_cast<unsigned long long>(s.selectedSize));
      }
      refused = Slot();
      refused.busy = true;  // marks "accepted"
    }
  }
  if (!refused.busy) {
    answerCancelled(refused);
    return;
  }
  if (calculateOnly) {
    post([this, isClean, generation] { calculationDone(isClean, generation); });
    return;
  }
  TC_INFO("[TC] deleteFiles size: %zu", files.size());
  // The queue reports exactly once; the forwarder ends with that report.
  const int32_t id =
      queue_.addFileTask(sequenceId, taskType, files, new Forwarder(this, executor_, lifetime_, isClean, generation));
  TC_INFO("[TC] _delete_sequence_id : %d", id);
  bool cancelNow = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slot(isClean);
    if (s.busy && s.generation == generation) {
      s.taskId = id;
      cancelNow = s.cancelRequested;
    }
  }
  if (cancelNow) queue_.cancelTask(sequenceId, taskType, id);
}

void ThirdPartyContainer::calculationDone(bool isClean, int64_t generation) {
  Slot taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slot(isClean);
    if (!s.busy || !s.calculating || s.generation != generation) return;
    taken = s;
    s = Slot();
  }
  const int64_t resident = static_cast<int64_t>(taken.totalSize - std::min(taken.totalSize, taken.selectedSize));
  if (taken.clean != nullptr) taken.clean->onClean(taken.start, taken.from, CleanResult::kFinished, resident);
  if (taken.gc != nullptr) taken.gc->onGarbageCollected(taken.start, taken.from, resident);
}

void ThirdPartyContainer::deletionEnded(bool isClean, int64_t generation, End end, int64_t deleteSize) {
  Slot taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slot(isClean);
    if (!s.busy || s.calculating || s.generation != generation) return;
    taken = s;
    s = Slot();
  }
  if (end == End::kCancelled) {
    answerCancelled(taken);
    return;
  }
  const uint64_t deleted = deleteSize > 0 ? static_cast<uint64_t>(deleteSize) : 0;
  const int64_t resident =
      end == End::kError ? 0 : static_cast<int64_t>(taken.totalSize - std::min(taken.totalSize, deleted));
  if (taken.gc != nullptr) taken.gc->onGarbageCollected(taken.start, taken.from, resident);
  if (taken.clean != nullptr) {
    taken.clean->onClean(taken.start, taken.from, end == End::kError ? CleanResult::kFailed : CleanResult::kFinished,
                         resident);
  }
}

bool ThirdPartyContainer::cancelRequest(CacheRequestKind kind, int64_t, int32_t) {
  const bool isClean = isCleanRequest(kind);
  const bool calculateOnly = isCalculateRequest(kind);
  Slot taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slot(isClean);
    if (!s.busy || s.calculating != calculateOnly) return false;
    if (calculateOnly) {
      // The estimate's own answer is dropped from here on.
      taken = s;
      s = Slot();
    } else if (s.taskId == -1) {
      s.cancelRequested = true;  // the deletion is cancelled as soon as it is queued
      return true;
    } else {
      taken = s;
    }
  }
  if (calculateOnly) {
    post([taken] { answerCancelled(taken); });
  } else {
    // The queue's report of the deletion answers the request.
    TC_INFO("[TC] _delete_sequence_id : %d", taken.taskId);
    queue_.cancelTask(taken.start, taken.from, taken.taskId);
  }
  return true;
}

}  // namespace orvo_app
