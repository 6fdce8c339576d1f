#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "qtk/clock.h"

namespace veld {
namespace {

class CountingTickListener : public IRenderFrameListener {
 public:
  void onAutoDropFrame(int32_t) override {}
  void onRequireRenderMap(int32_t, int32_t) override {}
  bool onVsyncTick(int32_t) override {
    ticks.fetch_add(1);
    return true;
  }
  void onCancelDropFrame(int32_t) override {}

  std::atomic<int> ticks{0};
};

// Waits (bounded) until the source has dispatched at least `count` ticks.
bool WaitForTicks(CRenderDeviceVsync_Android* source, int64_t count) {
  for (int i = 0; i < 2000 && source->getTickCount() < count; ++i) qtk::SleepMillis(5);
  return source->getTickCount() >= count;
}

int64_t MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The vsync source ticks from its own timer at the display rate only while
// it is resumed, and the controller hands rendering ticks to its listener.
// The rate is checked against the time that really passed: a loaded machine
// may deliver fewer ticks, never more than the rate allows.
TEST(VsyncTimerTest, TicksWhileResumedOnly) {
  CountingTickListener l;  // outlives the controller, whose timer calls it
  CVsyncRenderFrameController c;
  c.setListener(&l);
  c.setDeviceId(1);
  c.setFps(60);
  c.addFrames(1000);
  CRenderDeviceVsync_Android* source = c.getVsyncSource();
  EXPECT_EQ(source->getTickCount(), 0);

  auto start = std::chrono::steady_clock::now();
  c.resume();
  EXPECT_TRUE(c.isRunning());
  ASSERT_TRUE(WaitForTicks(source, 10));
  c.pause();
  int64_t elapsed = MillisSince(start);
  int64_t ticks = source->getTickCount();
  EXPECT_LE(ticks, elapsed * 60 / 1000 + 2) << elapsed << " ms";
  EXPECT_GE(l.ticks.load(), 10);

  // At most a tick already in flight at the pause lands afterwards.
  qtk::SleepMillis(200);
  int64_t paused = source->getTickCount();
  EXPECT_LE(paused, ticks + 1);
  qtk::SleepMillis(200);
  EXPECT_EQ(source->getTickCount(), paused);

  // The rate follows the preferred rate: at 20 Hz, eight ticks take at
  // least about 350 ms (60 Hz would need 117 ms).
  source->setPreferredFps(20);
  start = std::chrono::steady_clock::now();
  c.resume();
  ASSERT_TRUE(WaitForTicks(source, paused + 8));
  c.pause();
  elapsed = MillisSince(start);
  int64_t slow = source->getTickCount() - paused;
  EXPECT_LE(slow, elapsed * 20 / 1000 + 2) << elapsed << " ms";
}

// Destroying the controller stops the timer: no tick reaches freed memory.
TEST(VsyncTimerTest, DestroyWhileTicking) {
  for (int i = 0; i < 5; ++i) {
    CountingTickListener l;
    {
      CVsyncRenderFrameController c;
      c.setListener(&l);
      c.addFrames(1000);
      c.resume();
      qtk::SleepMillis(20 + i * 7);
    }
    int after = l.ticks.load();
    qtk::SleepMillis(40);
    EXPECT_EQ(l.ticks.load(), after);
  }
}

// Frames are recorded on the GL thread while other threads pace, pause and
// read the rates.
TEST(FrameControllerConcurrencyTest, RecordPaceAndReadTogether) {
  for (bool vsync : {false, true}) {
    std::unique_ptr<IRenderFrameController> c = CreateRenderFrameController(vsync);
    std::atomic<bool> stop{false};
    std::thread gl([&] {
      for (int i = 0; i < 2000; ++i) {
        c->setRequestTime(qtk::MonotonicMicros());
        c->recordFrame(qtk::MonotonicMillis());
      }
      stop.store(true);
    });
    std::thread logic([&] {
      while (!stop.load()) {
        c->sendNextFrameMessage(3);
        c->addFrames(5);
        c->setFps(30);
      }
    });
    std::thread reader([&] {
      while (!stop.load()) {
        float fps = c->getRealRenderFps();
        float loss = c->getFrameLossRate();
        EXPECT_GE(fps, 0.0f);
        EXPECT_GE(loss, 0.0f);
        c->pause();
        c->resume();
      }
    });
    gl.join();
    logic.join();
    reader.join();
    EXPECT_EQ(c->getFrameCount(), 2000);
    c->pause();
  }
}

}  // namespace
}  // namespace veld
