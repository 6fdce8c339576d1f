#include "map_modules/base_api/message_thread_factory.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "qtk/clock.h"
#include "qtk/thread/message_thread.h"

namespace orvo_app {

namespace {

// Ring capacity of the default factory's threads.
constexpr uint32_t kFactoryThreadRingCapacity = 2048;

// A message thread of the default factory.
class FactoryMessageThread : public IMessageThread {
 public:
  explicit FactoryMessageThread(const char* name) : thread_(name, kFactoryThreadRingCapacity) {}
  ~FactoryMessageThread() override {
    quit();
    finish();
  }

  bool Start() {
    if (!thread_.Start()) return false;
    // The id is written by the new thread; wait for it so that callers can
    // compare thread ids right away.
    while (thread_.GetThreadId() == 0) qtk::Yield();
    return true;
  }

  uint64_t threadId() override { return static_cast<uint64_t>(thread_.GetThreadId()); }

  bool post(ThreadMessage* msg, uint32_t delay_ms, uintptr_t tag) override {
    if (msg == nullptr) return false;
    // The handler abandons the message when the looper refuses it.
    return thread_.GetHandler()->PostRunnable(msg, delay_ms, tag);
  }

  void quit() override {
    if (!quit_.exchange(true)) thread_.GetLooper()->Quit();
  }

  void finish() override { thread_.Join(); }

  bool queuedCount(uint64_t* count) override {
    if (count == nullptr) return false;
    int64_t next_ms = 0;
    qtk::Looper* looper = thread_.GetLooper();
    *count = static_cast<uint64_t>(looper->PendingNormal()) + looper->PendingHigh() + looper->PendingUrgent() +
             looper->NextDelayed(&next_ms);
    return true;
  }

 private:
  qtk::MessageThread thread_;
  std::atomic<bool> quit_{false};
};

// The factory used when the host installs none. Threads of mode 0 stay the
// factory's and end with the process.
class DefaultMessageThreadFactory : public IMessageThreadFactory {
 public:

  uint64_t currentThreadId() override { return CurrentKernelThreadId(); }

  IMessageThread* createMessageThread(const char* name) override {
    auto thread = std::make_unique<FactoryMessageThread>(name);
    if (!thread->Start()) return nullptr;
    IMessageThread* observer = thread.get();
    std::lock_guard<std::mutex> lock(mutex_);
    host_threads_.push_back(std::move(thread));
    return observer;
  }

  std::unique_ptr<IMessageThread> createOwnedMessageThread(const char* name, int32_t /*priority*/, void* /*owner*/,
                                                           void* /*hostThread*/, uint64_t /*hostThreadId*/) override {
    auto thread = std::make_unique<FactoryMessageThread>(name);
    if (!thread->Start()) return nullptr;
    return thread;
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<FactoryMessageThread>> host_threads_;
};

DefaultMessageThreadFactory& DefaultFactory() {
  static DefaultMessageThreadFactory* factory = new DefaultMessageThreadFactory;  // lives with the process
  return *factory;
}

std::atomic<IMessageThreadFactory*> g_installed_factory{nullptr};

}  // namespace

IMessageThreadFactory* GetMessageThreadFactory() {
  IMessageThreadFactory* factory = g_installed_factory.load(std::memory_order_acquire);
  return factory != nullptr ? factory : &DefaultFactory();
}

IMessageThreadFactory* SetMessageThreadFactory(IMessageThreadFactory* factory) {
  return g_installed_factory.exchange(factory, std::memory_order_acq_rel);
}

uint64_t CurrentKernelThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

}  // namespace orvo_app
