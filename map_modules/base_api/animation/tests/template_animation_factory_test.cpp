/*
 * Builds template animations from records, steps them by hand on a fake clock and reads the
 * results from shared output attributes. A kind number picks the animation, a record of the
 * matching layout fills its tracks, and the steps write outputs that the tests look up by key.
 * Time moves only when a test moves it, so halfway and end values can be worked out exactly. The
 * rules behind the camera kinds, such as the shortest turn, the fly-to strategy and the zoom that
 * fits a rectangle, are also called directly with inputs and expected results.
 */
#include "map_modules/base_api/animation/template_animation_factory.h"

#include <math.h>
#include <string.h>

#include <atomic>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_modules/base_api/animation/template_animation_camera_kinds.h"
#include "map_modules/base_api/animation/template_animation_element_kinds.h"
#include "map_modules/components/animation_attribute.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace {

// Kept at file level because SetAnimationClock takes a plain function pointer, which cannot carry
// fixture state. The value runs on from test to test, so tests rely on elapsed time and not on the
// absolute number.
std::atomic<int64_t> g_factoryNow{1000000};
int64_t FactoryClock() { return g_factoryNow.load(); }

class TemplateFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Animation::SetAnimationClock(&FactoryClock);
    // One output per key, all handed to each animation whether it uses them or not. Key 9 is the
    // additional one: the path test reads its extra values there.
    for (int32_t key : std::initializer_list<int32_t>{
             veld::kAnimAttrKeyState, veld::kAnimAttrKeyTransform, veld::kAnimAttrKeyScalarA, veld::kAnimAttrKeyScalarB,
             veld::kAnimAttrKeyZoom, veld::kAnimAttrKeyProjectionCenter, veld::kAnimAttrKeyPivot, 9}) {
      outputs_.push_back(vitrel::MakeSmart<veld::AnimationAttribute>(key));
    }
  }
  void TearDown() override { Animation::SetAnimationClock(nullptr); }

  // Returns null for a key that SetUp did not create. Callers use the result unchecked, so a test
  // for a new key must first add it to the list in SetUp.
  veld::AnimationAttribute* out(int32_t key) {
    for (auto& o : outputs_) {
      if (o->getKey() == key) return o.Get();
    }
    return nullptr;
  }
  // Each animation built in a test gets the same outputs_, so a later one overwrites what an
  // earlier one wrote. The record may be null, which still builds an animation if the kind is
  // known.
  vitrel::SmartPtr<TemplateAnimation> build(int32_t kind, const TemplateAnimationRecord* record) {
    TemplateAnimationDesc desc;
    desc.id = 41;
    desc.kind = kind;
    desc.elementType = 7;
    desc.name = "n";
    desc.outputs = outputs_;
    desc.userValueA = 5;
    desc.userValueB = 6;
    return BuildTemplateAnimation(desc, record);
  }
  // Steps `animation` once at `ms` after now, then moves the clock there.
  void stepAt(TemplateAnimation* animation, int64_t ms) {
    // The clock moves first, so the step already sees the new time. Calls add up: two calls with
    // 100 end 200 ms after the start.
    g_factoryNow.fetch_add(ms);
    animation->step();
  }
  // Steps once at the current time, then in 100 ms moves, at most 100 of them. An animation that
  // needs more than 10 seconds therefore fails the final check. It can also be called on an
  // animation that is already partly played.
  void runToEnd(TemplateAnimation* animation) {
    animation->step();
    for (int i = 0; i < 100 && animation->getState() != Animation::kTrackFinished; ++i) stepAt(animation, 100);
    ASSERT_EQ(Animation::kTrackFinished, animation->getState());
  }

  Animation::AttributeList outputs_;
};

