// The own-position overlay on the flat test view with an injected wall
// clock and animation clock: the position query, the compass expand and
// shrink on heading jumps, the arrow's heading turn, the GPS state
// reactions of the skeleton and the icons, the dimension sets and the
// fixed item list.
#include "overlay/navi/map_gps_overlay.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "glyph/resource/local_file_provider.h"
#include "lottie/lottie_play_context.h"
#include "map_modules/business/facets/map_animations_manager.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/map_gps_overlay_constants.h"
#include "overlay/point/map_sector_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

// Animation time is a namespace-scope variable because SetAnimationClock takes a plain function
// pointer, which cannot capture the fixture. It moves when a test assigns it, so an animation can
// be stepped to an exact point. It is separate from the wall clock m_now, which drives the compass
// shrink delay.
int64_t g_gpsAnimationNow = 0;
int64_t GpsAnimationNow() { return g_gpsAnimationNow; }

// Stands in for a map view whose three dependencies a test can swap: the state machine is owned
// and filled in the constructor, while the framework and the local file provider start out null. A
// test that needs either one has to install it before the frame that uses it.
class GpsView : public point_test::PointTestView {
 public:
  GpsView() { states.SetupEntries(); }
  vitrel::StateMachine* getStateMachine() override { return &states; }
  const zrc::LocalFileProvider* getLocalFileProvider() const override { return localFiles.get(); }
  vitrel::Framework* GetMapEnv() const override { return framework; }
  vitrel::StateMachine states;
  // Borrowed, unlike localFiles: the test that sets it owns the framework and has to put null back
  // before that framework goes out of scope, since the view is a fixture member and lives longer.
  vitrel::Framework* framework = nullptr;
  std::unique_ptr<zrc::LocalFileProvider> localFiles;
};

// A resource directory in /tmp holding "lottie.zip" (and nothing else),
// removed with the object.
class BubbleResourceDir {
 public:
  explicit BubbleResourceDir(const std::vector<uint8_t>& zip) {
    char pattern[] = "/tmp/gps_bubble_XXXXXX";
    if (mkdtemp(pattern) != nullptr) m_dir = pattern;
    FILE* f = fopen(file().c_str(), "wb");
    if (f == nullptr) return;
    // m_ok starts false and turns true here only if every byte was accepted, so an empty archive
    // leaves the object not ok.
    if (!zip.empty()) m_ok = fwrite(zip.data(), 1, zip.size(), f) == zip.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts as well, because buffered bytes may reach the disk only at this point.
    m_ok = fclose(f) == 0 && m_ok;
  }
  ~BubbleResourceDir() {
    // The file has to go first, since rmdir removes a directory only when it is empty.
    unlink(file().c_str());
    rmdir(m_dir.c_str());
  }
  bool ok() const { return m_ok; }
  const std::string& dir() const { return m_dir; }

 private:
  std::string file() const { return m_dir + "/lottie.zip"; }
  std::string m_dir;
  bool m_ok = false;
};

// Runs each test against one overlay on one view, with both clocks under test control. m_overlay
// is declared after m_view and is therefore destroyed before it, and m_gps is a plain pointer into
// what m_overlay holds, so it must not be used once that wrapper is replaced.
class GpsOverlayTest : public ::testing::Test {
 protected:
  // Also called by reset(), so it can run several times within one test. It puts the animation
  // clock back to 5000 but leaves m_now alone, so wall time carries on from one table case to the
  // next.
  void SetUp() override {
    g_gpsAnimationNow = 5000;
    SetAnimationClock(&GpsAnimationNow);
    m_view.createFacets();
    m_overlay = CreateOverlayByType(kMapOverlayTypeGPS, false);
    ASSERT_TRUE(m_overlay);
    m_gps = dynamic_cast<MapGPSOverlay*>(m_overlay->getImpl());
    ASSERT_NE(nullptr, m_gps);
    m_gps->setMapView(&m_view);
    // The lambda reads m_now through the fixture at each call, so a test changes the overlay's
    // time by assigning the member and need not install the clock again.
    m_gps->getInner()->setClock([this] { return m_now; });
  }
  void TearDown() override {
    // The view is detached while both objects still exist. The animation clock is global state, so
    // it is withdrawn too and does not leak into the next test.
    m_gps->setMapView(nullptr);
    SetAnimationClock(nullptr);
  }
  // A fresh overlay on the same view (the old one goes first, so that the
  // new one publishes the position query).
  void reset() {
    m_gps->setMapView(nullptr);
    m_gps = nullptr;
    // The old overlay has to be dropped explicitly. The assignment in SetUp creates the new
    // overlay before it releases the old one, and while the old one lives it keeps the query name,
    // so the new one would be refused.
    m_overlay = MapOverlayWrap();
    m_view.states.SetupEntries();
    SetUp();
  }

