// Material renderers on a real OpenGL ES 3 context: the colour kind drawn
// through the renderer library's TECH_COLOR, and the draw path's failures
// (unknown technique, not ready), read back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_target.h"
#include "render/system/technique.h"
#include "techniques/materials/material_renderer.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

constexpr int kMaterialGlSize = 16;
const Vector4f kMaterialGlClear{0.0f, 0.0f, 1.0f, 1.0f};
const std::vector<uint8_t> kMaterialGlClearBytes = {0, 0, 255, 255};

// Full-screen quad in clip space, three floats a vertex, as a strip.
const float kMaterialGlQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};

// True when every pixel of `r` is within 1 of `rgba` in every channel.
bool AllPixelsNear(const ReadPixelResult& r, const std::vector<uint8_t>& rgba) {
  if (!r.ok || r.pixels.empty()) return false;
  for (int32_t y = 0; y < r.height; ++y) {
    for (int32_t x = 0; x < r.width; ++x) {
      const size_t at = static_cast<size_t>(y) * r.stride + static_cast<size_t>(x) * 4;
      for (size_t c = 0; c < 4; ++c) {
        if (std::abs(static_cast<int>(r.pixels[at + c]) - static_cast<int>(rgba[c])) > 1) return false;
      }
    }
  }
  return true;
}

// Fills the renderer's geometry with the full-screen quad, as creators do
// after Initialize.
void MaterialGlQuad(RenderSystem* rs, Renderer* r) {
  RenderGeometry* g = r->GetRenderCommand()->GetOrCreateRenderGeometry();
  VertexBuffer* vb =
      CreateVertexBufferResource(rs, kMaterialGlQuad, sizeof(kMaterialGlQuad), kBufferResidencyClientCopy, 10);
  VertexBuffer* buffers[1] = {vb};
  const uint32_t strides[1] = {12};
  g->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
  if (vb != nullptr) vb->Release();
  g->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
}

// The colour kind with a switchable IsReady.
class MaterialGlRenderer : public MaterialRenderer {
 public:
  MaterialGlRenderer() : MaterialRenderer(nullptr) {}
  bool IsReady(RenderDrawParameter*) override { return ready; }
  bool ready = true;
};

class MaterialRendererGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kMaterialGlSize, &rs_));
    // The built-in library has a TECH_COLOR of its own, registered first.
    ASSERT_TRUE(InstallTechniqueLibrary(rs_->GetRenderManager(), new BuiltinTechniqueLibrary()));
    ASSERT_TRUE(InstallTechniqueLibrary(rs_->GetRenderManager(), CreateRendererTechniqueLibrary()));
    parameter_.render_system = rs_.Get();
    target_ = gl_test::CreateSquareTarget(rs_.Get(), kMaterialGlSize);
    ASSERT_NE(target_, nullptr);
  }
  void TearDown() override {
    target_.Reset();
    rs_->Destroy();
    rs_.Reset();
  }

  SmartPtr<MaterialGlRenderer> MakeColor(const float color[4], float hdr) {
    SmartPtr<MaterialGlRenderer> r = MakeSmart<MaterialGlRenderer>();
    EXPECT_TRUE(r->Initialize(rs_.Get()));
    MaterialGlQuad(rs_.Get(), r.Get());
    maco::ColorMaterialParam* param = r->GetColorParam();
    memcpy(param->color, color, 4 * sizeof(float));
    param->hdr_exponent = hdr;
    return r;
  }

  // Clears the target, draws `r` into it and reads it back.
  ReadPixelResult Draw(Renderer* r) {
    EXPECT_TRUE(rs_->PushRenderTarget(target_.Get()));
    Viewport vp;
    vp.width = kMaterialGlSize;
    vp.height = kMaterialGlSize;
    rs_->SetViewport(vp);
    rs_->Clear(kClearColor, kMaterialGlClear, 0, 1.0f);
    {
      egl_test::LogCollector log;
      r->Render(&parameter_);
      render_log_ = log.Lines();
    }
    rs_->PopRenderTarget(target_.Get());
    ReadPixelResult result;
    EXPECT_TRUE(target_->ReadPixels(result, 0, 0, kMaterialGlSize, kMaterialGlSize, 0, kPixelFormatRGBA8));
    return result;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderDrawParameter parameter_;
  SmartPtr<RenderTarget> target_;
  // The engine log lines of the last Render call.
  std::vector<egl_test::LogCollector::Line> render_log_;
};

