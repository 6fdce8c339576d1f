/*
 * Checks the animation controller, its manager and its observer list on a clock that the tests
 * move by hand. The fixture installs that clock, creates one set of camera attributes and attaches
 * a recorder to a fresh controller. A typical test adds an animation, calls update, advances the
 * clock and updates again, then compares the attribute values, the recorded events and the counts.
 * Time only passes through advance, so each expected value follows from the milliseconds added
 * since the animation's first update.
 */
#include <atomic>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/base_api/animation/template_animation_kinds.h"
#include "map_modules/components/animation_attribute.h"

namespace {

// Shared by all tests of the fixture and not reset between them, so a test must work with now()
// and differences, not with the absolute 5000000.
std::atomic<int64_t> g_animRuntimeNow{5000000};
int64_t AnimRuntimeClock() { return g_animRuntimeNow.load(); }

// Records every event it receives.
class AnimRuntimeRecorder : public Animation::IMapAnimationEventObserver {
 public:
  // The event is copied, so its name, token and user data can still be checked after the
  // notification has returned.
  void onEvent(const MapAnimationEvent& event) override { events.push_back(event); }
  std::vector<int32_t> types() const {
    std::vector<int32_t> out;
    for (const MapAnimationEvent& e : events) out.push_back(e.eventType);
    return out;
  }
  std::vector<MapAnimationEvent> events;
};

// Each test gets a new controller and recorder. The recorder is the last member and so is
// destroyed before the controller, which is why TearDown takes it off the observer list first.
class AnimRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock goes in before anything else is made, so that everything in the test reads the
    // same time.
    Animation::SetAnimationClock(&AnimRuntimeClock);
    for (int32_t key : {veld::kAnimAttrKeyTransform, veld::kAnimAttrKeyZoom, veld::kAnimAttrKeyProjectionCenter,
                        veld::kAnimAttrKeyPivot}) {
      // All camera animations of a test get these same attributes. That lets two zooms compete for
      // one value and lets a test read results through attr().
      m_attributes.push_back(m_set.FindOrCreate(key));
    }
    m_controller = vitrel::MakeSmart<Animation::MapAnimationController>();
    m_controller->addObserver(&m_recorder);
  }
  void TearDown() override {
    m_controller->removeObserver(&m_recorder);
    // The clock setting is global and outlives the fixture, so it is withdrawn here.
    Animation::SetAnimationClock(nullptr);
  }

  void advance(int64_t ms) { g_animRuntimeNow.fetch_add(ms); }
  uint64_t now() const { return static_cast<uint64_t>(g_animRuntimeNow.load()); }

  // A camera animation of `kind` made as the camera data path makes it.
  vitrel::SmartPtr<TemplateAnimation> camera(uint32_t id, int32_t kind, const TemplateAnimationValues& values,
                                             uint64_t time = 0) {
    // The id is woven into the other fields so that an event can be traced back to its animation:
    // id 1 gives trace 10, name "camera-1" and user data 0xABC1.
    TemplateAnimationParam param;
    param.id = id;
    param.kind = kind;
    param.trace = static_cast<int32_t>(id) * 10;
    param.name = "camera-" + std::to_string(id);
    param.attributes = m_attributes;
    // 0 stands for "now", so a caller cannot ask for a time of 0.
    param.time = time != 0 ? time : now();
    param.userData = 0xABC0 + id;
    return CreateTemplateAnimation(param, values);
  }
  // Only the duration and the two zoom levels are set; the other values keep their defaults. The
  // 1000 ms are what the tests count against.
  vitrel::SmartPtr<TemplateAnimation> zoom(uint32_t id, double from, double to, uint64_t time = 0) {
    TemplateAnimationValues values;
    values.duration = 1000;
    values.startZoom = from;
    values.endZoom = to;
    return camera(id, kTemplateKindCameraZoom, values, time);
  }
  vitrel::SmartPtr<TemplateAnimation> rotate(uint32_t id, double from, double to, uint64_t time = 0) {
    TemplateAnimationValues values;
    values.duration = 1000;
    values.startRoll = from;
    values.endRoll = to;
    return camera(id, kTemplateKindCameraRotate, values, time);
  }

  // Returns a borrowed pointer that stays valid because m_set keeps the attribute. The tests pass
  // plain numbers: 2 carries roll, pitch and translation, 6 the zoom and 8 the pivot.
  veld::AnimationAttribute* attr(int32_t key) { return m_set.Find(key).Get(); }

  veld::AnimationAttributeSet m_set;
  Animation::AttributeList m_attributes;
  vitrel::SmartPtr<Animation::MapAnimationController> m_controller;
  AnimRuntimeRecorder m_recorder;
};