TEST_F(TemplateFactoryTest, KindsTokensAndCategories) {
  struct Case {
    int32_t kind;
    bool built;
    int32_t category;
  };
  // Rows just outside a range, such as 999, 2007 and 3001, prove that neighbouring numbers are
  // refused. The category of a row that is not built is never compared, because the loop moves on
  // first.
  const Case cases[] = {{999, false, 0},  {1000, true, 2}, {1001, true, 2}, {1002, true, 2},  {1003, true, 2},
                        {1999, false, 0}, {2000, true, 1}, {2001, true, 1}, {2002, true, 1},  {2003, true, 1},
                        {2004, true, 1},  {2005, true, 1}, {2006, true, 1}, {2007, false, 0}, {3000, true, 0},
                        {3001, false, 0}, {3007, true, 0}, {-1, false, 0}};
  for (const Case& c : cases) {
    // Creation alone gives the kind's token, category and default frame rate but no tracks; those
    // appear once BuildTemplateAnimation has run, as the next test shows.
    vitrel::SmartPtr<TemplateAnimation> made = CreateTemplateAnimation(c.kind);
    EXPECT_EQ(c.built, static_cast<bool>(made)) << c.kind;
    EXPECT_EQ(c.built, static_cast<bool>(build(c.kind, nullptr))) << c.kind;
    if (!made) continue;
    EXPECT_EQ(c.kind, made->getToken());
    EXPECT_EQ(c.category, made->getCategory()) << c.kind;
    EXPECT_EQ(kTemplateDefaultFrameRate, made->getFrameRate());
    EXPECT_TRUE(made->getTracks().empty());
  }
}

TEST_F(TemplateFactoryTest, BuildCopiesTheDescriptionAndTheHeader) {
  // The header fields all hold different numbers, so a value copied into the wrong field would
  // show up in the checks on the tracks.
  ScaleAlphaRecord r;
  r.header.duration = 300;
  r.header.delay = 20;
  r.header.trackOptionA = 9;
  r.header.trackOptionB = 4;
  r.header.frameRate = 60;
  r.scaleFrom = 0.5f;
  r.scaleTo = 2.0f;
  vitrel::SmartPtr<TemplateAnimation> a = build(kTemplateKindElementScale, &r);
  ASSERT_TRUE(a);
  EXPECT_EQ(41u, a->getId());
  EXPECT_EQ(7, a->getElementType());
  EXPECT_EQ("n", a->getName());
  // The two user values come back under other names: userValueA, 5, through getUserData and
  // userValueB, 6, through getTime.
  EXPECT_EQ(5u, a->getUserData());
  EXPECT_EQ(6u, a->getTime());
  EXPECT_EQ(60, a->getFrameRate());
  ASSERT_EQ(2u, a->getTracks().size());
  for (const auto& t : a->getTracks()) {
    EXPECT_EQ(300, t->getDuration());
    EXPECT_EQ(20, t->getDelay());
    EXPECT_EQ(9, t->getOptionA());
    EXPECT_EQ(4, t->getOptionB());
  }
  // Started: the scale start is written.
  EXPECT_DOUBLE_EQ(0.5, out(veld::kAnimAttrKeyTransform)->getScale()[0]);

  // A record of another layout, like none, leaves the tracks as built.
  PitchRecord foreign;
  // 999 is a marker: if the builder read the header of a record with the wrong layout, the
  // duration checked below would be 999 and not 0.
  foreign.header.duration = 999;
  for (const TemplateAnimationRecord* record :
       {static_cast<const TemplateAnimationRecord*>(&foreign), static_cast<const TemplateAnimationRecord*>(nullptr)}) {
    vitrel::SmartPtr<TemplateAnimation> plain = build(kTemplateKindElementScale, record);
    ASSERT_TRUE(plain);
    EXPECT_EQ(0, plain->getTracks()[0]->getDuration());
    // With no usable record, start and end are equal on both the scale and the alpha track, so
    // neither has anything to animate.
    EXPECT_FALSE(plain->getTracks()[0]->changes());
    EXPECT_FALSE(plain->getTracks()[1]->changes());
  }
}

