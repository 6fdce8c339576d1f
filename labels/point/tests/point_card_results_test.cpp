/*
 * Checks how card layout results travel from the preparation of a label to the fetch that uses
 * them. PrepareCardResult queues collected rectangles or a result whose build is still to be
 * finished, and Fetch takes the newest, drops the older ones and finishes the build itself if the
 * newest has one. A single in-flight slot, freed by the fetch, keeps a label from posting a second
 * build meanwhile. Fake builds and labels count their calls and give each result its own left
 * edge, so a test can tell which result arrived.
 */
#include "labels/point/point_card_results.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Stands in for a posted build. It leaves the result untouched on failure and does not set the
// result's success field on success, so a fetch has to go by the return value.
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

// A result that is complete when pushed: it has no owner, and success is already 1, so the fetch
// has no build to finish.
std::shared_ptr<veld::CardLayoutResult> Collected(float left) {
  auto result = std::make_shared<veld::CardLayoutResult>();
  result->rects.push_back({left, 0.0f, 1.0f, 1.0f});
  result->success = 1;
  return result;
}

TEST(PointCardResultsTest, EmptyQueueLeavesTheOutVectorsAlone) {
  veld::PointCardResults results;
  // The vectors start with elements because empty ones would look the same whether the fetch left
  // them alone or cleared them.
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
  // The build runs inside this call: the pushed result holds only its owner, and Complete adds the
  // rectangle with left 7 and the point before they are handed over. The glyph run wish is passed
  // through to it.
  EXPECT_TRUE(results.Fetch(&rects, &points, true, &outcome));
  EXPECT_EQ(1, build->calls);
  EXPECT_TRUE(build->lastWantGlyphRuns);
  EXPECT_FALSE(outcome.buildFailed);
  ASSERT_EQ(1u, rects.size());
  EXPECT_EQ(7.0f, rects[0].left);
  EXPECT_EQ(1u, points.size());
  // Fetching the result frees the slot, which is what allows the next build to be marked.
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
  // A failed build still uses up its result and frees the slot. If the slot stayed taken, the
  // label could not post another build.
  EXPECT_FALSE(results.Fetch(&rects, &points, false, &outcome));
  EXPECT_TRUE(outcome.buildFailed);
  EXPECT_EQ(1u, rects.size()) << "a failed result hands nothing over";
  EXPECT_FALSE(results.IsInFlight());
}

TEST(PointCardResultsTest, PiledUpResultsGiveTheNewest) {
  veld::PointCardResults results;
  // The slot is taken for the oldest result only, and that one is dropped unfinished. The slot
  // must come free all the same, as nothing else would release it once the build's result has left
  // the queue.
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
  // Of the three queued results the one with left 20 is handed over, and the build's result and
  // the one with left 10 count as dropped.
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
  // The rectangles still show left 20 rather than 30: with one out vector missing, the other is
  // not filled either, though the answer is true.
  EXPECT_EQ(20.0f, rects[0].left);
}

}  // namespace

namespace {

// A label whose card can be laid out or not, with a target entry that may
// need a build, counting the builds it posts.
struct PreparedLabel {
  // The callbacks from Prep read these fields when they are called, so a test can change the
  // label's state between frames even while it keeps using one preparation.
  bool collects = false;
  bool needsBuild = true;
  bool canPost = true;
  int posted = 0;
  std::vector<std::shared_ptr<FakeBuild>> builds;

  // The callbacks capture this, so the label has to outlive the preparation and must not be moved
  // while it is in use.
  veld::CollisionPreparation Prep() {
    veld::CollisionPreparation prep;
    prep.collect = [this](std::vector<veld::CardCollisionRect>* rects) {
      if (collects) rects->push_back({9.0f, 9.0f, 10.0f, 10.0f});
      return collects;
    };
    prep.needsBuild = [this] { return needsBuild; };
    // A refused post returns before the count goes up. Otherwise the number of the build shows in
    // its rectangle: the first has left 41, the second 42.
    prep.postBuild = [this]() -> std::shared_ptr<veld::CardResultBuild> {
      if (!canPost) return nullptr;
      ++posted;
      builds.push_back(std::make_shared<FakeBuild>(true, 40.0f + static_cast<float>(posted)));
      return builds.back();
    };
    return prep;
  }
};

// Three frames without a fetch post one build, since the first holds the slot. The later frames
// still queue results, without geometry, and these supersede the build's result, so the first
// fetch answers false but frees the slot for the second build.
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
  // Left 42 is 40 plus the second post, so the rectangle comes from the new build and not from the
  // superseded first one.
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
  // The two ways to end up without a build: the label needs none although one could be posted, or
  // it needs one and the post returns null. In both a slot left taken would block later builds, as
  // no build result would come to free it.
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
    // A result without geometry makes the fetch answer false, but it is no failed build, so a
    // caller can tell the two apart by the outcome.
    EXPECT_FALSE(outcome.buildFailed) << c.what;
  }
}