// A template animation of element type 2 with one scalar track.
vitrel::SmartPtr<TemplateAnimation> AnimRuntimeScalar(uint32_t id, veld::AnimationAttribute* target, int32_t duration) {
  auto animation = vitrel::MakeSmart<TemplateAnimation>();
  animation->setId(id);
  animation->setElementType(kAnimationElementSecond);
  animation->setLevel(7);
  auto track = vitrel::MakeSmart<Animation::ScalarTrack>(Animation::kTrackScalarA);
  // The value runs from 0 to 10, so the elapsed share of the duration can be read off directly: 40
  // % gives 4.
  track->setValues(0.0f, 10.0f);
  track->setDuration(duration);
  animation->addTrack(track.Get());
  // A null target leaves the animation without attributes, the case that
  // AnimationWithoutAttributesEndsOnItsFirstStep needs.
  if (target != nullptr)
    animation->setAttributes(Animation::AttributeList{vitrel::SmartPtr<veld::AnimationAttribute>(target)});
  animation->startTracks();
  return animation;
}

// The controller asks for the highest advised frame rate of the animations
// that stepped; a paused one asks for nothing, and none running gives -1.
TEST_F(AnimRuntimeTest, TheFrameRateIsTheHighestAdvisedRateOfTheSteppedAnimations) {
  auto scalar = vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyScalarA);
  // The slow animation lasts 200 ms and the fast one 100 ms, so the higher rate drops out first.
  auto slow = AnimRuntimeScalar(51, scalar.Get(), 200);
  slow->setFrameRate(24);
  auto fast = AnimRuntimeScalar(52, scalar.Get(), 100);
  fast->setFrameRate(45);
  m_controller->add(slow.Get());
  m_controller->add(fast.Get());
  EXPECT_EQ(kNoAnimationFrameRate, m_controller->getFrameRate());  // pending only
  m_controller->update();
  EXPECT_EQ(45, m_controller->getFrameRate());
  // With 52 paused only the 24 of animation 51 is left to ask for. No time passes during the
  // pause.
  m_controller->pauseAnimation(52);
  m_controller->update();
  EXPECT_EQ(24, m_controller->getFrameRate());
  m_controller->resumeAnimation(52);
  // At 150 ms the fast one is past its 100 and the slow one is still within its 200. An animation
  // that ends in this update no longer counts for the rate.
  advance(150);
  m_controller->update();  // the fast one ends
  EXPECT_EQ(24, m_controller->getFrameRate());
  // 250 ms in total is past the slow one's 200, so nothing is left that could advise a rate.
  advance(100);
  m_controller->update();
  EXPECT_EQ(kNoAnimationFrameRate, m_controller->getFrameRate());
}

// In these tests update gives 0 when no camera animation runs and none ended, and 1 while a camera
// animation runs. A frame in which an animation ends gives 2, except for the takeover in
// SecondZoomAnimationForceEndsTheFirst.
TEST_F(AnimRuntimeTest, UpdateWithNothingToDoReturnsZero) {
  EXPECT_EQ(0, m_controller->update());
  EXPECT_TRUE(m_recorder.events.empty());
  EXPECT_EQ(-1, m_controller->getMaxLevel());
  // A null animation is not queued; the returned id 0 tells the caller so.
  EXPECT_EQ(0u, m_controller->add(nullptr));
}