TEST_F(TemplateFactoryTest, ScaleKindsDifferInTheirCurveOnly) {
  ScaleAlphaRecord r;
  r.header.duration = 400;
  r.scaleFrom = 0.0f;
  r.scaleTo = 1.0f;
  r.alphaFrom = 0.2f;
  r.alphaTo = 0.8f;
  // Holds the scale at half time for each kind, in loop order: index 0 for the plain scale kind,
  // index 1 for the ease kind.
  double middle[2] = {0.0, 0.0};
  int index = 0;
  for (int32_t kind : {kTemplateKindElementScale, kTemplateKindElementScaleEase}) {
    vitrel::SmartPtr<TemplateAnimation> a = build(kind, &r);
    a->step();
    // 200 of 400 ms is half way. Linear alpha from 0.2 to 0.8 is then 0.2 + 0.5 * 0.6 = 0.5 for
    // both kinds, while the scale depends on the kind's curve.
    stepAt(a.Get(), 200);
    middle[index++] = out(veld::kAnimAttrKeyTransform)->getScale()[0];
    EXPECT_NEAR(0.5f, out(veld::kAnimAttrKeyScalarA)->getValue(), 1e-5) << kind;  // alpha is linear
    // Carries on from 200 ms, so two more moves of 100 ms reach the end at 400.
    runToEnd(a.Get());
    EXPECT_DOUBLE_EQ(1.0, out(veld::kAnimAttrKeyTransform)->getScale()[0]) << kind;
    EXPECT_DOUBLE_EQ(1.0, out(veld::kAnimAttrKeyTransform)->getScale()[2]) << kind;
    EXPECT_FLOAT_EQ(0.8f, out(veld::kAnimAttrKeyScalarA)->getValue()) << kind;
    EXPECT_EQ(veld::kAnimAttrStateFinished, out(veld::kAnimAttrKeyState)->getState());
  }
  // The overshoot is past the end at half time; the Bezier is not.
  EXPECT_GT(middle[0], 1.0);
  EXPECT_LT(middle[1], 1.0);
}

TEST_F(TemplateFactoryTest, ProgressMoveAndDropEndAtTheirTargets) {
  ProgressRecord progress;
  progress.header.duration = 200;
  progress.x1 = 0.4f;
  progress.y1 = 0.0f;
  progress.x2 = 0.6f;
  progress.y2 = 1.0f;
  vitrel::SmartPtr<TemplateAnimation> p = build(kTemplateKindElementProgress, &progress);
  EXPECT_FLOAT_EQ(0.0f, out(veld::kAnimAttrKeyScalarB)->getValue());
  runToEnd(p.Get());
  EXPECT_FLOAT_EQ(1.0f, out(veld::kAnimAttrKeyScalarB)->getValue());

  MoveRecord move;
  move.header.duration = 100;
  const double target[3] = {10.0, 20.0, 30.0};
  for (int i = 0; i < 3; ++i) move.end[i] = target[i];
  vitrel::SmartPtr<TemplateAnimation> m = build(kTemplateKindElementMove, &move);
  // Only the end point was set in the record; the start keeps its default, and the check looks at
  // the end alone.
  runToEnd(m.Get());
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(target[i], out(veld::kAnimAttrKeyTransform)->getTranslation()[i]);

  // Drops start the height above the target; height 0 stays on it.
  for (int32_t height : {0, 100}) {
    DropRecord drop;
    drop.header.duration = 100;
    for (int i = 0; i < 3; ++i) drop.target[i] = target[i];
    drop.dropHeight = height;
    vitrel::SmartPtr<TemplateAnimation> d = build(kTemplateKindDrop, &drop);
    // The base track type does not offer getStart(), so the cast is needed to see where the drop
    // begins before any step has run.
    auto* track = dynamic_cast<Animation::TranslationTrack*>(d->getTracks()[0].Get());
    ASSERT_NE(nullptr, track);
    // Above means a smaller y here: with target 20 and height 100 the drop starts at -80. With
    // height 0 it starts at 20, so the track has no change but the animation still has to run to
    // its end.
    EXPECT_DOUBLE_EQ(20.0 - height, track->getStart()[1]);
    EXPECT_EQ(height != 0, track->changes());
    runToEnd(d.Get());
    // The bounce curve ends within a hundredth of the target.
    EXPECT_NEAR(20.0, out(veld::kAnimAttrKeyTransform)->getTranslation()[1], 1e-2) << height;
  }
}

