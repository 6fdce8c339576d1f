// The overlay animation kinds on real items under a test clock: start
// values, targets, time splits, angle turns, the frame request and its
// priority bound, the water wave's rest and repeat, the blend's cycles, the
// path move and the item presets.
#include "overlay/animation/overlay_animation_kinds.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "overlay/animation/map_curve_meet_sector_overlay_item.h"
#include "overlay/animation/overlay_path_animation.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/map_particle_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_blend_animation.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace {

int64_t g_kindsNow = 0;
int64_t KindsTestNow() { return g_kindsNow; }

// Records the events it receives.
class EventLog : public IAnimationListener {
 public:
  void onAnimationEvent(const AnimationEvent* event) override { codes.push_back(event->code); }
  int count(int32_t code) const {
    int n = 0;
    for (int32_t c : codes) n += c == code ? 1 : 0;
    return n;
  }
  std::vector<int32_t> codes;
};

// The flat posture with its inverse projection.
class KindsPosture : public point_test::FlatPosture {
 public:
  void screenToWorld(double sx, double sy, double& wx, double& wy) const override { screenToP20(sx, sy, wx, wy); }
};

class KindsView : public point_test::PointTestView {
 public:
  IMapViewPosture* getPosture() const override { return const_cast<KindsPosture*>(&flat); }
  // The test's thread plays the view's logic thread.
  bool isOnLogicThread() const override { return true; }
  KindsPosture flat;
};

class AnimationKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_kindsNow = 10000;
    SetAnimationClock(&KindsTestNow);
    m_view.createFacets();
    m_overlay = CreateOverlayByType(kMapOverlayTypeDefault, true);
    ASSERT_TRUE(m_overlay);
    m_overlay->getImpl()->setMapView(&m_view);
    m_overlay->getImpl()->Attributes().setOverlayPriority(kAnimationFrameLayerPriorityMax, 0);
    m_point = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
    m_point->impl()->setOwner(m_overlay->getImpl());
    m_point->impl()->setPosition({m_view.flat.cx, m_view.flat.cy, 0.0}, kOverlayCoordWorld20, false);
  }
  void TearDown() override {
    m_point->impl()->setOwner(nullptr);
    m_overlay->getImpl()->setMapView(nullptr);
    SetAnimationClock(nullptr);
  }
  static AnimationParam Block(int32_t duration, double to, int32_t curve = kAnimationCurveLinear) {
    AnimationParam param;
    AnimationParam::Init(param, duration, AnimationFactory::Curve(curve), to);
    return param;
  }
  // Steps `animation` at `at` ms after the start with the point item.
  void stepAt(AnimationBase* animation, int64_t at, MapOverlayItemProxy* item = nullptr) {
    g_kindsNow = 10000 + at;
    animation->doAnimation(0, item != nullptr ? item : m_point.Get());
  }
  int frames() { return m_view.renderCount(kRenderReasonOverlayChanged); }
  double uniformScale() {
    double x, y, z;
    m_point->impl()->getScale(x, y, z);
    return x;
  }

  KindsView m_view;
  MapOverlayWrap m_overlay;
  vitrel::SmartPtr<MapOverlayItemProxyOf<MapPointOverlayItem>> m_point;
  AnimationFactory m_factory;
};

TEST_F(AnimationKindsTest, AlphaStartsFromTheCurrentValueOrTheGivenOneAndWritesEqualEndsOnce) {
  struct Case {
    double current, from, to;
    double atHalf;  // alpha after the step at t = 0.5
    bool animates;
  };
  const Case cases[] = {
      {0.25, kAnimationFromCurrent, 1.0, 0.625, true},  // from the item's alpha
      {0.25, 0.0, 1.0, 0.5, true},                      // from the given start
      {0.25, 0.5, 0.5, 0.9, false},                     // set once, nothing animated after
  };
  for (const Case& c : cases) {
    m_point->setAlpha(c.current);
    MapAnimationWrap fade = m_factory.createAlpha(100, kAnimationCurveLinear, c.from, c.to);
    ASSERT_EQ(kAnimationKindAlpha, fade.animation->getKind());
    stepAt(fade.animation.Get(), 0);   // t = 16 / 100
    m_point->setAlpha(0.9);            // not read again after the first step
    stepAt(fade.animation.Get(), 34);  // t = 0.5
    EXPECT_NEAR(c.atHalf, m_point->getAlpha(), 1e-6) << c.from;
    stepAt(fade.animation.Get(), 84);  // t = 1: the target
    EXPECT_NEAR(c.animates ? c.to : 0.9, m_point->getAlpha(), 1e-6);
    EXPECT_FALSE(fade.animation->isEnd()) << "t = 1 ends at the next step";
    stepAt(fade.animation.Get(), 100);
    EXPECT_TRUE(fade.animation->isEnd());
  }
}

