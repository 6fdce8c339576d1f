#include "OrvoCommon/gl_overlay_animation.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay_animation_kinds.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace {

class RecordingListener : public GLAnimationListener {
 public:
  explicit RecordingListener(std::vector<std::string>* log, std::string name = "")
      : log_(log), name_(std::move(name)) {}
  void onAnimationStart() override { log_->push_back(name_ + "start"); }
  void onAnimationEnd() override { log_->push_back(name_ + "end"); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class LinearInterpolator : public GLInterpolator {
 public:
  float getInterpolation(float t) override { return t; }
};

// Records the fraction it is asked for and answers its square.
class SquareInterpolator : public GLInterpolator {
 public:
  float getInterpolation(float t) override {
    asked.push_back(t);
    return t * t;
  }
  std::vector<float> asked;
};

// An animation that records the eased fraction of each applied step.
class ProbeAnimation : public GLOverlayAnimation {
 public:
  void ApplyTransformation(GLAnimationTransform& t, float eased) override {
    applied.push_back(eased);
    t.alpha = eased;
  }
  std::vector<float> applied;
};

TEST(GLOverlayAnimationTest, DefaultsAndTheDefaultEasing) {
  GLOverlayAnimation plain;
  EXPECT_EQ(kAnimationKindPlain, plain.Kind());
  EXPECT_EQ(500, plain.Duration());
  EXPECT_EQ(0, plain.RepeatCount());
  EXPECT_EQ(kAnimationRepeatRestart, plain.RepeatMode());
  EXPECT_TRUE(plain.FillBefore());
  EXPECT_FALSE(plain.FillAfter());
  EXPECT_FALSE(plain.FillEnabled());
  GLCosineInterpolator ease;
  EXPECT_NEAR(0.0f, ease.getInterpolation(0.0f), 1e-6);
  EXPECT_NEAR(0.5f, ease.getInterpolation(0.5f), 1e-6);
  EXPECT_NEAR(1.0f, ease.getInterpolation(1.0f), 1e-6);
  EXPECT_LT(ease.getInterpolation(0.25f), 0.25f);  // eases in
}

TEST(GLOverlayAnimationTest, SettersNormaliseAndFillModeSetsTheThreeSwitches) {
  GLOverlayAnimation a;
  a.setDuration(-5);
  EXPECT_EQ(0, a.Duration());
  a.setRepeatCount(-7);
  EXPECT_EQ(kAnimationRepeatInfinite, a.RepeatCount());
  a.setFillMode(0);
  EXPECT_TRUE(a.FillAfter());
  EXPECT_FALSE(a.FillBefore());
  EXPECT_FALSE(a.FillEnabled());
  a.setFillMode(1);
  EXPECT_FALSE(a.FillAfter());
  EXPECT_TRUE(a.FillBefore());
  EXPECT_TRUE(a.FillEnabled());
  // A null easing keeps the one there.
  auto linear = std::make_shared<LinearInterpolator>();
  a.setInterpolator(linear);
  a.setInterpolator(nullptr);
  EXPECT_EQ(linear, a.Interpolator());
}

TEST(GLOverlayAnimationTest, StepsThroughOneRunAndMarksStartAndEndOnce) {
  ProbeAnimation a;
  a.setDuration(100);
  a.setInterpolator(std::make_shared<LinearInterpolator>());
  std::vector<std::string> log;
  a.setAnimationListener(std::make_shared<RecordingListener>(&log));
  GLAnimationTransform t;
  EXPECT_TRUE(a.Step(1000, t));  // the first step fixes the start
  EXPECT_EQ(1000, a.StartTime());
  EXPECT_TRUE(a.HasListenerMarks());
  a.DispatchNotifications();
  EXPECT_TRUE(a.Step(1050, t));
  EXPECT_TRUE(a.Step(1100, t));   // the end, with one more step granted
  EXPECT_FALSE(a.Step(1200, t));  // past the end: clamped, no second end mark
  EXPECT_FALSE(a.Step(1300, t));
  a.DispatchNotifications();
  a.DispatchNotifications();
  EXPECT_EQ((std::vector<std::string>{"start", "end"}), log);
  ASSERT_EQ(5u, a.applied.size());
  EXPECT_FLOAT_EQ(0.0f, a.applied[0]);
  EXPECT_FLOAT_EQ(0.5f, a.applied[1]);
  EXPECT_FLOAT_EQ(1.0f, a.applied[2]);
  EXPECT_FLOAT_EQ(1.0f, a.applied[3]);
  EXPECT_TRUE(a.Ended());
  EXPECT_FALSE(a.HasListenerMarks());
  // A reset grants the one more step again; the ended animation stays
  // ended and is not marked again.
  a.Reset();
  EXPECT_TRUE(a.Step(1400, t));
  EXPECT_FALSE(a.Step(1500, t));
  EXPECT_TRUE(a.Ended());
  EXPECT_FALSE(a.HasListenerMarks());
}

TEST(GLOverlayAnimationTest, RepeatsRestartOrReverse) {
  struct Case {
    int32_t mode;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {kAnimationRepeatRestart, {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f}},
      {kAnimationRepeatReverse, {0.0f, 0.5f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    ProbeAnimation a;
    a.setDuration(100);
    a.setInterpolator(std::make_shared<LinearInterpolator>());
    a.setRepeatCount(1);
    a.setRepeatMode(c.mode);
    GLAnimationTransform t;
    std::vector<bool> goesOn;
    // The step at 400 lies past the end: the one more step after it.
    for (int64_t time : {0, 50, 100, 200, 250, 300, 400}) goesOn.push_back(a.Step(time, t));
    EXPECT_EQ(c.expected, a.applied) << c.mode;
    EXPECT_EQ((std::vector<bool>{true, true, true, true, true, true, false}), goesOn) << c.mode;
  }
  // Without end: still going after many runs.
  ProbeAnimation forever;
  forever.setDuration(10);
  forever.setRepeatCount(-1);
  GLAnimationTransform t;
  bool goesOn = true;
  for (int64_t time = 0; time < 1000; time += 10) goesOn = forever.Step(time, t) && goesOn;
  EXPECT_TRUE(goesOn);
  EXPECT_FALSE(forever.Ended());
}

TEST(GLOverlayAnimationTest, ZeroDurationEndsInOneStepAndTwoReversedRepeatsPlayForwardBackForward) {
  // Duration 0: the first step is the start and the end; both notify once.
  std::vector<std::string> log;
  ProbeAnimation instant;
  instant.setDuration(0);
  instant.setAnimationListener(std::make_shared<RecordingListener>(&log));
  GLAnimationTransform t;
  EXPECT_TRUE(instant.Step(5, t));  // ended, with one more step granted
  instant.DispatchNotifications();
  instant.DispatchNotifications();
  EXPECT_EQ((std::vector<std::string>{"start", "end"}), log);
  EXPECT_TRUE(instant.Ended());
  EXPECT_FALSE(instant.Step(6, t));
  instant.DispatchNotifications();
  EXPECT_EQ(2u, log.size());

  // Repeat 2 in reverse mode: forward, back, forward, then the end (a
  // repeat starts at the step after the one that ended the run before).
  ProbeAnimation bounce;
  bounce.setDuration(100);
  bounce.setInterpolator(std::make_shared<LinearInterpolator>());
  bounce.setRepeatCount(2);
  bounce.setRepeatMode(kAnimationRepeatReverse);
  std::vector<bool> goesOn;
  for (int64_t time : {0, 50, 100, 150, 200, 250, 300, 350, 400, 500}) goesOn.push_back(bounce.Step(time, t));
  EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f}), bounce.applied);
  EXPECT_EQ((std::vector<bool>{true, true, true, true, true, true, true, true, true, false}), goesOn);
}

TEST(GLOverlayAnimationTest, FillRulesDecideStepsOutsideTheRun) {
  // Fill enabled, no fill-before: a start offset keeps the step from
  // applying until the run begins.
  ProbeAnimation late;
  late.setDuration(100);
  late.setInterpolator(std::make_shared<LinearInterpolator>());
  late.setFillEnabled(true);
  late.setFillBefore(false);
  late.SetStartOffset(50);
  GLAnimationTransform t;
  EXPECT_TRUE(late.Step(0, t));
  EXPECT_TRUE(late.applied.empty());
  EXPECT_FALSE(late.HasListenerMarks());
  EXPECT_TRUE(late.Step(100, t));
  ASSERT_EQ(1u, late.applied.size());
  EXPECT_FLOAT_EQ(0.5f, late.applied[0]);

  // Fill enabled without fill-after: the step past the end applies nothing
  // but ends the run.
  ProbeAnimation noAfter;
  noAfter.setDuration(100);
  noAfter.setFillEnabled(true);
  noAfter.setFillAfter(false);
  EXPECT_TRUE(noAfter.Step(0, t));
  EXPECT_TRUE(noAfter.Step(150, t));  // the end; one more step granted
  EXPECT_FALSE(noAfter.Step(200, t));
  EXPECT_EQ(1u, noAfter.applied.size());
  EXPECT_TRUE(noAfter.Ended());

  // Duration 0: the first step is the end.
  ProbeAnimation instant;
  instant.setDuration(0);
  EXPECT_TRUE(instant.Step(5, t));
  EXPECT_TRUE(instant.Ended());
  EXPECT_EQ(1u, instant.applied.size());
}

TEST(GLOverlayAnimationTest, KindsWriteOnlyTheirMembers) {
  GLAnimationTransform t;
  GLAlphaAnimation alpha(0.2f, 1.0f);
  alpha.ApplyTransformation(t, 0.5f);
  EXPECT_FLOAT_EQ(0.6f, static_cast<float>(t.alpha));
  EXPECT_FLOAT_EQ(0.6f, alpha.CurrentAlpha());
  EXPECT_TRUE(isnan(t.x) && isnan(t.rotate) && isnan(t.scaleX));

  t.Reset();
  GLRotateAnimation rotate(10.0f, 90.0f);
  rotate.ApplyTransformation(t, 0.25f);
  EXPECT_DOUBLE_EQ(30.0, t.rotate);
  EXPECT_TRUE(isnan(t.alpha));

  // From 1 to 1 stays exactly 1 whatever the easing gives.
  t.Reset();
  GLScaleAnimation scale(1.0f, 1.0f, 1.0f, 2.0f);
  for (float f : {0.0f, 0.3333f, 0.7f, 1.0f, 1.7f}) {
    scale.ApplyTransformation(t, f);
    EXPECT_EQ(1.0, t.scaleX) << f;
    EXPECT_FLOAT_EQ(1.0f + f, static_cast<float>(t.scaleY)) << f;
  }

  t.Reset();
  GLTranslateAnimation move(300.0, 100.0);
  move.SetFrom(100.0, 100.0);
  move.ApplyTransformation(t, 0.5f);
  EXPECT_DOUBLE_EQ(200.0, t.x);
  EXPECT_DOUBLE_EQ(100.0, t.y);  // an axis that does not move stays put
  EXPECT_DOUBLE_EQ(200.0, move.CurrentX());
}

TEST(GLOverlayAnimationTest, SetStepsItsChildrenAndEndsWithTheLast) {
  GLAnimationSet set(false);
  auto alpha = std::make_shared<GLAlphaAnimation>(0.0f, 1.0f);
  alpha->setDuration(100);
  alpha->setInterpolator(std::make_shared<LinearInterpolator>());
  auto rotate = std::make_shared<GLRotateAnimation>(0.0f, 90.0f);
  rotate->setDuration(200);
  rotate->setInterpolator(std::make_shared<LinearInterpolator>());
  set.addAnimation(alpha);
  set.addAnimation(nullptr);
  set.addAnimation(rotate);
  ASSERT_EQ(2u, set.ChildCount());
  EXPECT_EQ(kAnimationKindAlpha, set.Child(0)->Kind());
  EXPECT_EQ(kAnimationKindSet, set.Kind());
  EXPECT_EQ(200, set.Duration());  // the longest child without a duration of its own

  std::vector<std::string> log;
  set.setAnimationListener(std::make_shared<RecordingListener>(&log, "set-"));
  alpha->setAnimationListener(std::make_shared<RecordingListener>(&log, "alpha-"));
  GLAnimationTransform t;
  EXPECT_TRUE(set.Step(0, t));
  t.x = 5.0;  // the set clears the record before its children write
  EXPECT_TRUE(set.Step(100, t));
  EXPECT_TRUE(isnan(t.x));
  EXPECT_DOUBLE_EQ(1.0, t.alpha);
  EXPECT_DOUBLE_EQ(45.0, t.rotate);
  EXPECT_FALSE(set.Ended());
  // The children's listeners from the last to the first, then the set's.
  set.DispatchNotifications();
  EXPECT_EQ((std::vector<std::string>{"alpha-start", "alpha-end", "set-start"}), log);
  // Every child has ended: so has the set. The ended alpha child is still
  // stepped and writes its end value (its fraction clamped to 1); the
  // rotation's one more step keeps the set going once more.
  EXPECT_TRUE(set.Step(200, t));
  EXPECT_DOUBLE_EQ(1.0, t.alpha);
  EXPECT_DOUBLE_EQ(90.0, t.rotate);
  EXPECT_TRUE(set.Ended());
  EXPECT_TRUE(set.HasListenerMarks());
  set.DispatchNotifications();
  EXPECT_EQ("set-end", log.back());
  EXPECT_FALSE(set.Step(300, t));
  EXPECT_FALSE(set.HasListenerMarks()) << "the rotation without a listener has its marks cleared too";
  EXPECT_EQ(4u, log.size());

  // A duration and an easing of the set reach its children at the start.
  GLAnimationSet shared(true);
  auto child = std::make_shared<ProbeAnimation>();
  shared.addAnimation(child);
  shared.setDuration(40);
  auto square = std::make_shared<SquareInterpolator>();
  shared.setInterpolator(square);
  EXPECT_EQ(40, shared.Duration());
  shared.Step(0, t);
  shared.Step(20, t);
  EXPECT_EQ(40, child->Duration());
  ASSERT_EQ(2u, child->applied.size());
  EXPECT_FLOAT_EQ(0.25f, child->applied[1]);
}

// What was set on a set reaches its children when it initializes (at its
// first step, and again at the step after a reset): fill rules, repeat
// mode, and the start offset added to each child's own. What was not set,
// and fill enabled, stays the child's.
TEST(GLOverlayAnimationTest, ASetHandsWhatWasSetOnItDownToItsChildrenWhenItInitializes) {
  GLAnimationSet set(false);
  auto plain = std::make_shared<ProbeAnimation>();
  auto own = std::make_shared<ProbeAnimation>();
  own->SetStartOffset(30);
  own->setDuration(70);
  set.addAnimation(plain);
  set.addAnimation(own);
  set.setFillMode(kAnimationFillModeKeepEnd);  // fill after on, fill before off
  set.setFillEnabled(true);
  set.setRepeatMode(kAnimationRepeatReverse);
  set.SetStartOffset(20);
  auto square = std::make_shared<SquareInterpolator>();
  set.setInterpolator(square);  // not shared
  EXPECT_FALSE(plain->FillAfter()) << "nothing reaches the children before the first step";
  GLAnimationTransform t;
  set.Step(0, t);
  struct Case {
    const char* what;
    const ProbeAnimation* child;
    int64_t offset;
    int64_t duration;
  };
  for (const Case& c : {Case{"plain", plain.get(), 20, 500}, Case{"own", own.get(), 50, 70}}) {
    EXPECT_TRUE(c.child->Initialized()) << c.what;
    EXPECT_TRUE(c.child->FillAfter()) << c.what;
    EXPECT_FALSE(c.child->FillBefore()) << c.what;
    EXPECT_FALSE(c.child->FillEnabled()) << c.what;
    EXPECT_EQ(kAnimationRepeatReverse, c.child->RepeatMode()) << c.what;
    EXPECT_EQ(c.offset, c.child->StartOffset()) << c.what;
    EXPECT_EQ(c.duration, c.child->Duration()) << c.what;
    EXPECT_NE(square, c.child->Interpolator()) << c.what;
  }
  set.Step(10, t);
  EXPECT_EQ(20, plain->StartOffset()) << "a later step hands nothing down";
  set.Reset();
  set.Step(20, t);
  EXPECT_EQ(40, plain->StartOffset());
  EXPECT_EQ(70, own->StartOffset());
}

TEST(GLOverlayAnimationTest, LimitScaleAndTotalDurations) {
  struct Case {
    const char* what;
    int64_t offset, duration;
    int32_t repeats;
    int64_t limit;
    int64_t offsetAfter, durationAfter;
    int32_t repeatsAfter;
  };
  const Case cases[] = {
      {"the offset past the limit", 300, 100, 2, 200, 200, 0, 0},
      {"the run cut at the limit", 100, 300, 0, 250, 100, 150, 0},
      {"nothing left of the run", 100, 300, 3, 100, 100, 0, 0},
      {"repeats that do not fit", 0, 100, 5, 350, 0, 100, 2},
      {"endless repeats fit the limit", 0, 100, -1, 350, 0, 100, 2},
      {"everything fits", 0, 100, 2, 1000, 0, 100, 2},
      {"an end past the 64-bit range", INT64_MAX - 5, 100, 1, INT64_MAX, INT64_MAX - 5, 5, 1},
  };
  for (const Case& c : cases) {
    GLOverlayAnimation a;
    a.SetStartOffset(c.offset);
    a.setDuration(c.duration);
    a.setRepeatCount(c.repeats);
    a.LimitDuration(c.limit);
    EXPECT_EQ(c.offsetAfter, a.StartOffset()) << c.what;
    EXPECT_EQ(c.durationAfter, a.Duration()) << c.what;
    EXPECT_EQ(c.repeatsAfter, a.RepeatCount()) << c.what;
  }

  GLOverlayAnimation a;
  a.SetStartOffset(30);
  a.setDuration(101);
  a.setRepeatCount(2);
  EXPECT_EQ(393, a.TotalDuration());
  a.ScaleDuration(1.5f);
  EXPECT_EQ(45, a.StartOffset());
  EXPECT_EQ(151, a.Duration());  // 151.5 truncated
  a.ScaleDuration(std::numeric_limits<float>::infinity());
  EXPECT_EQ(INT64_MAX, a.Duration());
  EXPECT_EQ(INT64_MAX, a.TotalDuration());  // saturated, not wrapped
  a.ScaleDuration(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(0, a.Duration());

  // A group: the longest child's total; scaling and limits reach the
  // children (scaling only them).
  GLAnimationSet set(false);
  auto shortChild = std::make_shared<GLOverlayAnimation>();
  shortChild->setDuration(100);
  auto longChild = std::make_shared<GLOverlayAnimation>();
  longChild->setDuration(200);
  longChild->setRepeatCount(1);
  set.addAnimation(shortChild);
  set.addAnimation(longChild);
  EXPECT_EQ(400, set.TotalDuration());
  set.ScaleDuration(0.5f);
  EXPECT_EQ(50, shortChild->Duration());
  EXPECT_EQ(100, longChild->Duration());
  set.LimitDuration(80);
  EXPECT_EQ(80, longChild->Duration());
  EXPECT_EQ(50, shortChild->Duration());
}

TEST(GLOverlayAnimationTest, StartTimesRestartTheRunAndTheFirstChildOfASetWins) {
  GLAlphaAnimation fade(0.0f, 1.0f);
  fade.setDuration(100);
  fade.setInterpolator(std::make_shared<LinearInterpolator>());
  GLAnimationTransform t;
  EXPECT_TRUE(fade.Step(1000, t));
  EXPECT_TRUE(fade.Step(1100, t));  // the end, with one more step granted
  EXPECT_TRUE(fade.Ended());
  // StartNow on a given clock: the run starts at its now.
  fade.StartNow([] { return int64_t{5000}; });
  EXPECT_EQ(5000, fade.StartTime());
  EXPECT_FALSE(fade.Ended());
  t.Reset();
  EXPECT_TRUE(fade.Step(5050, t));
  EXPECT_DOUBLE_EQ(0.5, t.alpha);
  fade.Start();
  EXPECT_EQ(kAnimationNotStarted, fade.StartTime());
  EXPECT_GT(AnimationWallClockMs(), int64_t{0});

  // Two alpha children write into one record: the first in the list wins.
  GLAnimationSet set(false);
  auto first = std::make_shared<GLAlphaAnimation>(0.25f, 0.25f);
  auto second = std::make_shared<GLAlphaAnimation>(0.75f, 0.75f);
  auto turn = std::make_shared<GLRotateAnimation>(10.0f, 10.0f);
  set.addAnimation(first);
  set.addAnimation(second);
  set.addAnimation(turn);
  t.Reset();
  set.StepScaled(0, t, 2.0f);
  EXPECT_DOUBLE_EQ(0.25, t.alpha);
  EXPECT_DOUBLE_EQ(10.0, t.rotate);
  EXPECT_FLOAT_EQ(2.0f, second->ScaleFactor());  // the set's factor reaches its children
  // A start time reaches every child.
  set.SetStartTime(700);
  EXPECT_EQ(700, first->StartTime());
  EXPECT_EQ(700, turn->StartTime());
}

TEST(GLMarkerAnimationTest, DrawStepsFromTheMarkersPositionAndQueuesTheListener) {
  static int64_t now = 0;
  GLOverlayContainer container(nullptr, nullptr);
  struct Layer : GLOverlayListener {
    GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
  } layer;
  container.SetListener(&layer);
  GLMarkerOptions options;
  options.SetPosition(1000.0, 2000.0);
  GLMarkerOverlay marker;
  marker.ApplyOptions(&options);
  marker.SetAnimationClock([] { return now; });
  ASSERT_TRUE(container.Add(&options, &marker));

  auto move = std::make_shared<GLTranslateAnimation>(3000.0, 2000.0);
  move->setDuration(100);
  move->setInterpolator(std::make_shared<LinearInterpolator>());
  std::vector<std::string> log;
  move->setAnimationListener(std::make_shared<RecordingListener>(&log));

  EXPECT_FALSE(marker.StartAnimation());  // nothing to start
  marker.SetAnimation(move);
  marker.SetAnimation(nullptr);  // changes nothing
  EXPECT_EQ(move, marker.Animation());
  EXPECT_FALSE(marker.AnimationRunning());
  // Far outside the view the marker is only in view while it animates.
  const GLOverlayOptions::Rect away{0.0, 0.0, 10.0, 10.0};
  EXPECT_FALSE(options.IntersectsView(away));
  EXPECT_FALSE(marker.StartAnimation());  // reports false, but arms it
  EXPECT_TRUE(marker.AnimationRunning());
  EXPECT_TRUE(options.IntersectsView(away));

  now = 10;
  container.Draw(options.GetLevel());
  EXPECT_DOUBLE_EQ(1000.0, marker.PositionX());
  EXPECT_DOUBLE_EQ(1000.0, move->FromX());
  // The listener waits in the container's queue: the layer calls it after
  // its draw.
  EXPECT_TRUE(log.empty());
  std::vector<std::shared_ptr<GLOverlayAnimation>> due;
  container.AnimationEvents()->TakeAll(&due);
  ASSERT_EQ(1u, due.size());
  for (const auto& a : due) a->DispatchNotifications();
  EXPECT_EQ((std::vector<std::string>{"start"}), log);

  now = 60;
  container.Draw(options.GetLevel());
  EXPECT_DOUBLE_EQ(2000.0, marker.PositionX());
  EXPECT_DOUBLE_EQ(2000.0, marker.PositionY());
  container.AnimationEvents()->TakeAll(&due);
  EXPECT_TRUE(due.empty());

  now = 110;
  container.Draw(options.GetLevel());
  EXPECT_DOUBLE_EQ(3000.0, marker.PositionX());
  container.AnimationEvents()->TakeAll(&due);
  ASSERT_EQ(1u, due.size());
  due[0]->DispatchNotifications();
  EXPECT_EQ((std::vector<std::string>{"start", "end"}), log);
  // The end step asked for one more frame; that frame finishes the
  // animation and queues nothing.
  EXPECT_TRUE(marker.AnimationRunning());
  EXPECT_FALSE(options.AnimationFinished());
  now = 120;
  container.Draw(options.GetLevel());
  EXPECT_FALSE(marker.AnimationRunning());
  EXPECT_TRUE(options.AnimationFinished());
  EXPECT_DOUBLE_EQ(3000.0, marker.PositionX());
  container.AnimationEvents()->TakeAll(&due);
  EXPECT_TRUE(due.empty());

  // Started again, it runs from where the marker stands now.
  marker.StartAnimation();
  now = 200;
  marker.Draw();
  EXPECT_DOUBLE_EQ(3000.0, move->FromX());
  container.Remove(&options);
}

// A marker fixed on the screen moves between screen points: from its screen
// point to the screen point of the translation's world target, its position
// following; an animation without a translation puts the screen point back.
TEST(GLMarkerAnimationTest, AScreenFixedMarkerMovesBetweenScreenPoints) {
  static int64_t now = 0;
  // 2 world units to a pixel about (10000, 20000), a frame of 400 pixels.
  orvo_owner_test::FlatViewOwner owner(orvo_owner_test::FlatView(10000.0, 20000.0, 400.0, 2.0));
  GLOverlayContainer container(&owner, nullptr);
  struct Layer : GLOverlayListener {
    GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
  } layer;
  container.SetListener(&layer);
  GLMarkerOptions options;
  options.SetScreenX(100);
  options.SetScreenY(50);
  options.SetViewMode(true);
  GLMarkerOverlay marker;
  marker.ApplyOptions(&options);
  marker.SetAnimationClock([] { return now; });
  ASSERT_TRUE(container.Add(&options, &marker));

  // The target (10200, 20100) is the screen point (300, 250).
  auto move = std::make_shared<GLTranslateAnimation>(10200.0, 20100.0);
  move->setDuration(100);
  move->setInterpolator(std::make_shared<LinearInterpolator>());
  marker.SetAnimation(move);
  marker.StartAnimation();
  const struct {
    int64_t at;
    int32_t sx, sy;
  } steps[] = {{0, 100, 50}, {50, 200, 150}, {100, 300, 250}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at);
    now = step.at;
    container.Draw(options.GetLevel());
    EXPECT_EQ(step.sx, options.ScreenX());
    EXPECT_EQ(step.sy, options.ScreenY());
    EXPECT_TRUE(options.ViewMode()) << "still fixed on the screen";
    // The position is the screen point's map point.
    EXPECT_DOUBLE_EQ(10000.0 + (step.sx - 200) * 2.0, marker.PositionX());
    EXPECT_DOUBLE_EQ(20000.0 + (step.sy - 200) * 2.0, marker.PositionY());
  }
  now = 110;
  container.Draw(options.GetLevel());
  EXPECT_FALSE(marker.AnimationRunning());
  EXPECT_EQ(300, options.ScreenX()) << "the end stays";

  // An alpha animation leaves the screen point where it was.
  auto fade = std::make_shared<GLAlphaAnimation>(1.0f, 0.5f);
  fade->setDuration(100);
  marker.SetAnimation(fade);
  marker.StartAnimation();
  for (int64_t at : {200, 250, 310, 320}) {
    now = at;
    container.Draw(options.GetLevel());
  }
  EXPECT_FALSE(marker.AnimationRunning());
  EXPECT_EQ(300, options.ScreenX());
  EXPECT_EQ(250, options.ScreenY());
  container.Remove(&options);
}

// The layer's resources with the built-in images it has.
class BuiltInImages : public GLOverlayResourceProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t imageId) override {
    asked.push_back(imageId);
    auto it = images.find(imageId);
    return it != images.end() ? it->second : nullptr;
  }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest&) override { return nullptr; }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }
  std::map<int32_t, std::shared_ptr<GLOverlayImage>> images;
  std::vector<int32_t> asked;
};

