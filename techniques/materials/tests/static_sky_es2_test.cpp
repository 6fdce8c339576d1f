// The static sky on a true OpenGL ES 2.0 context: its GLSL ES 1.00 text
// compiles and reads the panorama at one mip level on both sides of the
// seam where u wraps, as the level-3 text does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_target.h"
#include "render/system/technique.h"
#include "render/system/texture.h"
#include "techniques/materials/sky_heatmap_navi_renderers.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kStaticSkyEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

constexpr int kStaticSkyEs2Size = 16;
// The full target at z -1: with identity matrices the rays look down -z,
// where the panorama's u wraps.
const float kStaticSkyEs2Quad[12] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1};

// Level 0 of the panorama green, every smaller level red; the seam moved to
// clip x -0.15 so that it splits a 2 x 2 pixel block (columns 6 and 7).
TEST(StaticSkyEs2Test, ThePanoramaSeamReadsLevelZero) {
  ASSERT_EQ(kStaticSkyEs2Override, 0);
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl, kStaticSkyEs2Size, &rs));
  ASSERT_TRUE(InstallTechniqueLibrary(rs->GetRenderManager(), CreateRendererTechniqueLibrary()));
  {
    SmartPtr<RenderTarget> target = SmartPtr<RenderTarget>::Adopt(rs->CreateRenderTarget());
    ASSERT_NE(target, nullptr);
    RenderTargetAttach attach;
    attach.width = kStaticSkyEs2Size;
    attach.height = kStaticSkyEs2Size;
    ASSERT_EQ(target->Create(&attach, 1, 10), 0);

    constexpr int kWidth = 32, kHeight = 16, kLevels = 5;
    std::vector<uint8_t> levels;
    for (int level = 0; level <= kLevels; ++level) {
      const int w = std::max(kWidth >> level, 1), h = std::max(kHeight >> level, 1);
      const uint8_t texel[4] = {static_cast<uint8_t>(level == 0 ? 0 : 255), static_cast<uint8_t>(level == 0 ? 255 : 0),
                                0, 255};
      for (int n = 0; n < w * h; ++n) levels.insert(levels.end(), texel, texel + 4);
    }
    SmartPtr<Texture> panorama = SmartPtr<Texture>::Adopt(rs->CreateTexture());
    TextureDesc desc(kWidth, kHeight, 0x100814);
    desc.usage |= TextureDesc::kUsageMipmaps;
    desc.level_count = kLevels;
    ASSERT_EQ(panorama->Create(desc, levels.data()), 0);

    SmartPtr<SkyMaterialRenderer> sky = MakeSmart<SkyMaterialRenderer>();
    sky->SetStaticSky(1);
    ASSERT_TRUE(sky->Initialize(rs.Get()));
    RenderGeometry* g = sky->GetRenderCommand()->GetOrCreateRenderGeometry();
    VertexBuffer* vb = CreateVertexBufferResource(rs.Get(), kStaticSkyEs2Quad, sizeof kStaticSkyEs2Quad,
                                                  kBufferResidencyClientCopy, 10);
    VertexBuffer* buffers[1] = {vb};
    const uint32_t strides[1] = {12};
    g->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
    if (vb != nullptr) vb->Release();
    g->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
    Texture* textures[1] = {panorama.Get()};
    g->SetPartTextures(textures, 1, 0);
    // The ray's x takes -0.15 of its z.
    sky->GetSkyParam()->view_matrix[2] = -0.15f;

    RenderDrawParameter parameter;
    parameter.render_system = rs.Get();
    ASSERT_TRUE(rs->PushRenderTarget(target.Get()));
    Viewport vp;
    vp.width = kStaticSkyEs2Size;
    vp.height = kStaticSkyEs2Size;
    rs->SetViewport(vp);
    rs->Clear(kClearColor, Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    sky->Render(&parameter);
    rs->PopRenderTarget(target.Get());
    Technique* technique = rs->GetRenderManager()->FindTechnique(renderer_tech::TECH_STATICSKY);
    ASSERT_NE(technique, nullptr);
    ASSERT_NE(technique->GetPass(0)->GetProgram(), nullptr);
    ReadPixelResult result;
    ASSERT_TRUE(target->ReadPixels(result, 0, 0, kStaticSkyEs2Size, kStaticSkyEs2Size, 0, kPixelFormatRGBA8));
    ASSERT_TRUE(result.ok);
    for (int y = 0; y < kStaticSkyEs2Size; ++y) {
      for (int x = 0; x < kStaticSkyEs2Size; ++x) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const uint8_t* p = &result.pixels[static_cast<size_t>(y) * result.stride + static_cast<size_t>(x) * 4];
        EXPECT_LE(p[0], 2);
        EXPECT_GE(p[1], 253);
      }
    }
  }
  rs->Destroy();
}

}  // namespace
}  // namespace vitrel
