// Frame targets: which textures and frame buffers exist for a frame's
// settings, how large they are, and how linking chains the enabled
// post-effect stages through the scene colour and the second colour to the
// bound target.
#include "render/pipeline/pipeline_frame_targets.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/base/ref_counted.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

FrameTargetInputs FtInputs() {
  FrameTargetInputs in;
  in.x = 10;
  in.y = 20;
  in.width = 200;
  in.height = 100;
  in.surface_height = 400;
  in.final_stage = kStageFinalCopy;
  return in;
}

// Names of the slots a link points at, for readable tables.
std::string FtName(const PipelineFrameTargets& t, const TextureSlot* slot) {
  if (slot == nullptr) return "bound";
  if (slot == t.SceneColor()) return "scene";
  if (slot == t.SecondColor()) return "second";
  return "other";
}

TEST(PipelineFrameTargetsTest, WithoutPostStagesTheSceneDrawsIntoTheBoundTarget) {
  PipelineFrameTargets t;
  FrameTargetInputs in = FtInputs();
  uint8_t rebuild = 1;
  t.Update(in, &rebuild);
  t.Link(in, nullptr, 0);
  EXPECT_FALSE(*t.SceneColor());
  EXPECT_FALSE(*t.SecondColor());
  EXPECT_FALSE(*t.SceneFrameBuffer());
  EXPECT_FALSE(*t.CustomBloomSource());
  EXPECT_FALSE(*t.PostFrameBuffer());
  EXPECT_EQ(rebuild, 1);  // not used this frame
  const PassTargetDesc& scene = t.SceneTargets();
  EXPECT_EQ(scene.GetFrameBuffer(), nullptr);
  EXPECT_EQ(scene.GetColor(0), nullptr);
  // Scene viewport: camera rectangle, y flipped against the surface height.
  EXPECT_EQ(scene.GetViewport().x, 10);
  EXPECT_EQ(scene.GetViewport().y, 400 - (20 + 100));
  EXPECT_EQ(scene.GetViewport().width, 200);
  EXPECT_FLOAT_EQ(scene.GetClearColor(0).x, 0.95f);
  // Top-left origin keeps y.
  in.top_left_origin = 1;
  t.Update(in, &rebuild);
  EXPECT_EQ(t.ScreenViewport()->y, 20);
  EXPECT_EQ(t.FullViewport()->x, 0);
  EXPECT_EQ(t.FullViewport()->width, 200);
}

