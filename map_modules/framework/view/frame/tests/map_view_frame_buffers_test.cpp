// The map view's own render targets on Mesa: the HUD frame buffer's
// power-of-two attachments, the main frame buffer's life across viewport
// changes, the surface kinds that make no attachments, the 1:1 copy of the
// main frame buffer onto the view's rectangle and the HUD composite through
// the shape texture, all checked in read-back pixels.
#include "map_modules/framework/view/frame/map_view_frame_buffers.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/frame/map_view_transition.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_manager.h"
#include "render/system/render_target.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace {

constexpr int32_t kFboTestEngineId = 11;
constexpr int32_t kFboTestSurface = 64;
// Sampler preset of the test's shape texture: linear, no mipmaps, clamped.
constexpr uint32_t kFboTestShapeSampler = 7;

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

constexpr Rgba kBlue = {0, 0, 255, 255};
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kGreen = {0, 255, 0, 255};
constexpr Rgba kWhite = {255, 255, 255, 255};

void ClearRect(int32_t x, int32_t y, int32_t w, int32_t h, const Rgba& c) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

TEST(MapViewFrameBufferSizes, HudAttachmentsArePowersOfTwoWithTheUsedPart) {
  struct Case {
    int32_t width, height;
    bool valid;
    uint16_t potWidth, potHeight;
    float scaleX, scaleY;
  };
  const Case cases[] = {
      {300, 200, true, 512, 256, 0.5859375f, 0.78125f},
      {512, 256, true, 512, 256, 1.0f, 1.0f},
      {1, 1, true, 1, 1, 1.0f, 1.0f},
      {32768, 3, true, 32768, 4, 1.0f, 0.75f},
      {0, 10, false, 0, 0, 1.0f, 1.0f},
      {10, -4, false, 0, 0, 1.0f, 1.0f},
      {32769, 10, false, 0, 0, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const HudTargetSize size = HudTargetSizeOf(c.width, c.height);
    EXPECT_EQ(c.valid, size.valid) << c.width << "x" << c.height;
    if (!c.valid) continue;
    EXPECT_EQ(c.potWidth, size.width) << c.width;
    EXPECT_EQ(c.potHeight, size.height) << c.height;
    EXPECT_FLOAT_EQ(c.scaleX, size.scaleX) << c.width;
    EXPECT_FLOAT_EQ(c.scaleY, size.scaleY) << c.height;
  }
}

TEST(MapViewFrameBufferSizes, OnlyAViewWhoseCopyWouldBeAPlainCopyDrawsStraightOntoTheSurface) {
  struct Case {
    const char* name;
    bool alone, whole, irregular;
    int32_t samples;
    bool gated;
    bool straight;
  };
  const Case cases[] = {
      {"alone on the whole surface", true, true, false, 0, false, true},
      {"one sample counts as none", true, true, false, 1, false, true},
      {"another view or a canvas view", false, true, false, 0, false, false},
      {"a part of the surface", true, false, false, 0, false, false},
      {"an irregular shape", true, true, true, 0, false, false},
      {"multisampling asked", true, true, false, 4, false, false},
      {"a frame-rate gate", true, true, false, 0, true, false},
  };
  for (const Case& c : cases) {
    StraightDrawInputs in;
    in.aloneOnSurface = c.alone;
    in.wholeSurface = c.whole;
    in.irregularShape = c.irregular;
    in.samples = c.samples;
    in.frameRateGated = c.gated;
    EXPECT_EQ(c.straight, ViewDrawsStraightOntoSurface(in)) << c.name;
  }
}

TEST(MapViewFrameBufferSizes, TheCompositeProjectionMapsTheRectangleToClipSpace) {
  float m[16];
  HudCompositeProjection(200, 100, m);
  // Column-major: (x, y) = (0, 0) goes to (-1, -1), (200, 100) to (1, 1).
  const float corners[2][2] = {{0.0f, 0.0f}, {200.0f, 100.0f}};
  const float expected[2][2] = {{-1.0f, -1.0f}, {1.0f, 1.0f}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(expected[i][0], m[0] * corners[i][0] + m[12]);
    EXPECT_FLOAT_EQ(expected[i][1], m[5] * corners[i][1] + m[13]);
  }
  EXPECT_FLOAT_EQ(-0.5f, m[10]);
  EXPECT_FLOAT_EQ(0.5f, m[14]);
  HudSurfaceKindTransform(200, m);
  EXPECT_FLOAT_EQ(1.0f, m[0]);
  EXPECT_FLOAT_EQ(0.01f, m[5]);
  EXPECT_FLOAT_EQ(1.0f, m[15]);
}

TEST(MapViewFrameBufferSizes, TheMainBufferTakesTheSurfacesDepthAndStencil) {
  struct Case {
    int32_t depthBits, stencilBits, samples;
    uint32_t count;
    uint32_t depthFormat;  // 0: no depth attachment
    bool stencil;
    uint8_t samplesAsked;  // 0: not multisampled
  };
  const Case cases[] = {
      {24, 8, 0, 3, kMainTargetDepth24Format, true, 0},
      {16, 0, 0, 2, kMainTargetDepth16Format, false, 0},
      {32, 8, 1, 3, kMainTargetDepthFormat, true, 0},
      {0, 0, 0, 1, 0, false, 0},
      {0, 8, 0, 2, 0, true, 0},
      {-3, -1, -2, 1, 0, false, 0},
      {24, 8, 4, 3, kMainTargetDepth24Format, true, 4},
      {0, 0, 4, 1, 0, false, 4},
      {24, 8, 300, 3, kMainTargetDepth24Format, true, 255},
  };
  for (const Case& c : cases) {
    vitrel::RenderTargetAttach out[3];
    const uint32_t count = MainTargetAttachments(40, 30, c.depthBits, c.stencilBits, c.samples, out);
    ASSERT_EQ(c.count, count) << c.depthBits << "/" << c.stencilBits;
    EXPECT_EQ(vitrel::kAttachColor0, out[0].index);
    EXPECT_EQ(kViewTargetColorFormat, out[0].format);
    uint32_t depthFormat = 0;
    bool stencil = false;
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(40, out[i].width);
      EXPECT_EQ(30, out[i].height);
      // A multisampled surface: every attachment multisampled alike.
      EXPECT_EQ(c.samplesAsked != 0, (out[i].flags & vitrel::kAttachMultisample) != 0) << c.samples;
      EXPECT_EQ(c.samplesAsked, out[i].samples) << c.samples;
      // Depth and stencil of a multisampled buffer stay in its multisample
      // storage; the colour is resolved for the copy onto the surface.
      const bool depthOrStencil = out[i].index == vitrel::kAttachDepth || out[i].index == vitrel::kAttachStencil;
      EXPECT_EQ(c.samplesAsked != 0 && depthOrStencil, (out[i].flags & vitrel::kAttachMultisampleOnly) != 0)
          << c.samples << " attachment " << out[i].index;
      if (out[i].index == vitrel::kAttachDepth) {
        depthFormat = out[i].format;
        // A texture keeps the named precision.
        EXPECT_NE(0u, out[i].flags & vitrel::kAttachTexture);
      }
      stencil = stencil || out[i].index == vitrel::kAttachStencil;
    }
    EXPECT_EQ(c.depthFormat, depthFormat) << c.depthBits;
    EXPECT_EQ(c.stencil, stencil) << c.stencilBits;
  }
  vitrel::RenderTargetAttach out[3];
  EXPECT_EQ(0u, MainTargetAttachments(0, 30, 24, 8, 0, out));
  EXPECT_EQ(0u, MainTargetAttachments(65536, 30, 24, 8, 0, out));
}