TEST_F(AnimRuntimeTest, PendingAnimationRunsFromTheNextUpdateUntilItEnds) {
  auto scalar = vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyScalarA);
  auto animation = AnimRuntimeScalar(41, scalar.Get(), 100);
  // Same id but a different object, so the pointer check further down can tell which of the two
  // was kept.
  auto duplicate = AnimRuntimeScalar(41, scalar.Get(), 100);
  EXPECT_EQ(41u, m_controller->add(animation.Get()));
  // The caller gets the id back even though this object is dropped, so the return value does not
  // show whether it was queued.
  EXPECT_EQ(41u, m_controller->add(duplicate.Get()));  // the earlier one stays pending
  EXPECT_EQ(1u, m_controller->getPendingCount());
  // The count includes pending animations: nothing has been updated yet and the manager has not
  // taken this one over.
  EXPECT_EQ(1, m_controller->getRunningCount(kAnimationElementSecond));
  EXPECT_EQ(0, m_controller->getRunningCount(kAnimationElementCamera));
  EXPECT_EQ(0, m_controller->getRunningCount(3));

  EXPECT_EQ(0, m_controller->update());  // type 2 runs, no camera animation
  EXPECT_EQ(std::vector<int32_t>({kMapAnimEventAdded}), m_recorder.types());
  EXPECT_EQ(41u, m_recorder.events[0].id);
  EXPECT_EQ(kAnimationElementSecond, m_recorder.events[0].elementType);
  EXPECT_EQ(1u, m_controller->getManager()->size());
  EXPECT_EQ(animation.Get(), m_controller->getManager()->getRunning()[0].Get());
  EXPECT_EQ(1, m_controller->getRunningCount(kAnimationElementSecond));
  EXPECT_EQ(7, m_controller->getMaxLevel());

  // Half of the 100 ms gives 0 + 10 * 0.5 = 5.
  advance(50);
  EXPECT_EQ(0, m_controller->update());
  EXPECT_FLOAT_EQ(5.0f, scalar->getValue());
  advance(50);
  // 100 of 100 ms: the end value is written, the finished event sent and the animation dropped,
  // all within this one update.
  EXPECT_EQ(2, m_controller->update());  // ended in this frame
  EXPECT_FLOAT_EQ(10.0f, scalar->getValue());
  EXPECT_EQ(std::vector<int32_t>({kMapAnimEventAdded, kMapAnimEventFinished}), m_recorder.types());
  EXPECT_EQ(0, m_controller->getRunningCount(kAnimationElementSecond));
  EXPECT_EQ(-1, m_controller->getMaxLevel());
  EXPECT_EQ(0, m_controller->update());
}

// Follows a takeover: when a newer zoom starts on the attribute an older one is moving, the older
// is ended within the same update, while a rotation running beside them is left alone.
TEST_F(AnimRuntimeTest, SecondZoomAnimationForceEndsTheFirst) {
  auto first = zoom(1, 10.0, 12.0);
  first->setToken(2003);
  m_controller->add(first.Get());
  EXPECT_EQ(1, m_controller->getRunningCount(kAnimationElementCamera));
  EXPECT_EQ(1, m_controller->update());
  advance(300);
  EXPECT_EQ(1, m_controller->update());
  EXPECT_GT(attr(6)->getValue(), 10.0f);
  EXPECT_LT(attr(6)->getValue(), 12.0f);
  EXPECT_EQ(kTemplateAnimationCameraLevel, m_controller->getMaxLevel());

  // A rotation shares no attribute with the zoom: both run.
  auto turn = rotate(2, 0.0, 90.0);
  m_controller->add(turn.Get());
  EXPECT_EQ(1, m_controller->update());
  EXPECT_EQ(2u, m_controller->getManager()->size());
  EXPECT_EQ(2, m_controller->getRunningCount(kAnimationElementCamera));

  // From here only the events of the takeover are recorded.
  m_recorder.events.clear();
  auto second = zoom(3, 11.0, 15.0);
  second->setToken(2003);
  m_controller->add(second.Get());
  // Gives 1 and not 2, although the finished event of the first zoom comes out of this same
  // update.
  EXPECT_EQ(1, m_controller->update());
  // The newcomer is announced before the old one is reported finished, so an observer sees both
  // ids for a moment.
  ASSERT_EQ(std::vector<int32_t>({kMapAnimEventAdded, kMapAnimEventFinished}), m_recorder.types());
  EXPECT_EQ(3u, m_recorder.events[0].id);
  EXPECT_EQ(1u, m_recorder.events[1].id);
  // The event describes the animation that ended, not the one that replaced it; the values are
  // those camera() derived from id 1.
  EXPECT_EQ(2003, m_recorder.events[1].token);
  EXPECT_EQ("camera-1", m_recorder.events[1].name);
  EXPECT_EQ(0xABC1u, m_recorder.events[1].userData);
  EXPECT_EQ(10, m_recorder.events[1].trace);
  // The first wrote its end, the newer one (stepped after it) its start
  // (the zoom's table curve starts a hair above 0).
  EXPECT_NEAR(11.0f, attr(6)->getValue(), 1e-3);
  ASSERT_EQ(2u, m_controller->getManager()->size());
  // The remaining animations keep the order in which they were added: the rotation, then the new
  // zoom.
  EXPECT_EQ(2u, m_controller->getManager()->getRunning()[0]->getId());
  EXPECT_EQ(3u, m_controller->getManager()->getRunning()[1]->getId());

  // 1000 ms is the full length of both the rotation and the new zoom, so both end here and the
  // manager is left empty.
  advance(1000);
  EXPECT_EQ(2, m_controller->update());
  EXPECT_FLOAT_EQ(15.0f, attr(6)->getValue());
  EXPECT_EQ(0u, m_controller->getManager()->size());
}