  // A position on the screen centre with `angle`.
  GPSPostionState at(double angle, uint8_t dirAnimation = 0) const {
    GPSPostionState s;
    s.x = m_view.posture.cx;
    s.y = m_view.posture.cy;
    s.angle = angle;
    s.radius = 20.0;
    s.dirAnimaiton = dirAnimation;
    return s;
  }
  // Does one frame in two steps: the position is handed over, then a layout pass applies it to the
  // items. A state set on the overlay or the view between two calls is therefore seen on the items
  // after the next call.
  void frame(const GPSPostionState& s) {
    m_gps->setPostionState(s, kOverlayCoordWorld20);
    m_gps->Layout(nullptr);
  }
  // Gives null for an id that has no item yet, such as the skeleton before its resource is set.
  // The returned pointer is borrowed from the overlay and ends with it.
  MapBaseOverlayItem* item(int32_t id) const {
    MapOverlayItemWrap w = m_gps->getInner()->getItem(id);
    return w ? w->getImpl() : nullptr;
  }
  // The item must exist, as its pointer is used unchecked. An empty wrapper means that no
  // animation is set. Tests compare the Get() pointers of two results to tell a restarted
  // animation from one left running.
  OverlayAnimationWrap animationOf(int32_t id) const { return item(id)->getAnimation(); }
  void set3D(bool on) { m_view.states.SetBool(kGpsStateBool3D, on); }

  GpsView m_view;
  MapOverlayWrap m_overlay;
  MapGPSOverlay* m_gps = nullptr;
  int64_t m_now = 100000;
};

// Works without a view or a layout pass: the query answers straight from the state that
// setPostionState stored. The inner block limits the overlay's life, so that the last check sees
// the registry after it is gone.
TEST(GpsPositionQueryTest, AnswersTheUnknownValueNearTheOriginAndIsWithdrawnWithTheOverlay) {
  struct Case {
    double x, y, z;
    double ex, ey, ez;
  };
  const double u = kGpsUnknownPosition;
  // Both x and y must be near 0 for the unknown answer: the third row has y at exactly 0 and still
  // counts as a position because x is 2e-8. z has no say in it; its 7.0 is replaced in the second
  // row and kept in the third.
  const Case cases[] = {
      {0.0, 0.0, 0.0, u, u, u},
      {5e-9, -5e-9, 7.0, u, u, u},       // both within 1e-8 of 0
      {2e-8, 0.0, 7.0, 2e-8, 0.0, 7.0},  // x beyond the tolerance
      {116.4, 39.9, 12.5, 116.4, 39.9, 12.5},
  };
  MapNamedFunctionRegistry& registry = MapNamedFunctionRegistry::Instance();
  {
    MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeGPS, true);
    auto* gps = dynamic_cast<MapGPSOverlay*>(overlay->getImpl());
    ASSERT_NE(nullptr, gps);
    std::vector<double> values;
    ASSERT_TRUE(registry.call(kGpsPositionFunctionName, {MapNamedFunctionArg::Pointer(&values)}));
    EXPECT_EQ((std::vector<double>{u, u, u}), values) << "before any position";
    for (const Case& c : cases) {
      GPSPostionState s;
      s.x = c.x;
      s.y = c.y;
      s.z = c.z;
      gps->setPostionState(s, kOverlayCoordLonLat);
      // Emptied before each call so that a query which left the list untouched could not pass on
      // the previous case's values.
      values.clear();
      ASSERT_TRUE(registry.call(kGpsPositionFunctionName, {MapNamedFunctionArg::Pointer(&values)}));
      EXPECT_EQ((std::vector<double>{c.ex, c.ey, c.ez}), values) << c.x << ", " << c.y;
    }
    // A call without a list or with a null list changes nothing and does
    // not crash.
    EXPECT_TRUE(registry.call(kGpsPositionFunctionName, {}));
    EXPECT_TRUE(registry.call(kGpsPositionFunctionName, {MapNamedFunctionArg::Pointer(nullptr)}));
  }
  EXPECT_FALSE(registry.contains(kGpsPositionFunctionName));
}

