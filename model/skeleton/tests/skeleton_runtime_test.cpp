// The skeleton runtime without a GPU: key sampling, the pose of the fixture
// at clock times, pause and resume, the play-list time projection and its
// refusals, the multi-animation lists and their ids, and the skeleton
// entity's tracks and parse flow.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "devkit/model_fixture/skeleton_model.h"
#include "model/skeleton/mesh_draw_order.h"
#include "model/skeleton/skeleton_animation.h"
#include "model/skeleton/skeleton_parser.h"
#include "model/skeleton_entity.h"
#include "qtk/codec/data_block.h"

namespace {

using Skeleton::ActionPlayItem;
using Skeleton::SkeletonAnimationImpl;
using Skeleton::SkeletonAnimMesh;

// The test clock counts microseconds, so half a second is kSecond / 2, or 500000.
constexpr int64_t kSecond = 1000000;

// An animation object over the parsed fixture (or `scene`), its clock at
// `*now` microseconds, the mesh marked created as the GPU upload would.
struct Animated {
  // The clock callback captures `this` and reads `now` on each call, so an Animated must stay
  // where it was built: in a copy, the shared animation would still read the first object's `now`.
  explicit Animated(const Skeleton::SceneInfo& scene = model_fixture::MakeSkeletonFixtureScene())
      : animation(vitrel::MakeSmart<SkeletonAnimationImpl>(0, [this] { return now; })),
        mesh(vitrel::MakeSmart<SkeletonAnimMesh>()) {
    // WriteSkeletonFile gives plain bytes that ParseInflated reads directly; the entity tests
    // below deflate the same output before handing it over.
    const std::vector<uint8_t> bytes = model_fixture::WriteSkeletonFile(scene);
    animation->SetModelResource(mesh.Get());
    EXPECT_TRUE(Skeleton::SkeletonParser::ParseInflated(mesh.Get(), bytes.data(), bytes.size()));
    // Set after the parse, so that Created is the state the tests start from; pausing, for one, is
    // refused in the Parsed state.
    mesh->SetState(Skeleton::kSkeletonStateCreated);
  }
  // Moves the clock and then runs one pose update. A test that writes `now` by itself moves time
  // on without a new pose.
  void At(int64_t micros) {
    now = micros;
    animation->UpdatePose();
  }
  // Takes a palette slot, not a node id; SlotOf turns one into the other. The reference points
  // into the live play state, so a later update shows through it.
  const vitrel::Matrix4x4f& Bone(size_t slot) const { return animation->Instance().play.bone_matrices[slot]; }
  // Declared before `animation`, so it is set before the clock callback exists and is destroyed
  // after the animation that reads it.
  int64_t now = 0;
  vitrel::SmartPtr<SkeletonAnimationImpl> animation;
  vitrel::SmartPtr<SkeletonAnimMesh> mesh;
};

// The palette slot of bone_b (node id 2) in the fixture.
size_t SlotOf(const SkeletonAnimMesh& mesh, uint32_t id) {
  for (size_t k = 0; k < mesh.palette().size(); ++k) {
    if (mesh.palette()[k] == id) return k;
  }
  // An id that is not in the palette also answers 0, so callers must pass an id that the mesh
  // uses.
  return 0;
}

// The rotation of bone_b's matrix about z, degrees.
float TurnOf(const vitrel::Matrix4x4f& m) { return atan2f(m.m[1], m.m[0]) * 57.29578f; }

TEST(SkeletonPoseTest, KeysAreHeldOutsideTheirRangeAndBlendedBetween) {
  std::vector<Skeleton::DataKeyVec3> keys(1);
  keys[0].time = 5.0f;
  keys[0].value = Skeleton::Vec3{1.0f, 2.0f, 3.0f};
  // A single key has no neighbour to blend with, so its value holds at any frame, here 35 frames
  // past it.
  EXPECT_FLOAT_EQ(2.0f, Skeleton::SampleVec3(keys, 40.0f).y);
  keys.push_back(keys[0]);
  keys[1].time = 15.0f;
  keys[1].value = Skeleton::Vec3{3.0f, 2.0f, 1.0f};
  struct Case {
    float frame;
    float x;
  };
  // Frame 10 lies halfway between the keys at 5 and 15, so x is 1 + 0.5 * (3 - 1) = 2. Frames 0
  // and 99 lie outside and take the nearest key.
  for (const Case& c : {Case{0.0f, 1.0f}, Case{5.0f, 1.0f}, Case{10.0f, 2.0f}, Case{15.0f, 3.0f}, Case{99.0f, 3.0f}}) {
    EXPECT_FLOAT_EQ(c.x, Skeleton::SampleVec3(keys, c.frame).x) << c.frame;
  }
  std::vector<Skeleton::DataKeyQuat> turns(2);
  turns[1].time = 10.0f;
  turns[1].value[2] = 1.0f;  // 180 degrees about z
  turns[1].value[3] = 0.0f;
  float q[4];
  Skeleton::SampleQuat(turns, 5.0f, q);
  // Halfway to 180 degrees is 90 degrees, whose z part is sin(45) = 0.7071. A plain average of the
  // two keys would give 0.5 and a squared length of 0.5, so the next check also proves the result
  // is a unit quaternion.
  EXPECT_NEAR(sqrtf(0.5f), q[2], 1e-5f);
  EXPECT_NEAR(1.0f, q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1e-5f);
}

TEST(SkeletonPoseTest, TheFixtureBendsWithTheClockAndPauseHoldsItsFrame) {
  Animated a;
  const size_t b = SlotOf(*a.mesh, 2);
  a.At(0);
  EXPECT_NEAR(0.0f, TurnOf(a.Bone(b)), 1e-3f);
  a.At(kSecond / 2);  // frame 12.5 of the 25-frame bend
  EXPECT_NEAR(45.0f, TurnOf(a.Bone(b)), 0.5f);
  EXPECT_TRUE(a.animation->PauseAction());
  // The pose is still updated while paused, 2.5 s later, so this shows that the update itself
  // keeps the frame.
  a.At(3 * kSecond);
  EXPECT_NEAR(45.0f, TurnOf(a.Bone(b)), 0.5f);
  EXPECT_TRUE(a.animation->ResumeAction());
  // The first call ended the pause, so a second one has nothing to resume and answers false.
  EXPECT_FALSE(a.animation->ResumeAction());
  // Resumed 2.5 s later: the pose goes on from the paused frame.
  a.At(3 * kSecond + kSecond / 4);
  // Half a second played before the pause and a quarter after it make 0.75 s, frame 18.75. At 90
  // degrees per 25 frames that is 67.5; the 2.5 s of pause count for nothing.
  EXPECT_NEAR(67.5f, TurnOf(a.Bone(b)), 0.5f);
}

TEST(SkeletonPoseTest, PausingNeedsACreatedModelAndAFrame) {
  Animated a;
  EXPECT_FALSE(a.animation->PauseAction());  // no frame mapped yet
  a.At(0);
  // A frame has been mapped by now, so the refusal that follows can only come from the state.
  a.mesh->SetState(Skeleton::kSkeletonStateParsed);
  EXPECT_FALSE(a.animation->PauseAction());
  a.mesh->SetState(Skeleton::kSkeletonStateCreated);
  EXPECT_TRUE(a.animation->PauseAction());
}

TEST(SkeletonPoseTest, AModelWithoutAnimationsKeepsItsRestPose) {
  Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixtureScene();
  scene.segments[0].animations.clear();
  Animated a(scene);
  for (int64_t t : {int64_t{0}, kSecond / 50, kSecond / 10}) {
    a.At(t);
    for (size_t slot = 0; slot < 3; ++slot) {
      // A bone matrix carries a vertex from its rest position to its posed one, so a skeleton at
      // rest gives the identity in each slot, not the bone's own placement.
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(vitrel::Matrix4x4f::Identity().m[i], a.Bone(slot).m[i], 1e-6f);
    }
  }
  // Without an animation there is no rate to report, and -1 says so.
  EXPECT_FLOAT_EQ(-1.0f, a.animation->GetAnimationFps());
}

TEST(SkeletonPoseTest, APaletteOverflowPosesNothingAndHasNoBounds) {
  Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixtureScene();
  Skeleton::DataMesh& mesh = scene.segments[0].meshes[0];
  // Each new vertex hangs on a bone id of its own, 100 to 139, so the palette grows by 40 slots on
  // top of the fixture's 3. Its size still reports all 43, though that is too many to pose.
  for (uint16_t id = 0; id < 40; ++id)
    mesh.vertices.push_back(model_fixture::FixtureVertex(0.0f, 0.0f, {static_cast<uint16_t>(100 + id)}, {1.0f}));
  Animated a(scene);
  EXPECT_EQ(43u, a.mesh->palette().size());
  a.At(kSecond / 2);
  for (const vitrel::Matrix4x4f& m : a.animation->Instance().play.bone_matrices) {
    // Compared exactly, since an update that poses nothing must leave these matrices untouched
    // rather than compute something close to the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vitrel::Matrix4x4f::Identity().m[i], m.m[i]);
  }
  float lo[3] = {1e9f, 1e9f, 1e9f};
  float hi[3] = {-1e9f, -1e9f, -1e9f};
  EXPECT_FALSE(a.animation->GetSkinnedMeshBounds(lo, hi, 0));
}

TEST(SkeletonPoseTest, SkinnedBoundsFollowThePoseAndTheBorder) {
  Animated a;
  a.At(0);
  // The box starts inside out, low above high, so the first point merged into it sets both
  // corners.
  float lo[3] = {1e9f, 1e9f, 1e9f};
  float hi[3] = {-1e9f, -1e9f, -1e9f};
  ASSERT_TRUE(a.animation->GetSkinnedMeshBounds(lo, hi, 0));
  EXPECT_NEAR(-0.5f, lo[0], 1e-5f);
  EXPECT_NEAR(3.0f, hi[1], 1e-5f);
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  a.animation->SetBorder(red, 0.25f);  // pushes along the normals (0.6, 0, 0.8) at the edges
  // The corners are not reset, which does no harm here because the border only widens the box. A
  // push of 0.25 along (0.6, 0, 0.8) adds 0.15 in x and 0.2 in z: the right edge goes from 0.5 to
  // 0.65 and the front from 0 to 0.2.
  ASSERT_TRUE(a.animation->GetSkinnedMeshBounds(lo, hi, 0));
  EXPECT_NEAR(0.2f, hi[2], 1e-5f);
  EXPECT_NEAR(0.65f, hi[0], 1e-5f);
  EXPECT_FALSE(a.animation->GetSkinnedMeshBounds(lo, hi, 1));
}

TEST(SkeletonPlayListTest, RepeatsLoopsAndTheLastFrameHold) {
  Skeleton::skeletonActionData data;
  // The last three arguments are the start frame, the length in frames and the frame rate: 25
  // frames at 25 a second make a pass of 1 s.
  ASSERT_TRUE(data.append(0, 2, 0.0f, 25.0f, 25.0f));   // a: 1 s, twice
  ASSERT_TRUE(data.append(1, 0, 25.0f, 25.0f, 25.0f));  // b: 1 s, for ever
  // The argument is the clock time in seconds at which the list starts, so the times below are all
  // 10 s and more.
  data.finish(10.0f);
  EXPECT_TRUE(data.loop);
  // Two passes of a and one of b: an endless entry counts a single pass towards the total.
  EXPECT_FLOAT_EQ(3.0f, data.total);
  struct Case {
    float t;
    float local;
    int32_t entry;
  };
  // Local times lie on the animation's own timeline, where b starts at frame 25, or 1 s. At 17.25
  // the list has run 7.25 s; less the 2 s of a that leaves 5.25 s in b, 0.25 s into a pass, so the
  // local time is 1.25.
  for (const Case& c : {Case{10.5f, 0.5f, 0}, Case{11.25f, 0.25f, 0}, Case{12.5f, 1.5f, 1}, Case{13.5f, 1.5f, 1},
                        Case{17.25f, 1.25f, 1}}) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(c.local, data.localTime(true, c.t), 1e-4f);
    EXPECT_EQ(c.entry, data.getCurrentAnimGroupId(c.t, false));
  }
  EXPECT_FALSE(data.checkPlayingFinished(100.0f));
  Skeleton::skeletonActionData once;
  ASSERT_TRUE(once.append(0, 1, 25.0f, 25.0f, 25.0f));
  once.finish(0.0f);
  // The clip covers 1 s to 2 s of the animation. After its end the flag chooses between the start,
  // 1, and a time just short of 2, which is still inside the clip.
  EXPECT_NEAR(1.0f, once.localTime(false, 5.0f), 1e-6f);         // back to its start
  EXPECT_NEAR(2.0f - 1e-4f, once.localTime(true, 5.0f), 1e-6f);  // held before its end
  EXPECT_TRUE(once.checkPlayingFinished(5.0f));
  // A clip without length, or no frame rate, takes no entry.
  EXPECT_FALSE(once.append(1, 1, 3.0f, 0.0f, 25.0f));
  EXPECT_FALSE(once.append(1, 1, 3.0f, 10.0f, 0.0f));
  // The refused calls must leave no trace: only the one good entry is counted.
  EXPECT_EQ(1u, once.durations.size());
}

