// The post-effect stages and their draw objects: the numbers each stage
// derives (bloom pyramid, threshold, grading records, EASU constants, copy
// region, composite record), what the draw objects send to their
// techniques (read back from the technique's pixel-stage block after a
// draw on Mesa), and whole chains through the pipeline on a headless
// OpenGL ES 3 context: a painted scene is bloomed, graded, composited,
// anti-aliased and upscaled, and the read-back pixels are checked.
#include "render/pipeline/stages/post_stages.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "render/framework/framework.h"
#include "render/framework/lut_cache.h"
#include "render/gles/gl_texture.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/pipeline/stages/dof_stage.h"
#include "render/pipeline/stages/grading_table_stage.h"
#include "render/pipeline/stages/post_effect_objects.h"
#include "render/pipeline/tests/stage_run_test_support.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

// --- numbers ------------------------------------------------------------------------

TEST(PostMathTest, BloomPyramidLevelsSizesAndSampleScale) {
  // sizes lists only the leading levels a case wants checked. The 320 x 5 case expects 8 levels
  // but names three, and an empty list checks the level count and sample scale alone.
  struct Case {
    int32_t w, h;
    float diffusion;
    int32_t levels;
    float sample_scale;
    std::vector<std::pair<int32_t, int32_t>> sizes;
  };
  // The expected numbers fit log2 of the larger side plus min(diffusion, 10) minus 10. For 960
  // with diffusion 7 that is 9.9069 + 7 - 10 = 6.9069: the whole part gives 6 levels, and 0.5 plus
  // the fraction gives the sample scale 1.4069. The level count is then held within 3 to 16, but
  // the fraction is taken before that limit, so the cases at -5 and 20 still expect 0.5.
  const Case cases[] = {
      // A 1920 x 1080 source halves to 960 x 540.
      {960, 540, 7.0f, 6, 1.4069f, {{960, 540}, {480, 270}, {240, 135}, {120, 67}, {60, 33}, {30, 16}}},
      // Diffusion 0 would give -5 levels: still 3.
      {32, 32, 0.0f, 3, 0.5f, {{32, 32}, {16, 16}, {8, 8}}},
      // Diffusion 10 or more adds exactly log2 of the size.
      {512, 512, 12.0f, 9, 0.5f, {}},
      // A dimension of 5 or less becomes 2, not 2.5 or 1.
      {320, 5, 10.0f, 8, 0.821928f, {{320, 5}, {160, 2}, {80, 2}}},
      // Never more than 16 levels.
      {1 << 20, 16, 10.0f, 16, 0.5f, {}},
  };
  for (const Case& c : cases) {
    const BloomPyramidShape shape = BloomShape(c.w, c.h, c.diffusion);
    EXPECT_EQ(shape.levels, c.levels) << c.w << "x" << c.h;
    EXPECT_NEAR(shape.sample_scale, c.sample_scale, 1e-3) << c.w << "x" << c.h;
    // Sizes halve with integer truncation, so 135 becomes 67 and then 33. The loop runs over the
    // case's list, not over shape.levels.
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(shape.widths[i], c.sizes[i].first) << i;
      EXPECT_EQ(shape.heights[i], c.sizes[i].second) << i;
    }
  }
  float t[4];
  // The expected values fit a knee of 1.0 * 0.5 = 0.5: the linear threshold 1.0, threshold minus
  // knee 0.5, twice the knee 1.0, and 0.25 / knee = 0.5. The last three get a looser tolerance
  // than the first.
  BloomThresholdVector(1.0f, 0.5f, t);
  EXPECT_FLOAT_EQ(t[0], 1.0f);  // 1.0 is linear 1.0
  EXPECT_NEAR(t[1], 0.5f, 1e-4);
  EXPECT_NEAR(t[2], 1.0f, 1e-4);
  EXPECT_NEAR(t[3], 0.5f, 1e-4);
  // 0.04 lies just under the sRGB cutoff of 0.04045, so the conversion is a plain division by
  // 12.92 and gives about 0.0031. With a zero knee only the threshold itself is checked.
  BloomThresholdVector(0.04f, 0.0f, t);
  EXPECT_NEAR(t[0], 0.04f / 12.92f, 1e-6);  // the linear toe
}

