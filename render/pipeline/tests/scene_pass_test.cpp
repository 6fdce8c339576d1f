// The main and late scene passes on a real OpenGL ES 3 context: what they
// queue for the frame targets of a few settings, and that a renderer of
// renderer list 1 drawn by stage 3001 lands in the screen or in the scene
// colour texture.
#include "render/pipeline/scene_pass.h"

#include <GLES3/gl3.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "gtest/gtest.h"
#include "render/framework/framework.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/shading/builtin_technique_library.h"

namespace vitrel {
namespace {

constexpr int kSpSize = 16;

std::vector<int> SpReadPixel(int x, int y) {
  unsigned char rgba[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

const std::vector<int> kSpGreen{0, 255, 0, 255};
const std::vector<int> kSpRed{255, 0, 0, 255};
const std::vector<int> kSpBlue{0, 0, 255, 255};

// Short names of the queued objects, in queue order.
std::string SpKind(RenderObj* object) {
  if (dynamic_cast<BeginTargetRenderObj*>(object)) return "begin";
  if (dynamic_cast<EndTargetRenderObj*>(object)) return "end";
  if (dynamic_cast<ViewportRenderObj*>(object)) return "viewport";
  if (dynamic_cast<ClearRenderObj*>(object)) return "clear";
  if (dynamic_cast<CopyTextureRenderObj*>(object)) return "copy";
  if (dynamic_cast<PassStateRenderObj*>(object)) return "state";
  if (dynamic_cast<Renderer*>(object)) return "renderer";
  return "other";
}

class ScenePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = kSpSize;
    options.height = kSpSize;
    ASSERT_TRUE(egl_.Init(options));
    ASSERT_EQ(egl_.es_major_version(), 3);
    rs_ = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES3));
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    rs_->GetRenderManager()->AddTechniqueLibrary(
        SmartPtr<BuiltinTechniqueLibrary>::Adopt(new BuiltinTechniqueLibrary()).Get());
    parameter_.render_system = rs_.Get();
    context_ = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    main_ = MakeSmart<MainScenePass>();
    late_ = MakeSmart<LateScenePass>();
    for (PipelineStage* stage : {static_cast<PipelineStage*>(main_.Get()), static_cast<PipelineStage*>(late_.Get())}) {
      stage->SetContext(context_.Get());
      stage->SetRegistry(context_->GetStageRegistry());
    }
    record_ = MakeSmart<PassRecord>();
    in_.width = kSpSize;
    in_.height = kSpSize;
    in_.surface_height = kSpSize;
    in_.final_stage = kStageFinalCopy;
    in_.clear_color = Vector4f{0.0f, 0.0f, 1.0f, 1.0f};
    in_.pass_record = record_.Get();
  }
  void TearDown() override {
    main_.Reset();
    late_.Reset();
    context_.Reset();
    rs_->Destroy();
    rs_.Reset();
  }

