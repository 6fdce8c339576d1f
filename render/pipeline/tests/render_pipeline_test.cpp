/*
 * Drives a render pipeline through layout, prepare and render with stub stages in place of the
 * built-in ones, and checks what was drawn, which stages ran and which targets share storage.
 * Running stages and custom passes queue tagged objects during layout; the objects write their
 * tags to a log only when the render step draws them, so the log shows both draw order and the
 * frame a draw came from. Prepare stands between the two: it takes up the newest layout and any
 * change to the custom passes. Most tests share one fixture that builds a fresh pipeline per test,
 * while the last ones create pipelines directly to check the real stage graph, target pool sharing
 * and the double release check.
 */
#include "render/pipeline/render_pipeline.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/scene/renderer.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

// A render object that appends its tag to a log when drawn.
class PipelineTagObj : public RenderObj {
 public:
  // The log is borrowed, not owned: it must outlive each queued object, because the write happens
  // at draw time and not at submission.
  PipelineTagObj(std::vector<std::string>* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  // The cast holds as long as the pipeline draws with a RenderParameter. The camera check makes
  // each draw also prove that the frame's camera was passed on.
  void Render(RenderDrawParameter* parameter) override {
    EXPECT_NE(static_cast<RenderParameter*>(parameter)->camera, nullptr);
    log_->push_back(tag_);
  }

 private:
  std::vector<std::string>* log_;
  std::string tag_;
};

// The smart pointer made here is a temporary, so after this call the object lives on to its draw
// only through what the stage queued.
void SubmitTag(PipelineStage* stage, std::vector<std::string>* log, const std::string& tag) {
  stage->SubmitCreated(MakeSmart<PipelineTagObj>(log, tag));
}

// Stub stages: count their runs and, when given a log, queue one object
// tagged with the stage id and the frame number.
struct StubLog {
  // Null keeps the stages silent, so a test sees only the objects it submitted itself.
  std::vector<std::string>* log = nullptr;
  // Read when a stage runs, which is during layout. A tag therefore names the frame that was laid
  // out, however late or often it is drawn.
  int frame = 0;
};

// The counters are public so that a test can fetch a stage from the graph, cast it to this type
// and tell a run from a change of the enabled state.
class StubStage : public PipelineStage {
 public:
  explicit StubStage(StubLog* log) : log_(log) {}
  void Run() override {
    ++runs;
    // Stage 3001 running with frame 2 queues "3001@2".
    if (log_->log != nullptr) SubmitTag(this, log_->log, std::to_string(GetId()) + "@" + std::to_string(log_->frame));
  }
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
  int runs = 0;
  int enables = 0;
  int disables = 0;

 private:
  StubLog* log_;
};

// Overrides RunPass and leaves Run to the base class, so the target handling around the pass still
// takes place. It has no counters; a test that needs them must pick a stage made as StubStage.
class StubTargetStage : public RenderToTargetStage {
 public:
  explicit StubTargetStage(StubLog* log) : log_(log) {}
  void RunPass() override {
    if (log_->log != nullptr) SubmitTag(this, log_->log, std::to_string(GetId()) + "@" + std::to_string(log_->frame));
  }

 private:
  StubLog* log_;
};

class StubPipeline : public RenderPipeline {
 public:
  explicit StubPipeline(Framework* framework) : RenderPipeline(framework, true) {}

  // Shared by pointer with the stages, so one assignment here changes what they all do at the next
  // layout.
  StubLog stub_log;
  // While false, the inputs found by the base class are used and the field below is ignored.
  bool use_inputs = false;
  PipelineFrameInputs inputs;

