// On Mesa, with the map controller's render operator pacing a device with
// its own GL and logic threads: a render request made on a view from the
// host's thread gets a frame drawn, also once the device's paced frames have
// run out and its loop has stopped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <functional>

#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/native_window.h"
#include "platform/properties.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/pipeline/base_view.h"

namespace veld {
namespace {

// Mesa's rasteriser draws on the calling thread: its own worker threads
// synchronise in ways the race detector cannot see into. Set before any EGL
// call.
const int kRequestSerialRasteriser = setenv("LP_NUM_THREADS", "0", 1);
// Bound of every wait, only reached when the view fails: a run takes about
// 2 s under the race detector, yet on a machine loaded four times over a
// bound of 20 s ran out once in 15 runs.
constexpr int64_t kRequestWaitMs = 90000;
// The reason code the business-data facet asks with.
constexpr int32_t kRequestReason = 2001;

// Counts the view's framework renders (its begin-render phase, GL thread).
void RequestCountRender(void* target, void*) { static_cast<std::atomic<int>*>(target)->fetch_add(1); }

// Polls `done` until it holds, at most kRequestWaitMs.
bool WaitFor(const std::function<bool()>& done) {
  const int64_t start = qtk::MonotonicMillis();
  while (!done()) {
    if (qtk::MonotonicMillis() - start > kRequestWaitMs) return false;
    qtk::SleepMillis(2);
  }
  return true;
}

class MapViewRenderRequestMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kRequestSerialRasteriser, 0);
    egl_test::DisplayKeeper::Hold();
    platform::SetSystemProperty("ro.build.version.sdk", "30");
    ASSERT_TRUE(controller_.initialize(MapEnv()));
    id_ = controller_.createDevice(DeviceCreateParam());
    ASSERT_GE(id_, 0);
    device_ = controller_.getDevicesManager().GetDevice(id_);
    ASSERT_NE(nullptr, device_.Get());
    window_ = platform::CreateNativeWindow(64, 48, platform::kWindowFormatRgba8888);
    ASSERT_NE(nullptr, window_);
    ASSERT_TRUE(maptest::AttachDeviceWindow(device_.Get(), window_, 64, 48));

    // Not the main view: its creation starts no frames, so its states are
    // set up before any frame runs.
    MapViewCreateParam param;
    param.width = 64;
    param.height = 48;
    param.screenWidth = 64;
    param.screenHeight = 48;
    param.configTableName = "config_1";
    int32_t error = 99;
    engineId_ = controller_.createMapView(nullptr, nullptr, id_, param, &error);
    ASSERT_EQ(kCreateViewOk, error);
    ASSERT_NE(0u, engineId_);
    ASSERT_TRUE(maptest::RunOnDevice<bool>(device_.Get(), kExecutorLogical, [this]() {
      view_ = device_->views().findMapView(static_cast<int32_t>(engineId_));
      if (view_ == nullptr || view_->deviceSide().getBaseView() == nullptr) return false;
      vitrel::Framework* framework = view_->deviceSide().getBaseView()->GetFramework();
      vitrel::StateMachine* states = framework->GetStateMachine();
      if (!states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning)) states->SetupEntries();
      states->SetBool(vitrel::kBoolStateMapRunning, true);
      states->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
      framework->AddFrameListener(vitrel::kPhaseBeginRender,
                                  vitrel::StateObserver::BindFunction(&RequestCountRender, &renders_));
      return true;
    }));
  }

  void TearDown() override {
    view_ = nullptr;
    if (device_ != nullptr) {
      if (engineId_ != 0) {
        EXPECT_TRUE(controller_.destroyMapView(engineId_));
        EXPECT_TRUE(device_->viewTasks().waitViewTasksDone(10000));
      }
      maptest::DestroyDeviceEgl(device_.Get());
      device_ = nullptr;
    }
    controller_.unInitialize();
    if (window_ != nullptr) platform::NativeWindowRelease(window_);
    platform::ClearSystemProperty("ro.build.version.sdk");
  }

  // Waits until the device's paced frames have run out and its loop has
  // stopped, then lets the frame in flight finish on both threads (the last
  // logic frame hands its render to the GL thread).
  bool WaitUntilIdle() {
    IRenderFrameController* frames = device_->frame().getFrameController();
    if (!WaitFor([frames]() { return frames->getDropFrameState() && frames->getRemainFrames() == 0; })) return false;
    maptest::RunOnDevice<bool>(device_.Get(), kExecutorLogical, []() { return true; });
    maptest::RunOnGL<bool>(device_.Get(), []() { return true; });
    return true;
  }

  CZvOrvoController controller_;
  EGLDeviceID id_ = -1;
  uint32_t engineId_ = 0;
  RenderDeviceWrap device_;
  platform::NativeWindow* window_ = nullptr;
  vitrel::SmartPtr<CMapView> view_;
  std::atomic<int> renders_{0};
};

TEST_F(MapViewRenderRequestMtTest, ARequestFromTheHostsThreadOnAnIdleViewGetsAFrameDrawn) {
  // Frames start as the controller starts them for a main view; the first
  // initialises the view, then they run out and the loop stops.
  controller_.getRenderOperator()->RequireRenderImmediately(id_, false);
  ASSERT_TRUE(WaitFor([this]() { return view_->parts().resources.isReady(); })) << "the view was not initialised";
  ASSERT_TRUE(WaitUntilIdle()) << "the loop did not stop";

  // Each request on the idle view gets a frame drawn.
  for (int round = 0; round < 2; ++round) {
    const int before = renders_.load();
    view_->RequireMapRender(kRequestReason);
    ASSERT_TRUE(WaitFor([this, before]() { return renders_.load() > before; })) << "no frame, round " << round;
    ASSERT_TRUE(WaitUntilIdle()) << "the loop did not stop, round " << round;
  }
}

}  // namespace
}  // namespace veld
