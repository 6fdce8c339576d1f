/*
 * Drives one MapAnimationController from several threads: four host threads add animations and
 * read its counts while a single logic thread calls update in a loop. The adders are joined first,
 * then a flag tells the logic thread that no more work will come, and it leaves once every finish
 * has been counted. The counter's plain ints are compared with the totals only after both joins.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/components/animation_attribute.h"

namespace {

using EventObserver = Animation::IMapAnimationEventObserver;

// Counts added and finished events (called on the updating thread only).
class AnimMtCounter : public EventObserver {
 public:
  void onEvent(const MapAnimationEvent& event) override {
    if (event.eventType == kMapAnimEventAdded) ++added;
    if (event.eventType == kMapAnimEventFinished) ++finished;
  }
  int added = 0;
  int finished = 0;
};

// A short animation of element type 2 writing its own scalar attribute.
vitrel::SmartPtr<TemplateAnimation> AnimMtAnimation(uint32_t id) {
  auto animation = vitrel::MakeSmart<TemplateAnimation>();
  animation->setId(id);
  animation->setElementType(kAnimationElementSecond);
  auto track = vitrel::MakeSmart<Animation::ScalarTrack>(Animation::kTrackScalarA);
  track->setValues(0.0f, 1.0f);
  track->setDuration(3);
  animation->addTrack(track.Get());
  auto target = vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyScalarA);
  animation->setAttributes(Animation::AttributeList{target});
  animation->startTracks();
  return animation;
}

TEST(AnimRuntimeMtTest, HostThreadsQueueWhileTheLogicThreadUpdates) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 60;
  auto controller = vitrel::MakeSmart<Animation::MapAnimationController>();
  AnimMtCounter counter;
  controller->addObserver(&counter);

  std::atomic<bool> addersDone{false};
  std::atomic<int> readsSeen{0};
  std::thread logic([&] {
    // The deadline bounds the loop, so a lost animation makes the expectations below fail after 8
    // seconds instead of hanging the join.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < deadline) {
      controller->update();
      if (addersDone.load() && counter.finished == kThreads * kPerThread) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> adders;
  for (int t = 0; t < kThreads; ++t) {
    adders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Ids must not collide, since a pending id is not taken twice. Thread 0 uses 1 to 60 and
        // thread 3 uses 3001 to 3060; the + 1 keeps out 0, which add returns for null.
        const uint32_t id = static_cast<uint32_t>(t * 1000 + i + 1);
        EXPECT_EQ(id, controller->add(AnimMtAnimation(id).Get()));
        // -1 is the level of an idle controller, so the reads accept it. The logic thread may have
        // finished the animation by now.
        if (controller->getRunningCount(kAnimationElementSecond) >= 0 && controller->getMaxLevel() >= -1) {
          readsSeen.fetch_add(1);
        }
        if (i % 8 == 0) std::this_thread::yield();
      }
    });
  }
  for (std::thread& adder : adders) adder.join();
  addersDone.store(true);
  logic.join();

  EXPECT_EQ(kThreads * kPerThread, readsSeen.load());
  EXPECT_EQ(kThreads * kPerThread, counter.added);
  EXPECT_EQ(kThreads * kPerThread, counter.finished);
  EXPECT_EQ(0u, controller->getPendingCount());
  EXPECT_EQ(0u, controller->getManager()->size());
  EXPECT_EQ(0, controller->getRunningCount(kAnimationElementSecond));
  controller->removeObserver(&counter);
}

}  // namespace