// Draws a whole-surface green triangle at depth `ndcDepth` with the depth
// test (less) and the stencil test (equal to `stencil`) on; true when GL
// made the program. What passes shows what the surface's depth and stencil
// hold.
bool DrawDepthStencilProbe(float ndcDepth, GLint stencil) {
  static const char* const kVertex =
      "#version 300 es\n"
      "uniform float uDepth;\n"
      "void main() {\n"
      "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));\n"
      "  gl_Position = vec4(p, uDepth, 1.0);\n"
      "}\n";
  static const char* const kFragment =
      "#version 300 es\n"
      "precision mediump float;\n"
      "out vec4 colour;\n"
      "void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }\n";
  const GLuint program = glCreateProgram();
  const char* const sources[] = {kVertex, kFragment};
  const GLenum kinds[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  for (int i = 0; i < 2; ++i) {
    const GLuint shader = glCreateShader(kinds[i]);
    glShaderSource(shader, 1, &sources[i], nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    glDeleteProgram(program);
    return false;
  }
  glUseProgram(program);
  glUniform1f(glGetUniformLocation(program, "uDepth"), ndcDepth);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, stencil, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glUseProgram(0);
  glDeleteProgram(program);
  return true;
}

class MapViewFrameBuffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl_, kFboTestSurface, &rs_)) GTEST_SKIP() << "no headless GL";
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
  }
  void TearDown() override {
    view_ = nullptr;
    rs_ = nullptr;
  }

  // A view of `width` x `height` at (x, y) on the 64 x 64 surface, with the
  // test's render system.
  void MakeView(bool irregular, int32_t x, int32_t y, int32_t width, int32_t height) {
    MapViewInitParam param = maptest::SameThreadViewInit(kFboTestEngineId, 0, width, height);
    param.supportIrregularShape = irregular;
    param.x = x;
    param.y = y;
    param.screenWidth = kFboTestSurface;
    param.screenHeight = kFboTestSurface;
    view_ = maptest::MakeTestView(param, &resources_);
    view_->GetFramework()->SetRenderSystem(rs_.Get());
    frame().setMainFrameBufferEnabled(true);
    MapViewportParam viewport = map().parts().viewportState.getViewport();
    viewport.x = x;
    viewport.y = y;
    viewport.width = width;
    viewport.height = height;
    viewport.screenWidth = kFboTestSurface;
    viewport.screenHeight = kFboTestSurface;
    setViewport(viewport);
  }
  // The view's viewport, and its camera's as the view's posture would set
  // it (this view has no posture): the framework's screen rectangle.
  void setViewport(const MapViewportParam& viewport) {
    CZvMapCameraControl* camera = map().getFramework()->GetUserParameter()->getCameraControlSet()->current();
    ASSERT_NE(nullptr, camera);
    camera->setViewport(0, 0, viewport.width, viewport.height, 1.0f);
    map().parts().viewportState.setMapViewportInner(&viewport, 1.0f);
    // As the logic frame takes it after its posture step.
    map().getFramework()->GetMapOperations()->UpdateScreenRect();
  }
  CMapView& map() { return view_->getMapView(); }
  MapViewFrameStep& frame() { return map().parts().frameStep; }

  std::vector<Rgba> ReadSurface() {
    const std::vector<uint8_t> bytes = egl_.ReadPixels();
    std::vector<Rgba> pixels(bytes.size() / 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
    }
    return pixels;
  }
  // GL coordinates: row 0 is the bottom row.
  static Rgba At(const std::vector<Rgba>& pixels, int32_t x, int32_t y) { return pixels[y * kFboTestSurface + x]; }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> view_;
};

