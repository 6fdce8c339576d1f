// The render loop on devices with their own GL and logic threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/device/tests/map_render_loop_fixture.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/clock.h"

namespace veld {
namespace {

// Records when the logic frames and renders of the devices ran.
class TimingDelegate : public DeviceEventDelegate {
 public:
  explicit TimingDelegate(CRenderDevicesManager* devices) : DeviceEventDelegate(nullptr), devices_(devices) {}

  // Like the map controller's frame steps, the logic frame takes the frame
  // handshake and the render releases it.
  void onRender(EGLDeviceID id) override {
    RenderDeviceWrap device = devices_->GetDevice(id);
    if (device.Get() != nullptr) device->frameSync().MutexThreadLock();
    std::lock_guard<std::mutex> lock(mutex_);
    logic_.push_back(qtk::MonotonicMillis());
  }
  void onRenderASync(EGLDeviceID id) override {
    {
      RenderDeviceWrap device = devices_->GetDevice(id);
      if (device.Get() != nullptr) device->frameSync().MutexThreadUnlock();
    }
    int64_t now = qtk::MonotonicMillis();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      renders_.push_back(now);
    }
    // The map controller's render records the frame in the controller.
    RenderDeviceWrap device = devices_->GetDevice(id);
    if (device.Get() != nullptr) device->frame().getFrameController()->recordFrame(now);
  }

  std::vector<int64_t> Logic() {
    std::lock_guard<std::mutex> lock(mutex_);
    return logic_;
  }
  std::vector<int64_t> Renders() {
    std::lock_guard<std::mutex> lock(mutex_);
    return renders_;
  }

 private:
  CRenderDevicesManager* devices_;
  std::mutex mutex_;
  std::vector<int64_t> logic_;
  std::vector<int64_t> renders_;
};

class RenderLoopTest : public maptest::RenderLoopFixture<TimingDelegate> {
 protected:
  // Waits until `count` stops changing for `quietMs`, at most `limitMs`.
  template <class F>
  static size_t WaitQuiet(F count, int quietMs, int limitMs) {
    size_t last = count();
    int64_t changed = qtk::MonotonicMillis();
    int64_t start = changed;
    while (qtk::MonotonicMillis() - start < limitMs) {
      qtk::SleepMillis(10);
      size_t now = count();
      if (now != last) {
        last = now;
        changed = qtk::MonotonicMillis();
      } else if (qtk::MonotonicMillis() - changed >= quietMs) {
        break;
      }
    }
    return last;
  }
};

TEST_F(RenderLoopTest, RequireRenderGivesAboutTenPacedFramesThenIdles) {
  CGLRenderDevice* device = AddDevice(0);
  op_->RequireRenderImmediately(0, false);
  size_t frames = WaitQuiet([this] { return delegate_.Logic().size(); }, 300, 4000);
  std::vector<int64_t> logic = delegate_.Logic();
  EXPECT_GE(frames, 9u);
  EXPECT_LE(frames, 12u);
  // Frames of the set rate (30 fps) are rendered about 33 ms apart; the
  // logic thread runs at most one frame ahead of the renders.
  std::vector<int64_t> renders = delegate_.Renders();
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < renders.size(); ++i) gaps.push_back(renders[i] - renders[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  ASSERT_GE(gaps.size(), 5u);
  int64_t median = gaps[gaps.size() / 2];
  EXPECT_GE(median, 30);
  EXPECT_LE(median, 60);
  ASSERT_GE(logic.size(), 3u);
  EXPECT_GE(logic.back() - logic.front(), 30 * static_cast<int64_t>(logic.size() - 3));
  EXPECT_GE(delegate_.Renders().size(), frames - 1);

  // Idle: nothing is queued on either thread and nothing runs any more.
  qtk::SleepMillis(300);
  EXPECT_EQ(delegate_.Logic().size(), frames);
  EXPECT_EQ(device->threads().logicalThreadCount(), 0u);
  EXPECT_EQ(device->threads().glThreadCount(), 0u);
  EXPECT_TRUE(device->frame().getFrameController()->getDropFrameState());

  // A new request starts the loop again.
  device->frame().getFrameController()->addFrames(3);
  op_->RequireRenderImmediately(0, false);
  size_t again = WaitQuiet([this] { return delegate_.Logic().size(); }, 300, 3000);
  EXPECT_GE(again, frames + 3);
}

TEST_F(RenderLoopTest, PauseStopsTheLoop) {
  CGLRenderDevice* device = AddDevice(1);
  IRenderFrameController* c = device->frame().getFrameController();
  c->addFrames(1000);
  op_->RequireRenderImmediately(1, false);
  int64_t start = qtk::MonotonicMillis();
  while (delegate_.Logic().size() < 3 && qtk::MonotonicMillis() - start < 3000) qtk::SleepMillis(5);
  ASSERT_GE(delegate_.Logic().size(), 3u);

  device->frameSync().setControllerPauseFlag(true);
  op_->renderPause(1, 7);
  size_t paused = WaitQuiet([this] { return delegate_.Logic().size(); }, 200, 2000);
  qtk::SleepMillis(200);
  EXPECT_EQ(delegate_.Logic().size(), paused);
  EXPECT_TRUE(op_->isRenderPaused(1));
  // Requests while paused do not run frames.
  op_->onRequireRenderMap(1, 0);
  op_->RequireRenderImmediately(1, false);
  qtk::SleepMillis(150);
  EXPECT_EQ(delegate_.Logic().size(), paused);

  // Resume posts nothing by itself; the next request restarts the loop.
  op_->renderResume(1, 7);
  qtk::SleepMillis(100);
  EXPECT_EQ(delegate_.Logic().size(), paused);
  op_->RequireRenderImmediately(1, false);
  start = qtk::MonotonicMillis();
  while (delegate_.Logic().size() < paused + 3 && qtk::MonotonicMillis() - start < 3000) qtk::SleepMillis(5);
  EXPECT_GE(delegate_.Logic().size(), paused + 3);
}

// Requests, pauses and rate changes arrive from several threads while two
// devices run their loops.
TEST_F(RenderLoopTest, RequestsFromManyThreads) {
  AddDevice(2);
  AddDevice(3);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([this, t, &stop] {
      EGLDeviceID id = 2 + (t & 1);
      while (!stop.load()) {
        op_->RequireRenderImmediately(id, t == 2);
        op_->onRequireRenderMap(id, 0);
        op_->getRealRenderFps(id);
        op_->getFrameLossRate(id);
        qtk::SleepMillis(3);
      }
    });
  }
  threads.emplace_back([this, &stop] {
    int n = 0;
    while (!stop.load()) {
      RenderDeviceWrap d = devices_.GetDevice(3);
      if (d.Get() != nullptr) d->frame().getFrameController()->setRenderFpsWithTimer(20 + (n++ % 40), true);
      op_->renderPause(3, n);
      op_->renderResume(3, n);
      qtk::SleepMillis(7);
    }
  });
  qtk::SleepMillis(700);
  stop.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_GT(delegate_.Logic().size(), 10u);
  EXPECT_GT(delegate_.Renders().size(), 10u);
}

// Counts the logic frames that reach it.
class CountingView : public CMapView {
 public:
  explicit CountingView(int32_t engineId) : CMapView(engineId) { setDeviceSide(std::make_unique<Hooks>(*this)); }
  std::atomic<int64_t> frames{0};

