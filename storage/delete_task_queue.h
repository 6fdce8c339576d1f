// The process's queue of deletions: cache containers hand it lists of files
// or directories, it runs one list at a time on the slice-task runner in
// the order the lists came, and tells each owner how its deletion ended.
#pragma once

#include <stdint.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "storage/slice_tasks.h"

namespace orvo_app {

class DeleteTaskQueue {
 public:
  // The process's queue over the process's runner (never destroyed).
  static DeleteTaskQueue& instance();
  // A queue over `runner` (not owned; tests).
  explicit DeleteTaskQueue(SliceTaskRunner& runner);
  ~DeleteTaskQueue();
  DeleteTaskQueue(const DeleteTaskQueue&) = delete;
  DeleteTaskQueue& operator=(const DeleteTaskQueue&) = delete;

  // Moves `files` (left empty) into a new task and returns its id. The
  // owner's `callback` (not owned; may be null) hears exactly once how the
  // task ended, never under the queue's lock.
  int32_t addFileTask(int64_t bizStartTime, int32_t bizFrom, std::list<BizFileInfo>& files, IDeleteCallback* callback);
  // The same for a list of directories.
  int32_t addPathTask(int64_t bizStartTime, int32_t bizFrom, std::list<std::string>& paths, IDeleteCallback* callback);
  // A waiting task is dropped and its owner told onDeleteCancelled at once;
  // the running one is asked to stop and ends with the runner's report. An
  // id that is not stored does nothing.
  void cancelTask(int64_t bizStartTime, int32_t bizFrom, int32_t taskId);

  // Ids of the stored tasks, in order (tests).
  std::list<int32_t> storedIds() const;

 private:
  struct Task {
    bool isPathTask = false;
    int32_t taskId = 0;
    IDeleteCallback* callback = nullptr;
    int64_t bizStartTime = 0;
    int32_t bizFrom = 0;
    std::list<BizFileInfo> files;
    std::list<std::string> paths;
  };
  class Reports;
  enum class End { kComplete, kCancelled, kError };

  int32_t add(std::unique_ptr<Task> task);
  void startNext();
  void onEnd(End end, int64_t bizStartTime, int32_t bizFrom, int32_t taskId, int64_t count, int64_t size);

  SliceTaskRunner& runner_;
  mutable std::mutex mutex_;
  std::map<int32_t, std::unique_ptr<Task>> tasks_;
  Task* running_ = nullptr;
  std::unique_ptr<Reports> reports_;
};

}  // namespace orvo_app
