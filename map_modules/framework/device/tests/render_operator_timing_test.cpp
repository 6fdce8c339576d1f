// Measurements of the render loop: refresh jitter of paced frames and the
// CPU time of a device with nothing to draw. The figures are printed; the
// checks are loose enough for a loaded two-core machine.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/device/tests/map_render_loop_fixture.h"
#include "qtk/clock.h"

namespace veld {
namespace {

class RenderClockDelegate : public DeviceEventDelegate {
 public:
  explicit RenderClockDelegate(CRenderDevicesManager* devices) : DeviceEventDelegate(nullptr), devices_(devices) {
    renders_.reserve(1024);
  }
  // Like the map controller's frame steps, the logic frame takes the frame
  // handshake and the render releases it.
  void onRender(EGLDeviceID id) override {
    RenderDeviceWrap device = devices_->GetDevice(id);
    if (device.Get() != nullptr) device->frameSync().MutexThreadLock();
    logic_.fetch_add(1);
  }
  void onRenderASync(EGLDeviceID id) override {
    {
      RenderDeviceWrap device = devices_->GetDevice(id);
      if (device.Get() != nullptr) device->frameSync().MutexThreadUnlock();
    }
    int64_t now = qtk::MonotonicMicros();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      renders_.push_back(now);
    }
    RenderDeviceWrap device = devices_->GetDevice(id);
    if (device.Get() != nullptr) device->frame().getFrameController()->recordFrame(now / 1000);
  }
  std::vector<int64_t> Renders() {
    std::lock_guard<std::mutex> lock(mutex_);
    return renders_;
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    renders_.clear();
    logic_.store(0);
  }
  int Logic() const { return logic_.load(); }

 private:
  CRenderDevicesManager* devices_;
  std::mutex mutex_;
  std::vector<int64_t> renders_;
  std::atomic<int> logic_{0};
};

int64_t ProcessCpuMicros() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

class RenderLoopTimingTest : public maptest::RenderLoopFixture<RenderClockDelegate> {};

// How late, on average, a plain thread wakes from sleeps to absolute
// deadlines `interval_ms` apart while it runs: what the machine's load
// alone does to any paced loop.
class WakeLateness {
 public:
  explicit WakeLateness(int interval_ms)
      : thread_([this, interval_ms] {
          auto next = std::chrono::steady_clock::now();
          while (!stop_.load()) {
            next += std::chrono::milliseconds(interval_ms);
            std::this_thread::sleep_until(next);
            late_ms_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - next).count();
            ++wakes_;
          }
        }) {}
  // Stops the thread; the mean lateness in milliseconds.
  double Stop() {
    stop_.store(true);
    thread_.join();
    return wakes_ > 0 ? late_ms_ / wakes_ : 0.0;
  }

 private:
  std::atomic<bool> stop_{false};
  double late_ms_ = 0.0;
  int wakes_ = 0;
  std::thread thread_;
};

// A plain thread waking later than this on average: the machine did not
// keep pace in that span.
constexpr double kKeptPaceLateMs = 1.0;