// Follows the item list from construction through configuration to clearAll. The public add and
// remove calls must leave the count at 7, because the ids are fixed slots that the rest of the
// overlay looks up.
TEST_F(GpsOverlayTest, HasItsFixedItemsAndIgnoresListChanges) {
  EXPECT_EQ(kMapOverlayTypeGPS, m_gps->getType());
  EXPECT_EQ(7, m_gps->getItemCount()) << "items 1 to 6 and 8; the skeleton comes with its resource";
  for (int32_t id :
       {kGpsItemArrow, kGpsItemIcon2, kGpsItemCircle, kGpsItemPhoto, kGpsItemIcon5, kGpsItemCompass, kGpsItemBubble}) {
    ASSERT_NE(nullptr, item(id)) << id;
    EXPECT_EQ(id, item(id)->getItemCode()) << id;
  }
  EXPECT_EQ(nullptr, item(kGpsItemSkeleton));
  EXPECT_NE(nullptr, dynamic_cast<MapSectorOverlayItem*>(item(kGpsItemCircle)));
  EXPECT_NE(nullptr, dynamic_cast<MapNaviPointOverlayItem*>(item(kGpsItemCompass)));
  // Right after construction three items show: the arrow, the photo and
  // the bubble; the other four are switched off until configured.
  struct Shown {
    int32_t id;
    bool shown;
  };
  const Shown shown[] = {{kGpsItemArrow, true}, {kGpsItemIcon2, false}, {kGpsItemCircle, false},
                         {kGpsItemPhoto, true}, {kGpsItemIcon5, false}, {kGpsItemCompass, false},
                         {kGpsItemBubble, true}};
  // An item shows when both its visible flag and its display flag are set. The two are separate
  // switches, and the checks after setTextures and setCompassTextures look at the display flag
  // alone.
  for (const Shown& s : shown) EXPECT_EQ(s.shown, item(s.id)->isItemVisible() && item(s.id)->isItemDisplay()) << s.id;
  EXPECT_FALSE(m_gps->Attributes().isAuxFlag());
  // Textures configure the icons and the circle, the compass textures the
  // compass: they show from then on.
  m_gps->setTextures(GPSTextureInfo());
  // A default GPSTextureInfo is enough to switch these three on: it is the call that counts as
  // configuration, not the texture ids in it.
  for (int32_t id : {kGpsItemIcon2, kGpsItemCircle, kGpsItemIcon5}) EXPECT_TRUE(item(id)->isItemDisplay()) << id;
  EXPECT_FALSE(item(kGpsItemCompass)->isItemDisplay());
  m_gps->setCompassTextures(CompassResourceInfo(), 10);
  EXPECT_TRUE(item(kGpsItemCompass)->isItemDisplay());

  MapOverlayItemWrap arrow = m_gps->getInner()->getItem(kGpsItemArrow);
  EXPECT_FALSE(m_gps->removeItem(arrow));
  EXPECT_FALSE(m_gps->removeItemAt(0));
  EXPECT_FALSE(m_gps->removeItemById(kGpsItemArrow));
  // addItem returns nothing to check, so the refusal shows in the count, which stays at 7.
  m_gps->addItem({CreateOverlayItemByType(kMapOverlayItemTypePoint3D, 0, false)});
  EXPECT_EQ(7, m_gps->getItemCount());

  // clearAll keeps the items and resets the position and textures.
  GPSTextureInfo info;
  // An id other than the default, so that the -1 read back after clearAll proves the textures were
  // reset and not merely untouched.
  info.iconTexture1 = 11;
  m_gps->setTextures(info);
  frame(at(10.0));
  m_gps->clearAll();
  EXPECT_EQ(7, m_gps->getItemCount());
  EXPECT_EQ(-1, m_gps->getInner()->getTextures().iconTexture1);
  EXPECT_EQ(kGpsClearedPosition, m_gps->getInner()->getPositionState(nullptr).x);
}

TEST_F(GpsOverlayTest, AnItemAddedLaterGetsNoAutomaticNumber) {
  MapOverlayItemWrap later = CreateOverlayItemByType(kMapOverlayItemTypePoint3D, 0, false);
  // addItemInner gets past the fixed list that addItem enforces, so the count does rise from 7 to
  // 8.
  ASSERT_TRUE(m_gps->addItemInner(later));
  EXPECT_EQ(8, m_gps->getItemCount());
  EXPECT_EQ(-1, later->getImpl()->getGuid());
  // The fixed items keep their order numbers.
  EXPECT_EQ(kGpsItemBubble, item(kGpsItemBubble)->getItemCode());
}

