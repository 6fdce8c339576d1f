// The animation base: timing (delay, normalised time, end, cancel, pause),
// repeat and restart, chains, events and the per-step log lines, on an
// injected clock.
#include "map_modules/base_api/animation/animation_base.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/base/engine_types.h"

namespace veld {
namespace {

// A plain variable is enough because these tests run on one thread; the fixture sets it to 1000
// for every test.
int64_t g_now = 0;
int64_t TestNow() { return g_now; }

// The span is 8, so a linear curve gives 2 + 8 * t; the expected values below are worked out from
// that.
constexpr double kStartValue = 2.0;
constexpr double kTargetValue = 10.0;
// The curves ease in float32.
constexpr double kFloatCurve = 1e-6;

// The target of the test kind, reached through the step's user data.
struct Target {
  double value = kStartValue;
  // Lets a test check how often the animation wrote and at which t, which the value alone would
  // not show.
  std::vector<double> times;  // the t of every write
};

// Moves Target::value from its value at the first running step to `to`.
class MoveAnimation : public AnimationBase {
 public:
  MoveAnimation(int32_t duration, double to, int32_t interpolatorType = ::Animation::kInterpolatorLinear)
      : AnimationBase(duration, Desc(interpolatorType)), m_to(to) {}

 protected:
  void onDoAnimation(void* userData, double t) override {
    Target* target = static_cast<Target*>(userData);
    // The start is taken at the first write and not at construction, so a delayed animation begins
    // from whatever the target holds when the delay is over.
    if (!m_started) {
      m_value.set(getInterpolator(), target->value, m_to);
      m_started = true;
    }
    target->value = m_value.value(isReversedNow(), t);
    target->times.push_back(t);
  }
  // Drops the captured start, so the next write takes it from the target again.
  void resetValues() override { m_started = false; }

 private:
  // Static because it is called while the base class is being constructed, before the members of
  // this class exist.
  static InterpolatorDesc Desc(int32_t type) {
    InterpolatorDesc desc;
    desc.type = type;
    return desc;
  }
  double m_to;
  AnimatedValue m_value;
  bool m_started = false;
};

// Notes the code of each event in order. The optional counter belongs to the test, so the
// destruction of a recorder can be seen after it is gone.
struct Recorder : IAnimationListener {
  explicit Recorder(bool updates = false, int* destroyed = nullptr) : updates(updates), destroyed(destroyed) {}
  ~Recorder() override {
    if (destroyed != nullptr) ++*destroyed;
  }
  void onAnimationEvent(const AnimationEvent* event) override {
    // The tests often compare plain numbers: 0 is invalid, 1 started, 2 an update, 3 a normal end
    // and 4 the end after forceEnd.
    codes.push_back(event->code);
    lastEngine = event->engineId;
  }
  bool wantsUpdates() const override { return updates; }
  int count(int32_t code) const {
    int n = 0;
    for (int32_t c : codes) n += c == code ? 1 : 0;
    return n;
  }
  bool updates;
  int* destroyed;
  std::vector<int32_t> codes;
  uint32_t lastEngine = 0;
};

class AnimationBaseTest : public ::testing::Test {
 protected:
  AnimationBaseTest() {
    // Set before any animation exists, so the usual first step at 1000 does not move the clock.
    g_now = 1000;
    SetAnimationClock(&TestNow);
  }
  ~AnimationBaseTest() override { SetAnimationClock(nullptr); }

  vitrel::SmartPtr<MoveAnimation> make(int32_t duration, Recorder* listener = nullptr) {
    vitrel::SmartPtr<MoveAnimation> animation = vitrel::MakeSmart<MoveAnimation>(duration, kTargetValue);
    animation->setListener(listener);
    return animation;
  }
  // Moves the clock to an absolute time and makes one step. Nothing happens between steps, so the
  // times passed in are the only ones an animation sees.
  void step(AnimationBase* animation, int64_t at) {
    g_now = at;
    animation->doAnimation(kEngine, &target);
  }