// Uses a manager of its own, without the controller's pending list, so the check for duplicates
// seen here is the manager's.
TEST_F(AnimRuntimeTest, ManagerSkipsACameraAnimationAlreadyRunning) {
  Animation::MapAnimationManager manager;
  auto a = zoom(1, 10.0, 12.0);
  auto b = vitrel::MakeSmart<TemplateAnimation>();  // type 0: not checked
  // The camera animation a is taken once and b twice, which makes 3.
  manager.addAnimations({a, a, b, b});
  EXPECT_EQ(3u, manager.size());
  manager.addAnimations({a});
  EXPECT_EQ(3u, manager.size());
  // A zoom does conflict with another zoom on the same attribute, so a second pass over a must not
  // treat it as its own rival.
  EXPECT_EQ(Animation::kTrackStarted, a->getState());  // not force-ended by itself
}

// With nothing to write to, the 1000 ms duration is not waited out: both events come from one
// update and no time has passed.
TEST_F(AnimRuntimeTest, AnimationWithoutAttributesEndsOnItsFirstStep) {
  auto lonely = AnimRuntimeScalar(9, nullptr, 1000);
  m_controller->add(lonely.Get());
  EXPECT_EQ(2, m_controller->update());
  EXPECT_EQ(std::vector<int32_t>({kMapAnimEventAdded, kMapAnimEventFinished}), m_recorder.types());
  EXPECT_EQ(0u, m_controller->getManager()->size());
}

// Walks one state attribute through its life: paused keeps the animation pending, ready lets it
// start, and from then on the attribute reports running, paused, ready and finished.
TEST_F(AnimRuntimeTest, StateAttributesDecideReadinessAndCarryThePublicState) {
  auto state = vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyState);
  state->setState(veld::kAnimAttrStatePaused);
  auto scalar = vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyScalarA);
  auto animation = AnimRuntimeScalar(5, scalar.Get(), 100);
  animation->setAttributes(Animation::AttributeList{state});
  m_controller->add(animation.Get());
  EXPECT_EQ(0, m_controller->update());
  EXPECT_EQ(1u, m_controller->getPendingCount());  // its state attribute does not say ready

  state->setState(veld::kAnimAttrStateReady);
  m_controller->update();
  EXPECT_EQ(0u, m_controller->getPendingCount());
  EXPECT_EQ(veld::kAnimAttrStateRunning, state->getState());
  // The flag marks the state as written, so a reader can notice the change as with the other
  // attributes.
  EXPECT_TRUE(state->hasFlag(veld::kAnimAttrFlagState));

  m_controller->pauseAnimation(5);
  EXPECT_EQ(veld::kAnimAttrStatePaused, state->getState());
  m_controller->resumeAnimation(5);
  // Resuming writes ready, not running.
  EXPECT_EQ(veld::kAnimAttrStateReady, state->getState());
  // The pause took no time on the test clock, so 100 ms completes the 100 ms duration.
  advance(100);
  m_controller->update();
  EXPECT_EQ(veld::kAnimAttrStateFinished, state->getState());
}

