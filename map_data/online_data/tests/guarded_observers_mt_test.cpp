// Clearing an observer waits for a notification of it running on another
// thread; an observer may clear itself from inside its own notification.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "map_data/online_data/guarded_observers.h"

namespace veld {
namespace mapdata {
namespace {

constexpr auto kBound = std::chrono::seconds(120);
constexpr int32_t kSlot = 1;

struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    cv.notify_all();
  }
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, kBound, [&] { return open; });
  }
};

struct Observer {
  int calls = 0;
};

TEST(GuardedObservers, ClearingWaitsForARunningNotification) {
  GuardedObservers<Observer> observers;
  Observer observer;
  observers.set(kSlot, &observer);
  Gate entered, release, clearing;
  std::atomic<bool> cleared{false};
  std::atomic<bool> clearedWhileRunning{false};

  std::thread notifier([&] {
    observers.notify(kSlot, [&](Observer* o) {
      entered.release();
      ASSERT_TRUE(release.wait());
      ++o->calls;
      clearedWhileRunning = cleared.load();
    });
  });
  ASSERT_TRUE(entered.wait());
  std::thread clearer([&] {
    clearing.release();
    observers.set(kSlot, nullptr);
    cleared = true;
  });
  ASSERT_TRUE(clearing.wait());
  release.release();
  notifier.join();
  clearer.join();
  EXPECT_TRUE(cleared);
  EXPECT_FALSE(clearedWhileRunning);
  EXPECT_EQ(1, observer.calls);
  // Cleared: nothing is notified any more.
  EXPECT_FALSE(observers.notify(kSlot, [](Observer* o) { ++o->calls; }));
  EXPECT_EQ(1, observer.calls);
}

TEST(GuardedObservers, ObserverClearsItselfAndOtherSlotsStayIndependent) {
  GuardedObservers<Observer> observers;
  Observer first, second;
  observers.set(kSlot, &first);
  observers.set(kSlot + 1, &second);
  std::thread t([&] {
    EXPECT_TRUE(observers.notify(kSlot, [&](Observer* o) {
      ++o->calls;
      observers.set(kSlot, nullptr);  // does not wait for itself
    }));
  });
  t.join();
  EXPECT_EQ(nullptr, observers.get(kSlot));
  EXPECT_EQ(&second, observers.get(kSlot + 1));
  // A later registration replaces an earlier one.
  observers.set(kSlot + 1, &first);
  EXPECT_TRUE(observers.notify(kSlot + 1, [](Observer* o) { ++o->calls; }));
  EXPECT_EQ(2, first.calls);
  EXPECT_EQ(0, second.calls);
}

}  // namespace
}  // namespace mapdata
}  // namespace veld
