/*
 * Feeds hand-built key frames and mapping records to the UV classes and checks the numbers that
 * come out. The static evaluators are tested first on local states, then a handle that keeps
 * continuous and named animations apart, and last the resource that loads a whole configuration.
 * Two key-frame tables are shared: one runs linearly over a second, so results can be worked out
 * by hand, and one has no length, for the division cases. Times are passed in directly, so no
 * clock is involved.
 */
#include "model/uv_animation.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using renderer::UvAnimation;
using renderer::UvAnimationHandle;
using renderer::UvAnimationSeparate;
using renderer::UvKeyFrame;
using renderer::UvTransformState;

// A key frame in short form; Separate() derives the v values from the u values.
struct Frame {
  float time;
  float offset_u;
  float scale_u;
};

// Widens the short frames to full key frames. Offset v is twice offset u, so a result with u and v
// swapped fails, while scale v equals scale u. The frame {1, 1, 3} becomes time 1, offset (1, 2),
// scale (3, 3).
UvAnimationSeparate Separate(const std::string& mesh, int32_t channel, float delay, float speed, int32_t plays,
                             const std::vector<Frame>& frames) {
  UvAnimationSeparate separate;
  separate.m_meshName = mesh;
  separate.m_uvChannel = channel;
  separate.m_delayTime = delay;
  separate.m_speed = speed;
  separate.m_playTimes = plays;
  for (const Frame& f : frames) {
    UvKeyFrame frame;
    frame.time = f.time;
    frame.offset[0] = f.offset_u;
    frame.offset[1] = 2.0f * f.offset_u;
    frame.scale[0] = f.scale_u;
    frame.scale[1] = f.scale_u;
    separate.m_keyFrames.push_back(frame);
  }
  return separate;
}

UvAnimation Animation(const std::string& name, const std::vector<UvAnimationSeparate>& separates) {
  UvAnimation animation;
  animation.m_animationName = name;
  animation.m_animationSeparates = separates;
  return animation;
}

// Offset u runs 0 -> 1 and scale u 1 -> 3 over the first second.
const std::vector<Frame> kOneSecond = {{0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 3.0f}};
// Every key frame at time 0; the first one's values are (7, 5).
const std::vector<Frame> kAllAtZero = {{0.0f, 7.0f, 5.0f}, {0.0f, 9.0f, 6.0f}};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// EvaluateSeparate holds the wrapped time kUvMinPlayTime away from the ends of a play, so values
// there come out slightly off the key frame's own and need this slack.
constexpr float kNear = 1e-3f;

