#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_modules/framework/device/frame_rate_controller.h"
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

// The vsync source ticks from its own timer at the display rate only while
// it is resumed, and the controller hands rendering ticks to its listener.
TEST(VsyncTimerTest, TicksWhileResumedOnly) {
  // The listener outlives the controller: the timer thread may call it until
  // the controller is destroyed.
  CountingTickListener l;
  CVsyncRenderFrameController c;
  c.setListener(&l);
  c.setDeviceId(1);
  c.setFps(60);
  c.addFrames(1000);
  CRenderDeviceVsync_Android* source = c.getVsyncSource();
  EXPECT_EQ(source->getTickCount(), 0);

  c.resume();
  EXPECT_TRUE(c.isRunning());
  qtk::SleepMillis(500);
  c.pause();
  int64_t ticks = source->getTickCount();
  // 60 Hz over 0.5 s is 30 ticks; a loaded machine may deliver fewer, never
  // a burst of many more.
  EXPECT_GE(ticks, 10);
  EXPECT_LE(ticks, 36);
  EXPECT_GE(l.ticks.load(), 10);

  qtk::SleepMillis(30);  // a tick in flight at the pause may still land
  int64_t paused = source->getTickCount();
  qtk::SleepMillis(200);
  EXPECT_EQ(source->getTickCount(), paused);

  // The rate follows the preferred rate.
  source->setPreferredFps(20);
  c.resume();
  qtk::SleepMillis(500);
  c.pause();
  int64_t slow = source->getTickCount() - paused;
  EXPECT_GE(slow, 4);
  EXPECT_LE(slow, 13);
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