// A marker without icons shows the style configuration's default icon (the
// built-in image 4), and asks again at each draw until the configuration
// has it; icons of its own replace it.
TEST(GLMarkerDefaultIconTest, AMarkerWithoutIconsTakesTheBuiltInDefaultOnceItExists) {
  GLOverlayContainer container(nullptr, nullptr);
  struct Layer : GLOverlayListener {
    GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
  } layer;
  container.SetListener(&layer);
  auto images = std::make_shared<BuiltInImages>();
  container.GetStyleConfig()->SetResourceProvider(images);
  GLMarkerOptions options;
  options.SetPosition(1000.0, 2000.0);
  GLMarkerOverlay marker;
  ASSERT_TRUE(container.Add(&options, &marker));
  marker.SetIcons({});
  EXPECT_TRUE(marker.Icons().empty()) << "the configuration has no default icon yet";
  EXPECT_EQ(std::vector<int32_t>{kMarkerDefaultIconImage}, images->asked);
  auto icon = std::make_shared<GLOverlayImage>();
  icon->width = 24;
  icon->height = 24;
  icon->length = 24 * 24 * 4;
  icon->pixels = std::make_unique<uint8_t[]>(icon->length);
  images->images[kMarkerDefaultIconImage] = icon;
  marker.Draw();
  ASSERT_EQ(1u, marker.Icons().size());
  EXPECT_EQ(icon, marker.Icons()[0]);
  const size_t asks = images->asked.size();
  marker.Draw();
  EXPECT_EQ(asks, images->asked.size()) << "taken: not asked again";
  auto own = std::make_shared<GLOverlayImage>();
  own->width = 16;
  own->height = 16;
  own->length = 16 * 16 * 4;
  own->pixels = std::make_unique<uint8_t[]>(own->length);
  marker.SetIcons({own});
  ASSERT_EQ(1u, marker.Icons().size());
  EXPECT_EQ(own, marker.Icons()[0]);
  container.Remove(&options);
}

