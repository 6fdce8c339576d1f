// The pipeline's first real frame on a headless OpenGL ES 3 context: a
// renderer of list 1 is drawn by the main scene stage into the bound target.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/base/memory_table.h"
#include "render/framework/framework.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/gles/tests/shared_context_support.h"
#include "render/math/camera.h"
#include "render/pipeline/frame_target_pool.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_manager.h"
#include "render/system/render_share_group.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

constexpr int kPipelineGlSize = 32;

class RenderPipelineGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kPipelineGlSize, &rs_));
    framework_.SetRenderSystem(rs_.Get());
    pipeline_ = new RenderPipeline(&framework_, false);
    pipeline_->SetRenderSystem(rs_.Get());
    pipeline_->Build();
    camera_ = new Camera(0);
    CameraViewport viewport;
    viewport.width = kPipelineGlSize;
    viewport.height = kPipelineGlSize;
    camera_->SetViewport(viewport);
  }
  void TearDown() override {
    if (pipeline_ != nullptr) pipeline_->Release();
    if (camera_ != nullptr) camera_->Release();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // One frame through the pipeline; the framebuffer's pixels.
  std::vector<uint8_t> Frame() {
    pipeline_->Layout(camera_);
    pipeline_->Prepare();
    pipeline_->Render();
    return egl_.ReadPixels();
  }

  static bool AllNear(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& rgba) {
    if (pixels.size() != kPipelineGlSize * kPipelineGlSize * 4) return false;
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (std::abs(static_cast<int>(pixels[i]) - static_cast<int>(rgba[i % 4])) > 1) return false;
    }
    return true;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  Framework framework_;
  RenderPipeline* pipeline_ = nullptr;
  Camera* camera_ = nullptr;
};

