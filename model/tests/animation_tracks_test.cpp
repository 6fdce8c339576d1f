/*
 * Checks how animation tracks turn clock time into node poses, driving them with a hand-set
 * millisecond clock so that each expected value can be worked out exactly. Most tests add a track
 * to a two-node fixture, play it, and step the clock; the first update after a play or restart
 * only fixes the time base, and later ones add the time since the update before. The last test
 * bypasses tracks and clock and samples an animation directly at given times.
 */
#include "model/animation_tracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "model/gltf_resource.h"
#include "model/tests/animation_test_tracks.h"

namespace {

using model_test::Slide;
using model_test::TwoItems;

// A model with animations A (node 0, 1 s) and B (node 1, 0.5 s), and the
// clock the tracks read.
struct Fixture {
  // Both lambdas capture this and read or write members of this very object, so a Fixture must
  // stay where it was built and not be copied or moved.
  Fixture() : tracks([this] { return now; }) {
    model = vitrel::MakeSmart<md::GLTFResource>();
    model->GetAnimations() = {Slide("A", 0, 1.0f), Slide("B", 1, 0.5f)};
    rest.resize(2);
    // Poses start equal to the rest pose, with x at 0 on both nodes, so a nonzero x can only come
    // from an animation.
    poses = rest;
    tracks.SetCallback([this](int32_t id, int32_t status) { calls.emplace_back(id, status); });
  }
  bool UpdateAt(int64_t ms) {
    // The clock must be set before Update, which reads it through the lambda.
    now = ms;
    return tracks.Update(model.Get(), rest, &poses);
  }
  float X(size_t node) const { return poses[node].translation[0]; }