TEST_F(AnimationKindsTest, AlphaRepeatRunsBackwardsOnAlternateCycles) {
  AnimationRepeatSetting repeat;
  repeat.count = 2;
  repeat.mode = kAnimationRepeatModeAutoReverse;
  MapAnimationWrap fade = m_factory.createAlpha(100, &repeat, kAnimationCurveLinear, 0.0, 1.0);
  stepAt(fade.animation.Get(), 0);
  stepAt(fade.animation.Get(), 200);  // ends at 1, restarts backwards
  EXPECT_DOUBLE_EQ(1.0, m_point->getAlpha());
  stepAt(fade.animation.Get(), 300);  // one frame into the way back
  EXPECT_NEAR(1.0 - 0.16, m_point->getAlpha(), 1e-6);
  stepAt(fade.animation.Get(), 500);  // back at 0, forward again
  EXPECT_NEAR(0.0, m_point->getAlpha(), 1e-6);
  // The forward cycle before the count is reached plays forwards again,
  // not the reversed values of the cycle before.
  stepAt(fade.animation.Get(), 600);
  EXPECT_NEAR(0.16, m_point->getAlpha(), 1e-6);
}

// The kinds' first cases, one row each.
TEST_F(AnimationKindsTest, CompassSplitAndAngleTurn) {
  struct Split {
    double compassFrom, compassTo, markerFrom, markerTo;
    double split;
    bool shrinking;
  };
  const float c = 0.8f, m = 0.19999999999999996f;
  const Split splits[] = {
      {1.0, 2.0, 1.0, 1.0, 1.0, false},                   // only the compass animates
      {1.0, 1.0, 1.0, 2.0, 0.0, false},                   // only the marker
      {2.0, 1.0, 2.0, 1.0, c / (m + c), true},            // both shrink: marker first
      {1.0, 3.0, 1.0, 2.0, (2 * c) / (m + 2 * c), false}  // both grow: compass first
  };
  for (const Split& s : splits) {
    m_point->impl()->setScale(s.compassFrom, s.compassFrom, s.compassFrom);
    m_point->impl()->setAnimScale(s.markerFrom, s.markerFrom);
    auto anim = vitrel::MakeSmart<AnimationCompassMarkerZoomScale>(100, Block(100, s.compassTo), 0, s.markerTo);
    stepAt(anim.Get(), 0);   // first step: t = 16 / 100
    stepAt(anim.Get(), 34);  // t = 0.5
    EXPECT_NEAR(s.split, anim->getSplit(), 1e-6) << s.compassTo << " " << s.markerTo;
    EXPECT_EQ(s.shrinking, anim->isShrinking());
    double tc = 0, tm = 0;
    anim->splitTime(0.5, tc, tm);
    double a, b;
    m_point->impl()->getAnimScale(a, b);
    EXPECT_NEAR(s.compassFrom + (s.compassTo - s.compassFrom) * std::min(1.0, tc), uniformScale(), 1e-6);
    EXPECT_NEAR(s.markerFrom + (s.markerTo - s.markerFrom) * std::min(1.0, tm), a, 1e-6);
    EXPECT_EQ(a, b);
  }
  // Shrinking gives the marker the first 1 - split of the time.
  auto shrink = vitrel::MakeSmart<AnimationCompassMarkerZoomScale>(100, Block(100, 1.0), 0, 1.0);
  m_point->impl()->setScale(2.0, 2.0, 2.0);
  m_point->impl()->setAnimScale(2.0, 2.0);
  stepAt(shrink.Get(), 0);
  const double split = shrink->getSplit();
  double tc = 0, tm = 0;
  shrink->splitTime((1.0 - split) / 2, tc, tm);
  EXPECT_DOUBLE_EQ(0.0, tc);
  EXPECT_NEAR(0.5, tm, 1e-9);

  struct Turn {
    double from, to, start, target;
  };
  const Turn turns[] = {
      {350.0, 10.0, 350.0, 370.0},    // forward across 0, not 340 back
      {10.0, 350.0, 10.0, -10.0},     // and back across 0
      {-90.0, 180.0, -90.0, -180.0},  // -180 becomes 180, then the nearer side
      {720.5, 45.9, 0.0, 45.0},       // whole degrees modulo a turn
      {0.0, 180.0, 0.0, 180.0},       // a tie keeps the unshifted target
  };
  for (const Turn& t : turns) {
    double start = 0, target = 0;
    AnimationOverlayAttibuteChange::AngleEnds(t.from, t.to, start, target);
    EXPECT_NEAR(t.start, start, 1e-6) << t.from << " -> " << t.to;
    EXPECT_NEAR(t.target, target, 1e-6) << t.from << " -> " << t.to;
  }
  MapAnimationWrap turn = m_factory.createAttributeChange(100, true, kAttributeChangeDefault, 350.0f, 10.0f);
  stepAt(turn.animation.Get(), 0);
  stepAt(turn.animation.Get(), 34);
  EXPECT_NEAR(360.0, m_point->getRotateAngle(), 1e-6) << "half way through a 20 degree turn";
}