TEST_F(AnimRuntimeTest, PauseAndResumeByIdTellTheObservers) {
  auto scalar = vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyScalarA);
  auto animation = AnimRuntimeScalar(12, scalar.Get(), 1000);
  m_controller->add(animation.Get());
  m_controller->update();
  advance(400);
  m_controller->update();
  EXPECT_FLOAT_EQ(4.0f, scalar->getValue());

  m_recorder.events.clear();
  m_controller->pauseAnimation(12);
  // An unknown id still notifies the observers, so they must expect an event with id 0. It makes
  // up the second of the three events checked below.
  m_controller->pauseAnimation(99);  // unknown: an all-zero event
  // 5000 ms is far more than the 600 ms left. If the pause were counted, the value would be 10
  // after resuming; it has to stay at 4.
  advance(5000);
  m_controller->update();  // paused: stays, uncounted
  EXPECT_EQ(1u, m_controller->getManager()->size());
  // A paused animation still belongs to the manager but is left out of the running count, so the
  // two numbers can differ.
  EXPECT_EQ(0, m_controller->getRunningCount(kAnimationElementSecond));
  m_controller->resumeAnimation(12);
  m_controller->update();
  EXPECT_FLOAT_EQ(4.0f, scalar->getValue());

  ASSERT_EQ(3u, m_recorder.events.size());
  EXPECT_EQ(kMapAnimEventPaused, m_recorder.events[0].eventType);
  EXPECT_EQ(12u, m_recorder.events[0].id);
  const MapAnimationEvent& zero = m_recorder.events[1];
  EXPECT_EQ(0, zero.eventType);
  EXPECT_EQ(0u, zero.id);
  EXPECT_EQ(0, zero.elementType);
  EXPECT_EQ(0u, zero.userData);
  EXPECT_TRUE(zero.name.empty());
  EXPECT_EQ(kMapAnimEventResumed, m_recorder.events[2].eventType);
}

// The creation time decides here, not the time of adding: the two differ by 1 ms although both are
// added and started together.
TEST_F(AnimRuntimeTest, RemovalByTypeAndTimeSparesLaterAnimations) {
  const uint64_t t = now();
  // A rotation and a zoom: no conflict between them.
  auto older = rotate(1, 0.0, 90.0, t);
  auto newer = zoom(2, 10.0, 12.0, t + 1);
  m_controller->add(older.Get());
  m_controller->add(newer.Get());
  m_controller->update();
  ASSERT_EQ(2u, m_controller->getManager()->size());

  m_recorder.events.clear();
  // The time bound is inclusive: the rotation made at t goes, the zoom made at t + 1 stays.
  m_controller->removeAnimations(kAnimationElementCamera, nullptr, t);
  ASSERT_EQ(std::vector<int32_t>({kMapAnimEventRemovedByTime}), m_recorder.types());
  EXPECT_EQ(1u, m_recorder.events[0].id);
  ASSERT_EQ(1u, m_controller->getManager()->size());
  EXPECT_EQ(2u, m_controller->getManager()->getRunning()[0]->getId());

  // Other types are not touched.
  m_controller->removeAnimations(kAnimationElementSecond, nullptr, t + 10);
  // t + 10 would cover the zoom's time of t + 1, so it is the element type that spares it.
  EXPECT_EQ(1u, m_controller->getManager()->size());

  // Removal by id has an event type of its own, so observers can tell it from removal by time.
  m_controller->removeAnimation(2);
  EXPECT_EQ(kMapAnimEventRemovedById, m_recorder.events.back().eventType);
  EXPECT_EQ(0u, m_controller->getManager()->size());
}