  // A renderer filling its viewport with `color`.
  SmartPtr<draw_test::ClearRenderer> MakeRenderer(const Vector4f& color, bool initialize = true) {
    SmartPtr<draw_test::ClearRenderer> r = MakeSmart<draw_test::ClearRenderer>(
        TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"}, std::vector<Vector4f>{color});
    if (initialize) r->Initialize(rs_.Get());
    return r;
  }

  void UpdateTargets() {
    targets_.Update(in_, nullptr);
    targets_.Link(in_, nullptr, 0);
    main_->SetTargets(&targets_.SceneTargets());
    late_->SetTargets(&targets_.LatePassTargets());
    late_->SetSource(targets_.FindLink(kStageLateScene)->input);
    late_->SetTarget(targets_.FindLink(kStageLateScene)->output);
  }

  // Runs `stage` and draws its queue, calling `before` ahead of each object.
  std::vector<std::string> RunAndDraw(
      PipelineStage* stage, const std::function<void(RenderObj*)>& before = [](RenderObj*) {}) {
    const int32_t index = context_->GetStageRegistry()->GetWriteIndex();
    stage->GetStageNode()->BeginFrame(index);
    stage->Execute();
    std::vector<std::string> kinds;
    for (const StageNode::Entry& e : stage->GetStageNode()->GetQueue(index)) {
      kinds.push_back(SpKind(e.object.Get()));
      before(e.object.Get());
      e.object->Render(&parameter_);
    }
    return kinds;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderDrawParameter parameter_;
  SmartPtr<PipelineContext> context_;
  SmartPtr<MainScenePass> main_;
  SmartPtr<LateScenePass> late_;
  SmartPtr<PassRecord> record_;
  PipelineFrameTargets targets_;
  FrameTargetInputs in_;
};

// No post stage: the main pass clears the screen and the list-1 renderer
// draws inside the scene viewport.
TEST_F(ScenePassTest, MainPassDrawsListOneIntoTheScreen) {
  in_.x = 4;
  in_.y = 4;
  in_.width = 8;
  in_.height = 8;
  in_.top_left_origin = 1;
  UpdateTargets();
  SmartPtr<draw_test::ClearRenderer> r = MakeRenderer(Vector4f{0.0f, 1.0f, 0.0f, 1.0f});
  context_->GetRendererList(1)->Push(r.Get());
  EXPECT_EQ(main_->GetId(), 3001);
  std::vector<std::string> kinds = RunAndDraw(main_.Get());
  EXPECT_EQ(kinds, (std::vector<std::string>{"viewport", "clear", "state", "renderer"}));
  EXPECT_EQ(SpReadPixel(6, 6), kSpGreen);
  EXPECT_EQ(SpReadPixel(1, 1), kSpBlue);  // the native clear covers the whole screen
  EXPECT_EQ(record_->format, static_cast<int32_t>(kScreenFormat));
  EXPECT_EQ(record_->viewport.x, 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The quad-clear flag changes how the main pass clears the screen: without
// it the native clear covers the whole surface, with it a quad clears the
// scene viewport only. The overlay-clear flag is what the late pass's begin
// target allows of multisampling.
TEST_F(ScenePassTest, TheQueueFlagsChangeWhatTheScenePassesQueue) {
  in_.x = 4;
  in_.y = 4;
  in_.width = 8;
  in_.height = 8;
  in_.top_left_origin = 1;
  UpdateTargets();
  for (const uint8_t quad : {0, 1, 0}) {
    SCOPED_TRACE(static_cast<int>(quad));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    rs_->ResetState();
    main_->SetQuadClear(quad);
    int32_t queued = -1;
    RunAndDraw(main_.Get(), [&](RenderObj* o) {
      if (ClearRenderObj* c = dynamic_cast<ClearRenderObj*>(o)) queued = c->GetQuad();
    });
    EXPECT_EQ(queued, quad);
    EXPECT_EQ(SpReadPixel(6, 6), kSpBlue);
    EXPECT_EQ(SpReadPixel(1, 1), quad != 0 ? kSpRed : kSpBlue);
  }

  in_.post_stage = true;
  in_.overlay_offscreen = 1;
  in_.fxaa = true;
  in_.final_stage = kStageFxaa;
  UpdateTargets();
  SmartPtr<draw_test::ClearRenderer> idle = MakeRenderer(Vector4f(), false);
  context_->GetRendererList(2)->Push(idle.Get());
  for (const uint8_t overlay : {1, 0}) {
    late_->SetOverlayClear(overlay);
    int32_t allowed = -1;
    RunAndDraw(late_.Get(), [&](RenderObj* o) {
      if (BeginTargetRenderObj* b = dynamic_cast<BeginTargetRenderObj*>(o)) allowed = b->GetAllowMultisample();
    });
    EXPECT_EQ(allowed, overlay);
  }
}

// Post stage on: the main pass binds the scene frame buffer, clears the
// scene colour (and the bloom source with its own colour) and draws the
// renderer into it; the screen stays untouched.
TEST_F(ScenePassTest, MainPassDrawsListOneIntoTheSceneColour) {
  in_.post_stage = true;
  in_.custom_bloom = true;
  UpdateTargets();
  SmartPtr<draw_test::ClearRenderer> r = MakeRenderer(Vector4f{0.0f, 1.0f, 0.0f, 1.0f});
  context_->GetRendererList(1)->Push(r.Get());
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  rs_->ResetState();
  bool cleared_two = false;
  std::vector<int> inside;
  std::vector<std::string> kinds = RunAndDraw(main_.Get(), [&](RenderObj* object) {
    if (ClearRenderObj* clear = dynamic_cast<ClearRenderObj*>(object)) {
      cleared_two = clear->GetColorCount() == 2 && clear->GetAttachment(1) == 1;
    }
    if (dynamic_cast<EndTargetRenderObj*>(object)) inside = SpReadPixel(8, 8);
  });
  EXPECT_EQ(kinds, (std::vector<std::string>{"begin", "viewport", "clear", "state", "renderer", "end"}));
  EXPECT_TRUE(cleared_two);
  EXPECT_EQ(inside, kSpGreen);
  EXPECT_EQ(SpReadPixel(8, 8), kSpRed);
  EXPECT_EQ(record_->format, static_cast<int32_t>(kGraphicsFormatRGBA8));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A render object that notes how many objects drew before it.
class SpMarker : public RenderObj {
 public:
  explicit SpMarker(int* drawn) : drawn_(drawn) {}
  void Render(RenderDrawParameter*) override { seen = ++*drawn_; }
  int seen = 0;

 private:
  int* drawn_;
};

// Render objects laid out into the scene go where they came among the
// list-1 renderers, inside the scene target (after its clear): a plain
// object is queued as it is, a group is expanded so that its renderers take
// the pass's dispatch. The lists empty at the end of the layout.
TEST_F(ScenePassTest, SceneObjectsDrawWhereTheyCameAmongTheRenderers) {
  in_.post_stage = true;
  UpdateTargets();
  SmartPtr<draw_test::ClearRenderer> first = MakeRenderer(Vector4f{0.0f, 1.0f, 0.0f, 1.0f});
  SmartPtr<draw_test::ClearRenderer> grouped = MakeRenderer(Vector4f{1.0f, 1.0f, 0.0f, 1.0f});
  SmartPtr<draw_test::ClearRenderer> last = MakeRenderer(Vector4f{1.0f, 0.0f, 1.0f, 1.0f});
  int drawn = 0;
  auto marker = MakeSmart<SpMarker>(&drawn);
  auto group = MakeSmart<RenderObjGroup>();
  group->Append(grouped.Get());
  // Laid out before any renderer, between the first and the last, and after
  // every renderer.
  auto early = MakeSmart<SpMarker>(&drawn);
  context_->AddSceneObject(early.Get());
  context_->GetRendererList(1)->Push(first.Get());
  context_->AddSceneObject(marker.Get());
  context_->AddSceneObject(group.Get());
  context_->GetRendererList(1)->Push(last.Get());
  auto late = MakeSmart<SpMarker>(&drawn);
  context_->AddSceneObject(late.Get());
  std::vector<int> after_group;
  std::vector<int> inside;
  std::vector<std::string> kinds = RunAndDraw(main_.Get(), [&](RenderObj* object) {
    ++drawn;
    if (object == last.Get()) after_group = SpReadPixel(8, 8);
    if (dynamic_cast<EndTargetRenderObj*>(object)) inside = SpReadPixel(8, 8);
  });
  EXPECT_EQ(kinds, (std::vector<std::string>{"begin", "viewport", "clear", "state", "other", "renderer", "other",
                                             "renderer", "renderer", "other", "end"}));
  EXPECT_EQ(after_group, (std::vector<int>{255, 255, 0, 255})) << "the group's renderer drew after the first";
  EXPECT_EQ(inside, (std::vector<int>{255, 0, 255, 255}));
  EXPECT_LT(early->seen, marker->seen);
  EXPECT_LT(marker->seen, late->seen);
  context_->EndLayout();
  EXPECT_TRUE(context_->GetSceneObjectList()->Empty());
  EXPECT_TRUE(context_->GetSceneObjectPositions().empty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ScenePassTest, LatePassQueuesPerTargetKind) {
  // Empty list 2: nothing at all.
  UpdateTargets();
  EXPECT_TRUE(RunAndDraw(late_.Get()).empty());

  // The screen: depth and stencil cleared, colour kept.
  SmartPtr<draw_test::ClearRenderer> idle = MakeRenderer(Vector4f(), false);
  context_->GetRendererList(2)->Push(idle.Get());
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  rs_->ResetState();
  int32_t mask = 0;
  EXPECT_EQ(RunAndDraw(late_.Get(),
                       [&](RenderObj* o) {
                         if (ClearRenderObj* c = dynamic_cast<ClearRenderObj*>(o)) mask = c->GetMask();
                       }),
            (std::vector<std::string>{"viewport", "clear", "state", "renderer"}));
  EXPECT_EQ(mask, 6);
  EXPECT_EQ(SpReadPixel(8, 8), kSpRed);

  // Offscreen with source equal to target: neither clear nor copy.
  in_.post_stage = true;
  in_.overlay_offscreen = 1;
  in_.fxaa = true;
  in_.final_stage = kStageFxaa;
  UpdateTargets();
  late_->SetSource(targets_.SceneColor());
  late_->SetTarget(targets_.SceneColor());
  EXPECT_EQ(RunAndDraw(late_.Get()), (std::vector<std::string>{"begin", "viewport", "state", "renderer", "end"}));
}

// Overlay offscreen over a post-processed image: the late pass draws into
// the second colour, after clearing it and copying the source in.
TEST_F(ScenePassTest, LatePassCopiesTheSourceIntoItsOwnTarget) {
  in_.post_stage = true;
  in_.overlay_offscreen = 1;
  in_.late_list_nonempty = true;
  in_.composite = true;
  in_.fxaa = true;
  UpdateTargets();
  // composite -> second colour, FXAA -> scene colour, late pass: scene
  // colour copied into the second colour.
  const StageLink* link = targets_.FindLink(kStageLateScene);
  ASSERT_EQ(link->input, targets_.SceneColor());
  ASSERT_EQ(link->output, targets_.SecondColor());
  // Fill the source with green.
  {
    SmartPtr<RenderFrameBuffer> fb = MakeSmart<RenderFrameBuffer>(false, 257, kKeepColor, 10);
    AttachmentSet set;
    set.Set(0, targets_.SceneColor()->Get(), -1);
    fb->Bind(&parameter_, set, false);
    rs_->Clear(1, Vector4f{0.0f, 1.0f, 0.0f, 1.0f}, 0, 1.0f);
    fb->EndRender();
  }
  SmartPtr<draw_test::ClearRenderer> idle = MakeRenderer(Vector4f(), false);
  context_->GetRendererList(2)->Push(idle.Get());
  std::vector<int> copied;
  std::vector<std::string> kinds = RunAndDraw(late_.Get(), [&](RenderObj* object) {
    if (dynamic_cast<PassStateRenderObj*>(object)) copied = SpReadPixel(8, 8);
  });
  EXPECT_EQ(kinds, (std::vector<std::string>{"begin", "viewport", "clear", "copy", "state", "renderer", "end"}));
  EXPECT_EQ(copied, kSpGreen);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vitrel

namespace vitrel {
namespace {

// The first real frame: a renderer queued through the pipeline lands in
// renderer list 1, stage 3001 draws it, and it shows in the read-back.
TEST_F(ScenePassTest, FirstFrameThroughThePipelineShowsAListOneRenderer) {
  Framework framework;
  // The pipeline's draw context takes the render system from the framework
  // each frame.
  framework.SetRenderSystem(rs_.Get());
  RenderPipeline* pipeline = new RenderPipeline(&framework, false);
  pipeline->Build();
  pipeline->SetRenderSystem(rs_.Get());
  float* clear = pipeline->GetSettings().clear_color;
  clear[0] = 0.0f;
  clear[1] = 0.0f;
  clear[2] = 1.0f;
  clear[3] = 1.0f;
  // No post effect: stage 3001 draws straight into the bound target.
  pipeline->GetContext()->Settings().frame_flags &= ~kPipelineFlagRaindrop;
  Camera* camera = new Camera(0);
  CameraViewport viewport;
  viewport.width = kSpSize;
  viewport.height = kSpSize;
  camera->SetViewport(viewport);
  SmartPtr<draw_test::ClearRenderer> r = MakeRenderer(Vector4f{0.0f, 1.0f, 0.0f, 1.0f});
  pipeline->AddRenderer(r.Get());
  pipeline->Layout(camera);
  pipeline->Prepare();
  pipeline->Render();
  EXPECT_FALSE(pipeline->IsPostProcessing());
  EXPECT_EQ(SpReadPixel(8, 8), kSpGreen);
  EXPECT_EQ(SpReadPixel(0, 0), kSpGreen);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // A frame without renderers shows the clear colour.
  pipeline->Layout(camera);
  pipeline->Prepare();
  pipeline->Render();
  EXPECT_EQ(SpReadPixel(8, 8), kSpBlue);
  pipeline->Release();
  camera->Release();
}

// The settings' quad-clear and overlay clear flags reach the scene passes
// at the next layout after either changes, not only when the targets do.
TEST_F(ScenePassTest, ClearFlagsOfTheSettingsReachTheScenePassesWhenTheyChange) {
  Framework framework;
  framework.SetRenderSystem(rs_.Get());
  RenderPipeline* pipeline = new RenderPipeline(&framework, false);
  pipeline->Build();
  pipeline->SetRenderSystem(rs_.Get());
  Camera* camera = new Camera(0);
  CameraViewport viewport;
  viewport.width = kSpSize;
  viewport.height = kSpSize;
  camera->SetViewport(viewport);
  auto* main = dynamic_cast<MainScenePass*>(pipeline->GetGraph()->FindStage(3001));
  auto* late = dynamic_cast<LateScenePass*>(pipeline->GetGraph()->FindStage(3010));
  ASSERT_NE(main, nullptr);
  ASSERT_NE(late, nullptr);
  PipelineSettings& settings = pipeline->GetSettings();
  struct Case {
    uint8_t quad;
    uint8_t overlay;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{1, 1}, Case{0, 1}, Case{0, 0}}) {
    settings.quad_clear_flag = c.quad;
    settings.overlay_clear_flag = c.overlay;
    pipeline->Layout(camera);
    EXPECT_EQ(main->GetQuadClear(), c.quad) << int(c.quad) << int(c.overlay);
    EXPECT_EQ(late->GetOverlayClear(), c.overlay) << int(c.quad) << int(c.overlay);
    pipeline->Prepare();
    pipeline->Render();
  }
  pipeline->Release();
  camera->Release();
}

}  // namespace
}  // namespace vitrel