TEST(GpsPositionQueryTest, WithTwoMapsTheFirstOverlayKeepsTheQuery) {
  MapNamedFunctionRegistry& registry = MapNamedFunctionRegistry::Instance();
  MapOverlayWrap first = CreateOverlayByType(kMapOverlayTypeGPS, true);
  auto* gps = dynamic_cast<MapGPSOverlay*>(first->getImpl());
  ASSERT_NE(nullptr, gps);
  GPSPostionState s;
  s.x = 116.4;
  s.y = 39.9;
  gps->setPostionState(s, kOverlayCoordLonLat);
  {
    // The second map's overlay is refused the name; going away, it leaves
    // the first one's query in place.
    MapOverlayWrap second = CreateOverlayByType(kMapOverlayTypeGPS, true);
    ASSERT_TRUE(second);
  }
  std::vector<double> values;
  ASSERT_TRUE(registry.call(kGpsPositionFunctionName, {MapNamedFunctionArg::Pointer(&values)}));
  // The 0.0 is the default z of GPSPostionState, which this test leaves unset.
  EXPECT_EQ((std::vector<double>{116.4, 39.9, 0.0}), values);
  // Assigning an empty wrapper releases the first overlay, and the name is withdrawn with it. The
  // second overlay is already gone and does not take the name over.
  first = MapOverlayWrap();
  EXPECT_FALSE(registry.contains(kGpsPositionFunctionName));
}

TEST_F(GpsOverlayTest, AHeadingJumpExpandsTheCompassOnceAndItShrinksAfterThreeSeconds) {
  // The first frame gives the later headings something to be compared with, and does not count as
  // a jump itself.
  frame(at(0.0));
  EXPECT_FALSE(m_gps->getInner()->isCompassExpanded());
  EXPECT_FALSE(animationOf(kGpsItemCompass));

  // 30 degrees is no jump, 31 is.
  frame(at(30.0));
  EXPECT_FALSE(m_gps->getInner()->isCompassExpanded());
  // From 30 to 61 is 31 degrees, just over the limit. The later step from 61 to 100 is 39 degrees
  // and so is a jump as well.
  frame(at(61.0));
  ASSERT_TRUE(m_gps->getInner()->isCompassExpanded());
  OverlayAnimationWrap expand = animationOf(kGpsItemCompass);
  ASSERT_TRUE(expand);
  EXPECT_NE(nullptr, dynamic_cast<AnimationCompassMarkerZoomScale*>(expand.Get()));
  EXPECT_EQ(kCompassExpandDurationMs, expand->getDuration());
  EXPECT_EQ(m_now, m_gps->getInner()->getLastExpandTime());

  // A second jump while expanded moves the expand time but starts nothing.
  m_now += 1000;
  frame(at(100.0));
  EXPECT_EQ(expand.Get(), animationOf(kGpsItemCompass).Get()) << "expanded once";
  EXPECT_EQ(m_now, m_gps->getInner()->getLastExpandTime());

  // The delay runs from the latest jump, not from the start of the expand. The expand began at
  // 100000 and the second jump came at 101000, so at 104000 exactly 3000 ms have passed and the
  // compass stays open; at 104001 it shrinks. The heading is held at 100 so that no new jump moves
  // the time.
  m_now += kCompassShrinkAfterMs;  // exactly 3000 ms: not yet
  frame(at(100.0));
  EXPECT_TRUE(m_gps->getInner()->isCompassExpanded());
  m_now += 1;
  frame(at(100.0));
  EXPECT_FALSE(m_gps->getInner()->isCompassExpanded());
  OverlayAnimationWrap shrink = animationOf(kGpsItemCompass);
  ASSERT_TRUE(shrink);
  EXPECT_NE(expand.Get(), shrink.Get());
  EXPECT_NE(nullptr, dynamic_cast<AnimationCompassMarkerZoomScale*>(shrink.Get()));
}

// Each case lays out one frame at heading 0, takes the compass state as a baseline and then turns
// by 90 degrees, which would expand the compass in the plain 2D case.
TEST_F(GpsOverlayTest, TheCompassStaysStillInThreeDOrAWeakGpsStateOrOffScreen) {
  struct Case {
    const char* name;
    bool in3D;
    int32_t gpsState;
    double offsetX;  // world units from the screen centre
  };
  const Case cases[] = {
      {"3D", true, 0, 0.0},
      {"weak GPS", false, 1, 0.0},
      {"off screen", false, 0, 4000.0},
  };
  for (const Case& c : cases) {
    reset();
    set3D(c.in3D);
    m_gps->setMapGpsState(static_cast<MapGpsState>(c.gpsState));
    GPSPostionState s = at(0.0);
    s.x += c.offsetX;
    frame(s);
    // A baseline is needed rather than a fixed false, because entering 3D expands the compass in
    // the first frame of that case.
    const bool expandedBefore = m_gps->getInner()->isCompassExpanded();
    const int64_t expandTime = m_gps->getInner()->getLastExpandTime();
    s.angle = 90.0;
    // Time moves on so that an expand time written again by the second frame would differ from the
    // one saved above; with the clock standing still the rewrite would go unnoticed.
    m_now += 10;
    frame(s);
    EXPECT_EQ(expandedBefore, m_gps->getInner()->isCompassExpanded()) << c.name;
    // The expand time is compared for the weak and off-screen cases. The 3D case is left out, so
    // nothing is claimed about its time there.
    if (c.gpsState != 0 || c.offsetX != 0.0) {
      EXPECT_EQ(expandTime, m_gps->getInner()->getLastExpandTime()) << c.name;
    }
  }
}