TEST_F(AnimationKindsTest, FramesAreRequestedOnlyUpToLayerPriority80AndMissingViewsAreLoggedOnce) {
  struct Case {
    int32_t layer;
    bool frames;
  };
  for (const Case& c : {Case{80, true}, Case{81, false}, Case{0, true}}) {
    m_overlay->getImpl()->Attributes().setOverlayPriority(c.layer, 0);
    const int before = frames();
    m_point->setAlpha(1.0);
    MapAnimationWrap fade = m_factory.createAlpha(100, kAnimationCurveLinear, 1.0, 0.0);
    stepAt(fade.animation.Get(), 0);
    stepAt(fade.animation.Get(), 34);
    EXPECT_NEAR(0.5, m_point->getAlpha(), 1e-9) << "the value is written at " << c.layer;
    EXPECT_EQ(c.frames ? 2 : 0, frames() - before) << c.layer;
  }
  // Without a view (or above 80) the step logs its line once per
  // animation, not once per frame.
  maptest::MapLogCapture log;
  m_overlay->getImpl()->Attributes().setOverlayPriority(81, 0);
  MapAnimationWrap fade = m_factory.createAlpha(1000, kAnimationCurveLinear, 1.0, 0.0);
  for (int i = 0; i < 5; ++i) stepAt(fade.animation.Get(), 16 * i);
  EXPECT_EQ(1, log.Count("ERROR: parent ovelray don't and to any view"));
  auto orphan = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  MapAnimationWrap lone = m_factory.createAlpha(1000, kAnimationCurveLinear, 1.0, 0.0);
  for (int i = 0; i < 5; ++i) stepAt(lone.animation.Get(), 16 * i, orphan.Get());
  EXPECT_EQ(1, log.Count("ERROR: item don't and to any overlay"));
  EXPECT_NEAR(1.0 - 64.0 / 1000.0 - 0.016, orphan->getAlpha(), 1e-6) << "values are still written";
}

TEST_F(AnimationKindsTest, WaterWaveAnimatesAfterItsDelayRestsAndRepeatsWithoutEnding) {
  auto item = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPoint3DOverlayItem>>(0, true);
  item->impl()->setOwner(m_overlay->getImpl());
  MapAnimationWrap wave = m_factory.createWaterWave(500, 200, 1500);
  EventLog events;
  wave.animation->setListener(&events);
  struct Step {
    int64_t at;
    double alpha;  // -1: unchanged since the previous row
  };
  // The wave runs from 200 to 700 ms of each 1500 ms period; the next
  // period's delay counts from the first step after the restart.
  const Step steps[] = {
      {0, 1.0},          // the delay starts
      {199, 1.0},        // still waiting
      {200, 1.0 - 0.0},  // the wave starts at t = 0
      {450, 0.5},        // half way: alpha 1 - g
      {700, 0.0},        // t = 1
      {1000, 0.0},       // resting: nothing written
      {1500, 0.0},       // the period ends: restarts at once
      {1516, 0.0},       // the next delay starts
      {1715, 0.0},       // and runs
      {1716, 1.0},       // the next wave starts
      {1966, 0.5},
  };
  for (const Step& s : steps) {
    stepAt(wave.animation.Get(), s.at, item.Get());
    EXPECT_NEAR(s.alpha, item->impl()->getAlpha(), 1e-6) << s.at;
  }
  double x, y, z;
  item->impl()->getScale(x, y, z);
  EXPECT_NEAR(0.5, x, 1e-6) << "the size follows g without a pixel size";
  EXPECT_EQ(0, events.count(kAnimationEventEnded));
  EXPECT_EQ(2, events.count(kAnimationEventStarted));
  EXPECT_FALSE(wave.animation->isAllEnd());
  wave.animation->invalidate(true);
  stepAt(wave.animation.Get(), 2000, item.Get());
  EXPECT_TRUE(wave.animation->isAllEnd()) << "only invalidate stops it";
  item->impl()->setOwner(nullptr);
}