TEST_F(MapViewFrameBuffersTest, AHudViewGetsPowerOfTwoAttachmentsAndItsTextureScale) {
  MakeView(true, 0, 0, 300, 200);
  vitrel::SmartPtr<vitrel::RenderTarget> target = map().parts().frameStep.getRenderTarget();
  ASSERT_NE(nullptr, target.Get());
  EXPECT_EQ(frame().getHudFrameBuffer(), target.Get());
  EXPECT_TRUE(target->IsValid());
  for (uint32_t point : {vitrel::kAttachColor0, vitrel::kAttachDepth, vitrel::kAttachStencil}) {
    const vitrel::RenderTargetAttach* attach = target->GetAttachment(point);
    ASSERT_NE(nullptr, attach) << point;
    EXPECT_EQ(512, attach->width) << point;
    EXPECT_EQ(256, attach->height) << point;
  }
  EXPECT_FLOAT_EQ(0.5859375f, frame().getHudTextureScaleX());
  EXPECT_FLOAT_EQ(0.78125f, frame().getHudTextureScaleY());
  // The HUD view keeps its target and never makes a main frame buffer.
  EXPECT_EQ(target.Get(), map().parts().frameStep.getRenderTarget().Get());
  EXPECT_EQ(nullptr, frame().getMainFrameBuffer());

  // A new size gives the same target new attachments.
  MapViewportParam viewport = map().parts().viewportState.getViewport();
  viewport.width = 100;
  viewport.height = 60;
  setViewport(viewport);
  EXPECT_EQ(target.Get(), map().parts().frameStep.getRenderTarget().Get());
  EXPECT_TRUE(target->IsValid());
  EXPECT_EQ(128, target->GetAttachment(vitrel::kAttachColor0)->width);
  EXPECT_EQ(64, target->GetAttachment(vitrel::kAttachColor0)->height);
  EXPECT_FLOAT_EQ(0.78125f, frame().getHudTextureScaleX());
  EXPECT_FLOAT_EQ(0.9375f, frame().getHudTextureScaleY());
}

