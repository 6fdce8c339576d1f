// The glTF entity's update advances its animation tracks over the model's
// rest poses with the entity's injected clock, and keeps at most three
// lights.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "model/gltf_resource.h"
#include "model/model_entity.h"
#include "model/model_parser.h"
#include "model/tests/animation_test_tracks.h"

namespace {

using model_test::Slide;
using model_test::TwoItems;

// An entity over a ready model of two nodes (node 1 rests at y = 5, until B
// writes its translation) with
// animations A (node 0, 1 s) and B (node 1, 0.5 s), on a clock the test
// sets.
struct AnimatedEntity {
  AnimatedEntity() {
    auto model = vitrel::MakeSmart<md::GLTFResource>();
    model->GetAnimations() = {Slide("A", 0, 1.0f), Slide("B", 1, 0.5f)};
    model->GetNodes().resize(2);
    model->GetNodes()[1].translation[1] = 5.0f;
    md::GLTFRenderBatch batch;
    batch.material = 0;
    model->GetBatches().push_back(batch);
    model->SetState(renderer::kModelResourceReady);
    entity = vitrel::MakeSmart<renderer::GLTFEntity>([this] { return now; });
    entity->SetResource(model.Get());
    entity->GetTracks().SetCallback([this](int32_t id, int32_t status) { calls.emplace_back(id, status); });
  }
  void UpdateAt(int64_t ms) {
    now = ms;
    entity->Update(nullptr);
  }
  const renderer::NodePose& Pose(size_t node) const { return entity->GetNodePoses().at(node); }

  int64_t now = 0;
  vitrel::SmartPtr<renderer::GLTFEntity> entity;
  std::vector<std::pair<int32_t, int32_t>> calls;
};

TEST(GltfEntityAnimationTest, UpdatePlaysTheItemsInTurnAndReportsTheEndOnce) {
  AnimatedEntity f;
  const int32_t id = f.entity->GetTracks().AddTrack(TwoItems(2, 1));
  ASSERT_EQ(renderer::kAnimationOk, f.entity->GetTracks().PlayTrack(id));
  f.UpdateAt(10000);  // the time base
  ASSERT_EQ(2u, f.entity->GetNodePoses().size());
  EXPECT_FLOAT_EQ(5.0f, f.Pose(1).translation[1]);  // the rest pose
  struct Step {
    int64_t ms;
    const char* current;
    size_t node;
    float x;
    size_t calls;
  };
  const Step steps[] = {
      {11200, "A", 0, 0.2f, 0},  // 1.2 s: second run of A at 0.2
      {12300, "B", 1, 0.6f, 0},  // 2.3 s: B at 0.3 of 0.5 s
      {12600, "", 1, 1.0f, 1},   // 2.6 s: finished, B's last frame, one call
      {13000, "", 1, 1.0f, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.ms);
    f.UpdateAt(s.ms);
    EXPECT_EQ(s.current, f.entity->GetTracks().GetCurrentAnimation(id));
    EXPECT_NEAR(s.x, f.Pose(s.node).translation[0], 1e-4f);
    EXPECT_EQ(s.calls, f.calls.size());
  }
  ASSERT_EQ(1u, f.calls.size());
  EXPECT_EQ(std::make_pair(id, renderer::kAnimationTrackFinished), f.calls[0]);
}

TEST(GltfEntityAnimationTest, ThreeLoopsOfTheSequenceEndAtSevenAndAHalfSeconds) {
  AnimatedEntity f;
  const int32_t id = f.entity->GetTracks().AddTrack(TwoItems(renderer::kPlayRepeat, 3));
  f.entity->GetTracks().PlayTrack(id);
  f.UpdateAt(0);
  f.UpdateAt(7400);
  EXPECT_EQ("B", f.entity->GetTracks().GetCurrentAnimation(id));
  EXPECT_TRUE(f.calls.empty());
  f.UpdateAt(7600);
  EXPECT_EQ("", f.entity->GetTracks().GetCurrentAnimation(id));
  EXPECT_EQ(1u, f.calls.size());
  // A stopped track cannot be paused.
  EXPECT_FALSE(f.entity->GetTracks().PauseTrack(id));
}

TEST(GltfEntityAnimationTest, AtMostThreeLightsAreKept) {
  AnimatedEntity f;
  renderer::UniLight lights[5];
  for (int i = 0; i < 5; ++i) lights[i].angle = static_cast<float>(i);
  struct Case {
    uint32_t given;
    uint32_t kept;
  };
  for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{5, 3}}) {
    SCOPED_TRACE(c.given);
    EXPECT_TRUE(f.entity->SetUniLight(lights, c.given));
    uint32_t count = 99;
    const renderer::UniLight* kept = f.entity->GetUniLights(&count);
    EXPECT_EQ(c.kept, count);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(static_cast<float>(i), kept[i].angle);
  }
  EXPECT_FALSE(f.entity->SetUniLight(nullptr, 1));
}

}  // namespace