// The heading stays at 0 throughout, so the change of dimension is the sole cause of both the
// expand and the shrink.
TEST_F(GpsOverlayTest, EnteringAndLeavingThreeDExpandsAndShrinksTheCompass) {
  frame(at(0.0));
  set3D(true);
  frame(at(0.0));
  EXPECT_TRUE(m_gps->getInner()->isCompassExpanded());
  EXPECT_TRUE(dynamic_cast<MapNaviPointOverlayItem*>(item(kGpsItemCompass))->is3DMode());
  OverlayAnimationWrap expand = animationOf(kGpsItemCompass);
  ASSERT_TRUE(expand);
  // No shrink in 3D, however long it stays.
  m_now += 10 * kCompassShrinkAfterMs;
  frame(at(0.0));
  EXPECT_TRUE(m_gps->getInner()->isCompassExpanded());
  set3D(false);
  frame(at(0.0));
  EXPECT_FALSE(m_gps->getInner()->isCompassExpanded());
  EXPECT_NE(expand.Get(), animationOf(kGpsItemCompass).Get());
}

TEST_F(GpsOverlayTest, TheArrowTurnsTheShortWayWithHeadingAnimationAndJumpsWithout) {
  frame(at(350.0, 0));
  // 350 -> 10 with the animation: a 150 ms turn of +20 degrees.
  frame(at(10.0, 1));
  OverlayAnimationWrap turn = animationOf(kGpsItemArrow);
  ASSERT_TRUE(turn);
  EXPECT_NE(nullptr, dynamic_cast<AnimationOverlayAttibuteChange*>(turn.Get()));
  EXPECT_EQ(kHeadingTurnDurationMs, turn->getDuration());
  MapOverlayItemProxy* arrow = m_gps->getInner()->getItem(kGpsItemArrow).Get();
  std::vector<double> angles;
  // The turn is stepped by hand at 0, 50, 100 and 150 ms after the 5000 that SetUp put on the
  // animation clock, so the last step falls on the end of its 150 ms duration.
  for (int64_t t : {0, 50, 100, 150}) {
    g_gpsAnimationNow = 5000 + t;
    turn->doAnimation(0, arrow);
    angles.push_back(arrow->getImpl()->getRotateAngle());
  }
  // The layout pass has taken the first step already.
  EXPECT_GE(angles.front(), 350.0 - 1e-6);
  EXPECT_LT(angles.front(), 355.0);
  for (size_t i = 1; i < angles.size(); ++i) {
    EXPECT_GT(angles[i], angles[i - 1]) << "turns forward, through 360";
    EXPECT_LE(angles[i], 370.0 + 1e-6);
  }
  EXPECT_NEAR(10.0, fmod(angles.back(), 360.0), 1e-6);

  // Without the animation flag the angle is set at once.
  frame(at(200.0, 0));
  EXPECT_NEAR(200.0, item(kGpsItemArrow)->getRotateAngle(), 1e-9);
  // The same heading again starts no new animation.
  frame(at(200.0, 1));
  // May be empty or hold an older animation; what matters is that a second frame with the same
  // heading leaves the same pointer in place.
  OverlayAnimationWrap after = animationOf(kGpsItemArrow);
  frame(at(200.0, 1));
  EXPECT_EQ(after.Get(), animationOf(kGpsItemArrow).Get());
}