TEST(SkeletonPlayListTest, TheSinglePlayListChecksItsItemsInOrder) {
  Animated a;
  struct Case {
    const char* what;
    std::vector<ActionPlayItem> items;
    Skeleton::AnimationErrorState state;
  };
  // All cases run on the same object, and only the last list is accepted, so that is the one
  // playing in the checks below.
  for (const Case& c : {Case{"empty", {}, Skeleton::kAnimationEmptyList},
                        Case{"for ever before the end", {{"bend", 0}, {"back", 1}}, Skeleton::kAnimationBadRepeat},
                        Case{"negative", {{"bend", -1}}, Skeleton::kAnimationBadRepeat},
                        Case{"unknown clip", {{"bend", 1}, {"run", 1}}, Skeleton::kAnimationNameNotFound},
                        Case{"for ever last", {{"bend", 1}, {"back", 0}}, Skeleton::kAnimationOk}}) {
    EXPECT_EQ(c.state, a.animation->SetActionPlayList(c.items)) << c.what;
  }
  // The list starts with this update, not when it was set at time 0. At 1.5 s it has therefore run
  // 0.5 s and is still in bend; counted from 0 it would be past the 0.96 s already.
  a.At(kSecond);
  // (end - start) / fps per clip: bend plays 0.96 s, then back for ever.
  a.At(kSecond + kSecond / 2);
  EXPECT_EQ("bend", a.animation->GetCurrentAction());
  // Only the clock moves here: the current action is worked out from the time when asked, without
  // a pose update. The list has run 1.5 s, past the end of bend.
  a.now = 2 * kSecond + kSecond / 2;
  EXPECT_EQ("back", a.animation->GetCurrentAction());
  EXPECT_TRUE(a.animation->IsActionPlaying());
  std::vector<Skeleton::ActionInfo> actions;
  a.animation->GetActionList(&actions);
  ASSERT_EQ(2u, actions.size());
  // The listed duration counts both end frames, while the play list above uses the plain
  // difference, 24 / 25 = 0.96 s.
  EXPECT_FLOAT_EQ(1.0f, actions[0].duration);  // (24 - 0 + 1) / 25
  Animated not_ready;
  not_ready.mesh->SetState(Skeleton::kSkeletonStateParsing);
  EXPECT_EQ(Skeleton::kAnimationNotReady, not_ready.animation->SetActionPlayList({{"bend", 1}}));
}

