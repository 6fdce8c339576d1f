// The device's EGL context and window surface on its own GL thread.
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "platform/native_window.h"
#include "platform/properties.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

using egl_test::LogCollector;

// Colour bits of the 8-8-8 surface the default configuration list starts
// with.
constexpr int32_t kSurfaceColorBits = 24;

class DevEglTest : public ::testing::Test {
 protected:
  void SetUp() override {
    egl_test::DisplayKeeper::Hold();
    platform::SetSystemProperty("ro.build.version.sdk", "30");
  }
  void TearDown() override { platform::ClearSystemProperty("ro.build.version.sdk"); }

  // A threaded device of `vendor` in slot 0 of the controller, its
  // attributes asking for `samples` (0: no anti-aliasing); without
  // `ownsEGL` it draws in a context its host makes current.
  veld::RenderDeviceWrap MakeDevice(int32_t vendor, int32_t samples = 0, bool ownsEGL = true) {
    veld::DeviceCreateParam param;
    param.vendor = vendor;
    param.ownsEGL = ownsEGL;
    param.attr.needAntialiasing = samples > 0;
    param.attr.sampleCount = samples;
    const int32_t id = controller_.createDevice(param);
    EXPECT_EQ(0, id);
    return controller_.getDevicesManager().GetDevice(id);
  }

  // Tears the EGL side down on the GL thread, then the device.
  void DestroyDevice(veld::RenderDeviceWrap& device) {
    device->identity().setBeToDestroy(true);
    veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
      device->destroyEGLContext();
      device->releaseRenderSystem();
      return true;
    });
    controller_.getDevicesManager().ClearDevice(device->identity().getDeviceId());
    device = nullptr;
  }

  veld::CZvOrvoController controller_;
};

TEST_F(DevEglTest, ScaledSurfaceOnTheGLThread) {
  veld::RenderDeviceWrap device = MakeDevice(veld::kVendorOpenGLES3);
  ASSERT_NE(nullptr, device.Get());
  platform::NativeWindow* window = platform::CreateNativeWindow(1080, 2340, platform::kWindowFormatRgba8888);
  ASSERT_NE(nullptr, window);

  EXPECT_TRUE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->createEGLContext(); }));
  EXPECT_TRUE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->initRenderSystem(); }));
  // Once initialised, a second initialisation is refused.
  EXPECT_FALSE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->initRenderSystem(); }));
  EXPECT_TRUE(device->surface().getMapRenderSystem()->isInitialized());

  device->surface().setDisplayAndWindow(0, reinterpret_cast<int64_t>(window));
  EXPECT_TRUE(device->changeContextScale(1.5f));

  // Still detached: nothing is created and a change is refused.
  int32_t width = -1;
  int32_t height = -1;
  veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
    device->createEGLSurface(1080, 2340);
    device->surface().renderTarget()->getSurfaceSize(&width, &height);
    return true;
  });
  EXPECT_EQ(0, width);
  EXPECT_EQ(0, height);
  EXPECT_FALSE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->changeEGLSurface(1080, 2340); }));

  device->identity().setSurfaceDettach(false);
  device->setSurfaceAttached(true);
  device->surface().setSurfaceSize(1080, 2340);
  veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
    device->createEGLSurface(1080, 2340);
    device->surface().renderTarget()->getSurfaceSize(&width, &height);
    return true;
  });
  EXPECT_EQ(1620, width);
  EXPECT_EQ(3510, height);
  EXPECT_TRUE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->presentFrame(); }));

  // A resize request at another scale resizes to the recorded size.
  veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
    veld::ResizeSurfaceMessage message(0.5f);
    EXPECT_TRUE(message.Do(device.Get()));
    device->surface().renderTarget()->getSurfaceSize(&width, &height);
    return true;
  });
  EXPECT_EQ(540, width);
  EXPECT_EQ(1170, height);

  // The screen-capture size hands the surface size to the render system.
  veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
    device->changeScreenCaptureSize(1080, 2340);
    return true;
  });
  EXPECT_EQ(540, device->surface().getMapRenderSystem()->getSurfaceWidth());
  EXPECT_EQ(1170, device->surface().getMapRenderSystem()->getSurfaceHeight());

  // The surface goes only once the handler marked it detached.
  veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
    device->destroyEGLSurface();
    return true;
  });
  EXPECT_TRUE(device->surface().renderTarget()->eglHelper().HasWindowSurface());
  device->identity().setSurfaceDettach(true);
  device->setSurfaceAttached(false);
  veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
    device->destroyEGLSurface();
    return true;
  });
  EXPECT_FALSE(device->surface().renderTarget()->eglHelper().HasWindowSurface());

  DestroyDevice(device);
  platform::NativeWindowRelease(window);
}