// Takes the GPS state from normal to weak and back. Each change must put a new animation on the
// skeleton, and repeating a state must leave the running one alone.
TEST_F(GpsOverlayTest, GpsStateChangesShrinkAndGrowTheSkeletonAndHideTheIcons) {
  m_gps->setSkeletonResource({"https://res.example/user.zip", 3});
  MapSkeletonOverlayItem* skeleton = dynamic_cast<MapSkeletonOverlayItem*>(item(kGpsItemSkeleton));
  ASSERT_NE(nullptr, skeleton);
  EXPECT_EQ(8, m_gps->getItemCount());
  EXPECT_FALSE(skeleton->isItemVisible());
  frame(at(0.0));
  for (int32_t id : {kGpsItemIcon2, kGpsItemIcon5, kGpsItemCircle}) EXPECT_TRUE(item(id)->isItemVisible()) << id;

  m_gps->setMapGpsState(kMapGpsStateWeak);
  frame(at(0.0));
  OverlayAnimationWrap hide = skeleton->getAnimation();
  ASSERT_TRUE(hide);
  EXPECT_NE(nullptr, dynamic_cast<AnimationOverlayZoomScale*>(hide.Get()));
  EXPECT_EQ(kSkeletonHideDurationMs, hide->getDuration());
  for (int32_t id : {kGpsItemIcon2, kGpsItemIcon5, kGpsItemCircle}) EXPECT_FALSE(item(id)->isItemVisible()) << id;
  EXPECT_FALSE(m_gps->getInner()->isCompassExpanded());

  // Run the hide to its end: the skeleton ends at 0.4.
  MapOverlayItemProxy* proxy = m_gps->getInner()->getItem(kGpsItemSkeleton).Get();
  // Two steps are enough to finish the hide: one at its start and one a full duration later. The
  // end scale can then be read without laying out the frames between.
  g_gpsAnimationNow = 5000;
  hide->doAnimation(0, proxy);
  g_gpsAnimationNow = 5000 + kSkeletonHideDurationMs;
  hide->doAnimation(0, proxy);
  double sx = 0, sy = 0, sz = 0;
  skeleton->pose().getScale3D(sx, sy, sz);
  EXPECT_NEAR(kSkeletonHideScale, sx, 1e-6);

  m_gps->setMapGpsState(kMapGpsStateNormal);
  frame(at(0.0));
  OverlayAnimationWrap grow = skeleton->getAnimation();
  ASSERT_TRUE(grow);
  EXPECT_NE(hide.Get(), grow.Get());
  EXPECT_EQ(kSkeletonExpandDurationMs, grow->getDuration());
  g_gpsAnimationNow = 9000;
  grow->doAnimation(0, proxy);
  g_gpsAnimationNow = 9000 + kSkeletonExpandDurationMs;
  grow->doAnimation(0, proxy);
  skeleton->pose().getScale3D(sx, sy, sz);
  EXPECT_NEAR(kSkeletonExpandScale, sx, 1e-6);
  // The same state again changes nothing.
  frame(at(0.0));
  // Pointer identity shows that the grow animation was not started again, which a check of its
  // duration could not tell.
  EXPECT_EQ(grow.Get(), skeleton->getAnimation().Get());
}

// The 3D own-position model replaces the arrow only on a map whose
// framework runs; the other map keeps the 2D arrow until it is started.
TEST_F(GpsOverlayTest, TheThreeDModelShowsOnlyOnAMapWhoseFrameworkRuns) {
  vitrel::Framework running, idle;
  ASSERT_TRUE(running.Init());
  running.Start();
  // Initialised but not started, to show that Init alone does not bring up the model.
  ASSERT_TRUE(idle.Init());
  m_view.framework = &running;
  GpsView other;
  other.createFacets();
  other.framework = &idle;
  MapOverlayWrap otherOverlay = CreateOverlayByType(kMapOverlayTypeGPS, false);
  auto* otherGps = dynamic_cast<MapGPSOverlay*>(otherOverlay->getImpl());
  ASSERT_NE(nullptr, otherGps);
  otherGps->setMapView(&other);
  otherGps->getInner()->setClock([this] { return m_now; });
  struct Map {
    GpsView* view;
    MapGPSOverlay* gps;
  } maps[] = {{&m_view, m_gps}, {&other, otherGps}};
  // Both maps get the same resource, 3D flag and start-finished flag, so the state of the
  // framework is the one condition left to tell them apart.
  for (Map& map : maps) {
    map.gps->setSkeletonResource({"https://res.example/car.zip", 3});
    map.view->states.SetBool(kGpsStateBool3D, true);
    map.view->states.SetBool(kGpsStateBoolStartFinished, true);
  }
  const auto layoutBoth = [&] {
    for (Map& map : maps) {
      GPSPostionState s;
      s.x = map.view->posture.cx;
      s.y = map.view->posture.cy;
      map.gps->setPostionState(s, kOverlayCoordWorld20);
      map.gps->Layout(nullptr);
    }
  };
  // Answers false for a missing item as well as for a hidden one, so a skeleton that was not
  // created reads as not shown.
  const auto shown = [](MapGPSOverlay* gps, int32_t id) {
    MapOverlayItemWrap w = gps->getInner()->getItem(id);
    return w && w->getImpl()->isItemVisible();
  };
  layoutBoth();
  EXPECT_TRUE(shown(m_gps, kGpsItemSkeleton)) << "running: the model";
  EXPECT_FALSE(shown(m_gps, kGpsItemArrow));
  EXPECT_FALSE(shown(otherGps, kGpsItemSkeleton)) << "initialised only: the arrow";
  EXPECT_TRUE(shown(otherGps, kGpsItemArrow));

  // Started, the second map takes the model at its next frame; stopped, the
  // first falls back to the arrow once its dimension is looked at again.
  idle.Start();
  running.Stop();
  // The pass between the two assignments is needed: the flag is read during layout, so setting it
  // off and on without a frame would look like no change, and the first map would keep the model
  // it chose while its framework ran.
  m_view.states.SetBool(kGpsStateBool3D, false);
  layoutBoth();
  m_view.states.SetBool(kGpsStateBool3D, true);
  layoutBoth();
  EXPECT_TRUE(shown(otherGps, kGpsItemSkeleton));
  EXPECT_FALSE(shown(otherGps, kGpsItemArrow));
  EXPECT_FALSE(shown(m_gps, kGpsItemSkeleton));
  EXPECT_TRUE(shown(m_gps, kGpsItemArrow));
  otherGps->setMapView(nullptr);
  // m_view outlives the two local frameworks and is used again in TearDown, so its pointer is
  // cleared before they are shut down.
  m_view.framework = nullptr;
  idle.Stop();
  idle.Uninit();
  running.Uninit();
}