TEST(PostMathTest, WhiteBalanceAndNeutralGradingRecords) {
  float coeffs[3];
  float x = 0.0f;
  // The white point's x starts from 0.31271, that of D65, and the two directions have different
  // slopes: -60 adds 0.1 to give 0.41271, while +60 takes away only 0.05 to give 0.26271.
  GradingWhiteBalance(-60.0f, 0.0f, coeffs, &x);
  EXPECT_NEAR(x, 0.41271f, 1e-5);
  GradingWhiteBalance(60.0f, 0.0f, coeffs, &x);
  EXPECT_NEAR(x, 0.26271f, 1e-5);
  GradingWhiteBalance(0.0f, 0.0f, coeffs, &x);
  // Neutral balance is compared with a wide tolerance of 0.002, so the coefficients need only come
  // close to 1, not match it exactly.
  for (float c : coeffs) EXPECT_NEAR(c, 1.0f, 2e-3);

  const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float out[4];
  GradingLift(zero, out);
  // Neutral lift is zero in the three colour channels but 1 in the fourth, unlike inverse gamma
  // and gain, which are 1 throughout. These are exact float comparisons, so a rounding difference
  // on zero input fails the test.
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
  GradingInverseGamma(zero, out);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
  GradingGain(zero, out);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));

  // The stage's defaults and the cache's neutral adjustment bake neutral
  // records: filter 1, identity mixers, lift 0, inverse gamma and gain 1.
  const ColorGradingSettings settings;
  const ColorAdjustment adjustment;
  // Both ways of building a record are held to the same float layout, so a value moved in only one
  // of the builders shows up here.
  const GradingBakeRecord records[2] = {ColorGradingBakeRecord(settings, 32),
                                        GradingCustomRecord(adjustment, 32, false, false)};
  for (const GradingBakeRecord& r : records) {
    const float* v = r.values;
    for (int c = 0; c < 3; ++c) {
      EXPECT_FLOAT_EQ(v[4 + c], 1.0f);
      // Mixer rows are four floats apart starting at 13, so a step of 5 moves one row down and one
      // column right: 13, 18, 23. The off-diagonal entries are not checked.
      EXPECT_FLOAT_EQ(v[13 + c * 5], 1.0f) << "mixer diagonal";
      // Lift, inverse gamma and gain start at 25, 29 and 33, four floats each, and the loop reads
      // the first three of each group.
      EXPECT_NEAR(v[25 + c], 0.0f, 1e-6) << "lift";
      EXPECT_NEAR(v[29 + c], 1.0f, 1e-6) << "inverse gamma";
      EXPECT_NEAR(v[33 + c], 1.0f, 1e-6) << "gain";
    }
    EXPECT_FLOAT_EQ(v[9], 1.0f);
    EXPECT_FLOAT_EQ(v[10], 1.0f);
    EXPECT_FLOAT_EQ(v[12], 1.0f);
  }
  float table[4];
  // For size 32 the values are the size, 0.5 / (32 * 32) and 0.5 / 32, which are half-texel
  // offsets in a strip of 1024 x 32, and 32 / 31, which stretches the range between the first and
  // last texel centres to the full unit range.
  GradingTableParams(32, table);
  EXPECT_FLOAT_EQ(table[0], 32.0f);
  EXPECT_FLOAT_EQ(table[1], 0.00048828125f);
  EXPECT_FLOAT_EQ(table[2], 0.015625f);
  EXPECT_NEAR(table[3], 1.032258f, 1e-6);
}

