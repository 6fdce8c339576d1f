// The colour kind on a true OpenGL ES 2.0 context: the renderer library's
// GLSL ES 1.00 texts of TECH_COLOR compile, link and draw.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "devkit/egl/egl_headless.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_target.h"
#include "render/system/technique.h"
#include "techniques/materials/material_renderer.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kMaterialEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

// The render target, the viewport and the read-back are all 8 by 8.
constexpr int kMaterialEs2Size = 8;
// Clip-space corners, three floats each, in the order a triangle strip needs: bottom left, bottom
// right, top left, top right. They cover the whole target, so a pixel read anywhere in it shows
// the drawn colour.
const float kMaterialEs2Quad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};

TEST(MaterialRendererEs2Test, ColourKindDrawsWithTheLevelTwoTexts) {
  // setenv returns 0 on success; after a failure the test stops before it opens a context.
  ASSERT_EQ(kMaterialEs2Override, 0);
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  // A fatal assertion inside a helper returns from that helper alone, so the wrapper is what stops
  // this test too.
  ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl, kMaterialEs2Size, &rs));
  ASSERT_TRUE(InstallTechniqueLibrary(rs->GetRenderManager(), CreateRendererTechniqueLibrary()));
  {
    // The enclosing block ends the lives of the target and the renderer before rs->Destroy() runs.
    SmartPtr<RenderTarget> target = SmartPtr<RenderTarget>::Adopt(rs->CreateRenderTarget());
    ASSERT_NE(target, nullptr);
    RenderTargetAttach attach;
    attach.width = kMaterialEs2Size;
    attach.height = kMaterialEs2Size;
    ASSERT_EQ(target->Create(&attach, 1, 10), 0);

    SmartPtr<MaterialRenderer> r = MakeSmart<MaterialRenderer>(nullptr);
    ASSERT_TRUE(r->Initialize(rs.Get()));
    RenderGeometry* g = r->GetRenderCommand()->GetOrCreateRenderGeometry();
    VertexBuffer* vb =
        CreateVertexBufferResource(rs.Get(), kMaterialEs2Quad, sizeof kMaterialEs2Quad, kBufferResidencyClientCopy, 10);
    VertexBuffer* buffers[1] = {vb};
    // One vertex is three floats of 4 bytes, so 12 bytes.
    const uint32_t strides[1] = {12};
    g->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
    if (vb != nullptr) vb->Release();
    // The 2 counts triangles: the strip makes two of its four vertices.
    g->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
    const float color[4] = {0.5f, 0.25f, 0.0f, 0.5f};
    memcpy(r->GetColorParam()->color, color, sizeof color);
    r->GetColorParam()->hdr_exponent = 2.0f;

    RenderDrawParameter parameter;
    parameter.render_system = rs.Get();
    ASSERT_TRUE(rs->PushRenderTarget(target.Get()));
    Viewport vp;
    vp.width = kMaterialEs2Size;
    vp.height = kMaterialEs2Size;
    rs->SetViewport(vp);
    rs->Clear(kClearColor, Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    r->Render(&parameter);
    // The pop pairs with the push above and comes before the pixels are read.
    rs->PopRenderTarget(target.Get());
    ReadPixelResult result;
    ASSERT_TRUE(target->ReadPixels(result, 0, 0, kMaterialEs2Size, kMaterialEs2Size, 0, kPixelFormatRGBA8));
    ASSERT_TRUE(result.ok);
    Technique* technique = rs->GetRenderManager()->FindTechnique(renderer_tech::TECH_COLOR);
    ASSERT_NE(technique, nullptr);
    ASSERT_NE(technique->GetPass(0)->GetProgram(), nullptr);
    // (0.5, 0.25, 0, 0.5) x 2 = (1, 0.5, 0, 1).
    const uint8_t* p = &result.pixels[static_cast<size_t>(3) * result.stride + 3 * 4];
    EXPECT_NEAR(p[0], 255, 1);
    // 0.5 x 255 is 127.5, so the tolerance of 1 accepts rounding to either 127 or 128.
    EXPECT_NEAR(p[1], 128, 1);
    EXPECT_NEAR(p[2], 0, 1);
    EXPECT_NEAR(p[3], 255, 1);
  }
  rs->Destroy();
}

}  // namespace
}  // namespace vitrel