 protected:
  // Indices 9 to 16 get the render-to-target stub and the rest the plain one. Casts in the tests
  // depend on this split: a stage fetched as StubStage must lie outside that range. The stages
  // point into this pipeline's stub_log and so must not outlive it.
  SmartPtr<PipelineStage> CreateStage(int32_t index, int32_t id) override {
    (void)id;
    if (index >= 9 && index <= 16) return MakeSmart<StubTargetStage>(&stub_log);
    return MakeSmart<StubStage>(&stub_log);
  }
  // The base class runs first even when its result is replaced, because one of its findings is
  // kept.
  void ReadFrameInputs(PipelineFrameInputs* in) override {
    RenderPipeline::ReadFrameInputs(in);
    if (!use_inputs) return;
    // What the lists hold stays the pipeline's own finding.
    const bool depth_normal_renderer = in->depth_normal_renderer;
    *in = inputs;
    // The whole-struct assignment has just overwritten this value, so it is put back. The scene
    // colour test sets its own inputs and still depends on the pipeline noticing a renderer that
    // samples the pre-pass.
    in->depth_normal_renderer = depth_normal_renderer;
  }
};

// A kind-2 custom pass that queues a tagged object in Process.
class TagPass : public CustomPass {
 public:
  TagPass(int32_t order, std::vector<std::string>* log, std::string tag)
      : CustomPass(order), log_(log), tag_(std::move(tag)) {}
  bool Update() override { return false; }
  // Runs during layout and queues on the pass's own stage, so the object is drawn at the place the
  // pass's order gives it. The counter shows whether a layout reached the pass, even when nothing
  // is drawn.
  void Process(void*, void*, void*) override {
    ++processed;
    GetStage()->SubmitCreated(MakeSmart<PipelineTagObj>(log_, tag_));
  }
  int processed = 0;

 private:
  std::vector<std::string>* log_;
  std::string tag_;
};

// Holds the pipeline and camera as raw pointers from new, each with one reference that the fixture
// must give back.
class RenderPipelineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_ = new Camera(0);
    CameraViewport viewport;
    viewport.width = 64;
    viewport.height = 32;
    camera_->SetViewport(viewport);
    pipeline_ = new StubPipeline(&framework_);
    // A separate step after construction: a virtual call made inside the RenderPipeline
    // constructor would not reach the CreateStage override.
    pipeline_->Build();
  }
  // Runs before the members are destroyed, so framework_ still exists while the pipeline that
  // points to it goes away.
  void TearDown() override {
    pipeline_->Release();
    camera_->Release();
  }

  // One frame: layout, prepare, render; returns what was drawn.
  std::vector<std::string> Frame() {
    pipeline_->Layout(camera_);
    return Draw(true);
  }
  // Passing false renders without a prepare, so a newer layout or a newly added pass is not taken
  // up. The log is cleared first and returned as a copy: the result holds this draw's tags alone
  // and later draws leave it unchanged.
  std::vector<std::string> Draw(bool prepare) {
    log_.clear();
    if (prepare) pipeline_->Prepare();
    pipeline_->Render();
    return log_;
  }

  Framework framework_;
  Camera* camera_ = nullptr;
  StubPipeline* pipeline_ = nullptr;
  std::vector<std::string> log_;
};

// The 19 built-in stages in draw order, which is ascending by id. The order in which stages run
// during layout is different: the enabling test expects 1006, 1007 and 1008 to run before 1004 and
// 1005.
const int32_t kPipelineTestStageIds[] = {1001, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 3001, 3002,
                                         3003, 3004, 3005, 3006, 3007, 3008, 3009, 3010, 3011};

// The stub log stays null here, so the drawn tags come only from the objects submitted by hand and
// from the pass. Tag 3003 is expected as well, although the enabling test finds that stage
// disabled in each of its cases: drawing a submitted object does not hang on the stage being
// enabled.
TEST_F(RenderPipelineFixture, StagesDrawInOrderKeyOrderThenCustomPassThenCopyNode) {
  std::vector<std::string> expected;
  // Submitted in reverse, drawn by order key.
  PipelineTagObj* copy_object = new PipelineTagObj(&log_, "copy");
  ASSERT_TRUE(pipeline_->SubmitToStage(kStageTextureCopy, copy_object));
  EXPECT_FALSE(pipeline_->SubmitToStage(4242, copy_object));  // unknown id
  // Giving up the test's reference before the draw shows that the queue holds its own.
  copy_object->Release();
  for (int i = 18; i >= 0; --i) {
    PipelineTagObj* object = new PipelineTagObj(&log_, std::to_string(kPipelineTestStageIds[i]));
    ASSERT_TRUE(pipeline_->SubmitToStage(kPipelineTestStageIds[i], object));
    object->Release();
  }
  for (int32_t id : kPipelineTestStageIds) expected.push_back(std::to_string(id));
  expected.push_back("4001");
  expected.push_back("copy");

  // Order 4001 places the pass after the last built-in stage, 3011, and before the copy node,
  // whose object was submitted first of all and is still expected last.
  TagPass* pass = new TagPass(4001, &log_, "4001");
  ASSERT_TRUE(pipeline_->AddCustomPass(pass));
  pass->SetEnabled(true);
  EXPECT_EQ(Frame(), expected);
  EXPECT_EQ(pass->processed, 1);
  pass->Release();
}

