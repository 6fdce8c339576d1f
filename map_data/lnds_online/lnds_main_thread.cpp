// The service's default clock and thread.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "map_data/lnds_online/lnds_online_service_define.h"
#include "qtk/clock.h"
#include "qtk/thread/executor.h"

namespace veld {
namespace lnds {

namespace {

class ExecutorMainThread : public ILndsMainThread {
 public:
  explicit ExecutorMainThread(const char* name) : thread_(name) {}
  ~ExecutorMainThread() override { quitAndWait(); }

  bool start() {
    started_ = thread_.Start();
    return started_;
  }
  // Returns whether the executor accepted the closure, not whether the task has run.
  bool post(std::function<void()> task, uint32_t delayMs) override {
    return thread_.Post(new qtk::FunctionClosure(std::move(task)), delayMs).posted();
  }
  qtk::IExecutor* executor() override { return &thread_; }
  void quitAndWait() override {
    // An explicit call is followed by another from the destructor, so ended_ keeps the thread from
    // being quit and joined twice.
    if (!started_ || ended_) return;
    ended_ = true;
    thread_.GetLooper()->Quit();
    thread_.Join();
  }

 private:
  qtk::ExecutorThread thread_;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace

// False means either that the post was refused or that time ran out. With timeoutMs 200 and a 500
// ms task, the caller gets false after about 200 ms while the task runs on, so whatever it
// captures must outlive it.
bool ILndsMainThread::runAndWait(std::function<void()> task, uint32_t timeoutMs) {
  struct Done {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  // Shared with the closure, because the task may finish after this function has timed out and
  // returned.
  auto done = std::make_shared<Done>();
  const bool posted = post(
      [done, task] {
        // Runs before the lock is taken; holding the mutex here would keep wait_for from returning
        // at its timeout.
        task();
        std::lock_guard<std::mutex> lock(done->mutex);
        done->done = true;
        done->ended.notify_all();
      },
      0);
  if (!posted) return false;
  std::unique_lock<std::mutex> lock(done->mutex);
  return done->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done->done; });
}

LndsClock LndsClock::system() {
  LndsClock clock;
  clock.wallMs = [] { return static_cast<uint64_t>(qtk::WallClockMillis()); };
  clock.monotonicMs = [] { return static_cast<uint64_t>(qtk::MonotonicMillis()); };
  return clock;
}

std::unique_ptr<ILndsMainThread> CreateLndsMainThread(const char* name) {
  auto thread = std::make_unique<ExecutorMainThread>(name);
  if (!thread->start()) return nullptr;
  return thread;
}

}  // namespace lnds
}  // namespace veld