// A path animation stepped by hand: progress goes through its own output.
TEST_F(TemplateFactoryTest, PathFollowsItsPoints) {
  struct Case {
    const char* name;
    bool arc;
    std::vector<TemplatePathPoint> points;
    int64_t at;  // ms of 1000
    double x;    // expected x
    bool arcAfter;
  };
  // Arc mode needs a path with length: with equal points or a single one it is switched off, hence
  // arcAfter false. Index mode takes the floor, so at 900 ms 0.9 * 2 = 1.8 gives point 1. The last
  // row has length 40, so half way is x = 20, inside the second segment, where stepping by index
  // would give the second point, x = 10.
  const Case cases[] = {
      {"arc, equal points step by index", true, {{5, 0, 0}, {5, 0, 0}, {5, 0, 0}}, 600, 5.0, false},
      {"one point", true, {{7, 1, 0}}, 400, 7.0, false},
      {"index mode, end", false, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1000, 2.0, false},
      {"index mode, floor", false, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 900, 1.0, false},
      {"arc, by distance", true, {{0, 0, 0}, {10, 0, 0}, {40, 0, 0}}, 500, 20.0, true},
  };
  for (const Case& c : cases) {
    PathRecord r;
    r.header.duration = 1000;
    r.arcLength = c.arc;
    r.category = 2;
    r.points = c.points;
    vitrel::SmartPtr<TemplateAnimation> a = build(kTemplateKindPath, &r);
    auto* path = dynamic_cast<PathAnimation*>(a.Get());
    ASSERT_NE(nullptr, path) << c.name;
    // The record's category wins over the kind's own: a bare path animation has category 0 in the
    // table of kinds above.
    EXPECT_EQ(2, a->getCategory());
    EXPECT_EQ(c.arcAfter, path->arcLengthMode()) << c.name;
    a->step();
    stepAt(a.Get(), c.at);
    EXPECT_NEAR(c.x, out(veld::kAnimAttrKeyTransform)->getTranslation()[0], 1e-4) << c.name;
    EXPECT_TRUE(out(veld::kAnimAttrKeyTransform)->hasFlag(veld::kAnimAttrFlagTranslation));
    // Takes back the time this case used, so each case starts from the same clock value.
    g_factoryNow.fetch_sub(c.at);
  }
}

TEST_F(TemplateFactoryTest, PathSegmentOnlyMovesForwardAndRollsAndExtrasFollow) {
  PathRecord r;
  r.header.duration = 1000;
  r.arcLength = true;
  // Four points 10 apart make three segments, numbered 0 to 2, which is why the index checked in
  // the loop may not pass 2. Ten steps of 100 ms cover the whole 1000 ms.
  r.points = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
  r.rollAngles = {0.0, 30.0, 60.0, 90.0};
  // There are two rows of extras for four points. At the end the last row applies, so the x value
  // read from key 9 is 3.
  r.extraValues = {{1.0, 2.0}, {3.0, 4.0}};
  vitrel::SmartPtr<TemplateAnimation> a = build(kTemplateKindPath, &r);
  auto* path = dynamic_cast<PathAnimation*>(a.Get());
  a->step();
  uint32_t last = 0;
  for (int i = 0; i < 10; ++i) {
    stepAt(a.Get(), 100);
    EXPECT_GE(path->segmentIndex(), last);
    last = path->segmentIndex();
    EXPECT_LE(last, 2u);
  }
  EXPECT_NEAR(30.0, out(veld::kAnimAttrKeyTransform)->getTranslation()[0], 1e-6);
  EXPECT_NEAR(90.0, out(veld::kAnimAttrKeyTransform)->getRoll(), 1e-6);
  EXPECT_FLOAT_EQ(3.0f, out(9)->getValueX());
  EXPECT_TRUE(out(9)->hasFlag(0x1000));
}

// --- camera kinds ---------------------------------------------------------------

TEST(ShortestTurnTest, Table) {
  struct Case {
    double start, end, expected;
  };
  // The end is shifted by whole turns until it lies at most 180 degrees from the start. 350 to 10
  // becomes 370, a turn of 20; 0 to 720 becomes 0, no turn at all. Exactly half a turn goes
  // upwards: 90 to -90 ends at 270.
  const Case cases[] = {{350, 10, 370}, {10, 350, -10}, {200, 0, 360}, {100, 0, 0}, {0, 720, 0}, {90, -90, 270}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.expected, ShortestTurnEnd(c.start, c.end)) << c.start << " " << c.end;
}

