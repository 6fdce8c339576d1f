/*
 * Follows each finished garbage collection with a new scan and works through a queue of scan and
 * clean tasks. The collector reports to GcReport, which hands over to the executor; there
 * executeDiffScan sums the managed files, queues one task per root and calls executeNextTask to
 * start one. Directory trees are guarded by treeMutex_ and the queue by queueMutex_, and no
 * function here holds both at once. initConfig supplies the container manager that the folder
 * lookup and the manual clean rely on; without it both are skipped.
 */
#include "storage/storage_core.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include "app/storage_log.h"
#include "app/thread_service.h"
#include "app/work_queue.h"
#include "storage/containers/cache_container_manager.h"
#include "storage/slice_tasks.h"
#include "storage/space_monitor_config.h"
#include "storage/storage_hit_point_recorder.h"

namespace orvo_app {

namespace {

constexpr char kCoreTag[] = "store";
}  // namespace

// Reports the end of a garbage collection to the core.
class StorageCore::GcReport : public IGarbageCollectCallback {
 public:
  // Stores the pointer and nothing more, which matters because the core passes itself while its
  // own constructor is still running.
  explicit GcReport(StorageCore* core) : core_(core) {}
  void onGarbageCollected(int64_t sequenceId, int32_t taskType, int64_t residentSize) override {
    storageLogError(kCoreTag, __PRETTY_FUNCTION__, __LINE__, "[SM]Gc Completed, CurrentSize:%ld",
                    static_cast<long>(residentSize));
    core_->onGcAsync(sequenceId, taskType, residentSize);
  }
  // A cancelled collection brings no new size, so no scan is queued; the core just goes on with
  // the next task. The lambda captures the core rather than this report.
  void onCancelled(int64_t, int32_t) override {
    storageLog(kStorageLogDetail, kCoreTag, __PRETTY_FUNCTION__, __LINE__, "%s", "[SM] Gc All onCancelled");
    StorageCore* core = core_;
    core->post([core] { core->executeNextTask(); });
  }

