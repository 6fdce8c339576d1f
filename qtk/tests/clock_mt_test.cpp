#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "qtk/clock.h"

namespace {

// A reading published by one thread happened before the next reading of any
// thread started, so that later reading may not be smaller.
TEST(ClockMtTest, MonotonicClockNeverGoesBackAcrossThreads) {
  std::atomic<int64_t> published{0};
  std::atomic<int> backwards{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      int64_t own_last = 0;
      for (int i = 0; i < 20000; ++i) {
        const int64_t seen = published.load(std::memory_order_acquire);
        const int64_t now = qtk::MonotonicMicros();
        if (now < seen || now < own_last) backwards.fetch_add(1);
        own_last = now;
        int64_t cur = published.load(std::memory_order_relaxed);
        while (cur < now && !published.compare_exchange_weak(cur, now, std::memory_order_acq_rel)) {
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(backwards.load(), 0);
}

// Readings raised out of order from several threads: each call answers at
// least its own reading and never less than a call that finished before it
// on the same thread, and the mark ends at the largest reading of all.
TEST(ClockMtTest, HighWaterMarkTakesTheLargestReading) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  std::atomic<int64_t> mark{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int64_t own_last = 0;
      for (int i = 0; i < kPerThread; ++i) {
        // Falls back now and then, as a host clock or a switch between
        // sources may.
        const int64_t reading = (i % 7 == 3) ? i / 2 : i * kThreads + t;
        const int64_t answer = qtk::RaiseHighWater(mark, reading);
        if (answer < reading || answer < own_last) wrong.fetch_add(1);
        own_last = answer;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(mark.load(), static_cast<int64_t>((kPerThread - 1) * kThreads + kThreads - 1));
  EXPECT_EQ(qtk::RaiseHighWater(mark, -5), mark.load());
}

// The ids handed out while the threads run are the next kThreads * kPerThread
// values after the last one taken before, each exactly once (the source is
// process-wide, so the test holds wherever the sequence stands).
TEST(ClockMtTest, SequenceIdsAreUnique) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  const uint32_t before = qtk::NextSequenceId();
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < kPerThread; ++i) ids[t].push_back(qtk::NextSequenceId());
    });
  }
  for (auto& t : threads) t.join();
  std::vector<uint32_t> all;
  for (auto& v : ids) {
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    all.insert(all.end(), v.begin(), v.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(all.front(), before + 1u);
  EXPECT_EQ(all.back(), before + static_cast<uint32_t>(kThreads * kPerThread));
}

}  // namespace