// The two ways of forcing an end differ. By type and time, the animation is gone when the call
// returns; by id, it is only marked and the next update finishes it.
TEST_F(AnimRuntimeTest, ForceEndJumpsToTheEndAndRemoves) {
  auto turn = rotate(1, 10.0, 50.0);
  m_controller->add(turn.Get());
  m_controller->update();
  advance(100);
  m_controller->update();
  m_recorder.events.clear();

  // now() is 100 ms later than the rotation's own time, so the bound includes it.
  m_controller->forceEndAnimations(kAnimationElementCamera, nullptr, now());
  ASSERT_EQ(std::vector<int32_t>({kMapAnimEventForceEnded}), m_recorder.types());
  EXPECT_EQ(0u, m_controller->getManager()->size());
  // The end value is written during the call, at 100 of 1000 ms, with no further update.
  EXPECT_DOUBLE_EQ(50.0, attr(2)->getRoll());

  auto again = rotate(2, 10.0, 50.0);
  m_controller->add(again.Get());
  m_controller->update();
  m_recorder.events.clear();
  m_controller->forceEndAnimation(2);
  // Only the force-ended event has been sent so far; the finished event waits for the update
  // below.
  EXPECT_EQ(std::vector<int32_t>({kMapAnimEventForceEnded}), m_recorder.types());
  EXPECT_EQ(2, m_controller->update());  // the finished event follows
  EXPECT_EQ(kMapAnimEventFinished, m_recorder.events.back().eventType);
}

TEST_F(AnimRuntimeTest, RemoveAllReportsTheCount) {
  // The temporary smart pointer dies at the end of this statement, so the controller must hold a
  // reference of its own for the animation to run.
  m_controller->add(zoom(1, 10.0, 12.0).Get());
  m_controller->add(rotate(2, 0.0, 90.0).Get());
  m_controller->update();
  m_recorder.events.clear();
  m_controller->removeAllAnimations();
  // Clearing everything sends one event with the number removed, not one event per animation.
  ASSERT_EQ(1u, m_recorder.events.size());
  EXPECT_EQ(kMapAnimEventAllRemoved, m_recorder.events[0].eventType);
  EXPECT_EQ(2, m_recorder.events[0].count);
  EXPECT_EQ(0u, m_controller->getManager()->size());
  EXPECT_EQ(0, m_controller->update());
}

TEST_F(AnimRuntimeTest, ZoomKindMovesTheZoomAboutThePivot) {
  TemplateAnimationValues values;
  values.duration = 400;
  values.startZoom = 10.0;
  values.endZoom = 14.0;
  values.pivot[0] = 300.0;
  values.pivot[1] = 200.0;
  auto animation = camera(7, kTemplateKindCameraZoom, values);
  ASSERT_TRUE(animation);
  EXPECT_EQ(7u, animation->getId());
  EXPECT_EQ("camera-7", animation->getName());
  EXPECT_EQ(70, animation->getTrace());
  EXPECT_EQ(0xABC7u, animation->getUserData());
  EXPECT_EQ(now(), animation->getTime());
  EXPECT_EQ(kAnimationElementCamera, animation->getElementType());
  EXPECT_EQ(kTemplateAnimationCameraLevel, animation->getLevel());
  EXPECT_EQ(Animation::kTrackStarted, animation->getState());
  // Created with its tracks started: the start values are written.
  EXPECT_NEAR(10.0f, attr(6)->getValue(), 1e-3);
  // The pivot is written at creation as well, before the controller has seen the animation.
  EXPECT_TRUE(attr(8)->hasFlag(veld::kAnimAttrFlagPivot));

  m_controller->add(animation.Get());
  float previous = 10.0f;
  // The updates fall at 0, 100, 200 and 300 of 400 ms. The last advance brings the clock to 400,
  // so the update after the loop is the one that ends the animation.
  for (int frame = 0; frame < 4; ++frame) {
    // Clearing the flags in each frame proves that the update wrote both attributes again, even
    // where the value did not change.
    attr(6)->clearFlags();
    attr(8)->clearFlags();
    EXPECT_EQ(1, m_controller->update());
    EXPECT_TRUE(attr(6)->hasFlag(veld::kAnimAttrFlagZoom));
    EXPECT_TRUE(attr(8)->hasFlag(veld::kAnimAttrFlagPivot));
    EXPECT_EQ(300.0f, attr(8)->getValueX());
    EXPECT_EQ(200.0f, attr(8)->getValueY());
    // Compared with "at least", since the curve may barely move at its start.
    EXPECT_GE(attr(6)->getValue(), previous);
    previous = attr(6)->getValue();
    advance(100);
  }
  EXPECT_LT(previous, 14.0f);
  EXPECT_EQ(2, m_controller->update());
  EXPECT_FLOAT_EQ(14.0f, attr(6)->getValue());
  // The transform attribute is in the animation's list too, but a zoom must leave it untouched.
  EXPECT_EQ(0, attr(2)->getFlags());  // nothing but zoom and pivot
}

