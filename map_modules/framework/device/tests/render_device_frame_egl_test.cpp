// A device with one map view rendering paced frames through the render
// loop on Mesa: the logic frame on the device's logic thread, the render on
// its GL thread with the device's own EGL context and window surface.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/native_window.h"
#include "platform/properties.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

// A main view that wants 30 frames a second and clears the surface to a
// colour of its own in each render.
class FrameEglView : public veld::CMapView {
 public:
  explicit FrameEglView(veld::CGLRenderDevice* device) : CMapView(1), device_(device) {
    setDeviceSide(std::make_unique<Hooks>(*this));
    states_.SetupEntries();
    states_.SetBool(vitrel::kBoolStateStartFinished, true);  // started
    renders_.reserve(256);
  }

  vitrel::StateMachine* getStateMachine() override { return &states_; }
  int32_t getRenderFps() override { return 30; }
  bool Render(int32_t) {
    Note("render", true);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (glGetError() != GL_NO_ERROR) ++glErrors;
    std::lock_guard<std::mutex> lock(mutex_);
    renders_.push_back(qtk::MonotonicMillis());
    return true;
  }
  int32_t Blend() {
    Note("blend", true);
    return 0;
  }
  // The stages of the first frames with the thread they ran on.
  std::vector<std::string> Stages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stages_;
  }
  std::vector<int64_t> Renders() {
    std::lock_guard<std::mutex> lock(mutex_);
    return renders_;
  }

  std::atomic<int> culled{0};
  std::atomic<int> wrongThread{0};
  std::atomic<int> glErrors{0};

 protected:
  void onPreCulling(int32_t) { Note("preculling", false); }
  void onCulling(int32_t) {
    Note("culling", false);
    ++culled;
  }
  void onUpdate(int32_t) { Note("update", false); }
  void onPreRender(int32_t) { Note("prerender", true); }
  void onRenderStage(int32_t) { Note("renderstage", true); }
  void onAfterRender(int32_t) { Note("afterrender", true); }

 private:
  void Note(const char* stage, bool gl) {
    if (gl ? !device_->threads().isInGLThread() : !device_->threads().isInLogicalThread()) ++wrongThread;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stages_.size() < 27) stages_.push_back(std::string(gl ? "gl." : "logic.") + stage);
  }

  veld::CGLRenderDevice* device_;
  std::vector<std::string> stages_;
  vitrel::StateMachine states_;
  std::mutex mutex_;
  std::vector<int64_t> renders_;

 private:
  // The view's device side, with this view's hooks.
  class Hooks : public veld::MapViewDeviceStages {
   public:
    explicit Hooks(FrameEglView& owner) : MapViewDeviceStages(owner, nullptr), owner_(owner) {}
    bool Render(int32_t arg) override { return owner_.Render(arg); }
    int32_t Blend() override { return owner_.Blend(); }

   protected:
    void onPreCulling(int32_t arg) override { owner_.onPreCulling(arg); }
    void onCulling(int32_t arg) override { owner_.onCulling(arg); }
    void onUpdate(int32_t arg) override { owner_.onUpdate(arg); }
    void onPreRender(int32_t arg) override { owner_.onPreRender(arg); }
    void onRenderStage(int32_t arg) override { owner_.onRenderStage(arg); }
    void onAfterRender(int32_t arg) override { owner_.onAfterRender(arg); }

   private:
    FrameEglView& owner_;
  };
};

