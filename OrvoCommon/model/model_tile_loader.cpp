/*
 * Runs posted tasks one by one on a single thread, with lock_ guarding the queue and the running
 * flag that Post, Run and the destructor share.
 */
#include "OrvoCommon/model/model_tile_loader.h"

#include <pthread.h>

#include <utility>

namespace {

// The system keeps this many characters of a thread's name.
constexpr size_t kThreadNameChars = 15;

}  // namespace

GL3DModelTileLoader::GL3DModelTileLoader(std::string name) : name_(std::move(name)), thread_([this] { Run(); }) {}

GL3DModelTileLoader::~GL3DModelTileLoader() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    running_ = false;
    queue_.clear();
  }
  wake_.notify_all();
  // Waits for a task still running, so the loader must not be destroyed from its own worker: a
  // thread cannot join itself.
  thread_.join();
}

void GL3DModelTileLoader::Post(Task task) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A task that posts while the destructor waits ends up here, and its new task is dropped.
    if (!running_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

size_t GL3DModelTileLoader::Pending() const {
  std::lock_guard<std::mutex> hold(lock_);
  return queue_.size();
}

void GL3DModelTileLoader::Run() {
  pthread_setname_np(pthread_self(), name_.substr(0, kThreadNameChars).c_str());
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return !running_ || !queue_.empty(); });
    if (!running_) return;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    // The task runs without the lock: posting never waits for it.
    hold.unlock();
    task();
    hold.lock();
  }
}