// Runs the rows through EvaluateSeparate, each on a new state. With kOneSecond, 1.75 s less a
// delay of 1.5 s is 0.25, so offset u is 0.25 and scale u is 1 + 2 x 0.25 = 1.5. At 2.0 s of two
// plays the time wraps to 0 and shows the first frame again; at 2.01 s the plays are over and
// nothing is set.
TEST(UvAnimationTest, SeparatesHonourDelaySpeedAndPlaysAndNeverDivideByZero) {
  struct Case {
    const char* what;
    UvAnimationSeparate separate;
    float time;
    // False where the evaluator must return without touching the state; the two values after it
    // are then not compared.
    bool set;
    float offset_u;  // when set
    float scale_u;
  };
  const Case cases[] = {
      {"before the delay", Separate("m", 0, 1.5f, 1.0f, -1, kOneSecond), 1.49f, false, 0, 0},
      {"at the delay: the first frame", Separate("m", 0, 1.5f, 1.0f, -1, kOneSecond), 1.5f, true, 0.0f, 1.0f},
      {"after the delay", Separate("m", 0, 1.5f, 1.0f, -1, kOneSecond), 1.75f, true, 0.25f, 1.5f},
      {"second of two plays", Separate("m", 0, 0.0f, 1.0f, 2, kOneSecond), 1.5f, true, 0.5f, 2.0f},
      {"end of two plays", Separate("m", 0, 0.0f, 1.0f, 2, kOneSecond), 2.0f, true, 0.0f, 1.0f},
      {"after two plays", Separate("m", 0, 0.0f, 1.0f, 2, kOneSecond), 2.01f, false, 0, 0},
      {"no plays", Separate("m", 0, 0.0f, 1.0f, 0, kOneSecond), 0.01f, false, 0, 0},
      {"endless", Separate("m", 0, 0.0f, 1.0f, -1, kOneSecond), 100.25f, true, 0.25f, 1.5f},
      {"double speed", Separate("m", 0, 0.0f, 2.0f, -1, kOneSecond), 0.25f, true, 0.5f, 2.0f},
      {"zero speed holds the first frame", Separate("m", 0, 0.0f, 0.0f, -1, kOneSecond), 3.0f, true, 0.0f, 1.0f},
      {"negative speed holds the first frame", Separate("m", 0, 0.0f, -1.0f, 2, kOneSecond), 0.5f, true, 0.0f, 1.0f},
      {"speed no number", Separate("m", 0, 0.0f, kNaN, -1, kOneSecond), 0.5f, false, 0, 0},
      {"time no number", Separate("m", 0, 0.0f, 1.0f, -1, kOneSecond), kNaN, false, 0, 0},
      {"one key frame", Separate("m", 0, 0.0f, 1.0f, -1, {{0.0f, 1.0f, 1.0f}}), 0.5f, false, 0, 0},
      {"zero length endless: first frame", Separate("m", 0, 0.0f, 1.0f, -1, kAllAtZero), 5.0f, true, 7.0f, 5.0f},
      {"zero length, plays: nothing after 0", Separate("m", 0, 0.0f, 1.0f, 3, kAllAtZero), 0.5f, false, 0, 0},
      {"zero length, plays: first frame at 0", Separate("m", 0, 0.0f, 1.0f, 3, kAllAtZero), 0.0f, true, 7.0f, 5.0f},
      {"negative times leave no segment end: the last segment",
       Separate("m", 0, 0.0f, 1.0f, -1, {{0.0f, 0.0f, 1.0f}, {-1.0f, 8.0f, 1.0f}, {-2.0f, 4.0f, 1.0f}}), 0.5f, true,
       8.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UvTransformState state;
    UvAnimationHandle::EvaluateSeparate(c.separate, c.time, &state);
    EXPECT_EQ(c.set ? 1 : 0, state.set[0]);
    EXPECT_EQ(0, state.set[1]) << "only the separate's channel";
    if (c.set) {
      EXPECT_NEAR(c.offset_u, state.offset[0][0], kNear);
      // Offset v was built as twice u, so its error may be twice as large too.
      EXPECT_NEAR(2.0f * c.offset_u, state.offset[0][1], 2.0f * kNear);
      EXPECT_NEAR(c.scale_u, state.scale[0][0], kNear);
    } else {
      EXPECT_EQ(0.0f, state.offset[0][0]);
      EXPECT_EQ(1.0f, state.scale[0][0]) << "a channel left alone keeps the reset scale";
    }
  }
}

// Two rules for duplicates: within one state the first separate of a channel wins, while across an
// animation a later separate replaces the mesh's whole state.
TEST(UvAnimationTest, ASetChannelIsKeptAndALaterSeparateOfAMeshReplacesItsState) {
  UvTransformState state;
  UvAnimationHandle::EvaluateSeparate(Separate("m", 1, 0.0f, 1.0f, -1, kOneSecond), 0.5f, &state);
  ASSERT_EQ(1, state.set[1]);
  // kAllAtZero would give offset u 7 here; 0.5 shows that the channel set by the call before was
  // skipped.
  UvAnimationHandle::EvaluateSeparate(Separate("m", 1, 0.0f, 1.0f, -1, kAllAtZero), 0.5f, &state);
  EXPECT_NEAR(0.5f, state.offset[1][0], kNear) << "the first separate of a channel wins within one state";

  std::unordered_map<std::string, UvTransformState> states;
  // Both "m" separates run at 0.5 s, but each starts from an empty state, so the channel-1 result
  // overwrites the entry that held channel 0. "other" waits for 9 s and still gets an entry, hence
  // two states.
  UvAnimationHandle::EvaluateUvAnimation(
      Animation("a", {Separate("m", 0, 0.0f, 1.0f, -1, kOneSecond), Separate("m", 1, 0.0f, 1.0f, -1, kOneSecond),
                      Separate("other", 0, 9.0f, 1.0f, -1, kOneSecond)}),
      0.5f, &states);
  ASSERT_EQ(2u, states.size());
  EXPECT_EQ(0, states["m"].set[0]) << "the later separate of the mesh replaced the channel-0 state";
  EXPECT_EQ(1, states["m"].set[1]);
  EXPECT_EQ(0, states["other"].set[0]) << "a mesh not started yet is stored unset";
}

// Follows one handle through adding, updating, resetting and clearing. The order matters, since
// later checks rely on states left by earlier updates.
TEST(UvAnimationTest, NamedStatesReplaceContinuousOnesAndTheFirstNameStays) {
  UvAnimationHandle handle;
  handle.AddUvAnimation(Animation("scroll", {Separate("roof", 0, 0.0f, 1.0f, -1, kOneSecond)}), 1);
  handle.AddUvAnimation(Animation("wave", {Separate("roof", 0, 0.0f, 1.0f, -1, kAllAtZero),
                                           Separate("wall", 0, 0.0f, 1.0f, -1, {{0, 0, 1}, {4.0f, 4.0f, 1}})}),
                        2);
  // If this second "wave" replaced the first, the duration below would be 9 instead of 4.
  handle.AddUvAnimation(Animation("wave", {Separate("roof", 0, 0.0f, 1.0f, -1, {{0, 0, 1}, {9.0f, 9.0f, 1}})}), 2);
  EXPECT_EQ(1u, handle.ContinuousCount());
  EXPECT_EQ(std::vector<std::string>{"wave"}, handle.NamedAnimationNames());
  EXPECT_TRUE(handle.IsNamedAnimation("wave"));
  EXPECT_FALSE(handle.IsNamedAnimation("scroll")) << "continuous animations have no name to play";
  EXPECT_EQ(4.0f, handle.Duration("wave")) << "the first 'wave' stays; its longest separate";
  EXPECT_EQ(0.0f, handle.Duration("missing"));

  UvTransformState state;
  EXPECT_FALSE(handle.GetMeshUvState("roof", &state)) << "nothing evaluated yet";
  handle.UpdateContinuous(0.25f);
  ASSERT_TRUE(handle.GetMeshUvState("roof", &state));
  EXPECT_NEAR(0.25f, state.offset[0][0], kNear);
  // At 2 s the roof's zero-length separate gives its first frame, offset 7, and the wall is
  // half-way through its 4 s, offset 2.
  handle.UpdateNamed("wave", 2.0f);
  ASSERT_TRUE(handle.GetMeshUvState("roof", &state));
  EXPECT_NEAR(7.0f, state.offset[0][0], kNear) << "the named state replaces the continuous one";
  ASSERT_TRUE(handle.GetMeshUvState("wall", &state));
  EXPECT_NEAR(2.0f, state.offset[0][0], kNear);
  handle.UpdateNamed("missing", 1.0f);
  EXPECT_FALSE(handle.GetMeshUvState("missing", &state));

  handle.Reset();
  EXPECT_TRUE(handle.GetMeshUvState("roof", &state)) << "a reset of the records keeps the states";
  handle.ClearStates();
  EXPECT_FALSE(handle.GetMeshUvState("roof", &state));
  // The query resets its output before it looks, so a false return leaves default values rather
  // than the earlier ones.
  EXPECT_EQ(0, state.set[0]);
  EXPECT_EQ(1.0f, state.scale[0][0]);
}

TEST(UvAnimationTest, MappingsTakeTheFirstRecordPerChannelAndResourcesTakeTheirConfiguration) {
  renderer::UvConfig config;
  config.version = 2;
  // Only U's x and V's z are filled, with opposite signs, so mixed-up vectors or components would
  // show.
  auto mapping = [](const char* mesh, int32_t channel, int32_t type, float u) {
    renderer::UvMappingInfo info;
    info.m_meshName = mesh;
    info.m_uvChannel = channel;
    info.m_type = type;
    info.m_directionU[0] = u;
    info.m_directionV[2] = -u;
    return info;
  };
  // The record for channel 2 is dropped on adding. Both records for channel 1 of the roof are
  // stored; the duplicate is passed over only when the mesh is queried.
  config.mappings = {mapping("roof", 1, 1, 0.5f), mapping("roof", 1, 0, 9.0f), mapping("roof", 0, 1, 2.0f),
                     mapping("roof", 2, 1, 3.0f), mapping("wall", 0, 1, 4.0f)};
  config.animations = {Animation("wave", {Separate("roof", 0, 0.0f, 1.0f, -1, kOneSecond)})};
  renderer::UvEntityResource resource;
  resource.SetConfig(config);
  EXPECT_EQ(4u, resource.GetMappingHandle().Size()) << "channel 2 names no channel of a mesh";
  EXPECT_TRUE(resource.GetAnimationHandle().IsNamedAnimation("wave"));

  renderer::UvMappingState state;
  // A stale flag: if the query kept it, channel 0 would count as taken and its direction 2.0 would
  // not be copied.
  state.set[0] = 1;
  resource.GetMappingHandle().GetMeshUvMapping("roof", &state);
  EXPECT_EQ(1, state.set[0]);
  EXPECT_EQ(1, state.set[1]);
  EXPECT_EQ(1, state.type[1]) << "the first record of channel 1";
  EXPECT_EQ(0.5f, state.direction_u[1][0]);
  EXPECT_EQ(-0.5f, state.direction_v[1][2]);
  EXPECT_EQ(2.0f, state.direction_u[0][0]);
  resource.GetMappingHandle().GetMeshUvMapping("nothing", &state);
  EXPECT_EQ(0, state.set[0]) << "reset for a mesh without records";
  EXPECT_EQ(0, state.type[1]);

  config.version = 1;
  config.mappings.clear();
  resource.SetConfig(config);
  EXPECT_EQ(0u, resource.GetMappingHandle().Size()) << "the next configuration replaces the records";
  EXPECT_FALSE(resource.GetAnimationHandle().IsNamedAnimation("wave"));
  EXPECT_EQ(1u, resource.GetAnimationHandle().ContinuousCount()) << "version 1: continuous";
}

}  // namespace
