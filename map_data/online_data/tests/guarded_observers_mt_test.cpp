// Several observers per slot, each told every notification of its slot and
// removed on its own. Removing an observer waits for a notification of it
// running on another thread; an observer may remove itself from inside its
// own notification.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "map_data/online_data/guarded_observers.h"

namespace veld {
namespace mapdata {
namespace {

constexpr auto kBound = std::chrono::seconds(120);
constexpr int32_t kSlot = 1;
constexpr int32_t kOtherSlot = 6;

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
  std::atomic<int> calls{0};
};

void count(Observer* o) { ++o->calls; }

TEST(GuardedObservers, EveryObserverOfTheSlotIsToldAndRemovedOnItsOwn) {
  GuardedObservers<Observer> observers;
  Observer first, second, elsewhere;
  EXPECT_TRUE(observers.add(kSlot, &first));
  EXPECT_TRUE(observers.add(kSlot, &second));
  EXPECT_FALSE(observers.add(kSlot, &second));  // already there
  EXPECT_FALSE(observers.add(kSlot, nullptr));
  EXPECT_TRUE(observers.add(kOtherSlot, &elsewhere));
  EXPECT_EQ(2u, observers.count(kSlot));

  std::vector<Observer*> order;
  EXPECT_EQ(2u, observers.notify(kSlot, [&](Observer* o) {
    order.push_back(o);
    count(o);
  }));
  EXPECT_EQ((std::vector<Observer*>{&first, &second}), order);
  EXPECT_EQ(0, elsewhere.calls);

  // Removing one leaves the other, in its slot only.
  EXPECT_TRUE(observers.remove(kSlot, &first));
  EXPECT_FALSE(observers.remove(kSlot, &first));
  EXPECT_FALSE(observers.remove(kOtherSlot, &second));  // not registered there
  EXPECT_EQ(1u, observers.notify(kSlot, count));
  EXPECT_EQ(1, first.calls);
  EXPECT_EQ(2, second.calls);
  EXPECT_EQ(1u, observers.notify(kOtherSlot, count));
  EXPECT_EQ(1, elsewhere.calls);

  EXPECT_TRUE(observers.remove(kSlot, &second));
  EXPECT_EQ(0u, observers.count(kSlot));
  EXPECT_EQ(0u, observers.notify(kSlot, count));
}

// The remover of `busy` returns only once busy's running notification has
// returned; removing `idle` meanwhile does not wait for busy.
TEST(GuardedObservers, RemovalWaitsForARunningNotificationOfThatObserverOnly) {
  GuardedObservers<Observer> observers;
  Observer busy, idle;
  observers.add(kSlot, &busy);
  observers.add(kSlot, &idle);
  Gate entered, release, removing;
  std::atomic<bool> removed{false};
  std::atomic<bool> removedWhileRunning{false};

  std::thread notifier([&] {
    observers.notify(kSlot, [&](Observer* o) {
      if (o != &busy) return;
      entered.release();
      EXPECT_TRUE(release.wait());
      ++o->calls;
      removedWhileRunning = removed.load();
    });
  });
  ASSERT_TRUE(entered.wait());
  // Not waiting for busy: returns while busy's notification still runs. It
  // is then not called by that notification.
  EXPECT_TRUE(observers.remove(kSlot, &idle));
  std::thread remover([&] {
    removing.release();
    observers.remove(kSlot, &busy);
    removed = true;
  });
  ASSERT_TRUE(removing.wait());
  release.release();
  notifier.join();
  remover.join();
  EXPECT_TRUE(removed);
  EXPECT_FALSE(removedWhileRunning);
  EXPECT_EQ(1, busy.calls);
  EXPECT_EQ(0, idle.calls);
  EXPECT_EQ(0u, observers.notify(kSlot, count));
}

// Removal from inside the observer's own notification returns, and the
// observers after it are still told.
TEST(GuardedObservers, AnObserverRemovesItselfFromItsOwnNotification) {
  GuardedObservers<Observer> observers;
  Observer first, second;
  observers.add(kSlot, &first);
  observers.add(kSlot, &second);
  std::thread t([&] {
    EXPECT_EQ(2u, observers.notify(kSlot, [&](Observer* o) {
      count(o);
      if (o == &first) EXPECT_TRUE(observers.remove(kSlot, &first));  // does not wait for itself
    }));
  });
  t.join();
  EXPECT_EQ(1u, observers.count(kSlot));
  EXPECT_EQ(1u, observers.notify(kSlot, count));
  EXPECT_EQ(1, first.calls);
  EXPECT_EQ(2, second.calls);
}

// Notifications on several threads while observers come and go: a removed
// observer is never called after its removal returned.
TEST(GuardedObservers, NoCallAfterRemovalReturnedUnderConcurrentNotifications) {
  constexpr int kNotifiers = 2;
  constexpr int kRounds = 200;
  GuardedObservers<Observer> observers;
  Observer keeper;
  observers.add(kSlot, &keeper);
  std::atomic<bool> stop{false};
  std::atomic<int> lateCalls{0};
  struct Guest {
    Observer observer;
    std::atomic<bool> gone{false};
  };
  std::vector<std::thread> notifiers;
  std::vector<std::unique_ptr<Guest>> guests;
  for (int i = 0; i < kRounds; ++i) guests.push_back(std::make_unique<Guest>());
  for (int n = 0; n < kNotifiers; ++n) {
    notifiers.emplace_back([&] {
      while (!stop.load()) {
        observers.notify(kSlot, [&](Observer* o) {
          count(o);
          for (const auto& guest : guests) {
            if (&guest->observer == o && guest->gone.load()) ++lateCalls;
          }
        });
      }
    });
  }
  for (auto& guest : guests) {
    observers.add(kSlot, &guest->observer);
    std::this_thread::yield();
    observers.remove(kSlot, &guest->observer);
    guest->gone = true;
  }
  // The notifiers did run meanwhile.
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (keeper.calls.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  stop = true;
  for (std::thread& t : notifiers) t.join();
  EXPECT_EQ(0, lateCalls);
  EXPECT_GT(keeper.calls, 0);
  EXPECT_EQ(1u, observers.count(kSlot));
}

}  // namespace
}  // namespace mapdata
}  // namespace veld
