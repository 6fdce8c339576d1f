// The pipeline's settings record and its post-effect settings: validation
// of the cascade splits, the links into the stage records, the clamps and
// change tracking of the post-effect setters, and the per-frame capability
// check of float colour targets.
#include "render/pipeline/pipeline_settings.h"

#include <float.h>
#include <gtest/gtest.h>

#include <vector>

#include "render/framework/framework.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"

namespace vitrel {
namespace {

// Checks how the settings record hands values on to the stage records. The fixture links one
// PipelineSettings to one PipelineStageSettings, so a value given to a setter can be read back
// from the linked record and, for reflection, also from the light stage copy. The post-effect
// tests go on to the dirty flag of the grading table and to CheckCapabilities, which takes back
// settings the render system cannot serve. The last test repeats the link and the check through a
// real RenderPipeline, whose Layout call runs the check.
class LinkedSettings : public ::testing::Test {
 protected:
  void SetUp() override { settings_.Link(&stages_); }
  PipelineStageSettings stages_;
  PipelineSettings settings_;
};

TEST(PipelineSettingsTest, AFreshRecordHasNoLinksAndDefaultLightStageSettings) {
  PipelineSettings settings;
  EXPECT_EQ(settings.ssao, nullptr);
  EXPECT_EQ(settings.ssao_blur, nullptr);
  EXPECT_EQ(settings.reflection, nullptr);
  EXPECT_EQ(settings.shadow, nullptr);
  EXPECT_EQ(settings.screen_shadow, nullptr);
  EXPECT_EQ(settings.post_effects.Bloom(), nullptr);
  EXPECT_EQ(settings.light_stage.fragment_light_distance, FLT_MAX);
  EXPECT_EQ(settings.light_stage.reflection_distance, FLT_MAX);
  EXPECT_EQ(settings.light_stage.reflection_height_range, 300.0f);
  // Only bit 14 is clear: 0xFFFFFFFF minus 0xFFFFBFFF is 0x4000.
  EXPECT_EQ(settings.frame_flags, 0xFFFFBFFFu) << "every feature but the raindrop";
  EXPECT_EQ(settings.renderer_feature_switch, 1);
  // A setter of an unlinked record changes nothing and does not crash.
  const float splits[] = {0.5f, 1.0f};
  // Two ascending fractions up to 1 are accepted once a record is linked, so the refusal here
  // comes from the missing link alone.
  EXPECT_FALSE(settings.SetShadowCascadeSplits(2, splits));
  settings.SetOcclusionValue(1, 3.0f);
  settings.SetReflectionDistance(10.0f);
  EXPECT_EQ(settings.light_stage.reflection_distance, 10.0f);  // its own copy is written
}

TEST_F(LinkedSettings, CascadeSplitsAreStoredOnlyWhenEveryValuePasses) {
  struct Case {
    const char* name;
    std::vector<float> splits;
    bool stored;
  };
  // The rows share one fixture and run in order, so each refused row is tested against what the
  // last accepted row stored. After "four ascending", for example, the refused rows must leave
  // 0.1, 0.3, 0.6 and 1.0 with a count of 4.
  const Case cases[] = {
      {"one full cascade", {1.0f}, true},
      {"four ascending", {0.1f, 0.3f, 0.6f, 1.0f}, true},
      {"equal neighbours", {0.1f, 0.3f, 0.3f, 1.0f}, false},
      {"zero", {0.0f, 1.0f}, false},
      {"above one", {0.5f, 1.5f}, false},
      {"descending", {0.6f, 0.3f}, false},
      {"three: no atlas layout", {0.1f, 0.3f, 0.6f}, false},
      {"five: more than the stage has", {0.1f, 0.2f, 0.3f, 0.4f, 1.0f}, false},
      {"two ascending", {0.25f, 1.0f}, true},
  };
  for (const Case& c : cases) {
    // A full copy taken before the call, since a refused call may not leave even a partly written
    // list behind.
    const ShadowSettings before = stages_.shadow;
    const bool stored = settings_.SetShadowCascadeSplits(static_cast<uint32_t>(c.splits.size()), c.splits.data());
    EXPECT_EQ(stored, c.stored) << c.name;
    if (c.stored) {
      EXPECT_EQ(stages_.shadow.cascade_count, static_cast<int32_t>(c.splits.size())) << c.name;
      // Only the entries within the new count are compared; what an accepted shorter list leaves
      // behind it is not part of this check.
      for (size_t i = 0; i < c.splits.size(); ++i) EXPECT_EQ(stages_.shadow.cascade_ends[i], c.splits[i]) << c.name;
    } else {
      // A refused call keeps the stored count and fractions.
      EXPECT_EQ(stages_.shadow.cascade_count, before.cascade_count) << c.name;
      for (int i = 0; i < kMaxShadowCascades; ++i) {
        EXPECT_EQ(stages_.shadow.cascade_ends[i], before.cascade_ends[i]) << c.name;
      }
    }
  }
}

TEST_F(LinkedSettings, SettersWriteTheirStageRecordsAndTheLightStageCopies) {
  const float plane[4] = {0.0f, 0.0f, 1.0f, -2.0f};
  settings_.SetReflectionPlane(plane);
  settings_.SetReflectionDistance(2000.0f);
  settings_.SetReflectionStrength(40.0f);
  settings_.SetReflectionHeightRange(12.0f);
  settings_.SetReflectionExponent(2.0f);
  // Element 3 is the last of the plane, so a copy that stopped after three components would show
  // here.
  EXPECT_EQ(stages_.reflection.plane[3], -2.0f);
  EXPECT_EQ(settings_.light_stage.reflection_plane[3], -2.0f);
  EXPECT_EQ(stages_.reflection.distance, 2000.0f);
  EXPECT_EQ(settings_.light_stage.reflection_distance, 2000.0f);
  EXPECT_EQ(stages_.reflection.strength, 40.0f);
  EXPECT_EQ(settings_.light_stage.reflection_strength, 40.0f);
  EXPECT_EQ(stages_.reflection.height_range, 12.0f);
  EXPECT_EQ(settings_.light_stage.reflection_height_range, 12.0f);
  EXPECT_EQ(settings_.light_stage.reflection_exponent, 2.0f);

  // The twelve numbers all differ, so a swapped row and column cannot pass: [3][2] is 12 and
  // [2][1] is 8.
  const float quad[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  settings_.SetViewQuad(quad);
  EXPECT_EQ(settings_.view_quad[3][2], 12.0f);
  EXPECT_EQ(stages_.shadow.points[2][1], 8.0f);

  settings_.SetScreenShadowValues(0.2f, 0.7f);
  // The single-value setter must touch only the second scale. The 0.7 from the call before has to
  // survive in both far_factor and distance_scale[0], while 0.4 lands in distance_scale[1].
  settings_.SetScreenShadowValue(0.4f);
  EXPECT_EQ(stages_.shadow.near_factor, 0.2f);
  EXPECT_EQ(stages_.shadow.far_factor, 0.7f);
  EXPECT_EQ(stages_.screen_shadow.distance_scale[0], 0.7f);
  EXPECT_EQ(stages_.screen_shadow.distance_scale[1], 0.4f);

  // The algorithm and the blur value each go to two records, occlusion and its blur, which have to
  // agree.
  settings_.SetOcclusionAlgorithm(1);
  settings_.SetOcclusionBlurValue(0.6f);
  settings_.SetOcclusionValue(5, 0.95f);
  settings_.SetOcclusionValue(8, 99.0f);  // no such value
  EXPECT_EQ(stages_.ssao.algorithm, 1);
  EXPECT_EQ(stages_.ssao_blur.algorithm, 1);
  EXPECT_EQ(stages_.ssao.s10, 0.6f);
  EXPECT_EQ(stages_.ssao_blur.blur_factor, 0.6f);
  EXPECT_EQ(stages_.ssao.s5, 0.95f);
  // The unknown index 8 must not fall through to another slot, so s0 still reads 1 and not 99.
  EXPECT_EQ(stages_.ssao.s0, 1.0f);
}

TEST_F(LinkedSettings, PostEffectSettersClampAndMarkTheTableOnlyOnARealChange) {
  PostEffectSettings& post = settings_.post_effects;
  BloomSettings& bloom = stages_.post.bloom;
  ColorGradingSettings& grading = stages_.post.color_grading;
  post.SetBloomSoftKnee(1.5f);
  post.SetBloomDiffusion(-1.0f);
  post.SetBloomPrefilterGainExponent(9.0f);
  // Out-of-range input is clamped, not refused: 1.5 becomes 1, -1 becomes 0 and 9 becomes 4.
  EXPECT_EQ(bloom.soft_knee.value, 1.0f);
  EXPECT_EQ(bloom.diffusion.value, 0.0f);
  EXPECT_EQ(bloom.prefilter_gain_exponent.value, 4.0f);

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*set)(PostEffectSettings*);
    bool dirty;
  };
  // Row order matters, as a "same value" row relies on the row before it. The comparison is made
  // after clamping: -250 differs from the -300 passed earlier, but both store -200, so the second
  // call leaves the table unmarked.
  const Case cases[] = {
      {"temperature 150 stores 100", [](PostEffectSettings* p) { p->Grading().SetTemperature(150.0f); }, true},
      {"temperature 100 again", [](PostEffectSettings* p) { p->Grading().SetTemperature(100.0f); }, false},
      {"mixer -300 stores -200",
       [](PostEffectSettings* p) {
         const float w[3] = {-300.0f, 0.0f, 0.0f};
         p->Grading().SetRedMixer(w);
       },
       true},
      {"same mixer",
       [](PostEffectSettings* p) {
         const float w[3] = {-250.0f, 0.0f, 0.0f};
         p->Grading().SetRedMixer(w);
       },
       false},
      {"neutral lift",
       [](PostEffectSettings* p) {
         const float v[4] = {1.0f, 1.0f, 1.0f, 0.0f};
         p->Grading().SetLift(v);
       },
       false},
  };
  for (const Case& c : cases) {
    // Cleared before each call, so the flag tells of this setter only.
    grading.dirty = 0;
    c.set(&post);
    EXPECT_EQ(grading.dirty != 0, c.dirty) << c.name;
  }
  EXPECT_EQ(grading.temperature, 100.0f);
  EXPECT_EQ(grading.red[0], -200.0f);

