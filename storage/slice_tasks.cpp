#include "storage/slice_tasks.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>

#include "app/storage_log.h"
#include "app/thread_service.h"
#include "app/work_queue.h"
#include "storage/storage_hit_point_recorder.h"

namespace orvo_app {

namespace {

constexpr char kSliceTag[] = "store";
constexpr int32_t kScanSliceCost = 9;  // a scan slice ends once its cost exceeds this
constexpr int32_t kDeleteSliceSteps = 10;
constexpr uint64_t kSliceBlockBytes = 512;
constexpr double kBytesPerKb = 1000.0;
constexpr int32_t kUnlinkFailCode = -1;

// Scan states of a node.
constexpr int32_t kNodeUnstated = 0;
constexpr int32_t kNodeToList = 1;
constexpr int32_t kNodeFinished = 2;

// Kinds and visit states of a node of the delete walk.
constexpr int32_t kKindUnknown = 0;
constexpr int32_t kKindDir = 1;
constexpr int32_t kKindFile = 2;
constexpr int32_t kKindOther = 3;
constexpr int32_t kVisitNew = 0;
constexpr int32_t kVisitVisited = 1;
constexpr int32_t kVisitListed = 2;
constexpr int32_t kVisitConfirmed = 3;

// Walker states.
constexpr int32_t kWalkCheck = 0;
constexpr int32_t kWalkProcess = 1;
constexpr int32_t kWalkDone = 2;
constexpr int32_t kWalkOverflow = 3;

#define SLICE_INFO(...) storageLog(kStorageLogInfo, kSliceTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

int64_t sliceTimeMs(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

bool isDotDirEntry(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

struct SliceDirCloser {
  DIR* dir;
  ~SliceDirCloser() {
    if (dir != nullptr) closedir(dir);
  }
};

// The type of a directory entry, asking lstat when the listing does not say.
unsigned char sliceEntryType(const std::string& dirPath, const struct dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  struct stat status;
  if (lstat((dirPath + "/" + entry.d_name).c_str(), &status) != 0) return DT_UNKNOWN;
  if (S_ISDIR(status.st_mode)) return DT_DIR;
  if (S_ISREG(status.st_mode)) return DT_REG;
  return DT_UNKNOWN;
}

// --- scan -------------------------------------------------------------------

class ScanTask : public ISliceTask {
 public:
  ScanTask(int64_t bizStartTime, int32_t bizFrom, int32_t id, uint64_t delay, const std::string& rootPath,
           IScanListener* listener)
      : bizStartTime_(bizStartTime),
        bizFrom_(bizFrom),
        id_(id),
        delay_(delay),
        listener_(listener),
        scanner_(rootPath),
        startMs_(wallClockMs()) {}

  int32_t id() override { return id_; }
  uint64_t delay() override { return delay_; }
  void runSlice() override {
    int32_t cost = 0;
    while (!scanner_.done() && cost <= kScanSliceCost) cost += scanner_.step();
  }
  bool isDone() override { return scanner_.done(); }
  void onFinished() override {
    if (listener_ != nullptr) listener_->onScanFinished(bizStartTime_, bizFrom_, id_, scanner_.takeRoot(), stats());
  }
  void onCancelled() override {
    if (listener_ != nullptr) listener_->onScanCancelled(bizStartTime_, bizFrom_, id_, stats());
  }

 private:
  ScanStats stats() const {
    ScanStats stats;
    stats.elapsedMs = wallClockMs() - startMs_;
    stats.span = scanner_.span();
    return stats;
  }

  int64_t bizStartTime_;
  int32_t bizFrom_;
  int32_t id_;
  uint64_t delay_;
  IScanListener* listener_;
  FileTreeScanner scanner_;
  int64_t startMs_;
};

// --- directory deletion -------------------------------------------------------

struct WalkNode {
  std::string path;
  WalkNode* parent = nullptr;
  int32_t kind = kKindUnknown;
  int32_t visitState = kVisitNew;
};

class DirWalker {
 public:
  DirWalker(const std::string& path, DirDeleteAll* visitor) : visitor_(visitor) {
    WalkNode start;
    start.path = path;
    stack_.push_back(start);
  }

  void runSlice() {
    for (int32_t i = 0; i < kDeleteSliceSteps && !done(); ++i) step();
  }
  bool done() const { return state_ == kWalkDone || state_ == kWalkOverflow; }
  const std::string& errorPath() const { return errorPath_; }

 private:
  void step() {
    switch (state_) {
      case kWalkCheck:
        if (stack_.empty()) {
          state_ = kWalkDone;
        } else if (stack_.size() >= kWalkerStackLimit) {
          state_ = kWalkOverflow;
          errorPath_ = stack_.back().path;
        } else {
          state_ = kWalkProcess;
        }
        break;
      case kWalkProcess: {
        const size_t before = stack_.size();
        process(stack_.back());
        if (stack_.size() != before) state_ = kWalkCheck;
        break;
      }
      default:
        break;
    }
    if (done()) stack_.clear();
  }

  void process(WalkNode& node) {
    switch (node.visitState) {
      case kVisitNew: {
        if (node.kind == kKindUnknown) {
          struct stat status;
          if (lstat(node.path.c_str(), &status) != 0) {
            node.kind = kKindOther;
          } else {
            node.kind = S_ISDIR(status.st_mode) ? kKindDir : S_ISREG(status.st_mode) ? kKindFile : kKindOther;
          }
        }
        node.visitState = kVisitVisited;
        break;
      }
      case kVisitVisited: {
        node.visitState = kVisitListed;
        if (node.kind == kKindDir) list(node);
        break;
      }
      case kVisitListed:
        if (node.kind == kKindDir || node.kind == kKindFile) visitor_->onConfirmNode(node.path, node.kind);
        node.visitState = kVisitConfirmed;
        break;
      default:
        stack_.pop_back();
        break;
    }
  }

  // Pushes the entries of `node` (the back of the stack; the deque keeps it
  // in place).
  void list(WalkNode& node) {
    SliceDirCloser dir{opendir(node.path.c_str())};
    if (dir.dir == nullptr) return;  // its rmdir reports it
    while (const struct dirent* entry = readdir(dir.dir)) {
      if (isDotDirEntry(entry->d_name)) continue;
      const unsigned char type = sliceEntryType(node.path, *entry);
      if (type == DT_DIR || type == DT_REG) {
        WalkNode child;
        child.path = node.path + "/" + entry->d_name;
        child.parent = &node;
        child.kind = type == DT_DIR ? kKindDir : kKindFile;
        stack_.push_back(child);
      } else {
        // Something that is not ours to delete (a symbolic link, a device):
        // this directory and every one above it stay.
        for (WalkNode* kept = &node; kept != nullptr; kept = kept->parent) kept->kind = kKindOther;
      }
    }
  }

  std::deque<WalkNode> stack_;
  int32_t state_ = kWalkProcess;
  std::string errorPath_;
  DirDeleteAll* visitor_;
};

class DirDeleteTask : public ISliceTask {
 public:
  DirDeleteTask(int64_t bizStartTime, int32_t bizFrom, int32_t id, std::vector<std::string> paths,
                IDeleteCallback* callback)
      : bizStartTime_(bizStartTime),
        bizFrom_(bizFrom),
        id_(id),
        paths_(std::move(paths)),
        callback_(callback),
        visitor_(bizStartTime, bizFrom) {}

  int32_t id() override { return id_; }
  uint64_t delay() override { return 0; }
  bool isDone() override { return state_ == kDone; }
  void runSlice() override {
    switch (state_) {
      case kNext:
        ++index_;
        if (index_ < paths_.size()) {
          walker_.reset(new DirWalker(paths_[index_], &visitor_));
          state_ = kWalking;
        } else {
          state_ = kDone;
        }
        break;
      case kWalking:
        walker_->runSlice();
        if (walker_->done()) state_ = kWalked;
        break;
      case kWalked:
        if (!walker_->errorPath().empty()) failedPaths_.push_back(walker_->errorPath());
        walker_.reset();
        state_ = kNext;
        break;
      default:
        break;
    }
  }
  void onFinished() override {
    if (callback_ == nullptr) return;
    if (!failedPaths_.empty() || visitor_.failed()) {
      callback_->onDeleteError(bizStartTime_, bizFrom_, id_);
    } else {
      callback_->onDeleteComplete(bizStartTime_, bizFrom_, id_, static_cast<int64_t>(visitor_.deletedPaths().size()),
                                  static_cast<int64_t>(visitor_.deletedSize()));
    }
  }
  void onCancelled() override {
    if (callback_ != nullptr) callback_->onDeleteCancelled(bizStartTime_, bizFrom_, id_);
  }

 private:
  enum State { kNext, kWalking, kWalked, kDone };

  int64_t bizStartTime_;
  int32_t bizFrom_;
  int32_t id_;
  std::vector<std::string> paths_;
  IDeleteCallback* callback_;
  size_t index_ = static_cast<size_t>(-1);
  State state_ = kNext;
  std::unique_ptr<DirWalker> walker_;
  DirDeleteAll visitor_;
  std::vector<std::string> failedPaths_;
};

// --- file deletion ------------------------------------------------------------

class FileDeleteTask : public ISliceTask {
 public:
  FileDeleteTask(int64_t bizStartTime, int32_t bizFrom, int32_t id, std::vector<BizFileInfo> files,
                 IDeleteCallback* callback)
      : bizStartTime_(bizStartTime), bizFrom_(bizFrom), id_(id), files_(std::move(files)), callback_(callback) {}

  int32_t id() override { return id_; }
  uint64_t delay() override { return 0; }
  bool isDone() override { return done_; }
  void runSlice() override {
    for (int32_t i = 0; i < kDeleteSliceSteps; ++i) {
      if (next_ >= files_.size()) {
        done_ = true;
        return;
      }
      deleteOne(files_[next_++]);
    }
  }
  void onFinished() override {
    if (callback_ == nullptr) return;
    if (failed_) {
      callback_->onDeleteError(bizStartTime_, bizFrom_, id_);
    } else {
      callback_->onDeleteComplete(bizStartTime_, bizFrom_, id_, static_cast<int64_t>(deletedPaths_.size()),
                                  static_cast<int64_t>(deletedSize_));
    }
  }
  void onCancelled() override {
    if (callback_ != nullptr) callback_->onDeleteCancelled(bizStartTime_, bizFrom_, id_);
  }

 private:
  void deleteOne(const BizFileInfo& file) {
    const char* path = file.path.c_str();
    struct stat status;
    const int result = lstat(path, &status);
    if (result != 0) {
      // A file that went away on its own is no failure of the deletion.
      SLICE_INFO("[SM] SCAN delete file fail, can not get stat, path: %s", path);
      StorageHitPointRecorder::instance().logFileDeleteFail(file.path, file.external, 0, "getFileStat", result,
                                                            bizStartTime_, bizFrom_);
      return;
    }
    if (!S_ISREG(status.st_mode)) {
      SLICE_INFO("[SM] SCAN delete check fail, isDir: true, path: %s", path);
      StorageHitPointRecorder::instance().logFileDeleteFail(file.path, file.external, 0, "del_file_op_but_got_dir", 0,
                                                            bizStartTime_, bizFrom_);
      failed_ = true;
      return;
    }
    const uint64_t size = static_cast<uint64_t>(status.st_blocks) * kSliceBlockBytes;
    const int64_t modifyTime = sliceTimeMs(status.st_mtim);
    const int64_t accessTime = sliceTimeMs(status.st_atim);
    if (size != file.size || modifyTime != file.modifyTime || accessTime != file.accessTime) {
      // Changed since it was chosen: left alone.
      SLICE_INFO(
          "[SM] SCAN delete check fail, s: %zu, cur->s: %zu, mt: %ld, cur->mt: %ld, at: %ld, cur->at: %ld, path: %s",
          static_cast<size_t>(size), static_cast<size_t>(file.size), static_cast<long>(modifyTime),
          static_cast<long>(file.modifyTime), static_cast<long>(accessTime), static_cast<long>(file.accessTime), path);
      return;
    }
    if (unlink(path) != 0) {
      SLICE_INFO("[SM] SCAN delete fail, size: %.2f Kb, path: %s", size / kBytesPerKb, path);
      StorageHitPointRecorder::instance().logFileDeleteFail(file.path, file.external, size, "unlink", kUnlinkFailCode,
                                                            bizStartTime_, bizFrom_);
      failed_ = true;
      return;
    }
    deletedSize_ += size;
    deletedPaths_.insert(file.path);
    SLICE_INFO("[SM] SCAN delete success, size: %.2f Kb, path: %s", size / kBytesPerKb, path);
  }

  int64_t bizStartTime_;
  int32_t bizFrom_;
  int32_t id_;
  std::vector<BizFileInfo> files_;
  IDeleteCallback* callback_;
  size_t next_ = 0;
  bool done_ = false;
  bool failed_ = false;
  uint64_t deletedSize_ = 0;
  std::set<std::string> deletedPaths_;
};

}  // namespace

std::string scannedPath(const FileNode* node) {
  if (node == nullptr) return std::string();
  if (node->parent == nullptr) return node->fullPath.empty() ? node->name : node->fullPath;
  return scannedPath(node->parent) + "/" + node->name;
}

int32_t FileTreeScanner::step() {
  if (done_) return 0;
  if (root_ == nullptr) {
    root_.reset(new FileNode());
    root_->fullPath = rootPath_;
    struct stat status;
    root_->isDir = stat(rootPath_.c_str(), &status) != 0 || S_ISDIR(status.st_mode) ? 1 : 0;
    root_->scanState = kNodeUnstated;
    current_ = root_.get();
    return 1;
  }
  FileNode* node = current_;
  const std::string path = scannedPath(node);
  struct stat status;
  switch (node->scanState) {
    case kNodeUnstated:
      // lstat: a link to a file or directory is never followed.
      if (lstat(path.c_str(), &status) != 0) {
        node->scanState = kNodeFinished;
        node->isDir = 0;
        return 0;
      }
      if (S_ISDIR(status.st_mode)) {
        node->isDir = 1;
        node->scanState = kNodeToList;
        return 0;
      }
      node->isDir = 0;
      node->scanState = kNodeFinished;
      if (!S_ISREG(status.st_mode)) return 0;
      node->size = static_cast<uint64_t>(status.st_blocks) * kSliceBlockBytes;
      node->modifyTime = sliceTimeMs(status.st_mtim);
      node->accessTime = sliceTimeMs(status.st_atim);
      return 1;
    case kNodeToList: {
      node->scanState = kNodeFinished;
      if (lstat(path.c_str(), &status) != 0) return 1;
      node->modifyTime = sliceTimeMs(status.st_mtim);
      node->accessTime = sliceTimeMs(status.st_atim);
      SliceDirCloser dir{opendir(path.c_str())};
      if (dir.dir == nullptr) return 1;
      int64_t read = 0;
      while (const struct dirent* entry = readdir(dir.dir)) {
        ++read;
        if (isDotDirEntry(entry->d_name)) continue;
        const unsigned char type = sliceEntryType(path, *entry);
        if (type != DT_DIR && type != DT_REG) continue;
        std::unique_ptr<FileNode> child(new FileNode());
        child->name = entry->d_name;
        child->isDir = type == DT_DIR ? 1 : 0;
        child->scanState = type == DT_DIR ? kNodeToList : kNodeUnstated;
        node->addChild(std::move(child));
      }
      if (read > maxListing_) maxListing_ = read;
      if (!node->children.empty()) {
        current_ = node->children.front().get();
        childIndex_.push_back(0);
      }
      return static_cast<int32_t>(read + 1);
    }
    default:
      moveOn();
      return 0;
  }
}

void FileTreeScanner::moveOn() {
  FileNode* node = current_;
  FileNode* parent = node->parent;
  if (parent != nullptr) parent->size += node->size;
  const int64_t depth = static_cast<int64_t>(childIndex_.size());
  if (depth > maxDepth_) maxDepth_ = depth;
  if (parent == nullptr) {
    done_ = true;
    current_ = nullptr;
    return;
  }
  size_t& index = childIndex_.back();
  if (index + 1 < parent->children.size()) {
    current_ = parent->children[++index].get();
  } else {
    childIndex_.pop_back();
    current_ = parent;
  }
}

void DirDeleteAll::onConfirmNode(const std::string& path, int32_t kind) {
  if (kind == kKindFile) {
    struct stat status;
    uint64_t size = 0;
    if (lstat(path.c_str(), &status) == 0) {
      size = static_cast<uint64_t>(status.st_blocks) * kSliceBlockBytes;
    } else {
      SLICE_INFO("[SM] SCAN delete file get size fail, path: %s", path.c_str());
    }
    if (unlink(path.c_str()) == 0) {
      SLICE_INFO("[SM] SCAN delete file success, size: %.2f Kb, path: %s", size / kBytesPerKb, path.c_str());
      deletedSize_ += size;
      deletedPaths_.insert(path);
    } else {
      SLICE_INFO("[SM] SCAN delete file fail, size: %.2f Kb, path: %s", size / kBytesPerKb, path.c_str());
      StorageHitPointRecorder::instance().logFileDeleteFail(path, false, size, "unlink", kUnlinkFailCode, bizStartTime_,
                                                            bizFrom_);
      failed_ = true;
    }
    return;
  }
  if (rmdir(path.c_str()) == 0) {
    SLICE_INFO("[SM] SCAN delete dir success, path: %s", path.c_str());
  } else {
    SLICE_INFO("[SM] SCAN delete dir fail, path: %s", path.c_str());
    StorageHitPointRecorder::instance().logFileDeleteFail(path, false, 0, "rmdir", kUnlinkFailCode, bizStartTime_,
                                                          bizFrom_);
    failed_ = true;
  }
}

SliceTaskRunner& SliceTaskRunner::instance() {
  static SliceTaskRunner* runner = new SliceTaskRunner();  // never destroyed
  return *runner;
}

void SliceTaskRunner::init(ITaskTarget* executor) {
  std::lock_guard<std::mutex> lock(mutex_);
  executor_ = executor;
}

void SliceTaskRunner::release(ITaskTarget* executor) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (executor_ == executor) executor_ = nullptr;
}

void SliceTaskRunner::startScan(int64_t bizStartTime, int32_t bizFrom, int32_t id, uint64_t delay,
                                const std::string& rootPath, IScanListener* listener) {
  start(id, std::unique_ptr<ISliceTask>(new ScanTask(bizStartTime, bizFrom, id, delay, rootPath, listener)));
}

void SliceTaskRunner::startDirDelete(int64_t bizStartTime, int32_t bizFrom, int32_t id,
                                     const std::vector<std::string>& paths, IDeleteCallback* callback) {
  start(id, std::unique_ptr<ISliceTask>(new DirDeleteTask(bizStartTime, bizFrom, id, paths, callback)));
}

void SliceTaskRunner::startFileDelete(int64_t bizStartTime, int32_t bizFrom, int32_t id,
                                      const std::vector<BizFileInfo>& files, IDeleteCallback* callback) {
  start(id, std::unique_ptr<ISliceTask>(new FileDeleteTask(bizStartTime, bizFrom, id, files, callback)));
}

void SliceTaskRunner::start(int32_t id, std::unique_ptr<ISliceTask> task) {
  ITaskTarget* executor;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    executor = executor_;
  }
  if (executor == nullptr) {
    // Nothing would ever run it: answered now.
    task->onCancelled();
    return;
  }
  currentId_.store(id);
  // The task moves into the posted work; when the executor refuses or
  // drops it, the holder answers it as cancelled.
  struct Holder {
    std::unique_ptr<ISliceTask> task;
    ~Holder() {
      if (task != nullptr) task->onCancelled();
    }
  };
  std::shared_ptr<Holder> holder = std::make_shared<Holder>();
  holder->task = std::move(task);
  post(
      [this, holder] {
        tasks_.push_back(std::move(holder->task));
        step();
      },
      0);
}

void SliceTaskRunner::cancel(int32_t id) {
  int32_t expected = id;
  currentId_.compare_exchange_strong(expected, -1);
  post([this] { step(); }, 0);
}

bool SliceTaskRunner::post(std::function<void()> work, uint64_t delay) {
  ITaskTarget* executor;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    executor = executor_;
  }
  auto* task = new FunctionTask(std::move(work));  // owns itself once posted
  if (executor != nullptr && executor->post(task, static_cast<uint32_t>(delay))) return true;
  task->discard(nullptr);
  return false;
}