// The second animation is a copy under a new name, so both hold the same clips and only the
// animation's name tells them apart.
Skeleton::SceneInfo TwoAnimations() {
  Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixtureScene();
  Skeleton::DataAnimation wave = scene.segments[0].animations[0];
  wave.name = "wave";
  scene.segments[0].animations.push_back(wave);
  return scene;
}

TEST(SkeletonPlayListTest, MultiAnimationListsNeedTwoAnimationsAndTakeIdsThatNeverRepeat) {
  Animated single;
  single.At(0);
  EXPECT_FALSE(single.animation->GetEnableMultiAnimFlag());
  // One animation is not enough: the flag stays off even when asked for on a ready model.
  EXPECT_FALSE(single.animation->SetEnableMultiAnimFlag(true));

  // Two separate objects, so that the rising ids below show one count shared between them rather
  // than one per object.
  Animated a(TwoAnimations());
  Animated b(TwoAnimations());
  a.At(0);
  b.At(0);
  ASSERT_TRUE(a.animation->GetEnableMultiAnimFlag());
  const std::vector<Skeleton::ActionClipData> sequences = {{"act", 0, 50}, {"wave", 0, 50}};
  a.animation->SetMultiAnimSequences(sequences);
  b.animation->SetMultiAnimSequences(sequences);
  int32_t first = -1;
  int32_t second = -1;
  int32_t third = -1;
  EXPECT_EQ(Skeleton::kAnimationOk, a.animation->AddMultiActionPlayListByClips({{"act", "bend", 3}}, &first));
  EXPECT_EQ(Skeleton::kAnimationOk, b.animation->AddMultiActionPlayListByClips({{"wave", "back", 1}}, &second));
  EXPECT_EQ(Skeleton::kAnimationOk, a.animation->AddMultiActionPlayList({{"wave", 0}}, &third));
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(Skeleton::kAnimationClipNotFound, a.animation->AddMultiActionPlayListByClips({{"act", "run", 1}}, &third));
  // `third` held a valid id from the call before, so this shows that a refusal resets the output
  // to -1.
  EXPECT_EQ(-1, third);
  EXPECT_EQ(Skeleton::kAnimationNameNotFound,
            a.animation->AddMultiActionPlayListByClips({{"jump", "bend", 1}}, &third));
  EXPECT_EQ(Skeleton::kAnimationBadRepeat,
            a.animation->AddMultiActionPlayListByClips({{"act", "bend", 0}, {"act", "back", 1}}, &third));
  // The three passes of "bend" count down 3, 2, 1 and stay at 1 at the end.
  a.At(kSecond);
  const Skeleton::MultiAnimController& multi = *a.animation->Instance().play.multi;
  // This refers to an element of the controller's lists, so it must not be used after the removals
  // at the end of the test.
  const Skeleton::SinglePlayListController& list = multi.lists()[0];
  struct Case {
    float after;
    int32_t left;
  };
  // The list started at 1 s, hence the 1.0f added to each time. The passes are 2 s long: 2.5 s in,
  // one is done and 3 - 1 = 2 are left; 4.5 s in, the last one runs. After 6 s the count stays at
  // 1 and does not fall to 0.
  for (const Case& c : {Case{0.5f, 3}, Case{2.5f, 2}, Case{4.5f, 1}, Case{6.0f, 1}, Case{9.0f, 1}}) {
    EXPECT_EQ(c.left, multi.getRemainingNumberOfRepeat(list, 0, 1.0f + c.after)) << c.after;
  }
  EXPECT_EQ(2u, a.animation->GetMultiAnimPlayState().size());
  EXPECT_FALSE(a.animation->RemoveMultiActionPlayListById(-1));
  // `second` is a valid id, but its list belongs to the other object, so this one finds nothing to
  // remove.
  EXPECT_FALSE(a.animation->RemoveMultiActionPlayListById(second));
  EXPECT_TRUE(a.animation->RemoveMultiActionPlayListById(first));
  EXPECT_EQ(1u, multi.lists().size());
}

