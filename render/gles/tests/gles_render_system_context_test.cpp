// A render system that owns its EGL context. In a program of its own: the
// context's display is terminated at the end, which must not meet the
// never-terminated display of the headless test contexts.
#include <GLES2/gl2.h>

#include <vector>

#include "gtest/gtest.h"
#include "platform/native_window.h"
#include "render/gles/render_system_factory.h"
#include "render/system/render_context.h"

namespace vitrel {
namespace {

std::vector<uint8_t> Rgba(int r, int g, int b, int a) {
  return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}

// A render system that owns its context: the pairs of the render context
// create it, and a clear reads back.
TEST(RenderSystemOwnedContextTest, InitializeCreatesTheContext) {
  platform::NativeWindow* window = platform::CreateNativeWindow(16, 16, 1);
  ASSERT_NE(window, nullptr);
  // RGBA 8888, depth 24, stencil 8, no multisampling (Mesa leaks driver
  // memory of multisampled configurations when the display is terminated).
  GraphicsConfig pairs[] = {
      {1, reinterpret_cast<int64_t>(window)},
      {2, kRenderSystemGLES3},
      {5, 16},
      {6, 16},
      {7, 8},
      {8, 8},
      {9, 8},
      {10, 8},
      {11, 24},
      {12, 8},
      {13, 0},
      {15, 0},
  };
  SmartPtr<RenderSystem> rs = SmartPtr<RenderSystem>::Adopt(CreateRenderSystem(kRenderSystemGLES3));
  ASSERT_TRUE(rs->Initialize(pairs, sizeof pairs / sizeof pairs[0]));
  ASSERT_NE(rs->GetRenderContext(), nullptr);
  EXPECT_TRUE(rs->GetVersion() == kRenderSystemGLES3 || rs->GetVersion() == kRenderSystemGLES2);
  Viewport vp;
  vp.width = 16;
  vp.height = 16;
  rs->SetViewport(vp);
  rs->Clear(kClearColor, Vector4f{0.0f, 1.0f, 1.0f, 1.0f}, 0, 1.0f);
  ReadPixelResult r;
  ASSERT_TRUE(rs->ReadPixel(r, 8, 8, 1, 1, 0, kPixelFormatRGBA8));
  EXPECT_EQ(r.pixels, Rgba(0, 255, 255, 255));
  rs->Destroy();
  rs.Reset();
  platform::NativeWindowRelease(window);
}

}  // namespace
}  // namespace vitrel