TEST(FlyToRulesTest, StrategiesLimitsAndDurations) {
  EXPECT_EQ(1.5, FlyToStrategyLimit(12.0, 18.0));
  EXPECT_EQ(3.0, FlyToStrategyLimit(14.0, 18.0));
  EXPECT_EQ(6.0, FlyToStrategyLimit(16.0, 18.0));
  struct Case {
    double m, z0, z1;
    int32_t strategy;
  };
  // Rows come in pairs on either side of a limit. From zoom 12 to 18 the limit is 1.5, and
  // reaching it counts: m = 1.0 gives 2, m = 1.5 gives 1. The start zoom matters too: m = 13 gives
  // 1 from zoom 15 but 2 from zoom 16.
  const Case cases[] = {{0.5, 5, 15, 3},
                        {0.7, 5, 15, 1},
                        {1.0, 12, 18, 2},
                        {1.5, 12, 18, 1},
                        {0.25, 15, 15, 3},
                        {11, 15, 15, 2},
                        {13, 15, 15, 1},
                        {13, 16, 15, 2},
                        {4.5, 18, 15, 3},
                        {20, 18, 15, 2},
                        // The limit is 4.6 in single precision, a hair below 4.6.
                        {4.6, 18, 15, 2},
                        {17, 19, 15, 2},
                        {16, 19, 15, 3},
                        {40, 19, 15, 1}};
  for (const Case& c : cases) EXPECT_EQ(c.strategy, FlyToStrategyFor(c.m, c.z0, c.z1)) << c.m << " " << c.z0;
  // The near strategy's time depends on the zoom: the same distance of 0.25 takes 500 ms at zoom
  // 15 and 1250 ms at zoom 9.
  EXPECT_EQ(500, FlyToComputedDuration(kFlyToStrategyNear, 0.25, 15.0));
  EXPECT_EQ(1250, FlyToComputedDuration(kFlyToStrategyNear, 0.25, 9.0));
  EXPECT_EQ(2000, FlyToComputedDuration(kFlyToStrategyFar, 100.0, 15.0));
  EXPECT_EQ(1500, FlyToComputedDuration(kFlyToStrategyFixed, 0.1, 15.0));
}

TEST(FlyToRulesTest, EqualCentresAndZoomsGiveADegeneratePathOfLengthZero) {
  // The distance argument is 0 and both zooms are 15, so there is nothing to fly over. The path
  // must say so through sameCenter and a length S of 0.
  Animation::FlyToPathParams p = FlyToPathFor(kFlyToStrategyNear, 15.0, 15.0, 3.0, 20.0, 0.0, 1080.0);
  EXPECT_TRUE(p.sameCenter);
  EXPECT_DOUBLE_EQ(0.0, p.S);
  // A real flight is not degenerate and its curve ends at its end.
  Animation::FlyToPathParams far = FlyToPathFor(kFlyToStrategyFar, 15.0, 15.0, 3.0, 20.0, 5e6, 1080.0);
  EXPECT_FALSE(far.sameCenter);
  EXPECT_GT(far.S, 0.0);
  // FlyToPathFor leaves the choice of channel to the caller, so it is set before the parameters go
  // to the interpolator.
  far.channel = Animation::kFlyToChannelPosition;
  Animation::FlyToInterpolator easing(nullptr);
  easing.setPathParams(far);
  EXPECT_FLOAT_EQ(1.0f, easing.getInterpolation(1.0f));
  EXPECT_NEAR(0.0f, easing.getInterpolation(0.0f), 1e-6);
}