TEST(SkeletonPlayListTest, ARegenerationThatMeetsAClipWithoutLengthLeavesNoTornList) {
  Animated a(TwoAnimations());
  a.At(0);
  a.animation->SetMultiAnimSequences({{"act", 0, 50}, {"wave", 0, 50}});
  int32_t id = -1;
  // Accepted because both sequences still have a length. The play data is only built by the next
  // update, which leaves room for the change that follows.
  ASSERT_EQ(Skeleton::kAnimationOk, a.animation->AddMultiActionPlayList({{"act", 1}, {"wave", 1}}, &id));
  // The second sequence loses its length before the list is built.
  a.animation->SetMultiAnimSequences({{"act", 0, 50}, {"wave", 7, 7}});
  a.At(kSecond);
  const Skeleton::skeletonActionData& data = a.animation->Instance().play.multi->lists()[0].data;
  // "act" alone could still be added, so empty arrays show that the entry already built is dropped
  // along with the one that failed.
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(data.durations.empty());
  EXPECT_TRUE(data.offsets.empty());
  a.At(2 * kSecond);  // a frame over the empty list does nothing wrong
}

TEST(SkeletonDrawOrderTest, EqualDepthsKeepMeshOrderAndTheSortIsAStrictOrder) {
  std::vector<Skeleton::DrawOrderEntry> entries(5);
  // The three depths near 10 are different floats but count as equal, so meshes 1, 3 and 4 come
  // out in mesh order. A sort on the bare depths would give 3, 1, 4. Mesh 2 at 20 is farthest and
  // comes first, mesh 0 at 9 last.
  const float depths[5] = {10.0f, 10.000001f, 20.0f, 10.000002f, 9.0f};
  const int32_t meshes[5] = {4, 1, 2, 3, 0};
  for (size_t i = 0; i < 5; ++i) {
    entries[i].depth = depths[i];
    entries[i].mesh = meshes[i];
  }
  Skeleton::SortFarToNear(&entries);
  std::vector<int32_t> order;
  for (const auto& e : entries) order.push_back(e.mesh);
  EXPECT_EQ((std::vector<int32_t>{2, 1, 3, 4, 0}), order);
}