 private:
  StorageCore* core_;
};

// The executor is borrowed, not owned. It is registered with the shared slice runner here, and the
// destructor releases the same pointer.
StorageCore::StorageCore(std::string root, std::string scanRoot, std::string version, ITaskTarget* executor,
                         ITaskTarget* secondThread)
    : root_(std::move(root)),
      scanRoot_(std::move(scanRoot)),
      version_(std::move(version)),
      executor_(executor),
      gcReport_(new GcReport(this)) {
  (void)secondThread;
  // Scans and deletions run on the storage executor.
  if (executor_ != nullptr) SliceTaskRunner::instance().init(executor_);
}

StorageCore::~StorageCore() {
  if (executor_ != nullptr) SliceTaskRunner::instance().release(executor_);
  lifetime_.end();
}

// Work goes through lifetime_, which the destructor ends, rather than straight to the executor.
void StorageCore::post(std::function<void()> work) { lifetime_.post(executor_, std::move(work)); }

void StorageCore::initConfig(CacheContainerManager* manager) {
  manager_ = manager;
  storageLog(kStorageLogInfo, kCoreTag, __PRETTY_FUNCTION__, __LINE__, "%s", "[SM] initExcelData");
  gc_dir_config::SpaceMonitorConfig& config = gc_dir_config::SpaceMonitorConfig::instance();
  config.load();
  // rows() returns a copy, so the manager gets a snapshot: rows set in the configuration later do
  // not reach it until initConfig runs again.
  if (manager_ != nullptr) manager_->setRows(config.rows());
}

void StorageCore::getPathSize(BizFileInfo* info) {
  storageLog(kStorageLogInfo, kCoreTag, __PRETTY_FUNCTION__, __LINE__, "[SM] Core::%s, path:%s", "getPathSize",
             info->path.c_str());
  FileNode* node = nullptr;
  {
    // The figures are copied while the lock is held, because setTrees may free the node once it is
    // released. After this block the pointer only tells whether the path was found.
    std::lock_guard<std::mutex> lock(treeMutex_);
    node = findFileNode(info->external ? externalNode_.get() : rootNode_.get(), info->path);
    if (node != nullptr) {
      info->size = node->size;
      info->modifyTime = node->modifyTime;
      info->accessTime = node->accessTime;
    }
  }
  if (node != nullptr) {
    storageLog(kStorageLogInfo, kCoreTag, __PRETTY_FUNCTION__, __LINE__, "[SM] Core::%s GetInfoFrom Root:%s,Size:%zu",
               "getPathSize", info->path.c_str(), static_cast<size_t>(info->size));
    return;
  }
  // A path that climbs out is reported with zeros and never measured on disk.
  if (pathClimbsOut(info->path)) {
    info->size = 0;
    info->modifyTime = 0;
    info->accessTime = 0;
  } else {
    measurePath(root_ + "/" + info->path, info);
  }
  storageLog(kStorageLogInfo, kCoreTag, __PRETTY_FUNCTION__, __LINE__, "[SM] SyncScan Complete:%s,Size:%zu",
             info->path.c_str(), static_cast<size_t>(info->size));
}

void StorageCore::onGcAsync(int64_t sequenceId, int32_t taskType, int64_t currentSize) {
  storageLog(kStorageLogInfo, kCoreTag, __PRETTY_FUNCTION__, __LINE__, "%s", "[SM] onGcAsync");
  // Hops to the executor so that the tree walk does not run inside the collector's callback.
  post([this, sequenceId, taskType, currentSize] { executeDiffScan(sequenceId, taskType, currentSize); });
}

// Sums the files that lie in or below the given folders. Nested folders are not counted twice,
// since each node is visited once. For a managed "files/render", a file of 10 bytes and one of 20
// in a subfolder give 30.
int64_t StorageCore::managedSizeOf(FileNode* tree, const std::vector<std::string>& folders) const {
  if (tree == nullptr) return 0;
  std::map<FileNode*, int32_t> marks;
  for (const std::string& folder : folders) {
    if (FileNode* node = findFileNode(tree, folder)) marks[node] = kCategoryManaged;
  }
  // With no folder found in this tree the sum must be 0, so the walk is spared.
  if (marks.empty()) return 0;
  // Depth first from the root; a node's category is the first mark found on
  // the way up (11 at the root).
  int64_t total = 0;
  std::vector<FileNode*> stack{tree};
  while (!stack.empty()) {
    FileNode* node = stack.back();
    stack.pop_back();
    int32_t category = kCategoryOther;
    // The walk starts at the node itself, so a managed folder below an unmanaged parent keeps its
    // own mark. It stops before the root, whose mark is never looked up.
    for (FileNode* walk = node; walk->parent != nullptr; walk = walk->parent) {
      auto found = marks.find(walk);
      if (found != marks.end()) {
        category = found->second;
        break;
      }
    }
    // Storing the result lets children stop at their parent instead of climbing further. This
    // works because a parent is popped before its children are pushed.
    if (node->parent != nullptr) marks[node] = category;
    if (category == kCategoryManaged && node->isDir == 0) total += static_cast<int64_t>(node->size);
    // Pushed in reverse so that children are popped in their stored order; the total does not
    // depend on it.
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) stack.push_back(child->get());
  }
  return total;
}

void StorageCore::executeDiffScan(int64_t sequenceId, int32_t taskType, int64_t currentSize) {
  storageLog(kStorageLogDetail, kCoreTag, __PRETTY_FUNCTION__, __LINE__, "%s", "[SM] Execute DiffScan");
  std::vector<std::string> folders;
  // Fetched before the tree lock is taken, so the manager is not called while it is held.
  if (manager_ != nullptr) folders = manager_->getCacheFolders();
  int64_t managed = 0;
  {
    std::lock_guard<std::mutex> lock(treeMutex_);
    managed = managedSizeOf(rootNode_.get(), folders) + managedSizeOf(externalNode_.get(), folders);
  }
  // The sum comes from the trees of the last scan, before the scan queued below can replace them.
  managedSize_ = managed;
  residentSize_ = currentSize;
  phase_ = kPhaseScan;
  addTasks(sequenceId, taskType, kTaskScheduledScan, kDiffScanInterval, 1, nullptr);
  executeNextTask();
}

