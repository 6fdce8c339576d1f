// The cascaded shadow-map stage: atlas layout of the cascades, texel
// snapping of the light cameras, the lights that keep or lose their shadow
// data, and which renderers cast into a cascade.
#include "render/pipeline/stages/shadow_stage.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"

namespace vitrel {
namespace {

// Runs the cascaded shadow stage on a context without a render system and checks what it lays out,
// not what it draws. The fixture wires one sun, a camera and the settings to the stage; Run
// performs one frame and turns the queued objects into short names through ShadowKind. The tests
// then compare those names, the stage's cascade results and the sun's shadow data. Cascade results
// are read after Run, since each run lays the cascades out again.
constexpr int32_t kAtlas = 2048;

// Anything unexpected in the queue becomes "other", so an exact comparison of the kinds fails on
// it instead of passing over it.
std::string ShadowKind(RenderObj* object) {
  if (dynamic_cast<BeginTargetRenderObj*>(object)) return "begin";
  if (dynamic_cast<EndTargetRenderObj*>(object)) return "end";
  if (dynamic_cast<ViewportRenderObj*>(object)) return "viewport";
  if (dynamic_cast<ClearRenderObj*>(object)) return "clear";
  if (dynamic_cast<ShadowCasterRenderObj*>(object)) return "caster";
  return "other";
}

class ShadowStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    // A camera 500 units above the ground, pitched down towards +y.
    camera_.SetPerspective(0.785398f, 1.0f, 1.0f, 3000.0f);
    Look(0.0f);
    CameraViewport viewport;
    viewport.width = 256;
    viewport.height = 256;
    camera_.SetViewport(viewport);
    sun_ = MakeSmart<DirectionalLightObj>(true);
    sun_->SetId(1);
    sun_->SetDirection(0.3f, 0.4f, -1.0f);
    sun_->SetShadowFactor(1.0f);
    sun_->SetVisible(1);
    context_->GetDirectionalLights()->Add(sun_.Get());
    // The stage is handed stages_.shadow further down, so the setters on settings_ reach it
    // through this link.
    settings_.Link(&stages_);
    settings_.SetShadowMapSize(kAtlas);
    settings_.SetShadowDistances(10.0f, 2000.0f);
    stage_ = MakeSmart<CascadedShadowStage>();
    stage_->SetContext(context_.Get());
    stage_->SetRegistry(context_->GetStageRegistry());
    stage_->SetSettings(&stages_.shadow);
  }
  // Eye and target shift together by dx, so the view direction stays the same and only the
  // position changes. The view falls 500 over 800 units, about 32 degrees below the horizon.
  void Look(float dx) {
    camera_.LookAt(Vector3f(dx, 0, 500), Vector3f(dx, 800, 0), Vector3f(0, 0, 1));
    camera_.UpdateMatrices();
  }
  // Lays the context out with the camera, runs the stage and answers the
  // kinds of its queue.
  std::vector<std::string> Run() {
    context_->Layout(&camera_);
    const int32_t index = context_->GetStageRegistry()->GetWriteIndex();
    // The same index opens the node's queue and reads it back, so the kinds belong to this run.
    stage_->GetStageNode()->BeginFrame(index);
    stage_->Execute();
    std::vector<std::string> kinds;
    for (const StageNode::Entry& e : stage_->GetStageNode()->GetQueue(index))
      kinds.push_back(ShadowKind(e.object.Get()));
    context_->EndLayout();
    return kinds;
  }
  // The renderer has no geometry; flags, technique key and bounding box are enough for the stage
  // to choose casters. The caller keeps the returned reference while it runs the stage.
  SmartPtr<Renderer> AddRenderer(uint32_t flags, uint64_t key, const AABBox3d& box) {
    SmartPtr<Renderer> r = MakeSmart<Renderer>();
    r->SetFlagWord(flags);
    r->GetStateDescr().SetTechniqueId(key);
    r->SetBoundingBox(box);
    context_->GetRendererList(1)->Push(r.Get());
    return r;
  }

