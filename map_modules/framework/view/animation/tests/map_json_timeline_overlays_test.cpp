#include "map_modules/framework/view/animation/map_json_timeline_overlays.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/animation/map_json_create_animations.h"
#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/arrow/map_twist_arrow_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/overlay_animation_constants.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/polyline_constants.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/map_particle_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"

namespace veld {
namespace {

int64_t g_now = 0;
int64_t TestNow() { return g_now; }

using Events = std::vector<std::pair<std::string, int32_t>>;

class RecordingListener : public MapAnimationsListener {
 public:
  void onMapAnimationsState(const std::string& name, int32_t state, void* /*userData*/) override {
    events.emplace_back(name, state);
  }
  Events events;
};

// A controller without a view that runs its calls on the test's thread
// over the overlays and animations of a view with facets.
class OverlaysController : public CMapJSONCreateAnimations {
 public:
  explicit OverlaysController(IMapView* view) : CMapJSONCreateAnimations(nullptr) {
    setLogicThreadId(MapAnimationsThreadId());
    setAnimations(GetMapAnimationsOperator(view));
    setOverlays(std::make_unique<MapJsonTimelineOverlays>(GetMapOverlaysOperator(view)));
    setPosture(view->getPosture());
  }
};

// Steps the animation chain an item holds by one 16 ms frame.
void StepItem(const MapOverlayItemWrap& item) {
  g_now += 16;
  const OverlayAnimationWrap head = item->getAnimation();
  if (head) head->doAnimation(0, item.Get());
}

TEST(MapJsonTimelineOverlaysTest, OverlaysAreFoundByGuidAndShownForTheirEntries) {
  vitrel::SmartPtr<overlay_test::CountingMapView> view = vitrel::MakeSmart<overlay_test::CountingMapView>(9);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap point = facet->createOverlay(kTimelineOverlayPoint, true);
  ASSERT_TRUE(point);
  point->setGuid(41);
  point->setVisible(false);
  facet->addOverlay(point);

  MapJsonTimelineOverlays overlays(facet);
  int32_t type = -1;
  ASSERT_TRUE(overlays.overlayType(41, &type));
  EXPECT_EQ(kTimelineOverlayPoint, type);
  EXPECT_FALSE(overlays.overlayType(42, &type));
  EXPECT_FALSE(overlays.hasItem(41, 1));
  EXPECT_FALSE(overlays.hasItem(42, 1));

  OverlayOptions entry;
  entry.overlayGuid = 41;
  entry.itemGuid = 1;
  entry.animationType = 4;
  overlays.setEntryVisible(entry, true);
  EXPECT_TRUE(point->isVisible());
  // Hiding an entry hides its item only, not the overlay's other items.
  overlays.setEntryVisible(entry, false);
  EXPECT_TRUE(point->isVisible());
  std::vector<uint32_t> ids;
  std::vector<vitrel::SmartPtr<AnimationBase>> animators;
  EXPECT_FALSE(overlays.startEntryAnimation(entry, kTimelineSourceKind, nullptr, &ids, &animators));
  EXPECT_TRUE(ids.empty());

  // Without a facet nothing is found.
  MapJsonTimelineOverlays none(nullptr);
  EXPECT_FALSE(none.overlayType(41, &type));
  overlays.setEntryVisible(entry, true);
}

TEST(MapJsonTimelineOverlaysTest, PointItemsStartTypedAnimationsAndComeBackAsTheyWere) {
  vitrel::SmartPtr<overlay_test::CountingMapView> view = vitrel::MakeSmart<overlay_test::CountingMapView>(9);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap point = facet->createOverlay(kTimelineOverlayPoint, true);
  ASSERT_TRUE(point);
  point->setGuid(41);
  facet->addOverlay(point);
  auto item = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  ASSERT_TRUE(point->addItemInner(item));
  item->impl()->setPosition({1000.0, 2000.0, 0.0}, kOverlayCoordWorld20, false);
  item->impl()->setScale(1.5, 1.5, 1.5);

  MapJsonTimelineOverlays overlays(facet);
  OverlayOptions entry;
  entry.overlayGuid = 41;
  entry.itemGuid = static_cast<uint32_t>(item->getGuid());
  entry.duration = 400.0f;
  ASSERT_TRUE(overlays.hasItem(41, entry.itemGuid));

  std::vector<uint32_t> ids;
  std::vector<vitrel::SmartPtr<AnimationBase>> animators;
  entry.animationType = kPresetScaleUp;
  EXPECT_TRUE(overlays.startEntryAnimation(entry, kTimelineSourceKind, nullptr, &ids, &animators));
  EXPECT_EQ(1u, ids.size());
  // A type the item has no animation of, and no chain to play instead.
  item->setAnimationForce(OverlayAnimationWrap());
  entry.animationType = 4;
  EXPECT_FALSE(overlays.startEntryAnimation(entry, kTimelineSourceKind, nullptr, &ids, &animators));
  EXPECT_TRUE(animators.empty());
  EXPECT_EQ(1u, ids.size());

  TimelineItemState state;
  ASSERT_TRUE(overlays.itemState(entry, &state));
  EXPECT_FLOAT_EQ(1.5f, state.scale);
  EXPECT_EQ(2000, state.position[1]);
  // The step moves, shrinks and hides the item; the saved state brings it
  // back.
  item->impl()->setPosition({5.0, 6.0, 0.0}, kOverlayCoordWorld20, false);
  overlays.setItemScale(entry, 0.0f);
  overlays.setEntryVisible(entry, false);
  EXPECT_FALSE(overlays.isItemVisible(entry));
  overlays.restoreItemState(entry, state);
  EXPECT_TRUE(overlays.isItemVisible(entry));
  double sx = 0, sy = 0, sz = 0;
  item->impl()->getScale(sx, sy, sz);
  EXPECT_DOUBLE_EQ(1.5, sx);
  Coord3D<double> at;
  item->impl()->getPosition(at, kOverlayCoordWorld20, false);
  EXPECT_DOUBLE_EQ(1000.0, at.x);
  EXPECT_DOUBLE_EQ(2000.0, at.y);

  overlays.hideOverlay(41);
  EXPECT_FALSE(point->isVisible());
  // An entry without item has no state.
  OverlayOptions missing = entry;
  missing.itemGuid = entry.itemGuid + 100;
  EXPECT_FALSE(overlays.itemState(missing, &state));
  EXPECT_FALSE(overlays.isItemVisible(missing));
  item->impl()->setOwner(nullptr);
}

// Type 11 moves the item along the first line of the entry's reference
// overlay; without a usable line it starts nothing.
TEST(MapJsonTimelineOverlaysTest, PathMovesFollowTheFirstLineOfTheReferenceOverlay) {
  vitrel::SmartPtr<overlay_test::CountingMapView> view = vitrel::MakeSmart<overlay_test::CountingMapView>(9);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap point = facet->createOverlay(kTimelineOverlayPoint, true);
  ASSERT_TRUE(point);
  point->setGuid(41);
  facet->addOverlay(point);
  auto item = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  ASSERT_TRUE(point->addItemInner(item));
  // Two line overlays: one with a line of three points, one with a single
  // point.
  std::vector<MapOverlayItemWrap> lineItems;
  const Coord3D<double> three[] = {{1000.0, 1000.0, 0.0}, {2000.0, 1000.0, 0.0}, {2000.0, 3000.0, 0.0}};
  for (int64_t guid : {51, 52}) {
    MapOverlayWrap line = facet->createOverlay(kTimelineOverlayPolyline, true);
    ASSERT_TRUE(line);
    line->setGuid(guid);
    facet->addOverlay(line);
    auto polyline = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolylineOverlayItem>>(0, true);
    ASSERT_TRUE(line->addItemInner(polyline));
    polyline->impl()->setPoints(three, guid == 51 ? 3 : 1, kOverlayCoordWorld20);
    lineItems.push_back(polyline);
  }

  MapJsonTimelineOverlays overlays(facet);
  struct Case {
    int64_t reference;
    bool starts;
  };
  const Case cases[] = {{0, false}, {41, false}, {52, false}, {99, false}, {51, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    item->setAnimationForce(OverlayAnimationWrap());
    item->setItemVisible(false);
    OverlayOptions entry;
    entry.overlayGuid = 41;
    entry.itemGuid = static_cast<uint32_t>(item->getGuid());
    entry.animationType = kTimelineAnimationPathMove;
    entry.referenceOverlayGuid = c.reference;
    entry.duration = 600.0f;
    std::vector<uint32_t> ids;
    std::vector<vitrel::SmartPtr<AnimationBase>> animators;
    EXPECT_EQ(c.starts, overlays.startEntryAnimation(entry, kTimelineSourceKind, nullptr, &ids, &animators));
    EXPECT_EQ(c.starts ? 1u : 0u, ids.size());
    EXPECT_EQ(c.starts, static_cast<bool>(item->getAnimation())) << "the item runs the move";
    // With a reference (usable or not) the item is shown.
    EXPECT_EQ(c.reference != 0, item->isItemVisible());
  }
  item->setAnimationForce(OverlayAnimationWrap());
  item->impl()->setOwner(nullptr);
  for (MapOverlayItemWrap& line : lineItems) line->getImpl()->setOwner(nullptr);
}

// A document's steps played on real items: a point item without an
// animation of the entry's type plays the chain it holds (the entry's delay
// added); a twisted arrow fades in (16) and draws itself (17) with
// animators of its own; each step ends with the end of its animators.
// Stopping resets the particle item's emission and takes the animators off
// their items.
TEST(MapJsonTimelineOverlaysTest, DocumentStepsEndWithTheItemAnimatorsTheyStarted) {
  SetAnimationClock(&TestNow);
  g_now = 10000;
  vitrel::SmartPtr<overlay_test::CountingMapView> view = vitrel::MakeSmart<overlay_test::CountingMapView>(9);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap point = facet->createOverlay(kTimelineOverlayPoint, true);
  MapOverlayWrap arrows = facet->createOverlay(kMapOverlayTypeArrow, true);
  MapOverlayWrap particles = facet->createOverlay(kTimelineOverlayParticle, true);
  ASSERT_TRUE(point && arrows && particles);
  point->setGuid(41);
  arrows->setGuid(61);
  particles->setGuid(71);
  for (const MapOverlayWrap& overlay : {point, arrows, particles}) facet->addOverlay(overlay);
  auto marker = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  auto arrow = vitrel::MakeSmart<MapTwistArrowOverlayItemProxy>(0, true);
  auto sparks = vitrel::MakeSmart<MapParticleOverlayItemProxy>(0, true);
  ASSERT_TRUE(point->addItemInner(marker));
  ASSERT_TRUE(arrows->addItemInner(arrow));
  ASSERT_TRUE(particles->addItemInner(sparks));
  // The marker's own chain: a fade of 200 ms.
  AnimationParam param;
  AnimationParam::Init(param, 200, AnimationFactory::Curve(kAnimationCurveLinear), 1.0);
  OverlayAnimationWrap fade = vitrel::MakeSmart<AnimationOverlayAlpha>(param, 0.0);
  marker->setAnimationForce(fade);

  char document[1024];
  snprintf(document, sizeof document,
           R"({"animations":[{"name":"chain","overlays":[)"
           R"({"overlayGuid":41,"itemGuid":%d,"animationType":4,"delay":100}]},)"
           R"({"name":"arrow","overlays":[{"overlayGuid":61,"itemGuid":%d,"animationType":16,"duration":300},)"
           R"({"overlayGuid":61,"itemGuid":%d,"animationType":17,"duration":300,"value":{"from":0.25,"to":1}}]},)"
           R"({"name":"sparks","overlays":[{"overlayGuid":71,"itemGuid":%d,"animationType":0}]}]})",
           marker->getGuid(), arrow->getGuid(), arrow->getGuid(), sparks->getGuid());
  OverlaysController controller(view.Get());
  RecordingListener listener;
  ASSERT_TRUE(controller.AddMapAnimations(document, static_cast<uint32_t>(strlen(document)), &listener));
  EXPECT_EQ((Events{{"animations", 0}, {"chain", 0}}), listener.events);
  EXPECT_EQ(300, fade->getDelay() + fade->getDuration()) << "the entry's delay is added to the chain";

  // 100 ms of delay and 200 of fade: the step ends within 20 frames.
  for (int frame = 0; frame < 40 && listener.events.size() < 3; ++frame) StepItem(marker);
  ASSERT_EQ((Events{{"animations", 0}, {"chain", 0}, {"chain", 1}, {"arrow", 0}}), listener.events);
  EXPECT_DOUBLE_EQ(1.0, marker->getAlpha());

  // The arrow holds the fade, then the drawing behind it.
  OverlayAnimationWrap head = arrow->getAnimation();
  ASSERT_TRUE(head);
  EXPECT_EQ(kAnimationKindAlpha, head->getKind());
  ASSERT_TRUE(head->getNext());
  EXPECT_EQ(kAnimationKindArrowProgress, head->getNext()->getKind());
  EXPECT_EQ(2u, controller.timeline(1)->runningAnimatorCount());
  for (int frame = 0; frame < 40 && listener.events.size() < 7; ++frame) StepItem(arrow);
  EXPECT_EQ((Events{{"animations", 0},
                    {"chain", 0},
                    {"chain", 1},
                    {"arrow", 0},
                    {"arrow", 1},
                    {"sparks", 0},
                    {"sparks", 1},
                    {"animations", 1}}),
            listener.events);
  EXPECT_DOUBLE_EQ(1.0, arrow->getAlpha());

  // Stopping hides every step: the particle effect starts over when shown.
  auto* effect = sparks->impl()->particleComponent();
  ASSERT_NE(nullptr, effect);
  EXPECT_FALSE(effect->isRestartPending());
  EXPECT_TRUE(controller.Stop());
  EXPECT_TRUE(effect->isRestartPending());
  EXPECT_FALSE(arrow->getAnimation()) << "a reset takes the animators off their items";
  EXPECT_EQ(nullptr, head->getListener());

  SetAnimationClock(nullptr);
  for (const MapOverlayItemWrap& item : std::vector<MapOverlayItemWrap>{marker, arrow, sparks}) {
    item->getImpl()->setOwner(nullptr);
  }
}

// A view whose logic thread is the test's: the ends that items and lines
// report through the animations facet reach its observers at once.
class LogicThreadView : public overlay_test::CountingMapView {
 public:
  explicit LogicThreadView(int32_t engineId) : CountingMapView(engineId) {}
  bool isOnLogicThread() const override { return true; }
};

// A view with a hidden line overlay (guid 51) whose one line runs 3000
// world units: 1000 east, then 2000 south.
struct LineFixture {
  LineFixture() {
    view = vitrel::MakeSmart<LogicThreadView>(9);
    view->createFacets();
    facet = GetMapOverlaysOperator(view.Get());
    line = facet->createOverlay(kTimelineOverlayPolyline, true);
    line->setGuid(51);
    facet->addOverlay(line);
    polyline = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolylineOverlayItem>>(0, true);
    line->addItemInner(polyline);
    const Coord3D<double> points[] = {{1000.0, 1000.0, 0.0}, {2000.0, 1000.0, 0.0}, {2000.0, 3000.0, 0.0}};
    polyline->impl()->setPoints(points, 3, kOverlayCoordWorld20);
    line->setVisible(false);
    polyline->setItemVisible(false);
  }
  ~LineFixture() { polyline->getImpl()->setOwner(nullptr); }
  MapPolylineOverlay* lines() const { return static_cast<MapPolylineOverlay*>(line->getImpl()); }
  // One layout check of the line overlay `ms` later: it steps the drawing.
  void Frame(int64_t ms) {
    g_now += ms;
    lines()->checkLayout(nullptr);
  }
  double Shown() const { return polyline->impl()->Points().shownLength(); }

  vitrel::SmartPtr<LogicThreadView> view;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet;
  MapOverlayWrap line;
  vitrel::SmartPtr<MapOverlayItemProxyOf<MapPolylineOverlayItem>> polyline;
};

// Line entries on a line overlay: the line is drawn over the entry's
// duration and the step waits for the drawing; type 2 also rides the
// camera along the line (queued on the animations facet) and waits for the
// ride too, whichever ends last. Both show the hidden line.
TEST(MapJsonTimelineOverlaysTest, LineStepsDrawTheFirstLineAndRideTheCameraAlongIt) {
  SetAnimationClock(&TestNow);
  g_now = 10000;
  LineFixture f;
  char document[512];
  snprintf(document, sizeof document,
           R"({"animations":[{"name":"ride","overlays":[{"overlayGuid":51,"itemGuid":%d,"animationType":2,)"
           R"("duration":800}]},{"name":"draw","overlays":[{"overlayGuid":51,"itemGuid":%d,"animationType":1,)"
           R"("duration":800}]}]})",
           f.polyline->getGuid(), f.polyline->getGuid());
  OverlaysController controller(f.view.Get());
  RecordingListener listener;
  ASSERT_TRUE(controller.AddMapAnimations(document, static_cast<uint32_t>(strlen(document)), &listener));
  EXPECT_EQ((Events{{"animations", 0}, {"ride", 0}}), listener.events);
  EXPECT_TRUE(f.line->isVisible());
  EXPECT_TRUE(f.polyline->isItemVisible());
  CMapAnimationTimeline* ride = controller.timeline(0);
  ASSERT_NE(nullptr, ride);
  ASSERT_EQ(2u, ride->runningIds().size()) << "the drawing and the ride";
  ASSERT_EQ(1u, ride->entries()[0].animationIds.size());
  const uint32_t drawing = ride->entries()[0].animationIds[0];
  uint32_t cameraRide = 0;
  for (uint32_t id : ride->runningIds()) {
    if (id != drawing) cameraRide = id;
  }
  ASSERT_NE(0u, cameraRide);
  ASSERT_TRUE(f.lines()->getLineAnimation());
  EXPECT_EQ(kAnimationKindLineDraw, f.lines()->getLineAnimation()->getKind());
  EXPECT_DOUBLE_EQ(0.0, f.Shown()) << "nothing of the line shows before the first step";

  f.Frame(0);
  f.Frame(400);
  EXPECT_NEAR(1500.0, f.Shown(), 80.0) << "half the line halfway through";
  // The ride ends first: the step still waits for the drawing.
  ride->onMapAnimationEvent(3, cameraRide, kTimelineSourceKind);
  EXPECT_EQ(2u, listener.events.size());
  for (int frame = 0; frame < 60 && listener.events.size() < 4; ++frame) f.Frame(16);
  EXPECT_EQ((Events{{"animations", 0}, {"ride", 0}, {"ride", 1}, {"draw", 0}}), listener.events);

  // The second step draws the line again from nothing; its end ends the
  // group.
  CMapAnimationTimeline* draw = controller.timeline(1);
  ASSERT_EQ(1u, draw->runningIds().size()) << "type 1 draws without a ride";
  EXPECT_DOUBLE_EQ(0.0, f.Shown());
  for (int frame = 0; frame < 60 && listener.events.size() < 6; ++frame) f.Frame(16);
  EXPECT_EQ((Events{{"animations", 0}, {"ride", 0}, {"ride", 1}, {"draw", 0}, {"draw", 1}, {"animations", 1}}),
            listener.events);
  EXPECT_DOUBLE_EQ(kPolylineShowWhole, f.Shown()) << "the line stays whole";
  EXPECT_FALSE(f.lines()->getLineAnimation());
  SetAnimationClock(nullptr);
}

// Pause holds what the step started where it stands while the clock runs
// on: the line drawing, the item's animator chain, and the camera ride the
// facet has not begun yet; resume goes on from there and the step ends as
// late as the pause lasted. A stop during a pause takes the line's drawing
// away (the line shows whole) and clears the pause.
TEST(MapJsonTimelineOverlaysTest, PauseHoldsTheStepAndResumeGoesOnFromThere) {
  SetAnimationClock(&TestNow);
  g_now = 10000;
  LineFixture f;
  MapOverlayWrap point = f.facet->createOverlay(kTimelineOverlayPoint, true);
  point->setGuid(41);
  f.facet->addOverlay(point);
  auto marker = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  ASSERT_TRUE(point->addItemInner(marker));
  char document[512];
  snprintf(document, sizeof document,
           R"({"animations":[{"name":"both","overlays":[{"overlayGuid":51,"itemGuid":%d,"animationType":2,)"
           R"("duration":800},{"overlayGuid":41,"itemGuid":%d,"animationType":6,"duration":800,)"
           R"("value":{"from":0,"to":1}}]}]})",
           f.polyline->getGuid(), marker->getGuid());
  OverlaysController controller(f.view.Get());
  RecordingListener listener;
  ASSERT_TRUE(controller.AddMapAnimations(document, static_cast<uint32_t>(strlen(document)), &listener));
  CMapAnimationTimeline* step = controller.timeline(0);
  ASSERT_NE(nullptr, step);
  ASSERT_EQ(2u, step->runningIds().size());
  const uint32_t drawing = step->entries()[0].animationIds[0];
  uint32_t cameraRide = 0;
  for (uint32_t id : step->runningIds()) {
    if (id != drawing) cameraRide = id;
  }
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations = GetMapAnimationsOperator(f.view.Get());
  ASSERT_TRUE(animations->isPending(cameraRide));
  const auto frame = [&](int64_t ms) {
    f.Frame(ms);
    const OverlayAnimationWrap head = marker->getAnimation();
    if (head) head->doAnimation(0, marker.Get());
  };
  frame(0);
  frame(200);
  const double shown = f.Shown();
  const double alpha = marker->getAlpha();
  EXPECT_NEAR(750.0, shown, 80.0);
  EXPECT_NEAR(0.25, alpha, 0.03);

  ASSERT_TRUE(controller.Pause(true));
  EXPECT_TRUE(step->isPaused());
  for (int i = 0; i < 10; ++i) frame(200);
  EXPECT_DOUBLE_EQ(shown, f.Shown()) << "the drawing holds";
  EXPECT_DOUBLE_EQ(alpha, marker->getAlpha()) << "the fade holds";
  // The ride waits in the facet while paused.
  CMapPostureImpl posture;
  EXPECT_FALSE(animations->processAnimationData(&posture));
  EXPECT_TRUE(animations->isPending(cameraRide));
  EXPECT_EQ(2u, listener.events.size()) << "a two-second pause ends nothing";
  // A second pause changes nothing.
  ASSERT_TRUE(controller.Pause(true));
  EXPECT_TRUE(step->isPaused());

  const int32_t frames = f.view->renderCount(kRenderReasonOverlayChanged);
  ASSERT_TRUE(controller.Pause(false));
  EXPECT_FALSE(step->isPaused());
  EXPECT_GE(f.view->renderCount(kRenderReasonOverlayChanged), frames + 2) << "the line and the marker ask for a frame";
  EXPECT_TRUE(animations->processAnimationData(&posture)) << "the ride goes on";
  EXPECT_FALSE(animations->isPending(cameraRide));
  frame(200);
  EXPECT_NEAR(1500.0, f.Shown(), 80.0) << "from where it stood";
  EXPECT_NEAR(0.5, marker->getAlpha(), 0.03);

  // A stop in a pause: the line shows whole, the next start plays afresh.
  ASSERT_TRUE(controller.Pause(true));
  ASSERT_TRUE(controller.Stop());
  EXPECT_FALSE(step->isPaused());
  EXPECT_FALSE(f.lines()->getLineAnimation());
  EXPECT_DOUBLE_EQ(kPolylineShowWhole, f.Shown());
  // Without a running step a pause does nothing.
  ASSERT_TRUE(controller.Pause(true));
  EXPECT_FALSE(step->isPaused());
  marker->getImpl()->setOwner(nullptr);
  SetAnimationClock(nullptr);
}

// The preparation of an item before its step plays: a skeleton item's
// three scale factors go back to 1, whatever the step then plays; items of
// other overlays keep theirs.
TEST(MapJsonTimelineOverlaysTest, SkeletonItemsArePreparedAtUnitScale) {
  vitrel::SmartPtr<overlay_test::CountingMapView> view = vitrel::MakeSmart<overlay_test::CountingMapView>(9);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap skeletons = facet->createOverlay(kTimelineOverlaySkeleton, true);
  ASSERT_TRUE(skeletons);
  skeletons->setGuid(81);
  facet->addOverlay(skeletons);
  auto skeleton = vitrel::MakeSmart<MapSkeletonOverlayItemProxy>(0, true);
  ASSERT_TRUE(skeletons->addItemInner(skeleton));
  skeleton->impl()->pose().setScale3D(3.0, 2.0, 0.5);

  MapOverlayWrap point = facet->createOverlay(kTimelineOverlayPoint, true);
  point->setGuid(41);
  facet->addOverlay(point);
  auto marker = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  ASSERT_TRUE(point->addItemInner(marker));
  marker->impl()->setScale(2.0, 2.0, 2.0);

  char document[512];
  snprintf(document, sizeof document,
           R"({"animations":[{"name":"prepare","overlays":[{"overlayGuid":81,"itemGuid":%d,"animationType":0},)"
           R"({"overlayGuid":41,"itemGuid":%d,"animationType":0}]}]})",
           skeleton->getGuid(), marker->getGuid());
  OverlaysController controller(view.Get());
  RecordingListener listener;
  ASSERT_TRUE(controller.AddMapAnimations(document, static_cast<uint32_t>(strlen(document)), &listener));
  EXPECT_EQ(4u, listener.events.size()) << "a step of type 0 entries ends at once";
  double x = 0, y = 0, z = 0;
  skeleton->impl()->pose().getScale3D(x, y, z);
  EXPECT_EQ(1.0, x);
  EXPECT_EQ(1.0, y);
  EXPECT_EQ(1.0, z);
  marker->impl()->getScale(x, y, z);
  EXPECT_EQ(2.0, x) << "a point item keeps its scale";
  skeleton->getImpl()->setOwner(nullptr);
  marker->getImpl()->setOwner(nullptr);
}

class CountingAnimatorListener : public IAnimationListener {
 public:
  void onAnimationEvent(const AnimationEvent* event) override { ends += event->code == kAnimationEventEnded ? 1 : 0; }
  int ends = 0;
};

// Which entries get an animator of the timeline's, and of what kind: fades
// and scales between "from" and "to" (scales on point overlays only), and
// the arrows' fade in and drawing; the rest plays the item's own animation
// by id, or nothing.
TEST(MapJsonTimelineOverlaysTest, ValueAndArrowEntriesGetAnimatorsOfTheirKind) {
  SetAnimationClock(&TestNow);
  g_now = 10000;
  vitrel::SmartPtr<overlay_test::CountingMapView> view = vitrel::MakeSmart<overlay_test::CountingMapView>(9);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap point = facet->createOverlay(kTimelineOverlayPoint, true);
  MapOverlayWrap arrows = facet->createOverlay(kMapOverlayTypeArrow, true);
  ASSERT_TRUE(point && arrows);
  point->setGuid(41);
  arrows->setGuid(61);
  facet->addOverlay(point);
  facet->addOverlay(arrows);
  auto marker = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  auto arrow = vitrel::MakeSmart<MapTwistArrowOverlayItemProxy>(0, true);
  ASSERT_TRUE(point->addItemInner(marker));
  ASSERT_TRUE(arrows->addItemInner(arrow));
  MapJsonTimelineOverlays overlays(facet);

  enum Made { kNothing, kById, kAlpha, kScale, kProgress };
  struct Case {
    bool onArrow;
    int32_t type;
    bool hasValue;
    Made made;
  };
  const Case cases[] = {{false, 6, true, kAlpha},     {false, 6, false, kById},    {false, 13, true, kScale},
                        {false, 13, false, kNothing}, {true, 13, true, kNothing},  {true, 16, false, kAlpha},
                        {true, 18, true, kProgress},  {true, 17, true, kProgress}, {false, 16, false, kNothing},
                        {false, 17, true, kNothing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.onArrow ? "arrow " : "marker ") << c.type << (c.hasValue ? " value" : ""));
    const MapOverlayItemWrap item = c.onArrow ? MapOverlayItemWrap(arrow) : MapOverlayItemWrap(marker);
    item->setAnimationForce(OverlayAnimationWrap());
    OverlayOptions entry;
    entry.overlayGuid = c.onArrow ? 61 : 41;
    entry.itemGuid = static_cast<uint32_t>(item->getGuid());
    entry.animationType = c.type;
    entry.duration = 200.0f;
    entry.hasValue = c.hasValue;
    entry.from = 0.5;
    entry.to = 2.0;
    CountingAnimatorListener listener;
    std::vector<uint32_t> ids;
    std::vector<vitrel::SmartPtr<AnimationBase>> animators;
    EXPECT_EQ(c.made != kNothing,
              overlays.startEntryAnimation(entry, kTimelineSourceKind, &listener, &ids, &animators));
    EXPECT_EQ(c.made == kById ? 1u : 0u, ids.size());
    const bool animator = c.made == kAlpha || c.made == kScale || c.made == kProgress;
    ASSERT_EQ(animator ? 1u : 0u, animators.size());
    if (!animator) continue;
    EXPECT_EQ(animators[0].Get(), static_cast<AnimationBase*>(item->getAnimation().Get()));
    EXPECT_EQ(&listener, animators[0]->getListener());
    switch (c.made) {
      case kAlpha:
        EXPECT_EQ(kAnimationKindAlpha, animators[0]->getKind());
        break;
      case kScale:
        EXPECT_NE(nullptr, dynamic_cast<AnimationOverlayZoomScale*>(animators[0].Get()));
        break;
      default:
        EXPECT_EQ(kAnimationKindArrowProgress, animators[0]->getKind());
        break;
    }
    if (c.type == 6) EXPECT_DOUBLE_EQ(0.5, item->getAlpha()) << "the fade's start shows during its delay";
    for (int frame = 0; frame < 40 && listener.ends == 0; ++frame) StepItem(item);
    EXPECT_EQ(1, listener.ends);
    if (c.type == 13) {
      double sx = 0, sy = 0, sz = 0;
      marker->impl()->getScale(sx, sy, sz);
      EXPECT_DOUBLE_EQ(2.0, sx) << "the scale ends at \"to\"";
    }
  }
  SetAnimationClock(nullptr);
  marker->setAnimationForce(OverlayAnimationWrap());
  arrow->setAnimationForce(OverlayAnimationWrap());
  marker->getImpl()->setOwner(nullptr);
  arrow->getImpl()->setOwner(nullptr);
}

}  // namespace
}  // namespace veld
