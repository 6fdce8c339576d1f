#include "labels/card/label_card_request_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Record {
  int32_t value = 0;
  std::string text;
};

using Queue = veld::LabelCardRequestQueue<Record>;

TEST(LabelCardRequestQueueTest, FifoOrderAndNodeReuse) {
  Queue queue;
  queue.Init(0, -1);
  Record out;
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_FALSE(queue.Dequeue(out));

  for (int32_t i = 1; i <= 3; ++i) EXPECT_TRUE(queue.Enqueue({i, "r" + std::to_string(i)}));
  EXPECT_FALSE(queue.IsEmpty());
  EXPECT_EQ(0, queue.FreeCount());
  for (int32_t i = 1; i <= 3; ++i) {
    ASSERT_TRUE(queue.Dequeue(out));
    EXPECT_EQ(i, out.value);
    EXPECT_EQ("r" + std::to_string(i), out.text);
  }
  EXPECT_FALSE(queue.Dequeue(out));
  EXPECT_TRUE(queue.IsEmpty());
  // The old dummy and the first two request nodes; the last is the dummy.
  EXPECT_EQ(3, queue.FreeCount());

  // Steady traffic reuses the free nodes.
  for (int32_t round = 0; round < 10; ++round) {
    ASSERT_TRUE(queue.Enqueue({round, ""}));
    ASSERT_TRUE(queue.Dequeue(out));
    EXPECT_EQ(round, out.value);
  }
  EXPECT_EQ(3, queue.FreeCount());

  queue.Destroy();
  EXPECT_EQ(0, queue.FreeCount());
}

TEST(LabelCardRequestQueueTest, PreallocationAndBoundedFreeList) {
  Queue preallocated;
  preallocated.Init(4, -1);
  // One of the four became the dummy.
  EXPECT_EQ(3, preallocated.FreeCount());

  Queue bounded;
  bounded.Init(0, 2);
  for (int32_t i = 0; i < 4; ++i) bounded.Enqueue({i, ""});
  Record out;
  for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(bounded.Dequeue(out));
  // Recycling beyond the capacity frees the node.
  EXPECT_EQ(2, bounded.FreeCount());
}

TEST(LabelCardRequestQueueTest, LinksKeepTaggedAddressesAndSixteenBitCounters) {
  const auto* tagged = reinterpret_cast<const Queue::Node*>(static_cast<uintptr_t>(0xB400007FDEADBE00ull));
  for (uint32_t counter : {0u, 1u, 255u, 256u, 0xABCDu, 0xFFFFu}) {
    const uint64_t link = Queue::MakeLink(tagged, counter);
    EXPECT_EQ(tagged, Queue::AddressOf(link)) << counter;
    EXPECT_EQ(counter, Queue::CounterOf(link)) << counter;
  }
  EXPECT_EQ(0u, Queue::CounterOf(Queue::MakeLink(tagged, 0x10000u)));
}

TEST(LabelCardRequestQueueTest, HeadLinkDoesNotRepeatAfter256Reuses) {
  // Two nodes take turns as the dummy; after 256 rounds the same node is at
  // the head again. With an 8-bit counter its link word would be the one a
  // stalled consumer read before, and that consumer's compare-exchange
  // would succeed on a stale head.
  Queue queue;
  queue.Init(1, -1);
  Record out;
  const uint64_t stale = queue.HeadLink();
  for (int32_t round = 0; round < 256; ++round) {
    ASSERT_TRUE(queue.Enqueue({round, ""}));
    ASSERT_TRUE(queue.Dequeue(out));
  }
  EXPECT_EQ(Queue::AddressOf(stale), Queue::AddressOf(queue.HeadLink()));
  EXPECT_NE(stale, queue.HeadLink());
  EXPECT_EQ(Queue::CounterOf(stale) + 256, Queue::CounterOf(queue.HeadLink()));
}

}  // namespace