void SliceTaskRunner::step() {
  const int32_t current = currentId_.load();
  std::unique_ptr<ISliceTask> running;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if ((*it)->id() != current) {
      (*it)->onCancelled();
      it = tasks_.erase(it);
      continue;
    }
    if (running != nullptr) running->onCancelled();  // an older task of the same id
    running = std::move(*it);
    it = tasks_.erase(it);
  }
  if (running == nullptr) return;
  ISliceTask* task = running.get();
  if (task->delay() == 0) {
    for (;;) {
      if (task->isDone()) {
        task->onFinished();
        return;
      }
      task->runSlice();
      if (currentId_.load() != current) {
        task->onCancelled();
        return;
      }
    }
  }
  task->runSlice();
  if (task->isDone()) {
    task->onFinished();
    return;
  }
  const uint64_t delay = task->delay();
  tasks_.push_back(std::move(running));
  if (post([this] { step(); }, delay)) return;
  // No executor to run the next slice: the task ends here.
  tasks_.back()->onCancelled();
  tasks_.pop_back();
}

bool getPathInfo(BizFileInfo& info) {
  info.modifyTime = 0;
  info.accessTime = 0;
  info.size = 0;
  struct stat status;
  if (lstat(info.path.c_str(), &status) != 0) return false;
  info.modifyTime = sliceTimeMs(status.st_mtim);
  info.accessTime = sliceTimeMs(status.st_atim);
  if (S_ISREG(status.st_mode)) {
    info.size = static_cast<uint64_t>(status.st_blocks) * kSliceBlockBytes;
    return true;
  }
  if (!S_ISDIR(status.st_mode)) return true;
  info.isDir = true;
  std::vector<std::string> pending{info.path};
  while (!pending.empty()) {
    const std::string dirPath = pending.back();
    pending.pop_back();
    SliceDirCloser dir{opendir(dirPath.c_str())};
    if (dir.dir == nullptr) continue;
    while (const struct dirent* entry = readdir(dir.dir)) {
      if (entry->d_name[0] == '.') continue;  // hidden entries, "." and ".."
      const std::string path = dirPath + "/" + entry->d_name;
      struct stat child;
      if (lstat(path.c_str(), &child) != 0) continue;
      if (sliceTimeMs(child.st_mtim) > info.modifyTime) info.modifyTime = sliceTimeMs(child.st_mtim);
      if (sliceTimeMs(child.st_atim) > info.accessTime) info.accessTime = sliceTimeMs(child.st_atim);
      if (S_ISREG(child.st_mode)) {
        info.size += static_cast<uint64_t>(child.st_blocks) * kSliceBlockBytes;
      } else if (S_ISDIR(child.st_mode)) {
        pending.push_back(path);
      }
    }
  }
  return true;
}

}  // namespace orvo_app
