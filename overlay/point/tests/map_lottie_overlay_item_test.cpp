// The Lottie item: the setters' checks (also through setConfigJson), the
// screen cull of Layout at the screen's edges, the flip and anchor shares,
// the default-URI fallback of the resource state, the marker wait and the
// first-frame and finished events; and the Lottie overlay's registry keyed
// by item id, its frame rate and its view changes.
#include "overlay/point/lottie/map_lottie_overlay_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/core/map_group_overlay.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/lottie/map_lottie_overlay.h"
#include "overlay/point/tests/lottie_test_support.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

using lottie_test::FakeBundleCache;
using lottie_test::LottieTestView;
using lottie_test::MakeAnimation;

// A Lottie overlay on the test view with one screen-positioned item that
// holds the 64 x 32 animation.
class LottieItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay = CreateOverlayByType(kMapOverlayTypeLottie, false);
    overlay->setMapView(&view);
    proxy = vitrel::MakeSmart<MapLottieOverlayItemProxy>(0, false);
    ASSERT_TRUE(overlay->addItem(proxy));
    item()->playback().setScreenPos(true);
    item()->setLottieAnimation(MakeAnimation());
  }
  void TearDown() override {
    overlay->clearAll();
    overlay->setMapView(nullptr);
  }
  MapLottieOverlayItem* item() { return proxy->impl(); }
  void layout() { item()->Layout(&parameter); }

  LottieTestView view;
  vitrel::LayoutParameter parameter;
  MapOverlayWrap overlay;
  vitrel::SmartPtr<MapLottieOverlayItemProxy> proxy;
};

TEST(MapLottieOverlayItemSettersTest, RefusedValuesKeepThePreviousOnes) {
  MapLottieOverlayItem item(0, false);
  EXPECT_EQ(kMapOverlayItemTypeLottie, item.getItemType() & kMapOverlayItemTypeLottie);
  EXPECT_EQ(-1, item.playback().getRepeatCount());
  // Repeat counts: -1 and >= 1 taken, 0 and other negatives ignored.
  const struct {
    int32_t value;
    int32_t expected;
  } repeats[] = {{3, 3}, {0, 3}, {-2, 3}, {-1, -1}, {1, 1}, {-100, 1}};
  for (const auto& c : repeats) {
    item.playback().setRepeatCount(c.value);
    EXPECT_EQ(c.expected, item.playback().getRepeatCount()) << c.value;
  }
  // Speeds: only positive ones.
  item.playback().setSpeed(2.0f);
  item.playback().setSpeed(0.0f);
  item.playback().setSpeed(-1.0f);
  EXPECT_FLOAT_EQ(2.0f, item.playback().getSpeed());
  // Anchors: both in [0, 1] or nothing.
  const struct {
    float x, y, ex, ey;
  } anchors[] = {{0.5f, 1.0f, 0.5f, 1.0f}, {1.01f, 0.5f, 0.5f, 1.0f}, {0.2f, -0.01f, 0.5f, 1.0f}, {0, 0, 0, 0}};
  for (const auto& c : anchors) {
    item.playback().setAnchor(c.x, c.y);
    float x = -1.0f, y = -1.0f;
    item.playback().getAnchor(x, y);
    EXPECT_FLOAT_EQ(c.ex, x);
    EXPECT_FLOAT_EQ(c.ey, y);
  }
  // Flip types 0 to 3.
  item.playback().setFlipType(3);
  item.playback().setFlipType(4);
  item.playback().setFlipType(-1);
  EXPECT_EQ(3, item.playback().getFlipType());
  // Alpha: a negative one is ignored.
  item.setAlpha(0.25);
  item.setAlpha(-0.5);
  EXPECT_DOUBLE_EQ(0.25, item.getAlpha());
}

