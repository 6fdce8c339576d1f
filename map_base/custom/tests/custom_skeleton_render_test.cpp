// Skeleton models of the custom scene on an OpenGL ES 3 context: the
// fixture's three looks at two animation times, and a multi-animation play
// list whose two entries come from two animations of one model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/custom/tests/custom_skeleton_frames.h"
#include "model/skeleton/skeleton_animation.h"
#include "model/skeleton/skeleton_play_list.h"

namespace {

using skeleton_frames::kMicrosPerSecond;
using skeleton_frames::Orange;
using skeleton_frames::SkeletonObject;

class CustomSkeletonRenderTest : public skeleton_frames::SkeletonFrameTest {
 protected:
  CustomSkeletonRenderTest() : SkeletonFrameTest(3) {}
};

TEST_F(CustomSkeletonRenderTest, TheFixturePlainWithABorderAndPbrAtTwoTimes) {
  ExpectLooksAtTwoTimes("custom_skeleton");
}

// A play list of "bend" from the model's first animation, then "bend" from
// its mirrored second one, applied at 1 s. Each entry spans its animation's
// whole length (two seconds; the clip holds its last frame after 0.96 s):
// a frame inside the first entry shows the bar bent towards -x (the
// camera's right), one inside the second entry bent towards +x, and the
// play state names the entry's animation.
TEST_F(CustomSkeletonRenderTest, AMultiAnimationListPlaysEachEntryFromItsOwnAnimation) {
  SkeletonObject* skeleton = Add(model_fixture::MakeSkeletonFixtureTwoAnimationScene(), "two animations");
  ASSERT_NE(nullptr, skeleton);
  Frame(skeleton);  // created and prepared: two animations turn the multi-animation flag on
  Skeleton::SkeletonAnimationImpl* animation = skeleton->entity->Animation();
  ASSERT_TRUE(animation->GetEnableMultiAnimFlag());
  animation->SetMultiAnimSequences(animation->GetAnimationSequences());
  int32_t id = -1;
  ASSERT_EQ(Skeleton::kAnimationOk,
            animation->AddMultiActionPlayListByClips(
                {{model_fixture::kSkeletonFixtureAnimation, model_fixture::kSkeletonClipBend, 1},
                 {model_fixture::kSkeletonMirrorAnimation, model_fixture::kSkeletonClipBend, 1}},
                &id));
  EXPECT_GE(id, 0);

  struct Case {
    const char* reference;
    int64_t micros;
    const char* animation;
    bool to_the_right;  // on the screen
  };
  const Case cases[] = {
      {nullptr, kMicrosPerSecond, model_fixture::kSkeletonFixtureAnimation, false},  // the list starts
      {"custom_skeleton_multi_first", kMicrosPerSecond * 14 / 10, model_fixture::kSkeletonFixtureAnimation, true},
      {"custom_skeleton_multi_second", kMicrosPerSecond * 34 / 10, model_fixture::kSkeletonMirrorAnimation, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.micros);
    skeleton->now = c.micros;
    const std::vector<uint8_t> image = Frame(skeleton);
    const std::vector<Skeleton::AnimPlayDesc> state = animation->GetMultiAnimPlayState();
    ASSERT_EQ(1u, state.size());
    EXPECT_EQ(c.animation, state[0].name);
    if (c.reference == nullptr) continue;
    size_t left = 0;
    size_t right = 0;
    CountHalves(image, Orange, &left, &right);
    EXPECT_GT(c.to_the_right ? right : left, (c.to_the_right ? left : right) * 2) << left << " left, " << right;
    Expect(image, c.reference);
  }
}

}  // namespace
