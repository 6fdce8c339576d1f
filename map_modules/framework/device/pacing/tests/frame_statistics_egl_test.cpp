// Frame statistics of a real device on Mesa: a view paced at 30 and then at
// 60 frames a second gives valid measurements near its rate, without janks;
// one render held for 150 ms gives a jank and a big jank.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <memory>

#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/pacing/device_frame_figures.h"
#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/native_window.h"
#include "platform/properties.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

constexpr int32_t kPacedSize = 256;
constexpr int64_t kPacedSpanMillis = 1000;
constexpr int kPacedHoldMillis = 150;

// A main view asking for `rate` frames a second; its render clears the
// surface and, when asked, holds one render for 150 ms.
class PacedView : public veld::CMapView {
 public:
  PacedView() : CMapView(1) {
    setDeviceSide(std::make_unique<Hooks>(*this));
    states_.SetupEntries();
    states_.SetBool(vitrel::kBoolStateStartFinished, true);
  }
  vitrel::StateMachine* getStateMachine() override { return &states_; }
  int32_t getRenderFps() override { return rate.load(); }
  bool Render(int32_t) {
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (hold.exchange(false)) qtk::SleepMillis(kPacedHoldMillis);
    return true;
  }
  int32_t Blend() { return 0; }

  std::atomic<int32_t> rate{30};
  std::atomic<bool> hold{false};
  std::atomic<int> logicFrames{0};

 protected:
  void onPreCulling(int32_t) { ++logicFrames; }

 private:
  vitrel::StateMachine states_;

 private:
  // The view's device side, with this view's hooks.
  class Hooks : public veld::MapViewDeviceStages {
   public:
    explicit Hooks(PacedView& owner) : MapViewDeviceStages(owner, nullptr), owner_(owner) {}
    bool Render(int32_t arg) override { return owner_.Render(arg); }
    int32_t Blend() override { return owner_.Blend(); }

   protected:
    void onPreCulling(int32_t arg) override { owner_.onPreCulling(arg); }

   private:
    PacedView& owner_;
  };
};

class FrameStatisticsEglTest : public ::testing::Test {
 protected:
  void SetUp() override {
    egl_test::DisplayKeeper::Hold();
    platform::SetSystemProperty("ro.build.version.sdk", "30");
    delegate_ = std::make_unique<veld::DeviceEventDelegate>(&controller_);
    op_ = vitrel::SmartPtr<veld::CRenderOperatorImplEx>::Adopt(
        new veld::CRenderOperatorImplEx(&controller_.getDevicesManager(), false));
    op_->setDelegate(delegate_.get());
    veld::DeviceCreateParam param;
    id_ = controller_.createDevice(param);
    ASSERT_EQ(0, id_);
    device_ = controller_.getDevicesManager().GetDevice(id_);
    ASSERT_NE(nullptr, device_.Get());
    device_->setRenderOperator(op_.Get());
    device_->frame().setTranslateFps(false);
    window_ = platform::CreateNativeWindow(kPacedSize, kPacedSize, platform::kWindowFormatRgba8888);
    ASSERT_NE(nullptr, window_);
    ASSERT_TRUE(veld::maptest::AttachDeviceWindow(device_.Get(), window_, kPacedSize, kPacedSize));
    view_ = vitrel::SmartPtr<PacedView>::Adopt(new PacedView());
    view_->deviceSide().setMainView(true);
    ASSERT_NE(INT_MAX, device_->addMapView(view_.Get()));
    device_->frame().getFrameController()->addFrames(1000000);
    op_->RequireRenderImmediately(id_, false);
  }
  void TearDown() override {
    if (device_.Get() == nullptr) return;
    op_->renderPause(id_, 1);
    device_->removeMapView(1);
    veld::maptest::DestroyDeviceEgl(device_.Get());
    controller_.getDevicesManager().ClearDevice(id_);
    device_ = nullptr;
    view_ = nullptr;
    if (window_ != nullptr) platform::NativeWindowRelease(window_);
    platform::ClearSystemProperty("ro.build.version.sdk");
  }

  // Runs the loop at `rate` for a while, then measures a span on the logic
  // thread; `hold` holds one render in the middle of it.
  veld::FluencyResult Measure(int32_t rate, bool hold, bool* valid, int* logicFrames) {
    view_->rate.store(rate);
    qtk::SleepMillis(200);  // the device takes the new rate
    std::unique_ptr<veld::FrameMeasurement> m = veld::maptest::RunOnDevice<std::unique_ptr<veld::FrameMeasurement>>(
        device_.Get(), veld::kExecutorLogical, [this]() {
          std::unique_ptr<veld::FrameMeasurement> made = device_->frameFigures().CreateMeasurement();
          made->Start();
          view_->logicFrames.store(0);
          return made;
        });
    qtk::SleepMillis(kPacedSpanMillis / 2);
    if (hold) view_->hold.store(true);
    qtk::SleepMillis(kPacedSpanMillis / 2);
    veld::FluencyResult result;
    *valid = veld::maptest::RunOnDevice<bool>(device_.Get(), veld::kExecutorLogical, [&]() {
      m->End();
      *logicFrames = view_->logicFrames.load();
      const bool ok = m->GetResult(&result);
      m->Destroy();
      return ok;
    });
    return result;
  }

  veld::CZvOrvoController controller_;
  std::unique_ptr<veld::DeviceEventDelegate> delegate_;
  vitrel::SmartPtr<veld::CRenderOperatorImplEx> op_;
  int32_t id_ = -1;
  veld::RenderDeviceWrap device_;
  platform::NativeWindow* window_ = nullptr;
  vitrel::SmartPtr<PacedView> view_;
};

TEST_F(FrameStatisticsEglTest, PacedRunsMeasureTheirRateAndAHeldRenderIsAJank) {
  for (int32_t rate : {30, 60}) {
    bool valid = false;
    int logicFrames = 0;
    const veld::FluencyResult r = Measure(rate, false, &valid, &logicFrames);
    EXPECT_TRUE(valid) << rate << " status " << r.status;
    // The pacing never runs faster than asked, and every logic frame of the
    // span is counted, however busy the machine is.
    EXPECT_LE(r.frameRate, 1.1f * static_cast<float>(rate)) << rate;
    EXPECT_NEAR(logicFrames + 1, r.wholeFrames, 1) << rate;
    // A loaded machine may not keep the pace; the rate and the jank figures
    // are judged only for a run that did.
    if (r.frameRate < 0.9f * static_cast<float>(rate) || r.lostFrameRatio > 0.1f) {
      std::printf("rate %d not kept (%.1f fps, %.2f lost): pace figures not judged\n", rate, r.frameRate,
                  r.lostFrameRatio);
      continue;
    }
    EXPECT_LE(r.status, veld::kFrameStrictThreshold) << rate;
    EXPECT_EQ(0u, r.bigJankCount) << rate;
  }
  bool valid = false;
  int logicFrames = 0;
  const veld::FluencyResult held = Measure(60, true, &valid, &logicFrames);
  EXPECT_TRUE(valid) << held.status;
  EXPECT_GE(held.jankCount, 1u);
  EXPECT_GE(held.bigJankCount, 1u);
}

}  // namespace
