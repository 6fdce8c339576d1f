#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "labels/point/point_card_results.h"

namespace {

class CountingBuild : public veld::CardResultBuild {
 public:
  bool Complete(veld::CardLayoutResult& result, bool wantGlyphRuns) override {
    (void)wantGlyphRuns;
    calls.fetch_add(1);
    result.rects.push_back({1.0f, 1.0f, 2.0f, 2.0f});
    return true;
  }
  std::atomic<int> calls{0};
};

// Card builds hand results over from pool threads while the logic thread
// fetches: every result is either handed over or dropped as superseded,
// none twice, and each build is finished at most once.
TEST(PointCardResultsMtTest, ProducersAndOneConsumerAccountForEveryResult) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 2000;
  veld::PointCardResults results;
  std::vector<std::shared_ptr<CountingBuild>> builds;
  for (int i = 0; i < kProducers; ++i) builds.push_back(std::make_shared<CountingBuild>());

  std::atomic<int> running{kProducers};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        auto result = std::make_shared<veld::CardLayoutResult>();
        if (i % 2 == 0) {
          result->owner = builds[static_cast<size_t>(p)];
        } else {
          result->success = 1;
        }
        results.Push(result);
      }
      running.fetch_sub(1);
    });
  }

  int consumed = 0;
  auto drain = [&] {
    std::vector<veld::CardCollisionRect> rects;
    std::vector<veld::CardCollisionPoint> points;
    veld::PointCardResults::FetchOutcome outcome;
    const bool got = results.Fetch(&rects, &points, false, &outcome);
    consumed += outcome.dropped + (got ? 1 : 0);
    return got;
  };
  while (running.load() > 0) drain();
  for (std::thread& t : producers) t.join();
  while (drain()) {
  }

  EXPECT_EQ(kProducers * kPerProducer, consumed);
  int finished = 0;
  for (const auto& build : builds) finished += build->calls.load();
  EXPECT_LE(finished, kProducers * kPerProducer / 2);
}

// The logic thread prepares a label every frame, its rectangle moving
// every fourth frame (the frames between repeat the hand-over), while the
// collision thread fetches: the rectangles it gets never go back to an
// older frame's, and the last fetch gets the last frame's.
TEST(PointCardResultsMtTest, RepeatedHandOversNeverGiveAnOlderFramesRectangles) {
  constexpr int kFrames = 20000;
  constexpr int kFramesPerMove = 4;
  veld::PointCardResults results;
  std::atomic<bool> done{false};
  std::thread logic([&] {
    for (int i = 0; i < kFrames; ++i) {
      const float left = static_cast<float>(i / kFramesPerMove);
      veld::CollisionPreparation prep;
      prep.collect = [left](std::vector<veld::CardCollisionRect>* rects) {
        rects->push_back({left, 0.0f, left + 1.0f, 1.0f});
        return true;
      };
      veld::PrepareCardResult(results, prep);
    }
    done.store(true);
  });
  float seen = -1.0f;
  bool backwards = false;
  const auto fetch = [&] {
    std::vector<veld::CardCollisionRect> rects;
    std::vector<veld::CardCollisionPoint> points;
    if (!results.Fetch(&rects, &points, false, nullptr) || rects.size() != 1) return;
    if (rects[0].left < seen) backwards = true;
    seen = rects[0].left;
  };
  while (!done.load()) fetch();
  logic.join();
  fetch();
  EXPECT_FALSE(backwards);
  EXPECT_EQ(static_cast<float>((kFrames - 1) / kFramesPerMove), seen);
  EXPECT_GT(results.repeatsCounted(), 0u);
}

}  // namespace
