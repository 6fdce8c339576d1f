// The logic frame limiter of a device's frame sync, driven by a clock the
// test supplies: where the interval of a rate ends, and what moves it; and
// the frame handshake of a thread that both produces and renders frames.
#include "map_modules/framework/device/render_device_frame_sync.h"

#include <gtest/gtest.h>

#include <atomic>

namespace veld {
namespace {

class FrameSyncLimiterTest : public ::testing::Test {
 protected:
  std::atomic<bool> destroying_{false};
  RenderDeviceFrameSync sync_{1, false, destroying_, nullptr};
};

TEST_F(FrameSyncLimiterTest, IntervalEndsAtAThousandOverTheRate) {
  struct Case {
    int32_t fps;
    int64_t interval;  // 1000 / fps, whole milliseconds
  };
  const Case cases[] = {{1, 1000}, {30, 33}, {60, 16}, {1000, 1}, {2000, 0}};
  int64_t now = 1000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fps " << c.fps);
    sync_.setLogicalFrameRate(c.fps);
    now += 100000;  // far past any earlier interval
    ASSERT_TRUE(sync_.canStartLogicalFrame(now));
    if (c.interval > 0) {
      EXPECT_FALSE(sync_.canStartLogicalFrame(now + c.interval - 1));
    }
    EXPECT_TRUE(sync_.canStartLogicalFrame(now + c.interval));
    now += c.interval;
  }
}

TEST_F(FrameSyncLimiterTest, OnlyAFrameLetThroughRestartsTheInterval) {
  sync_.setLogicalFrameRate(10);  // 100 ms
  ASSERT_TRUE(sync_.canStartLogicalFrame(5000));
  // Refused frames do not push the interval on.
  EXPECT_FALSE(sync_.canStartLogicalFrame(5050));
  EXPECT_FALSE(sync_.canStartLogicalFrame(5099));
  EXPECT_TRUE(sync_.canStartLogicalFrame(5100));
  EXPECT_FALSE(sync_.canStartLogicalFrame(5199));

  // Without a rate every frame passes and none restarts the interval: once
  // a rate is back, it counts from the last frame let through under one.
  for (int32_t off : {0, -5}) {
    SCOPED_TRACE(testing::Message() << "rate " << off);
    sync_.setLogicalFrameRate(off);
    EXPECT_TRUE(sync_.canStartLogicalFrame(5150));
    EXPECT_TRUE(sync_.canStartLogicalFrame(5160));
    sync_.setLogicalFrameRate(10);
    EXPECT_FALSE(sync_.canStartLogicalFrame(5170));
  }
  EXPECT_TRUE(sync_.canStartLogicalFrame(5200));
}

// One thread producing and rendering: a frame left pending (its render was
// skipped) is replaced by the next one instead of being waited for, which
// on this thread would never end.
TEST(FrameSyncHandshakeTest, AFramePendingOnTheRenderingThreadIsReplacedWithoutAWait) {
  std::atomic<bool> destroying{false};
  RenderDeviceFrameSync sync{1, false, destroying, nullptr};
  sync.MutexThreadLock(true);
  sync.MutexThreadLock(true);
  sync.MutexThreadUnlock();
  // Taken: the next frame goes on as on any thread.
  sync.MutexThreadLock(false);
  sync.MutexThreadUnlock();
}

}  // namespace
}  // namespace veld
