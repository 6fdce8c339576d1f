#include "labels/point/point_card_results.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class FakeBuild : public veld::CardResultBuild {
 public:
  explicit FakeBuild(bool succeed, float left = 1.0f) : succeed_(succeed), left_(left) {}
  bool Complete(veld::CardLayoutResult& result, bool wantGlyphRuns) override {
    ++calls;
    lastWantGlyphRuns = wantGlyphRuns;
    if (!succeed_) return false;
    result.rects.push_back({left_, 2.0f, 3.0f, 4.0f});
    result.points.push_back({5.0f, 6.0f});
    return true;
  }
  int calls = 0;
  bool lastWantGlyphRuns = false;

 private:
  bool succeed_;
  float left_;
};

std::shared_ptr<veld::CardLayoutResult> Collected(float left) {
  auto result = std::make_shared<veld::CardLayoutResult>();
  result->rects.push_back({left, 0.0f, 1.0f, 1.0f});
  result->success = 1;
  return result;
}

TEST(PointCardResultsTest, EmptyQueueLeavesTheOutVectorsAlone) {
  veld::PointCardResults results;
  std::vector<veld::CardCollisionRect> rects(2);
  std::vector<veld::CardCollisionPoint> points(3);
  EXPECT_FALSE(results.Fetch(&rects, &points, false, nullptr));
  EXPECT_EQ(2u, rects.size());
  EXPECT_EQ(3u, points.size());
}

TEST(PointCardResultsTest, OneBuildInFlightFinishedByTheFetch) {
  veld::PointCardResults results;
  ASSERT_TRUE(results.MarkInFlight());
  EXPECT_FALSE(results.MarkInFlight()) << "a second build waits for the first";

  auto build = std::make_shared<FakeBuild>(true, 7.0f);
  auto pending = std::make_shared<veld::CardLayoutResult>();
  pending->owner = build;
  results.Push(pending);

  std::vector<veld::CardCollisionRect> rects;
  std::vector<veld::CardCollisionPoint> points;
  veld::PointCardResults::FetchOutcome outcome;
  EXPECT_TRUE(results.Fetch(&rects, &points, true, &outcome));
  EXPECT_EQ(1, build->calls);
  EXPECT_TRUE(build->lastWantGlyphRuns);
  EXPECT_FALSE(outcome.buildFailed);
  ASSERT_EQ(1u, rects.size());
  EXPECT_EQ(7.0f, rects[0].left);
  EXPECT_EQ(1u, points.size());
  EXPECT_FALSE(results.IsInFlight());
  EXPECT_TRUE(results.MarkInFlight());
}

TEST(PointCardResultsTest, FailedBuildIsReportedAndFreesTheSlot) {
  veld::PointCardResults results;
  ASSERT_TRUE(results.MarkInFlight());
  auto build = std::make_shared<FakeBuild>(false);
  auto pending = std::make_shared<veld::CardLayoutResult>();
  pending->owner = build;
  results.Push(pending);

  std::vector<veld::CardCollisionRect> rects(1);
  std::vector<veld::CardCollisionPoint> points;
  veld::PointCardResults::FetchOutcome outcome;
  EXPECT_FALSE(results.Fetch(&rects, &points, false, &outcome));
  EXPECT_TRUE(outcome.buildFailed);
  EXPECT_EQ(1u, rects.size()) << "a failed result hands nothing over";
  EXPECT_FALSE(results.IsInFlight());
}