  int64_t now = 0;
  renderer::AnimationTrackSet tracks;
  vitrel::SmartPtr<md::GLTFResource> model;
  std::vector<renderer::NodePose> rest;
  std::vector<renderer::NodePose> poses;
  std::vector<std::pair<int32_t, int32_t>> calls;
};

TEST(AnimationTrackTest, ItemsPlayInTurnAndTheEndIsReportedOnce) {
  Fixture f;
  const int32_t id = f.tracks.AddTrack(TwoItems(2, 1));
  EXPECT_EQ(renderer::kAnimationOk, f.tracks.PlayTrack(id));
  f.UpdateAt(1000);  // the time base
  struct Step {
    int64_t ms;
    const char* current;
    size_t node;
    float x;
  };
  // Times count from the base of 1000. 2200 is 1.2 s in, 0.2 s into A's second run; 3300 is 2.3 s
  // in, so B has run 0.3 s and x is 0.3 / 0.5 = 0.6. 3600 is 2.6 s, past the end at 2.5 s. The
  // step at 4000 shows that the finish is neither reported again nor the pose lost.
  const Step steps[] = {
      {2200, "A", 0, 0.2f},  // second run of A
      {3300, "B", 1, 0.6f},  // B at 0.3 of 0.5 s
      {3600, "", 1, 1.0f},   // finished: B's last frame
      {4000, "", 1, 1.0f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.ms);
    f.UpdateAt(s.ms);
    EXPECT_EQ(s.current, f.tracks.GetCurrentAnimation(id));
    EXPECT_NEAR(s.x, f.X(s.node), 1e-5f);
  }
  ASSERT_EQ(1u, f.calls.size());
  EXPECT_EQ(id, f.calls[0].first);
  EXPECT_EQ(renderer::kAnimationTrackFinished, f.calls[0].second);
  EXPECT_EQ(renderer::kAnimationStopped, f.tracks.FindTrack(id)->state);
  // Two runs of A and one of B: 2 * 1.0 + 0.5 = 2.5 seconds.
  EXPECT_FLOAT_EQ(2.5f, f.tracks.FindTrack(id)->duration);
}

TEST(AnimationTrackTest, RepeatModesEndAfterTheirLoopsOrNever) {
  struct Case {
    const char* what;
    int32_t play_mode;
    int32_t loop_count;
    int64_t still_running_ms;
    int64_t finished_ms;  // 0: never
  };
  // One pass lasts 2.5 s, so three passes end at 7.5 s and a single one at 2.5 s; the two times of
  // a row lie 0.1 s either side of that end.
  const Case cases[] = {
      {"three times", renderer::kPlayRepeat, 3, 7400, 7600},
      {"loop count 0 plays once", renderer::kPlayRepeat, 0, 2400, 2600},
      {"for ever", renderer::kPlayForever, 1, 7600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    const int32_t id = f.tracks.AddTrack(TwoItems(c.play_mode, c.loop_count));
    f.tracks.PlayTrack(id);
    f.UpdateAt(0);
    for (int64_t ms = 100; ms <= c.still_running_ms; ms += 100) f.UpdateAt(ms);
    EXPECT_TRUE(f.calls.empty());
    EXPECT_TRUE(f.tracks.IsPlaying());
    // For the endless track this is one jump of over 90 seconds, many passes at once, and it must
    // still report nothing.
    f.UpdateAt(c.finished_ms != 0 ? c.finished_ms : 100000);
    EXPECT_EQ(c.finished_ms != 0 ? 1u : 0u, f.calls.size());
  }
}

TEST(AnimationTrackTest, StateChangesAnswerByTheTracksState) {
  Fixture f;
  const int32_t id = f.tracks.AddTrack(TwoItems(2, 1));
  EXPECT_FALSE(f.tracks.PauseTrack(id));  // stopped
  EXPECT_FALSE(f.tracks.ResumeTrack(id));
  // The fixture holds a single track, so an id 1000 higher is certain to be unknown.
  EXPECT_EQ(renderer::kAnimationNoTrack, f.tracks.PlayTrack(id + 1000));
  EXPECT_FALSE(f.tracks.StopTrack(id + 1000));
  EXPECT_FALSE(f.tracks.RemoveTrack(id + 1000));
  EXPECT_EQ(renderer::kAnimationOk, f.tracks.PlayTrack(id));
  EXPECT_FALSE(f.tracks.ResumeTrack(id));  // running
  f.UpdateAt(0);
  f.UpdateAt(500);
  ASSERT_TRUE(f.tracks.PauseTrack(id));
  EXPECT_TRUE(f.tracks.IsPlaying());  // until the next update
  // The track stood at 0.5 s when paused. This update takes the pause into account and moves the
  // shared base to 900.
  f.UpdateAt(900);
  EXPECT_FALSE(f.tracks.IsPlaying());
  // Paused time does not count: the shared time base moved on.
  ASSERT_TRUE(f.tracks.ResumeTrack(id));
  // 0.5 s before the pause plus 1100 - 900 = 0.2 s after it gives 0.7; counting the paused 0.4 s
  // as well would give 1.1 s, into A's second run.
  f.UpdateAt(1100);
  EXPECT_NEAR(0.7f, f.X(0), 1e-5f);
  // A restart sets the time base afresh: the next update adds nothing.
  ASSERT_TRUE(f.tracks.RestartTrack(id));
  f.UpdateAt(5000);
  EXPECT_NEAR(0.0f, f.X(0), 1e-5f);
  // Stopping a running track gives its nodes their rest pose at the next
  // update.
  f.UpdateAt(5400);
  // 5400 - 5000 = 0.4 s since the restart fixed its base.
  EXPECT_NEAR(0.4f, f.X(0), 1e-5f);
  ASSERT_TRUE(f.tracks.StopTrack(id));
  f.UpdateAt(5500);
  EXPECT_FLOAT_EQ(0.0f, f.X(0));
  EXPECT_TRUE(f.tracks.RemoveTrack(id));
  EXPECT_EQ(nullptr, f.tracks.FindTrack(id));
}

TEST(AnimationTrackTest, ZeroDurationsAndUnknownNamesNeverDivide) {
  Fixture f;
  md::GLTFAnimation still = Slide("still", 0, 0.0f);  // one key time twice: no length
  // A single key leaves no interval to interpolate over, and together with the zero duration any
  // division by a length would show up as NaN or infinity.
  still.samplers[0].times = {0.0f};
  still.samplers[0].values = {0.25f, 0, 0};
  still.duration = 0.0f;
  f.model->GetAnimations().push_back(still);
  struct Case {
    const char* what;
    renderer::AnimationItemDesc item;
    int32_t play_mode;
  };
  const Case cases[] = {
      {"looping item of no length", {"still", renderer::kAnimationItemGltf, 1, 1}, renderer::kPlayForever},
      {"counted item of no length", {"still", renderer::kAnimationItemGltf, 0, 3}, renderer::kPlayRepeat},
      {"unknown name", {"nothing", renderer::kAnimationItemEither, 0, 1}, renderer::kPlayForever},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer::AnimationTrackInfo info;
    info.items = {c.item};
    info.playMode = c.play_mode;
    const int32_t id = f.tracks.AddTrack(info);
    f.tracks.PlayTrack(id);
    // The first time sets the base; the other two advance a track whose items have no length to
    // use up.
    for (int64_t ms : {0, 300, 1700}) {
      f.UpdateAt(ms);
      for (const renderer::NodePose& pose : f.poses) {
        for (float v : pose.translation) EXPECT_TRUE(std::isfinite(v));
      }
    }
    // The fixture is shared by the cases, so a track left behind would go on writing to the poses
    // of the next one.
    f.tracks.RemoveAll();
  }
}

TEST(AnimationTrackTest, SamplingInterpolatesLinearStepRotationAndSpline) {
  md::GLTFAnimation animation;
  md::GLTFAnimationSampler linear;
  linear.times = {0.0f, 1.0f, 2.0f};
  linear.values = {0, 0, 0, 10, 0, 0, 20, 0, 0};
  linear.components = 3;
  md::GLTFAnimationSampler step = linear;
  step.interpolation = md::kGltfInterpolationStep;
  md::GLTFAnimationSampler turn;
  turn.times = {0.0f, 1.0f};
  const float half = std::sqrt(0.5f);
  // Components are in x, y, z, w order; sqrt(0.5) is the sine and cosine of 45 degrees, half of
  // the 90 degree turn.
  turn.values = {0, 0, 0, 1, 0, 0, half, half};  // identity, then 90 degrees about z
  turn.components = 4;
  md::GLTFAnimationSampler spline;
  spline.times = {0.0f, 1.0f};
  // in-tangent, value, out-tangent per key; flat tangents.
  spline.values = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 0, 0, 0};
  spline.components = 3;
  spline.interpolation = md::kGltfInterpolationCubic;
  animation.samplers = {linear, step, turn, spline};
  // Each sampler drives a node of its own, so the four results can be checked apart in one Apply
  // call.
  animation.channels = {{0, 0, md::kGltfPathTranslation},
                        {1, 1, md::kGltfPathTranslation},
                        {2, 2, md::kGltfPathRotation},
                        {3, 3, md::kGltfPathScale}};
  struct Case {
    float t;
    float linear_x;
    float step_x;
    float spline;
  };
  // Halfway between keys linear gives 0.5 * 10 = 5, step holds the earlier 0, and the spline gives
  // 4 * 0.5 = 2. At 1.5 the spline is already past its last key at 1.0 and holds 4.
  const Case cases[] = {
      {-1.0f, 0.0f, 0.0f, 0.0f},                               // before the first key
      {0.5f, 5.0f, 0.0f, 2.0f},                                // h01(0.5) = 0.5
      {1.0f, 10.0f, 0.0f, 4.0f},                               // on a key: linear gives it, step the one before
      {1.5f, 15.0f, 10.0f, 4.0f}, {9.0f, 20.0f, 20.0f, 4.0f},  // past the last key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    std::vector<renderer::NodePose> poses(4);
    renderer::AnimationTrackSet::Apply(animation, c.t, &poses);
    EXPECT_NEAR(c.linear_x, poses[0].translation[0], 1e-4f);
    EXPECT_NEAR(c.step_x, poses[1].translation[0], 1e-4f);
    EXPECT_NEAR(c.spline, poses[3].scale[1], 1e-4f);
    EXPECT_TRUE(poses[0].dirty);
  }
  std::vector<renderer::NodePose> poses(4);
  renderer::AnimationTrackSet::Apply(animation, 0.5f, &poses);
  // Half way: 45 degrees about z.
  EXPECT_NEAR(std::sin(M_PI / 8), poses[2].rotation[2], 1e-5);
  // A rotation of 45 degrees has the half angle pi / 8, hence the sine in z and the cosine in w.
  EXPECT_NEAR(std::cos(M_PI / 8), poses[2].rotation[3], 1e-5);
}

}  // namespace