  // High dynamic range reaches bloom, grading and composite, once.
  grading.dirty = 0;
  post.SetHighDynamicRange(true);
  EXPECT_TRUE(post.IsHighDynamicRangeChanged());
  EXPECT_EQ(bloom.high_dynamic_range, 1);
  EXPECT_EQ(stages_.post.composite.high_dynamic_range, 1);
  EXPECT_EQ(grading.dirty, 1);
  // With the mark removed by hand, a repeated call with the same value must not set it again.
  grading.dirty = 0;
  post.SetHighDynamicRange(true);
  EXPECT_EQ(grading.dirty, 0);
}

class FeatureRenderSystem : public egl_test::FakeRenderSystem {
 public:
  // The member initialisers have run before this body, so IsSupport finds both fields ready if
  // Initialize calls it.
  FeatureRenderSystem() : FakeRenderSystem(kRenderSystemGLES3) { Initialize(nullptr, 0); }
  bool IsSupport(int32_t feature) override {
    ++asked;
    return feature == kRenderFeatureHalfFloatTargets && float_targets;
  }
  bool float_targets = false;
  int asked = 0;
};

TEST_F(LinkedSettings, WithoutFloatTargetsHdrAndSceneBloomAreUndoneAtTheNextCheck) {
  PostEffectSettings& post = settings_.post_effects;
  FeatureRenderSystem system;
  post.SetHighDynamicRange(true);
  post.SetSceneBloom(1);
  post.CheckCapabilities(&system);
  EXPECT_FALSE(post.GetHighDynamicRange());
  EXPECT_FALSE(post.GetSceneBloom());
  EXPECT_EQ(stages_.post.bloom.scene_bloom, 0);
  EXPECT_EQ(stages_.post.composite.high_dynamic_range, 0);
  // The check also consumes the change marks, which is what lets the next call return without a
  // query.
  EXPECT_FALSE(post.IsHighDynamicRangeChanged());
  EXPECT_FALSE(post.IsBloomChanged());
  // Nothing changed since: the render system is not asked again.
  const int asked = system.asked;
  post.CheckCapabilities(&system);
  EXPECT_EQ(system.asked, asked);
  // With float targets both stay.
  system.float_targets = true;
  // Both have to be requested again, since the first check switched them off.
  post.SetHighDynamicRange(true);
  post.SetSceneBloom(1);
  post.CheckCapabilities(&system);
  EXPECT_TRUE(post.GetHighDynamicRange());
  EXPECT_TRUE(post.GetSceneBloom());
}

TEST(PipelineSettingsTest, APipelineLinksItsStageRecordsAndTheLayoutRunsTheCheck) {
  // The framework and the render system are declared before the pipeline and so outlive it.
  Framework framework;
  FeatureRenderSystem system;
  SmartPtr<RenderPipeline> pipeline = MakeSmart<RenderPipeline>(&framework, false);
  pipeline->SetRenderSystem(&system);
  pipeline->Build();
  PipelineSettings& settings = pipeline->GetSettings();
  // Addresses are compared, not values: the links must point into the pipeline's own records, as
  // equal copies would miss later writes.
  EXPECT_EQ(settings.shadow, &pipeline->GetStageSettings().shadow);
  EXPECT_EQ(settings.post_effects.Bloom(), &pipeline->GetStageSettings().post.bloom);
  EXPECT_EQ(&pipeline->GetLightStageSettings(), &settings.light_stage);
  settings.post_effects.SetHighDynamicRange(true);
  SmartPtr<Camera> camera = MakeSmart<Camera>(0);
  CameraViewport viewport;
  viewport.width = 16;
  viewport.height = 16;
  camera->SetViewport(viewport);
  // float_targets is still false here, so the request for high dynamic range has to be gone after
  // this call.
  pipeline->Layout(camera.Get());
  EXPECT_FALSE(settings.post_effects.GetHighDynamicRange());
}

}  // namespace
}  // namespace vitrel
