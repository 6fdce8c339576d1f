// Long storage work in small slices on the storage executor: the scan that
// builds the file trees of the cache containers and the two delete-all tasks
// of the deletion queue. One runner runs one task at a time; starting a task
// cancels the one before it, and a task can be cancelled between slices.
// Deletions and scans never follow symbolic links.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "storage/containers/cache_container.h"
#include "storage/file_status.h"

namespace orvo_app {

class ITaskTarget;

// Statistics of a scan: wall-clock ms since it started, and the larger of
// the deepest level and the largest directory listing.
struct ScanStats {
  int64_t elapsedMs = 0;
  int64_t span = 0;
  bool flag = false;  // always false
};

// Told how a scan ended. A finished scan hands over its tree.
class IScanListener {
 public:
  virtual ~IScanListener() {}
  virtual void onScanFinished(int64_t bizStartTime, int32_t bizFrom, int32_t id, std::unique_ptr<FileNode> root,
                              const ScanStats& stats) = 0;
  virtual void onScanCancelled(int64_t bizStartTime, int32_t bizFrom, int32_t id, const ScanStats& stats) = 0;
};

// Told how a deletion ended: exactly one of the three per deletion.
class IDeleteCallback {
 public:
  virtual ~IDeleteCallback() {}
  virtual void onDeleteComplete(int64_t bizStartTime, int32_t bizFrom, int32_t id, int64_t deleteCount,
                                int64_t deleteSize) = 0;
  virtual void onDeleteCancelled(int64_t bizStartTime, int32_t bizFrom, int32_t id) = 0;
  virtual void onDeleteError(int64_t bizStartTime, int32_t bizFrom, int32_t id) = 0;
};

class ISliceTask {
 public:
  virtual ~ISliceTask() {}
  virtual int32_t id() = 0;
  // ms between slices; 0 runs every slice in one executor call.
  virtual uint64_t delay() = 0;
  virtual void onCancelled() = 0;
  virtual void onFinished() = 0;
  virtual void runSlice() = 0;
  virtual bool isDone() = 0;
};

// The absolute path of a scanned node: the root's path (its full path, or
// else its name), then the names below it joined by "/".
std::string scannedPath(const FileNode* node);

// Builds a FileNode tree of one directory, step by step. Regular files get
// their bytes on disk (blocks x 512); a directory, the total of its subtree
// once it is finished. Entries other than directories and regular files
// (symbolic links among them) are left out.
class FileTreeScanner {
 public:
  explicit FileTreeScanner(std::string rootPath) : rootPath_(std::move(rootPath)) {}
  // One step; returns its cost (entries read count 1 each).
  int32_t step();
  bool done() const { return done_; }
  std::unique_ptr<FileNode> takeRoot() { return std::move(root_); }
  int64_t span() const { return maxDepth_ > maxListing_ ? maxDepth_ : maxListing_; }

 private:
  void moveOn();

  std::string rootPath_;
  std::unique_ptr<FileNode> root_;
  FileNode* current_ = nullptr;
  std::vector<size_t> childIndex_;  // index of each node of the current path in its parent
  bool done_ = false;
  int64_t maxDepth_ = 0;
  int64_t maxListing_ = 0;
};

// Deletes the files and directories below and including each of a list of
// directories, files first, a directory after its entries. A directory that
// holds anything but directories and regular files is kept, and so is every
// directory above it.
class DirDeleteAll {
 public:
  DirDeleteAll(int64_t bizStartTime, int32_t bizFrom) : bizStartTime_(bizStartTime), bizFrom_(bizFrom) {}
  // `kind` 1 directory, 2 regular file.
  void onConfirmNode(const std::string& path, int32_t kind);
  uint64_t deletedSize() const { return deletedSize_; }
  const std::set<std::string>& deletedPaths() const { return deletedPaths_; }
  // A deletion failed.
  bool failed() const { return failed_; }

 private:
  int64_t bizStartTime_;
  int32_t bizFrom_;
  uint64_t deletedSize_ = 0;
  std::set<std::string> deletedPaths_;
  bool failed_ = false;
};

// Stack bound of the delete walk: a directory deeper or wider than this is
// left, and its deletion ends with an error.
constexpr size_t kWalkerStackLimit = 20000;

class SliceTaskRunner {
 public:
  // The process's runner (never destroyed).
  static SliceTaskRunner& instance();
  SliceTaskRunner() = default;
  SliceTaskRunner(const SliceTaskRunner&) = delete;
  SliceTaskRunner& operator=(const SliceTaskRunner&) = delete;

  // The executor (not owned) that runs every slice.
  void init(ITaskTarget* executor);
  // Forgets `executor` when it is the one set (its owner goes away).
  void release(ITaskTarget* executor);
  // Each start makes `id` the current task, cancelling the one before.
  // Without an executor (or when it refuses the work) the task is answered
  // at once as cancelled.
  void startScan(int64_t bizStartTime, int32_t bizFrom, int32_t id, uint64_t delay, const std::string& rootPath,
                 IScanListener* listener);
  void startDirDelete(int64_t bizStartTime, int32_t bizFrom, int32_t id, const std::vector<std::string>& paths,
                      IDeleteCallback* callback);
  void startFileDelete(int64_t bizStartTime, int32_t bizFrom, int32_t id, const std::vector<BizFileInfo>& files,
                       IDeleteCallback* callback);
  // Cancels `id` when it is the current task.
  void cancel(int32_t id);
  int32_t currentId() const { return currentId_.load(); }

 private:
  void start(int32_t id, std::unique_ptr<ISliceTask> task);
  // False when there is no executor or it refused the work (then dropped).
  bool post(std::function<void()> work, uint64_t delay);
  void step();  // storage executor only

  std::atomic<int32_t> currentId_{-1};
  mutable std::mutex mutex_;  // guards executor_
  ITaskTarget* executor_ = nullptr;
  std::list<std::unique_ptr<ISliceTask>> tasks_;  // storage executor only
};

// Size and times of `info.path`: a regular file's own; a directory's
// newest times and the bytes on disk of its regular files, hidden entries
// left out. False when the path cannot be stat'ed.
bool getPathInfo(BizFileInfo& info);

}  // namespace orvo_app