TEST_F(RenderPipelineFixture, AFrameNotAcquiredIsRedrawnAndAnUnacquiredOneIsSkipped) {
  // From here on each stage that runs queues a tag with the current frame number.
  pipeline_->stub_log.log = &log_;
  auto main_only = [](const std::vector<std::string>& drawn) {
    std::vector<std::string> out;
    for (const std::string& tag : drawn) {
      // A search limited to position 0 is a prefix test: "3001@1" is kept and "1003@1" is dropped.
      // One stage is enough to tell which frame was drawn, whichever others are enabled.
      if (tag.rfind("3001@", 0) == 0) out.push_back(tag);
    }
    return out;
  };
  pipeline_->stub_log.frame = 1;
  EXPECT_EQ(main_only(Frame()), std::vector<std::string>{"3001@1"});
  // Without a new layout the same frame is drawn again, with or without a
  // prepare.
  EXPECT_EQ(main_only(Draw(false)), std::vector<std::string>{"3001@1"});
  // Prepare finds no newer layout and must keep the current frame instead of dropping it.
  EXPECT_EQ(main_only(Draw(true)), std::vector<std::string>{"3001@1"});
  // Two layouts before the next prepare: the newer wins.
  pipeline_->stub_log.frame = 2;
  // Frame 2 is laid out but replaced before a prepare. Its tag must not show up beside "3001@3",
  // so its queued objects have to go with it.
  pipeline_->Layout(camera_);
  pipeline_->stub_log.frame = 3;
  pipeline_->Layout(camera_);
  EXPECT_EQ(main_only(Draw(true)), std::vector<std::string>{"3001@3"});
  pipeline_->stub_log.frame = 4;
  EXPECT_EQ(main_only(Frame()), std::vector<std::string>{"3001@4"});
}

TEST_F(RenderPipelineFixture, CustomPassAddedBetweenFramesDrawsFromTheNextPrepare) {
  // Kept apart from log_, which Draw clears, so the pass's draws can be checked by themselves.
  std::vector<std::string> pass_log;
  TagPass* pass = new TagPass(4001, &pass_log, "pass");
  pass->SetEnabled(true);
  // Leaves a finished frame without the pass, which the Draw(false) below then repeats.
  Frame();
  ASSERT_TRUE(pipeline_->AddCustomPass(pass));
  const int32_t id = pass->GetStage()->GetId();
  EXPECT_FALSE(pipeline_->AddCustomPass(pass));  // already in its list
  EXPECT_EQ(pass->GetStage()->GetId(), id);      // and keeps its id
  EXPECT_FALSE(pipeline_->AddCustomPass(nullptr));
  // Not yet laid out, not yet registered: the old frame draws without it.
  pass_log.clear();
  Draw(false);
  EXPECT_TRUE(pass_log.empty());
  pipeline_->Layout(camera_);
  // The layout already runs the pass although its node is not in the registry yet; registration
  // waits for the prepare, which comes before the draw that needs it.
  EXPECT_EQ(pass->processed, 1);
  EXPECT_EQ(pipeline_->GetStageRegistry()->FindNode(pass->GetStage()->GetId()), nullptr);
  Draw(true);
  EXPECT_EQ(pass_log, std::vector<std::string>{"pass"});
  // The repeated add's registration was refused: the node is attached once.
  StageNode* root = pipeline_->GetStageRegistry()->GetFirstRoot();
  int attached = 0;
  // The comparison binds tighter than the addition, so each matching child adds one. A node
  // attached twice would give 2.
  for (size_t i = 0; i < root->GetChildCount(); ++i) attached += root->GetChild(i) == pass->GetStage()->GetNode();
  EXPECT_EQ(attached, 1);
  EXPECT_EQ(pipeline_->GetStageRegistry()->FindNode(id), pass->GetStage()->GetNode());
  EXPECT_GT(pass->GetStage()->GetId(), kCustomPassIdBase);

  // Removed: it stops running at once and leaves the tree at the next
  // prepare.
  ASSERT_TRUE(pipeline_->RemoveCustomPass(pass));
  EXPECT_FALSE(pipeline_->RemoveCustomPass(pass));
  pipeline_->Layout(camera_);
  // Still 1 from the layout before the removal, so the layout just made skipped the pass.
  EXPECT_EQ(pass->processed, 1);
  pass_log.clear();
  Draw(true);
  EXPECT_TRUE(pass_log.empty());
  // The pass and its stage can still be asked after the removal because the test keeps its own
  // reference until the Release below.
  EXPECT_EQ(pipeline_->GetStageRegistry()->FindNode(pass->GetStage()->GetId()), nullptr);
  EXPECT_EQ(pass->GetStage()->GetNode()->GetParent(), nullptr);
  pass->Release();
}