  SmartPtr<PipelineContext> context_;
  Camera camera_;
  SmartPtr<DirectionalLightObj> sun_;
  PipelineStageSettings stages_;
  PipelineSettings settings_;
  SmartPtr<CascadedShadowStage> stage_;
};

TEST_F(ShadowStageTest, FourCascadesFillTheAtlasQuartersInOrder) {
  const float splits[] = {0.1f, 0.3f, 0.6f, 1.0f};
  ASSERT_TRUE(settings_.SetShadowCascadeSplits(4, splits));
  const std::vector<std::string> kinds = Run();
  // One clear serves the whole atlas before the four viewports. No renderer was added, so no
  // caster appears between them.
  EXPECT_EQ(kinds, (std::vector<std::string>{"begin", "clear", "viewport", "viewport", "viewport", "viewport", "end"}));
  ASSERT_EQ(stage_->GetCascadeCount(), 4);
  // Bottom-left, bottom-right, top-left, top-right, 1024 texels each.
  const int32_t expected[4][2] = {{0, 0}, {1024, 0}, {0, 1024}, {1024, 1024}};
  for (int k = 0; k < 4; ++k) {
    const ShadowCascadeResult& c = stage_->GetCascade(k);
    EXPECT_EQ(c.viewport[0], expected[k][0]) << k;
    EXPECT_EQ(c.viewport[1], expected[k][1]) << k;
    EXPECT_EQ(c.viewport[2], 1024) << k;
    EXPECT_EQ(c.viewport[3], 1024) << k;
    if (k > 0) {
      EXPECT_GT(c.split, stage_->GetCascade(k - 1).split) << k;
    }
  }
  ShadowData* data = sun_->GetShadowData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetCascadeCount(), 4);
  // The map size is that of one cascade's tile, 2048 / 2 = 1024, not the atlas edge.
  EXPECT_EQ(data->GetMapSize()[0], 1024.0f);
  EXPECT_EQ(data->GetSplits()[3], stage_->GetCascade(3).split);
  // The last cascade ends at the camera's far distance.
  EXPECT_NEAR(stage_->GetCascade(3).split, camera_.GetFar(), 1e-2f);
}

TEST_F(ShadowStageTest, ASubTexelCameraMoveKeepsTheSnappedCentres) {
  const float splits[] = {0.5f, 1.0f};
  ASSERT_TRUE(settings_.SetShadowCascadeSplits(2, splits));
  Run();
  ASSERT_EQ(stage_->GetCascadeCount(), 2);
  // A copy, because the runs below replace the stage's result while this one stays the reference.
  const ShadowCascadeResult first = stage_->GetCascade(0);
  EXPECT_EQ(first.viewport[2], 1024);
  // Two cascades split the atlas side by side: each is half as wide but keeps the full height.
  EXPECT_EQ(first.viewport[3], kAtlas);
  // The cascade's diameter spans the 1024 texels of its tile: a radius of 512 would make one texel
  // one world unit.
  const double texel = 2.0 * first.radius / 1024.0;
  // Ten moves of a tenth of a texel each: on every axis the light camera
  // jumps at most once (unsnapped it would follow every move), always by
  // whole texels.
  int changes[3] = {0, 0, 0};
  double previous[3] = {first.snapped_centre[0], first.snapped_centre[1], first.snapped_centre[2]};
  for (int step = 1; step <= 10; ++step) {
    // Each step is measured from dx = 0, not from the step before, so rounding does not add up;
    // step 10 is one whole texel.
    Look(static_cast<float>(texel * 0.1 * step));
    Run();
    for (int a = 0; a < 3; ++a) {
      const double now = stage_->GetCascade(0).snapped_centre[a];
      const double texels = (now - first.snapped_centre[a]) / texel;
      // Any whole number passes, zero included: this checks the snapping grid, while the counter
      // below checks how often the centre jumps.
      EXPECT_NEAR(texels, round(texels), 1e-6) << a;
      if (now != previous[a]) ++changes[a];
      previous[a] = now;
    }
  }
  // The ten steps add up to one texel of movement, so its share along any single axis is at most
  // one texel.
  for (int a = 0; a < 3; ++a) EXPECT_LE(changes[a], 1) << a;
  // Several texels: it moves.
  Look(static_cast<float>(texel * 5.3));
  Run();
  double moved = 0.0;
  // The move along world x can spread over several axes of the snapped centre, so the test sums
  // them and doesn't rely on one.
  for (int a = 0; a < 3; ++a) moved += fabs(stage_->GetCascade(0).snapped_centre[a] - first.snapped_centre[a]);
  EXPECT_GE(moved, texel);
}