TEST(GLMarkerAnimationTest, AlphaRotationAndScaleReachTheMarker) {
  GLMarkerOptions options;
  GLMarkerOverlay marker;
  marker.ApplyOptions(&options);
  auto set = std::make_shared<GLAnimationSet>(true);
  set->addAnimation(std::make_shared<GLAlphaAnimation>(1.0f, 0.0f));
  set->addAnimation(std::make_shared<GLRotateAnimation>(0.0f, 180.0f));
  set->addAnimation(std::make_shared<GLScaleAnimation>(1.0f, 2.0f, 1.0f, 3.0f));
  set->setDuration(100);
  set->setInterpolator(std::make_shared<LinearInterpolator>());
  std::vector<std::string> log;
  set->setAnimationListener(std::make_shared<RecordingListener>(&log));
  marker.SetAnimation(set);
  marker.StartAnimation();
  marker.StepAnimation(0);
  marker.StepAnimation(50);
  EXPECT_FLOAT_EQ(0.5f, marker.GetAlpha());
  EXPECT_FLOAT_EQ(90.0f, marker.GetRotateAngle());
  EXPECT_FLOAT_EQ(1.5f, marker.ScaleX());
  EXPECT_FLOAT_EQ(2.0f, marker.ScaleY());
  // Outside a container the marker calls the listener itself.
  EXPECT_EQ((std::vector<std::string>{"start"}), log);
  marker.StepAnimation(100);
  EXPECT_EQ((std::vector<std::string>{"start", "end"}), log);
  EXPECT_TRUE(marker.AnimationRunning());
  marker.StepAnimation(110);
  EXPECT_FALSE(marker.AnimationRunning());
  EXPECT_FLOAT_EQ(0.0f, marker.GetAlpha());
  EXPECT_FLOAT_EQ(180.0f, marker.GetRotateAngle());

  // A set without a duration of its own, started on a marker, runs every
  // child for its longest child's duration.
  auto quick = std::make_shared<GLAlphaAnimation>(0.0f, 1.0f);
  quick->setDuration(100);
  auto slow = std::make_shared<GLRotateAnimation>(0.0f, 90.0f);
  slow->setDuration(300);
  auto group = std::make_shared<GLAnimationSet>(false);
  group->addAnimation(quick);
  group->addAnimation(slow);
  marker.SetAnimation(group);
  marker.StartAnimation();
  // The draw takes the start over: the durations are set at its first step.
  marker.StepAnimation(200);
  EXPECT_EQ(300, quick->Duration());
  EXPECT_EQ(300, slow->Duration());
  marker.StepAnimation(450);
  EXPECT_TRUE(marker.AnimationRunning()) << "past the quick child's own duration";
}