TEST_F(RenderPipelineFixture, KindZeroPassesRunBeforeTheStagesAndDisabledPassesNot) {
  // Records in Update instead of Process, so its effect shows during layout and no draw is needed.
  struct UpdatePass : public CustomPass {
    UpdatePass(int32_t order, std::vector<std::string>* log, std::string tag)
        : CustomPass(order), log(log), tag(std::move(tag)) {
      SetKind(kKindUpdate);
    }
    bool Update() override {
      log->push_back(tag);
      return false;
    }
    void Process(void*, void*, void*) override {}
    std::vector<std::string>* log;
    std::string tag;
  };
  std::vector<std::string> runs;
  UpdatePass* late = new UpdatePass(20, &runs, "late");
  UpdatePass* early = new UpdatePass(10, &runs, "early");
  UpdatePass* off = new UpdatePass(5, &runs, "off");
  // Added as 20, 10, 5, so the expected result cannot come from the order of adding. The pass with
  // order 5 is never enabled; if disabled passes ran, "off" would come first.
  for (UpdatePass* pass : {late, early, off}) ASSERT_TRUE(pipeline_->AddCustomPass(pass));
  late->SetEnabled(true);
  early->SetEnabled(true);
  pipeline_->Layout(camera_);
  EXPECT_EQ(runs, (std::vector<std::string>{"early", "late"}));  // sorted by order value
  for (UpdatePass* pass : {late, early, off}) pass->Release();
}

struct EnableCase {
  const char* name;
  // A plain function pointer, so the setup lambdas cannot capture; all they change comes in
  // through the two arguments.
  void (*setup)(PipelineFrameInputs* in, PipelineSettings* s);
  std::vector<int32_t> enabled;  // built-in stages in run order
  bool post;
};