TEST(PostMathTest, EasuConstantsAndTheFinalCopyRegion) {
  float con[4][4];
  Fsr1EasuConstants(1000.0f, 500.0f, 0.65f, con);
  // The first two values are the render scale, and the other two are 0.5 * 0.65 - 0.5 = -0.175,
  // the shift that keeps pixel centres aligned between the two sizes.
  const float m0[4] = {0.65f, 0.65f, -0.175f, -0.175f};
  // 0.008 is 4 / 500, four texels of the input height.
  const float m3[4] = {0.0f, 0.008f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(con[0][i], m0[i], 1e-6) << i;
    EXPECT_NEAR(con[3][i], m3[i], 1e-6) << i;
  }
  EXPECT_FLOAT_EQ(con[1][3], -1.0f / 500.0f);
  // At scale 1 the shift is 0.5 - 0.5 = 0, so input and output pixels map one to one.
  Fsr1EasuConstants(1000.0f, 500.0f, 1.0f, con);
  const float same[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(con[0][i], same[i]);

  int32_t region[4];
  // The region is ordered left, top, right, bottom. Its vertical range starts at the height and
  // ends at twice the height: 1920 to 3840.
  FinalCopyRegion(1080, 1920, region);
  EXPECT_EQ(std::vector<int32_t>(region, region + 4), (std::vector<int32_t>{0, 1920, 1080, 3840}));
}

TEST(PostSettingsTest, AnFsr1RenderScaleOutsideTheUnitIntervalIsRefused) {
  PipelineStageSettings stages;
  PostEffectSettings settings;
  // After linking, the setter's changes appear in stages.post, which the checks below read
  // directly. stages is declared first and so outlives settings.
  settings.Link(&stages.post);
  EXPECT_FLOAT_EQ(stages.post.upscale.render_scale, kFsr1DefaultRenderScale);
  struct Case {
    float scale;
    bool accepted;
    float kept;
  };
  // The cases share one settings object and depend on their order: the 0.5 accepted first is what
  // each refused value must leave in place. NAN is included because every ordered comparison with
  // it is false, so a check written as "refuse if below or above" would let it through.
  const Case cases[] = {{0.5f, true, 0.5f},  {0.0f, false, 0.5f}, {-1.0f, false, 0.5f},
                        {1.5f, false, 0.5f}, {NAN, false, 0.5f},  {1.0f, true, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(settings.SetRenderScale(c.scale), c.accepted) << c.scale;
    EXPECT_FLOAT_EQ(settings.GetRenderScale(), c.kept) << c.scale;
    EXPECT_FLOAT_EQ(stages.post.upscale.render_scale, c.kept) << c.scale;
    // One accepted scale has to reach both the upscale and the sharpen settings, and a refused one
    // must change neither.
    EXPECT_FLOAT_EQ(stages.post.sharpen.render_scale, c.kept) << c.scale;
  }
}

// --- stages without drawing ---------------------------------------------------------

class PostStageRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    camera_.LookAt(Vector3f(0, 0, 10), Vector3f(0, 0, 0), Vector3f(0, 1, 0));
  }
  // Wires the stage again on each call and runs it once, returning what it queued. Tests can
  // therefore change a setting or an input between calls and compare the two queues.
  template <class T>
  std::vector<RenderObj*> Run(T* stage) {
    stage->SetContext(context_.Get());
    stage->SetRegistry(context_->GetStageRegistry());
    stage->SetSharedInputs(nullptr, &viewport_, nullptr, &frame_buffer_, nullptr);
    return RunStageOnce(stage, context_.Get(), &camera_);
  }
  // Keeps the queue's order and drops objects of other types. Tests rely on that order when they
  // index the result, for example to tell down steps from up steps.
  template <class T>
  static std::vector<T*> OfType(const std::vector<RenderObj*>& queue) {
    std::vector<T*> found;
    for (RenderObj* o : queue) {
      if (T* t = dynamic_cast<T*>(o)) found.push_back(t);
    }
    return found;
  }
  // Width and height are narrowed to 16 bits, so sizes must stay at or below 65535.
  static TextureSlot Texture2D(int32_t w, int32_t h) {
    return MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                                    SamplerDesc(), false, kRenderTextureUsageColor);
  }

  SmartPtr<PipelineContext> context_;
  Camera camera_;
  Viewport viewport_;
  FrameBufferSlot frame_buffer_ = MakeSmart<RenderFrameBuffer>(false, kDepthStencilNone, kKeepColor, 10);
};

