// The depth-normal pre-pass: which renderers it draws and with which flag
// value, what it binds and clears with and without a normal texture, and
// the callbacks that run inside its target; on Mesa a pipeline frame packs
// the depth and flag value of a fake-lit and of a default-light quad into
// the depth texture.
#include "render/pipeline/stages/depth_normal_stage.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/gles/gl_texture.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

class DepthNormalStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    camera_.SetPerspective(0.785398f, 1.0f, 1.0f, 1000.0f);
    camera_.LookAt(Vector3f(0, -100, 100), Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    camera_.UpdateMatrices();
    stage_ = MakeSmart<DepthNormalStage>();
    stage_->SetContext(context_.Get());
    stage_->SetRegistry(context_->GetStageRegistry());
    const SamplerDesc sampler;
    depth_ = MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, 32, 32, sampler, false, 4);
    normal_ = MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, 32, 32, sampler, false, 4);
    viewport_.width = 32;
    viewport_.height = 32;
    targets_.viewport = &viewport_;
  }
  const std::vector<StageNode::Entry>& Run() {
    context_->Layout(&camera_);
    index_ = context_->GetStageRegistry()->GetWriteIndex();
    stage_->GetStageNode()->BeginFrame(index_);
    stage_->Execute();
    context_->EndLayout();
    return stage_->GetStageNode()->GetQueue(index_);
  }

  SmartPtr<PipelineContext> context_;
  Camera camera_;
  SmartPtr<DepthNormalStage> stage_;
  TextureSlot depth_;
  TextureSlot normal_;
  Viewport viewport_;
  PassTargetDesc targets_;
  int32_t index_ = 0;
};

TEST_F(DepthNormalStageTest, QualifyingRenderersDrawWithTheirFlagValue) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint64_t key;
    bool drawn;
    float flag_value;
    DepthPrepassRenderObj::Kind kind;
    // A renderer that receives occlusion is in the list too: with it the
    // frame runs ambient occlusion (the frame flags ask for it).
    bool occlusion_frame = false;
  };
  const Case cases[] = {
      {"depth only", 0x10, 1, true, 128.0f / 255.0f, DepthPrepassRenderObj::kPlain},
      {"depth and occlusion", 0x10 | 0x10000, 1, true, 192.0f / 255.0f, DepthPrepassRenderObj::kPlain, true},
      {"depth and occlusion, no occlusion in the frame", 0x10 | 0x10000, 1, true, 128.0f / 255.0f,
       DepthPrepassRenderObj::kPlain},
      {"occlusion alone", 0x10000, 1, true, 64.0f / 255.0f, DepthPrepassRenderObj::kPlain, true},
      {"occlusion alone, no occlusion in the frame", 0x10000, 1, false, 0.0f, DepthPrepassRenderObj::kPlain},
      {"shadow receiver", 0x200, 1, true, 0.0f, DepthPrepassRenderObj::kPlain},
      {"lit", 0x2 | 0x10, 1, true, 128.0f / 255.0f, DepthPrepassRenderObj::kFull},
      {"fake lit", 0x2 | 0x10, 1 | kLightingFake, true, 128.0f / 255.0f, DepthPrepassRenderObj::kFakeLit},
      {"kept out", 0x10 | 0x20, 1, false, 0.0f, DepthPrepassRenderObj::kPlain},
      {"no pre-pass flag", 0x2 | 0x100, 1, false, 0.0f, DepthPrepassRenderObj::kPlain},
  };
  for (const Case& c : cases) {
    SmartPtr<Renderer> r = MakeSmart<Renderer>();
    r->SetFlagWord(c.flags);
    r->GetStateDescr().SetTechniqueId(c.key);
    context_->GetRendererList(1)->Push(r.Get());
    SmartPtr<Renderer> receiver = MakeSmart<Renderer>();
    receiver->SetFlagWord(kRendererReceivesOcclusion);
    if (c.occlusion_frame) context_->GetRendererList(1)->Push(receiver.Get());
    std::vector<DepthPrepassRenderObj*> draws;
    for (const StageNode::Entry& e : Run()) {
      if (auto* d = dynamic_cast<DepthPrepassRenderObj*>(e.object.Get())) draws.push_back(d);
    }
    ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u) << c.name;
    if (!c.drawn) continue;
    EXPECT_EQ(draws[0]->GetRenderer(), r.Get()) << c.name;
    EXPECT_FLOAT_EQ(draws[0]->GetFlagValue(), c.flag_value) << c.name;
    EXPECT_EQ(draws[0]->GetKind(), c.kind) << c.name;
  }
}