// One pipeline goes through all the cases, so each case also checks that stages enabled by an
// earlier one are turned off again.
TEST_F(RenderPipelineFixture, EnablingFollowsFeaturesFlagsAndPostEffectSwitches) {
  const EnableCase cases[] = {
      {"nothing", [](PipelineFrameInputs*, PipelineSettings*) {}, {3001}, false},
      {"depth-normal and fog",
       [](PipelineFrameInputs* in, PipelineSettings*) {
         in->features[0] = true;
         in->fog_enabled_value = 1.0f;
       },
       {1003, 1009, 3001},
       false},
      {"fog suppressed",
       [](PipelineFrameInputs* in, PipelineSettings*) {
         in->features[0] = true;
         in->fog_enabled_value = 1.0f;
         // Suppression wins over the enabled value: 1009 drops out, while 1003 stays on through
         // features[0].
         in->fog_suppress = 1;
       },
       {1003, 3001},
       false},
      {"shadows, reflection, occlusion",
       [](PipelineFrameInputs* in, PipelineSettings*) {
         // Index 0 is left out on purpose, and 1003 is expected all the same: it is needed by what
         // features 1 to 6 switch on, and runs ahead of those stages.
         for (int i = 1; i < 7; ++i) in->features[i] = true;
       },
       {1003, 1006, 1007, 1008, 1004, 1005, 3001},
       false},
      {"shadows without their flag",
       [](PipelineFrameInputs* in, PipelineSettings*) {
         in->features[1] = in->features[2] = true;
         // The features alone are not enough. The loop below starts with this flag set, so
         // clearing it is the one thing that keeps the shadow stages off.
         in->frame_flags &= ~kPipelineFlagShadow;
       },
       {3001},
       false},
      {"every post effect",
       [](PipelineFrameInputs* in, PipelineSettings* s) {
         in->list2_non_empty = true;
         in->custom_grading_count = 1;
         // Also sets the raindrop bit that the loop leaves out for the other cases.
         in->frame_flags = 0xFFFFFFFFu;
         s->post_effects.SetColorAdjustment(1);
         s->post_effects.SetSceneBloom(1);
         s->post_effects.SetFxaa(1);
         s->post_effects.SetFsr1(1);
         s->overlay_offscreen_flag = 1;
       },
       {1001, 3001, 3002, 3004, 3005, 3006, 3007, 3008, 3009, 3010, 3011},
       true},
      {"ES 2 disables post stages",
       [](PipelineFrameInputs* in, PipelineSettings* s) {
         // The effect settings are on and yet only 3010 joins the main stage, and that stage alone
         // does not count as post-processing.
         in->render_system_version = 2;
         in->list2_non_empty = true;
         s->post_effects.SetColorAdjustment(1);
         s->post_effects.SetSceneBloom(1);
         s->post_effects.SetFxaa(1);
         s->post_effects.SetFsr1(1);
         s->post_effects.SetHighDynamicRange(true);
       },
       {3001, 3010},
       false},
      {"post effects impossible under the pick limit",
       [](PipelineFrameInputs* in, PipelineSettings* s) {
         in->renderer_feature_switch = 0;
         in->renderer_feature_limit = 340.0f;
         s->post_effects.SetHighDynamicRange(true);
       },
       {3001},
       false},
  };
  for (const EnableCase& c : cases) {
    pipeline_->use_inputs = true;
    pipeline_->inputs = PipelineFrameInputs();
    // Every flag but the raindrop's (which alone would enable a post stage).
    pipeline_->inputs.frame_flags = ~kPipelineFlagRaindrop;
    // The inputs are rebuilt for each case, but the settings live on in the pipeline. A case that
    // sets a further setting needs a matching reset here, or it leaks into the cases after it.
    PipelineSettings& settings = pipeline_->GetSettings();
    settings.post_effects.SetColorAdjustment(0);
    settings.post_effects.SetSceneBloom(0);
    settings.post_effects.SetFxaa(0);
    settings.post_effects.SetFsr1(0);
    settings.post_effects.SetHighDynamicRange(false);
    settings.overlay_offscreen_flag = 0;
    c.setup(&pipeline_->inputs, &pipeline_->GetSettings());
    pipeline_->Layout(camera_);
    std::vector<int32_t> enabled;
    for (PipelineStage* stage : pipeline_->GetGraph()->GetEnabledList()) enabled.push_back(stage->GetId());
    EXPECT_EQ(enabled, c.enabled) << c.name;
    EXPECT_EQ(pipeline_->IsPostProcessing(), c.post) << c.name;
    // Depth of field never runs and its feature bit stays clear.
    EXPECT_FALSE(pipeline_->GetGraph()->FindStage(3003)->IsEnabled()) << c.name;
    EXPECT_EQ(*pipeline_->GetContext()->GetFeatureWord() & kPipelineFeatureDepthOfField, 0u) << c.name;
  }
  // The last case's feature word: nothing of the post chain.
  EXPECT_EQ(*pipeline_->GetContext()->GetFeatureWord() & (kPipelineFeatureBloom | kPipelineFeatureFsr), 0u);
}

TEST_F(RenderPipelineFixture, StageHooksRunOnlyOnTransitions) {
  pipeline_->use_inputs = true;
  // The cast is valid because CreateStage makes stage 1006 a StubStage, not the render-to-target
  // stub.
  auto* shadow = static_cast<StubStage*>(pipeline_->GetGraph()->FindStage(1006));
  pipeline_->inputs.features[1] = pipeline_->inputs.features[2] = true;
  pipeline_->Layout(camera_);
  // The same inputs again: the stage runs a second time, but the enable hook must not be called
  // again.
  pipeline_->Layout(camera_);
  EXPECT_EQ(shadow->enables, 1);
  EXPECT_EQ(shadow->runs, 2);
  EXPECT_NE(*pipeline_->GetContext()->GetFeatureWord() & kPipelineFeatureShadow, 0u);
  // The stage needs both features, so clearing one disables it. The run count then stays at 2.
  pipeline_->inputs.features[2] = false;
  pipeline_->Layout(camera_);
  EXPECT_EQ(shadow->disables, 1);
  EXPECT_EQ(shadow->runs, 2);
  EXPECT_EQ(*pipeline_->GetContext()->GetFeatureWord() & kPipelineFeatureShadow, 0u);
}