TEST_F(PostStageRunTest, BloomQueuesTheDownAndUpPyramidAndPublishesItsResult) {
  PipelineStageSettings stages;
  BloomSettings& s = stages.post.bloom;
  s.scene_bloom = 1;
  // With diffusion 0 the level count falls to its minimum of 3, which keeps the queue short enough
  // to check by index.
  s.diffusion.value = 0.0f;
  SmartPtr<BloomStage> stage = MakeSmart<BloomStage>();
  stage->SetSettings(&s);
  TextureSlot scene = Texture2D(64, 64);
  TextureSlot custom;
  uint8_t skip = 0;
  // The stage gets the addresses of the slots and of the skip byte, not their contents. Later
  // parts of this test assign custom and skip without calling SetInputs again, and the next run
  // sees the new values.
  stage->SetInputs(&scene, &custom, &skip);
  stage->SetEnabled(true);
  std::vector<DualBlurRenderObj*> blurs = OfType<DualBlurRenderObj>(Run(stage.Get()));
  // 3 levels: 3 down, 2 up.
  ASSERT_EQ(stage->GetLevelCount(), 3);
  ASSERT_EQ(blurs.size(), 5u);
  EXPECT_EQ(blurs[0]->GetFirst(), scene.Get());
  EXPECT_EQ(blurs[0]->GetFirstFlag(), 1);
  // Indices 0 to 2 are the down steps and 3 and 4 the up steps. Each down step reads the level
  // before it; the first up step joins levels 2 and 1 into up level 1, and the last one reads that
  // to make up level 0, the published result.
  EXPECT_EQ(blurs[1]->GetFirst(), stage->GetDown(0));
  EXPECT_EQ(blurs[3]->GetFirst(), stage->GetDown(2)) << "the first up step reads the smallest level";
  EXPECT_EQ(blurs[3]->GetSecond(), stage->GetDown(1));
  EXPECT_EQ(blurs[4]->GetFirst(), stage->GetUp(1));
  for (DualBlurRenderObj* b : blurs) EXPECT_EQ(b->GetVariant(), 0) << "always the low variant";
  EXPECT_FLOAT_EQ(blurs[0]->GetGain(), 1.0f) << "gain exponent 0";
  EXPECT_FLOAT_EQ(blurs[4]->GetGain(), 1.0f);
  EXPECT_FLOAT_EQ(blurs[0]->GetBloomSettings()[3], 1.0f);
  EXPECT_FLOAT_EQ(blurs[4]->GetBloomSettings()[3], 0.0f);
  const BloomResult* result = stage->GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->texture.Get(), stage->GetUp(0));
  // Intensity 2 is scaled by 0.1 before the exponent, so the value is 2^0.2 - 1, about 0.149.
  EXPECT_NEAR(result->values[3], exp2f(0.2f) - 1.0f, 1e-6) << "intensity 2";
  EXPECT_FLOAT_EQ(result->values[6], 0.5f);

  // HDR: a gain exponent of 2 has no effect; without HDR it gives 4.
  s.prefilter_gain_exponent.value = kBloomControllerGainExponent;
  blurs = OfType<DualBlurRenderObj>(Run(stage.Get()));
  EXPECT_FLOAT_EQ(blurs[0]->GetGain(), 4.0f);
  s.high_dynamic_range = 1;
  RenderTexture* level0 = stage->GetDown(0);
  blurs = OfType<DualBlurRenderObj>(Run(stage.Get()));
  EXPECT_FLOAT_EQ(blurs[0]->GetGain(), 1.0f);
  EXPECT_EQ(stage->GetDown(0), level0) << "the pyramid is kept while the size stays";

  // Only the custom source with scene bloom off: both level-0 inputs are it.
  s.scene_bloom = 0;
  s.custom_bloom = 1;
  custom = Texture2D(64, 64);
  blurs = OfType<DualBlurRenderObj>(Run(stage.Get()));
  EXPECT_EQ(blurs[0]->GetFirst(), custom.Get());
  EXPECT_EQ(blurs[0]->GetSecond(), custom.Get());
  // The skip byte keeps the pyramid undrawn but the result published.
  skip = 1;
  EXPECT_TRUE(OfType<DualBlurRenderObj>(Run(stage.Get())).empty());
  EXPECT_EQ(stage->GetResult()->texture.Get(), stage->GetUp(0));
}