TEST(RenderDeviceFrameEglTest, PacedFramesOnTheDeviceContext) {
  egl_test::DisplayKeeper::Hold();
  platform::SetSystemProperty("ro.build.version.sdk", "30");
  veld::CZvOrvoController controller;
  veld::DeviceEventDelegate delegate(&controller);
  vitrel::SmartPtr<veld::CRenderOperatorImplEx> op = vitrel::SmartPtr<veld::CRenderOperatorImplEx>::Adopt(
      new veld::CRenderOperatorImplEx(&controller.getDevicesManager(), false));
  op->setDelegate(&delegate);

  veld::DeviceCreateParam param;
  const int32_t id = controller.createDevice(param);
  ASSERT_EQ(0, id);
  veld::RenderDeviceWrap device = controller.getDevicesManager().GetDevice(id);
  ASSERT_NE(nullptr, device.Get());
  device->setRenderOperator(op.Get());

  // The device-created and surface-created steps on the GL thread.
  platform::NativeWindow* window = platform::CreateNativeWindow(64, 48, platform::kWindowFormatRgba8888);
  ASSERT_NE(nullptr, window);
  ASSERT_TRUE(veld::maptest::AttachDeviceWindow(device.Get(), window, 64, 48));

  vitrel::SmartPtr<FrameEglView> view = vitrel::SmartPtr<FrameEglView>::Adopt(new FrameEglView(device.Get()));
  view->deviceSide().setMainView(true);
  ASSERT_NE(INT_MAX, device->addMapView(view.Get()));

  // Frames for about a second at the view's 30 per second.
  device->frame().getFrameController()->addFrames(1000);
  op->RequireRenderImmediately(id, false);
  const int64_t start = qtk::MonotonicMillis();
  qtk::SleepMillis(1200);
  op->renderPause(id, 1);
  const std::vector<int64_t> renders = view->Renders();
  const int64_t elapsed = qtk::MonotonicMillis() - start;

  EXPECT_EQ(30, device->frame().getFrameController()->getFps());
  ASSERT_GE(renders.size(), 10u) << "frames in " << elapsed << " ms";
  // Paced, not free-running: about 36 frames in 1.2 s at 30 a second; a
  // loaded machine renders fewer, never many more.
  EXPECT_LE(renders.size(), 48u);
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < renders.size(); ++i) gaps.push_back(renders[i] - renders[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  EXPECT_GE(gaps[gaps.size() / 2], 25) << "median frame gap";
  EXPECT_EQ(0, view->wrongThread.load());
  // The first frames: each logic frame, then its render, in step order; the
  // next logic frame starts only after the render passed its pre-render.
  std::vector<std::string> frame = {"logic.preculling", "logic.culling",  "logic.update",   "gl.prerender",
                                    "gl.render",        "gl.renderstage", "gl.afterrender", "gl.blend"};
  const std::vector<std::string> stages = view->Stages();
  ASSERT_EQ(27u, stages.size());
  std::vector<std::string> logicStages;
  std::vector<std::string> glStages;
  for (const std::string& stage : stages) (stage.compare(0, 3, "gl.") == 0 ? glStages : logicStages).push_back(stage);
  for (size_t i = 0; i < logicStages.size(); ++i) EXPECT_EQ(frame[i % 3], logicStages[i]) << i;
  for (size_t i = 0; i < glStages.size(); ++i) EXPECT_EQ(frame[3 + i % 5], glStages[i]) << i;
  int logicFrames = 0;
  int glPreRenders = 0;
  for (const std::string& stage : stages) {
    if (stage == "gl.prerender") ++glPreRenders;
    if (stage == "logic.culling") {
      ++logicFrames;
      EXPECT_LE(logicFrames - 1, glPreRenders) << "logic ran ahead";
    }
  }
  EXPECT_EQ(0, view->glErrors.load());
  // The logic thread stays within one frame of the GL thread.
  EXPECT_LE(view->culled.load(), static_cast<int>(view->Renders().size()) + 2);

  // The clear reached the device's surface.
  const std::vector<int> pixel = veld::maptest::RunOnGL<std::vector<int>>(device.Get(), [&]() {
    device->prepareContext();
    return egl_test::ReadPixel(32, 24);
  });
  EXPECT_EQ(std::vector<int>({0, 255, 0, 255}), pixel);

  // Teardown as the device-destroyed step does it.
  device->removeMapView(1);
  veld::maptest::DestroyDeviceEgl(device.Get());
  controller.getDevicesManager().ClearDevice(id);
  device = nullptr;
  view = nullptr;
  platform::NativeWindowRelease(window);
  platform::ClearSystemProperty("ro.build.version.sdk");
}

}  // namespace