TEST_F(MaterialRendererGlTest, ColourKindDrawsColourTimesHdrExponent) {
  const float color[4] = {0.2f, 0.4f, 0.1f, 0.5f};
  SmartPtr<MaterialGlRenderer> r = MakeColor(color, 2.0f);
  RenderCommand* command = r->GetRenderCommand();
  ASSERT_TRUE(r->Initialize(rs_.Get()));  // a second call keeps the first command
  EXPECT_EQ(r->GetRenderCommand(), command);

  // (0.2, 0.4, 0.1, 0.5) x 2, alpha included: opaque, so blending keeps it.
  EXPECT_TRUE(AllPixelsNear(Draw(r.Get()), {102, 204, 51, 255}));

  // The renderer library's program, not the built-in TECH_COLOR's.
  RenderManager* rm = rs_->GetRenderManager();
  Technique* mine = rm->FindTechnique(renderer_tech::TECH_COLOR);
  Technique* builtin_color = rm->FindTechnique(builtin::TECH_COLOR);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(builtin_color, nullptr);
  ASSERT_NE(mine->GetPass(0)->GetProgram(), nullptr);
  EXPECT_NE(mine->GetPass(0)->GetProgram(), builtin_color->GetPass(0)->GetProgram());

  // The draw uploaded the blocks; an unchanged bind leaves them clean, and a
  // new colour reaches the next frame.
  ShaderParameter* pixel = mine->GetPass(0)->GetStageParameter(1);
  ASSERT_NE(pixel, nullptr);
  pixel->ClearDirty();
  RenderDrawParameter p = parameter_;
  p.technique_set = 1;
  p.technique = mine;
  ASSERT_TRUE(r->BindParameters(&p));
  EXPECT_FALSE(pixel->IsDirty());
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  memcpy(r->GetColorParam()->color, red, sizeof red);
  r->GetColorParam()->hdr_exponent = 1.0f;
  EXPECT_TRUE(AllPixelsNear(Draw(r.Get()), {255, 0, 0, 255}));
}

TEST_F(MaterialRendererGlTest, UnknownTechniqueLogsAndDrawsNothing) {
  struct Case {
    const char* name;
    uint64_t id;
  };
  // An id no library knows, and the lit group id, which has pass variants
  // only.
  const Case cases[] = {{"unknown id", 0x7FFFFFF0ull}, {"group base id", renderer_tech::TECH_COLOR_LIGHT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    egl_test::SinkCollector sink;
    const float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SmartPtr<MaterialGlRenderer> r = MakeColor(color, 1.0f);
    r->GetStateDescr().SetTechniqueId(c.id);
    EXPECT_TRUE(AllPixelsNear(Draw(r.Get()), kMaterialGlClearBytes));
    const std::string line = "Renderer error init:1 tech:" + std::to_string(c.id) + " dirty=256 id:0,tag:0,flag:0";
    int reported = 0;
    for (const auto& l : render_log_) reported += (l.level == kLogLevelError && l.tag == "core" && l.text == line);
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(sink.Count("4 " + line), 1);
  }
}

TEST_F(MaterialRendererGlTest, NotReadyBindsNothingDrawsNothingLogsNothing) {
  Technique* technique = rs_->GetRenderManager()->FindTechnique(renderer_tech::TECH_COLOR);
  ASSERT_NE(technique, nullptr);
  egl_test::SinkCollector sink;
  const float color[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  SmartPtr<MaterialGlRenderer> r = MakeColor(color, 1.0f);
  r->ready = false;
  EXPECT_TRUE(AllPixelsNear(Draw(r.Get()), kMaterialGlClearBytes));
  for (const auto& line : render_log_) ADD_FAILURE() << line.level << " " << line.tag << ": " << line.text;
  EXPECT_EQ(sink.Count(""), 0);
  // Nothing was bound: the technique's colour member never took the value.
  ShaderParameter* pixel = technique->GetPass(0)->GetStageParameter(1);
  ASSERT_NE(pixel, nullptr);
  EXPECT_NE(memcmp(pixel->GetMemberData(0), color, sizeof color), 0);

  // Ready again, the same renderer draws.
  r->ready = true;
  EXPECT_TRUE(AllPixelsNear(Draw(r.Get()), {255, 0, 0, 255}));
}

}  // namespace
}  // namespace vitrel