TEST(PointCardResultsTest, PiledUpResultsGiveTheNewest) {
  veld::PointCardResults results;
  ASSERT_TRUE(results.MarkInFlight());
  auto build = std::make_shared<FakeBuild>(true);
  auto older = std::make_shared<veld::CardLayoutResult>();
  older->owner = build;
  results.Push(older);
  results.Push(Collected(10.0f));
  results.Push(Collected(20.0f));

  std::vector<veld::CardCollisionRect> rects;
  std::vector<veld::CardCollisionPoint> points;
  veld::PointCardResults::FetchOutcome outcome;
  EXPECT_TRUE(results.Fetch(&rects, &points, false, &outcome));
  EXPECT_EQ(2, outcome.dropped);
  EXPECT_EQ(0, build->calls) << "a superseded build is not waited for";
  ASSERT_EQ(1u, rects.size());
  EXPECT_EQ(20.0f, rects[0].left);
  EXPECT_FALSE(results.IsInFlight());
  EXPECT_FALSE(results.Fetch(&rects, &points, false, nullptr));

  // Without both out-vectors the answer comes without a hand-over.
  results.Push(Collected(30.0f));
  EXPECT_TRUE(results.Fetch(&rects, nullptr, false, nullptr));
  EXPECT_EQ(20.0f, rects[0].left);
}

}  // namespace

namespace {

// A label whose card can be laid out or not, with a target entry that may
// need a build, counting the builds it posts.
struct PreparedLabel {
  bool collects = false;
  bool needsBuild = true;
  bool canPost = true;
  int posted = 0;
  std::vector<std::shared_ptr<FakeBuild>> builds;

  veld::CollisionPreparation Prep() {
    veld::CollisionPreparation prep;
    prep.collect = [this](std::vector<veld::CardCollisionRect>* rects) {
      if (collects) rects->push_back({9.0f, 9.0f, 10.0f, 10.0f});
      return collects;
    };
    prep.needsBuild = [this] { return needsBuild; };
    prep.postBuild = [this]() -> std::shared_ptr<veld::CardResultBuild> {
      if (!canPost) return nullptr;
      ++posted;
      builds.push_back(std::make_shared<FakeBuild>(true, 40.0f + static_cast<float>(posted)));
      return builds.back();
    };
    return prep;
  }
};

TEST(PointCardResultsTest, PreparationPostsOneBuildUntilItsResultIsFetched) {
  veld::PointCardResults results;
  PreparedLabel label;
  std::vector<veld::CardCollisionRect> rects;
  std::vector<veld::CardCollisionPoint> points;

  // Frames without a collision pass in between post only one build.
  EXPECT_FALSE(veld::PrepareCardResult(results, label.Prep()));
  EXPECT_FALSE(veld::PrepareCardResult(results, label.Prep()));
  EXPECT_FALSE(veld::PrepareCardResult(results, label.Prep()));
  EXPECT_EQ(1, label.posted);
  EXPECT_FALSE(results.Fetch(&rects, &points, false, nullptr)) << "the newest result has no geometry";

  // The slot is free again: the next frame posts and its fetch finishes it.
  EXPECT_FALSE(veld::PrepareCardResult(results, label.Prep()));
  EXPECT_EQ(2, label.posted);
  EXPECT_TRUE(results.Fetch(&rects, &points, false, nullptr));
  ASSERT_EQ(1u, rects.size());
  EXPECT_EQ(42.0f, rects[0].left);

  // A laid-out card needs no build.
  label.collects = true;
  EXPECT_TRUE(veld::PrepareCardResult(results, label.Prep()));
  EXPECT_EQ(2, label.posted);
  EXPECT_TRUE(results.Fetch(&rects, &points, false, nullptr));
  EXPECT_EQ(9.0f, rects[0].left);
}

TEST(PointCardResultsTest, PreparationWithoutABuildKeepsTheSlotFree) {
  struct Case {
    const char* what;
    bool needsBuild;
    bool canPost;
  };
  const Case cases[] = {{"entry settled", false, true}, {"build could not be posted", true, false}};
  for (const Case& c : cases) {
    veld::PointCardResults results;
    PreparedLabel label;
    label.needsBuild = c.needsBuild;
    label.canPost = c.canPost;
    EXPECT_FALSE(veld::PrepareCardResult(results, label.Prep())) << c.what;
    EXPECT_EQ(0, label.posted) << c.what;
    EXPECT_FALSE(results.IsInFlight()) << c.what;
    veld::PointCardResults::FetchOutcome outcome;
    EXPECT_FALSE(results.Fetch(nullptr, nullptr, false, &outcome)) << c.what;
    EXPECT_FALSE(outcome.buildFailed) << c.what;
  }
}

}  // namespace