TEST_F(RenderPipelineGlTest, AListOneRendererDrawnByTheMainSceneStageAppearsInTheReadBack) {
  // Without renderers the main scene stage clears to the clear colour.
  EXPECT_TRUE(AllNear(Frame(), {242, 242, 242, 255}));

  SmartPtr<draw_test::ClearRenderer> renderer = MakeSmart<draw_test::ClearRenderer>(
      TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"}, std::vector<Vector4f>{{1.0f, 0.0f, 0.0f, 1.0f}});
  ASSERT_TRUE(renderer->Initialize(rs_.Get()));
  pipeline_->AddRenderer(renderer.Get());
  EXPECT_EQ(pipeline_->GetContext()->GetRendererList(1)->Size(), 1u);
  std::vector<uint8_t> pixels = Frame();
  EXPECT_TRUE(AllNear(pixels, {255, 0, 0, 255}))
      << static_cast<int>(pixels[0]) << "," << static_cast<int>(pixels[1]) << "," << static_cast<int>(pixels[2]);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The next frame has no renderer queued: the clear colour again.
  EXPECT_TRUE(AllNear(Frame(), {242, 242, 242, 255}));
}

// The bytes of the render system's "gpu textures" row.
uint64_t GlTextureBytes(RenderSystem* rs) {
  MemoryTable table;
  rs->AddMemoryRows(&table);
  for (const MemoryRow& row : table.Rows()) {
    if (row.name == "gpu textures") return row.bytes;
  }
  return 0;
}

// The RGBA pixels of `texture`'s GL texture, read through a frame buffer of
// its own.
std::vector<uint8_t> GlReadTexture(const RenderTexture& texture) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.GetTexture()->GetHandle(), 0);
  std::vector<uint8_t> pixels(static_cast<size_t>(texture.GetWidth()) * texture.GetHeight() * 4, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glReadPixels(0, 0, texture.GetWidth(), texture.GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return pixels;
}

TEST_F(RenderPipelineGlTest, TexturesOnOneStorageShareItsPixelsAndBytesAndKeepTheirOwnSamplers) {
  constexpr uint16_t kSide = 8;
  const uint64_t before = GlTextureBytes(rs_.Get());
  SmartPtr<RenderTextureStorage> storage =
      MakeSmart<RenderTextureStorage>(kGraphicsFormatRGBA8, kSide, kSide, kRenderTextureUsageColor);
  const RenderStateDefaults& defaults = GetDefaultRenderStateDesc();
  SmartPtr<RenderTexture> first = MakeSmart<RenderTexture>(storage.Get(), defaults.sampler[5]);
  SmartPtr<RenderTexture> second = MakeSmart<RenderTexture>(storage.Get(), defaults.sampler[7]);
  ASSERT_TRUE(first->EnsureCreated(rs_.Get()));
  ASSERT_TRUE(second->EnsureCreated(rs_.Get()));
  ASSERT_NE(first->GetTexture(), second->GetTexture());
  EXPECT_NE(first->GetTexture()->GetHandle(), 0u);
  EXPECT_EQ(first->GetTexture()->GetHandle(), second->GetTexture()->GetHandle());
  // One texture's bytes for the two.
  EXPECT_EQ(GlTextureBytes(rs_.Get()) - before, static_cast<uint64_t>(kSide) * kSide * 4);
  ASSERT_NE(first->GetTexture()->GetSamplerState(), nullptr);
  ASSERT_NE(second->GetTexture()->GetSamplerState(), nullptr);
  EXPECT_NE(first->GetTexture()->GetSamplerState(), second->GetTexture()->GetSamplerState());

  // What one draws the other reads, and back.
  SmartPtr<RenderFrameBuffer> frame_buffer = MakeSmart<RenderFrameBuffer>(false, kDepthStencilNone, kKeepColor, 0);
  RenderParameter* parameter = pipeline_->GetRenderParameter();
  const struct {
    RenderTexture* drawn;
    RenderTexture* read;
    Vector4f color;
    std::vector<uint8_t> rgba;
  } steps[] = {{first.Get(), second.Get(), {0.0f, 1.0f, 0.0f, 1.0f}, {0, 255, 0, 255}},
               {second.Get(), first.Get(), {0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 255, 255}}};
  for (const auto& step : steps) {
    AttachmentSet set;
    set.Set(0, step.drawn, -1);
    frame_buffer->Bind(parameter, set, false);
    ClearRenderObj(1, step.color, 0, 0, 1.0f).Render(parameter);
    frame_buffer->EndRender();
    const std::vector<uint8_t> pixels = GlReadTexture(*step.read);
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], step.rgba[i % 4]) << i;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// What one view's frame leaves where its stages read: the pre-pass colours
// (read by occlusion and fog), the occlusion and fog results (read by the
// scene pass, after it cleared its colour on the pre-pass colour's
// storage), the scene colour and the post chain's second colour (read by
// the stage after the composite).
struct ViewFrameReads {
  std::vector<uint8_t> pre_pass;
  std::vector<uint8_t> second;
  std::vector<uint8_t> occlusion;
  std::vector<uint8_t> fog;
  std::vector<uint8_t> scene;
  std::vector<uint8_t> post;
  bool operator==(const ViewFrameReads& o) const {
    return pre_pass == o.pre_pass && second == o.second && occlusion == o.occlusion && fog == o.fog &&
           scene == o.scene && post == o.post;
  }
};

// One view's frame on its frame targets, each stage clearing what it
// writes to the view's own colour (the pixels are what a stage drew), then
// the scene colour onto the view's half of the surface.
ViewFrameReads DrawViewFrame(const PipelineFrameTargets& t, RenderParameter* parameter, float tint, int32_t left) {
  ViewFrameReads reads;
  const auto bind = [&](const FrameBufferSlot* fb, std::initializer_list<std::pair<int32_t, RenderTexture*>> slots) {
    AttachmentSet set;
    for (const auto& slot : slots) set.Set(slot.first, slot.second, -1);
    fb->Get()->Bind(parameter, set, false);
  };
  RenderTexture* depth = t.SharedDepthStencil()->Get();
  // Pre-pass: both colours, depth and stencil.
  bind(t.DepthNormalFrameBuffer(), {{0, t.DepthNormalTexture()->Get()},
                                    {1, t.DepthNormalTexture2()->Get()},
                                    {kAttachDepth, depth},
                                    {kAttachStencil, depth}});
  const ClearEntry pre[2] = {{0, {tint, 0.25f, 0.0f, 1.0f}}, {1, {0.0f, tint, 0.5f, 1.0f}}};
  ClearRenderObj(kClearColor | kClearDepth | kClearStencil, pre, 2, 0, 0, 0.5f).Render(parameter);
  t.DepthNormalFrameBuffer()->Get()->EndRender();
  reads.pre_pass = GlReadTexture(*t.DepthNormalTexture()->Get());
  reads.second = GlReadTexture(*t.DepthNormalTexture2()->Get());
  // Occlusion and fog.
  bind(t.OcclusionFrameBuffer(), {{0, t.OcclusionTexture()->Get()}});
  ClearRenderObj(kClearColor, {tint * 0.5f, 0.0f, 0.0f, 1.0f}, 0, 0, 1.0f).Render(parameter);
  t.OcclusionFrameBuffer()->Get()->EndRender();
  bind(t.FogFrameBuffer(), {{0, t.FogTexture()->Get()}});
  ClearRenderObj(kClearColor, {0.75f, 0.0f, tint, 1.0f}, 0, 0, 1.0f).Render(parameter);
  t.FogFrameBuffer()->Get()->EndRender();
  // Scene pass: its colour takes turns with the pre-pass colour.
  bind(t.SceneFrameBuffer(), {{0, t.SceneColor()->Get()}, {kAttachDepth, depth}, {kAttachStencil, depth}});
  ClearRenderObj(kClearColor | kClearDepth | kClearStencil, {0.0f, 0.5f, tint, 1.0f}, 0, 0, 1.0f).Render(parameter);
  t.SceneFrameBuffer()->Get()->EndRender();
  reads.occlusion = GlReadTexture(*t.OcclusionTexture()->Get());
  reads.fog = GlReadTexture(*t.FogTexture()->Get());
  reads.scene = GlReadTexture(*t.SceneColor()->Get());
  // The composite into the second colour, which the next stage reads.
  if (RenderTexture* post = t.SecondColor()->Get()) {
    bind(t.PostFrameBuffer(), {{0, post}});
    ClearRenderObj(kClearColor, {tint, tint, 0.25f, 1.0f}, 0, 0, 1.0f).Render(parameter);
    t.PostFrameBuffer()->Get()->EndRender();
    reads.post = GlReadTexture(*post);
  }
  // The final copy onto the view's half of the surface.
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         t.SceneColor()->Get()->GetTexture()->GetHandle(), 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  const GLint w = t.SceneColor()->Get()->GetWidth();
  const GLint h = t.SceneColor()->Get()->GetHeight();
  glBlitFramebuffer(0, 0, w, h, left, 0, left + w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return reads;
}

// The pixels of the surface's columns [left, left + width).
std::vector<uint8_t> SurfaceColumns(const std::vector<uint8_t>& surface, int32_t left, int32_t width) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < kPipelineGlSize; ++y) {
    const auto row = surface.begin() + (static_cast<ptrdiff_t>(y) * kPipelineGlSize + left) * 4;
    out.insert(out.end(), row, row + static_cast<ptrdiff_t>(width) * 4);
  }
  return out;
}