// The HUD is sized to the framework's screen (its camera's rectangle at the
// last viewport change), not to the view's own record of its viewport.
TEST_F(MapViewFrameBuffersTest, TheHudTakesTheFrameworksScreenRectangle) {
  MakeView(true, 0, 0, 300, 200);
  CZvMapCameraControl* camera = map().getFramework()->GetUserParameter()->getCameraControlSet()->current();
  ASSERT_NE(nullptr, camera);
  camera->setViewport(0, 0, 100, 60, 1.0f);
  map().getFramework()->GetMapOperations()->UpdateScreenRect();
  vitrel::SmartPtr<vitrel::RenderTarget> target = map().parts().frameStep.getRenderTarget();
  ASSERT_NE(nullptr, target.Get());
  ASSERT_TRUE(target->IsValid());
  EXPECT_EQ(128, target->GetAttachment(vitrel::kAttachColor0)->width);
  EXPECT_EQ(64, target->GetAttachment(vitrel::kAttachColor0)->height);
  EXPECT_FLOAT_EQ(0.78125f, frame().getHudTextureScaleX());
  EXPECT_FLOAT_EQ(0.9375f, frame().getHudTextureScaleY());
}

TEST_F(MapViewFrameBuffersTest, AViewportChangeRemakesTheMainFrameBufferOnceAtTheNextRequest) {
  MakeView(false, 0, 0, 40, 30);
  vitrel::SmartPtr<vitrel::RenderTarget> first = map().parts().frameStep.getRenderTarget();
  ASSERT_NE(nullptr, first.Get());
  EXPECT_FALSE(map().parts().viewportState.isRenderTargetOutdated());
  EXPECT_EQ(40, first->GetAttachment(vitrel::kAttachColor0)->width);
  EXPECT_EQ(30, first->GetAttachment(vitrel::kAttachColor0)->height);
  EXPECT_NE(nullptr, first->GetAttachment(vitrel::kAttachStencil));
  EXPECT_EQ(first.Get(), map().parts().frameStep.getRenderTarget().Get());

  MapViewportParam viewport = map().parts().viewportState.getViewport();
  viewport.width = 24;
  viewport.height = 20;
  map().parts().viewportState.setMapViewportInner(&viewport, 1.0f);
  EXPECT_TRUE(map().parts().viewportState.isRenderTargetOutdated());
  vitrel::SmartPtr<vitrel::RenderTarget> second = map().parts().frameStep.getRenderTarget();
  ASSERT_NE(nullptr, second.Get());
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_FALSE(map().parts().viewportState.isRenderTargetOutdated());
  EXPECT_EQ(24, second->GetAttachment(vitrel::kAttachColor0)->width);
  EXPECT_EQ(20, second->GetAttachment(vitrel::kAttachColor0)->height);
  EXPECT_EQ(second.Get(), map().parts().frameStep.getRenderTarget().Get());
}

TEST_F(MapViewFrameBuffersTest, NewSurfaceBitsRemakeTheMainFrameBufferOnce) {
  MakeView(false, 0, 0, 40, 30);
  vitrel::SmartPtr<vitrel::RenderTarget> first = map().parts().frameStep.getRenderTarget();
  ASSERT_NE(nullptr, first.Get());
  // The test surface's default: depth (as a texture) and stencil.
  EXPECT_EQ(40, first->GetAttachment(vitrel::kAttachDepth)->width);
  EXPECT_EQ(40, first->GetAttachment(vitrel::kAttachStencil)->width);
  EXPECT_NE(nullptr, first->GetAttachmentTexture(vitrel::kAttachDepth));
  // The same bits again keep the buffer; a surface without depth or
  // stencil gets a buffer of colour only.
  frame().setSurfaceBuffers(kSurfaceDefaultDepthBits, kSurfaceDefaultStencilBits, 0, false);
  EXPECT_EQ(first.Get(), map().parts().frameStep.getRenderTarget().Get());
  frame().setSurfaceBuffers(0, 0, 0, false);
  vitrel::SmartPtr<vitrel::RenderTarget> second = map().parts().frameStep.getRenderTarget();
  ASSERT_NE(nullptr, second.Get());
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_TRUE(second->IsValid());
  // Empty slots.
  EXPECT_EQ(0, second->GetAttachment(vitrel::kAttachDepth)->width);
  EXPECT_EQ(0, second->GetAttachment(vitrel::kAttachStencil)->width);
  EXPECT_EQ(40, second->GetAttachment(vitrel::kAttachColor0)->width);
  EXPECT_EQ(second.Get(), map().parts().frameStep.getRenderTarget().Get());
}