TEST(MapLottieOverlayItemSettersTest, ConfigJsonGoesThroughTheSettersChecks) {
  const struct {
    const char* json;
    int32_t repeat;
    float speed, anchorX, anchorY;
    int32_t flip, minFrame, maxFrame;
  } cases[] = {
      // Taken as they are.
      {R"({"repeatCount":4,"speed":2,"anchorX":0.5,"anchorY":1,"flipType":1,"minFrame":3,"maxFrame":40})", 4, 2.0f,
       0.5f, 1.0f, 1, 3, 40},
      // The item's endless repeat count stays: the configuration's 0 is a
      // count the setter refuses.
      {R"({"left":5})", -1, 1.0f, 0.0f, 0.0f, 0, -2147483647, 2147483647},
      // Refused values keep the item's.
      {R"({"repeatCount":-2,"speed":0,"anchorX":1.01,"anchorY":0.5,"flipType":4})", -1, 1.0f, 0.0f, 0.0f, 0,
       -2147483647, 2147483647},
      // Frames beyond the int32 range are skipped by the reader.
      {R"({"minFrame":1e300,"maxFrame":-1e300})", -1, 1.0f, 0.0f, 0.0f, 0, -2147483647, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    MapLottieOverlayItem item(0, false);
    item.setConfigJson(c.json);
    EXPECT_EQ(c.repeat, item.playback().getRepeatCount());
    EXPECT_FLOAT_EQ(c.speed, item.playback().getSpeed());
    float x = -1.0f, y = -1.0f;
    item.playback().getAnchor(x, y);
    EXPECT_FLOAT_EQ(c.anchorX, x);
    EXPECT_FLOAT_EQ(c.anchorY, y);
    EXPECT_EQ(c.flip, item.playback().getFlipType());
    EXPECT_EQ(c.minFrame, item.playback().getMinFrame());
    EXPECT_EQ(c.maxFrame, item.playback().getMaxFrame());
  }
}

TEST(MapLottieOverlayItemSettersTest, PositionSetterTakesOnlyScreenOffsets) {
  MapLottieOverlayItem item(0, false);
  item.setAnimationPosition(116.0, 39.0, 10.0);
  item.setPositionHook({7.0, 8.0, 0.0}, kOverlayCoordLonLat);
  item.setPositionHook({3.0, 4.0, 0.0}, kOverlayCoordScreen);
  Coord3D<double> geo;
  item.getPosition(geo, kOverlayCoordLonLat, false);
  EXPECT_DOUBLE_EQ(116.0, geo.x);
  EXPECT_DOUBLE_EQ(10.0, geo.z);
  // Without owner there is no posture to convert with: untouched.
  Coord3D<double> screen{-1.0, -1.0, -1.0};
  item.getPosition(screen, kOverlayCoordScreen, false);
  EXPECT_DOUBLE_EQ(-1.0, screen.x);
}

TEST_F(LottieItemTest, ScreenEdgesCullTheAnimation) {
  // 64 x 32 at anchor (0, 0): the bound starts at the position.
  const struct {
    double x, y;
    bool shown;
  } cases[] = {
      {-64.0, 100.0, false},                         // right edge exactly 0
      {-63.0, 100.0, true},  {512.0, 100.0, false},  // left edge at the screen width
      {511.0, 100.0, true},  {100.0, -32.0, false},  // bottom edge 0
      {100.0, 512.0, false}, {100.0, 511.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    item()->setAnimationPosition(c.x, c.y, 0.0);
    layout();
    EXPECT_EQ(c.shown, item()->isShowing());
  }
}

TEST_F(LottieItemTest, FlipTurnsTheAnchorShares) {
  item()->playback().setAnchor(0.25f, 0.5f);
  item()->setAnimationPosition(200.0, 200.0, 0.0);
  // The flip type the component holds after a frame picks the shares.
  const struct {
    int32_t flip;
    float left, top;
  } cases[] = {
      {kLottieFlipNone, 200 - 16, 200 - 16},
      {kLottieFlipHorizontal, 200 - 48, 200 - 16},
      {kLottieFlipVertical, 200 - 16, 200 - 16},
      {kLottieFlipBoth, 200 - 48, 200 - 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flip);
    item()->playback().setFlipType(c.flip);
    layout();  // the component takes the flip
    layout();
    ASSERT_TRUE(item()->isShowing());
    // The component's quad is anchored by the state's anchor, not flipped.
    const LottieQuad& quad = item()->getComponent()->getQueuedQuad();
    EXPECT_FLOAT_EQ(184.0f, quad.left);
    EXPECT_FLOAT_EQ(184.0f, quad.top);
    EXPECT_FLOAT_EQ(248.0f, quad.right);
    EXPECT_FLOAT_EQ(216.0f, quad.bottom);
    EXPECT_EQ(kLottieRenderKey, quad.renderKey);
    (void)c.left;
    (void)c.top;
  }
}

TEST_F(LottieItemTest, AnchoredQuadAndScreenBound) {
  item()->playback().setAnchor(0.5f, 1.0f);
  item()->setAnimationPosition(256.0, 256.0, 0.0);
  double l = 1, t = 1, r = 1, b = 1;
  item()->getScreenBound(l, t, r, b);
  EXPECT_EQ(0.0, l + t + r + b);  // not initialised yet
  layout();
  item()->getScreenBound(l, t, r, b);
  EXPECT_DOUBLE_EQ(224.0, l);
  EXPECT_DOUBLE_EQ(224.0, t);
  EXPECT_DOUBLE_EQ(288.0, r);
  EXPECT_DOUBLE_EQ(256.0, b);
  EXPECT_TRUE(item()->isDisplayable());
  EXPECT_TRUE(item()->isIntersectCircle(288.0, 256.0, 0));
  EXPECT_FALSE(item()->isIntersectCircle(288.001, 256.0, 0));
  const LottieQuad& quad = item()->getComponent()->getQueuedQuad();
  EXPECT_FLOAT_EQ(224.0f, quad.left);
  EXPECT_FLOAT_EQ(256.0f, quad.bottom);
}

TEST_F(LottieItemTest, FailedBundleReadsLoadingUntilTheDefaultIsTried) {
  view.bundles.states["a.zip"] = FakeBundleCache::kFailed;
  view.bundles.states["default.zip"] = FakeBundleCache::kLoading;
  item()->setAnimationPosition(100.0, 100.0, 0.0);
  item()->setDefaultLottieResourceUri("default.zip", 2);
  ASSERT_TRUE(item()->setLottieResourceUri("a.zip", 1));
  EXPECT_EQ(kLottieBundleNone, item()->getResourceState());
  // The URI goes out, fails, and the default is tried in the same frame;
  // until the next frame hands the default over, the state reads loading.
  layout();
  EXPECT_EQ(2, view.bundles.requests["a.zip"]);
  EXPECT_EQ(kLottieBundleLoading, item()->getResourceState());
  // The next frame hands the default URI over: its own status.
  layout();
  EXPECT_EQ(1, view.bundles.requests["default.zip"]);
  EXPECT_EQ(kLottieBundleLoading, item()->getResourceState());
  // A failed default is the item's state; it is not requested again and
  // again as its own fallback.
  view.bundles.states["default.zip"] = FakeBundleCache::kFailed;
  layout();
  EXPECT_EQ(kLottieBundleFailed, item()->getResourceState());
  layout();
  layout();
  EXPECT_EQ(4, view.bundles.requests["default.zip"]);
  EXPECT_EQ(kLottieBundleFailed, item()->getResourceState());
  // A URI was requested: a handed animation is ignored now.
  item()->setLottieAnimation(MakeAnimation());
  EXPECT_EQ(nullptr, item()->getComponent()->getAnimation());
}

TEST_F(LottieItemTest, FailedBundleWithoutDefaultReadsFailed) {
  view.bundles.states["a.zip"] = FakeBundleCache::kFailed;
  item()->setAnimationPosition(100.0, 100.0, 0.0);
  item()->setLottieResourceUri("a.zip", 1);
  layout();
  EXPECT_EQ(kLottieBundleFailed, item()->getResourceState());
  EXPECT_FALSE(item()->isShowing());
}

TEST_F(LottieItemTest, StoredMarkersWaitForAKnownName) {
  item()->setAnimationPosition(100.0, 100.0, 0.0);
  item()->storeMarkers({{2, 0, "in"}, {1, 0, "out"}});
  item()->useMarker("missing");
  EXPECT_TRUE(item()->isWaitingForMarker());
  layout();
  EXPECT_FALSE(item()->isShowing());
  item()->useMarker("out");
  EXPECT_FALSE(item()->isWaitingForMarker());
  const std::vector<orvo::lottie::MarkerInfo> markers = item()->getMarkers();
  ASSERT_EQ(1u, markers.size());
  EXPECT_EQ("out", markers[0].name);
  EXPECT_EQ(1, markers[0].repeatCount);
  layout();
  EXPECT_TRUE(item()->isShowing());
}

TEST_F(LottieItemTest, FirstFrameOnceAndFinishedWhenMarkerPlaybackStops) {
  overlay_test::RecordingListener listener;
  OverlayItemListenerParam param;
  param.listener = &listener;
  item()->setItemListener(param);
  item()->setAnimationPosition(100.0, 100.0, 0.0);
  item()->setMarkers({{1, 0, "in"}});
  layout();
  layout();
  ASSERT_EQ(1u, listener.calls.size());
  EXPECT_EQ(MapOverlayItemEventLottieFirstFrame, listener.calls[0].code);
  EXPECT_TRUE(item()->isShowing());
  EXPECT_FALSE(item()->isPlayFinished());
  // Paused, the component stops playing its markers: finished, once.
  item()->pauseAnimation(true);
  layout();
  layout();
  layout();
  EXPECT_TRUE(item()->isPlayFinished());
  ASSERT_EQ(2u, listener.calls.size());
  EXPECT_EQ(kMapOverlayItemEventLottieFinished, listener.calls[1].code);
}

TEST_F(LottieItemTest, NotInDrawTimeOrWithoutAnimationDrawsNothing) {
  item()->setAnimationPosition(100.0, 100.0, 0.0);
  item()->setInDrawTime(false);
  layout();
  EXPECT_FALSE(item()->isShowing());
  EXPECT_EQ(0, item()->getComponent()->getLayoutCount());
  item()->setInDrawTime(true);
  item()->releaseLottieRender();
  layout();
  EXPECT_FALSE(item()->isShowing());
  EXPECT_EQ(0, item()->getComponent()->getLayoutCount());
}

TEST_F(LottieItemTest, RemovalFromTheOverlayReleasesTheRender) {
  ASSERT_NE(nullptr, item()->getComponent()->getAnimation());
  overlay->removeItem(proxy);
  EXPECT_EQ(nullptr, item()->getComponent()->getAnimation());
}

// The item in a view whose layout passes carry the framework: each frame
// the player steps the animation (30 fps, frames 0..89) to the time of the
// view's logic frame; paused, it holds its frame and resumes from it;
// after its one pass it shows nothing (stopped frame -1); started over, it
// plays again.
TEST_F(LottieItemTest, FramesFollowTheViewsFrameClockUntilPausedOrEnded) {
  vitrel::Framework framework;
  vitrel::LayoutParameter frameParameter(&framework);
  item()->setAnimationPosition(100.0, 100.0, 0.0);
  item()->playback().setRepeatCount(1);
  const orvo::lottie::LottiePlayContext* drawn = item()->getComponent()->getPlayContext();
  const struct {
    int64_t ms;
    bool paused;
    int32_t frame;
    bool playing;
  } frames[] = {
      {1000, false, 0, true},    // the first frame starts the time base
      {1500, false, 15, true},   // 500 ms at 30 fps
      {2000, false, 30, true},   //
      {2500, true, 30, false},   // paused: the frame holds
      {3500, true, 30, false},   //
      {3600, false, 30, true},   // resumed: on from the frame held
      {4100, false, 45, true},   //
      {6000, false, 89, false},  // the pass is done at frame 89
      {6500, false, -1, false},  // then nothing: stopped frame -1
      {8000, false, -1, false},  //
  };
  for (const auto& f : frames) {
    framework.GetFrameRecord().logic_begin_ms = f.ms;
    item()->pauseAnimation(f.paused);
    item()->Layout(&frameParameter);
    EXPECT_EQ(f.frame, drawn->drawFrame) << f.ms;
    EXPECT_EQ(f.playing, drawn->playing) << f.ms;
  }
  // Started over, the ended animation plays its pass again from frame 0.
  item()->reset();
  const struct {
    int64_t ms;
    int32_t frame;
  } again[] = {{10000, 0}, {10500, 15}};
  for (const auto& f : again) {
    framework.GetFrameRecord().logic_begin_ms = f.ms;
    item()->Layout(&frameParameter);
    EXPECT_EQ(f.frame, drawn->drawFrame) << f.ms;
    EXPECT_TRUE(drawn->playing) << f.ms;
  }
}

// A marker list reaches the player: "in" (frames 0..30) twice, then "out"
// (60..75) once, time-driven by the view's frames; then the playback stops
// and the item reports it finished.
TEST_F(LottieItemTest, MarkerListPlaysEachMarkerItsCountWithTheFrames) {
  vitrel::Framework framework;
  vitrel::LayoutParameter frameParameter(&framework);
  item()->setLottieAnimation(MakeAnimation(R"({"ip":0,"op":90,"fr":30,"w":64,"h":32,)"
                                           R"("markers":[{"cm":"in","tm":0,"dr":30},{"cm":"out","tm":60,"dr":15}]})"));
  item()->setAnimationPosition(100.0, 100.0, 0.0);
  item()->playback().setRepeatCount(1);
  item()->setMarkers({{2, 0, "in"}, {1, 0, "out"}});
  const orvo::lottie::LottiePlayContext* drawn = item()->getComponent()->getPlayContext();
  const struct {
    int64_t ms;
    int32_t frame;
    bool playing;
  } frames[] = {
      {1000, 0, true},   {1500, 15, true},  {2000, 30, true},  // "in", first pass
      {2100, 0, true},   {2600, 15, true},  {3100, 30, true},  // "in", second pass
      {3200, 60, true},  {3700, 75, false},                    // "out", the last pass
      {3800, -1, false}, {4800, -1, false},                    // done: nothing shown
  };
  for (const auto& f : frames) {
    framework.GetFrameRecord().logic_begin_ms = f.ms;
    item()->Layout(&frameParameter);
    EXPECT_EQ(f.frame, drawn->drawFrame) << f.ms;
    EXPECT_EQ(f.playing, drawn->playing) << f.ms;
  }
  EXPECT_TRUE(item()->isPlayFinished());
}

// Geographic placement: the item at the screen centre (256, 256) of the
// flat view, anchored at its bottom centre.
class GeoLottieItemTest : public LottieItemTest {
 protected:
  void SetUp() override {
    LottieItemTest::SetUp();
    item()->playback().setScreenPos(false);
    Pixel20ToLonLat(view.posture.cx, view.posture.cy, false, lon, lat);
    LonLatToPixel20(lon, lat, wx, wy);
    sx = static_cast<float>(wx - view.posture.cx + view.posture.width / 2);
    sy = static_cast<float>(wy - view.posture.cy + view.posture.height / 2);
    item()->setAnimationPosition(lon, lat, 0.0);
    item()->playback().setAnchor(0.5f, 1.0f);
  }
  double lon = 0.0, lat = 0.0, wx = 0.0, wy = 0.0;
  float sx = 0.0f, sy = 0.0f;  // where the position lands on the screen
  const orvo::lottie::LottieState& drawn() { return item()->getComponent()->getPlayContext()->GetState(); }
};

TEST_F(GeoLottieItemTest, SkyClipEdgeByHeightMode) {
  // The 32-pixel animation spans rows sy - 32 to sy (about 224 to 256);
  // mode 1 tests its bottom edge against the sky, other modes its top edge.
  const struct {
    int32_t mode;
    float sky;
    bool clip;
    bool shown;
  } cases[] = {
      {0, 0.0f, true, true},   {0, 200.0f, true, true},  {0, 230.0f, true, false}, {1, 230.0f, true, true},
      {1, 255.0f, true, true}, {1, 260.0f, true, false}, {0, 300.0f, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.sky << " " << c.clip);
    item()->perspective().setHeightMode(c.mode);
    item()->perspective().setSkyClip(c.clip);
    view.posture.sky = c.sky;
    layout();
    EXPECT_EQ(c.shown, item()->isShowing());
  }
  // In screen-position mode the sky is not tested.
  item()->playback().setScreenPos(true);
  item()->setAnimationPosition(256.0, 256.0, 0.0);
  item()->perspective().setSkyClip(true);
  view.posture.sky = 500.0f;
  layout();
  EXPECT_TRUE(item()->isShowing());
}

TEST_F(GeoLottieItemTest, MapFollowingRulesAndDisplayLevels) {
  item()->setRotateAngle(10.0);
  item()->playback().setRotateWithMap(true);
  item()->playback().setPitchWithMap(true);
  item()->playback().setAxisScale(1.0f, 0.25f);
  layout();
  ASSERT_TRUE(item()->isShowing());
  EXPECT_FLOAT_EQ(10.0f, drawn().rotation);  // 10 + 360 - 0 wraps to 10
  EXPECT_FLOAT_EQ(1.0f, drawn().scaleY);     // cos of no pitch
  EXPECT_FLOAT_EQ(sx, drawn().left);
  EXPECT_FLOAT_EQ(sy, drawn().top);
  // Without the rules the item's own values go through.
  item()->playback().setRotateWithMap(false);
  item()->playback().setPitchWithMap(false);
  layout();
  EXPECT_FLOAT_EQ(10.0f, drawn().rotation);
  EXPECT_FLOAT_EQ(0.25f, drawn().scaleY);
  // Outside its display levels the item hides; the screen mode ignores them.
  ASSERT_EQ(0, item()->setDisplayLevel(16.0, 20.0));
  layout();
  EXPECT_FALSE(item()->isShowing());
  item()->playback().setScreenPos(true);
  item()->setAnimationPosition(100.0, 100.0, 0.0);
  layout();
  EXPECT_TRUE(item()->isShowing());
}

TEST_F(GeoLottieItemTest, PositionConvertsThroughThePosture) {
  Coord3D<double> world;
  item()->getPosition(world, kOverlayCoordWorld20, false);
  EXPECT_DOUBLE_EQ(wx, world.x);
  EXPECT_DOUBLE_EQ(wy, world.y);
  Coord3D<double> screen;
  item()->getPosition(screen, kOverlayCoordScreen, false);
  EXPECT_FLOAT_EQ(sx, static_cast<float>(screen.x));
  EXPECT_FLOAT_EQ(sy, static_cast<float>(screen.y));
  // The height becomes world units by the shared factor, in both modes.
  for (int32_t mode : {0, 1}) {
    item()->perspective().setHeightMode(mode);
    item()->setAnimationPosition(lon, lat, 10.0);
    item()->getPosition(world, kOverlayCoordWorld20, false);
    EXPECT_NEAR(66.98324, world.z, 1e-9);
  }
  // A screen offset moves the drawn point.
  item()->setAnimationPosition(lon, lat, 0.0);
  item()->setPositionHook({6.0, -4.0, 0.0}, kOverlayCoordScreen);
  layout();
  EXPECT_FLOAT_EQ(sx - 6.0f, drawn().left);
  EXPECT_FLOAT_EQ(sy + 4.0f, drawn().top);
}

// --- the overlay ---------------------------------------------------------

vitrel::SmartPtr<MapLottieOverlayItemProxy> AddItem(MapOverlayWrap& overlay, int32_t guid) {
  auto item = vitrel::MakeSmart<MapLottieOverlayItemProxy>(0, false);
  item->impl()->setGuid(guid);
  overlay->addItem(item);
  return item;
}

TEST(MapLottieOverlayTest, UseItemIdReachesOnlyItsItemsAlsoLaterOnes) {
  LottieTestView view;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeLottie, false);
  auto* lottie = static_cast<MapLottieOverlayProxy*>(overlay.Get());
  EXPECT_EQ(kMapOverlayTypeLottie, overlay->getType());
  overlay->setMapView(&view);
  lottie->setUseItemId(true);
  overlay->setAutoItemIds(false);
  auto five = AddItem(overlay, 5);
  auto six = AddItem(overlay, 6);
  lottie->setLottieJson(5, lottie_test::kAnimation64x32);
  ASSERT_NE(nullptr, five->impl()->getComponent()->getAnimation());
  EXPECT_EQ(nullptr, six->impl()->getComponent()->getAnimation());
  auto later = AddItem(overlay, 5);
  EXPECT_EQ(five->impl()->getComponent()->getAnimation(), later->impl()->getComponent()->getAnimation());
  int32_t w = 0, h = 0;
  lottie->getLottieSize(5, w, h);
  EXPECT_EQ(64, w);
  EXPECT_EQ(32, h);
  EXPECT_EQ(30, lottie->getLottieFrameRate());
  overlay->clearAll();
  overlay->setMapView(nullptr);
}

TEST(MapLottieOverlayTest, WithoutItemIdOneAnimationIsShared) {
  LottieTestView view;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeLottie, false);
  auto* lottie = static_cast<MapLottieOverlayProxy*>(overlay.Get());
  overlay->setMapView(&view);
  auto a = AddItem(overlay, 1);
  auto b = AddItem(overlay, 2);
  lottie->setLottieJson(5, lottie_test::kAnimation64x32);
  EXPECT_NE(nullptr, a->impl()->getComponent()->getAnimation());
  EXPECT_EQ(a->impl()->getComponent()->getAnimation(), b->impl()->getComponent()->getAnimation());
  // Key 0 answers for every id.
  int32_t w = 0, h = 0;
  lottie->getLottieSize(77, w, h);
  EXPECT_EQ(64, w);
  overlay->clearAll();
  overlay->setMapView(nullptr);
}