TEST_F(TemplateFactoryTest, FlyToSplitsItsDurationAcrossItsTracks) {
  FlyToRecord r;
  r.header.duration = 2000;
  r.zoomStart = 15.0f;
  r.zoomEnd = 15.0f;
  r.centreEnd[0] = 1e7;
  r.centreEnd[1] = 0.0;
  r.rollStart = 10.0;
  r.rollEnd = 350.0;
  r.anchorStart[0] = 100.0f;
  r.anchorEnd[0] = 200.0f;
  r.anchorEnd[1] = 0.0f;
  r.distanceUnit = 1000.0;  // m = 10000: strategy 1
  r.minZoom = 3.0f;
  r.maxZoom = 20.0f;
  r.screenWidth = 1080.0f;
  r.screenHeight = 1920.0f;
  vitrel::SmartPtr<TemplateAnimation> a = build(kTemplateKindCameraFlyTo, &r);
  auto* fly = dynamic_cast<FlyToAnimation*>(a.Get());
  ASSERT_NE(nullptr, fly);
  EXPECT_EQ(kFlyToStrategyFar, fly->strategy());
  const auto& tracks = a->getTracks();
  ASSERT_EQ(5u, tracks.size());
  EXPECT_EQ(2000, tracks[0]->getDuration());
  EXPECT_EQ(2000, tracks[1]->getDuration());
  // Of the 2000 ms, the first two tracks take all, the third a quarter and the last two an eighth
  // each.
  EXPECT_EQ(500, tracks[2]->getDuration());
  EXPECT_EQ(250, tracks[3]->getDuration());
  EXPECT_EQ(250, tracks[4]->getDuration());
  // The roll from 10 to 350 takes the short way round: it ends at -10, a turn of 20 degrees back
  // and not 340 forward.
  EXPECT_DOUBLE_EQ(-10.0, fly->anglesTrack()->getEnd()[2]);

  // Computed duration: a short hop at zoom 15 takes 500 ms.
  FlyToRecord hop = r;
  hop.rollEnd = kFlyToUnsetRoll;
  hop.anchorEnd[0] = kFlyToUnsetAnchor;
  hop.anchorEnd[1] = kFlyToUnsetAnchor;
  hop.centreEnd[0] = 250.0;  // m = 0.25
  // The copied header still says 2000 ms. With this flag the duration follows from strategy and
  // zoom instead, which gives the 500 checked below.
  hop.computeDuration = true;
  vitrel::SmartPtr<TemplateAnimation> h = build(kTemplateKindCameraFlyTo, &hop);
  EXPECT_EQ(kFlyToStrategyNear, dynamic_cast<FlyToAnimation*>(h.Get())->strategy());
  EXPECT_EQ(500, h->getTracks()[0]->getDuration());
}

TEST_F(TemplateFactoryTest, FlyToEndsAtTheTargetCamera) {
  FlyToRecord r;
  r.header.duration = 1000;
  r.zoomStart = 12.0f;
  r.zoomEnd = 16.0f;
  r.centreStart[0] = 1000.0;
  r.centreStart[1] = 2000.0;
  r.centreEnd[0] = 90000.0;
  r.centreEnd[1] = 50000.0;
  r.pitchEnd = 30.0;
  r.distanceUnit = 20000.0;
  r.minZoom = 3.0f;
  r.maxZoom = 20.0f;
  r.screenWidth = 1080.0f;
  r.screenHeight = 1920.0f;
  vitrel::SmartPtr<TemplateAnimation> a = build(kTemplateKindCameraFlyTo, &r);
  runToEnd(a.Get());
  veld::AnimationAttribute* posture = out(veld::kAnimAttrKeyTransform);
  EXPECT_NEAR(90000.0, posture->getTranslation()[0], 1e-6);
  EXPECT_NEAR(50000.0, posture->getTranslation()[1], 1e-6);
  EXPECT_NEAR(30.0, posture->getPitch(), 1e-9);
  // The tolerance is wider than for the position and the pitch; the zoom output is a single
  // precision float.
  EXPECT_NEAR(16.0f, out(veld::kAnimAttrKeyZoom)->getValue(), 1e-3);
}

TEST_F(TemplateFactoryTest, CameraRecordsWithoutAScreenOrUnitBuildNoMotion) {
  FlyToRecord fly;
  fly.header.duration = 1000;
  fly.zoomStart = 10.0f;
  fly.zoomEnd = 14.0f;
  fly.centreEnd[0] = 500.0;
  fly.centreEnd[1] = 0.0;
  // With a distance unit of 0 the flight distance cannot be expressed in units. The animation is
  // still built with its tracks, but none of them may change, even though zoom and centre differ.
  fly.screenWidth = 1080.0f;  // distance unit 0
  vitrel::SmartPtr<TemplateAnimation> a = build(kTemplateKindCameraFlyTo, &fly);
  for (const auto& t : a->getTracks()) EXPECT_FALSE(t->changes());

  FitRectRecord fit;
  fit.header.duration = 300;
  fit.worldRect[2] = 1000;
  fit.worldRect[3] = 1000;
  fit.screenRect[2] = 100;  // no height
  fit.maxZoom = 20.0f;
  vitrel::SmartPtr<TemplateAnimation> b = build(kTemplateKindCameraFitRect, &fit);
  for (const auto& t : b->getTracks()) EXPECT_FALSE(t->changes());
  // The screen rectangle now has a height, so the zero pixel scale alone has to prevent the motion
  // in this second build.
  fit.screenRect[3] = 100;
  fit.pixelScale = 0.0f;
  b = build(kTemplateKindCameraFitRect, &fit);
  for (const auto& t : b->getTracks()) EXPECT_FALSE(t->changes());
}