TEST_F(AnimationKindsTest, BlendRunsItsCyclesFromWhiteToTheColourAndBack) {
  auto blend = vitrel::MakeSmart<AnimationSkeletonBlendColor>(1000, 3, 0xFF204060u);
  EXPECT_EQ(0xFFFFFFFFu, blend->colorAt(0.0f));
  EXPECT_EQ(0xFF204060u, blend->colorAt(1.0f));
  EventLog events;
  blend->setListener(&events);
  struct Step {
    int64_t at;
    int32_t cycle;
    bool ended;
  };
  const Step steps[] = {{0, 0, false}, {984, 1, false}, {1984, 2, false}, {2983, 2, false}, {2984, 3, true}};
  for (const Step& s : steps) {
    stepAt(blend.Get(), s.at, nullptr);
    EXPECT_EQ(s.cycle, blend->getCycleIndex()) << s.at;
    EXPECT_EQ(s.ended, blend->isEnd()) << s.at;
  }
  EXPECT_EQ(1, events.count(kAnimationEventEnded)) << "ends after 3 x 1000 ms";
  // -1 runs until invalidated.
  auto endless = vitrel::MakeSmart<AnimationSkeletonBlendColor>(1000, kBlendRepeatEndless, 0xFF000000u);
  for (int64_t at : {0, 5000, 50000}) stepAt(endless.Get(), at, nullptr);
  EXPECT_FALSE(endless->isEnd());
}

TEST_F(AnimationKindsTest, SizeGrowScalesTheStoredLineSizes) {
  class LineSizes : public MapPolylineOverlay {
   public:
    LineSizes() : MapPolylineOverlay(true) {}
    void applyLineSizes(double a, double b) override { applied.push_back({a, b}); }
    std::vector<std::pair<double, double>> applied;
  };
  auto overlay = vitrel::MakeSmart<MapOverlayProxyOf<LineSizes>>();
  overlay->impl()->setMapView(&m_view);
  overlay->impl()->setLineSizes(10.0, 4.0);
  MapAnimationWrap grow = m_factory.createSizeGrow(100);
  ASSERT_EQ(kAnimationKindSizeGrow, grow.animation->getKind());
  g_kindsNow = 20000;
  grow.animation->doAnimation(0, overlay.Get());
  g_kindsNow = 20034;
  grow.animation->doAnimation(0, overlay.Get());
  ASSERT_EQ(2u, overlay->impl()->applied.size());
  EXPECT_NEAR(5.0, overlay->impl()->applied[1].first, 1e-9);
  EXPECT_NEAR(2.0, overlay->impl()->applied[1].second, 1e-9);
  double a, b;
  overlay->impl()->getLineSizes(a, b);
  EXPECT_EQ(10.0, a) << "the stored sizes stay";
  overlay->impl()->setMapView(nullptr);
}

// The overlay's layout check steps its line animation with the overlay's
// outer object as user data, which the size grow reads as its overlay.
TEST_F(AnimationKindsTest, SizeGrowRunsAsTheLineAnimationOfAnAnimatedOverlay) {
  class AnimatedLines : public MapPolylineOverlay {
   public:
    AnimatedLines() : MapPolylineOverlay(true) {}
    void setRenderMode(int32_t mode) override { storeRenderMode(mode); }
    void applyLineSizes(double a, double b) override { applied.push_back({a, b}); }
    std::vector<std::pair<double, double>> applied;
  };
  auto overlay = vitrel::MakeSmart<MapOverlayProxyOf<AnimatedLines>>();
  AnimatedLines* lines = overlay->impl();
  lines->setMapView(&m_view);
  lines->setRenderMode(kPolylineRenderModeAnimatedA);
  lines->setLineSizes(10.0, 4.0);
  MapAnimationWrap grow = m_factory.createSizeGrow(100);
  lines->setLineAnimation(OverlayAnimationWrap(static_cast<OverlayAnimation*>(grow.animation.Get())));
  for (int64_t at : {20000, 20034, 20200}) {
    g_kindsNow = at;
    lines->checkLayout(nullptr);
  }
  ASSERT_EQ(3u, lines->applied.size());
  EXPECT_NEAR(5.0, lines->applied[1].first, 1e-9);
  EXPECT_NEAR(10.0, lines->applied[2].first, 1e-9);
  EXPECT_NEAR(4.0, lines->applied[2].second, 1e-9);
  EXPECT_FALSE(lines->getLineAnimation()) << "dropped at its end";
  lines->setMapView(nullptr);
}