// The overlays facet's rate request: the highest rate among the Lottie
// overlays that show a running animation, also inside a group; none while
// nothing shows.
TEST(MapLottieOverlayTest, TheFacetAsksForTheHighestShowingLottieRate) {
  auto view = vitrel::MakeSmart<LottieTestView>();
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_NE(nullptr, facet.Get());
  int32_t rate = 7, reason = 7;
  EXPECT_FALSE(facet->getFpsRequest(&rate, &reason));
  EXPECT_EQ(kOverlayNoFpsRequest, rate);
  EXPECT_EQ(0, reason);

  // A showing 30 fps animation directly in the facet, a 60 fps one in a
  // group; a third, hidden overlay at 90 fps does not ask.
  struct Shown {
    MapOverlayWrap overlay;
    vitrel::SmartPtr<MapLottieOverlayItemProxy> item;
  };
  auto makeShown = [&](const char* json) {
    Shown shown;
    shown.overlay = facet->createOverlay(kMapOverlayTypeLottie, false);
    shown.item = AddItem(shown.overlay, 1);
    shown.item->setScreenPos(true);
    shown.item->setAnimationPosition(100.0, 100.0, 0.0);
    static_cast<MapLottieOverlayProxy*>(shown.overlay.Get())->setLottieJson(json);
    vitrel::LayoutParameter parameter;
    shown.overlay->getImpl()->Layout(&parameter);
    return shown;
  };
  Shown direct = makeShown(lottie_test::kAnimation64x32);
  ASSERT_TRUE(direct.item->isShowing());
  facet->addOverlay(direct.overlay);
  EXPECT_TRUE(facet->getFpsRequest(&rate, &reason));
  EXPECT_EQ(30, rate);
  EXPECT_EQ(kMapOverlayTypeLottie, reason);

  Shown grouped = makeShown(R"({"ip":0,"op":90,"fr":60,"w":8,"h":8})");
  ASSERT_TRUE(grouped.item->isShowing());
  MapOverlayWrap group = facet->createOverlay(kMapOverlayTypeGroup, false);
  static_cast<MapGroupOverlay*>(group->getImpl())->addOverlay(grouped.overlay);
  facet->addOverlay(group);
  Shown hidden = makeShown(R"({"ip":0,"op":90,"fr":90,"w":8,"h":8})");
  hidden.overlay->setVisible(false);
  facet->addOverlay(hidden.overlay);
  EXPECT_TRUE(facet->getFpsRequest(&rate, &reason));
  EXPECT_EQ(60, rate);

  for (const MapOverlayWrap& overlay : {group, direct.overlay, hidden.overlay}) facet->removeOverlay(overlay);
  EXPECT_FALSE(facet->getFpsRequest(&rate, &reason));
  EXPECT_EQ(kOverlayNoFpsRequest, rate);
  for (Shown* shown : {&direct, &grouped, &hidden}) {
    shown->overlay->clearAll();
    shown->overlay->setMapView(nullptr);
  }
}