TEST_F(MapViewFrameBuffersTest, SurfaceKindsMakeNoAttachmentsAndDrawOnTheSurface) {
  for (int32_t kind : {kRenderKindSurfaceTargetA, kRenderKindSurfaceTargetB}) {
    MakeView(false, 0, 0, 32, 32);
    view_->getMapView().getFramework()->SetRenderSystemKind(kind);
    vitrel::SmartPtr<vitrel::RenderTarget> target = map().parts().frameStep.getRenderTarget();
    ASSERT_NE(nullptr, target.Get()) << kind;
    EXPECT_FALSE(target->IsValid()) << kind;
    EXPECT_EQ(nullptr, target->GetAttachmentTexture(vitrel::kAttachColor0)) << kind;
    // A viewport change does not make attachments either.
    MapViewportParam viewport = map().parts().viewportState.getViewport();
    viewport.width = 16;
    map().parts().viewportState.setMapViewportInner(&viewport, 1.0f);
    EXPECT_EQ(target.Get(), map().parts().frameStep.getRenderTarget().Get()) << kind;

    ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
    map().deviceSide().bindRenderTarget();
    ClearRect(0, 0, 8, 8, kRed);
    map().deviceSide().unbindRenderTarget();
    EXPECT_EQ(-1, map().deviceSide().Blend()) << kind;
    const std::vector<Rgba> pixels = ReadSurface();
    EXPECT_EQ(kRed, At(pixels, 2, 2)) << kind;
    EXPECT_EQ(kBlue, At(pixels, 20, 20)) << kind;
    view_ = nullptr;
  }
}

TEST_F(MapViewFrameBuffersTest, TheMainFrameBufferIsCopiedOneToOneOntoTheViewsRectangle) {
  // 32 x 16 at (8, 4) from the top-left: GL rows 44 to 59 of the surface.
  constexpr int32_t kX = 8, kY = 4, kW = 32, kH = 16;
  MakeView(false, kX, kY, kW, kH);
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
  map().deviceSide().bindRenderTarget();
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_NE(0, bound);
  // Left half red, right half green, the target's first and last pixels
  // white.
  ClearRect(0, 0, kW / 2, kH, kRed);
  ClearRect(kW / 2, 0, kW / 2, kH, kGreen);
  ClearRect(0, 0, 1, 1, kWhite);
  ClearRect(kW - 1, kH - 1, 1, 1, kWhite);
  map().deviceSide().unbindRenderTarget();
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(0, bound);
  // What the view drew stayed off the surface.
  EXPECT_EQ(kBlue, At(ReadSurface(), kX + 2, kFboTestSurface - kY - kH + 2));

  EXPECT_EQ(0, map().deviceSide().Blend());
  const std::vector<Rgba> pixels = ReadSurface();
  const int32_t bottom = kFboTestSurface - kY - kH;
  int mismatches = 0;
  for (int32_t y = 0; y < kFboTestSurface; ++y) {
    for (int32_t x = 0; x < kFboTestSurface; ++x) {
      Rgba expected = kBlue;
      const int32_t fx = x - kX;
      const int32_t fy = y - bottom;
      if (fx >= 0 && fx < kW && fy >= 0 && fy < kH) {
        expected = fx < kW / 2 ? kRed : kGreen;
        if ((fx == 0 && fy == 0) || (fx == kW - 1 && fy == kH - 1)) expected = kWhite;
      }
      if (!(At(pixels, x, y) == expected) && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << At(pixels, x, y) << ", expected " << expected;
      }
    }
  }
  EXPECT_EQ(0, mismatches);
}

TEST_F(MapViewFrameBuffersTest, TheMainFrameBufferIsCopiedOncePerRenderFrame) {
  MakeView(false, 0, 0, 32, 32);
  // A pixel of the view's rectangle (the surface's top left; GL rows from
  // the bottom).
  const auto viewPixel = [this]() { return At(ReadSurface(), 2, kFboTestSurface - 3); };
  // A render frame (its start runs the view's queued render tasks): the
  // view draws, the base view's finish step copies the buffer.
  view_->PreRender(0);
  map().deviceSide().bindRenderTarget();
  ClearRect(0, 0, 32, 32, kRed);
  map().deviceSide().unbindRenderTarget();
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
  view_->Finish();
  EXPECT_EQ(kRed, viewPixel());
  // The device's frame loop blends the same frame again: no second copy
  // (the blue drawn in between stays), the first copy's result.
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
  EXPECT_EQ(0, map().deviceSide().Blend());
  EXPECT_EQ(kBlue, viewPixel());
  // The next frame copies again.
  view_->PreRender(0);
  EXPECT_EQ(0, map().deviceSide().Blend());
  EXPECT_EQ(kRed, viewPixel());
  view_->Finish();
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
  EXPECT_EQ(0, map().deviceSide().Blend());
  EXPECT_EQ(kBlue, viewPixel());
}