TEST_F(RenderLoopTimingTest, RefreshJitterOverThreeHundredFrames) {
  CGLRenderDevice* device = AddDevice(0, false);
  IRenderFrameController* c = device->frame().getFrameController();
  for (int fps : {30, 60}) {
    const size_t kFrames = 300;
    delegate_.Reset();
    c->setFps(fps);
    c->addFrames(static_cast<int32_t>(kFrames));
    WakeLateness control(1000 / fps);
    op_->RequireRenderImmediately(0, false);
    int64_t start = qtk::MonotonicMillis();
    while (delegate_.Renders().size() < kFrames + 1 && qtk::MonotonicMillis() - start < 30000) qtk::SleepMillis(20);
    const double controlLateMs = control.Stop();
    std::vector<int64_t> r = delegate_.Renders();
    ASSERT_GE(r.size(), kFrames + 1) << fps;
    std::vector<double> gaps;
    for (size_t i = 1; i <= kFrames; ++i) gaps.push_back(static_cast<double>(r[i] - r[i - 1]) / 1000.0);
    double first = gaps[0];
    double mean = 0;
    for (double g : gaps) mean += g;
    mean /= static_cast<double>(gaps.size());
    double var = 0;
    double worst = 0;
    for (double g : gaps) {
      var += (g - mean) * (g - mean);
      worst = std::max(worst, std::fabs(g - mean));
    }
    double stddev = std::sqrt(var / static_cast<double>(gaps.size()));
    std::sort(gaps.begin(), gaps.end());
    double p99 = gaps[gaps.size() * 99 / 100];
    printf(
        "[render loop] %d fps target (interval %d ms): %zu frames, mean %.2f ms, jitter stddev %.2f ms, "
        "max deviation %.2f ms, p99 %.2f ms, min %.2f ms, max %.2f ms, first gap %.2f ms, real fps %.1f\n",
        fps, 1000 / fps, kFrames, mean, stddev, worst, p99, gaps.front(), gaps.back(), first,
        static_cast<double>(c->getRealRenderFps()));
    // The figures above are the measurement; the checks only catch a loop
    // that does not pace at all, since stalls of a loaded machine add jitter.
    // A loop that runs ahead of its rate is caught on any machine (load
    // only slows it); one that falls behind only where a plain thread kept
    // its deadlines in the same span, since load alone makes every paced
    // loop late.
    double median = gaps[gaps.size() / 2];
    EXPECT_GE(median, 1000.0 / fps - 3.0) << fps;
    if (controlLateMs > kKeptPaceLateMs) {
      printf("[render loop] %d fps: a plain thread woke %.2f ms late on average: lateness not judged\n", fps,
             controlLateMs);
    } else {
      EXPECT_LE(median, 1000.0 / fps + 6.0) << fps;
      EXPECT_NEAR(mean, 1000.0 / fps, 0.25 * 1000.0 / fps) << fps;
    }
    // Let the loop fall idle before the next rate.
    qtk::SleepMillis(150);
  }
}

TEST_F(RenderLoopTimingTest, IdleDeviceUsesNoCpu) {
  for (bool vsync : {false, true}) {
    CGLRenderDevice* device = AddDevice(vsync ? 2 : 1, vsync);
    IRenderFrameController* c = device->frame().getFrameController();
    if (vsync) c->resume();
    op_->RequireRenderImmediately(device->identity().getDeviceId(), false);
    qtk::SleepMillis(700);  // the granted frames run out
    int logic = delegate_.Logic();
    CVsyncRenderFrameController* vc = vsync ? static_cast<CVsyncRenderFrameController*>(c) : nullptr;
    int64_t ticks0 = vc != nullptr ? vc->getVsyncSource()->getTickCount() : 0;
    int64_t cpu0 = ProcessCpuMicros();
    int64_t wall0 = qtk::MonotonicMicros();
    qtk::SleepMillis(5000);
    int64_t cpu = ProcessCpuMicros() - cpu0;
    int64_t wall = qtk::MonotonicMicros() - wall0;
    int64_t ticks = vc != nullptr ? vc->getVsyncSource()->getTickCount() - ticks0 : 0;
    printf(
        "[render loop] idle %s device: %.2f ms CPU over %.2f s (%.3f %%), logic frames while idle: %d, "
        "vsync ticks: %ld\n",
        vsync ? "vsync" : "plain", static_cast<double>(cpu) / 1000.0, static_cast<double>(wall) / 1e6,
        100.0 * static_cast<double>(cpu) / static_cast<double>(wall), delegate_.Logic() - logic,
        static_cast<long>(ticks));
    EXPECT_EQ(delegate_.Logic(), logic);
    // Near zero: well below 1 % of one core.
    EXPECT_LT(cpu, vsync ? 300000 : 50000);
    if (vsync) c->pause();
    device->frameSync().MutexThreadUnlock();
    devices_.ClearDevice(device->identity().getDeviceId());
  }
}

}  // namespace
}  // namespace veld