TEST_F(ShadowStageTest, OnlyLightsWithFullShadowFactorKeepShadowData) {
  Run();
  ASSERT_NE(sun_->GetShadowData(), nullptr);
  sun_->SetShadowFactor(0.0f);
  // With no light left to shadow the queue is empty altogether: not even the target's begin and
  // clear are queued.
  EXPECT_EQ(Run(), std::vector<std::string>{});
  EXPECT_EQ(sun_->GetShadowData(), nullptr);
  // Back on: a fresh shadow data.
  sun_->SetShadowFactor(1.0f);
  Run();
  EXPECT_NE(sun_->GetShadowData(), nullptr);
  // Disabling the stage drops it.
  stage_->SetEnabled(true);
  // Enabling first makes this call a real change from on to off, whatever the state was before.
  stage_->SetEnabled(false);
  EXPECT_EQ(sun_->GetShadowData(), nullptr);
}

TEST_F(ShadowStageTest, ALightStraightDownUsesAnotherUpVector) {
  sun_->SetDirection(0.0f, 0.0f, -1.0f);
  Run();
  ShadowData* data = sun_->GetShadowData();
  ASSERT_NE(data, nullptr);
  // If the up vector were parallel to the light, their cross product would be zero, and
  // normalising it would put NaN or infinity into the matrix.
  for (float v : data->GetMatrix(0).m) EXPECT_TRUE(isfinite(v));
  EXPECT_GT(stage_->GetCascade(0).radius, 0.0f);
}

TEST_F(ShadowStageTest, CastersAreTheLitCastingRenderersInsideTheCascade) {
  const uint64_t kKey = 0x1234;
  const AABBox3d near_box(Vector3d(-20, 300, 0), Vector3d(20, 340, 60));
  // A million units out on x and y, against a camera far plane of 3000.
  const AABBox3d far_box(Vector3d(1e6, 1e6, 0), Vector3d(1e6 + 10, 1e6 + 10, 10));
  struct Case {
    const char* name;
    uint32_t flags;
    uint64_t key;
    AABBox3d box;
    int casters;
  };
  // Each later row changes one thing from the first, so a wrong count points at one condition.
  // Here 0x2 is the lit flag and 0x100 the casting flag.
  const Case cases[] = {
      {"lit caster in view", 0x2 | 0x100, kKey, near_box, 1},
      {"not lit", 0x100, kKey, near_box, 0},
      {"lit, not casting", 0x2, kKey, near_box, 0},
      {"fake-lit technique", 0x2 | 0x100, kKey | kLightingFake, near_box, 0},
      {"outside the cascade", 0x2 | 0x100, kKey, far_box, 0},
  };
  // The counts are per case: they hold only if the caster of an earlier case no longer counts in
  // the next run.
  for (const Case& c : cases) {
    SmartPtr<Renderer> r = AddRenderer(c.flags, c.key, c.box);
    const std::vector<std::string> kinds = Run();
    EXPECT_EQ(stage_->GetCascade(0).casters, c.casters) << c.name;
    // The stage's own count must agree with the caster objects really in the queue.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "caster"), c.casters) << c.name;
  }
}

}  // namespace
}  // namespace vitrel