// Queues a pair of tasks that differ only in id and external flag, 0 and then 1. The lock spans
// both, so no other thread sees half a pair. With an empty root nothing is queued.
void StorageCore::addTasks(int64_t sequenceId, int32_t taskType, int32_t kind, int32_t interval, uint8_t secondFlag,
                           void* listener) {
  if (root_.empty()) return;
  // Shared by all cores and counted up before use: the first pair gets ids 1 and 2, the next 3 and
  // 4.
  static std::atomic<int32_t> counter{0};
  std::lock_guard<std::mutex> lock(queueMutex_);
  for (uint8_t external = 0; external <= 1; ++external) {
    StorageTask task;
    task.kind = kind;
    task.id = ++counter;
    task.external = external;
    task.secondFlag = secondFlag;
    task.interval = interval;
    task.path = root_;
    task.sequenceId = sequenceId;
    task.taskType = taskType;
    if (kind == kTaskManualScan || kind == kTaskManualClean) task.listener = listener;
    queue_[task.id] = task;
  }
}

void StorageCore::executeNextTask() {
  storageLog(kStorageLogInfo, kCoreTag, __PRETTY_FUNCTION__, __LINE__, "[SM] Core::%s, Enter", "executeNextTask");
  StorageTask task;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (queue_.empty()) {
      storageLogError(kCoreTag, __PRETTY_FUNCTION__, __LINE__, "[SM] Core::%s Task Is Empty", "executeNextTask");
      return;
    }
    // The task is copied so that the lock can be dropped before it runs, since a starter or the
    // manager may call back into the queue.
    task = queue_.begin()->second;
    lastStarted_ = task.id;
    // Only a manual clean leaves the queue as it starts. A scan stays queued, and calling this
    // again without removing it would pick it up once more.
    if (task.kind == kTaskManualClean) queue_.erase(queue_.begin());
  }
  storageLog(kStorageLogInfo, kCoreTag, __PRETTY_FUNCTION__, __LINE__,
             "[SM] Execute Task Start==>Type:%d, id:%d, interval:%d", task.kind, task.id, task.interval);
  switch (task.kind) {
    case kTaskScheduledScan:
    case kTaskManualScan: {
      const bool scheduled = task.kind == kTaskScheduledScan;
      storageLog(kStorageLogInfo, kCoreTag, __PRETTY_FUNCTION__, __LINE__, "%s",
                 scheduled ? "[SM] doScheduleScan Enter" : "[SM] doManualScan Enter");
      StorageHitPointRecorder::instance().recordScanStart(scheduled ? StorageHitPointRecorder::kScheduledScan
                                                                    : StorageHitPointRecorder::kManualScan);
      phase_ = scheduled ? kPhaseScan : kPhaseManualScan;
      // The starter is optional; without one the phase still changes but no scan begins.
      if (scanStarter_) scanStarter_(task);
      break;
    }
    case kTaskManualClean: {
      storageLog(kStorageLogInfo, kCoreTag, __PRETTY_FUNCTION__, __LINE__, "%s", "[SM] doManualClean Enter");
      int64_t total = 0;
      int64_t free = 0;
      if (spaceSource_) spaceSource_(&total, &free);
      FileNode* root;
      FileNode* external;
      {
        std::lock_guard<std::mutex> lock(treeMutex_);
        root = rootNode_.get();
        external = externalNode_.get();
      }
      // A tree that does not exist yet is recorded as -1, which keeps it apart from an empty tree
      // of size 0. Without a space source both space figures stay 0.
      StorageHitPointRecorder::instance().recordManualClean(
          total, free, root != nullptr ? static_cast<int64_t>(root->size) : -1,
          external != nullptr ? static_cast<int64_t>(external->size) : -1);
      phase_ = kPhaseManualClean;
      if (manager_ != nullptr) manager_->clean(task.sequenceId, task.taskType, root, external, cleanListener_);
      break;
    }
    default:
      break;
  }
}

// The core keeps ownership, so the pointer is valid only as long as the core.
IGarbageCollectCallback* StorageCore::gcCallback() { return gcReport_.get(); }

// Both trees change under one lock, so a reader sees the old pair or the new one. The old trees
// are freed here, and node pointers into them end with that.
void StorageCore::setTrees(std::unique_ptr<FileNode> root, std::unique_ptr<FileNode> externalRoot) {
  std::lock_guard<std::mutex> lock(treeMutex_);
  rootNode_ = std::move(root);
  externalNode_ = std::move(externalRoot);
}

// Returns copies, so the caller can go through them without the lock while the queue moves on.
std::vector<StorageTask> StorageCore::queuedTasks() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  std::vector<StorageTask> tasks;
  for (const auto& entry : queue_) tasks.push_back(entry.second);
  return tasks;
}

}  // namespace orvo_app
