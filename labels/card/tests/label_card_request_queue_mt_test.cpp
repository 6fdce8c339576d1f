#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "labels/card/label_card_request_queue.h"
#include "labels/card/map_label_animation.h"
#include "platform/tests/wait_until.h"

namespace {

using Queue = veld::LabelCardRequestQueue<veld::CardAnimationRequest>;

constexpr int32_t kProducers = 4;
constexpr int32_t kPerProducer = 20000;
// Requests the consumer drops with RemoveIf while the producers post.
constexpr int32_t kDropEvery = 7;
constexpr int32_t kRemoveEvery = 997;

bool MarkedForDrop(int32_t index) { return index % kDropEvery == 3; }

// Four producers post concurrently while the one consumer takes and, now
// and then, removes the marked requests. Every request is taken or dropped
// once, each producer's requests come in the order they were posted, and
// every unmarked one arrives. Lanes of two slots make the producers live in
// their overflow lists.
TEST(LabelCardRequestQueueMtTest, FourProducersReachOneConsumerInOrder) {
  for (uint32_t slots : {veld::kLabelCardLaneSlots, 2u}) {
    SCOPED_TRACE(slots);
    Queue queue(slots);
    std::atomic<int32_t> started{0};
    std::atomic<int32_t> finished{0};
    std::vector<std::thread> producers;
    for (int32_t p = 0; p < kProducers; ++p) {
      producers.emplace_back([&queue, &started, &finished, p] {
        started.fetch_add(1);
        engine_test::WaitUntil([&] { return started.load() >= kProducers; });
        for (int32_t i = 0; i < kPerProducer; ++i) {
          veld::CardAnimationRequest request;
          request.kind = p;
          request.detail.state = i;
          request.detail.word = p * kPerProducer + i;
          ASSERT_TRUE(queue.Enqueue(request));
        }
        finished.fetch_add(1);
      });
    }

    std::vector<int32_t> next(kProducers, 0);
    std::vector<int32_t> unmarkedTaken(kProducers, 0);
    int32_t accounted = 0;
    int32_t takes = 0;
    veld::CardAnimationRequest out;
    engine_test::Backoff backoff;
    while (accounted < kProducers * kPerProducer) {
      // Once every post is made, an empty queue means something was lost.
      const bool allPosted = finished.load() == kProducers;
      if (++takes % kRemoveEvery == 0) {
        accounted += queue.RemoveIf([](const veld::CardAnimationRequest& r) { return MarkedForDrop(r.detail.state); });
      }
      if (!queue.Dequeue(out)) {
        if (allPosted) break;
        backoff.Pause();
        continue;
      }
      backoff.Reset();
      ASSERT_GE(out.kind, 0);
      ASSERT_LT(out.kind, kProducers);
      ASSERT_LE(next[out.kind], out.detail.state) << "producer " << out.kind << " out of order";
      ASSERT_EQ(out.kind * kPerProducer + out.detail.state, out.detail.word);
      next[out.kind] = out.detail.state + 1;
      if (!MarkedForDrop(out.detail.state)) ++unmarkedTaken[out.kind];
      ++accounted;
    }
    for (std::thread& t : producers) t.join();
    EXPECT_FALSE(queue.Dequeue(out));
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(kProducers * kPerProducer, accounted);
    int32_t unmarked = 0;
    for (int32_t i = 0; i < kPerProducer; ++i) unmarked += MarkedForDrop(i) ? 0 : 1;
    for (int32_t p = 0; p < kProducers; ++p) EXPECT_EQ(unmarked, unmarkedTaken[p]) << "producer " << p;
  }
}

// Rounds of short-lived posters while the consumer takes: the lanes of the
// ended ones are taken over with whatever they still hold, so nothing is
// lost or doubled, each poster keeps its order, and the queue makes no more
// lanes than posters run at once.
TEST(LabelCardRequestQueueMtTest, LanesOfEndedThreadsAreTakenOverWithWhatTheyHold) {
  constexpr int32_t kRounds = 12;
  constexpr int32_t kPosts = 300;
  Queue queue(4);
  std::atomic<bool> posting{true};
  std::vector<int32_t> next(kRounds * kProducers, 0);
  int32_t taken = 0;
  std::thread consumer([&] {
    veld::CardAnimationRequest out;
    engine_test::Backoff backoff;
    while (true) {
      if (!queue.Dequeue(out)) {
        if (!posting.load() && queue.IsEmpty()) return;
        backoff.Pause();
        continue;
      }
      backoff.Reset();
      ASSERT_EQ(next[out.kind], out.detail.state) << "poster " << out.kind;
      ++next[out.kind];
      ++taken;
    }
  });
  for (int32_t round = 0; round < kRounds; ++round) {
    std::vector<std::thread> posters;
    for (int32_t p = 0; p < kProducers; ++p) {
      posters.emplace_back([&queue, id = round * kProducers + p] {
        for (int32_t i = 0; i < kPosts; ++i) {
          veld::CardAnimationRequest request;
          request.kind = id;
          request.detail.state = i;
          queue.Enqueue(request);
        }
      });
    }
    for (std::thread& t : posters) t.join();
  }
  posting.store(false);
  consumer.join();
  EXPECT_EQ(kRounds * kProducers * kPosts, taken);
  for (int32_t id = 0; id < kRounds * kProducers; ++id) EXPECT_EQ(kPosts, next[id]) << "poster " << id;
  EXPECT_LE(queue.LaneCount(), static_cast<uint32_t>(kProducers));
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