TEST_F(MapViewFrameBuffersTest, WithTheMainFrameBufferOffAViewDrawsOntoTheSurface) {
  MakeView(false, 0, 0, 32, 32);
  frame().setMainFrameBufferEnabled(false);
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
  map().deviceSide().bindRenderTarget();
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(0, bound);
  ClearRect(0, 0, 8, 8, kRed);
  map().deviceSide().unbindRenderTarget();
  EXPECT_EQ(nullptr, frame().getMainFrameBuffer());
  EXPECT_EQ(-1, map().deviceSide().Blend());
  EXPECT_EQ(kRed, At(ReadSurface(), 2, 2));
}

// A view alone on a surface it covers draws straight onto it: the buffer
// it drew into before goes, and Blend copies nothing over the frame. Back in
// company, it draws into a new buffer that Blend copies again.
TEST_F(MapViewFrameBuffersTest, AViewAloneOnTheWholeSurfaceDrawsStraightOntoItWithoutItsBuffer) {
  MakeView(false, 0, 0, kFboTestSurface, kFboTestSurface);
  GLint bound = -1;
  // A frame with company: green into the buffer, copied.
  view_->PreRender(0);
  map().deviceSide().setSurfaceBuffers(kSurfaceDefaultDepthBits, kSurfaceDefaultStencilBits, 0, false);
  map().deviceSide().bindRenderTarget();
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_NE(0, bound);
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kGreen);
  map().deviceSide().unbindRenderTarget();
  ASSERT_EQ(0, map().deviceSide().Blend());
  ASSERT_EQ(kGreen, At(ReadSurface(), 20, 20));
  // Alone: red straight onto the blue surface; no copy of the old green.
  view_->PreRender(0);
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
  map().deviceSide().setSurfaceBuffers(kSurfaceDefaultDepthBits, kSurfaceDefaultStencilBits, 0, true);
  map().deviceSide().bindRenderTarget();
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(0, bound);
  ClearRect(0, 0, 8, 8, kRed);
  map().deviceSide().unbindRenderTarget();
  EXPECT_TRUE(frame().getDrewStraightFlag());
  EXPECT_EQ(nullptr, frame().getMainFrameBuffer());
  EXPECT_EQ(0, map().deviceSide().Blend());
  std::vector<Rgba> surface = ReadSurface();
  EXPECT_EQ(kRed, At(surface, 2, 2));
  EXPECT_EQ(kBlue, At(surface, 20, 20));
  // In company again: a new buffer, copied over the surface.
  view_->PreRender(0);
  map().deviceSide().setSurfaceBuffers(kSurfaceDefaultDepthBits, kSurfaceDefaultStencilBits, 0, false);
  map().deviceSide().bindRenderTarget();
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_NE(0, bound);
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kRed);
  map().deviceSide().unbindRenderTarget();
  EXPECT_FALSE(frame().getDrewStraightFlag());
  ASSERT_NE(nullptr, frame().getMainFrameBuffer());
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
  EXPECT_EQ(0, map().deviceSide().Blend());
  EXPECT_EQ(kRed, At(ReadSurface(), 20, 20));
}