TEST_F(PostStageRunTest, CompositeGathersExposureContributionAndDithering) {
  PipelineStageSettings stages;
  CompositeSettings& c = stages.post.composite;
  SmartPtr<CompositeStage> stage = MakeSmart<CompositeStage>();
  stage->SetSettings(&c);
  TextureSlot source = Texture2D(64, 32);
  TextureSlot output = Texture2D(64, 32);
  stage->SetInputs(&source, &output);
  stage->SetSeed(7);
  struct Case {
    float exposure;
    float factor;
  };
  // The factor is 2 to the power of the exposure: 0 gives 1, -1 gives 0.5 and 2 gives 4. Powers of
  // two are exact in floats, so the comparison needs no tolerance.
  for (const Case& k : {Case{0.0f, 1.0f}, Case{-1.0f, 0.5f}, Case{2.0f, 4.0f}}) {
    c.post_exposure = k.exposure;
    ASSERT_EQ(OfType<UberRenderObj>(Run(stage.Get())).size(), 1u);
    EXPECT_EQ(stage->GetLastParams().post_exposure_factor, k.factor) << k.exposure;
  }
  // Without a bloom result or tables the record holds only the source.
  const CompositeParams& last = stage->GetLastParams();
  EXPECT_EQ(last.bloom_settings[2], 0.0f);
  EXPECT_EQ(last.bloom_color[3], 0.0f);
  std::vector<UberRenderObj*> ubers = OfType<UberRenderObj>(Run(stage.Get()));
  // The technique is picked from the draw's parameters, and a composite with no bloom texture
  // still maps to the bloom technique.
  EXPECT_EQ(UberTechniqueFor(ubers[0]->GetParameters()), builtin::TECH_UBER_BLOOM_EFFECT);

  // Dithering with no noise textures passes nothing.
  c.dithering_enabled = 1;
  ubers = OfType<UberRenderObj>(Run(stage.Get()));
  EXPECT_EQ(ubers[0]->GetParameters().noise_texture, nullptr);
  for (float v : ubers[0]->GetParameters().dithering_coords) EXPECT_EQ(v, 0.0f);
}

TEST_F(PostStageRunTest, RaindropTimeAndAspectFollowTheInjectedClock) {
  // A static can be used in the clock lambda without a capture. It also outlives the test body, so
  // it is set again below in case the test is repeated in one process.
  static int64_t now = 0;
  now = 5000;
  PipelineStageSettings stages;
  SmartPtr<RaindropStage> stage = MakeSmart<RaindropStage>();
  stage->SetSettings(&stages.post.raindrop);
  stage->SetClock([] { return now; });
  TextureSlot input = Texture2D(1920, 1080);
  TextureSlot output = Texture2D(1920, 1080);
  stage->SetInputs(&input, &output);
  std::vector<RaindropRenderObj*> drops = OfType<RaindropRenderObj>(Run(stage.Get()));
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(stage->GetStartTime(), 5000u);
  EXPECT_NEAR(drops[0]->GetAspect()[0], 1.7778f, 1e-4);
  EXPECT_FLOAT_EQ(drops[0]->GetAspect()[1], 1.0f);
  // 1000.5 s later: the animation wrapped after 1000 s.
  EXPECT_NEAR(drops[0]->TimeAt(5000 + 1000500), 0.5f, 1e-6);
  EXPECT_NEAR(drops[0]->TimeAt(5000 + 250), 0.25f, 1e-6);
  // The start time is taken once.
  now = 9000;
  Run(stage.Get());
  EXPECT_EQ(stage->GetStartTime(), 5000u);
}