vitrel::SmartPtr<renderer::SkeletonEntity> EntityWithData(const std::vector<uint8_t>& bytes, bool async = false) {
  auto entity = vitrel::MakeSmart<renderer::SkeletonEntity>();
  auto resource = entity->CreateResource();
  entity->SetResource(resource.Get());
  // Must come before SetData, which is the call that parses at once or leaves the resource
  // waiting.
  entity->SetAsyncParse(async);
  vitrel::DataBlock block;
  // Callers pass temporaries and the block itself ends with this function, so copy mode is asked
  // for. The cast is there because the block takes a mutable pointer.
  block.SetData(const_cast<uint8_t*>(bytes.data()), bytes.size(), vitrel::kDataBlockCopy);
  entity->SetData(nullptr, &block);
  return entity;
}

TEST(SkeletonEntityTest, SetDataParsesAtOnceUnlessAskedToWait) {
  const std::vector<uint8_t> file = model_fixture::MakeSkeletonFixtureFile();
  EXPECT_EQ(Skeleton::kSkeletonStateParsed, EntityWithData(file)->GetResource()->GetState());
  EXPECT_EQ(Skeleton::kSkeletonStateParsing, EntityWithData(file, true)->GetResource()->GetState());
  const std::vector<uint8_t> junk(64, 0x5a);
  auto failed = EntityWithData(junk);
  EXPECT_EQ(Skeleton::kSkeletonStateFailed, failed->GetResource()->GetState());
  EXPECT_FALSE(failed->IsReady());
  // A null data set: the object keeps nothing and draws nothing.
  auto none = vitrel::MakeSmart<SkeletonAnimationImpl>(1);
  none->SetBinaryData(nullptr, 0);
  EXPECT_EQ(Skeleton::kSkeletonStateParsing, none->GetModelResource()->GetState());
  EXPECT_FALSE(none->IsReady());
  // A scale of zero or below is ignored, and the former value, here 1, stays.
  none->SetScale(0.0f);
  none->SetScale(-1.0f);
  EXPECT_FLOAT_EQ(1.0f, none->GetScale());
}