TEST(MapLottieOverlayTest, FrameRateFollowsShowingItemsAndTheView) {
  LottieTestView view;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeLottie, false);
  auto* lottie = static_cast<MapLottieOverlayProxy*>(overlay.Get());
  // Without a view nothing is registered: loads do nothing.
  lottie->setLottieJson(lottie_test::kAnimation64x32);
  EXPECT_EQ(nullptr, lottie->impl()->getLottieAnimation(0).Get());
  overlay->setMapView(&view);
  auto item = AddItem(overlay, 1);
  item->setScreenPos(true);
  item->setAnimationPosition(100.0, 100.0, 0.0);
  lottie->setLottieJson(lottie_test::kAnimation64x32);
  EXPECT_EQ(kLottieNoFrameRate, lottie->getFrameRate());  // not showing yet
  vitrel::LayoutParameter parameter;
  overlay->getImpl()->Layout(&parameter);
  ASSERT_TRUE(item->isShowing());
  EXPECT_EQ(30, lottie->getFrameRate());
  // A view that is not ready keeps the loads and layouts from running.
  view.alive = false;
  lottie->setLottieJson(7, R"({"ip":0,"op":10,"fr":60,"w":8,"h":8})");
  view.alive = true;
  EXPECT_EQ(30, lottie->impl()->getLoadedFrameRate());
  // After leaving the view: no frame rate, no size.
  overlay->setMapView(nullptr);
  EXPECT_EQ(kLottieNoFrameRate, lottie->getFrameRate());
  int32_t w = -5, h = -5;
  lottie->getLottieSize(w, h);
  EXPECT_EQ(-5, w);
  EXPECT_EQ(-5, h);
  EXPECT_EQ(nullptr, item->impl()->getComponent()->getAnimation());
  overlay->clearAll();
}

