// The observer list across threads: removal waits for a running call of the
// removed listener, a removed listener is never called afterwards (so its
// owner may delete it at once), and listeners that remove themselves while
// other threads notify do not deadlock.
#include "map_base/core/data_access/observer_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Listener {
  virtual ~Listener() = default;
  virtual void Call() = 0;
};

// Generous bound of every wait on a condition.
constexpr auto kWaitBound = std::chrono::seconds(60);

// A flag that threads wait for.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cond_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, kWaitBound, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool open_ = false;
};

// Blocks inside its call until released; records whether the removal on
// the other thread had already returned when the call ended.
struct BlockingListener : Listener {
  void Call() override {
    calls.fetch_add(1);
    entered.Open();
    released.Wait();
    removeReturnedDuringCall.store(removeReturned.load());
  }
  std::atomic<int> calls{0};
  Gate entered;
  Gate released;
  std::atomic<bool> removeReturned{false};
  std::atomic<bool> removeReturnedDuringCall{true};
};

TEST(ObserverListMtTest, RemoveBlocksUntilTheRunningCallReturns) {
  maco::ObserverList<Listener> list;
  BlockingListener listener;
  list.Add(&listener);
  std::thread notifier([&] { list.NotifyAll([](Listener* l) { l->Call(); }); });
  ASSERT_TRUE(listener.entered.Wait());
  std::thread remover([&] {
    list.Remove(&listener);
    listener.removeReturned.store(true);
  });
  // Give the remover time to reach its wait; the outcome below must hold
  // however long that takes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(listener.removeReturned.load());
  listener.released.Open();
  remover.join();
  notifier.join();
  EXPECT_FALSE(listener.removeReturnedDuringCall.load());
  EXPECT_TRUE(listener.removeReturned.load());
  list.NotifyAll([](Listener* l) { l->Call(); });
  EXPECT_EQ(listener.calls.load(), 1);
}

// Counts its calls and fails when it is called after its owner declared it
// removed.
struct CountingListener : Listener {
  void Call() override {
    if (removed.load()) lateCalls.fetch_add(1);
    calls.fetch_add(1);
  }
  std::atomic<bool> removed{false};
  std::atomic<int> calls{0};
  std::atomic<int> lateCalls{0};
};

TEST(ObserverListMtTest, ARemovedListenerIsNeverCalledAgainAndMayGoAtOnce) {
  constexpr int kNotifiers = 2;
  constexpr int kRounds = 300;
  maco::ObserverList<Listener> list;
  CountingListener keeper;
  list.Add(&keeper);
  std::atomic<bool> stop{false};
  std::vector<std::thread> notifiers;
  for (int i = 0; i < kNotifiers; ++i) {
    notifiers.emplace_back([&] {
      while (!stop.load()) list.NotifyAll([](Listener* l) { l->Call(); });
    });
  }
  int lateCalls = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Heap listeners: a call after Remove returned would touch freed memory.
    auto listener = std::make_unique<CountingListener>();
    list.Add(listener.get());
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (listener->calls.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    list.Remove(listener.get());
    listener->removed.store(true);
    lateCalls += listener->lateCalls.load();
  }
  stop.store(true);
  for (std::thread& t : notifiers) t.join();
  EXPECT_EQ(lateCalls, 0);
  EXPECT_GT(keeper.calls.load(), 0);
}

// Removes itself from inside its first call.
struct SelfRemover : Listener {
  explicit SelfRemover(maco::ObserverList<Listener>* list) : list(list) {}
  void Call() override {
    calls.fetch_add(1);
    list->Remove(this);
  }
  maco::ObserverList<Listener>* list;
  std::atomic<int> calls{0};
};

TEST(ObserverListMtTest, SelfRemovalWhileOtherThreadsNotifyDoesNotDeadlock) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  maco::ObserverList<Listener> list;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<SelfRemover>> removers;
    for (int i = 0; i < kThreads; ++i) {
      removers.push_back(std::make_unique<SelfRemover>(&list));
      list.Add(removers.back().get());
    }
    Gate start;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        start.Wait();
        list.NotifyAll([](Listener* l) { l->Call(); });
      });
    }
    start.Open();
    for (std::thread& t : threads) t.join();
    // Every remover ran at least once (the first notifier saw them all) and
    // is gone from the list.
    for (const auto& remover : removers) EXPECT_GE(remover->calls.load(), 1);
    int later = 0;
    list.NotifyAll([&later](Listener*) { ++later; });
    ASSERT_EQ(later, 0);
  }
}

TEST(ObserverListMtTest, ClearWaitsForEveryRunningCall) {
  auto list = std::make_unique<maco::ObserverList<Listener>>();
  BlockingListener listener;
  list->Add(&listener);
  std::thread notifier([&] { list->NotifyAll([](Listener* l) { l->Call(); }); });
  ASSERT_TRUE(listener.entered.Wait());
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    list.reset();  // the destructor clears, then waits
    destroyed.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(destroyed.load());
  listener.released.Open();
  destroyer.join();
  notifier.join();
  EXPECT_TRUE(destroyed.load());
}

}  // namespace