TEST_F(AnimationKindsTest, PresetsWithoutAnAnimationAnswerFalse) {
  for (int32_t type : {0, 2, 3, 4, 5, 8, 11, 13, 14, 16, -1}) {
    EXPECT_FALSE(m_point->Animations().startPresetAnimation(type, 0)) << type;
  }
  EXPECT_FALSE(m_point->getAnimation());
}

TEST_F(AnimationKindsTest, PopScalesUpThenDownAfterItsDelay) {
  EventLog events;
  ASSERT_TRUE(m_point->getImpl()->Animations().startPresetAnimation(kPresetPop, 300, &events));
  OverlayAnimationWrap pop = m_point->getAnimation();
  ASSERT_TRUE(pop);
  ASSERT_TRUE(pop->getNext());
  struct Step {
    int64_t at;
    double scale;
  };
  // Up from 0 to 1 over 100 ms; down from 1 to 0 from 300 ms on.
  const Step steps[] = {{0, 0.16}, {84, 1.0}, {200, 1.0}, {300, 1.0 - 0.16}, {384, 0.0}};
  for (const Step& s : steps) {
    g_kindsNow = 10000 + s.at;
    m_point->impl()->recalculate(&m_view, false);
    EXPECT_NEAR(s.scale, uniformScale(), 1e-6) << s.at;
  }
  g_kindsNow = 10500;
  m_point->impl()->recalculate(&m_view, false);
  EXPECT_FALSE(m_point->getAnimation()) << "the ended chain is dropped";
  EXPECT_EQ(1, events.count(kAnimationEventEnded)) << "the listener is on the first";
}

TEST_F(AnimationKindsTest, DropInFallsFromTheSkyLineAtTheItemsScreenX) {
  m_view.flat.sky = 40.0f;
  const Coord3D<double> home{m_view.flat.cx + 30.0, m_view.flat.cy + 100.0, 0.0};
  m_point->impl()->setPosition(home, kOverlayCoordWorld20, false);
  ASSERT_TRUE(m_point->Animations().startPresetAnimation(kPresetDropIn, 0));
  struct Step {
    int64_t at;
    double y;  // screen y
  };
  // Screen y 0 is raised to the sky line (40); the item sits at 256 + 100.
  const Step steps[] = {{0, -1.0}, {284, 356.0}};
  Coord3D<double> p;
  for (const Step& s : steps) {
    g_kindsNow = 10000 + s.at;
    m_point->impl()->recalculate(&m_view, false);
    m_point->impl()->getPosition(p, kOverlayCoordWorld20);
    EXPECT_NEAR(home.x, p.x, 1e-6) << "the x stays the item's own";
    if (s.y >= 0.0) {
      EXPECT_NEAR(s.y + m_view.flat.cy - 256.0, p.y, 1e-6) << s.at;
    }
  }
  // The first step is one frame into the fall from the sky line.
  g_kindsNow = 20000;
  m_point->impl()->setPosition(home, kOverlayCoordWorld20, false);
  MapAnimationWrap drop = m_factory.createDropIn(kAnimationScreenAuto, 0.0);
  drop.animation->doAnimation(0, m_point.Get());
  m_point->impl()->getPosition(p, kOverlayCoordWorld20);
  ::Animation::Interpolator* curve = CreateInterpolator(AnimationFactory::Curve(kAnimationCurveDefault));
  const double e = curve->getInterpolation(16.0f / 300.0f);
  DestroyInterpolator(curve);
  const double fromY = 40.0 + m_view.flat.cy - 256.0;
  EXPECT_NEAR(fromY + (home.y - fromY) * e, p.y, 1e-6);
}

TEST_F(AnimationKindsTest, JumpHopsAndLandsOnItsPosition) {
  const Coord3D<double> home{m_view.flat.cx + 5.0, m_view.flat.cy + 50.0, 0.0};
  m_point->impl()->setPosition(home, kOverlayCoordWorld20, false);
  ASSERT_TRUE(m_point->Animations().startPresetAnimation(kPresetJump, 0));
  Coord3D<double> p;
  double lowest = home.y;
  for (int64_t at = 0; at <= 700; at += 16) {
    g_kindsNow = 10000 + at;
    m_point->impl()->recalculate(&m_view, false);
    m_point->impl()->getPosition(p, kOverlayCoordWorld20);
    lowest = std::min(lowest, p.y);
    EXPECT_NEAR(home.x, p.x, 1e-6) << at;
  }
  EXPECT_NEAR(home.y - 6.0, lowest, 0.5) << "it rose by about 6 pixels";
  EXPECT_NEAR(home.y, p.y, 1e-9) << "and landed where it was";
  double x, y, z;
  m_point->impl()->getScale(x, y, z);
  EXPECT_NEAR(1.0, x, 1e-9);
  EXPECT_NEAR(1.0, y, 1e-6);
  EXPECT_FALSE(m_point->getAnimation());
}