// Drawn straight, the view's depth is on the surface and stays there: what
// is drawn after Blend (the host's models) is tested against the map's
// scene, with no clear between them; the stencil goes back to its clear
// value.
TEST_F(MapViewFrameBuffersTest, AfterAStraightFrameTheSurfaceKeepsTheScenesDepth) {
  GLint depthBits = 0;
  GLint stencilBits = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  if (depthBits == 0 || stencilBits == 0) GTEST_SKIP() << "the test surface has no depth or stencil";
  MakeView(false, 0, 0, kFboTestSurface, kFboTestSurface);
  view_->PreRender(0);
  map().deviceSide().setSurfaceBuffers(kSurfaceDefaultDepthBits, kSurfaceDefaultStencilBits, 0, true);
  map().deviceSide().bindRenderTarget();
  ASSERT_TRUE(frame().getDrewStraightFlag());
  // The view's frame: blue, near depth, stencil 5.
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
  glDepthMask(GL_TRUE);
  glClearDepthf(0.1f);
  glStencilMask(0xff);
  glClearStencil(5);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  map().deviceSide().unbindRenderTarget();
  ASSERT_EQ(0, map().deviceSide().Blend());
  // Behind the view's depth (0.1 maps to -0.8) the probe fails the depth
  // test; in front of it, with stencil 0, it passes.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, kFboTestSurface, kFboTestSurface);
  ASSERT_TRUE(DrawDepthStencilProbe(0.5f, 0));
  EXPECT_EQ(kBlue, At(ReadSurface(), 20, 20));
  ASSERT_TRUE(DrawDepthStencilProbe(-0.9f, 0));
  EXPECT_EQ(kGreen, At(ReadSurface(), 20, 20));
}