// A label prepared frame after frame hands its rectangles over once and
// then repeats them while they stay the same byte for byte: each fetch
// answers what a preparation of a new label in that frame's state would
// hand over, and a change of any rectangle, a rectangle more or less, a
// card that needs a build or a result pushed from elsewhere is pushed
// again. Frames without a fetch in between pile up as before.
TEST(PointCardResultsTest, UnchangedRectanglesRepeatTheLastHandOverAndEachChangeIsHandedOverAnew) {
  using Rects = std::vector<veld::CardCollisionRect>;
  const Rects kA = {{9.0f, 9.0f, 10.0f, 10.0f, 1.0f, 3, 4}};
  const Rects kMoved = {{9.5f, 9.0f, 10.5f, 10.0f, 1.0f, 3, 4}};
  const Rects kScaled = {{9.5f, 9.0f, 10.5f, 10.0f, 0.5f, 3, 4}};
  // Builds on kScaled, so its row changes only the number of rectangles. kSecond then drops the
  // first one and keeps the other unchanged.
  const Rects kTwo = {kScaled[0], {20.0f, 9.0f, 30.0f, 10.0f, 1.0f, 3, 5}};
  const Rects kSecond = {kTwo[1]};
  const Rects kNone;
  enum class Step { kCollect, kNeedsBuild, kPushedElsewhere };
  struct Frame {
    const char* what;
    Step step;
    const Rects* rects;  // what the collection gives (kCollect)
    bool fetch;
    bool repeats;  // the preparation repeats the last hand-over
  };
  // The rows share one queue and run in order, so each depends on those before it. The kA row
  // after the build and the one after the foreign push collect the same rectangles as the last
  // collection, yet must not repeat it, because another result was queued in between.
  const Frame frames[] = {
      {"the first frame", Step::kCollect, &kA, true, false},
      {"unchanged", Step::kCollect, &kA, true, true},
      {"unchanged, no collision pass", Step::kCollect, &kA, false, true},
      {"unchanged once more", Step::kCollect, &kA, true, true},
      {"moved", Step::kCollect, &kMoved, true, false},
      {"unchanged after the move", Step::kCollect, &kMoved, true, true},
      {"another scale", Step::kCollect, &kScaled, true, false},
      {"a rectangle more", Step::kCollect, &kTwo, true, false},
      {"a rectangle less", Step::kCollect, &kSecond, true, false},
      {"no rectangle", Step::kCollect, &kNone, true, false},
      {"no rectangle again", Step::kCollect, &kNone, true, true},
      {"back to the first", Step::kCollect, &kA, false, false},
      {"a card that needs a build", Step::kNeedsBuild, nullptr, true, false},
      {"collected after the build", Step::kCollect, &kA, true, false},
      {"unchanged after the build", Step::kCollect, &kA, true, true},
      {"a result pushed from elsewhere", Step::kPushedElsewhere, nullptr, false, false},
      {"collected after it", Step::kCollect, &kA, true, false},
  };
  veld::PointCardResults results;
  PreparedLabel label;
  Rects collecting;
  veld::CollisionPreparation prep = label.Prep();
  // Replaces only the collection, so the rectangles can differ per row. The build callbacks remain
  // the label's own.
  prep.collect = [&](Rects* rects) {
    if (!label.collects) return false;
    rects->insert(rects->end(), collecting.begin(), collecting.end());
    return true;
  };
  // What the newest preparation since the last fetch hands over.
  Rects want;
  bool wantOk = false;
  Rects rects(1);
  std::vector<veld::CardCollisionPoint> points(1);
  for (const Frame& frame : frames) {
    // The counter only grows, so each row compares it with its value before the step: one more for
    // a repeat, unchanged for a new hand-over or a foreign push.
    const uint64_t repeatsBefore = results.repeatsCounted();
    switch (frame.step) {
      case Step::kCollect: {
        label.collects = true;
        collecting = *frame.rects;
        EXPECT_TRUE(veld::PrepareCardResult(results, prep)) << frame.what;
        // A new label in this state hands over what it collects.
        veld::PointCardResults fresh;
        ASSERT_TRUE(veld::PrepareCardResult(fresh, prep)) << frame.what;
        // An empty collection also counts as a hand-over: for kNone this fetch answers true with
        // no rectangles, and the queue under test has to do the same.
        ASSERT_TRUE(fresh.Fetch(&want, &points, false, nullptr)) << frame.what;
        wantOk = true;
        break;
      }
      case Step::kNeedsBuild:
        label.collects = false;
        EXPECT_FALSE(veld::PrepareCardResult(results, prep)) << frame.what;
        // The build posted in the step above is the label's first, so the expected left is 41. The
        // collected kA still queued from the row before is older and must not come through.
        want = {{40.0f + static_cast<float>(label.posted), 2.0f, 3.0f, 4.0f}};
        wantOk = true;
        break;
      case Step::kPushedElsewhere:
        results.Push(Collected(70.0f));
        want = {{70.0f, 0.0f, 1.0f, 1.0f}};
        wantOk = true;
        break;
    }
    EXPECT_EQ(frame.repeats ? repeatsBefore + 1 : repeatsBefore, results.repeatsCounted()) << frame.what;
    // Skipped fetches leave their results queued. The next row overwrites want, so its fetch is
    // expected to give the newest result only.
    if (!frame.fetch) continue;
    const bool ok = results.Fetch(&rects, &points, false, nullptr);
    EXPECT_EQ(wantOk, ok) << frame.what;
    // The vector still holds the previous row's rectangles, so a fetch that answered true without
    // replacing them is caught here, for example at kNone, where one rectangle has to become none.
    ASSERT_EQ(want.size(), rects.size()) << frame.what;
    EXPECT_TRUE(want == rects) << frame.what;
    if (frame.step != Step::kNeedsBuild) EXPECT_TRUE(points.empty()) << frame.what;
    // A second fetch of the frame finds nothing new.
    Rects untouched(2);
    // A repeat makes the last hand-over available for one more fetch, not for good, so a second
    // fetch without a new preparation answers false and leaves its vector alone.
    EXPECT_FALSE(results.Fetch(&untouched, &points, false, nullptr)) << frame.what << ": fetched twice";
    EXPECT_EQ(2u, untouched.size()) << frame.what;
  }
}

}  // namespace