TEST_F(AnimRuntimeTest, CameraKindsWriteTheirAttributes) {
  // Rotation goes the short way round: 350 -> 10 passes 360.
  auto turn = rotate(1, 350.0, 10.0);
  m_controller->add(turn.Get());
  m_controller->update();
  advance(500);
  m_controller->update();
  EXPECT_TRUE(attr(2)->hasFlag(veld::kAnimAttrFlagRoll));
  // The roll is not wrapped on the way: 350 to 10 is run as 350 to 370, a turn of 20 degrees
  // instead of 340 backwards.
  EXPECT_GT(attr(2)->getRoll(), 350.0);
  EXPECT_LT(attr(2)->getRoll(), 370.0);
  EXPECT_FALSE(attr(2)->hasFlag(veld::kAnimAttrFlagPitch));
  advance(500);
  m_controller->update();
  // The end stays unwrapped as well, so a reader gets 350 + 20 = 370 and not 10.
  EXPECT_DOUBLE_EQ(370.0, attr(2)->getRoll());
  // The flags add up until they are cleared. Without this the exact comparison for the pitch would
  // still find the roll flag.
  attr(2)->clearFlags();

  TemplateAnimationValues tilt;
  tilt.duration = 100;
  tilt.startPitch = 0.0;
  tilt.endPitch = 40.0;
  m_controller->add(camera(2, kTemplateKindCameraPitch, tilt).Get());
  m_controller->update();
  advance(100);
  m_controller->update();
  // An exact comparison: the pitch kind sets its own flag and leaves roll and translation alone,
  // although they share this attribute.
  EXPECT_EQ(veld::kAnimAttrFlagPitch, attr(2)->getFlags());
  EXPECT_DOUBLE_EQ(40.0, attr(2)->getPitch());
  attr(2)->clearFlags();

  // Pan: a missing target y keeps the start; the height is kept.
  TemplateAnimationValues pan;
  pan.duration = 100;
  pan.startCenter[0] = 1000.0;
  pan.startCenter[1] = 2000.0;
  pan.startCenter[2] = 7.0;
  // Only x gets a target. y and the height have none, so they must come out as their start values
  // 2000 and 7.
  pan.endCenter[0] = 3000.0;
  m_controller->add(camera(3, kTemplateKindCameraPan, pan).Get());
  m_controller->update();
  advance(100);
  m_controller->update();
  EXPECT_EQ(veld::kAnimAttrFlagTranslation, attr(2)->getFlags());
  EXPECT_DOUBLE_EQ(3000.0, attr(2)->getTranslation()[0]);
  EXPECT_DOUBLE_EQ(2000.0, attr(2)->getTranslation()[1]);
  EXPECT_DOUBLE_EQ(7.0, attr(2)->getTranslation()[2]);

  // A zoom request without a target level runs but writes no zoom.
  TemplateAnimationValues noTarget;
  noTarget.duration = 100;
  // Cleared before the animation is made, because creating one already writes start values and
  // would set the flag.
  attr(6)->clearFlags();
  auto idle = camera(4, kTemplateKindCameraZoom, noTarget);
  ASSERT_TRUE(idle);
  m_controller->add(idle.Get());
  m_controller->update();
  advance(100);
  // The missing target does not cut it short: it lasts its 100 ms and ends like any other.
  EXPECT_EQ(2, m_controller->update());
  EXPECT_FALSE(attr(6)->hasFlag(veld::kAnimAttrFlagZoom));

  // Kinds this engine does not build.
  for (int32_t kind : {0, 1999, 3001, 9999}) {
    TemplateAnimationParam param;
    param.kind = kind;
    // An unsupported kind gives an empty pointer, so callers have to test the result before adding
    // it.
    EXPECT_FALSE(CreateTemplateAnimation(param, TemplateAnimationValues())) << kind;
  }
}