TEST_F(RenderPipelineGlTest, TwoViewsOfOneDeviceDrawingInTurnOnSharedTargetsGiveThePicturesEachDrawsAlone) {
  constexpr int16_t kHalf = kPipelineGlSize / 2;
  FrameTargetInputs in;
  in.width = kHalf;
  in.height = kPipelineGlSize;
  in.surface_height = kPipelineGlSize;
  in.final_stage = kStageFinalCopy;
  in.depth_normal = true;
  in.frame_flags = kFrameFlagDepthNormal | kFrameFlagDepthNormal2;
  in.occlusion = in.occlusion_blur = in.fog = true;
  // An RGBA8 occlusion result: of the pre-pass colour's size and format.
  in.occlusion_algorithm = 1;
  in.post_stage = true;
  // A composite before the anti-aliasing: the composite writes the second
  // colour.
  in.composite = in.fxaa = true;
  in.final_stage = kStageFxaa;
  // The fixture's pipeline draws nothing here: it leaves the pool.
  pipeline_->GetGraph()->GetFrameTargets().UsePoolOf(nullptr);
  RenderParameter* parameter = pipeline_->GetRenderParameter();
  const float tints[2] = {0.25f, 1.0f};
  const int32_t lefts[2] = {0, kHalf};

  // Each view alone on the render system: storage of its own.
  ViewFrameReads alone[2];
  std::vector<uint8_t> alone_surface[2];
  uint64_t alone_bytes = 0;
  for (int v = 0; v < 2; ++v) {
    const uint64_t before = GlTextureBytes(rs_.Get());
    PipelineFrameTargets t;
    t.UsePoolOf(rs_.Get());
    t.Update(in, nullptr);
    t.Link(in, nullptr, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    alone[v] = DrawViewFrame(t, parameter, tints[v], lefts[v]);
    alone_surface[v] = SurfaceColumns(egl_.ReadPixels(), lefts[v], kHalf);
    alone_bytes = GlTextureBytes(rs_.Get()) - before;
    EXPECT_EQ(t.DepthNormalTexture2()->Get()->GetStorage(), nullptr);
  }
  EXPECT_NE(alone[0].scene, alone[1].scene);
  EXPECT_NE(alone[0].post, alone[1].post);
  ASSERT_FALSE(alone[0].post.empty());

  // Both views on the render system, drawn in turn for three frames.
  const uint64_t before = GlTextureBytes(rs_.Get());
  PipelineFrameTargets views[2];
  for (PipelineFrameTargets& t : views) t.UsePoolOf(rs_.Get());
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    for (int v = 0; v < 2; ++v) {
      views[v].Update(in, nullptr);
      views[v].Link(in, nullptr, 0);
      EXPECT_TRUE(DrawViewFrame(views[v], parameter, tints[v], lefts[v]) == alone[v]) << "view " << v;
    }
  }
  const std::vector<uint8_t> surface = egl_.ReadPixels();
  for (int v = 0; v < 2; ++v) EXPECT_EQ(SurfaceColumns(surface, lefts[v], kHalf), alone_surface[v]) << "view " << v;
  // One GL texture a target for the two, so one view's bytes.
  const RenderTexture* first[] = {views[0].DepthNormalTexture()->Get(), views[0].DepthNormalTexture2()->Get(),
                                  views[0].OcclusionTexture()->Get(),   views[0].FogTexture()->Get(),
                                  views[0].SharedDepthStencil()->Get(), views[0].SecondColor()->Get()};
  const RenderTexture* second[] = {views[1].DepthNormalTexture()->Get(), views[1].DepthNormalTexture2()->Get(),
                                   views[1].OcclusionTexture()->Get(),   views[1].FogTexture()->Get(),
                                   views[1].SharedDepthStencil()->Get(), views[1].SecondColor()->Get()};
  for (size_t i = 0; i < 6; ++i) {
    ASSERT_NE(first[i]->GetTexture(), nullptr) << i;
    EXPECT_EQ(first[i]->GetTexture()->GetHandle(), second[i]->GetTexture()->GetHandle()) << i;
  }
  EXPECT_EQ(GlTextureBytes(rs_.Get()) - before, alone_bytes);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The current context's surface, read from its default frame buffer.
std::vector<uint8_t> CurrentSurfacePixels() {
  std::vector<uint8_t> out(static_cast<size_t>(kPipelineGlSize) * kPipelineGlSize * 4, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadPixels(0, 0, kPipelineGlSize, kPipelineGlSize, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

// Two maps' devices, each with a context of its own in one share group,
// drawn on this thread: their views take turns on one set of per-frame
// targets and give the pictures each gives alone. When the first device
// goes, the textures it made stay alive with the second, which keeps
// drawing the frame it laid out before and the next ones.
TEST_F(RenderPipelineGlTest, TwoDevicesOfOneShareGroupTakeTurnsOnOneSetOfTargetsAndOneGoingLeavesTheOtherDrawing) {
  constexpr int16_t kHalf = kPipelineGlSize / 2;
  FrameTargetInputs in;
  in.width = kHalf;
  in.height = kPipelineGlSize;
  in.surface_height = kPipelineGlSize;
  in.depth_normal = true;
  in.frame_flags = kFrameFlagDepthNormal | kFrameFlagDepthNormal2;
  in.occlusion = in.occlusion_blur = in.fog = true;
  in.occlusion_algorithm = 1;
  in.post_stage = true;
  in.composite = in.fxaa = true;
  in.final_stage = kStageFxaa;
  pipeline_->GetGraph()->GetFrameTargets().UsePoolOf(nullptr);
  const float tints[2] = {0.25f, 1.0f};

  gl_test::SharedTestContext contexts[2];
  SmartPtr<OGLRenderSystem> devices[2];
  RenderParameter parameters[2];
  for (int d = 0; d < 2; ++d) {
    if (!contexts[d].Open(egl_, kPipelineGlSize, kPipelineGlSize)) GTEST_SKIP() << "no second pbuffer context";
    ASSERT_TRUE(contexts[d].OpenRenderSystem(d == 0 ? nullptr : contexts[0].context(), &devices[d]));
    parameters[d].render_system = devices[d].Get();
  }
  const auto current = [&](int d) { ASSERT_TRUE(contexts[d].MakeCurrent()); };

  // Each device alone, in no group: a pool and targets of its own.
  for (int d = 0; d < 2; ++d) RenderShareGroup::Leave(devices[d].Get());
  ViewFrameReads alone[2];
  std::vector<uint8_t> alone_surface[2];
  uint64_t alone_bytes = 0;
  for (int d = 0; d < 2; ++d) {
    current(d);
    const uint64_t before = GlTextureBytes(devices[d].Get());
    PipelineFrameTargets t;
    t.UsePoolOf(devices[d].Get());
    t.Update(in, nullptr);
    t.Link(in, nullptr, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    alone[d] = DrawViewFrame(t, &parameters[d], tints[d], 0);
    alone_surface[d] = SurfaceColumns(CurrentSurfacePixels(), 0, kHalf);
    alone_bytes = GlTextureBytes(devices[d].Get()) - before;
    EXPECT_EQ(t.OcclusionTexture()->Get()->GetStorage(), nullptr);
  }
  ASSERT_NE(alone[0].scene, alone[1].scene);
  ASSERT_FALSE(alone[1].post.empty());

  // In one group: one pool, one GL texture a target for the two.
  RenderShareGroup::Join(devices[0].Get(), contexts[0].context(), nullptr);
  RenderShareGroup::Join(devices[1].Get(), contexts[1].context(), contexts[0].context());
  const uint64_t before = GlTextureBytes(devices[0].Get()) + GlTextureBytes(devices[1].Get());
  auto first = std::make_unique<PipelineFrameTargets>();
  auto second_owner = std::make_unique<PipelineFrameTargets>();
  PipelineFrameTargets& second = *second_owner;
  first->UsePoolOf(devices[0].Get());
  second.UsePoolOf(devices[1].Get());
  ASSERT_NE(first->GetPool(), nullptr);
  EXPECT_EQ(first->GetPool(), second.GetPool());
  EXPECT_EQ(second.GetPool()->Users(), 2);
  PipelineFrameTargets* views[2] = {first.get(), &second};
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    for (int d = 0; d < 2; ++d) {
      current(d);
      views[d]->Update(in, nullptr);
      views[d]->Link(in, nullptr, 0);
      EXPECT_TRUE(DrawViewFrame(*views[d], &parameters[d], tints[d], 0) == alone[d]) << "device " << d;
    }
  }
  for (int d = 0; d < 2; ++d) {
    current(d);
    EXPECT_EQ(SurfaceColumns(CurrentSurfacePixels(), 0, kHalf), alone_surface[d]) << "device " << d;
  }
  const RenderTexture* targets[] = {second.DepthNormalTexture()->Get(), second.DepthNormalTexture2()->Get(),
                                    second.OcclusionTexture()->Get(),   second.FogTexture()->Get(),
                                    second.SharedDepthStencil()->Get(), second.SecondColor()->Get()};
  const RenderTexture* theirs[] = {first->DepthNormalTexture()->Get(), first->DepthNormalTexture2()->Get(),
                                   first->OcclusionTexture()->Get(),   first->FogTexture()->Get(),
                                   first->SharedDepthStencil()->Get(), first->SecondColor()->Get()};
  uint32_t names[6] = {};
  for (size_t i = 0; i < 6; ++i) {
    ASSERT_NE(targets[i]->GetTexture(), nullptr) << i;
    names[i] = targets[i]->GetTexture()->GetHandle();
    EXPECT_EQ(theirs[i]->GetTexture()->GetHandle(), names[i]) << i;
  }
  EXPECT_EQ(GlTextureBytes(devices[0].Get()) + GlTextureBytes(devices[1].Get()) - before, alone_bytes);

  // The first device goes (its view first, then its render system, on its
  // context). The second draws the frame it laid out on the same textures.
  current(0);
  first.reset();
  devices[0]->Destroy();
  current(1);
  EXPECT_TRUE(DrawViewFrame(second, &parameters[1], tints[1], 0) == alone[1]);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(targets[i]->GetTexture()->GetHandle(), names[i]) << i;
    EXPECT_EQ(glIsTexture(names[i]), static_cast<GLboolean>(GL_TRUE)) << i;
  }
  // Alone on the group's pool from then on, it keeps drawing on the
  // textures it was handed: no target is made again.
  for (int frame = 0; frame < 2; ++frame) {
    second.Update(in, nullptr);
    second.Link(in, nullptr, 0);
    EXPECT_TRUE(DrawViewFrame(second, &parameters[1], tints[1], 0) == alone[1]) << frame;
  }
  EXPECT_EQ(second.GetPool()->Users(), 1);
  EXPECT_EQ(SurfaceColumns(CurrentSurfacePixels(), 0, kHalf), alone_surface[1]);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(targets[i]->GetTexture()->GetHandle(), names[i]) << i;
  EXPECT_NE(second.OcclusionTexture()->Get()->GetStorage(), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  second_owner.reset();
  devices[1]->Destroy();
  for (gl_test::SharedTestContext& c : contexts) c.Close();
  ASSERT_TRUE(egl_.MakeCurrent());
  EXPECT_EQ(RenderShareGroup::LiveGroupCount(), 0u);
}

// An app's frame buffer of its own size, other than the surface's: a colour
// texture and its frame buffer object.
class AppFrameBuffer {
 public:
  AppFrameBuffer(int32_t width, int32_t height) : width_(width), height_(height) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ~AppFrameBuffer() {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &texture_);
  }
  AppFrameBuffer(const AppFrameBuffer&) = delete;
  AppFrameBuffer& operator=(const AppFrameBuffer&) = delete;

  bool IsComplete() const { return complete_; }
  GLuint Name() const { return fbo_; }
  // Its pixels, read with the default frame buffer bound again after.
  std::vector<uint8_t> Read() const {
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
  }

 private:
  int32_t width_;
  int32_t height_;
  GLuint texture_ = 0;
  GLuint fbo_ = 0;
  bool complete_ = false;
};

// Whether every RGBA pixel is within 1 of `rgba`.
bool AllPixelsNear(const std::vector<uint8_t>& pixels, const uint8_t rgba[4]) {
  if (pixels.empty()) return false;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (std::abs(static_cast<int>(pixels[i]) - static_cast<int>(rgba[i % 4])) > 1) return false;
  }
  return true;
}

// A view's pipeline with a post effect (anti-aliasing) draws its scene into
// its own scene colour, and the post draw brings the picture to the frame
// buffer the app bound: that draw's technique comes from the pipeline's
// built-in library. The library reaches the render system also when the
// render system is given to the pipeline before it is initialised (its
// render manager is made then), and again after the render system was
// destroyed (its libraries dropped) and initialised anew. Each frame goes
// first to the surface, then to an app frame buffer of a size of its own.
TEST(RenderPipelineLibraryGlTest, APostEffectFrameReachesTheBoundFrameBufferWhenTheRenderSystemIsInitialisedLater) {
  constexpr int32_t kSurface = 32;
  constexpr int32_t kAppWidth = 24;
  constexpr int32_t kAppHeight = 20;
  const uint8_t kRed[4] = {255, 0, 0, 255};
  struct Case {
    const char* name;
    // The render system is initialised only after the pipeline has it.
    bool initialise_after;
    // Destroyed after a first frame and initialised again.
    bool destroy_between;
  };
  const Case cases[] = {
      {"initialised after the pipeline got it", true, false},
      {"destroyed and initialised again", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devkit::HeadlessEgl egl;
    devkit::HeadlessEglOptions options;
    options.width = kSurface;
    options.height = kSurface;
    if (!egl.Init(options) || egl.es_major_version() < 3) GTEST_SKIP() << "no OpenGL ES 3 context";
    SmartPtr<OGLRenderSystem> rs = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES3));
    rs->SetContextVersion(kRenderSystemGLES3, egl.es_minor_version());
    if (!c.initialise_after) ASSERT_TRUE(rs->Initialize(nullptr, 0));
    Framework framework;
    framework.SetRenderSystem(rs.Get());
    SmartPtr<RenderPipeline> pipeline = SmartPtr<RenderPipeline>::Adopt(new RenderPipeline(&framework, false));
    pipeline->SetRenderSystem(rs.Get());
    pipeline->Build();
    pipeline->GetSettings().post_effects.SetFxaa(1);
    if (c.initialise_after) ASSERT_TRUE(rs->Initialize(nullptr, 0));
    SmartPtr<Camera> camera = SmartPtr<Camera>::Adopt(new Camera(0));
    auto frame = [&](int32_t width, int32_t height) {
      // The renderer is made on the render system as it is now.
      SmartPtr<draw_test::ClearRenderer> renderer = MakeSmart<draw_test::ClearRenderer>(
          TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"}, std::vector<Vector4f>{{1.0f, 0.0f, 0.0f, 1.0f}});
      ASSERT_TRUE(renderer->Initialize(rs.Get()));
      CameraViewport viewport;
      viewport.width = static_cast<int16_t>(width);
      viewport.height = static_cast<int16_t>(height);
      camera->SetViewport(viewport);
      pipeline->AddRenderer(renderer.Get());
      pipeline->Layout(camera.Get());
      glViewport(0, 0, width, height);
      pipeline->Prepare();
      pipeline->Render();
    };
    if (c.destroy_between) {
      frame(kSurface, kSurface);
      rs->Destroy();
      ASSERT_TRUE(rs->Initialize(nullptr, 0));
    }
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    frame(kSurface, kSurface);
    EXPECT_TRUE(AllPixelsNear(egl.ReadPixels(), kRed)) << "the surface";
    AppFrameBuffer app(kAppWidth, kAppHeight);
    ASSERT_TRUE(app.IsComplete());
    glBindFramebuffer(GL_FRAMEBUFFER, app.Name());
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    frame(kAppWidth, kAppHeight);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLint>(app.Name()), bound) << "the app's frame buffer is bound again after the frame";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const std::vector<uint8_t> pixels = app.Read();
    EXPECT_TRUE(AllPixelsNear(pixels, kRed))
        << static_cast<int>(pixels[0]) << "," << static_cast<int>(pixels[1]) << "," << static_cast<int>(pixels[2]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    pipeline.Reset();
    framework.SetRenderSystem(nullptr);
    rs->Destroy();
  }
}

}  // namespace
}  // namespace vitrel
