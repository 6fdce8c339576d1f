/*
 * Pins down the pacing arithmetic of the two frame controllers by calling them directly, with
 * ticks fed by hand instead of by a timer. The plain controller answers each finished frame with
 * the delay to the next one, while the vsync controller decides tick by tick whether to render.
 * Both spend a budget of granted frames and fall back to idle behaviour once it is empty. Both
 * also derive a real frame rate and a loss rate from recorded frame times, but they count those
 * records differently, so similar tests expect different figures.
 */
#include "map_modules/framework/device/pacing/frame_rate_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qtk/clock.h"

namespace veld {
namespace {

// Logs each callback as a word and the device id, in call order, so that a test can compare the
// whole sequence and also notice a callback that should not have come.
class RecordingListener : public IRenderFrameListener {
 public:
  void onAutoDropFrame(int32_t deviceId) override { events.push_back("drop:" + std::to_string(deviceId)); }
  void onRequireRenderMap(int32_t deviceId, int32_t) override {
    events.push_back("require:" + std::to_string(deviceId));
  }
  bool onVsyncTick(int32_t deviceId) override {
    events.push_back("tick:" + std::to_string(deviceId));
    return tickAnswer;
  }
  void onCancelDropFrame(int32_t deviceId) override { events.push_back("cancel:" + std::to_string(deviceId)); }