// Alone on the surface, a view keeps its buffer where the copy is more than
// a plain copy: a part of the surface, multisampling asked, a frame-rate
// gate.
TEST_F(MapViewFrameBuffersTest, AViewAloneKeepsItsBufferWhereTheCopyIsMoreThanAPlainCopy) {
  struct Case {
    const char* name;
    int32_t side, samples;
    bool gated;
  };
  const Case cases[] = {
      {"a part of the surface", 32, 0, false},
      {"multisampling asked", kFboTestSurface, 4, false},
      {"a frame-rate gate", kFboTestSurface, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeView(false, 0, 0, c.side, c.side);
    frame().setSurfaceBuffers(kSurfaceDefaultDepthBits, kSurfaceDefaultStencilBits, c.samples, true);
    frame().setFPSControl(c.gated);
    map().deviceSide().bindRenderTarget();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_NE(0, bound);
    map().deviceSide().unbindRenderTarget();
    EXPECT_FALSE(frame().getDrewStraightFlag());
    EXPECT_NE(nullptr, frame().getMainFrameBuffer());
  }
}

TEST_F(MapViewFrameBuffersTest, UnbindReleasesTheBoundTargetAfterAViewportChange) {
  MakeView(false, 0, 0, 32, 32);
  map().deviceSide().bindRenderTarget();
  vitrel::RenderTarget* bound = frame().getMainFrameBuffer();
  MapViewportParam viewport = map().parts().viewportState.getViewport();
  viewport.width = 20;
  map().parts().viewportState.setMapViewportInner(&viewport, 1.0f);
  map().deviceSide().unbindRenderTarget();
  GLint binding = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  EXPECT_EQ(0, binding);
  // The outdated target is replaced only at the next request.
  EXPECT_EQ(bound, frame().getMainFrameBuffer());
  EXPECT_EQ(20, map().parts().frameStep.getRenderTarget()->GetAttachment(vitrel::kAttachColor0)->width);
}

class MapViewHudCompositeTest : public MapViewFrameBuffersTest {
 protected:
  // 24 x 12 at (8, 4): a 32 x 16 HUD with the texture scale (0.75, 0.75).
  static constexpr int32_t kX = 8, kY = 4, kW = 24, kH = 12;

  void SetUp() override {
    MapViewFrameBuffersTest::SetUp();
    if (IsSkipped()) return;
    MakeView(true, kX, kY, kW, kH);
    // A frame the map rendered.
    frame().setFPSControl(true);
    vitrel::StateMachine* states = view_->GetFramework()->GetStateMachine();
    states->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
    states->SetBool(vitrel::kBoolStateMapRunning, true);
    map().parts().frameStep.Culling(20);
    frame().beginRender(20);
    ASSERT_TRUE(frame().getFrameRenderedFlag());
    // The HUD: red up to column 7, green beyond. The pixel checked at a
    // quarter of the width reads HUD column 6.5 with the scale 0.75 (red),
    // column 8.7 without it (green).
    map().deviceSide().bindRenderTarget();
    ClearRect(0, 0, 32, 16, kGreen);
    ClearRect(0, 0, 7, kH, kRed);
    map().deviceSide().unbindRenderTarget();
    // The shape: opaque over the left half, clear over the right half.
    shape_ = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
    vitrel::TextureDesc desc;
    desc.format = vitrel::kFormatCodeRGBA8;
    desc.width = 4;
    desc.height = 1;
    desc.unpack_alignment = 4;
    const uint8_t texels[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255, 0};
    ASSERT_EQ(0, shape_->Create(desc, texels));
    // Without mipmaps: filtered linearly, clamped.
    shape_->SetSamplerState(rs_->GetRenderManager()->GetSamplerStateByIndex(kFboTestShapeSampler));
    transition_ = vitrel::SmartPtr<MapViewTransition>::Adopt(new MapViewTransition());
    ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
  }
  void TearDown() override {
    shape_ = nullptr;
    transition_ = nullptr;
    MapViewFrameBuffersTest::TearDown();
  }
  void Provide(bool shape, bool transition) {
    view_->getMapView().getFramework()->SetShapeTexture(shape ? shape_.Get() : nullptr);
    vitrel::ServiceTable services(view_->GetFramework());
    services.Remove(kFadeTransitionService);
    if (transition) services.Add(kFadeTransitionService, transition_.Get());
  }
  // Surface pixels at a quarter and three quarters of the HUD's width, in
  // its middle row.
  Rgba Opaque(const std::vector<Rgba>& pixels) { return At(pixels, kX + kW / 4, kFboTestSurface - kY - kH / 2); }
  Rgba Clear(const std::vector<Rgba>& pixels) { return At(pixels, kX + 3 * kW / 4, kFboTestSurface - kY - kH / 2); }

  vitrel::SmartPtr<vitrel::Texture> shape_;
  vitrel::SmartPtr<MapViewTransition> transition_;
};

TEST_F(MapViewHudCompositeTest, TheHudShowsThroughTheShapeAtItsPlace) {
  Provide(true, true);
  transition_->Start(1, 1.0f, 0, 0);
  EXPECT_EQ(0, map().deviceSide().Blend());
  std::vector<Rgba> pixels = ReadSurface();
  EXPECT_EQ(kRed, Opaque(pixels));
  EXPECT_EQ(kBlue, Clear(pixels));
  // Outside the view's rectangle the surface is untouched.
  EXPECT_EQ(kBlue, At(pixels, kX - 1, kFboTestSurface - kY - kH / 2));
  EXPECT_EQ(kBlue, At(pixels, kX + kW / 4, kFboTestSurface - kY + 1));
  EXPECT_EQ(kBlue, At(pixels, kX + kW / 4, kFboTestSurface - kY - kH - 1));

  // Half way through the transition the HUD is half blended in.
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
  transition_->Start(0, 0.5f, 0, 0);
  EXPECT_EQ(0, map().deviceSide().Blend());
  pixels = ReadSurface();
  const Rgba half = Opaque(pixels);
  EXPECT_NEAR(128, half.r, 2);
  EXPECT_NEAR(127, half.b, 2);
  EXPECT_EQ(0, half.g);
}

TEST_F(MapViewHudCompositeTest, TheHudIsCompositedOncePerRenderFrame) {
  Provide(true, true);
  // Half way through the transition a second composite in the same frame
  // would blend the HUD in twice (red above 128).
  transition_->Start(0, 0.5f, 0, 0);
  view_->PreRender(20);
  // The base view's render and finish steps and the device's frame loop
  // all blend an irregular-shape view.
  view_->DoRender(20);
  view_->Finish();
  EXPECT_EQ(0, map().deviceSide().Blend());
  Rgba half = Opaque(ReadSurface());
  EXPECT_NEAR(128, half.r, 2);
  EXPECT_NEAR(127, half.b, 2);
  // The next frame composites again, once.
  ClearRect(0, 0, kFboTestSurface, kFboTestSurface, kBlue);
  view_->PreRender(20);
  view_->Finish();
  EXPECT_EQ(0, map().deviceSide().Blend());
  half = Opaque(ReadSurface());
  EXPECT_NEAR(128, half.r, 2);
  EXPECT_NEAR(127, half.b, 2);
}

TEST_F(MapViewHudCompositeTest, NothingIsDrawnWithoutTheShapeTheTransitionOrARenderedFrame) {
  struct Case {
    bool shape, transition, running;
  };
  const Case cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
  for (const Case& c : cases) {
    Provide(c.shape, c.transition);
    view_->GetFramework()->GetStateMachine()->SetBool(vitrel::kBoolStateMapRunning, c.running);
    EXPECT_EQ(-1, map().deviceSide().Blend()) << c.shape << c.transition << c.running;
    EXPECT_EQ(kBlue, Opaque(ReadSurface())) << c.shape << c.transition << c.running;
  }
}

}  // namespace
}  // namespace veld