TEST_F(DepthNormalStageTest, TheNormalTargetIsBoundAndClearedToTheMapPlanesNormal) {
  targets_.colors[0] = &depth_;
  stage_->SetTargets(&targets_);
  {
    const std::vector<StageNode::Entry>& queue = Run();
    ASSERT_GE(queue.size(), 4u);
    auto* begin = dynamic_cast<BeginTargetRenderObj*>(queue[0].object.Get());
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->GetPassTag(), kDepthNormalPassTag);
    auto* clear = dynamic_cast<ClearRenderObj*>(queue[2].object.Get());
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->IsSingle());
    EXPECT_EQ(clear->GetColor(0).z, 1.0f);  // the far plane's packed depth
    EXPECT_EQ(clear->GetMask(), 7);
    EXPECT_NE(dynamic_cast<EndTargetRenderObj*>(queue.back().object.Get()), nullptr);
  }
  targets_.colors[1] = &normal_;
  const std::vector<StageNode::Entry>& queue = Run();
  auto* clear = dynamic_cast<ClearRenderObj*>(queue[2].object.Get());
  ASSERT_NE(clear, nullptr);
  ASSERT_EQ(clear->GetColorCount(), 2);
  EXPECT_EQ(clear->GetAttachment(1), 1);
  // The ground's up vector in view space, encoded to 0..1.
  Vector4f up;
  Matrix4x4f::MultiplyVector4f(up, camera_.GetViewMatrix(), Vector4f{0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_NEAR(clear->GetColor(1).x, up.x * 0.5f + 0.5f, 1e-6f);
  EXPECT_NEAR(clear->GetColor(1).y, up.y * 0.5f + 0.5f, 1e-6f);
  EXPECT_NEAR(clear->GetColor(1).z, up.z * 0.5f + 0.5f, 1e-6f);
  EXPECT_EQ(clear->GetColor(1).w, 1.0f);
}

int g_callback_calls = 0;
void CountCall(void*, RenderParameter*) { ++g_callback_calls; }

TEST_F(DepthNormalStageTest, CallbacksRunFromTheQueueNotAroundTheNode) {
  ASSERT_TRUE(stage_->GetStageNode()->AddCallback(0, StageCallback{&CountCall, nullptr}));
  ASSERT_TRUE(stage_->GetStageNode()->AddCallback(1, StageCallback{&CountCall, nullptr}));
  const std::vector<StageNode::Entry>& queue = Run();
  g_callback_calls = 0;
  RenderParameter parameter;
  stage_->GetStageNode()->RunBefore(&parameter);
  stage_->GetStageNode()->RunAfter(&parameter);
  EXPECT_EQ(g_callback_calls, 0);
  for (const StageNode::Entry& e : queue) e.object->Render(&parameter);
  EXPECT_EQ(g_callback_calls, 2);
}

// --- Mesa ---------------------------------------------------------------------------

constexpr int kPrepassSide = 16;
constexpr float kPrepassNear = 1.0f;
constexpr float kPrepassFar = 100.0f;
constexpr float kPrepassDistance = 5.0f;
constexpr float kPrepassFarDistance = 20.0f;
const float kPrepassQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};

// A lit quad in the z = 0 plane, filling the view, drawn with `technique`
// (a fake-lit or a default-light colour family) and the renderer flag word
// `flags`.
class PrepassQuad : public Renderer {
 public:
  PrepassQuad(uint64_t technique, uint32_t flags) : technique_(technique), flags_(flags) {}
  bool Initialize(RenderSystem* rs) override {
    if (IsInitialized()) return true;
    SetRenderCommand(rs->CreateRenderObject());
    RenderGeometry* g = GetRenderCommand()->GetOrCreateRenderGeometry();
    VertexBuffer* vb =
        CreateVertexBufferResource(rs, kPrepassQuad, sizeof(kPrepassQuad), kBufferResidencyClientCopy, 10);
    const uint32_t stride = 12;
    g->SetVertexStreamsSimple(&vb, &stride, nullptr, 1);
    if (vb != nullptr) vb->Release();
    g->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
    GetStateDescr().SetTechniqueId(technique_);
    float* m = GetOrCreateRenderState()->world_matrix;
    m[0] = m[5] = m[10] = 2.0f;
    m[15] = 1.0f;
    SetFlagWord(flags_);
    SetInitialized(true);
    return true;
  }
  bool BindParameters(RenderDrawParameter* p) override {
    TechniquePass* pass = p->technique != nullptr ? p->technique->GetPass(0) : nullptr;
    if (pass == nullptr) return false;
    const float white[4] = {1, 1, 1, 1};
    ShaderParameter* table = pass->GetStageParameter(1);
    const int32_t index = table != nullptr ? table->FindMember("m_g_color") : -1;
    if (index >= 0) SetPassVec4(pass, 1, static_cast<uint32_t>(index), white);
    return true;
  }

 private:
  uint64_t technique_;
  uint32_t flags_;
};

// One step of the packed depth's finest channel, plus the rounding of the
// two channels above it.
constexpr double kPrepassDepthTolerance = 2.0 / 65025.0;

// The packed depth d = r / 65025 + g / 255 + b of a texel (channels in 0 to
// 1).
double PrepassDecode(const uint8_t* texel) {
  return (texel[0] / 255.0) / 65025.0 + (texel[1] / 255.0) / 255.0 + texel[2] / 255.0;
}

