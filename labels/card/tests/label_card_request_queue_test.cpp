#include "labels/card/label_card_request_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"

namespace {

struct Record {
  int32_t value = 0;
  std::string text;
};

using Queue = veld::LabelCardRequestQueue<Record>;

// Steps of one thread on a queue: post `count` numbered requests (count >
// 0), take `-count` (count < 0), or take until the queue is empty (0).
struct OrderCase {
  const char* name;
  uint32_t slots;
  std::vector<int32_t> steps;
};

TEST(LabelCardRequestQueueTest, OneThreadsRequestsComeInItsOrderThroughRingAndOverflow) {
  const OrderCase cases[] = {
      {"ring only, wrapping many times", 4, {3, -2, 3, -3, 3, -1, 2, -4, 3, 0}},
      {"a full ring spills into the overflow list", 2, {10, 0}},
      {"posts keep to the list until it is taken", 4, {6, -5, 3, -2, 5, 0}},
      {"the ring, then the list, then the ring again", 4, {7, 0, 3, -1, 6, -2, 9, 0, 2, 0}},
      {"the default lane", veld::kLabelCardLaneSlots, {100, -33, 70, 0}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Queue queue(c.slots);
    EXPECT_EQ(c.slots, queue.LaneSlots());
    int32_t posted = 0;
    int32_t taken = 0;
    Record out;
    for (int32_t step : c.steps) {
      for (int32_t i = 0; i < step; ++i, ++posted) {
        ASSERT_TRUE(queue.Enqueue({posted, "r" + std::to_string(posted)}));
      }
      for (int32_t i = 0; step <= 0 && (step == 0 || i < -step); ++i) {
        if (step == 0 && taken == posted) break;
        ASSERT_FALSE(queue.IsEmpty());
        ASSERT_TRUE(queue.Dequeue(out));
        ASSERT_EQ(taken, out.value);
        ASSERT_EQ("r" + std::to_string(taken), out.text);
        ++taken;
      }
      EXPECT_EQ(taken == posted, queue.IsEmpty());
    }
    EXPECT_EQ(posted, taken);
    EXPECT_FALSE(queue.Dequeue(out));
    EXPECT_EQ(1u, queue.LaneCount());
  }
}

TEST(LabelCardRequestQueueTest, TakenRecordsAreLetGoAndDestroyDropsTheRest) {
  veld::LabelCardRequestQueue<std::shared_ptr<int>> queue(2);
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(0u, queue.LaneCount()) << "nothing posted, no lane";
  std::vector<std::shared_ptr<int>> records;
  for (int i = 0; i < 5; ++i) records.push_back(std::make_shared<int>(i));
  // Two in the ring, three in the overflow list.
  for (const auto& r : records) queue.Enqueue(r);
  for (int i = 0; i < 3; ++i) {
    std::shared_ptr<int> out;
    ASSERT_TRUE(queue.Dequeue(out));
    EXPECT_EQ(records[static_cast<size_t>(i)], out);
    out.reset();
    EXPECT_EQ(1, records[static_cast<size_t>(i)].use_count()) << "the queue still holds request " << i;
  }
  EXPECT_EQ(2, records[3].use_count());
  queue.Destroy();
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(0u, queue.LaneCount());
  for (const auto& r : records) EXPECT_EQ(1, r.use_count());

  // The queue takes posts again after Destroy.
  queue.Enqueue(records[0]);
  std::shared_ptr<int> out;
  ASSERT_TRUE(queue.Dequeue(out));
  EXPECT_EQ(records[0], out);
}

TEST(LabelCardRequestQueueTest, RemoveIfKeepsTheOthersAheadOfLaterPosts) {
  Queue queue(4);
  Record out;
  // 0..9: four in the ring, six in the overflow list; 0 and 1 taken.
  for (int32_t i = 0; i < 10; ++i) queue.Enqueue({i, ""});
  for (int32_t i = 0; i < 2; ++i) ASSERT_TRUE(queue.Dequeue(out));
  EXPECT_EQ(4, queue.RemoveIf([](const Record& r) { return r.value % 2 == 0; }));
  for (int32_t i = 10; i < 13; ++i) queue.Enqueue({i, ""});
  // A second removal over what the first kept and the later posts.
  EXPECT_EQ(1, queue.RemoveIf([](const Record& r) { return r.value == 11; }));
  queue.Enqueue({13, ""});
  std::vector<int32_t> rest;
  while (queue.Dequeue(out)) rest.push_back(out.value);
  EXPECT_EQ((std::vector<int32_t>{3, 5, 7, 9, 10, 12, 13}), rest);
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(0, queue.RemoveIf([](const Record&) { return true; }));
}

TEST(LabelCardRequestQueueTest, AnEndedThreadsLaneIsHandedOnWithWhatItHolds) {
  Queue queue(4);
  // A thread that keeps running holds a lane of its own throughout.
  std::atomic<int32_t> holderStep{0};
  std::thread holder([&queue, &holderStep] {
    queue.Enqueue({-1, ""});
    holderStep.store(1);
    engine_test::WaitUntil([&] { return holderStep.load() == 2; });
    queue.Enqueue({-2, ""});
  });
  engine_test::WaitUntil([&] { return holderStep.load() == 1; });

  // Each thread posts 6 (the ring and two in the overflow list) and ends
  // before the next starts; nothing is taken in between.
  constexpr int32_t kThreads = 3;
  constexpr int32_t kEach = 6;
  for (int32_t t = 0; t < kThreads; ++t) {
    std::thread poster([&queue, t] {
      for (int32_t i = 0; i < kEach; ++i) queue.Enqueue({t * kEach + i, ""});
    });
    poster.join();
  }
  EXPECT_EQ(2u, queue.LaneCount()) << "each thread takes over the lane of the one before, not the running one's";
  holderStep.store(2);
  holder.join();
  EXPECT_EQ(2u, queue.LaneCount());

  std::vector<int32_t> fromHolder;
  std::vector<int32_t> fromEnded;
  Record out;
  while (queue.Dequeue(out)) (out.value < 0 ? fromHolder : fromEnded).push_back(out.value);
  EXPECT_EQ((std::vector<int32_t>{-1, -2}), fromHolder);
  ASSERT_EQ(static_cast<size_t>(kThreads * kEach), fromEnded.size());
  for (int32_t i = 0; i < kThreads * kEach; ++i) EXPECT_EQ(i, fromEnded[static_cast<size_t>(i)]);
}

// Posts a request from the posting thread's own end (a thread-local
// destructor that runs after the thread has given up its lane).
struct PostAtThreadEnd {
  Queue* queue = nullptr;
  int32_t value = 0;
  ~PostAtThreadEnd() {
    if (queue != nullptr) queue->Enqueue({value, ""});
  }
};
thread_local PostAtThreadEnd t_postAtEnd;

TEST(LabelCardRequestQueueTest, PostsMadeWhileAThreadEndsGoToTheSharedLane) {
  Queue queue(2);
  for (int32_t t = 0; t < 2; ++t) {
    std::thread poster([&queue, t] {
      // Made before the thread's lane owner, so it is destroyed after it.
      t_postAtEnd.queue = &queue;
      t_postAtEnd.value = t * 10 + 9;
      for (int32_t i = 0; i < 3; ++i) queue.Enqueue({t * 10 + i, ""});
    });
    poster.join();
  }
  // The second thread took over the first one's lane; both ends posted on
  // the one shared lane.
  EXPECT_EQ(2u, queue.LaneCount());
  std::vector<int32_t> got;
  Record out;
  while (queue.Dequeue(out)) got.push_back(out.value);
  std::vector<int32_t> sorted = got;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 9, 10, 11, 12, 19}), sorted);
  auto at = [&got](int32_t v) { return std::find(got.begin(), got.end(), v) - got.begin(); };
  EXPECT_LT(at(0), at(10)) << "the taken-over lane keeps its order";
  EXPECT_LT(at(9), at(19)) << "the shared lane keeps its order";
}

}  // namespace
