// Skeleton models of the custom scene on an OpenGL ES 3 context: the
// fixture's three looks at two animation times, a multi-animation play
// list whose two entries come from two animations of one model, the depth
// clear before a skeleton behind a nearer model, and the pass lists of the
// render system's passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "map_base/custom/tests/custom_skeleton_frames.h"
#include "model/skeleton/skeleton_animation.h"
#include "model/skeleton/skeleton_play_list.h"
#include "render/system/render_pass_ids.h"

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

// A blue copy of the fixture one and a half units in front of the orange
// one covers it. The orange skeleton, laid out after it, clears the depth
// buffer first (the default) and so shows whole; with the clear switched
// off the nearer model hides it.
TEST_F(CustomSkeletonRenderTest, ASkeletonBehindANearerModelShowsOnlyWhenItClearsTheDepth) {
  Skeleton::SceneInfo blue_scene = model_fixture::MakeSkeletonFixtureScene();
  std::vector<uint8_t> texels;
  const uint8_t blue[4] = {20, 40, 230, 255};
  for (int i = 0; i < 4; ++i) texels.insert(texels.end(), blue, blue + 4);
  std::string png;
  ASSERT_TRUE(devkit::EncodePngRgba(texels.data(), 2, 2, 8, devkit::PngRowOrder::kTopDown, &png));
  Skeleton::DataImageContent& content = blue_scene.segments[0].images[0].contents[0];
  content.bytes.assign(png.begin(), png.end());
  content.byte_count = static_cast<int32_t>(content.bytes.size());
  SkeletonObject* nearer = Add(blue_scene, "nearer");
  SkeletonObject* behind = Add(model_fixture::MakeSkeletonFixtureScene(), "behind");
  ASSERT_NE(nullptr, nearer);
  ASSERT_NE(nullptr, behind);
  vitrel::Matrix4x4f in_front = vitrel::Matrix4x4f::Identity();
  in_front.m[14] = 1.5f;
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  ASSERT_TRUE(nearer->object->SetTransform(in_front, identity, identity));
  ASSERT_TRUE(behind->object->SetTransform(identity, identity, identity));
  renderer::ModelRenderParam no_clear;
  ASSERT_TRUE(nearer->object->SetRenderParam(no_clear));

  Frame({nearer, behind});  // both created
  struct Case {
    bool clear;
    bool orange_shows;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.clear);
    behind->entity->Animation()->SetClearBeforeDraw(c.clear);
    const std::vector<uint8_t> image = Frame({nearer, behind});
    size_t orange = 0;
    size_t blue_pixels = 0;
    for (size_t i = 0; i < image.size(); i += 4) {
      orange += Orange(&image[i]) ? 1 : 0;
      blue_pixels += skeleton_frames::Blue(&image[i]) ? 1 : 0;
    }
    EXPECT_EQ(c.clear, behind->entity->GetModelRenderer()->Cleared());
    EXPECT_FALSE(behind->entity->GetModelRenderer()->Records().empty()) << "laid out either way";
    if (c.orange_shows) {
      EXPECT_GT(orange, 2000u) << "the skeleton behind draws over the nearer one";
      EXPECT_GT(blue_pixels, 500u) << "the nearer one shows round it";
    } else {
      EXPECT_LT(orange, 50u) << "hidden behind the nearer model";
      EXPECT_GT(blue_pixels, 2000u);
    }
  }
}

// The pass the render system runs picks the pass list: in passes 7 and 8 a
// bordered skeleton with extra passes draws its border and three colour
// passes in the orders 0 to 2, in every other pass its border and four
// colour passes (2 to 5). Either way the frame shows the bar and its rim.
TEST_F(CustomSkeletonRenderTest, TheRenderSystemsPassPicksTheSkeletonsPassList) {
  SkeletonObject* skeleton = Add(model_fixture::MakeSkeletonFixtureScene(), "passes");
  ASSERT_NE(nullptr, skeleton);
  const float blue[4] = {0.1f, 0.2f, 0.9f, 1.0f};
  skeleton->entity->SetBorder(blue, 0.08f);
  skeleton->entity->Animation()->SetExtraPasses(true);
  Frame(skeleton);
  struct Case {
    int32_t pass_id;
    std::vector<int32_t> orders;
  };
  const std::vector<int32_t> full = {0, 2, 3, 4, 5};
  const std::vector<int32_t> short_list = {0, 0, 1, 2};
  const Case cases[] = {{vitrel::kRenderPassMain, full},
                        {vitrel::kRenderPassModelShortA, short_list},
                        {vitrel::kRenderPassModelShortB, short_list},
                        {vitrel::kStageMainScene, full}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass_id);
    vitrel::RenderPassScope pass(rs_.Get(), c.pass_id);
    size_t items = 0;
    const std::vector<uint8_t> image = Frame(skeleton, &items);
    std::vector<int32_t> orders;
    for (const Skeleton::SkeletonLayoutRecord& r : skeleton->entity->GetModelRenderer()->Records()) {
      orders.push_back(r.pass_order);
    }
    EXPECT_EQ(c.orders, orders);
    EXPECT_EQ(c.orders.size() + 1, items) << "and the depth clear";
    size_t left = 0;
    size_t right = 0;
    CountHalves(image, Orange, &left, &right);
    EXPECT_GT(left + right, 2000u) << "the bar";
    CountHalves(image, skeleton_frames::Blue, &left, &right);
    EXPECT_GT(left + right, 200u) << "its rim";
  }
}

}  // namespace