// The lit quads of the Mesa frame: the fake-lit building colour and the
// default-light area colour (whose pre-pass pixel stage reads the world
// matrix and the flag value after the environment block), each with the
// flag value the normal target's alpha carries.
struct PrepassGlCase {
  const char* name;
  // The id is allocated when the library's statics start, so the table
  // holds where it lives.
  const uint64_t* technique;
  uint32_t flags;
  uint8_t alpha;
};
const PrepassGlCase kPrepassGlCases[] = {
    {"fake-lit building colour", &renderer_tech::TECH_BUILD_COLOR, kRendererLit | kRendererPrePass, 128},
    {"default-light area colour", &renderer_tech::TECH_COLOR_LIGHT, kRendererLit | kRendererPrePass, 128},
    {"default-light area colour with occlusion", &renderer_tech::TECH_COLOR_LIGHT,
     kRendererLit | kRendererPrePass | kRendererOcclusionA | kRendererReceivesOcclusion, 192},
    // Nothing receives the occlusion: the frame runs none, the flag value
    // is that of the depth alone.
    {"default-light area colour producing occlusion for no one", &renderer_tech::TECH_COLOR_LIGHT,
     kRendererLit | kRendererPrePass | kRendererOcclusionA, 128},
};

TEST(DepthNormalStageGlTest, LitQuadsPackTheirDepthAndFlagValue) {
  for (const PrepassGlCase& c : kPrepassGlCases) {
    SCOPED_TRACE(c.name);
    devkit::HeadlessEgl egl;
    SmartPtr<OGLRenderSystem> rs;
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, kPrepassSide, &rs));
    ASSERT_TRUE(InstallTechniqueLibrary(rs->GetRenderManager(), CreateRendererTechniqueLibrary()));
    {
      Framework framework;
      framework.SetRenderSystem(rs.Get());
      ASSERT_TRUE(framework.Init());
      SmartPtr<RenderPipeline> pipeline = SmartPtr<RenderPipeline>::Adopt(new RenderPipeline(&framework, false));
      pipeline->SetRenderSystem(rs.Get());
      pipeline->Build();
      SmartPtr<PrepassQuad> quad = MakeSmart<PrepassQuad>(*c.technique, c.flags);
      ASSERT_TRUE(quad->Initialize(rs.Get()));
      rs->GetErrorRecord().Clear();
      // The centre texel of the depth texture with the camera `distance` from
      // the quad.
      // `expected`: the depth of the quad's centre through the camera's
      // view-projection (z / w), the value the readers unproject.
      auto centre = [&](float distance, uint8_t texel[4], double* expected) {
        Camera camera(0);
        CameraViewport viewport;
        viewport.width = kPrepassSide;
        viewport.height = kPrepassSide;
        camera.SetViewport(viewport);
        camera.SetPerspective(0.785398f, 1.0f, kPrepassNear, kPrepassFar);
        camera.LookAt(Vector3f{0, 0, distance}, Vector3f{0, 0, 0}, Vector3f{0, 1, 0});
        for (int frame = 0; frame < 2; ++frame) {
          pipeline->AddRenderer(quad.Get());
          pipeline->Layout(&camera);
          framework.GetResourceQueue()->Flush();
          vitrel::queue_test::DrainResourceQueue(framework.GetResourceQueue());
          pipeline->Prepare();
          pipeline->Render();
        }
        camera.UpdateMatrices();
        Vector4f clip;
        Matrix4x4f::MultiplyVector4f(clip, camera.GetViewProjMatrix(), Vector4f{0.0f, 0.0f, 0.0f, 1.0f});
        *expected = static_cast<double>(clip.z) / static_cast<double>(clip.w);
        ASSERT_NE(pipeline->GetGraph()->GetFeatureWord() & kPipelineFeatureDepthNormal, 0u);
        RenderTexture* depth = pipeline->GetGraph()->GetFrameTargets().DepthNormalTexture()->Get();
        ASSERT_NE(depth, nullptr);
        auto* texture = static_cast<OGLTexture*>(depth->GetTexture());
        ASSERT_NE(texture, nullptr);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetInner()->GetName(), 0);
        glReadPixels(kPrepassSide / 2, kPrepassSide / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
      };
      // The flag value of 0x10 alone (the alpha 128 marks a pixel with a
      // depth; a program with the distance fade reads it after the fade
      // members), and the packed depth is the quad's depth through the
      // frame's camera (the readers unproject it with the inverse
      // projection), so the farther quad packs the deeper value.
      double depths[2] = {};
      int index = 0;
      for (const float distance : {kPrepassDistance, kPrepassFarDistance}) {
        uint8_t texel[4] = {};
        double expected = 0.0;
        centre(distance, texel, &expected);
        EXPECT_EQ(texel[3], c.alpha) << distance;
        const double depth = PrepassDecode(texel);
        EXPECT_NEAR(depth, expected, kPrepassDepthTolerance) << distance;
        depths[index++] = depth;
      }
      EXPECT_LT(depths[0], depths[1]);
      EXPECT_EQ(rs->GetErrorRecord().GetCode(), 0) << rs->GetErrorRecord().GetMessage();
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      quad.Reset();
      pipeline.Reset();
      framework.SetRenderSystem(nullptr);
    }
    rs->Destroy();
  }
}

}  // namespace
}  // namespace vitrel