// The post chain for a few settings: each stage's input and output, the
// late pass and the final copy. `final` is the final stage found by
// enabling.
TEST(PipelineFrameTargetsTest, LinkingChainsPostStagesThroughThePingPongPair) {
  struct Case {
    const char* name;
    bool composite, raindrop, fxaa, fsr;
    int32_t final_stage;
    bool overlay_offscreen, late_nonempty;
    // "stage:input>output" for each linked post stage, then late and copy.
    std::vector<std::string> chain;
    bool second_exists;
    // Depth of field draws before the composite (its order key), so the
    // chain takes it first.
    bool depth_of_field = false;
  };
  const Case cases[] = {
      {"one stage is final",
       false,
       false,
       true,
       false,
       kStageFxaa,
       false,
       false,
       {"3007:scene>bound", "3010:bound>bound", "3011:bound>bound"},
       false},
      {"two stages",
       true,
       false,
       true,
       false,
       kStageFxaa,
       false,
       false,
       {"3005:scene>second", "3007:second>bound", "3010:bound>bound", "3011:bound>bound"},
       true},
      {"three stages",
       true,
       true,
       true,
       false,
       kStageFxaa,
       false,
       false,
       {"3005:scene>second", "3006:second>scene", "3007:scene>bound", "3010:bound>bound", "3011:bound>bound"},
       true},
      {"fsr pair",
       false,
       false,
       true,
       true,
       kStageSharpen,
       false,
       false,
       {"3007:scene>second", "3008:second>scene", "3009:scene>bound", "3010:bound>bound", "3011:bound>bound"},
       true},
      {"overlay offscreen",
       true,
       false,
       false,
       false,
       kStageFinalCopy,
       true,
       true,
       {"3005:scene>second", "3010:second>second", "3011:second>bound"},
       true},
      {"overlay offscreen, one stage",
       false,
       false,
       true,
       false,
       kStageFinalCopy,
       true,
       true,
       {"3007:scene>second", "3010:second>second", "3011:second>bound"},
       true},
      {"depth of field before the composite",
       true,
       false,
       true,
       false,
       kStageFxaa,
       false,
       false,
       {"3003:scene>second", "3005:second>scene", "3007:scene>bound", "3010:bound>bound", "3011:bound>bound"},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineFrameTargets t;
    FrameTargetInputs in = FtInputs();
    in.post_stage = true;
    in.composite = c.composite;
    in.depth_of_field = c.depth_of_field;
    in.raindrop = c.raindrop;
    in.fxaa = c.fxaa;
    in.upscale = c.fsr;
    in.sharpen = c.fsr;
    in.final_stage = c.final_stage;
    in.overlay_offscreen = c.overlay_offscreen ? 1 : 0;
    in.late_list_nonempty = c.late_nonempty;
    t.Update(in, nullptr);
    t.Link(in, nullptr, 0);
    std::vector<std::string> chain;
    for (const StageLink& link : t.GetLinks()) {
      if (link.stage_id < kStageColorGrading) continue;
      chain.push_back(std::to_string(link.stage_id) + ":" + FtName(t, link.input) + ">" + FtName(t, link.output));
    }
    EXPECT_EQ(chain, c.chain);
    EXPECT_EQ(static_cast<bool>(*t.SecondColor()), c.second_exists);
    ASSERT_TRUE(*t.SceneColor());
    EXPECT_EQ(t.SceneTargets().GetColor(0), t.SceneColor()->Get());
    EXPECT_EQ(t.SceneTargets().GetFrameBuffer(), t.SceneFrameBuffer()->Get());
  }
}

TEST(PipelineFrameTargetsTest, TargetPassesEndTheChainAndReadTheRunningValue) {
  PipelineFrameTargets t;
  FrameTargetInputs in = FtInputs();
  in.target_pass_count = 2;
  const CustomPassLinkInput passes[3] = {{5001, true}, {5002, false}, {5003, true}};
  t.Update(in, nullptr);
  t.Link(in, passes, 3);
  ASSERT_NE(t.FindLink(5001), nullptr);
  // No post stage: the scene drew into the scene colour, which the first
  // target pass reads (the bound target holds nothing of this frame).
  EXPECT_EQ(FtName(t, t.FindLink(5001)->input), "scene");
  EXPECT_EQ(FtName(t, t.FindLink(5001)->output), "second");
  EXPECT_EQ(FtName(t, t.FindLink(5002)->input), "second");
  EXPECT_EQ(t.FindLink(5002)->output, nullptr);
  EXPECT_EQ(FtName(t, t.FindLink(5003)->input), "second");
  EXPECT_EQ(t.FindLink(5003)->output, nullptr);  // the last target pass is final
  EXPECT_TRUE(*t.SceneFrameBuffer());
  EXPECT_TRUE(*t.PostFrameBuffer());
}

TEST(PipelineFrameTargetsTest, TexturesAreSizedByScaleAndKeptUntilTheyChange) {
  PipelineFrameTargets t;
  FrameTargetInputs in = FtInputs();
  in.depth_normal = true;
  in.frame_flags = kFrameFlagDepthNormal | kFrameFlagDepthNormal2;
  in.occlusion = true;
  in.occlusion_scale = 0.5f;
  in.fog = true;
  in.render_scale = 0.75f;
  in.post_stage = true;
  in.hdr = true;
  t.Update(in, nullptr);
  ASSERT_TRUE(*t.DepthNormalTexture());
  EXPECT_EQ(t.DepthNormalTexture()->Get()->GetWidth(), 150);  // 200 x 0.75
  EXPECT_EQ(t.DepthNormalTexture()->Get()->GetHeight(), 75);
  ASSERT_TRUE(*t.DepthNormalTexture2());
  EXPECT_EQ(t.DepthNormalTexture2()->Get()->GetFormat(), kGraphicsFormatRGB8);
  ASSERT_TRUE(*t.OcclusionTexture());
  EXPECT_EQ(t.OcclusionTexture()->Get()->GetWidth(), 100);
  EXPECT_EQ(t.OcclusionTexture()->Get()->GetFormat(), kGraphicsFormatR8);
  ASSERT_TRUE(*t.FogTexture());
  EXPECT_EQ(t.FogTexture()->Get()->GetWidth(), 150);
  ASSERT_TRUE(*t.DepthNormalFrameBuffer());
  EXPECT_EQ(t.DepthNormalFrameBuffer()->Get()->GetDepthStencilMode(), 0x202);
  EXPECT_EQ(t.DepthNormalTargets().GetViewport().width, 150);
  ASSERT_TRUE(*t.SceneColor());
  EXPECT_EQ(t.SceneColor()->Get()->GetFormat(), kGraphicsFormatRGBA16F);
  EXPECT_EQ(t.SceneColor()->Get()->GetWidth(), 200);  // the scene colour is never scaled

  // Unchanged settings keep every object.
  RenderTexture* depth_normal = t.DepthNormalTexture()->Get();
  RenderTexture* scene = t.SceneColor()->Get();
  RenderFrameBuffer* scene_fb = t.SceneFrameBuffer()->Get();
  t.Update(in, nullptr);
  EXPECT_EQ(t.DepthNormalTexture()->Get(), depth_normal);
  EXPECT_EQ(t.SceneColor()->Get(), scene);
  EXPECT_EQ(t.SceneFrameBuffer()->Get(), scene_fb);

  // The rebuild flag recreates the scene frame buffer once and is cleared.
  uint8_t rebuild = 1;
  t.Update(in, &rebuild);
  EXPECT_NE(t.SceneFrameBuffer()->Get(), scene_fb);
  EXPECT_EQ(rebuild, 0);

  // FSR upscaling present: the internal size is camera x factor x scale.
  in.upscale = true;
  in.upscale_render_scale = 0.5f;
  t.Update(in, nullptr);
  ASSERT_TRUE(t.UpscaleFactor()->has_value());
  EXPECT_EQ(t.InternalViewportAtOrigin()->width, 75);  // 200 x 0.5 = 100, x 0.75
  EXPECT_NE(t.DepthNormalTexture()->Get(), depth_normal);
  in.upscale = false;
  t.Update(in, nullptr);
  EXPECT_FALSE(t.UpscaleFactor()->has_value());

  // Turning the pre-pass off releases what depends on it.
  in.depth_normal = false;
  t.Update(in, nullptr);
  EXPECT_FALSE(*t.DepthNormalTexture());
  EXPECT_FALSE(*t.OcclusionTexture());
  EXPECT_FALSE(*t.FogTexture());
  EXPECT_FALSE(*t.DepthNormalFrameBuffer());
}

TEST(PipelineFrameTargetsTest, TheSecondPrePassTargetIsHeldOnlyWhileSomethingReadsIt) {
  struct Case {
    const char* name;
    bool occlusion, read_in_scene;
    int32_t target_passes;
    bool held;
  };
  const Case cases[] = {
      {"nothing samples it", false, false, 0, false},
      {"the occlusion stage", true, false, 0, true},
      {"a scene renderer asking for the pre-pass inputs", false, true, 0, true},
      {"a target pass, which may reach the pre-pass", false, false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineFrameTargets t;
    FrameTargetInputs in = FtInputs();
    in.depth_normal = true;
    in.frame_flags = kFrameFlagDepthNormal | kFrameFlagDepthNormal2;
    in.post_stage = true;
    in.occlusion = c.occlusion;
    in.depth_normal_read_in_scene = c.read_in_scene;
    in.target_pass_count = c.target_passes;
    t.Update(in, nullptr);
    ASSERT_TRUE(*t.DepthNormalTexture());
    EXPECT_EQ(static_cast<bool>(*t.DepthNormalTexture2()), c.held);
    // The pre-pass target set names it exactly when it is held.
    EXPECT_EQ(t.DepthNormalTargets().GetColor(1) != nullptr, c.held);
    EXPECT_EQ(static_cast<bool>(*t.OcclusionTexture()), c.occlusion);
    // Without the flag no reader brings it back.
    in.frame_flags = kFrameFlagDepthNormal;
    t.Update(in, nullptr);
    EXPECT_FALSE(*t.DepthNormalTexture2());
  }
}

// The scene's depth is always kept: the pipeline hands it to the view's
// target after its stages.
TEST(PipelineFrameTargetsTest, SceneMasksAndBloomSlotsFollowTheOverlaySettings) {
  struct Case {
    uint8_t offscreen, clear;
    bool late;
    int32_t mask;
  };
  const Case cases[] = {{0, 0, true, 3}, {1, 0, false, 3}, {1, 0, true, 7}, {1, 1, true, 99}};
  for (const Case& c : cases) {
    PipelineFrameTargets t;
    FrameTargetInputs in = FtInputs();
    in.target_pass_count = 1;
    in.overlay_offscreen = c.offscreen;
    in.overlay_clear = c.clear;
    in.late_list_nonempty = c.late;
    t.Update(in, nullptr);
    ASSERT_TRUE(*t.SceneFrameBuffer());
    EXPECT_EQ(t.SceneFrameBuffer()->Get()->GetKeepStoreMask(), c.mask);
  }
  // The bloom source slot is left out when the renderer-feature switch is
  // off; present with custom bloom otherwise.
  PipelineFrameTargets t;
  FrameTargetInputs in = FtInputs();
  in.post_stage = true;
  in.custom_bloom = true;
  t.Update(in, nullptr);
  EXPECT_EQ(t.SceneTargets().GetColor(1), t.CustomBloomSource()->Get());
  EXPECT_NE(t.SceneTargets().GetColor(1), nullptr);
  in.renderer_feature_switch = 0;
  t.Update(in, nullptr);
  EXPECT_EQ(*t.BloomSkip(), 1);
  EXPECT_EQ(t.SceneTargets().colors[1], nullptr);
}

TEST(PipelineFrameTargetsTest, PrePassAndScenePassShareOneDepthStencilWhereTheyCan) {
  struct Case {
    const char* name;
    bool depth_normal;
    bool post_stage;
    uint8_t multisample;
    float render_scale;
    bool shared;
  };
  const Case cases[] = {
      {"pre-pass and post chain, single-sampled, one size", true, true, 0, 1.0f, true},
      {"multisampled scene: its depth lives in the multisample storage", true, true, 4, 1.0f, false},
      {"pre-pass drawn smaller than the scene", true, true, 0, 0.75f, false},
      {"no pre-pass", false, true, 0, 1.0f, false},
      {"scene drawn into the bound target", true, false, 0, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineFrameTargets t;
    FrameTargetInputs in = FtInputs();
    in.depth_normal = c.depth_normal;
    in.frame_flags = kFrameFlagDepthNormal;
    in.post_stage = c.post_stage;
    in.multisample = c.multisample;
    in.render_scale = c.render_scale;
    t.Update(in, nullptr);
    RenderTexture* shared = t.SharedDepthStencil()->Get();
    EXPECT_EQ(shared != nullptr, c.shared);
    const int32_t slots[2] = {static_cast<int32_t>(kAttachDepth), static_cast<int32_t>(kAttachStencil)};
    for (int32_t slot : slots) {
      EXPECT_EQ(t.DepthNormalTargets().GetColor(slot), shared);
      EXPECT_EQ(t.SceneTargets().GetColor(slot), shared);
      // The late pass draws with what the scene frame buffer holds.
      EXPECT_EQ(t.LatePassTargets().GetColor(slot), nullptr);
    }
    if (shared == nullptr) continue;
    EXPECT_EQ(shared->GetFormat(), kGraphicsFormatDepth24Stencil8);
    EXPECT_EQ(shared->GetWidth(), 200);
    EXPECT_EQ(shared->GetHeight(), 100);
    // Kept while the size stands, remade at a new one, dropped when the
    // scene goes multisampled.
    t.Update(in, nullptr);
    EXPECT_EQ(t.SharedDepthStencil()->Get(), shared);
    in.width = 120;
    t.Update(in, nullptr);
    ASSERT_TRUE(*t.SharedDepthStencil());
    EXPECT_EQ(t.SharedDepthStencil()->Get()->GetWidth(), 120);
    in.multisample = 4;
    t.Update(in, nullptr);
    EXPECT_FALSE(*t.SharedDepthStencil());
    EXPECT_EQ(t.SceneTargets().GetColor(kAttachDepth), nullptr);
    // The scene frame buffer is made again multisampled, with the samples
    // a pixel asked for.
    ASSERT_TRUE(*t.SceneFrameBuffer());
    EXPECT_TRUE((*t.SceneFrameBuffer())->IsMultisample());
    EXPECT_EQ((*t.SceneFrameBuffer())->GetSamples(), 4);
  }
}

// Whether the scene colour and the pre-pass texture of the last Update take
// turns on one storage.
bool FtPooled(const PipelineFrameTargets& t) {
  const RenderTexture* scene = t.SceneColor()->Get();
  const RenderTexture* pre = t.DepthNormalTexture()->Get();
  return scene != nullptr && pre != nullptr && scene->GetStorage() != nullptr &&
         scene->GetStorage() == pre->GetStorage();
}

TEST(PipelineFrameTargetsTest, TheSceneColourTakesTurnsWithThePrePassTextureOnlyWhereNothingReadsBoth) {
  struct Case {
    const char* name;
    void (*setup)(FrameTargetInputs*);
    bool pooled;
  };
  const Case cases[] = {
      {"pre-pass read before the scene, post chain after it", [](FrameTargetInputs*) {}, true},
      {"occlusion, fog and reflection all read the pre-pass before the scene",
       [](FrameTargetInputs* in) {
         in->frame_flags |= kFrameFlagDepthNormal2;
         in->occlusion = in->occlusion_blur = in->fog = in->reflection = true;
       },
       true},
      {"a scene renderer samples the pre-pass", [](FrameTargetInputs* in) { in->depth_normal_read_in_scene = true; },
       false},
      {"depth of field reads it after the scene", [](FrameTargetInputs* in) { in->depth_of_field = true; }, false},
      {"a target pass may read it after the scene", [](FrameTargetInputs* in) { in->target_pass_count = 1; }, false},
      {"hdr scene colour: another format", [](FrameTargetInputs* in) { in->hdr = true; }, false},
      {"raindrop mip levels on the scene colour",
       [](FrameTargetInputs* in) {
         in->raindrop = true;
         in->raindrop_p2 = 1.0f;
       },
       false},
      {"pre-pass drawn smaller than the scene", [](FrameTargetInputs* in) { in->render_scale = 0.5f; }, false},
      {"no post stage: no scene colour", [](FrameTargetInputs* in) { in->post_stage = false; }, false},
      {"pre-pass off", [](FrameTargetInputs* in) { in->depth_normal = false; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineFrameTargets t;
    FrameTargetInputs in = FtInputs();
    in.depth_normal = true;
    in.frame_flags = kFrameFlagDepthNormal;
    in.post_stage = true;
    c.setup(&in);
    t.Update(in, nullptr);
    t.Link(in, nullptr, 0);
    EXPECT_EQ(FtPooled(t), c.pooled);
    // Neither keeps storage of the other's when they do not take turns.
    if (!c.pooled && *t.SceneColor()) EXPECT_EQ(t.SceneColor()->Get()->GetStorage(), nullptr);
    if (!c.pooled && *t.DepthNormalTexture()) EXPECT_EQ(t.DepthNormalTexture()->Get()->GetStorage(), nullptr);
    if (!c.pooled) continue;
    // Each keeps the sampler it is read with, and the scene pass and the
    // post chain still name the scene colour.
    EXPECT_NE(t.SceneColor()->Get()->GetSampler().filter, t.DepthNormalTexture()->Get()->GetSampler().filter);
    EXPECT_EQ(t.SceneTargets().GetColor(0), t.SceneColor()->Get());
    EXPECT_EQ(t.DepthNormalTargets().GetColor(0), t.DepthNormalTexture()->Get());
    EXPECT_EQ(t.SceneColor()->Get()->GetFormat(), kGraphicsFormatRGBA8);
    EXPECT_EQ(t.SceneColor()->Get()->GetWidth(), 200);
  }
}

TEST(PipelineFrameTargetsTest, ThePairStopsAndResumesTakingTurnsWithItsReaders) {
  PipelineFrameTargets t;
  FrameTargetInputs in = FtInputs();
  in.depth_normal = true;
  in.frame_flags = kFrameFlagDepthNormal;
  in.post_stage = true;
  t.Update(in, nullptr);
  ASSERT_TRUE(FtPooled(t));
  RenderTexture* scene = t.SceneColor()->Get();
  RenderTextureStorage* storage = scene->GetStorage();
  // Unchanged frames keep the pair and its storage.
  t.Update(in, nullptr);
  EXPECT_EQ(t.SceneColor()->Get(), scene);
  EXPECT_EQ(t.DepthNormalTexture()->Get()->GetStorage(), storage);
  // A frame whose scene reads the pre-pass gives both storage of their own.
  in.depth_normal_read_in_scene = true;
  t.Update(in, nullptr);
  EXPECT_FALSE(FtPooled(t));
  EXPECT_EQ(t.SceneColor()->Get()->GetStorage(), nullptr);
  EXPECT_EQ(t.DepthNormalTexture()->Get()->GetStorage(), nullptr);
  in.depth_normal_read_in_scene = false;
  t.Update(in, nullptr);
  EXPECT_TRUE(FtPooled(t));
  // A new size makes a new storage for both.
  storage = t.SceneColor()->Get()->GetStorage();
  in.width = 120;
  t.Update(in, nullptr);
  ASSERT_TRUE(FtPooled(t));
  EXPECT_NE(t.SceneColor()->Get()->GetStorage(), storage);
  EXPECT_EQ(t.SceneColor()->Get()->GetWidth(), 120);
  EXPECT_EQ(t.DepthNormalTexture()->Get()->GetWidth(), 120);
}

// A frame with every per-frame target the device pool serves: the pre-pass
// with its second target, occlusion, fog and a post stage (the scene colour
// taking turns with the pre-pass colour), single-sampled.
FrameTargetInputs FtPooledFrame(int16_t width, int16_t height) {
  FrameTargetInputs in = FtInputs();
  in.width = width;
  in.height = height;
  in.depth_normal = true;
  in.frame_flags = kFrameFlagDepthNormal | kFrameFlagDepthNormal2;
  in.occlusion = in.occlusion_blur = in.fog = true;
  // An RGBA8 occlusion result of the pre-pass colour's size and format.
  in.occlusion_algorithm = 1;
  in.post_stage = true;
  return in;
}

// The textures of the pooled targets, in a fixed order.
std::vector<const RenderTexture*> FtPoolTextures(const PipelineFrameTargets& t) {
  return {t.DepthNormalTexture()->Get(), t.DepthNormalTexture2()->Get(), t.OcclusionTexture()->Get(),
          t.FogTexture()->Get(), t.SharedDepthStencil()->Get()};
}

TEST(PipelineFrameTargetsTest, PipelinesOfOneRenderSystemTakeTurnsOnOneSetOfTargets) {
  testing_support::BareRenderSystem device;
  testing_support::BareRenderSystem other_device;
  const FrameTargetInputs in = FtPooledFrame(200, 100);
  PipelineFrameTargets first;
  first.UsePoolOf(&device);
  first.Update(in, nullptr);
  ASSERT_NE(first.GetPool(), nullptr);
  // Alone on its render system a pipeline keeps storage of its own (the
  // pre-pass colour its own pair's with the scene colour).
  for (const RenderTexture* texture : FtPoolTextures(first)) ASSERT_NE(texture, nullptr);
  for (size_t i = 1; i < FtPoolTextures(first).size(); ++i) EXPECT_EQ(FtPoolTextures(first)[i]->GetStorage(), nullptr);
  EXPECT_TRUE(FtPooled(first));
  EXPECT_EQ(first.GetPool()->HeldCount(), 0u);
  {
    PipelineFrameTargets second;
    PipelineFrameTargets elsewhere;
    second.UsePoolOf(&device);
    elsewhere.UsePoolOf(&other_device);
    EXPECT_EQ(second.GetPool(), first.GetPool());
    EXPECT_NE(elsewhere.GetPool(), first.GetPool());
    first.Update(in, nullptr);
    second.Update(in, nullptr);
    elsewhere.Update(in, nullptr);
    const std::vector<const RenderTexture*> a = FtPoolTextures(first);
    const std::vector<const RenderTexture*> b = FtPoolTextures(second);
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(a[i]->GetStorage(), nullptr);
      EXPECT_EQ(a[i]->GetStorage(), b[i]->GetStorage()) << "one storage for the two pipelines";
      EXPECT_NE(a[i], b[i]) << "each with texture objects of its own";
      EXPECT_EQ(a[i]->GetSampler().filter, b[i]->GetSampler().filter);
      for (size_t j = 0; j < i; ++j) EXPECT_NE(a[i]->GetStorage(), a[j]->GetStorage()) << "roles never share";
      // Another render system's pipeline, alone there, keeps its own.
      const RenderTextureStorage* own = FtPoolTextures(elsewhere)[i]->GetStorage();
      if (i == 0) {
        EXPECT_NE(own, a[0]->GetStorage());
      } else {
        EXPECT_EQ(own, nullptr);
      }
    }
    EXPECT_EQ(first.SceneColor()->Get()->GetStorage(), a[0]->GetStorage()) << "the pair stays a pair";
    EXPECT_EQ(second.SceneColor()->Get()->GetStorage(), a[0]->GetStorage());
    EXPECT_EQ(a[4]->GetFormat(), kGraphicsFormatDepth24Stencil8);
    EXPECT_EQ(first.GetPool()->HeldCount(), 5u);

    // A steady frame takes nothing new.
    first.Update(in, nullptr);
    EXPECT_EQ(FtPoolTextures(first), a);

    // A pipeline of another size has storage of that size; the targets it
    // no longer makes let go of theirs.
    FrameTargetInputs small = FtPooledFrame(100, 50);
    small.fog = false;
    second.Update(small, nullptr);
    EXPECT_NE(second.DepthNormalTexture()->Get()->GetStorage(), a[0]->GetStorage());
    EXPECT_EQ(second.DepthNormalTexture()->Get()->GetWidth(), 100);
    EXPECT_EQ(second.FogTexture()->Get(), nullptr);
    EXPECT_EQ(first.GetPool()->HeldCount(), 9u) << "five of the first, four of the smaller one";
  }
  // The others left: the pipeline alone again keeps storage of its own,
  // and the pool holds nothing any pipeline uses.
  first.Update(in, nullptr);
  for (size_t i = 1; i < FtPoolTextures(first).size(); ++i) EXPECT_EQ(FtPoolTextures(first)[i]->GetStorage(), nullptr);
  EXPECT_TRUE(FtPooled(first));
  EXPECT_EQ(first.GetPool()->Users(), 1);
  EXPECT_EQ(first.GetPool()->HeldCount(), 0u);
  first.UsePoolOf(nullptr);
  EXPECT_EQ(first.GetPool(), nullptr);
}

// The post chain's second colour (the composite's output that the
// anti-aliasing reads) lives within the frame too: pipelines of one render
// system take turns on one storage of it; a mip-mapped one (the raindrop's
// blur reads its levels) stays the pipeline's own.
TEST(PipelineFrameTargetsTest, PipelinesOfOneRenderSystemTakeTurnsOnTheSecondColour) {
  testing_support::BareRenderSystem device;
  FrameTargetInputs in = FtInputs();
  in.post_stage = in.composite = in.fxaa = true;
  in.final_stage = kStageFxaa;
  auto frame = [](PipelineFrameTargets* t, const FrameTargetInputs& inputs) {
    t->Update(inputs, nullptr);
    t->Link(inputs, nullptr, 0);
  };
  PipelineFrameTargets first;
  first.UsePoolOf(&device);
  frame(&first, in);
  ASSERT_NE(first.SecondColor()->Get(), nullptr);
  EXPECT_EQ(FtName(first, first.FindLink(kStageComposite)->output), "second");
  EXPECT_EQ(first.SecondColor()->Get()->GetStorage(), nullptr) << "alone on its render system: its own";
  {
    PipelineFrameTargets second;
    second.UsePoolOf(&device);
    frame(&first, in);
    frame(&second, in);
    const RenderTexture* a = first.SecondColor()->Get();
    const RenderTexture* b = second.SecondColor()->Get();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->GetStorage(), nullptr);
    EXPECT_EQ(a->GetStorage(), b->GetStorage());
    EXPECT_NE(a, b);
    EXPECT_NE(a->GetStorage(), first.SceneColor()->Get()->GetStorage()) << "never the scene colour's";
    EXPECT_EQ(a->GetWidth(), 200);
    // A steady frame keeps it; a chain without a second stage lets it go.
    frame(&first, in);
    EXPECT_EQ(first.SecondColor()->Get(), a);
    FrameTargetInputs single = in;
    single.composite = false;
    frame(&second, single);
    EXPECT_EQ(second.SecondColor()->Get(), nullptr);
    const size_t held = first.GetPool()->HeldCount();
    // Mip levels: the pipeline's own texture, with its levels.
    FrameTargetInputs rain = in;
    rain.raindrop = true;
    rain.raindrop_p2 = 1.0f;
    frame(&first, rain);
    ASSERT_NE(first.SecondColor()->Get(), nullptr);
    EXPECT_EQ(first.SecondColor()->Get()->GetStorage(), nullptr);
    EXPECT_TRUE(first.SecondColor()->Get()->HasMips());
    EXPECT_LT(first.GetPool()->HeldCount(), held);
  }
  // Alone again: back on storage of its own.
  frame(&first, in);
  ASSERT_NE(first.SecondColor()->Get(), nullptr);
  EXPECT_EQ(first.SecondColor()->Get()->GetStorage(), nullptr);
  EXPECT_FALSE(first.SecondColor()->Get()->HasMips());
  EXPECT_EQ(first.GetPool()->HeldCount(), 0u);
}

// The shadow atlas and the screen-space shadow are drawn anew each frame
// before the scene reads them: while a pipeline's targets are on a pool,
// the stages get the pool's storage of their role, one for the pipelines
// drawing through it, kept until the description changes; alone on a
// render system, none (the stages keep textures of their own).
TEST(PipelineFrameTargetsTest, StageTargetsTakeThePoolsStorageOnlyWhileTheFrameIsOnThePool) {
  testing_support::BareRenderSystem device;
  const FrameTargetInputs in = FtPooledFrame(200, 100);
  struct Role {
    FrameTargetRole role;
    uint32_t format;
    int32_t w;
    int32_t h;
    uint32_t usage;
  };
  const Role roles[] = {
      {kFrameTargetShadowAtlas, kGraphicsFormatDepth24Stencil8, 256, 256, kRenderTextureUsageDepth},
      {kFrameTargetScreenShadow, kGraphicsFormatR8, 200, 100, kRenderTextureUsageColor},
  };
  PipelineFrameTargets first;
  first.UsePoolOf(&device);
  first.Update(in, nullptr);
  for (const Role& r : roles) EXPECT_EQ(first.StageStorage(r.role, r.format, r.w, r.h, r.usage), nullptr) << r.role;
  // Only the stage roles are handed out this way.
  EXPECT_EQ(first.StageStorage(kFrameTargetFog, kGraphicsFormatR8, 200, 100, kRenderTextureUsageColor), nullptr);
  {
    PipelineFrameTargets second;
    second.UsePoolOf(&device);
    first.Update(in, nullptr);
    second.Update(in, nullptr);
    const size_t held = first.GetPool()->HeldCount();
    const RenderTextureStorage* taken[2] = {};
    for (size_t i = 0; i < 2; ++i) {
      const Role& r = roles[i];
      SCOPED_TRACE(r.role);
      RenderTextureStorage* a = first.StageStorage(r.role, r.format, r.w, r.h, r.usage);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(second.StageStorage(r.role, r.format, r.w, r.h, r.usage), a) << "one storage for the two";
      EXPECT_EQ(first.StageStorage(r.role, r.format, r.w, r.h, r.usage), a) << "a steady frame takes nothing new";
      EXPECT_EQ(a->GetDesc().width, r.w);
      EXPECT_EQ(a->GetDesc().height, r.h);
      EXPECT_EQ(a->GetDesc().format, r.format);
      taken[i] = a;
    }
    EXPECT_NE(taken[0], taken[1]);
    EXPECT_EQ(first.GetPool()->HeldCount(), held + 2);
    // Another size is other storage; the old one goes once no one holds it.
    RenderTextureStorage* bigger = second.StageStorage(kFrameTargetShadowAtlas, kGraphicsFormatDepth24Stencil8, 512,
                                                       512, kRenderTextureUsageDepth);
    ASSERT_NE(bigger, nullptr);
    EXPECT_NE(bigger, taken[0]);
    EXPECT_EQ(bigger->GetDesc().width, 512);
    // A stage that draws nothing lets go of its storage with a size of 0.
    const size_t before_release = first.GetPool()->HeldCount();
    EXPECT_EQ(
        second.StageStorage(kFrameTargetShadowAtlas, kGraphicsFormatDepth24Stencil8, 0, 0, kRenderTextureUsageDepth),
        nullptr);
    EXPECT_EQ(first.GetPool()->HeldCount(), before_release - 1);
  }
  // Alone again: the frame is off the pool and the stage storages let go.
  first.Update(in, nullptr);
  EXPECT_EQ(
      first.StageStorage(kFrameTargetShadowAtlas, kGraphicsFormatDepth24Stencil8, 256, 256, kRenderTextureUsageDepth),
      nullptr);
  EXPECT_EQ(first.GetPool()->HeldCount(), 0u);
  first.UsePoolOf(nullptr);
}

}  // namespace
}  // namespace vitrel