TEST_F(AnimRuntimeTest, ConflictsNeedAChangeOnBothSides) {
  // a and b move the zoom over ranges that do not overlap, 10 to 12 and 5 to 6. They conflict all
  // the same, since the range does not matter, only that both change it.
  auto a = zoom(1, 10.0, 12.0);
  auto b = zoom(2, 5.0, 6.0);
  // Starts and ends at 10, so it changes nothing and conflicts with neither side of the call.
  auto still = zoom(3, 10.0, 10.0);
  auto turn = rotate(4, 0.0, 30.0);
  EXPECT_TRUE(a->conflictsWith(b.Get()));
  EXPECT_FALSE(a->conflictsWith(still.Get()));
  EXPECT_FALSE(still->conflictsWith(a.Get()));
  EXPECT_FALSE(a->conflictsWith(turn.Get()));
  EXPECT_FALSE(a->conflictsWith(nullptr));
  EXPECT_EQ(0.0, a->deviation());
}

// Changes the observer list from inside its own notification, which is the hard case for the list:
// it removes itself and then, if set, a second observer that is still to be called.
class AnimRuntimeSelfRemover : public Animation::IMapAnimationEventObserver {
 public:
  explicit AnimRuntimeSelfRemover(Animation::AnimationObserverList<Animation::IMapAnimationEventObserver>* list)
      : m_list(list) {}
  void onEvent(const MapAnimationEvent&) override {
    ++calls;
    // remove answers false when the observer is being called at that moment; true means nobody is
    // inside it any more.
    removedWhileCalled = m_list->remove(this);
    if (victim != nullptr) m_list->remove(victim);
  }
  Animation::IMapAnimationEventObserver* victim = nullptr;
  int calls = 0;
  // Starts as true, so a false found later can only come from the call to remove.
  bool removedWhileCalled = true;

 private:
  Animation::AnimationObserverList<Animation::IMapAnimationEventObserver>* m_list;
};

TEST(AnimObserverListTest, AddRemoveAndChangesDuringANotification) {
  Animation::AnimationObserverList<Animation::IMapAnimationEventObserver> list;
  AnimRuntimeSelfRemover first(&list);
  AnimRuntimeRecorder second;
  EXPECT_TRUE(list.add(&first));
  EXPECT_FALSE(list.add(&first));
  EXPECT_FALSE(list.add(nullptr));
  EXPECT_TRUE(list.add(&second));
  // Removing null answers true, as for any observer that is not in the list: there is no call to
  // wait for.
  EXPECT_TRUE(list.remove(nullptr));

  // The first observer removes itself (reported busy) and the second, which
  // is then skipped in this notification.
  first.victim = &second;
  MapAnimationEvent event;
  list.notify([&event](Animation::IMapAnimationEventObserver* o) { o->onEvent(event); });
  EXPECT_EQ(1, first.calls);
  EXPECT_FALSE(first.removedWhileCalled);
  EXPECT_TRUE(second.events.empty());
  // Both removals took effect, including the one that answered false.
  EXPECT_EQ(0u, list.size());

  EXPECT_TRUE(list.add(&second));
  EXPECT_TRUE(list.remove(&second));  // nobody is calling it
  EXPECT_TRUE(list.remove(&second));  // absent: nothing to wait for
  // The list is empty again, so no observer is called and the count of the first one stays at 1.
  list.notify([&event](Animation::IMapAnimationEventObserver* o) { o->onEvent(event); });
  EXPECT_EQ(1, first.calls);
}

}  // namespace
