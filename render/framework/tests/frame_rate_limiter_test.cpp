/*
 * Checks the default rates and modes of the limiter, which rates it accepts, and when its gates
 * let a frame through. The render gate is given its times by the test, so the exact millisecond at
 * which it opens can be checked without sleeping.
 */
#include "render/framework/frame_rate_limiter.h"

#include <gtest/gtest.h>

namespace vitrel {
namespace {

struct ListenerCount {
  int calls = 0;
  void OnChange() { ++calls; }
};

TEST(FrameRateLimiterTest, Defaults) {
  SmartPtr<FrameRateLimiter> limiter = MakeSmart<FrameRateLimiter>();
  EXPECT_TRUE(limiter->IsEnabled());
  EXPECT_EQ(limiter->GetLogicFps(), 30);
  EXPECT_EQ(limiter->GetRenderFps(), 30);
  EXPECT_EQ(limiter->GetLogicMode(), FrameRateLimiter::kModeOpen);
  EXPECT_EQ(limiter->GetRenderMode(), FrameRateLimiter::kModeOpen);
  EXPECT_EQ(limiter->GetLastRenderTime(), 0);
}

TEST(FrameRateLimiterTest, SetRenderFpsKeepsLow16BitsAndRefusesNonPositiveRates) {
  SmartPtr<FrameRateLimiter> limiter = MakeSmart<FrameRateLimiter>();
  ListenerCount listener;
  limiter->SetChangeListener(StateObserver::Bind(&listener, &ListenerCount::OnChange));
  struct Case {
    int32_t fps;
    bool changed;
    int16_t stored;
  } cases[] = {
      {30, false, 30},                     // unchanged
      {65566, false, 30},                  // low 16 bits are 30
      {60, true, 60},     {0, false, 60},  // refused: the gates divide by the rate
      {-5, false, 60},                     // refused
      {65536, false, 60},                  // low 16 bits 0: refused
      {32768, false, 60},                  // -32768 as a 16-bit value: refused
      {65537, true, 1},                    // low 16 bits 1
      {2, true, 2},
  };
  int expected_calls = 0;
  // The rows share one limiter, so each starts from the rate the row before it left: 65566 is
  // 65536 + 30 and changes nothing at 30, and 65537 then turns 60 into 1. The listener is called
  // for the three changed rows only.
  for (const Case& c : cases) {
    EXPECT_EQ(limiter->SetRenderFps(c.fps), c.changed) << c.fps;
    EXPECT_EQ(limiter->GetRenderFps(), c.stored) << c.fps;
    if (c.changed) ++expected_calls;
    EXPECT_EQ(listener.calls, expected_calls) << c.fps;
  }
  // Without a listener the rate is stored silently.
  SmartPtr<FrameRateLimiter> quiet = MakeSmart<FrameRateLimiter>();
  EXPECT_TRUE(quiet->SetRenderFps(10));
  EXPECT_EQ(quiet->GetRenderFps(), 10);
}

TEST(FrameRateLimiterTest, RenderGateLetsFramesThroughAtTheRate) {
  SmartPtr<FrameRateLimiter> limiter = MakeSmart<FrameRateLimiter>();
  limiter->SetRenderFps(30);  // interval trunc(1000 / 30) = 33 ms
  // The last render time is still 0, so 1000 ms have passed.
  EXPECT_TRUE(limiter->RenderGate(1000));
  EXPECT_EQ(limiter->GetLastRenderTime(), 1000);
  // 32 ms after the last frame is one too few. A refusal leaves the last time at 1000, so 1033
  // makes the full 33 ms.
  EXPECT_FALSE(limiter->RenderGate(1032));
  EXPECT_EQ(limiter->GetLastRenderTime(), 1000);
  EXPECT_TRUE(limiter->RenderGate(1033));

  limiter->SetRenderModeHold();
  // Far more than 33 ms have passed since 1033, so only the mode can close the gate; the same
  // holds for the disabled limiter below.
  EXPECT_FALSE(limiter->RenderGate(5000));
  limiter->SetRenderModeOpen();
  limiter->SetEnabled(false);
  EXPECT_FALSE(limiter->RenderGate(5000));
  limiter->SetEnabled(true);
  // The refusals at 5000 did not move the last time, so the same moment passes once the gate is
  // open and enabled.
  EXPECT_TRUE(limiter->RenderGate(5000));

  limiter->SetRenderFps(3);  // 333 ms
  // Counted from the frame at 5000: 332 ms is too early, 333 ms is enough.
  EXPECT_FALSE(limiter->RenderGate(5332));
  EXPECT_TRUE(limiter->RenderGate(5333));

  // Takes no time from the test, so only a clearly open and a stopped gate are checked, not the
  // exact interval.
  EXPECT_TRUE(limiter->LogicGate());  // long after time 0
  limiter->SetLogicModeStop();
  EXPECT_FALSE(limiter->LogicGate());
}

}  // namespace
}  // namespace vitrel