TEST_F(TemplateFactoryTest, FitRectFitsAndTimesItself) {
  // Changes of 3 and of -7 levels both take 1000 ms, so the direction of the zoom does not shorten
  // the time.
  EXPECT_EQ(1000, FitRectComputedDuration(0.0, 3.0));
  EXPECT_EQ(500, FitRectComputedDuration(20.0, 0.4));
  EXPECT_EQ(980, FitRectComputedDuration(90.0, 0.0));
  EXPECT_EQ(1000, FitRectComputedDuration(0.0, -7.0));

  FitRectRecord r;
  // A negative duration asks for a computed one. The zoom goes from 17 to the maximum of 20, a
  // change of 3 levels, so each track gets 1000 ms.
  r.header.duration = -1;
  r.worldRect[0] = 1000;
  r.worldRect[1] = 1000;
  r.worldRect[2] = 1010;  // a tiny rectangle: the fit clamps to the maximum
  r.worldRect[3] = 1010;
  r.screenRect[2] = 1080;
  r.screenRect[3] = 1920;
  r.zoomStart = 17.0f;
  r.minZoom = 3.0f;
  r.maxZoom = 20.0f;
  vitrel::SmartPtr<TemplateAnimation> a = build(kTemplateKindCameraFitRect, &r);
  auto* fit = dynamic_cast<FitRectAnimation*>(a.Get());
  ASSERT_NE(nullptr, fit);
  EXPECT_FLOAT_EQ(20.0f, fit->zoomTrack()->getEnd());
  for (const auto& t : a->getTracks()) EXPECT_EQ(1000, t->getDuration());
  runToEnd(a.Get());
  // The camera ends over the middle of the world rectangle, (1000 + 1010) / 2 = 1005, and the
  // projection centre in the middle of the 1080 by 1920 screen, at 540 and 960.
  EXPECT_DOUBLE_EQ(1005.0, out(veld::kAnimAttrKeyTransform)->getTranslation()[0]);
  EXPECT_FLOAT_EQ(540.0f, out(veld::kAnimAttrKeyProjectionCenter)->getValueX());
  EXPECT_FLOAT_EQ(960.0f, out(veld::kAnimAttrKeyProjectionCenter)->getValueY());

  // A larger rectangle fits at a lower level than a smaller one.
  float wide = 0.0f, narrow = 0.0f;
  r.worldRect[2] = 1000 + 4000000;
  r.worldRect[3] = 1000 + 4000000;
  ASSERT_TRUE(FitRectZoom(r, &wide));
  r.worldRect[2] = 1000 + 400000;
  r.worldRect[3] = 1000 + 400000;
  ASSERT_TRUE(FitRectZoom(r, &narrow));
  EXPECT_LT(wide, narrow);
  // Being above the minimum of 3 shows that the wide fit was not clamped, so the comparison before
  // it is between computed levels.
  EXPECT_GT(wide, 3.0f);
}

