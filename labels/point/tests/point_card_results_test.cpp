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