// The views of an OpenGL ES 3 device draw into their own frame buffers, so
// its surface is single-sampled with the colour, depth and stencil bits a
// multisampled choice would have had, and the samples the device asks for go
// to the views' frame buffers: none unless its attributes or a later request
// ask for them.
TEST_F(DevEglTest, SurfaceIsSingleSampledAndTheViewsTakeTheRequestedSamples) {
  struct Case {
    int32_t attributeSamples;  // 0: the attributes ask for no anti-aliasing
    int32_t requested;         // -1: no later request
    int32_t viewSamples;
  };
  const Case cases[] = {
      {0, -1, 0},
      {veld::kDeviceDefaultSamples, -1, veld::kDeviceDefaultSamples},
      {0, 2, 2},
      {4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attributes " << c.attributeSamples << ", requested " << c.requested);
    veld::RenderDeviceWrap device = MakeDevice(veld::kVendorOpenGLES3, c.attributeSamples);
    ASSERT_NE(nullptr, device.Get());
    if (c.requested >= 0) device->surface().setRequestedSamples(c.requested);
    ASSERT_TRUE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->createEGLContext(); }));
    int32_t depth = 0;
    int32_t stencil = 0;
    int32_t samples = 0;
    vitrel::EglSurfaceBuffers buffers;
    veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
      device->surface().renderTarget()->getSurfaceBuffers(&depth, &stencil, &samples);
      return device->surface().renderTarget()->eglHelper().GetPbufferSurfaceBuffers(&buffers);
    });
    EXPECT_LE(samples, 1);
    EXPECT_LE(buffers.samples, 1);
    EXPECT_EQ(kSurfaceColorBits, buffers.color_bits);
    EXPECT_EQ(veld::kSurfaceDefaultDepthBits, depth);
    EXPECT_EQ(veld::kSurfaceDefaultStencilBits, stencil);
    EXPECT_EQ(c.viewSamples, device->surface().surfaceSamples());
    DestroyDevice(device);
  }
}

TEST_F(DevEglTest, ContextRefusedWhileBeingDestroyed) {
  veld::RenderDeviceWrap device = MakeDevice(veld::kVendorOpenGLES3);
  ASSERT_NE(nullptr, device.Get());
  device->identity().setBeToDestroy(true);
  EXPECT_FALSE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->createEGLContext(); }));
  EXPECT_FALSE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->initRenderSystem(); }));
  EXPECT_FALSE(device->surface().renderTarget()->eglHelper().HasContext());
  DestroyDevice(device);
}

// A device without a context of its own (one inside a host's GL frame)
// prepares a frame exactly while some context is current on its GL thread,
// starting its render system in the first one; never while being destroyed.
TEST_F(DevEglTest, ADeviceInItsHostsContextPreparesAFrameWhileAContextIsCurrent) {
  veld::RenderDeviceWrap device = MakeDevice(veld::kVendorOpenGLES3, 0, false);
  ASSERT_NE(nullptr, device.Get());
  vitrel::EglHelper host;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
  ASSERT_TRUE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
    vitrel::RenderSystemVersion obtained = vitrel::kRenderSystemVersion0;
    int32_t minor = 0;
    if (!host.CreateEGLContext(nullptr, vitrel::kRenderSystemGLES3, obtained, minor)) return false;
    display = eglGetCurrentDisplay();
    surface = eglGetCurrentSurface(EGL_DRAW);
    context = eglGetCurrentContext();
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
  }));
  struct Step {
    const char* what;
    bool hostCurrent;
    bool destroying;
    bool prepared;
    // The render system has started (with the first frame in a context).
    bool started;
  };
  const Step steps[] = {
      {"no context current", false, false, false, false},
      {"the host's context current", true, false, true, true},
      {"the host's context let go", false, false, false, true},
      {"current again", true, false, true, true},
      {"being destroyed", true, true, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    device->identity().setBeToDestroy(step.destroying);
    const bool prepared = veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
      if (step.hostCurrent) {
        eglMakeCurrent(display, surface, surface, context);
      } else {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      return device->prepareContext();
    });
    EXPECT_EQ(step.prepared, prepared);
    EXPECT_EQ(step.started, device->surface().getMapRenderSystem()->isInitialized());
    if (step.hostCurrent && !step.destroying) {
      EXPECT_FALSE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->presentFrame(); }))
          << "the host presents its own frame";
    }
  }
  EXPECT_FALSE(device->surface().renderTarget()->eglHelper().HasContext()) << "no context of the device's own";
  veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
    device->releaseRenderSystem();
    host.doDestroyEGLContext();
    return true;
  });
  controller_.getDevicesManager().ClearDevice(device->identity().getDeviceId());
}

}  // namespace