TEST(FitRectZoomTest, LevelScalesComeFromEngineParameter20) {
  vitrel::StateMachine states;
  states.SetupEntries();
  vitrel::ParameterTable parameters(&states);
  FitRectRecord r;
  r.worldRect[2] = 300000;
  r.worldRect[3] = 300000;
  r.screenRect[2] = 1000;
  r.screenRect[3] = 1000;
  // The limits of 0 and 25 are wide, so that clamping does not hide the shift of one level
  // expected at the end.
  r.minZoom = 0.0f;
  r.maxZoom = 25.0f;
  r.parameters = &parameters;
  float none = 0.0f;
  ASSERT_TRUE(FitRectZoom(r, &none));  // no table: the built-in scales

  // The built-in values as a table give the same zoom; three stray bytes
  // after the last float are not an entry.
  std::vector<float> table;
  for (int32_t level = 0; level <= 22; ++level) table.push_back(static_cast<float>(maco::ScaleValueOfLevel(level)));
  // Levels 0 to 22 give 23 floats, 92 bytes; with the three stray ones the value has 95, and only
  // whole floats may be read.
  std::vector<uint8_t> bytes(table.size() * sizeof(float) + 3, 0xFF);
  memcpy(bytes.data(), table.data(), table.size() * sizeof(float));
  vitrel::Value value;
  ASSERT_TRUE(value.SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), vitrel::kValueBytes));
  states.SetValue(vitrel::kValueStateLevelScales, value);
  float same = 0.0f;
  ASSERT_TRUE(FitRectZoom(r, &same));
  EXPECT_FLOAT_EQ(none, same);

  // Scales twice as large fit one level higher; a zero entry reads as the
  // built-in one and a non-finite one too.
  for (float& entry : table) entry *= 2.0f;
  // Two entries are spoiled after the doubling. The fit must still come out finite and one level
  // above the first result, so neither the zero nor the NaN may reach it.
  table[3] = 0.0f;
  table[4] = NAN;
  ASSERT_TRUE(value.SetBytes(table.data(), static_cast<uint32_t>(table.size() * sizeof(float)), vitrel::kValueBytes));
  states.SetValue(vitrel::kValueStateLevelScales, value);
  float doubled = 0.0f;
  ASSERT_TRUE(FitRectZoom(r, &doubled));
  EXPECT_NEAR(none + 1.0f, doubled, 1e-3);
  EXPECT_TRUE(isfinite(doubled));
}

TEST_F(TemplateFactoryTest, SingleAttributeCameraKinds) {
  struct Case {
    double pitch;
    bool margin;
    double end;
  };
  // A pitch of 60 is above the limit of 50 and comes down to 50, or with the margin to 50 / 1.02,
  // about 49.02. A pitch of 40 is within the limit and stays as it is.
  for (const Case& c : {Case{60.0, true, 50.0 / 1.02}, Case{40.0, true, 40.0}, Case{60.0, false, 50.0}}) {
    PitchLimitRecord r;
    r.pitchStart = c.pitch;
    r.pitchLimit = 50.0;
    r.limitMargin = c.margin;
    vitrel::SmartPtr<TemplateAnimation> a = build(kTemplateKindCameraPitchLimit, &r);
    EXPECT_DOUBLE_EQ(c.end, dynamic_cast<PitchLimitAnimation*>(a.Get())->anglesTrack()->getEnd()[0]);
  }
  RollRecord roll;
  roll.rollStart = 10.0;
  roll.rollEnd = 350.0;
  roll.pivot[0] = 300;
  roll.pivot[1] = 400;
  vitrel::SmartPtr<TemplateAnimation> turn = build(kTemplateKindCameraRotate, &roll);
  EXPECT_DOUBLE_EQ(-10.0, dynamic_cast<RotateTemplateAnimation*>(turn.Get())->anglesTrack()->getEnd()[2]);
  // The first track of the rotation is eased and the second is linear, so track order matters to
  // this check.
  EXPECT_EQ(Animation::kInterpolatorTableBezier, turn->getTracks()[0]->getCurve()->getType());
  EXPECT_EQ(Animation::kInterpolatorLinear, turn->getTracks()[1]->getCurve()->getType());

  struct Curve {
    int32_t kind;
    int32_t first;
  };
  for (const Curve& c : {Curve{kTemplateKindCameraZoom, Animation::kInterpolatorTableBezier},
                         Curve{kTemplateKindCameraPitch, Animation::kInterpolatorLinear},
                         Curve{kTemplateKindCameraPan, Animation::kInterpolatorUnitBezier},
                         Curve{kTemplateKindCameraFitRect, Animation::kInterpolatorCubicBezier},
                         Curve{kTemplateKindCameraFlyTo, Animation::kInterpolatorFlyTo}}) {
    // No record is passed, which shows that the curve of the first track belongs to the kind and
    // is set even when there is nothing to animate.
    vitrel::SmartPtr<TemplateAnimation> a = build(c.kind, nullptr);
    EXPECT_EQ(c.first, a->getTracks()[0]->getCurve()->getType()) << c.kind;
  }
}

}  // namespace