TEST_F(RenderPipelineFixture, RenderersSplitIntoTheTwoListsByTheFeatureLimit) {
  PipelineContext* context = pipeline_->GetContext();
  // Depths below 10 go to list 1, and 10 itself already belongs to list 2. The sizes in the table
  // add up over the cases: 5 gives 1 and 0, 10 gives 1 and 1, 12 gives 1 and 2.
  context->Settings().renderer_feature_limit = 10.0f;
  SmartPtr<Renderer> renderer = MakeSmart<Renderer>();
  struct Case {
    float depth;
    size_t list1;
    size_t list2;
  } cases[] = {{5.0f, 1, 0}, {10.0f, 1, 1}, {12.0f, 1, 2}};
  framework_.GetFrameRecord().layout_status.store(kFrameStatusBusy);
  for (const Case& c : cases) {
    LayoutParameter::SetFrameDepthBase(&framework_, c.depth);
    pipeline_->AddRenderer(renderer.Get());
    // Adding stamps the frame's current depth base on the renderer, so a renderer added again
    // carries the latest depth.
    EXPECT_EQ(renderer->GetDepth(), c.depth);
    EXPECT_EQ(context->GetRendererList(1)->Size(), c.list1) << c.depth;
    EXPECT_EQ(context->GetRendererList(2)->Size(), c.list2) << c.depth;
  }
  // The same renderer was added three times and the lists do not merge duplicates. Each entry
  // holds one reference on top of the bias, which stands for the test's own pointer.
  EXPECT_EQ(renderer->GetRefCount(), kRefCountBias + 3);
  pipeline_->Layout(camera_);  // the layout's end empties both lists
  EXPECT_EQ(renderer->GetRefCount(), kRefCountBias);
  LayoutParameter::SetFrameDepthBase(&framework_, 0.0f);
  framework_.GetFrameRecord().layout_status.store(0);
}

// Bloom needs both the setting and a source in the frame; the two mixed cases show that neither is
// enough alone.
TEST_F(RenderPipelineFixture, CustomBloomRunsOnlyForAFrameWithABloomSource) {
  struct Case {
    const char* name;
    bool setting;
    bool source;
    bool bloom;
  } cases[] = {{"a bloom source", true, true, true},
               {"no bloom source", true, false, false},
               {"bloom setting off", false, true, false}};
  for (const Case& c : cases) {
    pipeline_->GetSettings().post_effects.SetCustomBloom(c.setting ? 1 : 0);
    SmartPtr<Renderer> renderer = MakeSmart<Renderer>();
    renderer->SetBloomSource(c.source);
    EXPECT_EQ(renderer->IsBloomSource(), c.source);
    EXPECT_EQ((renderer->GetFlagWord() & kRendererCustomBloom) != 0, c.source);
    pipeline_->AddRenderer(renderer.Get());
    pipeline_->Layout(camera_);
    EXPECT_EQ(pipeline_->GetGraph()->IsCustomBloomPresent(), c.bloom) << c.name;
    // The flag comes off again without touching the other bits.
    renderer->SetFlagWord(renderer->GetFlagWord() | kRendererLit);
    renderer->SetBloomSource(false);
    EXPECT_EQ(renderer->GetFlagWord(), RenderObj::kDefaultFlagWord | kRendererLit);
  }
  // The next frame without the renderer has no bloom source.
  pipeline_->GetSettings().post_effects.SetCustomBloom(1);
  pipeline_->Layout(camera_);
  EXPECT_FALSE(pipeline_->GetGraph()->IsCustomBloomPresent());
}

