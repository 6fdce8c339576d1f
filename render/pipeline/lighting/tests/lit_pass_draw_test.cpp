// Light-pass wrappers on a real OpenGL ES 3 context: a lit renderer whose
// technique family lacks the chosen pass variant still draws (with the
// variant the family has), and the missing variant is looked up once.
#include <gtest/gtest.h>

#include "render/gles/gl_render_target.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/render_target.h"

namespace vitrel {
namespace {

constexpr int kLitDrawSize = 16;
constexpr uint64_t kLitDrawBase = 0x7E00ABCDull | kLightingPhong;

// A Phong-lit renderer drawing the full-screen quad in one colour.
class LitQuadRenderer : public draw_test::ClearRenderer {
 public:
  LitQuadRenderer()
      : ClearRenderer(kLitDrawBase, std::vector<std::string>{"g_color"},
                      std::vector<Vector4f>{{0.2f, 0.6f, 0.4f, 1.0f}}) {}
  bool Initialize(RenderSystem* rs) override {
    if (IsInitialized()) return true;
    SetFlagWord(kRendererLit);
    return ClearRenderer::Initialize(rs);
  }
};

// Offers only the per-vertex variant of the renderer's technique (the clear
// technique under that id) and counts every id it is asked for.
class LitVertexOnlyLibrary : public TechniqueLibrary {
 public:
  LitVertexOnlyLibrary() { library_id_ = NextUniqueId(); }
  void CreateTechnique(uint64_t id) override {
    if ((id & 0xFFFFFFFFull) != (kLitDrawBase & 0xFFFFFFFFull)) return;
    ++calls;
    if (id != WithPassSelector(kLitDrawBase, kPassLightVS)) return;
    RenderManager* manager = render_system_->GetRenderManager();
    manager->RegisterTechnique(id, manager->FindTechnique(TECH_CLEAR_EFFECT));
  }
  int calls = 0;
};

class LitPassStage : public LightPassStage {
 public:
  LitPassStage() : LightPassStage(3001) {}
  void Run() override {}
};

class LitPassDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kLitDrawSize, &rs_));
    library_ = new LitVertexOnlyLibrary();
    ASSERT_TRUE(rs_->GetRenderManager()->AddTechniqueLibrary(library_));
    parameter_.render_system = rs_.Get();
    context_ = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context_->SetRenderContext(rs_.Get());
    registry_ = SmartPtr<StageRegistry>::Adopt(new StageRegistry(false));
    stage_.SetContext(context_.Get());
    stage_.SetRegistry(registry_.Get());
    target_ = gl_test::CreateSquareTarget(rs_.Get(), kLitDrawSize);
    ASSERT_NE(target_, nullptr);
  }
  void TearDown() override {
    stage_.GetNode()->Clear();
    renderer_.Reset();
    registry_.Reset();
    context_.Reset();
    target_.Reset();
    library_->Release();
    rs_->Destroy();
    rs_.Reset();
  }

  // Dispatches the renderer, draws what the stage queued into the cleared
  // target and reads it back.
  ReadPixelResult Frame() {
    renderer_->Initialize(rs_.Get());
    stage_.GetNode()->Clear();
    stage_.DispatchRenderer(renderer_.Get());
    EXPECT_TRUE(rs_->PushRenderTarget(target_.Get()));
    Viewport vp;
    vp.width = kLitDrawSize;
    vp.height = kLitDrawSize;
    rs_->SetViewport(vp);
    rs_->Clear(1, Vector4f{0, 0, 0, 0}, 0, 1.0f);
    for (const StageNode::Entry& entry : stage_.GetNode()->GetQueue(registry_->GetWriteIndex())) {
      entry.object->Render(&parameter_);
    }
    rs_->PopRenderTarget(target_.Get());
    ReadPixelResult result;
    EXPECT_TRUE(target_->ReadPixelsAsync(result, 0, 0, kLitDrawSize, kLitDrawSize, nullptr, nullptr,
                                         static_cast<TargetAttachmentType>(0), 0, kPixelFormatRGBA8));
    return result;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  LitVertexOnlyLibrary* library_ = nullptr;
  RenderDrawParameter parameter_;
  SmartPtr<PipelineContext> context_;
  SmartPtr<StageRegistry> registry_;
  LitPassStage stage_;
  SmartPtr<RenderTarget> target_;
  SmartPtr<LitQuadRenderer> renderer_ = MakeSmart<LitQuadRenderer>();
};

TEST_F(LitPassDrawTest, MissingPerPixelVariantDrawsPerVertexAndIsLookedUpOnce) {
  // Near the eye the Phong set-up asks for the per-pixel variant (8), which
  // the family lacks.
  ReadPixelResult pixels = Frame();
  EXPECT_TRUE(draw_test::AllPixelsNear(pixels, {51, 153, 102, 255}));
  EXPECT_EQ(PassSelectorOf(renderer_->GetStateDescr().GetTechniqueId()), kPassLightVS);
  const int calls = library_->calls;
  EXPECT_EQ(calls, 2);  // the missing variant, then the one that exists

  // Later frames draw from the remembered answer without asking again.
  renderer_->SetColor(0, {1.0f, 0.0f, 0.4f, 1.0f});
  for (int frame = 0; frame < 3; ++frame) pixels = Frame();
  EXPECT_TRUE(draw_test::AllPixelsNear(pixels, {255, 0, 102, 255}));
  EXPECT_EQ(library_->calls, calls);
}

TEST_F(LitPassDrawTest, WithoutFallbackTheMissingVariantDrawsNothing) {
  // The fault the fallback mends: a wrapper that keeps the missing variant
  // leaves the target untouched and asks the libraries again every frame.
  renderer_->Initialize(rs_.Get());
  SmartPtr<PhongLightPassRenderObj> wrapper(new PhongLightPassRenderObj(nullptr), AdoptRef());
  wrapper->SetRenderer(renderer_.Get());
  wrapper->SetPassSelector(kPassLightPS);
  ASSERT_TRUE(rs_->PushRenderTarget(target_.Get()));
  rs_->Clear(1, Vector4f{0, 0, 0, 0}, 0, 1.0f);
  wrapper->Render(&parameter_);
  const int calls = library_->calls;
  renderer_->GetStateDescr().SetDirty(RenderStateDescr::kDirtyTechnique);
  wrapper->Render(&parameter_);
  rs_->PopRenderTarget(target_.Get());
  EXPECT_GT(library_->calls, calls);
  ReadPixelResult pixels;
  ASSERT_TRUE(target_->ReadPixelsAsync(pixels, 0, 0, kLitDrawSize, kLitDrawSize, nullptr, nullptr,
                                       static_cast<TargetAttachmentType>(0), 0, kPixelFormatRGBA8));
  EXPECT_TRUE(draw_test::AllPixelsNear(pixels, {0, 0, 0, 0}));
}

}  // namespace
}  // namespace vitrel