  std::vector<std::string> events;
  // Returned to the controller from onVsyncTick; false stands for a tick that could not be handed
  // on.
  bool tickAnswer = true;
};

// --- plain controller -------------------------------------------------------

TEST(PlainFrameControllerTest, SetFpsAcceptsZeroToSixty) {
  // Rates outside 0 to 60 are ignored and the starting 30 stays, whereas the vsync controller
  // lowers 90 to 60. The interval is whole milliseconds, rounded down: 1000 / 30 gives 33.
  CRenderFrameController c;
  c.setFps(61);
  EXPECT_EQ(c.getFps(), 30);
  EXPECT_EQ(c.getFrameInterval(), 33);
  c.setFps(-1);
  EXPECT_EQ(c.getFps(), 30);

  c.setFps(20);
  EXPECT_EQ(c.getFps(), 20);
  EXPECT_EQ(c.getFrameInterval(), 50);
  EXPECT_EQ(c.getCurrentDuration(), 50);

  // A rate of 0 paces frames at the maximum duration.
  c.setMaxDuration(5000);
  c.setFps(0);
  EXPECT_EQ(c.getFrameInterval(), 5000);
  EXPECT_EQ(c.getCurrentDuration(), 5000);
}

TEST(PlainFrameControllerTest, MaxDurationIsClampedAndTheSmallerOfTwoWins) {
  // Zero, negative and oversized values all fall back to the default maximum; 1 and 5000 are taken
  // as they are.
  struct Case {
    int32_t set;
    int32_t want;
  } cases[] = {{0, kFrameMaxDurationDefault},
               {30000000, kFrameMaxDurationDefault},
               {-5, kFrameMaxDurationDefault},
               {1, 1},
               {5000, 5000},
               {kFrameMaxDurationDefault, kFrameMaxDurationDefault}};
  for (const Case& k : cases) {
    CRenderFrameController c;
    c.setMaxDuration(k.set);
    EXPECT_EQ(c.getMaxDuration(), k.want) << k.set;
  }
  CRenderFrameController c;
  c.setMaxDuration(8000);
  c.setSecondMaxDuration(3000);
  EXPECT_EQ(c.getMaxDuration(), 3000);
  // Zero switches the second limit off. Taken as a number it would be the smaller of the two and
  // win over 8000.
  c.setSecondMaxDuration(0);
  EXPECT_EQ(c.getMaxDuration(), 8000);
}

TEST(PlainFrameControllerTest, NextFrameDelayFromCostAndRemainingFrames) {
  // With frames left the delay is the interval less the cost, never below 0: 33 - 10 = 23, and 33
  // - 50 gives 0. With none left the maximum duration replaces the interval, 5000 - 100 = 4900,
  // and the default maximum yields -1, meaning no next frame.
  struct Case {
    const char* name;
    int32_t remain;       // frames granted (0: none left)
    int32_t maxDuration;  // 0: default
    int64_t cost;
    long want;
    bool dropFrame;
  } cases[] = {
      {"frames left, cheap frame", 10, 0, 10, 23, false},
      {"frames left, cost above the interval", 10, 0, 50, 0, false},
      {"no frames, default maximum: no next frame", 0, 0, 10, -1, true},
      {"no frames, maximum 5000", 0, 5000, 100, 4900, true},
      {"no frames, cost above the maximum", 0, 5000, 6000, 0, true},
  };
  for (const Case& k : cases) {
    CRenderFrameController c;
    if (k.maxDuration != 0) c.setMaxDuration(k.maxDuration);
    // A new controller already holds ten frames; they are used up first so that the budget is
    // exactly what the row grants.
    for (int i = 0; i < 10; ++i) c.consumeFrame();
    ASSERT_EQ(c.getRemainFrames(), 0);
    c.addFrames(k.remain);
    EXPECT_EQ(c.sendNextFrameMessage(k.cost), k.want) << k.name;
    EXPECT_EQ(c.getDropFrameState(), k.dropFrame) << k.name;
  }
}

TEST(PlainFrameControllerTest, GrantedFramesRunAtTheSetRateThenTheLoopGoesIdle) {
  CRenderFrameController c;
  std::vector<long> delays;
  for (int i = 0; i < 14; ++i) delays.push_back(c.sendNextFrameMessage(0));
  // Ten frames were granted at construction: ten delays of one interval,
  // then no next frame.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(delays[i], 33) << i;
  for (int i = 10; i < 14; ++i) EXPECT_EQ(delays[i], -1) << i;
  // Counts the calls made without a frame left: 14 calls less 10 granted frames.
  EXPECT_EQ(c.queryDownSample(), 4);
  EXPECT_TRUE(c.getDropFrameState());

  // Resume grants ten frames again and clears the down-sampling count.
  c.pause();
  EXPECT_TRUE(c.isPaused());
  c.resume();
  EXPECT_FALSE(c.isPaused());
  EXPECT_EQ(c.getRemainFrames(), 10);
  // The interval less the cost again: 33 - 3 = 30.
  EXPECT_EQ(c.sendNextFrameMessage(3), 30);
  EXPECT_EQ(c.queryDownSample(), 0);
  EXPECT_FALSE(c.getDropFrameState());
}

TEST(PlainFrameControllerTest, TimedFrameRateArmsOrCancelsTheDropFrame) {
  CRenderFrameController c;
  RecordingListener l;
  c.setDeviceId(4);
  c.setRenderFpsWithTimer(45, true);  // no listener yet: only the rate changes
  EXPECT_EQ(c.getFps(), 45);
  c.setListener(&l);
  c.setRenderFpsWithTimer(30, true);
  c.setRenderFpsWithTimer(0, true);  // a rate of 0 arms nothing
  c.setRenderFpsWithTimer(20, false);
  // Device 4 gets one event from arming at 30 and one from the call without a timer at 20. The
  // rate changes in all cases, with or without an event.
  EXPECT_EQ(l.events, (std::vector<std::string>{"drop:4", "cancel:4"}));
  EXPECT_EQ(c.getFps(), 20);
  EXPECT_FALSE(c.getTimerFlag());
}

TEST(PlainFrameControllerTest, RealFpsOfTheLastSecond) {
  CRenderFrameController c;
  EXPECT_EQ(c.getRealRenderFps(), 0.0f);
  int64_t now = qtk::MonotonicMillis();
  c.recordFrame(now);
  // The newest record is not counted.
  EXPECT_EQ(c.getRealRenderFps(), 0.0f);

  CRenderFrameController steady;
  for (int i = 30; i >= 0; --i) steady.recordFrame(now - i * 33);
  // 30 records before the newest within a second, spanning 990 ms.
  EXPECT_NEAR(steady.getRealRenderFps(), 30.0f * 1000.0f / 990.0f, 0.01f);
  // The frame count includes the newest record, which the rate leaves out.
  EXPECT_EQ(steady.getFrameCount(), 31);
  // Follows the controller that recorded last; a sum over both controllers would be 32.
  EXPECT_EQ(CurrentRenderFrameNumber(), 31);
}

TEST(PlainFrameControllerTest, FramesInTheSameMillisecondGiveAFiniteRate) {
  // Frames stamped alike leave no interval to divide by: the rate is 0.
  CRenderFrameController c;
  int64_t now = qtk::MonotonicMillis();
  for (int i = 0; i < 4; ++i) c.recordFrame(now);
  float fps = c.getRealRenderFps();
  EXPECT_TRUE(std::isfinite(fps));
  EXPECT_EQ(fps, 0.0f);
  EXPECT_TRUE(std::isfinite(c.getFrameLossRate()));

  CVsyncRenderFrameController v;
  for (int i = 0; i < 4; ++i) v.recordFrame(now);
  EXPECT_EQ(v.getRealRenderFps(), 0.0f);
  EXPECT_TRUE(std::isfinite(v.getFrameLossRate()));
}

// A single counted record is answered as a rate of 1, not as 1 * 1000 / 500 = 2.
TEST(PlainFrameControllerTest, HistoryKeepsOneRecordOlderThanTheWindow) {
  CRenderFrameController c;
  int64_t now = qtk::MonotonicMillis();
  c.recordFrame(now - 3000);
  c.recordFrame(now - 1100);
  c.recordFrame(now - 500);
  c.recordFrame(now);
  // The walk stops at the first record more than a second older than the
  // newest: only the record at -500 is counted.
  EXPECT_EQ(c.getRealRenderFps(), 1.0f);
}

TEST(PlainFrameControllerTest, LateFramesCountAsLost) {
  CRenderFrameController c;
  int64_t now = qtk::MonotonicMillis();
  // Requested long ago: every frame is later than one interval.
  c.setRequestTime(qtk::MonotonicMicros() - 1000000);
  // The request time is in microseconds and the frame times in milliseconds. The frames lie 880,
  // 920, 960 and 1000 ms after the request, far beyond the interval of 33.
  for (int i = 3; i >= 0; --i) c.recordFrame(now - i * 40);
  // Three counted records, all lost: 3 / max(30, 3) = 10 %.
  EXPECT_NEAR(c.getFrameLossRate(), 10.0f, 0.001f);

  CRenderFrameController fresh;
  for (int i = 3; i >= 0; --i) {
    // Renewing the request before each record puts it at or after the frame's own time, so no
    // frame is late.
    fresh.setRequestTime(qtk::MonotonicMicros());
    fresh.recordFrame(now - i * 40);
  }
  EXPECT_EQ(fresh.getFrameLossRate(), 0.0f);
}

// --- vsync controller ---------------------------------------------------------

TEST(VsyncFrameControllerTest, FactoryPicksTheKind) {
  EXPECT_TRUE(CreateRenderFrameController(true)->isVsync());
  EXPECT_FALSE(CreateRenderFrameController(false)->isVsync());
}

TEST(VsyncFrameControllerTest, TicksRenderAtTheRatioOfPreferredToSetFps) {
  // The ratio of 60 to the set rate is rounded to whole ticks: 60 / 40 = 1.5 becomes 2, so 40
  // renders as often as 30. Rates of 20 and 15 render on one tick in 3 and in 4.
  struct Case {
    int32_t fps;
    const char* pattern;  // decisions of ticks 2..9 ('3' renders, '0' not)
  } cases[] = {{30, "03030303"}, {40, "03030303"}, {60, "33333333"}, {20, "00300300"}, {15, "00030003"}};
  for (const Case& k : cases) {
    CVsyncRenderFrameController c;
    c.addFrames(100);
    c.setFps(k.fps);
    // Must follow setFps, which passes its own rate on to the source; in the other order the
    // preferred rate would be overwritten and the ratio lost.
    c.getVsyncSource()->setPreferredFps(60);
    // The first tick sees a rate above the last tick's (0) and renders.
    ASSERT_EQ(c.decideTick(1000), 3) << k.fps;
    std::string got;
    for (int i = 0; i < 8; ++i) got += static_cast<char>('0' + c.decideTick(1000 + i));
    EXPECT_EQ(got, k.pattern) << "fps " << k.fps;
  }
}

// Between two ticks a lower request cannot undo a higher one, so 20 after 45 leaves 45, with an
// interval of 1000 / 45 = 22. Once a tick has passed, 20 is accepted.
TEST(VsyncFrameControllerTest, SetFpsKeepsTheHighestRequestOfATickPeriod) {
  CVsyncRenderFrameController c;
  c.setFps(45);
  c.setFps(20);
  EXPECT_EQ(c.getFps(), 45);
  EXPECT_EQ(c.getFrameInterval(), 22);
  EXPECT_EQ(c.getVsyncSource()->getPreferredFps(), 45);
  c.decideTick(1);  // clears the window
  c.setFps(20);
  EXPECT_EQ(c.getFps(), 20);
  c.setFps(90);
  EXPECT_EQ(c.getFps(), 60);
}

TEST(VsyncFrameControllerTest, WithoutFramesOnlyTheIdleCallbackRenders) {
  CVsyncRenderFrameController c;
  for (int i = 0; i < 3; ++i) c.consumeFrame();
  ASSERT_EQ(c.getRemainFrames(), 0);
  EXPECT_EQ(c.decideTick(1000000), 0);  // no callback

  // This becomes the idle margin that the callback below adds to its reference.
  c.setSecondMaxDuration(5000);
  int owner = 0;
  std::vector<int64_t> references;
  c.addIdleCallback(
      &owner,
      [&c, &references](int64_t now, int64_t reference, int64_t extra) {
        references.push_back(reference);
        EXPECT_EQ(extra, 7);
        return now - (reference + c.getIdleMargin()) > 0;
      },
      7);
  // A second registration for the same owner is ignored.
  c.addIdleCallback(
      &owner, [](int64_t, int64_t, int64_t) { return true; }, 0);

  EXPECT_EQ(c.decideTick(1000000), 1);  // reference cleared: renders
  // 1004000 is still short of 1000000 + 5000. The ignored second callback would have answered true
  // here, so the 0 also shows that it was not registered.
  EXPECT_EQ(c.decideTick(1004000), 0);  // within the idle margin of that frame
  EXPECT_EQ(c.decideTick(1005001), 1);  // margin passed
  // The reference moves only when a tick renders: the refused tick at 1004000 left it at 1000000
  // for the third call.
  EXPECT_EQ(references, (std::vector<int64_t>{0, 1000000, 1000000}));

  c.removeIdleCallback(&owner);
  EXPECT_EQ(c.decideTick(9000000), 0);
}

TEST(VsyncFrameControllerTest, DownSampleSteps) {
  CVsyncRenderFrameController c;
  c.setFps(60);
  c.setLowerFpsBound(5);
  std::vector<int32_t> steps;
  for (int i = 0; i < 8; ++i) steps.push_back(c.queryDownSample());
  // Each step is handed out twice before the next lower one, down to the bound of 5. The plain
  // controller returns a count of idle calls from the same method.
  EXPECT_EQ(steps, (std::vector<int32_t>{30, 30, 15, 15, 10, 10, 5, 5}));
  c.resetDownSampleStage();
  EXPECT_EQ(c.queryDownSample(), 30);
}

TEST(VsyncFrameControllerTest, RealFpsCountsTheNewestAndGoesStale) {
  CVsyncRenderFrameController c;
  EXPECT_EQ(c.getRealRenderFps(), 0.0f);
  int64_t now = qtk::MonotonicMillis();
  c.recordFrame(now);
  // The newest record counts here, so one frame gives 1 where the plain controller gives 0.
  EXPECT_EQ(c.getRealRenderFps(), 1.0f);

  CVsyncRenderFrameController stale;
  // Age is measured against the present clock: a lone record 1.5 s old falls outside the
  // one-second window.
  stale.recordFrame(now - 1500);
  EXPECT_EQ(stale.getRealRenderFps(), 0.0f);
  EXPECT_EQ(stale.getFrameLossRate(), 0.0f);

  CVsyncRenderFrameController steady;
  for (int i = 10; i >= 0; --i) steady.recordFrame(now - i * 50);
  // Eleven records over 500 ms give 22; the plain way of counting would give 20.
  EXPECT_NEAR(steady.getRealRenderFps(), 11.0f * 1000.0f / 500.0f, 0.01f);
}

TEST(VsyncFrameControllerTest, ATickThatCannotReachTheGlSideGivesItsFrameBack) {
  CVsyncRenderFrameController c;
  RecordingListener l;
  c.setListener(&l);
  c.setDeviceId(2);
  c.addFrames(5);
  c.setFps(60);
  // The tick still spends a frame, 5 to 4, although the listener hears nothing.
  c.onVsyncNotify();  // not running: nothing is handed over
  EXPECT_TRUE(l.events.empty());
  EXPECT_EQ(c.getRemainFrames(), 4);

  c.setRunning(true);
  c.onVsyncNotify();
  EXPECT_EQ(c.getRemainFrames(), 3);
  l.tickAnswer = false;
  // The listener is called and refuses, so the event is logged but the budget stays at 3.
  c.onVsyncNotify();
  EXPECT_EQ(c.getRemainFrames(), 3);
  EXPECT_EQ(l.events, (std::vector<std::string>{"tick:2", "tick:2"}));
}

TEST(VsyncFrameControllerTest, FixedAnswersOfTheVsyncKind) {
  CVsyncRenderFrameController c;
  // A cost of 100 does not shorten this delay; a plain controller at 30 would answer 0.
  EXPECT_EQ(c.sendNextFrameMessage(100), 32);
  EXPECT_FALSE(c.getDropFrameState());
  EXPECT_TRUE(c.isPaused());  // not running until the first resume
  EXPECT_EQ(c.getIdleMargin(), kFrameMaxDurationDefault);
  c.setFps(0);
  EXPECT_EQ(c.getFps(), 0);
  // At rate 0 the interval is 0 and only the current duration turns into the maximum; the plain
  // controller reports the maximum for both.
  EXPECT_EQ(c.getFrameInterval(), 0);
  EXPECT_EQ(c.getCurrentDuration(), kFrameMaxDurationDefault);
}

TEST(VsyncSourceTest, PreferredFps) {
  vitrel::SmartPtr<CRenderDeviceVsync_Android> s =
      vitrel::SmartPtr<CRenderDeviceVsync_Android>::Adopt(new CRenderDeviceVsync_Android(nullptr));
  EXPECT_EQ(s->getPreferredFps(), 60);
  // The answer tells whether the rate changed: 60 is already set and 0 is refused, so both give
  // false.
  EXPECT_FALSE(s->setPreferredFps(60));
  EXPECT_FALSE(s->setPreferredFps(0));
  EXPECT_TRUE(s->setPreferredFps(30));
  EXPECT_EQ(s->getPreferredFps(), 30);
  EXPECT_EQ(s->getMaxRate(), 60);
}

}  // namespace
}  // namespace veld