// The two textures can share one storage only if the pre-pass output is no longer needed once the
// scene colour is written. Each case adds one possible reader and checks whether sharing is given
// up.
TEST_F(RenderPipelineFixture, TheSceneColourTakesTurnsWithThePrePassUnlessTheSceneOrALaterPassSamplesIt) {
  // A frame with the pre-pass and a post stage.
  pipeline_->use_inputs = true;
  pipeline_->inputs = PipelineFrameInputs();
  pipeline_->inputs.frame_flags = ~kPipelineFlagRaindrop;
  pipeline_->inputs.features[0] = true;
  pipeline_->GetSettings().post_effects.SetFxaa(1);
  // The reference stays valid over the layouts, but the textures are fetched again in each case,
  // since a layout may assign them anew.
  PipelineFrameTargets& targets = pipeline_->GetGraph()->GetFrameTargets();
  enum Where { kNowhere, kListOne, kListTwo, kSceneGroup, kKindTwoPass };
  struct Case {
    const char* name;
    Where where;
    bool samples;
    bool pooled;
  };
  // The last row repeats the first, after rows in which sharing was refused, to show that the
  // decision is made per frame and does not stick.
  const Case cases[] = {
      {"nothing drawn", kNowhere, false, true},
      {"a lit renderer that does not sample the pre-pass", kListOne, false, true},
      {"a scene renderer sampling it", kListOne, true, false},
      {"a late renderer sampling it", kListTwo, true, false},
      {"a renderer of a render-object group in the scene sampling it", kSceneGroup, true, false},
      {"a kind-2 pass, which may read the pre-pass output", kKindTwoPass, false, false},
      {"the next frame with nothing drawn", kNowhere, false, true},
  };
  std::vector<std::string> pass_log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<Renderer> renderer = MakeSmart<Renderer>();
    renderer->SetFlagWord(renderer->GetFlagWord() | kRendererLit | (c.samples ? kRendererDepthNormalInputs : 0u));
    TagPass* pass = nullptr;
    switch (c.where) {
      case kNowhere:
        break;
      case kListOne:
        pipeline_->AddRenderer(renderer.Get());
        break;
      case kListTwo: {
        const float limit = pipeline_->GetContext()->Settings().renderer_feature_limit;
        // With the limit at 10 and the depth at 12 the renderer lands in list 2. The list is
        // chosen when the renderer is added, so the old limit can be restored before the layout.
        pipeline_->GetContext()->Settings().renderer_feature_limit = 10.0f;
        framework_.GetFrameRecord().layout_status.store(kFrameStatusBusy);
        LayoutParameter::SetFrameDepthBase(&framework_, 12.0f);
        pipeline_->AddRenderer(renderer.Get());
        LayoutParameter::SetFrameDepthBase(&framework_, 0.0f);
        framework_.GetFrameRecord().layout_status.store(0);
        pipeline_->GetContext()->Settings().renderer_feature_limit = limit;
        ASSERT_EQ(pipeline_->GetContext()->GetRendererList(2)->Size(), 1u);
        break;
      }
      case kSceneGroup: {
        // The renderer is reachable only through the group, so the pipeline has to look inside
        // groups to find it. The local pointer is gone before the layout; the pipeline keeps the
        // group alive.
        SmartPtr<RenderObjGroup> group = MakeSmart<RenderObjGroup>();
        group->Append(renderer.Get());
        pipeline_->AddRenderObject(group.Get());
        break;
      }
      case kKindTwoPass:
        // The renderer is not added in this case. The pass only queues a tag, but its mere
        // presence must prevent sharing, since the pipeline cannot know what a pass reads.
        pass = new TagPass(4001, &pass_log, "pass");
        pass->SetEnabled(true);
        ASSERT_TRUE(pipeline_->AddCustomPass(pass));
        break;
    }
    pipeline_->Layout(camera_);
    // Without post-processing and the pre-pass there would not be two targets to compare, so both
    // are required before the storage is checked.
    ASSERT_TRUE(pipeline_->IsPostProcessing());
    ASSERT_TRUE(pipeline_->GetGraph()->FindStage(kStageDepthNormal)->IsEnabled());
    const RenderTexture* scene = targets.SceneColor()->Get();
    const RenderTexture* pre = targets.DepthNormalTexture()->Get();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(pre, nullptr);
    // Two textures without storage would compare equal; the null check makes that count as not
    // shared.
    EXPECT_EQ(scene->GetStorage() != nullptr && scene->GetStorage() == pre->GetStorage(), c.pooled);
    if (pass != nullptr) {
      // The pass would otherwise stay for the next row, which expects sharing again.
      EXPECT_TRUE(pipeline_->RemoveCustomPass(pass));
      pass->Release();
    }
  }
}