TEST_F(PostStageRunTest, DepthOfFieldNeedsDepthAndClampsItsBlurRadii) {
  PipelineStageSettings stages;
  DepthOfFieldSettings& s = stages.post.depth_of_field;
  SmartPtr<DofStage> stage = MakeSmart<DofStage>();
  stage->SetSettings(&s);
  TextureSlot color = Texture2D(64, 32);
  TextureSlot depth;
  TextureSlot output = Texture2D(64, 32);
  stage->SetInputs(&color, &depth, &output);
  EXPECT_TRUE(Run(stage.Get()).empty()) << "no depth texture: nothing queued";

  // The stage holds the slot's address, so filling it here is enough for the next run to find a
  // depth texture.
  depth = Texture2D(64, 32);
  s.first_blur_radius = 3.5f;
  s.second_blur_radius = 0.0f;
  std::vector<BloomHighBlurRenderObj*> blurs = OfType<BloomHighBlurRenderObj>(Run(stage.Get()));
  // Each radius is used by two blurs, one per direction: the first pair takes the first radius,
  // clamped from 3.5 to the maximum, and the second pair starts with the second radius, where 0 is
  // kept.
  ASSERT_EQ(blurs.size(), 4u);
  EXPECT_FLOAT_EQ(blurs[0]->GetOffsetFactor(), kDofMaxBlurRadius);
  EXPECT_FLOAT_EQ(blurs[1]->GetOffsetFactor(), kDofMaxBlurRadius);
  EXPECT_FLOAT_EQ(blurs[2]->GetOffsetFactor(), 0.0f);
  EXPECT_EQ(blurs[0]->GetDirection(), 1);
  EXPECT_EQ(blurs[1]->GetDirection(), 0);
  EXPECT_EQ(stage->GetWork(DofStage::kMask)->GetWidth(), 64);
  // Quarter textures are 64 / 4 = 16 wide and eighth textures 32 / 8 = 4 high, while the mask
  // keeps the full scene size.
  EXPECT_EQ(stage->GetWork(DofStage::kQuarterC)->GetWidth(), 16);
  EXPECT_EQ(stage->GetWork(DofStage::kEighthA)->GetHeight(), 4);
  // A new scene size recreates every work texture in one frame.
  RenderTexture* old_mask = stage->GetWork(DofStage::kMask);
  // Only the colour texture grows; depth and output stay at 64 x 32. The work textures must follow
  // the colour size, so the eighth width becomes 128 / 8 = 16.
  color = Texture2D(128, 64);
  Run(stage.Get());
  EXPECT_NE(stage->GetWork(DofStage::kMask), old_mask);
  EXPECT_EQ(stage->GetWork(DofStage::kEighthB)->GetWidth(), 16);
}

TEST_F(PostStageRunTest, FinalCopyQueuesOnlyWithAFinalColour) {
  SmartPtr<FinalCopyStage> stage = MakeSmart<FinalCopyStage>();
  // The fixture's Run is not used, so no shared inputs are set and the viewport reaches the stage
  // only through SetInputs.
  stage->SetContext(context_.Get());
  stage->SetRegistry(context_->GetStageRegistry());
  TextureSlot color;
  Viewport viewport;
  viewport.width = 1080;
  viewport.height = 1920;
  stage->SetInputs(&color, &viewport);
  EXPECT_TRUE(RunStageOnce(stage.Get(), context_.Get(), &camera_).empty());
  color = Texture2D(1080, 1920);
  std::vector<RenderObj*> queue = RunStageOnce(stage.Get(), context_.Get(), &camera_);
  ASSERT_EQ(queue.size(), 1u);
  auto* copy = dynamic_cast<CopyTextureRenderObj*>(queue[0]);
  ASSERT_NE(copy, nullptr);
  // These are the numbers FinalCopyRegion gives for 1080 x 1920, now read from the queued draw,
  // which shows that the stage passes its viewport size on.
  EXPECT_EQ(copy->GetRegion()->top, 1920);
  EXPECT_EQ(copy->GetRegion()->bottom, 3840);
  EXPECT_EQ(copy->GetRegion()->right, 1080);
  EXPECT_EQ(copy->GetBlend(), 0);
}

}  // namespace
}  // namespace vitrel