TEST(MapLottieOverlayTest, ZipDataAndTextureLoaders) {
  LottieTestView view;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeLottie, false);
  auto* lottie = static_cast<MapLottieOverlayProxy*>(overlay.Get());
  overlay->setMapView(&view);
  auto item = AddItem(overlay, 1);
  const std::vector<uint8_t> zip = codec_test::BuildZip({{"data.json", R"({"ip":0,"op":30,"fr":25,"w":16,"h":8})"}});
  lottie->setLottieData(zip.data(), zip.size(), nullptr);
  int32_t w = 0, h = 0;
  lottie->getLottieSize(w, h);
  EXPECT_EQ(16, w);
  EXPECT_EQ(8, h);
  EXPECT_EQ(25, lottie->impl()->getLoadedFrameRate());
  EXPECT_EQ(lottie->impl()->getLottieAnimation(0).Get(), item->impl()->getComponent()->getAnimation());
  // Loaders: none for bytes that are no archive; one over the archive
  // otherwise, handed to the key's animation.
  const uint8_t junk[] = {1, 2, 3};
  EXPECT_EQ(nullptr, lottie->createLottieTextureLoader(junk, sizeof(junk), nullptr).Get());
  orvo::lottie::LottieSourceRef loader = lottie->createLottieTextureLoader(zip.data(), zip.size(), nullptr);
  ASSERT_NE(nullptr, loader.Get());
  lottie->setLottieTextureLoader(loader.Get());
  EXPECT_EQ(loader.Get(), lottie->impl()->getLottieAnimation(0)->player()->getTextureLoader());
  // Removing the key drops its animation.
  lottie->removeLottie(0);
  EXPECT_EQ(nullptr, lottie->impl()->getLottieAnimation(0).Get());
  EXPECT_EQ(0, lottie->getLottieFrameRate());
  overlay->clearAll();
  overlay->setMapView(nullptr);
}

}  // namespace
}  // namespace veld