TEST(SkeletonEntityTest, TracksTakeProcessWideIdsAndPlayAsPlayLists) {
  auto a = EntityWithData(model_fixture::MakeSkeletonFixtureFile());
  auto b = EntityWithData(model_fixture::MakeSkeletonFixtureFile());
  // There is no GPU upload here, so the state is set by hand before playing. The other entity only
  // hands out an id and can stay as it was parsed.
  a->GetResource()->SetState(Skeleton::kSkeletonStateCreated);
  renderer::AnimationTrackInfo track;
  track.items = {{"bend", renderer::kAnimationItemGltf, 0, 1}, {"back", renderer::kAnimationItemGltf, 1, 1}};
  const int32_t first = a->AddAnimationTrack(track);
  const int32_t second = b->AddAnimationTrack(track);
  // The next id goes to another entity, so the count is shared. The exact step of 1 holds because
  // no other track is added between the two calls.
  EXPECT_EQ(first + 1, second);
  EXPECT_EQ(renderer::kAnimationPlayed, a->PlayAnimationTrack(first));
  // An empty track is accepted and gets an id; it is refused only when played.
  const int32_t empty = a->AddAnimationTrack(renderer::AnimationTrackInfo());
  EXPECT_EQ(renderer::kAnimationEmptyTrack, a->PlayAnimationTrack(empty));
  EXPECT_TRUE(a->RemoveAnimationTrack(first));
  EXPECT_EQ(renderer::kAnimationUnknownTrack, a->PlayAnimationTrack(first));
  std::vector<renderer::AnimationItemInfo> info;
  ASSERT_TRUE(a->GetAnimationInfo(&info));
  ASSERT_EQ(2u, info.size());
  EXPECT_EQ("bend", info[0].name);
  EXPECT_FLOAT_EQ(1.0f, info[0].duration);
}

