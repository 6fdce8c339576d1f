#include "storage/delete_task_queue.h"

#include <vector>

namespace orvo_app {

namespace {

// Task ids of the process: 1, 2, ... across every queue.
std::atomic<int32_t> gLastTaskId{0};

}  // namespace

// Forwards the runner's reports to the queue.
class DeleteTaskQueue::Reports : public IDeleteCallback {
 public:
  explicit Reports(DeleteTaskQueue* queue) : queue_(queue) {}
  void onDeleteComplete(int64_t bizStartTime, int32_t bizFrom, int32_t id, int64_t count, int64_t size) override {
    queue_->onEnd(End::kComplete, bizStartTime, bizFrom, id, count, size);
  }
  void onDeleteCancelled(int64_t bizStartTime, int32_t bizFrom, int32_t id) override {
    queue_->onEnd(End::kCancelled, bizStartTime, bizFrom, id, 0, 0);
  }
  void onDeleteError(int64_t bizStartTime, int32_t bizFrom, int32_t id) override {
    queue_->onEnd(End::kError, bizStartTime, bizFrom, id, 0, 0);
  }

 private:
  DeleteTaskQueue* queue_;
};

DeleteTaskQueue& DeleteTaskQueue::instance() {
  static DeleteTaskQueue* queue = new DeleteTaskQueue(SliceTaskRunner::instance());  // never destroyed
  return *queue;
}

DeleteTaskQueue::DeleteTaskQueue(SliceTaskRunner& runner) : runner_(runner), reports_(new Reports(this)) {}

DeleteTaskQueue::~DeleteTaskQueue() = default;

int32_t DeleteTaskQueue::addFileTask(int64_t bizStartTime, int32_t bizFrom, std::list<BizFileInfo>& files,
                                     IDeleteCallback* callback) {
  std::unique_ptr<Task> task(new Task());
  task->isPathTask = false;
  task->callback = callback;
  task->bizStartTime = bizStartTime;
  task->bizFrom = bizFrom;
  task->files.swap(files);
  files.clear();
  return add(std::move(task));
}

int32_t DeleteTaskQueue::addPathTask(int64_t bizStartTime, int32_t bizFrom, std::list<std::string>& paths,
                                     IDeleteCallback* callback) {
  std::unique_ptr<Task> task(new Task());
  task->isPathTask = true;
  task->callback = callback;
  task->bizStartTime = bizStartTime;
  task->bizFrom = bizFrom;
  task->paths.swap(paths);
  paths.clear();
  return add(std::move(task));
}

int32_t DeleteTaskQueue::add(std::unique_ptr<Task> task) {
  const int32_t id = ++gLastTaskId;
  task->taskId = id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_[id] = std::move(task);
  }
  startNext();
  return id;
}

void DeleteTaskQueue::startNext() {
  // The hand-off happens after the lock is released: a runner that cannot
  // run the task answers it at once, and that answer takes the lock.
  bool isPathTask;
  int32_t id;
  int64_t bizStartTime;
  int32_t bizFrom;
  std::vector<std::string> paths;
  std::vector<BizFileInfo> files;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tasks_.empty() || running_ != nullptr) return;
    running_ = tasks_.begin()->second.get();
    isPathTask = running_->isPathTask;
    id = running_->taskId;
    bizStartTime = running_->bizStartTime;
    bizFrom = running_->bizFrom;
    paths.assign(running_->paths.begin(), running_->paths.end());
    files.assign(running_->files.begin(), running_->files.end());
  }
  if (isPathTask) {
    runner_.startDirDelete(bizStartTime, bizFrom, id, paths, reports_.get());
  } else {
    runner_.startFileDelete(bizStartTime, bizFrom, id, files, reports_.get());
  }
}

void DeleteTaskQueue::onEnd(End end, int64_t bizStartTime, int32_t bizFrom, int32_t taskId, int64_t count,
                            int64_t size) {
  IDeleteCallback* owner;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = tasks_.find(taskId);
    if (found == tasks_.end()) return;
    owner = found->second->callback;
    if (running_ == found->second.get()) running_ = nullptr;
    tasks_.erase(found);
  }
  if (owner != nullptr) {
    switch (end) {
      case End::kComplete:
        owner->onDeleteComplete(bizStartTime, bizFrom, taskId, count, size);
        break;
      case End::kCancelled:
        owner->onDeleteCancelled(bizStartTime, bizFrom, taskId);
        break;
      case End::kError:
        owner->onDeleteError(bizStartTime, bizFrom, taskId);
        break;
    }
  }
  startNext();
}

void DeleteTaskQueue::cancelTask(int64_t bizStartTime, int32_t bizFrom, int32_t taskId) {
  IDeleteCallback* owner = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = tasks_.find(taskId);
    if (found == tasks_.end()) return;
    if (running_ == found->second.get()) {
      runner_.cancel(taskId);  // posts only; the runner's report ends the task
      return;
    }
    owner = found->second->callback;
    tasks_.erase(found);
  }
  if (owner != nullptr) owner->onDeleteCancelled(bizStartTime, bizFrom, taskId);
}

std::list<int32_t> DeleteTaskQueue::storedIds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::list<int32_t> ids;
  for (const auto& entry : tasks_) ids.push_back(entry.first);
  return ids;
}

}  // namespace orvo_app