TEST_F(AnimationKindsTest, PathMoveWalksTheSegmentsAndTurnsToTheirHeading) {
  const double x0 = m_view.flat.cx, y0 = m_view.flat.cy;
  // Two segments of 100: north-east then east.
  const Coord3D<double> points[] = {{x0, y0, 1.0}, {x0, y0 + 100.0, 2.0}, {x0 + 100.0, y0 + 100.0, 3.0}};
  EXPECT_FALSE(m_point->getImpl()->Animations().startPathAnimation(points, 1, true, true, true, nullptr, 0.0f, 1000.0));
  EXPECT_FALSE(
      m_point->getImpl()->Animations().startPathAnimation(nullptr, 3, true, true, true, nullptr, 0.0f, 1000.0));
  ASSERT_TRUE(m_point->getImpl()->Animations().startPathAnimation(points, 3, true, false, true, nullptr, 0.0f, 1000.0));
  auto* move = static_cast<AnimationOverlayPathMove*>(m_point->getAnimation().Get());
  struct Step {
    int64_t at;
    double x, y, heading;
    int32_t lastIndex;
  };
  const double north = (kAnimationPi - static_cast<float>(atan2(0.0, 100.0))) * kAnimationRadToDeg;
  const double east = (kAnimationPi - static_cast<float>(atan2(100.0, 0.0))) * kAnimationRadToDeg;
  const Step steps[] = {
      {234, x0, y0 + 50.0, north, 0},          // t = 0.25: half way up the first
      {734, x0 + 50.0, y0 + 100.0, east, 1},   // t = 0.75: on the second
      {984, x0 + 100.0, y0 + 100.0, east, 1},  // t = 1: the last point
  };
  for (const Step& s : steps) {
    g_kindsNow = 10000 + s.at;
    if (s.at == 234) {
      g_kindsNow = 10000;
      move->doAnimation(0, m_point.Get());  // the first step
      g_kindsNow = 10000 + s.at;
    }
    move->doAnimation(0, m_point.Get());
    Coord3D<double> p;
    m_point->impl()->getPosition(p, kOverlayCoordWorld20);
    EXPECT_NEAR(s.x, p.x, 1e-6) << s.at;
    EXPECT_NEAR(s.y, p.y, 1e-6) << s.at;
    EXPECT_NEAR(s.heading, m_point->getRotateAngle(), 1e-4) << s.at;
    EXPECT_EQ(s.lastIndex, move->getLastIndex()) << s.at;
  }
  EXPECT_EQ(kPathMoveModeValue, m_point->impl()->points().getPointsMode()) << "the mode is not kept";

  // Two identical points keep the item's angle; without heading the start
  // angle is set once.
  m_point->setAnimationForce(OverlayAnimationWrap());
  const Coord3D<double> same[] = {{x0, y0, 0.0}, {x0, y0, 0.0}};
  ASSERT_TRUE(m_point->getImpl()->Animations().startPathAnimation(same, 2, false, true, true, nullptr, 33.0f, 100.0));
  EXPECT_DOUBLE_EQ(33.0, m_point->getRotateAngle());
  EXPECT_DOUBLE_EQ(33.0, AnimationOverlayPathMove::HeadingOf(same[0], same[1], 33.0));
}

TEST_F(AnimationKindsTest, ViewRecordPresetsGoToTheViewAndTheFadeInStartsTransparent) {
  struct Case {
    int32_t type;
    double alphaAfter;
  };
  for (const Case& c : {Case{kPresetFadeIn, 0.0}, Case{kPresetScaleUp, 1.0}, Case{kPresetScaleDown, 1.0}}) {
    m_point->setAlpha(1.0);
    EXPECT_TRUE(m_point->Animations().startPresetAnimation(c.type, 0)) << c.type;
    EXPECT_DOUBLE_EQ(c.alphaAfter, m_point->getAlpha()) << c.type;
    EXPECT_FALSE(m_point->getAnimation()) << "a view record is not the item's animation";
  }
  // Without a view there is no record to add.
  auto orphan = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  EXPECT_FALSE(orphan->Animations().startPresetAnimation(kPresetScaleUp, 0));
}