TEST(RenderPipelineTest, TheRenderViewBuildsTheWholeGraph) {
  // Must come before CreatePipeline, which makes the pipeline through the registered factory; the
  // cast below relies on that too.
  RenderPipeline::RegisterFactory();
  Framework fw;
  fw.GetFrameRecord().threading_mode = kThreadingTwoThreads;
  ASSERT_TRUE(fw.Init());
  auto* pipeline = static_cast<RenderPipeline*>(fw.GetRenderView()->CreatePipeline());
  ASSERT_NE(pipeline, nullptr);
  EXPECT_TRUE(pipeline->GetFlag());
  EXPECT_TRUE(pipeline->IsSetUp());
  for (int32_t id : kPipelineTestStageIds) {
    PipelineStage* stage = pipeline->GetGraph()->FindStage(id);
    ASSERT_NE(stage, nullptr) << id;
    EXPECT_EQ(pipeline->GetStageRegistry()->FindNode(id), stage->GetNode()) << id;
    // Node order equals stage id, which is why the fixture's draw order test can expect ascending
    // ids.
    EXPECT_EQ(stage->GetNode()->GetOrder(), static_cast<float>(id));
  }
  EXPECT_EQ(pipeline->GetStageRegistry()->FindNode(kStageTextureCopy)->GetOrder(), kTextureCopyOrder);
  fw.Uninit();
}

// The pipelines of the views of one device (one render system) use one
// target pool from the moment their render system is set until it is
// taken away or they go; another render system's pipeline uses its own.
TEST(RenderPipelineTest, PipelinesUseTheTargetPoolOfTheRenderSystemTheyDrawThrough) {
  // Declared before the pipelines and so destroyed after them: a pipeline still set to a render
  // system at the end of the test can give up its share of the pool.
  testing_support::BareRenderSystem device;
  testing_support::BareRenderSystem other;
  Framework framework;
  SmartPtr<RenderPipeline> first = MakeSmart<RenderPipeline>(&framework, false);
  SmartPtr<RenderPipeline> second = MakeSmart<RenderPipeline>(&framework, false);
  SmartPtr<RenderPipeline> elsewhere = MakeSmart<RenderPipeline>(&framework, false);
  const auto pool = [](const SmartPtr<RenderPipeline>& p) { return p->GetGraph()->GetFrameTargets().GetPool(); };
  EXPECT_EQ(pool(first), nullptr);
  first->SetRenderSystem(&device);
  second->SetRenderSystem(&device);
  elsewhere->SetRenderSystem(&other);
  ASSERT_NE(pool(first), nullptr);
  EXPECT_EQ(pool(second), pool(first));
  EXPECT_NE(pool(elsewhere), pool(first));
  EXPECT_EQ(pool(first)->Users(), 2);
  EXPECT_EQ(pool(first)->GetRenderSystem(), &device);
  // Set again: still one user each.
  first->SetRenderSystem(&device);
  EXPECT_EQ(pool(first)->Users(), 2);
  second->SetRenderSystem(nullptr);
  EXPECT_EQ(pool(second), nullptr);
  EXPECT_EQ(pool(first)->Users(), 1);
  // Moved to the other render system: the pool of the pipelines there.
  first->SetRenderSystem(&other);
  EXPECT_EQ(pool(first), pool(elsewhere));
  EXPECT_EQ(pool(first)->Users(), 2);
  // Drops the only reference, so the pipeline is destroyed, and that alone must give up its share
  // without a SetRenderSystem(nullptr) first.
  elsewhere = nullptr;
  EXPECT_EQ(pool(first)->Users(), 1);
  // The device's pool went with its last user: a new one for a newcomer.
  second->SetRenderSystem(&device);
  EXPECT_EQ(pool(second)->Users(), 1);
  EXPECT_NE(pool(second), pool(first));
}

// A pipeline whose storage outlives it: the second release reads the count
// that the destructor left behind rather than freed memory (which the
// allocator may have overwritten with anything).
class KeptStoragePipeline : public RenderPipeline {
 public:
  KeptStoragePipeline() : RenderPipeline(nullptr, false) {}
  // Release ends in a delete that picks this function through the virtual destructor. The
  // destructor runs, but the static storage is not handed to the heap and its bytes stay readable.
  static void operator delete(void*) {}
};

// The first release drops the only reference and destroys the pipeline; the second must notice
// this from the count and stop. EXPECT_DEATH runs the block in a child process and matches the
// text against its error output, so the test program itself goes on.
TEST(RenderPipelineDeathTest, DoubleReleaseStopsTheProcess) {
  EXPECT_DEATH(
      {
        alignas(KeptStoragePipeline) static unsigned char storage[sizeof(KeptStoragePipeline)];
        RenderPipeline* pipeline = new (storage) KeptStoragePipeline();
        pipeline->Release();
        pipeline->Release();
      },
      "released object");
}

}  // namespace
}  // namespace vitrel
