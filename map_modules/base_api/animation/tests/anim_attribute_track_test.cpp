/*
 * Checks the animation tracks by driving them with an explicit clock and reading back what they
 * leave in an attribute: its value and the flag bits that say what was written. A test configures
 * a track, calls start, then calls stepAt with rising times; the first step, not start, fixes the
 * time that progress is counted from. Tracks linked with setNext are driven through the head
 * alone, and chainState sums up the whole chain. Attribute flags accumulate across writes, so
 * several tests clear them after start to see what a later step does. The last tests cover the
 * track-to-key mapping, the choice of the nearest equivalent angle, and the attribute set with its
 * reference counts.
 */
#include <math.h>

#include <vector>

#include "gtest/gtest.h"
#include "map_modules/base_api/animation/attribute_track.h"
#include "map_modules/components/animation_attribute.h"

namespace {

using Animation::AttributeList;
using veld::AnimationAttribute;

// Step times are absolute, so tests add an offset to this value. A start far from zero would
// expose a track that took the clock reading itself for elapsed time.
constexpr int64_t kTrackT0 = 1000000;  // an arbitrary clock reading

vitrel::SmartPtr<AnimationAttribute> TrackAttr(int32_t key) { return vitrel::MakeSmart<AnimationAttribute>(key); }

// Wraps one attribute in a fresh list for each call. The attribute is shared through its pointer,
// so writes made by one step are still there for the next step and for the checks.
AttributeList TrackList(const vitrel::SmartPtr<AnimationAttribute>& attribute) { return AttributeList{attribute}; }

template <class T, class... Args>
vitrel::SmartPtr<T> TrackMake(Args&&... args) {
  return vitrel::MakeSmart<T>(std::forward<Args>(args)...);
}

TEST(AnimAttributeTrackTest, StartWritesTheStartValueAndResetsSuccessorsWithoutWriting) {
  auto zoomAttr = TrackAttr(veld::kAnimAttrKeyZoom);
  auto first = TrackMake<Animation::ZoomTrack>();
  first->setValues(5.0f, 10.0f);
  first->setDuration(100);
  auto second = TrackMake<Animation::ZoomTrack>();
  second->setValues(10.0f, 20.0f);
  second->setDuration(100);
  // Only a raw pointer is handed over here; the local `second` keeps the successor alive for the
  // whole test.
  first->setNext(second.Get());

  first->start(TrackList(zoomAttr));
  EXPECT_EQ(Animation::kTrackStarted, first->getState());
  EXPECT_EQ(Animation::kTrackStarted, second->getState());
  // -1 means the clock has not started. start takes no time argument, so the start time stays open
  // until the first step.
  EXPECT_EQ(-1, first->getStartTime());
  // Both tracks could write to this one attribute. Reading 5 and not 10 shows that the successor
  // was put into the started state without writing its own start value.
  EXPECT_EQ(5.0f, zoomAttr->getValue());
  EXPECT_EQ(veld::kAnimAttrFlagZoom, zoomAttr->getFlags());
  EXPECT_EQ(Animation::kTrackStarted, first->chainState());
}

TEST(AnimAttributeTrackTest, ZeroDurationFinishesWithoutWritingAndTheSuccessorStepsInTheSameFrame) {
  auto zoomAttr = TrackAttr(veld::kAnimAttrKeyZoom);
  auto first = TrackMake<Animation::ZoomTrack>();
  first->setValues(5.0f, 10.0f);
  first->setDuration(0);
  first->start(TrackList(zoomAttr));
  // start has already written 5 and set the zoom flag. Clearing both means that a flag seen after
  // the step could only come from the step itself.
  zoomAttr->clearFlags();
  zoomAttr->setValue(0.0f);

  first->stepAt(TrackList(zoomAttr), kTrackT0);
  EXPECT_EQ(Animation::kTrackFinished, first->getState());
  EXPECT_EQ(0, zoomAttr->getFlags());

  auto second = TrackMake<Animation::ScalarTrack>(Animation::kTrackScalarA);
  second->setValues(0.0f, 8.0f);
  second->setDuration(100);
  auto head = TrackMake<Animation::ScalarTrack>(Animation::kTrackScalarA);
  head->setValues(0.0f, 1.0f);
  head->setDuration(0);
  head->setNext(second.Get());
  auto scalar = TrackAttr(veld::kAnimAttrKeyScalarA);
  head->start(TrackList(scalar));
  scalar->clearFlags();

  // A single call on the head finishes it and passes the same time on to the successor, whose
  // start time therefore equals this step's time. No frame is lost between the two tracks: at +50
  // the successor is half way through its 100, giving 0 + 8 * 0.5 = 4.
  head->stepAt(TrackList(scalar), kTrackT0);
  EXPECT_EQ(Animation::kTrackFinished, head->getState());
  EXPECT_EQ(Animation::kTrackStepped, second->getState());
  EXPECT_EQ(kTrackT0, second->getStartTime());
  EXPECT_EQ(veld::kAnimAttrFlagScalarA, scalar->getFlags());
  head->stepAt(TrackList(scalar), kTrackT0 + 50);
  EXPECT_FLOAT_EQ(4.0f, scalar->getValue());
  // The chain takes the state of the track still in progress, although the head itself has been
  // finished since the first step. It reports finished only once the successor reaches its end at
  // +100.
  EXPECT_EQ(Animation::kTrackStepped, head->chainState());
  head->stepAt(TrackList(scalar), kTrackT0 + 100);
  EXPECT_FLOAT_EQ(8.0f, scalar->getValue());
  EXPECT_EQ(Animation::kTrackFinished, head->chainState());
}

TEST(AnimAttributeTrackTest, DelayHoldsBackEveryWrite) {
  auto scalar = TrackAttr(veld::kAnimAttrKeyScalarB);
  auto track = TrackMake<Animation::ScalarTrack>(Animation::kTrackScalarB);
  track->setValues(2.0f, 4.0f);
  track->setDuration(100);
  track->setDelay(200);
  track->start(TrackList(scalar));
  scalar->clearFlags();
  scalar->setValue(0.0f);

  // The delay counts from the first step, at offset 0. Until 200 has passed the track is running
  // but not yet stepped, and 199 checks the last moment before the boundary.
  for (int64_t t : {0, 100, 199}) {
    track->stepAt(TrackList(scalar), kTrackT0 + t);
    EXPECT_EQ(0, scalar->getFlags()) << t;
    EXPECT_EQ(Animation::kTrackRunning, track->getState());
  }
  // The boundary belongs to the active part: at exactly 200 the progress is 0 and the start value
  // 2 is written. The duration begins only here, so 250 gives 2 + 2 * 0.5 = 3 and the end comes at
  // 300, which is delay plus duration.
  track->stepAt(TrackList(scalar), kTrackT0 + 200);
  EXPECT_EQ(veld::kAnimAttrFlagScalarB, scalar->getFlags());
  EXPECT_FLOAT_EQ(2.0f, scalar->getValue());
  track->stepAt(TrackList(scalar), kTrackT0 + 250);
  EXPECT_FLOAT_EQ(3.0f, scalar->getValue());
  EXPECT_EQ(Animation::kTrackStepped, track->getState());
  track->stepAt(TrackList(scalar), kTrackT0 + 300);
  EXPECT_FLOAT_EQ(4.0f, scalar->getValue());
  EXPECT_EQ(Animation::kTrackFinished, track->getState());
}

// One row of the timing table. `elapsed` is counted from the first active frame; `mode` is 0 for a
// plain run, 1 for restart and 2 for reverse; a `count` of -1 repeats without end.
struct TrackTimingCase {
  const char* name;
  int32_t mode;
  int32_t count;
  int32_t duration;
  int32_t gap;
  int64_t elapsed;
  float progress;
  bool done;
};

TEST(AnimAttributeTrackTest, ProgressFollowsRepeatModeCountAndGap) {
  // A cycle takes duration plus gap, and in reverse mode the odd cycles run backwards. With
  // duration 100 and gap 50, elapsed 260 is cycle 1 with 110 left over: that lies in the gap, so
  // the cycle holds its final value, which is 0 because it ran backwards. With no gap, 10120 is
  // cycle 101 at 0.2, so restart gives 0.2 and reverse gives 0.8.
  const TrackTimingCase cases[] = {
      {"plain middle", 0, 1, 100, 0, 50, 0.5f, false},
      {"plain end", 0, 1, 100, 0, 100, 1.0f, true},
      {"plain past end", 0, 1, 100, 0, 170, 1.0f, true},
      {"restart with count 1 is plain", 1, 1, 100, 0, 150, 1.0f, true},
      {"reverse cycle 0", 2, 3, 100, 0, 99, 0.99f, false},
      {"reverse cycle 1 middle", 2, 3, 100, 0, 150, 0.5f, false},
      {"reverse cycle 2 middle", 2, 3, 100, 0, 250, 0.5f, false},
      {"reverse cycle 2 quarter", 2, 3, 100, 0, 225, 0.25f, false},
      {"reverse cycle 1 quarter", 2, 3, 100, 0, 125, 0.75f, false},
      {"reverse after count 3", 2, 3, 100, 0, 300, 0.0f, true},
      {"reverse after count 2", 2, 2, 100, 0, 200, 1.0f, true},
      {"restart in the gap", 1, 2, 100, 50, 120, 1.0f, false},
      {"restart second cycle", 1, 2, 100, 50, 160, 0.1f, false},
      {"restart done", 1, 2, 100, 50, 300, 1.0f, true},
      {"reverse gap of an odd cycle", 2, 4, 100, 50, 260, 0.0f, false},
      {"endless reverse", 2, -1, 100, 0, 10120, 0.8f, false},
      {"endless restart", 1, -1, 100, 0, 10120, 0.2f, false},
  };
  for (const TrackTimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto track = TrackMake<Animation::ScalarTrack>(Animation::kTrackScalarA);
    track->setDuration(c.duration);
    track->setRepeatMode(c.mode);
    track->setRepeatCount(c.count);
    track->setRepeatGap(c.gap);
    // Timing needs no attribute, so an empty list is enough for both start and step.
    track->start(AttributeList());
    track->stepAt(AttributeList(), kTrackT0);  // first active frame: the clock starts
    // Seeded with the opposite of the expected answer, so the check below fails if progressAt
    // leaves the flag unwritten.
    bool done = !c.done;
    EXPECT_NEAR(c.progress, track->progressAt(kTrackT0 + c.elapsed, &done), 1e-6);
    EXPECT_EQ(c.done, done);
  }
}

TEST(AnimAttributeTrackTest, PauseAndResumeContinueWhereTheTrackStopped) {
  auto scalar = TrackAttr(veld::kAnimAttrKeyScalarA);
  auto track = TrackMake<Animation::ScalarTrack>(Animation::kTrackScalarA);
  track->setValues(0.0f, 10.0f);
  track->setDuration(1000);
  track->start(TrackList(scalar));
  track->stepAt(TrackList(scalar), kTrackT0);
  track->stepAt(TrackList(scalar), kTrackT0 + 400);
  EXPECT_FLOAT_EQ(4.0f, scalar->getValue());

  // Pausing stores the elapsed time, here 400, instead of a clock reading. Steps that arrive while
  // paused write nothing and leave the state alone, however late they are.
  track->pauseChainAt(kTrackT0 + 400);
  EXPECT_EQ(Animation::kTrackPaused, track->getState());
  EXPECT_EQ(400, track->getPausedElapsed());
  scalar->clearFlags();
  track->stepAt(TrackList(scalar), kTrackT0 + 2000);
  EXPECT_EQ(0, scalar->getFlags());
  EXPECT_EQ(Animation::kTrackPaused, track->chainState());

  // Resuming moves the time base so that 400 has elapsed at this moment. The 5000 spent paused
  // does not count: +5400 still gives 4, +5900 is elapsed 900 and gives 9, and +6000 completes the
  // duration of 1000.
  track->resumeChainAt(kTrackT0 + 5400);
  EXPECT_EQ(Animation::kTrackRunning, track->getState());
  track->stepAt(TrackList(scalar), kTrackT0 + 5400);
  EXPECT_FLOAT_EQ(4.0f, scalar->getValue());
  track->stepAt(TrackList(scalar), kTrackT0 + 5900);
  EXPECT_FLOAT_EQ(9.0f, scalar->getValue());
  track->stepAt(TrackList(scalar), kTrackT0 + 6000);
  EXPECT_EQ(Animation::kTrackFinished, track->getState());
}

TEST(AnimAttributeTrackTest, PauseBeforeTheFirstFrameAndOfFinishedTracks) {
  // Paused before its first active frame: resuming puts it back to started,
  // and its clock starts at the next step.
  auto early = TrackMake<Animation::ScalarTrack>(Animation::kTrackScalarA);
  early->setValues(0.0f, 10.0f);
  early->setDuration(100);
  early->start(AttributeList());
  early->pauseChainAt(kTrackT0);
  // With no clock running there is no elapsed time to keep, so the stored value is -1 and not 0.
  // That is what lets resume tell this case from a track paused on its first frame.
  EXPECT_EQ(-1, early->getPausedElapsed());
  early->resumeChainAt(kTrackT0 + 5000);
  EXPECT_EQ(Animation::kTrackStarted, early->getState());
  early->stepAt(AttributeList(), kTrackT0 + 6000);
  EXPECT_EQ(kTrackT0 + 6000, early->getStartTime());

  // A chain whose first track has finished: pausing and resuming keeps the
  // finished track finished and the successor's elapsed time.
  auto head = TrackMake<Animation::ScalarTrack>(Animation::kTrackScalarA);
  head->setDuration(0);
  auto tail = TrackMake<Animation::ScalarTrack>(Animation::kTrackScalarA);
  tail->setValues(0.0f, 10.0f);
  tail->setDuration(100);
  head->setNext(tail.Get());
  auto scalar = TrackAttr(veld::kAnimAttrKeyScalarA);
  head->start(TrackList(scalar));
  head->stepAt(TrackList(scalar), kTrackT0);
  // The tail's clock started at offset 0, in the step that finished the head, so 30 has elapsed
  // here. After resuming at 1000, the step at 1020 adds 20 more: elapsed 50 of 100 gives 5.
  head->pauseChainAt(kTrackT0 + 30);
  EXPECT_EQ(Animation::kTrackPaused, head->chainState());
  head->resumeChainAt(kTrackT0 + 1000);
  EXPECT_EQ(Animation::kTrackFinished, head->getState());
  EXPECT_EQ(Animation::kTrackRunning, tail->getState());
  head->stepAt(TrackList(scalar), kTrackT0 + 1020);
  EXPECT_FLOAT_EQ(5.0f, scalar->getValue());

  // Called on the head, this also finishes a successor that is still only half way through.
  head->forceEndChain();
  EXPECT_EQ(Animation::kTrackFinished, tail->getState());
  EXPECT_EQ(Animation::kTrackFinished, head->chainState());
}

// The three array slots are pitch, yaw and roll, in that order, as the flags checked below show.
TEST(AnimAttributeTrackTest, RotationWritesOnlyTheAnglesThatMove) {
  auto transform = TrackAttr(veld::kAnimAttrKeyTransform);
  auto track = TrackMake<Animation::RotationTrack>();
  const double start[3] = {30.0, 10.0, 5.0};
  const double end[3] = {30.0, 50.0, 5.0};
  track->setValues(start, end);
  track->setDuration(100);
  EXPECT_TRUE(track->changes());
  track->start(TrackList(transform));
  track->stepAt(TrackList(transform), kTrackT0);
  track->stepAt(TrackList(transform), kTrackT0 + 25);
  // Only the middle slot differs between start and end, so yaw alone is written: 10 + 40 * 0.25 =
  // 20. Pitch and roll keep the attribute's 0 even though the track holds 30 and 5 for them, which
  // leaves those angles free for other writers.
  EXPECT_EQ(veld::kAnimAttrFlagYaw, transform->getFlags());
  EXPECT_DOUBLE_EQ(20.0, transform->getYaw());
  EXPECT_EQ(0.0, transform->getPitch());
  EXPECT_EQ(0.0, transform->getRoll());

  auto still = TrackMake<Animation::RotationTrack>();
  still->setValues(start, start);
  EXPECT_FALSE(still->changes());
  auto other = TrackAttr(veld::kAnimAttrKeyTransform);
  still->setDuration(100);
  still->start(TrackList(other));
  still->stepAt(TrackList(other), kTrackT0 + 50);
  EXPECT_EQ(0, other->getFlags());

  auto both = TrackMake<Animation::RotationTrack>();
  const double tilt[3] = {0.0, 0.0, 90.0};
  const double to[3] = {40.0, 0.0, 0.0};
  both->setValues(tilt, to);
  both->setDuration(100);
  auto third = TrackAttr(veld::kAnimAttrKeyTransform);
  both->start(TrackList(third));
  // The choice is made per angle and already applies to start: pitch and roll differ between the
  // two arrays, so both flags are set before any step, while yaw stays out.
  EXPECT_EQ(veld::kAnimAttrFlagPitch | veld::kAnimAttrFlagRoll, third->getFlags());
  EXPECT_EQ(90.0, third->getRoll());
}

TEST(AnimAttributeTrackTest, ScreenPointTracks) {
  // Pivot with both points unset writes nothing and changes nothing.
  auto pivotAttr = TrackAttr(veld::kAnimAttrKeyPivot);
  // setValues is deliberately not called, so both points keep their unset defaults.
  auto unset = TrackMake<Animation::ScreenPointTrack>(Animation::kTrackPivot);
  unset->setDuration(100);
  EXPECT_FALSE(unset->changes());
  unset->start(TrackList(pivotAttr));
  unset->stepAt(TrackList(pivotAttr), kTrackT0);
  unset->stepAt(TrackList(pivotAttr), kTrackT0 + 50);
  EXPECT_EQ(0, pivotAttr->getFlags());

  // A pivot that stays put still counts and is written every frame.
  auto fixed = TrackMake<Animation::ScreenPointTrack>(Animation::kTrackPivot);
  fixed->setValues(120.0f, 80.0f, 120.0f, 80.0f);
  fixed->setDuration(100);
  EXPECT_TRUE(fixed->changes());
  fixed->start(TrackList(pivotAttr));
  EXPECT_EQ(veld::kAnimAttrFlagPivot, pivotAttr->getFlags());
  EXPECT_EQ(120.0f, pivotAttr->getValueX());
  EXPECT_EQ(80.0f, pivotAttr->getValueY());

  // A projection centre that stays put does not count as a change, but a
  // real end point is still written.
  auto centerAttr = TrackAttr(veld::kAnimAttrKeyProjectionCenter);
  auto staying = TrackMake<Animation::ScreenPointTrack>(Animation::kTrackProjectionCenter);
  staying->setValues(0.5f, 0.6f, 0.5f, 0.6f);
  staying->setDuration(100);
  // changes() and writing are separate questions for this track: it reports no change, yet start
  // still writes the point. Code that skips tracks for which changes() is false would also skip
  // this write.
  EXPECT_FALSE(staying->changes());
  staying->start(TrackList(centerAttr));
  EXPECT_EQ(veld::kAnimAttrFlagProjectionCenter, centerAttr->getFlags());
  EXPECT_EQ(0.6f, centerAttr->getValueY());

  auto moving = TrackMake<Animation::ScreenPointTrack>(Animation::kTrackProjectionCenter);
  moving->setValues(0.0f, 0.0f, 0.5f, 1.0f);
  moving->setDuration(100);
  EXPECT_TRUE(moving->changes());
  moving->start(TrackList(centerAttr));
  moving->stepAt(TrackList(centerAttr), kTrackT0);
  moving->stepAt(TrackList(centerAttr), kTrackT0 + 50);
  EXPECT_FLOAT_EQ(0.25f, centerAttr->getValueX());
  EXPECT_FLOAT_EQ(0.5f, centerAttr->getValueY());
}

TEST(AnimAttributeTrackTest, ZoomTrackRules) {
  struct ZoomCase {
    const char* name;
    float start;
    float end;
    bool changes;
    bool writes;
  };
  // The last three rows must leave the flag clear through start and both steps, so the start level
  // is not written either. A target of 0 counts as no target, even though the start level 10
  // differs from it.
  const ZoomCase cases[] = {
      {"moves", 10.0f, 12.0f, true, true},
      {"unset target", -9999.0f, -9999.0f, false, false},
      {"target 0", 10.0f, 0.0f, false, false},
      {"same level", 10.0f, 10.0f, false, false},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto zoomAttr = TrackAttr(veld::kAnimAttrKeyZoom);
    auto track = TrackMake<Animation::ZoomTrack>();
    track->setValues(c.start, c.end);
    track->setDuration(100);
    EXPECT_EQ(c.changes, track->changes());
    track->start(TrackList(zoomAttr));
    track->stepAt(TrackList(zoomAttr), kTrackT0);
    track->stepAt(TrackList(zoomAttr), kTrackT0 + 50);
    EXPECT_EQ(c.writes, zoomAttr->hasFlag(veld::kAnimAttrFlagZoom));
    if (c.writes) {
      EXPECT_FLOAT_EQ(c.start + (c.end - c.start) * 0.5f, zoomAttr->getValue());
    }
  }

  // With equal levels a fly-to curve moves the zoom out and back by its
  // offset to the start level.
  auto fly = vitrel::MakeSmart<Animation::FlyToInterpolator>(nullptr);
  Animation::FlyToPathParams path;
  path.sameCenter = true;
  path.w0 = 1.0;
  path.w1 = 0.5;
  path.rho = 1.0;
  path.S = log(2.0);
  path.channel = Animation::kFlyToChannelZoom;
  path.mode = 1;
  path.z0 = 10.0;
  path.z1 = 10.0;
  fly->setPathParams(path);
  auto zoomAttr = TrackAttr(veld::kAnimAttrKeyZoom);
  auto track = TrackMake<Animation::ZoomTrack>();
  track->setValues(10.0f, 10.0f);
  track->setDuration(100);
  // Without a curve, equal levels write nothing, as the "same level" row shows; the fly-to curve
  // is what makes this track write. At half progress s is 0.5 * ln 2 and w is exp(-s), so log2(1 /
  // w) is 0.5 and the zoom becomes 10.5.
  track->setCurve(fly.Get());
  track->start(TrackList(zoomAttr));
  track->stepAt(TrackList(zoomAttr), kTrackT0);
  track->stepAt(TrackList(zoomAttr), kTrackT0 + 50);
  EXPECT_TRUE(zoomAttr->hasFlag(veld::kAnimAttrFlagZoom));
  EXPECT_NEAR(10.5f, zoomAttr->getValue(), 1e-5);
}

TEST(AnimAttributeTrackTest, CurveEasesTheProgress) {
  auto scalar = TrackAttr(veld::kAnimAttrKeyScalarA);
  auto track = TrackMake<Animation::ScalarTrack>(Animation::kTrackScalarA);
  track->setValues(0.0f, 1.0f);
  track->setDuration(100);
  auto dip = vitrel::MakeSmart<Animation::DipInterpolator>();
  track->setCurve(dip.Get());
  track->start(TrackList(scalar));
  // start writes the value at the eased progress, not the plain start value. The dip curve gives 1
  // at progress 0, so a track from 0 to 1 begins at 1; at half way the curve gives 0.8.
  EXPECT_FLOAT_EQ(1.0f, scalar->getValue());
  track->stepAt(TrackList(scalar), kTrackT0);
  track->stepAt(TrackList(scalar), kTrackT0 + 50);
  EXPECT_FLOAT_EQ(0.8f, scalar->getValue());
}

TEST(AnimAttributeTrackTest, TranslationWritesTypeAndMeasuresDeviation) {
  auto transform = TrackAttr(veld::kAnimAttrKeyTransform);
  auto track = TrackMake<Animation::TranslationTrack>();
  // With nothing recorded the result is 0, so the mean is not taken over an empty set.
  EXPECT_EQ(0.0, track->deviation());
  const double start[3] = {100.0, 200.0, 5.0};
  const double end[3] = {110.0, 200.0, 5.0};
  track->setValues(start, end, 3);
  track->setDuration(100);
  // start records an offset as well as writing, which is why four records are expected from one
  // start and three steps.
  track->start(TrackList(transform));  // offset 0
  EXPECT_EQ(3, transform->getCoordType());
  EXPECT_EQ(veld::kAnimAttrFlagTranslation, transform->getFlags());
  track->stepAt(TrackList(transform), kTrackT0);       // offset 0
  track->stepAt(TrackList(transform), kTrackT0 + 50);  // offset 5
  EXPECT_DOUBLE_EQ(105.0, transform->getTranslation()[0]);
  EXPECT_DOUBLE_EQ(200.0, transform->getTranslation()[1]);
  EXPECT_DOUBLE_EQ(5.0, transform->getTranslation()[2]);
  track->stepAt(TrackList(transform), kTrackT0 + 100);  // offset 10
  // Mean over the recorded offsets of |d_i - D/n|^2, with D = 10 and n = 4.
  const double offsets[4] = {0.0, 0.0, 5.0, 10.0};
  double expected = 0.0;
  // The mean step is 10 / 4 = 2.5. The squares are 6.25, 6.25, 6.25 and 56.25, which sum to 75, so
  // the deviation is 18.75.
  for (double d : offsets) expected += (d - 2.5) * (d - 2.5);
  EXPECT_NEAR(expected / 4.0, track->deviation(), 1e-9);

  // A restart forgets the records.
  track->start(AttributeList());
  EXPECT_EQ(0.0, track->deviation());

  auto still = TrackMake<Animation::TranslationTrack>();
  still->setValues(start, start, 1);
  EXPECT_FALSE(still->changes());
}

TEST(AnimAttributeTrackTest, ScaleTrackWritesItsFlag) {
  auto transform = TrackAttr(veld::kAnimAttrKeyTransform);
  auto track = TrackMake<Animation::ScaleTrack>();
  const double start[3] = {1.0, 1.0, 1.0};
  const double end[3] = {2.0, 3.0, 1.0};
  track->setValues(start, end);
  track->setDuration(10);
  track->start(TrackList(transform));
  track->stepAt(TrackList(transform), kTrackT0);
  // The step that reaches the full duration still writes, so the exact end scale lands in the
  // attribute.
  track->stepAt(TrackList(transform), kTrackT0 + 10);
  EXPECT_EQ(veld::kAnimAttrFlagScale, transform->getFlags());
  EXPECT_DOUBLE_EQ(3.0, transform->getScale()[1]);
}

TEST(AnimAttributeTrackTest, KeysOfTrackKinds) {
  // Track ids 1 to 3 share key 2, the transform attribute, so several tracks can write different
  // parts of one attribute. Ids 4 to 9 map to one key less than the id, while 10 maps to itself.
  // Ids 0 and 11, and the negative id below, give 0.
  const int32_t expected[12] = {0, 2, 2, 2, 3, 4, 5, 6, 7, 8, 10, 0};
  for (int32_t id = 0; id < 12; ++id) EXPECT_EQ(expected[id], Animation::AttributeKeyOfTrack(id)) << id;
  EXPECT_EQ(0, Animation::AttributeKeyOfTrack(-3));
}

TEST(AnimAttributeTrackTest, NearestAngles) {
  struct AngleCase {
    double from;
    double to;
    double expected;
  };
  // The result is `to` shifted by whole turns until it lies closest to `from`, so an animation
  // takes the short way round: from 10 to 350 becomes -10, a move of 20 instead of 340. On a tie
  // the larger angle wins: from 90, both -90 and 270 are 180 away, and 270 is returned.
  const AngleCase degrees[] = {
      {10.0, 350.0, -10.0}, {350.0, 10.0, 370.0},    {0.0, 720.0, 0.0},    {200.0, 0.0, 360.0},
      {100.0, 0.0, 0.0},    {-170.0, 170.0, -190.0}, {90.0, -90.0, 270.0}, {30.0, 40.0, 40.0},
  };
  for (const AngleCase& c : degrees) {
    EXPECT_NEAR(c.expected, Animation::nearestAngleDegrees(c.from, c.to), 1e-9) << c.from << " -> " << c.to;
  }
  const double pi = 3.1415926535898;
  // Here the roles are the other way round: the first argument is shifted to lie near the second.
  // 7 near 0 becomes 7 - 2 pi, about 0.72, and 0.25 near 6 becomes about 6.53. Swapping one
  // function for the other therefore needs the arguments reconsidered.
  const AngleCase radians[] = {
      {1.5 * pi, 0.0, -0.5 * pi},
      {-0.5 * pi, 3.0, 1.5 * pi},
      {7.0, 0.0, 7.0 - 2.0 * pi},
      {0.25, 6.0, 0.25 + 2.0 * pi},
  };
  for (const AngleCase& c : radians) {
    EXPECT_NEAR(c.expected, Animation::nearestAngleRadians(c.from, c.to), 1e-9) << c.from << " near " << c.to;
  }
  // Both ends of the half-open range are taken as +pi before the choice.
  EXPECT_NEAR(pi, Animation::nearestAngleRadians(-pi, 2.0), 1e-9);
  EXPECT_NEAR(pi, Animation::nearestAngleRadians(pi, 2.0), 1e-9);
}

TEST(AnimAttributeTrackTest, AttributeSetFindsCreatesAndReleases) {
  veld::AnimationAttributeSet set;
  EXPECT_FALSE(set.Find(2));
  vitrel::SmartPtr<AnimationAttribute> transform = set.FindOrCreate(veld::kAnimAttrKeyTransform);
  ASSERT_TRUE(transform);
  EXPECT_EQ(2, transform->getKey());
  EXPECT_EQ(1.0, transform->getScale()[0]);
  EXPECT_EQ(1, transform->getCoordType());
  EXPECT_EQ(0, transform->getFlags());
  EXPECT_EQ(transform.Get(), set.FindOrCreate(veld::kAnimAttrKeyTransform).Get());
  EXPECT_EQ(transform.Get(), set.Find(2).Get());
  // The count is biased: a single owner reads as kRefCountBias, so two owners read as one more.
  // The temporary pointers returned by the lookups above are already gone and do not show up here.
  EXPECT_EQ(vitrel::kRefCountBias + 1, transform->GetRefCount());  // the set's and ours

  auto zoom = vitrel::MakeSmart<AnimationAttribute>(veld::kAnimAttrKeyZoom);
  EXPECT_TRUE(set.Add(zoom.Get()));
  // Adding an attribute the set already holds is refused, as is null, and neither changes the
  // count of two: the transform and the zoom.
  EXPECT_FALSE(set.Add(zoom.Get()));
  EXPECT_FALSE(set.Add(nullptr));
  EXPECT_EQ(2u, set.Count());
  EXPECT_TRUE(set.Remove(veld::kAnimAttrKeyZoom));
  EXPECT_FALSE(set.Remove(veld::kAnimAttrKeyZoom));
  // Back to one owner, the local pointer. This also shows that the refused second Add kept no
  // extra reference.
  EXPECT_EQ(vitrel::kRefCountBias, zoom->GetRefCount());
}

}  // namespace
