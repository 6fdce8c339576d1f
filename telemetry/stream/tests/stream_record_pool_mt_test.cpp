// The record pool: every block out at most once until it is given back,
// chunks added as blocks run out and kept, none past the last chunk, and
// takers and givers on several threads at once (a small pool, so the free
// stack's head changes under nearly every exchange and chunks are added
// while others take).
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "telemetry/stream/stream_record_pool.h"

namespace {

using orvo_stream::StreamRecordPool;

TEST(StreamRecordPoolMt, HandsOutEveryBlockOnceUntilItIsGivenBack) {
  StreamRecordPool pool(5, 100, 1);
  EXPECT_EQ(128u, pool.blockBytes());
  std::set<void*> out;
  for (int i = 0; i < 5; ++i) {
    void* block = pool.take();
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 64);
    EXPECT_TRUE(pool.owns(block));
    // Whole blocks apart: writing one never reaches another.
    memset(block, i, pool.blockBytes());
    out.insert(block);
  }
  EXPECT_EQ(5u, out.size());
  EXPECT_EQ(0u, pool.freeCount());
  EXPECT_EQ(nullptr, pool.take());
  void* back = *out.begin();
  pool.give(back);
  EXPECT_EQ(1u, pool.freeCount());
  EXPECT_EQ(back, pool.take());
  EXPECT_EQ(nullptr, pool.take());
  for (void* block : out) pool.give(block);
  EXPECT_EQ(5u, pool.freeCount());
}

TEST(StreamRecordPoolMt, OwnsOnlyTheStartsOfItsBlocks) {
  StreamRecordPool pool(3, 64, 1);
  auto* first = static_cast<unsigned char*>(pool.take());
  ASSERT_NE(nullptr, first);
  unsigned char elsewhere[64];
  const struct {
    const void* at;
    bool owned;
  } kTable[] = {
      {first, true},       {first + 64, true},      {first + 1, false},
      {first + 63, false}, {first + 3 * 64, false}, {elsewhere, false},
  };
  for (const auto& row : kTable) EXPECT_EQ(row.owned, pool.owns(row.at)) << row.at;
  // Not a block start: the pool aborts rather than corrupt its free list.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(pool.give(first + 1), "");
  pool.give(first);
}

TEST(StreamRecordPoolMt, AddsChunksAsBlocksRunOutAndKeepsThem) {
  StreamRecordPool pool(4, 64, 3);
  EXPECT_EQ(4u, pool.blockCount());
  EXPECT_EQ(12u, pool.maxBlocks());
  std::set<void*> first;
  for (int i = 0; i < 12; ++i) {
    void* block = pool.take();
    ASSERT_NE(nullptr, block) << i;
    first.insert(block);
    EXPECT_EQ(static_cast<uint32_t>((i / 4 + 1) * 4), pool.blockCount()) << i;
  }
  EXPECT_EQ(12u, first.size());
  EXPECT_EQ(nullptr, pool.take());
  for (void* block : first) {
    EXPECT_TRUE(pool.owns(block));
    pool.give(block);
  }
  EXPECT_EQ(12u, pool.freeCount());
  // The next burst finds the same blocks: no chunk is added.
  std::set<void*> second;
  for (int i = 0; i < 12; ++i) second.insert(pool.take());
  EXPECT_EQ(first, second);
  EXPECT_EQ(12u, pool.blockCount());
  for (void* block : second) pool.give(block);
}

TEST(StreamRecordPoolMt, ThreadsNeverHoldTheSameBlockAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  // Two chunks of three blocks: the second is added while others take.
  StreamRecordPool pool(3, 64, 2);
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      void* held[2] = {nullptr, nullptr};
      for (int round = 0; round < kRounds; ++round) {
        // Up to two blocks each: with four threads the pool of six runs dry.
        for (void*& block : held) {
          block = pool.take();
          if (block == nullptr) continue;
          const uint32_t stamp = static_cast<uint32_t>(t * kRounds + round);
          memcpy(block, &stamp, sizeof stamp);
        }
        for (void*& block : held) {
          if (block == nullptr) continue;
          uint32_t stamp = 0;
          memcpy(&stamp, block, sizeof stamp);
          if (stamp != static_cast<uint32_t>(t * kRounds + round)) clashes.fetch_add(1, std::memory_order_relaxed);
          pool.give(block);
          block = nullptr;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, clashes.load());
  EXPECT_EQ(6u, pool.freeCount());
  std::set<void*> all;
  for (int i = 0; i < 6; ++i) all.insert(pool.take());
  EXPECT_EQ(6u, all.size());
  EXPECT_EQ(0u, all.count(nullptr));
  EXPECT_EQ(nullptr, pool.take());
}

}  // namespace