TEST_F(GpsOverlayTest, DimensionsSplitTheItemsBetweenTwoDAndThreeD) {
  GPSTextureInfo info;
  // The numbers in the field names match the item ids: 2 and 5 are the two icons and 3 is the
  // circle. Each icon is tied to one dimension, so entering 3D swaps them while the circle stays.
  info.dimension2 = kGpsDimension2D;
  info.dimension5 = kGpsDimension3D;
  info.dimension3 = kGpsDimensionAlways;
  m_gps->setTextures(info);
  frame(at(0.0));
  EXPECT_TRUE(item(kGpsItemIcon2)->isItemVisible());
  EXPECT_FALSE(item(kGpsItemIcon5)->isItemVisible());
  set3D(true);
  frame(at(0.0));
  EXPECT_FALSE(item(kGpsItemIcon2)->isItemVisible());
  EXPECT_TRUE(item(kGpsItemIcon5)->isItemVisible());
  EXPECT_TRUE(item(kGpsItemCircle)->isItemVisible());
}

TEST_F(GpsOverlayTest, CompassMarkersSitAtTheRadiusInFourDirections) {
  CompassResourceInfo info;
  info.hasMarkers = true;
  for (int i = 0; i < 4; ++i) info.markers[i] = {16.0f, 0.0f, 100 + i, 1.0f};
  info.compassTexture = 99;
  info.compassItemShowMode = kCompassShowExpanded;
  m_gps->setCompassTextures(info, 40);
  auto* compass = dynamic_cast<MapNaviPointOverlayItem*>(item(kGpsItemCompass));
  ASSERT_EQ(4, compass->getDirectionMarkerCount());
  // Marker i sits at i times 90 degrees on a circle of radius 40, starting on the positive x axis:
  // marker 1 is at (0, 40) and marker 2 at (-40, 0). The texture ids 100 to 103 show that the
  // order of the input is kept.
  const double expected[4][2] = {{40, 0}, {0, 40}, {-40, 0}, {0, -40}};
  for (int i = 0; i < 4; ++i) {
    const PointSubIcon* marker = compass->subIcons().getSubIconAt(i);
    ASSERT_NE(nullptr, marker);
    EXPECT_NEAR(expected[i][0], marker->offsetX, 1e-9) << i;
    EXPECT_NEAR(expected[i][1], marker->offsetY, 1e-9) << i;
    EXPECT_EQ(100 + i, marker->textureId);
  }
  EXPECT_EQ(99, compass->getCompassTexture());
  // Show mode 2 expands at once; setting it again does not restart.
  EXPECT_TRUE(m_gps->getInner()->isCompassExpanded());
  // No frame has been laid out in this test, so the expand was started by setCompassTextures
  // itself.
  OverlayAnimationWrap expand = animationOf(kGpsItemCompass);
  ASSERT_TRUE(expand);
  m_gps->setCompassTextures(info, 40);
  EXPECT_EQ(expand.Get(), animationOf(kGpsItemCompass).Get());
  EXPECT_EQ(4, compass->getDirectionMarkerCount()) << "markers are replaced, not added";
  info.hasMarkers = false;
  m_gps->setCompassTextures(info, 40);
  EXPECT_EQ(0, compass->getDirectionMarkerCount());
}

TEST_F(GpsOverlayTest, OnlyTheCircleSwitchIsAVisibilityId) {
  m_gps->setItemVisible(kMapGPSOverlayItemArrow, false);
  // Switching the arrow leaves the word at the circle's bit alone, which also shows that the
  // circle starts switched on.
  EXPECT_EQ(kGpsVisibleCircleBit, m_gps->getInner()->getVisibleWord());
  m_gps->setItemVisible(kMapGPSOverlayItemCircle, false);
  EXPECT_EQ(0u, m_gps->getInner()->getVisibleWord());
  m_gps->setItemVisible(kMapGPSOverlayItemCircle, true);
  EXPECT_EQ(kGpsVisibleCircleBit, m_gps->getInner()->getVisibleWord());
}