// Hears the view's animation notices.
class NoticeLog : public IMapAnimationOperatorObserver {
 public:
  void onAnimationOperatorNotice(const MapAnimationOperatorNotice& notice) override {
    notices.push_back({notice.getAnimationId(), notice.getStatus(), notice.getTrace()});
  }
  struct Entry {
    uint32_t id;
    int32_t status;
    int32_t trace;
    bool operator==(const Entry& o) const { return id == o.id && status == o.status && trace == o.trace; }
  };
  std::vector<Entry> notices;
};

// Typed starts are the item's own animations (a view record names no item
// to act on): the value moves on the item under the test clock, and the end
// reaches the view's animation observers under the returned id with the
// source kind as trace; an animation the item drops for a newer one is
// reported removed, once.
TEST_F(AnimationKindsTest, TypedStartsAnimateTheItemAndReportTheirEndsUnderTheirIds) {
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations = GetMapAnimationsOperator(&m_view);
  ASSERT_TRUE(animations);
  NoticeLog log;
  animations->addObserver(&log);
  struct Case {
    int32_t type;
    double start, half, end;  // the item's alpha or scale
    bool alpha;
  };
  const Case cases[] = {
      {kPresetFadeIn, 0.0, 0.5, 1.0, true},
      {kPresetScaleUp, kPresetScaleUpFrom, (kPresetScaleUpFrom + 1.0) / 2, 1.0, false},
      {kPresetScaleDown, 1.0, 0.5, 0.0, false},
  };
  const auto value = [this](bool alpha) { return alpha ? m_point->getAlpha() : uniformScale(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    m_point->setAnimationForce(OverlayAnimationWrap());
    m_point->setAlpha(1.0);
    m_point->impl()->setScale(1.0, 1.0, 1.0);
    log.notices.clear();
    std::vector<uint32_t> ids;
    ASSERT_TRUE(m_point->Animations().startTypedAnimation(c.type, 700, 50, 11, &ids));
    ASSERT_EQ(1u, ids.size());
    OverlayAnimationWrap running = m_point->getAnimation();
    ASSERT_TRUE(running) << "the item runs it";
    if (c.alpha) EXPECT_DOUBLE_EQ(0.0, m_point->getAlpha()) << "a fade-in starts transparent";
    stepAt(running.Get(), 0);   // the delay starts
    stepAt(running.Get(), 50);  // the first running step (one frame in)
    EXPECT_NEAR(c.start, value(c.alpha), 0.05);
    stepAt(running.Get(), 50 + 350 - 16);
    EXPECT_NEAR(c.half, value(c.alpha), 1e-3);
    EXPECT_TRUE(log.notices.empty()) << "no end before the end";
    stepAt(running.Get(), 50 + 700);
    EXPECT_NEAR(c.end, value(c.alpha), 1e-6);
    EXPECT_EQ((std::vector<NoticeLog::Entry>{{ids[0], 3, 11}}), log.notices) << "finished, once";
    m_point->setAnimationForce(OverlayAnimationWrap());
    EXPECT_EQ(1u, log.notices.size()) << "dropping it after its end reports nothing more";
  }

  // A newer animation replaces a running one, which is reported removed.
  log.notices.clear();
  std::vector<uint32_t> ids;
  ASSERT_TRUE(m_point->Animations().startTypedAnimation(kPresetFadeIn, 700, 0, 11, &ids));
  ASSERT_TRUE(m_point->Animations().startTypedAnimation(kPresetScaleUp, 700, 0, 11, &ids));
  ASSERT_EQ(2u, ids.size());
  EXPECT_NE(ids[0], ids[1]);
  m_point->setAnimationForce(OverlayAnimationWrap());
  EXPECT_EQ((std::vector<NoticeLog::Entry>{{ids[0], 5, 11}, {ids[1], 5, 11}}), log.notices);

  // Animator presets and other types start nothing; neither does a start
  // without an id list or without a view.
  for (int32_t type : {0, kPresetDropIn, kPresetJump, kPresetPop, 4, 19, -1}) {
    EXPECT_FALSE(m_point->Animations().startTypedAnimation(type, 700, 0, 11, &ids)) << type;
  }
  EXPECT_FALSE(m_point->Animations().startTypedAnimation(kPresetScaleUp, 700, 0, 11, nullptr));
  auto orphan = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  EXPECT_FALSE(orphan->Animations().startTypedAnimation(kPresetScaleUp, 700, 0, 11, &ids));
  EXPECT_EQ(2u, ids.size());
  EXPECT_FALSE(m_point->getAnimation());
  animations->removeObserver(&log);
}

TEST_F(AnimationKindsTest, SectorGrowWritesTheCurveMeetSectorOnly) {
  auto sector = vitrel::MakeSmart<MapCurveMeetSectorOverlayItemProxy>(0, true);
  sector->impl()->setOwner(m_overlay->getImpl());
  sector->impl()->setRadius(40.0);
  const double start = sector->impl()->getRadius();
  MapAnimationWrap grow = m_factory.createSectorGrow(kSectorGrowRadius, 100, kAnimationCurveLinear,
                                                     static_cast<float>(kAnimationFromCurrent), 100.0f);
  ASSERT_EQ(kAnimationKindSectorGrown, grow.animation->getKind());
  stepAt(grow.animation.Get(), 0, sector.Get());
  stepAt(grow.animation.Get(), 34, sector.Get());  // t = 0.5
  EXPECT_NEAR(start + (100.0 - start) * 0.5, sector->impl()->getRadius(), 1e-4) << "from its current radius";
  // Another item type is logged and left alone.
  maptest::MapLogCapture log;
  MapAnimationWrap other = m_factory.createSectorGrow(kSectorGrowRadius, 100, kAnimationCurveLinear, 0.0f, 1.0f);
  m_point->impl()->setScale(3.0, 3.0, 3.0);
  stepAt(other.animation.Get(), 0);
  EXPECT_TRUE(log.Contains("no support itemType with AnimationSectorGrown."));
  EXPECT_DOUBLE_EQ(3.0, uniformScale());
  sector->impl()->setOwner(nullptr);
}

TEST_F(AnimationKindsTest, EffectPlayRunsAParticleItemWhileItRuns) {
  MapOverlayWrap particles = CreateOverlayByType(kMapOverlayTypeParticle, true);
  ASSERT_TRUE(particles);
  auto particle = vitrel::MakeSmart<MapParticleOverlayItemProxy>(0, true);
  particle->impl()->setOwner(particles->getImpl());
  MapAnimationWrap effect;
  effect.animation = vitrel::MakeSmart<AnimationOverlayEffectPlay>(100);
  auto* play = static_cast<AnimationOverlayEffectPlay*>(effect.animation.Get());
  stepAt(play, 0, particle.Get());
  EXPECT_TRUE(particle->impl()->isRunning());
  EXPECT_TRUE(play->isTriggered());
  stepAt(play, 50, particle.Get());
  EXPECT_TRUE(particle->impl()->isRunning());
  stepAt(play, 200, particle.Get());  // the ending step
  EXPECT_FALSE(particle->impl()->isRunning());
  EXPECT_FALSE(play->isTriggered());
  particle->impl()->setOwner(nullptr);
}

TEST(AnimationPathTest, LongSkeletonPathsHaveTheirHeadingSmoothed) {
  // 120 points eastwards with a zig-zag of 4 units on every other point.
  std::vector<Coord3D<double>> points;
  for (int i = 0; i < 120; ++i) points.push_back({100000.0 + 10.0 * i, 200000.0 + (i % 2) * 4.0, 0.0});
  AnimationPath path;
  ASSERT_TRUE(path.build(points.data(), static_cast<int32_t>(points.size()), true));
  path.duration = 1000;
  AnimationOverlayPathMove move(AnimationFactory::Curve(kAnimationCurveLinear), path);
  const double raw = AnimationOverlayPathMove::HeadingOf(points[59], points[60], 0.0);
  const double smooth = move.smoothedHeading(60, false, raw);
  const double east = AnimationOverlayPathMove::HeadingOf(points[0], points[119], 0.0);
  EXPECT_GT(fabs(raw - east), 10.0) << "a raw zig-zag segment points well off east";
  EXPECT_LT(fabs(smooth - east), fabs(raw - east) / 4) << "the smoothed heading follows the path";
  // Ends run past with copies of the end points; the end takes the last
  // 2w + 1 points.
  EXPECT_LT(fabs(move.smoothedHeading(1, false, raw) - east), 45.0);
  EXPECT_LT(fabs(move.smoothedHeading(119, true, raw) - east), 45.0);
  // Fewer than 2 points build no path.
  EXPECT_FALSE(path.build(points.data(), 1, true));
}

}  // namespace
}  // namespace veld
