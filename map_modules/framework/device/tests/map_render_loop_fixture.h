// Test fixture of the render loop on devices with their own GL and logic
// threads, shared by the render operator tests.
#pragma once

#include <gtest/gtest.h>

#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/device/render_operator.h"

namespace veld {
namespace maptest {

// A render operator over a device manager; `Delegate` is the operator's
// event delegate and takes the manager in its constructor.
template <class Delegate>
class RenderLoopFixture : public ::testing::Test {
 protected:
  RenderLoopFixture() : delegate_(&devices_) {}

  void SetUp() override {
    op_ = vitrel::SmartPtr<CRenderOperatorImplEx>::Adopt(new CRenderOperatorImplEx(&devices_, false));
    op_->setDelegate(&delegate_);
  }
  void TearDown() override {
    for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
      // Releases a logic thread waiting in the frame handshake.
      RenderDeviceWrap device = devices_.GetDevice(id);
      if (device.Get() != nullptr) device->frameSync().MutexThreadUnlock();
      device = nullptr;
      devices_.ClearDevice(id);
    }
    op_ = nullptr;
  }

  // An OpenGL ES 3 device with threads of its own in slot `id`, paced by the
  // vsync controller when `vsync` is set.
  CGLRenderDevice* AddDevice(EGLDeviceID id, bool vsync = false) {
    CGLRenderDevice* device = new CGLRenderDevice(id, true, true, nullptr, kVendorOpenGLES3, vsync, false);
    device->setRenderOperator(op_.Get());
    device->initThreads(nullptr, kThreadModeOwned, nullptr, 0);
    devices_.SetDevice(id, device);
    return device;
  }

  CRenderDevicesManager devices_;
  Delegate delegate_;
  vitrel::SmartPtr<CRenderOperatorImplEx> op_;
};

}  // namespace maptest
}  // namespace veld