// The step after the end finishes the animation: what the last step set
// stays, what it did not set goes back to its value at the start (a fade
// whose fill rules let the last step past the end write nothing leaves the
// marker as it found it).
TEST(GLMarkerAnimationTest, AtTheEndWhatTheLastStepDidNotSetGoesBackToItsStartValue) {
  constexpr int32_t kFillModeOutsideTheRun = 1;
  struct Case {
    const char* what;
    int32_t fillMode;
    int64_t lastStep;
    float alphaAfter;
  };
  const Case cases[] = {
      {"the end state kept", kAnimationFillModeKeepEnd, 150, 0.0f},
      {"a last step past the end writes nothing", kFillModeOutsideTheRun, 150, 1.0f},
      {"a last step on the end writes the end state", kFillModeOutsideTheRun, 100, 0.0f},
  };
  for (const Case& c : cases) {
    GLMarkerOptions options;
    GLMarkerOverlay marker;
    marker.ApplyOptions(&options);
    marker.SetAlpha(1.0f);
    auto fade = std::make_shared<GLAlphaAnimation>(1.0f, 0.0f);
    fade->setDuration(100);
    fade->setInterpolator(std::make_shared<LinearInterpolator>());
    fade->setFillMode(c.fillMode);
    marker.SetAnimation(fade);
    marker.StartAnimation();
    marker.StepAnimation(0);
    marker.StepAnimation(50);
    EXPECT_FLOAT_EQ(0.5f, marker.GetAlpha()) << c.what;
    marker.StepAnimation(c.lastStep);
    ASSERT_TRUE(fade->Ended()) << c.what;
    EXPECT_TRUE(marker.AnimationRunning()) << c.what;
    marker.StepAnimation(c.lastStep + 10);
    EXPECT_FALSE(marker.AnimationRunning()) << c.what;
    EXPECT_TRUE(options.AnimationFinished()) << c.what;
    EXPECT_FLOAT_EQ(c.alphaAfter, marker.GetAlpha()) << c.what;
    EXPECT_FLOAT_EQ(1.0f, marker.ScaleX()) << c.what;
  }
}

}  // namespace
