/*
 * Runs real threads against the mutex and its built-in condition, the events, the spin lock and
 * compare-and-swap. The waiting tests start their threads, sleep so that these probably block,
 * then change the state, wake them and join before the final counts. The sleeps only make blocking
 * likely: a thread that arrives late finds the state already changed and passes, so the final
 * counts do not depend on timing.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "qtk/lock.h"

namespace {

// Takes less than 1000 ms: the nanosecond field must stay below one billion, or nanosleep fails at
// once without sleeping.
void LockMtSleepMs(int ms) {
  struct timespec ts = {0, static_cast<long>(ms) * 1000000L};
  nanosleep(&ts, nullptr);
}

TEST(MutexMtTest, TimedWaitForeverWaitsUntilSignalled) {
  qtk::Mutex m;
  bool ready = false;  // guarded by m
  std::atomic<int> timeouts{0};
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    m.Lock();
    // The flag is tested again after each wake-up, so one that comes without the signal does not
    // end the wait.
    while (!ready) {
      int rc = m.TimedWait(qtk::kWaitForever);
      if (rc == qtk::kWaitTimedOut) timeouts.fetch_add(1);
      if (rc == qtk::kWaitError) break;
    }
    m.Unlock();
    done.store(true);
  });
  LockMtSleepMs(200);
  EXPECT_FALSE(done.load());
  m.Lock();
  ready = true;
  m.Signal();
  m.Unlock();
  waiter.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(timeouts.load(), 0);
}

TEST(MutexMtTest, RecursiveHolderMustUnlockTwice) {
  qtk::Mutex m;
  std::atomic<bool> acquired{false};
  m.Lock();
  m.Lock();
  std::thread other([&] {
    m.Lock();
    acquired.store(true);
    m.Unlock();
  });
  // The hold count drops from 2 to 1, so the other thread must still be blocked.
  m.Unlock();
  LockMtSleepMs(100);
  EXPECT_FALSE(acquired.load());  // still held once
  m.Unlock();
  other.join();
  EXPECT_TRUE(acquired.load());
}

TEST(MutexMtTest, BroadcastWakesAllWaiters) {
  qtk::Mutex m;
  int generation = 0;  // guarded by m
  std::vector<std::thread> waiters;
  std::atomic<int> woken{0};
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      // A thread that gets here after the broadcast sees generation 1 and never waits, so no
      // wake-up can be missed.
      m.Lock();
      while (generation == 0) m.Wait();
      m.Unlock();
      woken.fetch_add(1);
    });
  }
  LockMtSleepMs(50);
  m.Lock();
  generation = 1;
  m.Broadcast();
  m.Unlock();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 4);
}

TEST(EventMtTest, AutoResetEventPassesOneWaitPerSet) {
  qtk::Event ev;
  ASSERT_TRUE(qtk::Event::Init(&ev, true, false));
  // Answers each round, so the next Set comes only after the previous one was consumed. Without it
  // two Sets could merge into one and leave the waiter short of a pass.
  qtk::Event ack;
  ASSERT_TRUE(qtk::Event::Init(&ack, true, false));
  constexpr int kRounds = 50;
  std::atomic<int> passes{0};
  std::atomic<int> extra{0};
  std::thread waiter([&] {
    for (int i = 0; i < kRounds; ++i) {
      qtk::Event::Wait(&ev);
      passes.fetch_add(1);
      // Runs before the acknowledgement, when no new Set can have come; success would mean that
      // the wait left the event set.
      if (qtk::Event::TryWait(&ev)) extra.fetch_add(1);
      qtk::Event::Set(&ack);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    qtk::Event::Set(&ev);
    ASSERT_TRUE(qtk::Event::TimedWait(&ack, 10000));
  }
  waiter.join();
  EXPECT_EQ(passes.load(), kRounds);
  EXPECT_EQ(extra.load(), 0);
  qtk::Event::Destroy(&ev);
  qtk::Event::Destroy(&ack);
}

TEST(EventMtTest, ManualResetEventReleasesEveryWaiter) {
  qtk::Event ev;
  ASSERT_TRUE(qtk::Event::Init(&ev, false, false));
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value because the loop goes on changing it. Threads 0 and 2 wait
    // without a limit, 1 and 3 with one.
    waiters.emplace_back([&, i] {
      if (i % 2 == 0) {
        qtk::Event::Wait(&ev);
        through.fetch_add(1);
      } else if (qtk::Event::TimedWait(&ev, 20000)) {
        through.fetch_add(1);
      }
    });
  }
  LockMtSleepMs(50);
  EXPECT_EQ(through.load(), 0);
  qtk::Event::Set(&ev);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(through.load(), 4);
  qtk::Event::Destroy(&ev);
}

TEST(SpinLockMtTest, GuardsPlainCounter) {
  volatile int32_t word = 0;
  int64_t counter = 0;  // guarded by word
  constexpr int kThreads = 4;
  constexpr int kIters = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIters; ++i) {
        // Held for one increment and released at the end of each pass. An overlap could lose an
        // increment, leaving the total below 4 * 20000 = 80000.
        qtk::SpinLockGuard guard(&word);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, int64_t{kThreads} * kIters);
  EXPECT_EQ(word, 0);
}

TEST(SpinLockMtTest, CompareAndSwapCountsEverySuccessOnce) {
  volatile int32_t word = 0;
  constexpr int kThreads = 4;
  constexpr int kIters = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIters; ++i) {
        int32_t seen = __atomic_load_n(&word, __ATOMIC_RELAXED);
        for (;;) {
          // Returns the value it found, and the swap took place only if that equals the expected
          // one. If 5 was expected but 6 is found, the next try goes from 6 to 7.
          int32_t found = qtk::CompareAndSwap(&word, seen, seen + 1);
          if (found == seen) break;
          seen = found;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(word, kThreads * kIters);
}

}  // namespace