 protected:
  void onPreCulling(int32_t) { frames.fetch_add(1); }

 private:
  // The view's device side, with this view's hooks.
  class Hooks : public veld::MapViewDeviceStages {
   public:
    explicit Hooks(CountingView& owner) : MapViewDeviceStages(owner, nullptr), owner_(owner) {}

   protected:
    void onPreCulling(int32_t arg) override { owner_.onPreCulling(arg); }

   private:
    CountingView& owner_;
  };
};

// The loop driving the map controller's frame steps of a device (no GL
// context here: the render step skips its frame but still records it).
TEST(RenderLoopControllerTest, ControllerFramesThenIdle) {
  CZvOrvoController controller;
  DeviceCreateParam param;
  int32_t id = controller.createDevice(param);
  ASSERT_GE(id, 0);
  vitrel::SmartPtr<CRenderOperatorImplEx> op =
      vitrel::SmartPtr<CRenderOperatorImplEx>::Adopt(new CRenderOperatorImplEx(&controller.getDevicesManager(), false));
  DeviceEventDelegate delegate(&controller);
  op->setDelegate(&delegate);
  RenderDeviceWrap device = controller.getDevicesManager().GetDevice(id);
  device->setRenderOperator(op.Get());
  IRenderFrameController* c = device->frame().getFrameController();
  // With a view attached the logic frame waits for the render of the last
  // one (frame handshake).
  vitrel::SmartPtr<CountingView> view = vitrel::SmartPtr<CountingView>::Adopt(new CountingView(1));
  device->addMapView(view.Get());

  op->RequireRenderImmediately(id, false);
  int64_t start = qtk::MonotonicMillis();
  int64_t last = -1;
  int64_t changed = start;
  // Until the granted frames have run and the loop has stayed quiet for
  // 300 ms (a stall of a loaded machine before the ninth frame does not end
  // the wait; the bound is generous).
  while (qtk::MonotonicMillis() - start < 60000) {
    qtk::SleepMillis(10);
    int64_t n = view->frames.load();
    if (n != last) {
      last = n;
      changed = qtk::MonotonicMillis();
    } else if (last >= 9 && qtk::MonotonicMillis() - changed > 300) {
      break;
    }
  }
  EXPECT_GE(last, 9);
  EXPECT_LE(last, 12);
  EXPECT_GE(c->getFrameCount(), last - 1);
  EXPECT_GE(qtk::MonotonicMillis() - start, 250);  // paced, not all at once
  qtk::SleepMillis(200);
  EXPECT_EQ(view->frames.load(), last);

  device->frameSync().MutexThreadUnlock();
  device = nullptr;
  controller.destroyDevice(id);
}

}  // namespace
}  // namespace veld