  static constexpr uint32_t kEngine = 3;
  Target target;
};

MapAnimationWrap AsWrap(AnimationBase* animation) {
  return MapAnimationWrap{vitrel::SmartPtr<AnimationBase>(animation), 0};
}

TEST_F(AnimationBaseTest, ZeroOrNegativeDurationReportsInvalidAtEveryStepAndWritesNothing) {
  for (int32_t duration : {0, -5}) {
    Recorder listener;
    vitrel::SmartPtr<MoveAnimation> animation = make(duration, &listener);
    // Each step reports the invalid code again; it is not a single notice.
    for (int i = 0; i < 3; ++i) step(animation.Get(), 1000 + 16 * i);
    EXPECT_EQ(listener.codes, (std::vector<int32_t>{0, 0, 0})) << duration;
    EXPECT_TRUE(animation->isAllEnd()) << duration;  // its holder drops it
    EXPECT_TRUE(target.times.empty()) << duration;
    EXPECT_EQ(target.value, kStartValue);
  }
}

TEST_F(AnimationBaseTest, DelayHoldsTheStartAndTheFirstRunningStepIsOneFrameIn) {
  Recorder listener;
  vitrel::SmartPtr<MoveAnimation> animation = make(400, &listener);
  animation->setDelay(300);
  // The delay counts from the first step at 1000, not from setDelay, so 1299 is the last
  // millisecond of waiting.
  for (int64_t at : {1000, 1100, 1299}) step(animation.Get(), at);
  EXPECT_TRUE(listener.codes.empty());
  EXPECT_TRUE(target.times.empty());
  EXPECT_EQ(animation->getStartTime(), 1000);

  step(animation.Get(), 1300);
  EXPECT_EQ(listener.codes, (std::vector<int32_t>{1}));
  EXPECT_EQ(listener.lastEngine, kEngine);
  ASSERT_EQ(target.times.size(), 1u);
  // The first running step counts as 16 ms in, so t is 16 / 400 = 0.04 and the value 2 + 8 * 0.04
  // = 2.32.
  EXPECT_DOUBLE_EQ(target.times[0], 16.0 / 400.0);
  EXPECT_NEAR(target.value, kStartValue + (kTargetValue - kStartValue) * 16.0 / 400.0, kFloatCurve);
  EXPECT_EQ(animation->getDelay(), 0);  // used up
}

TEST_F(AnimationBaseTest, ReachingExactlyOneWritesTheTargetAndEndsAtTheNextStep) {
  Recorder listener;
  vitrel::SmartPtr<MoveAnimation> animation = make(100, &listener);
  step(animation.Get(), 1000);  // t = 0.16
  // The first step stood at 16 ms; 84 more make exactly 100 of 100.
  step(animation.Get(), 1084);  // t = 1.0 exactly
  EXPECT_DOUBLE_EQ(target.value, kTargetValue);
  // t = 1 still counts as running. The end needs a step beyond it, so a holder has to keep
  // stepping after the target is reached.
  EXPECT_FALSE(animation->isEnd());
  EXPECT_EQ(listener.count(kAnimationEventEnded), 0);

  step(animation.Get(), 1085);
  EXPECT_TRUE(animation->isEnd());
  EXPECT_EQ(listener.codes, (std::vector<int32_t>{1, 3}));
  EXPECT_DOUBLE_EQ(target.value, kTargetValue);
  // An ended animation writes and reports nothing more.
  const size_t writes = target.times.size();
  step(animation.Get(), 1200);
  EXPECT_EQ(target.times.size(), writes);
  EXPECT_EQ(listener.codes.size(), 2u);
}

TEST_F(AnimationBaseTest, ForceEndDuringTheDelayGivesOneFinalStepWithCodeFour) {
  Recorder listener;
  vitrel::SmartPtr<MoveAnimation> animation = make(1000, &listener);
  animation->setDelay(300);
  step(animation.Get(), 1000);
  // Only marks the animation. The delay is still served in full, and the end comes with a later
  // step.
  animation->forceEnd();
  step(animation.Get(), 1200);  // still delaying
  EXPECT_TRUE(target.times.empty());
  EXPECT_TRUE(listener.codes.empty());

  step(animation.Get(), 1300);
  // One write at t = 1 goes straight to the target, and started and ended are both reported in
  // that step, so a listener gets its pair of events.
  EXPECT_EQ(target.times, (std::vector<double>{1.0}));
  EXPECT_DOUBLE_EQ(target.value, kTargetValue);
  EXPECT_EQ(listener.codes, (std::vector<int32_t>{1, 4}));
  EXPECT_TRUE(animation->isAllEnd());
  step(animation.Get(), 1400);
  EXPECT_EQ(target.times.size(), 1u);
  EXPECT_EQ(listener.codes.size(), 2u);
}

TEST_F(AnimationBaseTest, InvalidationRespectsACancelUnlessForced) {
  Recorder listener;
  vitrel::SmartPtr<MoveAnimation> animation = make(1000, &listener);
  animation->forceEnd();
  // After forceEnd the unforced call has no effect, which leaves the final step to the cancel.
  animation->invalidate(false);
  EXPECT_TRUE(animation->isValid());
  animation->invalidate(true);
  EXPECT_FALSE(animation->isValid());
  step(animation.Get(), 1000);
  step(animation.Get(), 1016);
  // Once invalid, the pending cancel is lost: the steps report 0 and the code 4 is not sent.
  EXPECT_EQ(listener.codes, (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(target.times.empty());
}

TEST_F(AnimationBaseTest, ChainMembersRunSideBySideAndTheChainEndsWithItsLastMember) {
  vitrel::SmartPtr<MoveAnimation> head = make(100);
  vitrel::SmartPtr<MoveAnimation> tail = make(200);
  Recorder headListener;
  Recorder tailListener;
  head->setListener(&headListener);
  tail->setListener(&tailListener);
  MapAnimationWrap appended = head->append(AsWrap(tail.Get()));
  EXPECT_EQ(appended.animation.Get(), tail.Get());
  EXPECT_EQ(head->getNext().Get(), tail.Get());

  // Only the head is stepped; it passes the step on to the tail, so the holder keeps a pointer to
  // the head alone.
  step(head.Get(), 1000);
  EXPECT_EQ(headListener.codes, (std::vector<int32_t>{1}));
  EXPECT_EQ(tailListener.codes, (std::vector<int32_t>{1}));
  // 16 + 100 = 116 ms is past the head's 100 but within the tail's 200.
  step(head.Get(), 1100);  // the head ends, the tail runs on
  EXPECT_TRUE(head->isEnd());
  EXPECT_FALSE(head->isAllEnd());
  // An ended head must still be stepped, or the tail would stop with it. At 216 ms the tail is
  // past its 200 as well.
  step(head.Get(), 1200);
  EXPECT_TRUE(head->isAllEnd());
  EXPECT_EQ(tailListener.codes, (std::vector<int32_t>{1, 3}));

  // Cancelling and invalidating reach the whole chain.
  vitrel::SmartPtr<MoveAnimation> a = make(100);
  vitrel::SmartPtr<MoveAnimation> b = make(100);
  a->append(AsWrap(b.Get()));
  a->forceEnd();
  EXPECT_TRUE(b->isCancelled());
  // b was cancelled along with a and stays valid here; it takes a forced call of its own before
  // the whole chain counts as invalid.
  a->invalidate(true);
  EXPECT_FALSE(a->isAllInvalid());  // b is still valid
  b->invalidate(true);
  EXPECT_TRUE(a->isAllInvalid());
}

TEST_F(AnimationBaseTest, AppendRefusesEveryAnimationThatWouldCloseARing) {
  vitrel::SmartPtr<MoveAnimation> a = make(100);
  vitrel::SmartPtr<MoveAnimation> b = make(100);
  vitrel::SmartPtr<MoveAnimation> c = make(100);
  a->append(AsWrap(b.Get()));
  a->append(AsWrap(c.Get()));
  // The chain is a, b, c. Each case tries to add a link that would lead back into it, from either
  // end or from the middle.
  struct Case {
    const char* what;
    AnimationBase* on;
    AnimationBase* added;
  };
  const Case cases[] = {
      {"itself", a.Get(), a.Get()},
      {"its next link", a.Get(), b.Get()},
      {"a member further down", a.Get(), c.Get()},
      {"a chain that holds the caller", c.Get(), a.Get()},
      {"a chain that holds the caller, from the middle", b.Get(), a.Get()},
  };
  for (const Case& k : cases) {
    MapAnimationWrap answer = k.on->append(AsWrap(k.added));
    // A refused append still returns the animation that was passed in, so the result does not tell
    // the caller that it was refused.
    EXPECT_EQ(answer.animation.Get(), k.added) << k.what;
    int length = 0;
    // The limit of 10 makes a ring show up as a wrong length instead of an endless loop.
    for (vitrel::SmartPtr<AnimationBase> m(a.Get()); m && length < 10; m = m->getNext()) ++length;
    EXPECT_EQ(length, 3) << k.what;
    EXPECT_FALSE(c->getNext()) << k.what;
  }
  // An empty wrap is accepted and comes back empty.
  EXPECT_FALSE(a->append(MapAnimationWrap()).animation);
  // Breaks nothing when the chain is stepped.
  step(a.Get(), 1000);
}

TEST_F(AnimationBaseTest, RepeatingAnimationRestartsUntilInvalidated) {
  Recorder listener;
  vitrel::SmartPtr<MoveAnimation> animation = make(100, &listener);
  animation->setRepeat({3, 50, 0});
  // Setting a repeat also changes the style, without a call to setStyle.
  EXPECT_EQ(animation->getStyle(), 1);
  int64_t at = 1000;
  // Five cycles, past the count of 3: each runs (start, end), then waits
  // out the interval.
  for (int cycle = 0; cycle < 5; ++cycle) {
    step(animation.Get(), at);        // starts
    step(animation.Get(), at + 200);  // ends and restarts
    EXPECT_FALSE(animation->isAllEnd()) << cycle;
    // The restart turns the interval into a new delay, which is how the waiting between cycles
    // works.
    EXPECT_EQ(animation->getDelay(), 50) << cycle;
    // The interval runs from the first step after the restart: in the first cycle from 1210, so it
    // is over at 1260, which is just where the next cycle steps.
    step(animation.Get(), at + 210);  // the interval starts to count
    step(animation.Get(), at + 240);  // still waiting
    at += 260;
  }
  EXPECT_EQ(listener.count(kAnimationEventStarted), 5);
  EXPECT_EQ(listener.count(kAnimationEventEnded), 5);
  // The counter stops at 3 while the cycles go on, so it cannot be used to tell how many have run.
  EXPECT_EQ(animation->getRepeat()->cyclesDone, 3);
  // The unforced call is enough here because the animation has not been cancelled.
  animation->invalidate(false);
  step(animation.Get(), at);
  EXPECT_EQ(listener.codes.back(), kAnimationEventInvalid);
  EXPECT_TRUE(animation->isAllInvalid());
}

TEST_F(AnimationBaseTest, PingPongStyleRunsAlternateCyclesBackwards) {
  vitrel::SmartPtr<MoveAnimation> animation = make(100);
  animation->setStyle(kAnimationStylePingPong);
  step(animation.Get(), 1000);
  step(animation.Get(), 1200);  // ends at the target, restarts reversed
  EXPECT_DOUBLE_EQ(target.value, kTargetValue);
  EXPECT_TRUE(animation->isReversedNow());
  // 16 of 100 ms in reverse gives 10 - 8 * 0.16 = 8.72. The start of 2 from the first cycle must
  // survive the restart; taken again, it would be 10 and nothing would move.
  step(animation.Get(), 1300);  // t = 0.16 of the reflected curve
  EXPECT_NEAR(target.value, kTargetValue - (kTargetValue - kStartValue) * 0.16, kFloatCurve);
  // 200 ms more is past the end of the reversed cycle, so the direction flips back.
  step(animation.Get(), 1500);
  EXPECT_FALSE(animation->isReversedNow());
}

TEST_F(AnimationBaseTest, PauseHoldsTheAnimationAndResumeContinuesFromTheElapsedTime) {
  vitrel::SmartPtr<MoveAnimation> animation = make(1000);
  step(animation.Get(), 1000);
  g_now = 1100;
  animation->setPaused(true);
  EXPECT_TRUE(animation->isPaused());
  // A paused animation ignores the step: no write is added, however late the clock.
  step(animation.Get(), 5000);
  EXPECT_EQ(target.times.size(), 1u);
  g_now = 6000;
  animation->setPaused(false);
  step(animation.Get(), 6000);
  ASSERT_EQ(target.times.size(), 2u);
  // 100 ms passed between the first step and the pause, and 100 / 1000 = 0.1. Neither the 4900 ms
  // of the pause nor the 16 ms lead of the first step is in it.
  EXPECT_DOUBLE_EQ(target.times[1], 0.1);
}

TEST_F(AnimationBaseTest, UpdatesGoOnlyToListenersThatWantThemAndTheOwnedListenerGoesWithTheAnimation) {
  Recorder plain;
  int destroyed = 0;
  {
    vitrel::SmartPtr<MoveAnimation> animation = make(100, &plain);
    auto owned = std::make_unique<Recorder>(true, &destroyed);
    // Kept because owned is empty after the move. The pointer is valid only as long as the
    // animation lives, hence the inner block.
    Recorder* ownedView = owned.get();
    animation->setOwnedListener(std::move(owned));
    step(animation.Get(), 1000);
    step(animation.Get(), 1200);
    EXPECT_EQ(plain.codes, (std::vector<int32_t>{1, 3}));
    // Both listeners are served side by side. Each of the two writing steps adds an update:
    // started and update first, then update and ended.
    EXPECT_EQ(ownedView->codes, (std::vector<int32_t>{1, 2, 2, 3}));
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(AnimatedValueTest, ActivityEasingSnapAndReflection) {
  // Never stepped; it only supplies the linear curve and stays in scope while the table uses it.
  vitrel::SmartPtr<MoveAnimation> holder = vitrel::MakeSmart<MoveAnimation>(100, 0.0);
  const ::Animation::Interpolator* linear = holder->getInterpolator();
  ASSERT_NE(linear, nullptr);
  struct Case {
    const char* what;
    const ::Animation::Interpolator* curve;
    double from, to, t;
    bool reverse;
    bool active;
    double expect;
  };
  // The second span, 1e-9 at 1.0, vanishes in float32 and counts as no change. Reflected, t = 0.25
  // gives 5 - 4 * 0.25 = 4. In the last row t is 2^-24 short of 1 and the value must still be
  // exactly 1.
  const Case cases[] = {
      {"no interpolator", nullptr, 1.0, 5.0, 0.5, false, false, 1.0},
      {"span below float precision", linear, 1.0, 1.0 + 1e-9, 0.5, false, false, 1.0},
      {"midway", linear, 1.0, 5.0, 0.5, false, true, 3.0},
      {"reflected", linear, 1.0, 5.0, 0.25, true, true, 4.0},
      {"snaps to the target", linear, 0.0, 1.0, 1.0 - 1.0 / (1 << 24), false, true, 1.0},
  };
  for (const Case& k : cases) {
    AnimatedValue value;
    value.set(k.curve, k.from, k.to);
    EXPECT_EQ(value.active, k.active) << k.what;
    // An inactive value returns its start whatever t is, so callers need not test active first.
    EXPECT_DOUBLE_EQ(value.value(k.reverse, k.t), k.expect) << k.what;
  }
  // A type without interpolator leaves the animation's values inactive.
  vitrel::SmartPtr<MoveAnimation> unknown = vitrel::MakeSmart<MoveAnimation>(100, 1.0, 99);
  EXPECT_EQ(unknown->getInterpolator(), nullptr);
}

struct LineCounter : vitrel::EngineLogger {
  // The text is formatted here because the arguments are only valid during the call; vsnprintf
  // cuts it at 511 characters. Lines with other tags are skipped.
  void Log(uint32_t, int, uint32_t, const char*, const char* tag, const char*, int, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (std::string(tag) == "animation") lines.push_back(text);
  }
  std::vector<std::string> lines;
};

TEST_F(AnimationBaseTest, StepLinesAreWrittenOnlyAtOrAboveTheSetLevel) {
  LineCounter logger;
  vitrel::SetLogger(&logger);
  vitrel::SmartPtr<MoveAnimation> animation = make(100);
  step(animation.Get(), 1000);
  ASSERT_EQ(logger.lines.size(), 1u);
  EXPECT_NE(logger.lines[0].find("normalizedTime=0.160000"), std::string::npos) << logger.lines[0];
  // Step lines rank below errors, so neither the running step at 1016 nor the ending one at 2000
  // adds a line.
  SetAnimationLogLevel(kMapLogError);
  step(animation.Get(), 1016);
  step(animation.Get(), 2000);
  // Level and logger are global. The level is set back for later tests, and the logger has to be
  // withdrawn before the local object goes out of scope.
  SetAnimationLogLevel(kMapLogInfo);
  vitrel::SetLogger(nullptr);
  EXPECT_EQ(logger.lines.size(), 1u);
  EXPECT_FALSE(AnimationLogEnabled(kMapLogError));  // no logger installed
}

}  // namespace
}  // namespace veld