TEST_F(GpsOverlayTest, OutsideItsLevelsTheOverlayStopsTheAnimationsAndUpdatesNothing) {
  frame(at(0.0));
  // The turn from 0 to 90 puts an animation on the compass, so that there is one to be removed in
  // the frame outside the levels.
  frame(at(90.0));
  ASSERT_TRUE(animationOf(kGpsItemCompass));
  m_gps->Attributes().setDisplayLevels(3.0, 10.0);  // the view is at 15
  frame(at(180.0));
  EXPECT_FALSE(animationOf(kGpsItemCompass));
  // The last frame asked for 180, but the icon still has the 90 of the frame before: outside the
  // levels the position does not reach the items.
  EXPECT_NEAR(90.0, item(kGpsItemIcon2)->getRotateAngle(), 1e-9) << "no position update";
}

// The bubble archive is read once from "local://localpath/lottie.zip"
// through the view's file provider, gets the bubble's play settings, stays
// hidden until the GPS state leaves 0 and then plays; a damaged archive or
// a view without a provider leaves the bubble unloaded.
TEST_F(GpsOverlayTest, TheBubbleArchiveLoadsFromTheLocalResourceDirectoryAndPlays) {
  GPSTextureInfo textures;
  textures.photoTexture = 7;
  textures.bubbleTexture = 8;
  const std::vector<uint8_t> good =
      codec_test::BuildZip({{"bubble/data.json", R"({"v":"5.7.0","ip":0,"op":60,"fr":30,"w":40,"h":20,"layers":[]})"}});
  std::vector<uint8_t> damaged = good;
  // A zip keeps its central directory at the end of the file, so cutting off the second half
  // leaves an archive that cannot be listed.
  damaged.resize(damaged.size() / 2);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* zip;  // null: the view has no provider
    bool loads;
  };
  const Case cases[] = {{"good", &good, true}, {"damaged", &damaged, false}, {"no provider", nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The archive is read once per overlay, so each case needs a fresh one; otherwise the result
    // of the first case would answer for the others.
    reset();
    std::unique_ptr<BubbleResourceDir> dir;
    if (c.zip != nullptr) {
      // The directory lives until the end of this pass of the loop, which covers the frames that
      // read from it. The provider is given its path and does not keep it alive.
      dir = std::make_unique<BubbleResourceDir>(*c.zip);
      ASSERT_TRUE(dir->ok());
      m_view.localFiles = std::make_unique<zrc::LocalFileProvider>(dir->dir());
    } else {
      m_view.localFiles.reset();
    }
    m_gps->setTextures(textures);
    frame(at(0.0));
    frame(at(0.0));
    EXPECT_EQ(c.loads, m_gps->getInner()->isLottieLoaded());
    auto* bubble = dynamic_cast<MapPoint3DOverlayItem*>(item(kGpsItemBubble));
    ASSERT_NE(nullptr, bubble);
    EXPECT_FALSE(bubble->isItemVisible());
    // After a failed load there is no animation to inspect; the bubble just has to stay hidden.
    if (!c.loads) continue;
    ASSERT_NE(nullptr, bubble->getLottieComponent());
    ASSERT_NE(nullptr, bubble->getLottieComponent()->getAnimation());
    const orvo::lottie::LottieState& state = bubble->getLottiePlayContext()->GetState();
    EXPECT_EQ(kBubbleRepeatCount, state.repeatCount);
    EXPECT_EQ(0, state.minFrame);
    // The file itself runs to frame 60, so 25 comes from the bubble's own play settings, which
    // replace the range in the archive.
    EXPECT_EQ(25, state.maxFrame);
    EXPECT_EQ(kBubbleAnchorX, state.anchorX);
    EXPECT_EQ(kBubbleAnchorY, state.anchorY);
    EXPECT_EQ(kBubbleStopFrame, state.stopedFrame);
    EXPECT_EQ(kBubbleLottieScale, state.scaleX);
    EXPECT_EQ(kBubbleLottieScale, state.scaleY);
    // A weak GPS state shows the bubble (and plays it again).
    m_gps->setMapGpsState(kMapGpsStateWeak);
    frame(at(0.0));
    EXPECT_TRUE(bubble->isItemVisible());
    m_gps->setMapGpsState(kMapGpsStateNormal);
    frame(at(0.0));
    EXPECT_FALSE(bubble->isItemVisible());
  }
  m_view.localFiles.reset();
}

}  // namespace
}  // namespace veld
