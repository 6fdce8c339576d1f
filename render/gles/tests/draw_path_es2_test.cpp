// The draw path on a true OpenGL ES 2.0 context.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/system/render_target.h"
#include "render/system/shader.h"

namespace vitrel {
namespace {

using draw_test::AllPixelsNear;
using draw_test::ClearRenderer;

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kDrawEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

// Side length of the context, the render target and the viewport, so the quad covers each pixel
// that is read back.
constexpr int kDrawEs2Size = 16;

// Runs renderers through the render system into an offscreen target instead of issuing GL draws
// directly. Target and draw parameters are kept for the whole test, so successive draws build on
// each other.
class DrawPathEs2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kDrawEs2Override, 0);
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl_, kDrawEs2Size, &rs_));
    parameter_.render_system = rs_.Get();
    target_ = SmartPtr<RenderTarget>::Adopt(rs_->CreateRenderTarget());
    ASSERT_NE(target_, nullptr);
    RenderTargetAttach attach;
    attach.width = kDrawEs2Size;
    attach.height = kDrawEs2Size;
    ASSERT_EQ(target_->Create(&attach, 1, 10), 0);
  }
  void TearDown() override {
    // The target goes before the render system that created it, while the context is still there.
    target_.Reset();
    rs_->Destroy();
    rs_.Reset();
  }

  // Draws `r` into the target and returns all its pixels. The target is not cleared here, so a
  // draw that is skipped leaves the previous colours. Failures use EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  ReadPixelResult DrawInto(Renderer* r) {
    EXPECT_TRUE(rs_->PushRenderTarget(target_.Get()));
    Viewport vp;
    vp.width = kDrawEs2Size;
    vp.height = kDrawEs2Size;
    rs_->SetViewport(vp);
    // ClearRenderer returns early when it is already initialised, so a test may initialise it
    // first and change its geometry before drawing.
    r->Initialize(rs_.Get());
    r->Render(&parameter_);
    rs_->PopRenderTarget(target_.Get());
    ReadPixelResult result;
    EXPECT_TRUE(target_->ReadPixels(result, 0, 0, kDrawEs2Size, kDrawEs2Size, 0, kPixelFormatRGBA8));
    return result;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  SmartPtr<RenderTarget> target_;
  RenderDrawParameter parameter_;
};

TEST_F(DrawPathEs2Test, ClearTechniqueFillsThePlainTarget) {
  SmartPtr<ClearRenderer> r = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                       std::vector<Vector4f>{{0.6f, 0.2f, 0.4f, 1.0f}});
  // The expected bytes are the colour times 255: 0.6 gives 153, 0.2 gives 51 and 0.4 gives 102. A
  // difference of 1 per channel is accepted.
  EXPECT_TRUE(AllPixelsNear(DrawInto(r.Get()), {153, 51, 102, 255}));
  EXPECT_EQ(rs_->GetLastErrorCode(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The two-colour technique's ES 2.0 text declares outputs with layout
  // locations; where the driver refuses it, the technique has no program
  // and the target keeps the first colour, else output 0 gets "color1".
  SmartPtr<ClearRenderer> two =
      MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT2, std::vector<std::string>{"color1", "color2"},
                               std::vector<Vector4f>{{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}});
  Technique* technique = rs_->GetRenderManager()->FindTechnique(TECH_CLEAR_EFFECT2);
  ASSERT_NE(technique, nullptr);
  ShaderProgram* program = technique->GetPass(0)->GetProgram();
  // Either outcome is valid, so the expected colour follows from the program's state: white from
  // the new draw, or the colour left by the first one.
  const bool compiled = program != nullptr && program->IsValid();
  EXPECT_TRUE(AllPixelsNear(DrawInto(two.Get()), compiled ? std::vector<uint8_t>{255, 255, 255, 255}
                                                          : std::vector<uint8_t>{153, 51, 102, 255}));
  EXPECT_EQ(rs_->GetLastErrorCode(), 0);
}

TEST_F(DrawPathEs2Test, InstancingWithoutTheExtensionDrawsOnce) {
  SmartPtr<ClearRenderer> r = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                       std::vector<Vector4f>{{0.0f, 0.0f, 1.0f, 1.0f}});
  // The geometry has to exist before its instance count can be changed, hence the initialisation
  // ahead of DrawInto.
  r->Initialize(rs_.Get());
  r->GetRenderCommand()->GetOrCreateRenderGeometry()->Part(0).instance_count = 2;
  EXPECT_TRUE(AllPixelsNear(DrawInto(r.Get()), {0, 0, 255, 255}));
  // The picture is the same either way, so the vertex count tells the paths apart: a strip of 4
  // vertices drawn twice counts 8, the single fallback draw counts 4 and leaves kDrawNoInstancing
  // as the last error.
  if (rs_->GetExtFunctions().IsSupportDrawInstanced()) {
    EXPECT_EQ(rs_->GetLastErrorCode(), 0);
    EXPECT_EQ(rs_->GetParameter().m_vertexCount.load(), 8);
  } else {
    EXPECT_EQ(rs_->GetLastErrorCode(), kDrawNoInstancing);
    EXPECT_EQ(rs_->GetParameter().m_vertexCount.load(), 4);
  }
}

}  // namespace
}  // namespace vitrel