// On a model of two animations a track plays as a multi-animation list:
// each item's clip from the first animation that has a clip of its name.
TEST(SkeletonEntityTest, TracksOfAMultiAnimationModelPlayEachClipFromItsAnimation) {
  Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixtureTwoAnimationScene();
  std::vector<Skeleton::DataActionClip>& mirror_clips = scene.segments[0].animations[1].clips;
  ASSERT_FALSE(mirror_clips.empty());
  // This name now exists only in the second animation, so finding it proves that the search goes
  // past the first. "back" is looked for without such a change and must come from the first.
  mirror_clips[0].name = "mirror bend";
  auto entity = EntityWithData(model_fixture::DeflateBytes(model_fixture::WriteSkeletonFile(scene)));
  entity->GetResource()->SetState(Skeleton::kSkeletonStateCreated);
  SkeletonAnimationImpl* animation = entity->Animation();
  animation->UpdatePose();  // the first ready frame turns multi-animation on
  ASSERT_TRUE(animation->GetEnableMultiAnimFlag());
  struct Case {
    std::vector<renderer::AnimationItemDesc> items;
    int32_t answer;
    std::vector<std::string> animations;
    std::vector<int32_t> repeats;
  };
  const std::string act = model_fixture::kSkeletonFixtureAnimation;
  const std::string mirror = model_fixture::kSkeletonMirrorAnimation;
  // An entry's repeat is not always the item's: in the two-item case the last item asks for one
  // pass and its entry holds 0, while single items keep their count. The unknown clip shows that
  // the skeleton's own error code comes back from the entity unchanged.
  const Case cases[] = {
      {{{"bend", renderer::kAnimationItemGltf, 0, 2}}, renderer::kAnimationPlayed, {act}, {2}},
      {{{"mirror bend", renderer::kAnimationItemGltf, 0, 1}}, renderer::kAnimationPlayed, {mirror}, {1}},
      {{{"back", renderer::kAnimationItemGltf, 0, 1}, {"mirror bend", renderer::kAnimationItemGltf, 1, 1}},
       renderer::kAnimationPlayed,
       {act, mirror},
       {1, 0}},
      {{{"nowhere", renderer::kAnimationItemGltf, 0, 1}}, Skeleton::kAnimationNameNotFound, {}, {}},
  };
  const Skeleton::MultiAnimController& multi = *animation->Instance().play.multi;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items[0].name);
    renderer::AnimationTrackInfo track;
    track.items = c.items;
    // Taken before each play because lists from earlier cases stay: an accepted track adds one at
    // the back, a refused one none.
    const size_t lists = multi.lists().size();
    EXPECT_EQ(c.answer, entity->PlayAnimationTrack(entity->AddAnimationTrack(track)));
    if (c.answer != renderer::kAnimationPlayed) {
      EXPECT_EQ(lists, multi.lists().size()) << "a refused track adds no list";
      continue;
    }
    // An assert rather than an expect, since back() below needs a list to be there.
    ASSERT_EQ(lists + 1, multi.lists().size());
    std::vector<std::string> animations;
    std::vector<int32_t> repeats;
    for (const Skeleton::AnimPlayDesc& entry : multi.lists().back().entries) {
      animations.push_back(entry.name);
      repeats.push_back(entry.repeat);
    }
    EXPECT_EQ(c.animations, animations);
    EXPECT_EQ(c.repeats, repeats);
  }
  // The lists play: the pose update reports one state per list.
  entity->GetResource()->SetState(Skeleton::kSkeletonStateCreated);
  animation->UpdatePose();
  EXPECT_EQ(multi.lists().size(), animation->GetMultiAnimPlayState().size());
}

TEST(SkeletonEntityTest, ClipDurationsCountARateUnderOneAsOne) {
  for (float fps : {25.0f, 0.0f, -1.0f}) {
    SCOPED_TRACE(fps);
    Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixtureScene();
    scene.segments[0].animations[0].fps = fps;
    scene.segments[0].animations[0].clips = {{"walk", 10, 34}};
    auto entity = EntityWithData(model_fixture::DeflateBytes(model_fixture::WriteSkeletonFile(scene)));
    std::vector<renderer::AnimationItemInfo> info;
    ASSERT_TRUE(entity->GetAnimationInfo(&info));
    ASSERT_EQ(1u, info.size());
    // Frames 10 to 34 are 25 with both ends counted. At 25 a second that is 1 s; a rate of 0 or -1
    // counts as 1 and gives 25 s, so there is no division by zero and no negative duration.
    EXPECT_FLOAT_EQ(fps > 1.0f ? 1.0f : 25.0f, info[0].duration);
  }
}

}  // namespace
