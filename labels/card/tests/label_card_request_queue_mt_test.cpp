#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "labels/card/label_card_request_queue.h"
#include "labels/card/map_label_animation.h"

namespace {

using Queue = veld::LabelCardRequestQueue<veld::CardAnimationRequest>;

constexpr int32_t kProducers = 4;
constexpr int32_t kPerProducer = 20000;

// Four producers post concurrently; the one consumer must see every request
// once, and each producer's requests in the order they were posted.
TEST(LabelCardRequestQueueMtTest, FourProducersReachOneConsumerInOrder) {
  Queue queue;
  queue.Init(0, -1);
  std::atomic<int32_t> started{0};
  std::vector<std::thread> producers;
  for (int32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, &started, p] {
      started.fetch_add(1);
      while (started.load() < kProducers) std::this_thread::yield();
      for (int32_t i = 0; i < kPerProducer; ++i) {
        veld::CardAnimationRequest request;
        request.kind = p;
        request.detail.state = i;
        request.detail.word = p * kPerProducer + i;
        ASSERT_TRUE(queue.Enqueue(request));
      }
    });
  }

  std::vector<int32_t> next(kProducers, 0);
  int32_t received = 0;
  veld::CardAnimationRequest out;
  while (received < kProducers * kPerProducer) {
    if (!queue.Dequeue(out)) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_GE(out.kind, 0);
    ASSERT_LT(out.kind, kProducers);
    ASSERT_EQ(next[out.kind], out.detail.state) << "producer " << out.kind;
    ASSERT_EQ(out.kind * kPerProducer + out.detail.state, out.detail.word);
    ++next[out.kind];
    ++received;
  }
  for (std::thread& t : producers) t.join();
  EXPECT_FALSE(queue.Dequeue(out));
  EXPECT_TRUE(queue.IsEmpty());
  for (int32_t p = 0; p < kProducers; ++p) EXPECT_EQ(kPerProducer, next[p]);
  queue.Destroy();
}

// Producers post into a label's animation while its logic thread collects.
TEST(LabelCardRequestQueueMtTest, AnimationCollectsWhileOthersPost) {
  veld::MapLabelAnimation animation([] { return int64_t{0}; });
  constexpr int32_t kPosts = 5000;
  std::vector<std::thread> producers;
  for (int32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&animation, p] {
      veld::PointStateDetail detail;
      for (int32_t i = 0; i < kPosts; ++i) {
        detail.state = i;
        animation.post(detail, p);
      }
    });
  }
  size_t collected = 0;
  while (collected < static_cast<size_t>(kProducers * kPosts)) {
    animation.collectQueued();
    collected = animation.pending().size();
    std::this_thread::yield();
  }
  for (std::thread& t : producers) t.join();
  std::vector<int32_t> next(kProducers, 0);
  for (const veld::CardAnimationRequest& r : animation.pending()) {
    ASSERT_EQ(next[r.kind], r.detail.state);
    ++next[r.kind];
  }
}

}  // namespace
