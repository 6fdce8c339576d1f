// The map render system's initialisation against the context version it
// finds: this program runs with Mesa's OpenGL ES version held at 2.0, so every
// context a device makes is a true ES 2 context.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <future>

#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

// Set before any EGL display exists.
const int g_mapRsysEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

using egl_test::LogCollector;

class MapRsysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, g_mapRsysEs2Override);
    egl_test::DisplayKeeper::Hold();
  }

  veld::RenderDeviceWrap MakeDevice(int32_t vendor) {
    veld::DeviceCreateParam param;
    param.vendor = vendor;
    const int32_t id = controller_.createDevice(param);
    EXPECT_EQ(0, id);
    return controller_.getDevicesManager().GetDevice(id);
  }

  void DestroyDevice(veld::RenderDeviceWrap& device) {
    device->identity().setBeToDestroy(true);
    veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
      device->releaseRenderSystem();
      device->destroyEGLContext();
      return true;
    });
    controller_.getDevicesManager().ClearDevice(device->identity().getDeviceId());
    device = nullptr;
  }

  veld::CZvOrvoController controller_;
};

// An OpenGL ES 3 render system on a context that only reached ES 2 refuses
// to initialise; an ES 2 render system accepts the same context.
TEST_F(MapRsysTest, Es3RenderSystemRefusesEs2Context) {
  struct Case {
    int32_t vendor;
    bool initialised;
  };
  const Case cases[] = {{veld::kVendorOpenGLES3, false}, {veld::kVendorOpenGLES2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendor);
    LogCollector log;
    egl_test::SinkCollector sink;
    veld::RenderDeviceWrap device = MakeDevice(c.vendor);
    ASSERT_NE(nullptr, device.Get());
    EXPECT_TRUE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->createEGLContext(); }));
    EXPECT_EQ(vitrel::kRenderSystemGLES2, device->surface().renderTarget()->obtainedVersion());
    EXPECT_EQ(c.initialised, veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->initRenderSystem(); }));
    EXPECT_EQ(c.initialised, device->surface().getMapRenderSystem()->isInitialized());
    const int refusals = log.Count("opengl context version not surpport 3.0!");
    EXPECT_EQ(c.initialised ? 0 : 1, refusals);
    EXPECT_EQ(c.initialised ? 0 : 1, sink.Count("opengl context version not surpport 3.0!"));
    // A second initialisation never succeeds (after a refusal it is refused
    // again for the same reason).
    EXPECT_FALSE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->initRenderSystem(); }));
    DestroyDevice(device);
  }
}

TEST_F(MapRsysTest, UninitWithoutInitCallsNothing) {
  veld::CMapRenderSystem system(veld::kVendorOpenGLES3, 0);
  EXPECT_TRUE(system.uninit());
  EXPECT_FALSE(system.isInitialized());
  // Frame forwards do nothing before initialisation.
  EXPECT_FALSE(system.beginFrame());
  EXPECT_FALSE(system.endFrame());
}

}  // namespace
