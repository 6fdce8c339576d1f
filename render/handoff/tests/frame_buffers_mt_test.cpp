/*
 * Stresses the lock-free list and two frame buffer modes with real threads. Values carry their
 * producer or batch number, so the consuming side can detect loss, repeats, reordering and mixed
 * batches from the data alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"
#include "render/handoff/frame_buffers.h"

namespace vitrel {
namespace {

// Producer p pushes p * 20000 + i, so the ranges do not overlap and a division recovers the
// producer: 45000 is value 5000 of producer 2.
TEST(LockFreeListMtTest, ProducersPushWhileOneConsumerDrains) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 20000;
  LockFreeList<int> list;
  std::atomic<int> producers_left{kProducers};
  std::vector<int> seen(kProducers * kPerProducer, 0);
  std::vector<int> last_from(kProducers, -1);
  bool in_order = true;

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) list.Push(p * kPerProducer + i);
      producers_left.fetch_sub(1);
    });
  }
  auto visit = [&](int value) {
    ++seen[value];
    int producer = value / kPerProducer;
    // Oldest first: each producer's values arrive in the order it pushed.
    if (value <= last_from[producer]) in_order = false;
    last_from[producer] = value;
  };
  while (producers_left.load() > 0) list.TakeAll(visit);
  for (auto& t : producers) t.join();
  // The loop can end with values still queued, pushed after its last take but before the counter
  // reached zero. With the producers joined, this take gets the rest.
  list.TakeAll(visit);

  EXPECT_TRUE(in_order);
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << i;
  EXPECT_TRUE(list.Empty());
}

TEST(FrameBuffersMtTest, WaitingModeHandsOverEveryBatch) {
  // Mode 1: the publisher waits while an unacquired batch is ready, so the
  // consumer sees every batch in order.
  constexpr int kBatches = 2000;
  FrameBuffers<int> buffers(kFrameBuffersWaiting);
  std::thread consumer([&] {
    int expected = 0;
    engine_test::Backoff backoff;
    while (expected < kBatches) {
      if (buffers.Acquire()) {
        ASSERT_EQ(buffers.Render(), expected);
        ++expected;
        backoff.Reset();
      } else {
        backoff.Pause();
      }
    }
  });
  for (int i = 0; i < kBatches; ++i) {
    buffers.Write() = i;
    buffers.Publish();
  }
  consumer.join();
}

TEST(FrameBuffersMtTest, LockedModeNeverWaitsAndKeepsBatchesWhole) {
  constexpr int kBatches = 5000;
  struct Batch {
    int id = -1;
    int copies[8] = {};
  };
  FrameBuffers<Batch> buffers(kFrameBuffersLocked);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> acquired{0};
  std::thread consumer([&] {
    int last = -1;
    for (;;) {
      // Read before trying to acquire: if it was already true and nothing is ready, no further
      // batch can come. Reading it afterwards could miss a batch published in between.
      bool finished = done.load();
      if (!buffers.Acquire()) {
        if (finished) break;
        continue;
      }
      const Batch& b = buffers.Render();
      for (int c : b.copies) {
        if (c != b.id) torn.fetch_add(1);
      }
      // Gaps between ids are accepted, since unread batches may be replaced, but an id that
      // repeats or goes back counts as an error.
      if (b.id <= last) torn.fetch_add(1);
      last = b.id;
      acquired.fetch_add(1);
    }
  });
  for (int i = 0; i < kBatches; ++i) {
    Batch& b = buffers.Write();
    b.id = i;
    for (int& c : b.copies) c = i;
    buffers.Publish();
  }
  done.store(true);
  consumer.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(acquired.load(), 0);
}

}  // namespace
}  // namespace vitrel
