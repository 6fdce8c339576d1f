// The radar-wave navigation point: its V2X data and angles, the sweep and
// sector animations under a test clock, and the draw pass with its faded
// ghost copy.
#include "overlay/navi/map_radar_wave_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/map_radar_wave_animation.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace {

// Checks the item's numbers without a GL context. Time comes from g_radarNowMs through the
// animation clock, so a test moves an animation by assigning the variable and calling
// recalculate(). The fixture's item records the parameters of its draws instead of drawing, and
// Frame() runs recalculate() and Layout() so that a test can inspect what one frame would have
// drawn. Tests of the angles, durations and animation set-up use a bare item with no view or
// owner. The clock is global state, so TearDown has to put it back.
constexpr int32_t kRadarBase = 30, kRadarHighlight = 31;

int64_t g_radarNowMs = 0;
int64_t RadarTestNow() { return g_radarNowMs; }

class RecordingRadarItem : public MapNaviPointRadarWaveOverlayItem {
 public:
  RecordingRadarItem(int32_t code, bool threadSafe) : MapNaviPointRadarWaveOverlayItem(code, threadSafe) {}
  // Copies in call order; in the ghost state the faded copy comes after the icon itself.
  std::vector<DualTextureIconParam> draws;

 protected:
  bool drawRadarIcon(IMapView*, vitrel::LayoutParameter*, DualTextureIconParam* param) override {
    draws.push_back(*param);
    // Reports the draw as done, so layout carries on as after a real one.
    return true;
  }
};

class RadarDenseView : public point_test::PointTestView {
 public:
  // Density 2 makes dp and pixels differ, so a size that missed the conversion would show up: 30
  // dp must become 60 before the item's own scale.
  float getScreenScale() const override { return 2.0f; }
};

class RadarItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set again for each test because the variable outlives the fixture; the step times in the
    // sweep test count from this 1000.
    g_radarNowMs = 1000;
    SetAnimationClock(&RadarTestNow);
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, true);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapOverlayItemProxyOf<RecordingRadarItem>>(0, true);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    point_test::AddTexture(view_.textures, kRadarBase, 16, 16, kMapOverlayIconAnchorCenter);
    point_test::AddTexture(view_.textures, kRadarHighlight, 16, 16, kMapOverlayIconAnchorCenter);
    const point_test::FlatPosture& p = view_.posture;
    // Off the centre by different amounts in x and y, so swapped axes or a fallback to the view's
    // centre would be noticed, yet still inside the visible rectangle.
    item_->setPosition({p.cx + 10.0, p.cy + 20.0, 0.0}, kOverlayCoordWorld20, false);
  }
  void TearDown() override {
    item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
    // The installed clock would otherwise stay in force for later tests in the same process.
    SetAnimationClock(nullptr);
  }
  // Leaves the sector angle and the margin at their defaults of 40 and 4, so the sweep reaches 40
  // / 2 + 4 = 24 degrees to either side of the relative angle.
  NaviV2xsItemData Data(float time) const {
    NaviV2xsItemData d;
    d.resID = kRadarBase;
    d.resHLID = kRadarHighlight;
    d.width = 30;
    d.height = 40;
    d.time = time;
    return d;
  }
  void Frame() {
    // Cleared first so that the number of draws belongs to this frame alone. recalculate() must
    // return true even in the tests that expect no draw, so a true result does not mean that
    // something was drawn.
    item_->draws.clear();
    ASSERT_TRUE(item_->recalculate(&view_, false));
    item_->Layout(nullptr);
  }

  RadarDenseView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<RecordingRadarItem>> proxy_;
  RecordingRadarItem* item_ = nullptr;
};

TEST(MapNaviPointRadarWaveOverlayItemTest, DefaultsAndTypeBits) {
  MapNaviPointRadarWaveOverlayItem item(0, false);
  const NaviV2xsItemData d = item.getAttributeData();
  EXPECT_EQ(-1, d.resID);
  EXPECT_EQ(-1, d.resHLID);
  EXPECT_EQ(120, d.width);
  EXPECT_EQ(300, d.height);
  EXPECT_FLOAT_EQ(40.0f, d.angle);
  EXPECT_FLOAT_EQ(4.0f, d.sweepMargin);
  EXPECT_FLOAT_EQ(120.0f, d.time);
  // Masked because other type bits may be set as well.
  EXPECT_EQ(0x9u, item.getItemType() & 0x9u) << "the point bit and the radar bit";
  // The data already has a default time of 120, but no sweep exists until setAttributeData is
  // called.
  EXPECT_FALSE(item.getSweepAnimation());
  EXPECT_EQ(0.0, item.getSweepDirection());
}

TEST(MapNaviPointRadarWaveOverlayItemTest, RelativeAngleIsNormalisedToHalfOpenRange) {
  struct Case {
    double direction, rotate, expected;
  };
  // The relative angle is direction minus rotation, brought into [-180, 180). So 10 - 200 = -190
  // becomes 170, and exactly 180 becomes -180.
  const Case cases[] = {{350, 0, -10}, {10, 200, 170}, {180, 0, -180}, {0, 180, -180},
                        {90, 0, 90},   {-30, 0, -30},  {720, 0, 0}};
  for (const Case& c : cases) {
    MapNaviPointRadarWaveOverlayItem item(0, false);
    item.setRotateAngle(c.rotate);
    item.updateDirectionAngle(c.direction);
    EXPECT_DOUBLE_EQ(c.expected, item.getRelativeAngle()) << c.direction << " / " << c.rotate;
    // Turning the icon afterwards recomputes it from the stored direction.
    item.setRotateAngle(c.rotate + 10.0);
    double expected = c.expected - 10.0;
    // Turning the icon by 10 lowers the angle by 10, so only the lower end can be crossed: -180
    // becomes -190 and wraps to 170.
    if (expected < -180.0) expected += 360.0;
    EXPECT_NEAR(expected, item.getRelativeAngle(), 1e-4) << c.direction << " / " << c.rotate << " + 10";
  }
}

TEST(MapNaviPointRadarWaveOverlayItemTest, SweepOffsetSpansTheSectorAndItsMargins) {
  MapNaviPointRadarWaveOverlayItem item(0, false);
  item.updateDirectionAngle(30.0);  // angle 40, margin 4: +-24 around 30
  struct Case {
    double t, expected;
  };
  // The result is the relative angle plus (2t - 1) x 24, with t held to 0..1. For t = 0.25 that is
  // 30 - 12 = 18, while -3 and 7 give the two ends, 6 and 54.
  const Case cases[] = {{0.5, 30.0}, {0.0, 6.0}, {1.0, 54.0}, {-3.0, 6.0}, {7.0, 54.0}, {0.25, 18.0}};
  for (const Case& c : cases) EXPECT_NEAR(c.expected, item.computeSweepOffset(c.t), 1e-5) << c.t;
}

TEST(MapNaviPointRadarWaveOverlayItemTest, SweepIsReplacedOnlyWhenTheTimeChanges) {
  MapNaviPointRadarWaveOverlayItem item(0, false);
  NaviV2xsItemData d;
  d.time = 120.0f;  // the default time: the first call still starts a sweep
  item.setAttributeData(d);
  const OverlayAnimationWrap first = item.getSweepAnimation();
  ASSERT_TRUE(first);
  auto* sweep = static_cast<AnimationRadarWave*>(first.Get());
  EXPECT_EQ(AnimationRadarWave::kModeSweep, sweep->getMode());
  EXPECT_EQ(AnimationRadarWave::kStyleBackAndForth, sweep->getStyle());
  EXPECT_EQ(120, sweep->getDuration());
  // The sweep animates a fraction from 0 to 1, which computeSweepOffset turns into degrees, rather
  // than the degrees themselves.
  EXPECT_EQ(0.0, sweep->getStartValue());
  EXPECT_EQ(1.0, sweep->getTargetValue());

  d.resID = 7;
  item.setAttributeData(d);
  EXPECT_EQ(first.Get(), item.getSweepAnimation().Get()) << "same time: the running sweep stays";
  EXPECT_EQ(7, item.getAttributeData().resID) << "but the data is replaced";
  d.time = 300.0f;
  item.setAttributeData(d);
  EXPECT_NE(first.Get(), item.getSweepAnimation().Get());
}

// Durations come as floats; the ones no int32 can hold are not converted
// as they are.
TEST(MapNaviPointRadarWaveOverlayItemTest, DurationsOutsideTheInt32RangeAreClamped) {
  struct Case {
    float duration;
    int32_t expected;
  };
  // In C++, converting a NaN or a float beyond the int32 range to int32 is undefined, so the
  // limits have to be applied before the cast. Values in range lose their fraction (500.5 gives
  // 500), negative ones and NaN give 0, and large ones stop at 2147483647.
  const Case cases[] = {{500.5f, 500}, {-3.0f, 0}, {NAN, 0}, {1e20f, 2147483647}, {INFINITY, 2147483647}};
  for (const Case& c : cases) {
    MapNaviPointRadarWaveOverlayItem item(0, false);
    item.setAnimationParam({1, 10.0f, c.duration});
    NaviV2xsItemData d;
    // The same value goes in by both routes, the sector animation's parameter and the sweep time,
    // since each makes its own conversion result.
    d.time = c.duration;
    item.setAttributeData(d);
    auto* angle = static_cast<AnimationRadarWave*>(item.getAngleAnimation().Get());
    auto* sweep = static_cast<AnimationRadarWave*>(item.getSweepAnimation().Get());
    ASSERT_NE(nullptr, angle);
    ASSERT_NE(nullptr, sweep);
    EXPECT_EQ(c.expected, angle->getDuration()) << c.duration;
    EXPECT_EQ(c.expected, sweep->getDuration()) << c.duration;
  }
}

TEST(MapNaviPointRadarWaveOverlayItemTest, AngleAnimationDirectionFollowsItsType) {
  MapNaviPointRadarWaveOverlayItem item(0, false);
  struct Case {
    int32_t type;
    double from, to;
  };
  // Type 0 opens the sector from the given angle to the current 40; types 1 and 3 close it from 40
  // to the given angle.
  const Case cases[] = {{0, 10.0, 40.0}, {1, 40.0, 10.0}, {3, 40.0, 10.0}};
  for (const Case& c : cases) {
    // Nothing is recalculated between the cases, so the item's sector angle stays 40 and each call
    // starts from the same state.
    item.setAnimationParam({c.type, 10.0f, 500.0f});
    auto* a = static_cast<AnimationRadarWave*>(item.getAngleAnimation().Get());
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(AnimationRadarWave::kModeSectorAngle, a->getMode());
    EXPECT_EQ(c.from, a->getStartValue()) << c.type;
    EXPECT_EQ(c.to, a->getTargetValue()) << c.type;
    EXPECT_EQ(500, a->getDuration());
  }
}

TEST_F(RadarItemTest, SweepRunsBackAndForthAndTheSectorAnimationEnds) {
  item_->updateDirectionAngle(90.0);
  item_->setAttributeData(Data(200.0f));
  const double low = 90.0 - 24.0, high = 90.0 + 24.0;
  struct Step {
    int64_t atMs;
    double direction;
  };
  // The first step is one frame (16 ms) into the 200 ms run; the step past
  // its end writes the far end and turns it round, and the next run starts
  // one frame into the way back.
  const double frame = 48.0 * 16.0 / 200.0;
  // The first recalculation already counts as 16 ms, so at 84 ms the run is 100 ms old and
  // halfway, at 90, and at 184 ms it reaches 114. The step at 284 stays on 114 while the run turns
  // round; 300 is 16 ms into the way back, giving 110.16, and 384 is 100 ms into it, at 90 again.
  const Step steps[] = {{0, low + frame}, {84, 90.0}, {184, high}, {284, high}, {300, high - frame}, {384, 90.0}};
  for (const Step& s : steps) {
    g_radarNowMs = 1000 + s.atMs;
    ASSERT_TRUE(item_->recalculate(&view_, false));
    EXPECT_NEAR(s.direction, item_->getSweepDirection(), 1e-4) << s.atMs;
  }
  EXPECT_TRUE(item_->getSweepAnimation()) << "the sweep repeats without end";

  // The sector narrows from 40 to 10 over 500 ms and then keeps 10.
  item_->setAnimationParam({1, 10.0f, 500.0f});
  // The run is timed from the first recalculation after setAnimationParam, not from the call
  // itself: the clock jumps from 1384 to 5000 here, yet only one 16 ms frame has passed, giving 40
  // - 0.96 = 39.04.
  g_radarNowMs = 5000;
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_FLOAT_EQ(40.0f - 30.0f * 16.0f / 500.0f, item_->getAttributeData().angle);
  // 234 + 16 = 250 ms is half of the 500 ms run, so the angle is halfway between 40 and 10.
  g_radarNowMs = 5234;
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_FLOAT_EQ(25.0f, item_->getAttributeData().angle);
  EXPECT_TRUE(item_->getAngleAnimation());
  g_radarNowMs = 6000;
  ASSERT_TRUE(item_->recalculate(&view_, false));
  // The animated angle is written into the attribute data itself, which is why it survives after
  // the animation is dropped.
  EXPECT_FLOAT_EQ(10.0f, item_->getAttributeData().angle);
  EXPECT_FALSE(item_->getAngleAnimation()) << "an ended sector animation is dropped";

  // An ended sweep leaves the highlight on the object's direction.
  item_->getSweepAnimation()->invalidate(true);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_FALSE(item_->getSweepAnimation());
  EXPECT_EQ(90.0, item_->getSweepDirection());

  // Hiding the item makes recalculate() return false, unlike a frame that merely has nothing to
  // draw.
  item_->setItemVisible(false);
  EXPECT_FALSE(item_->recalculate(&view_, false));
}

TEST_F(RadarItemTest, DrawsOneRecordAndAFadedCopyInTheGhostState) {
  item_->setRotateAngle(15.0);
  item_->updateDirectionAngle(45.0);  // relative 30
  Frame();
  EXPECT_TRUE(item_->draws.empty()) << "texture ids -1: nothing drawn";

  item_->setAttributeData(Data(120.0f));
  item_->setAlpha(0.5);
  item_->setScale(1.5, 2.0, 1.0);
  g_radarNowMs = 1000;
  Frame();  // first sweep step, one frame into 120 ms from 30 - 24 = 6 degrees
  ASSERT_EQ(1u, item_->draws.size());
  // Refers into draws, so it must not be read after the next Frame(), which clears the vector.
  const DualTextureIconParam& r = item_->draws[0];
  // The key is checked in two parts, its low 24 bits and its high 32 bits; the bits between them
  // are left open.
  EXPECT_EQ(45424u, r.icon.renderKey.key & 0xFFFFFF);
  EXPECT_EQ(2000000u, r.icon.renderKey.key >> 32);
  const point_test::FlatPosture& p = view_.posture;
  EXPECT_EQ(p.cx + 10.0, r.icon.position[0]);
  EXPECT_EQ(p.cy + 20.0, r.icon.position[1]);
  // 30 x 40 dp at density 2, then x 1.5 and x 2.
  EXPECT_EQ(90.0f, r.icon.size[0]);
  EXPECT_EQ(160.0f, r.icon.size[1]);
  // The icon turns by its own rotation of 15; the relative angle of 30 travels separately in the
  // shader values.
  EXPECT_FLOAT_EQ(15.0f, r.icon.rotateAngle);
  EXPECT_FLOAT_EQ(0.5f, r.icon.alpha);
  EXPECT_EQ(0, r.icon.flags & kIconFlagDepthWrite);
  // 6 + 48 x 16 / 120 = 12.4 degrees, converted to radians.
  const float s = (6.0f + 48.0f * 16.0f / 120.0f) * 0.017453292519943f;
  // The first four values are the rotation by the sweep's current direction; the next three are
  // the relative angle, the sector angle and the margin, in degrees.
  EXPECT_NEAR(cosf(s), r.shaderValues[0], 1e-6);
  EXPECT_NEAR(sinf(s), r.shaderValues[1], 1e-6);
  EXPECT_NEAR(-sinf(s), r.shaderValues[2], 1e-6);
  EXPECT_NEAR(cosf(s), r.shaderValues[3], 1e-6);
  EXPECT_FLOAT_EQ(30.0f, r.shaderValues[4]);
  EXPECT_FLOAT_EQ(40.0f, r.shaderValues[5]);
  EXPECT_FLOAT_EQ(4.0f, r.shaderValues[6]);
  EXPECT_EQ(0.0f, r.shaderValues[7]);

  // Ghost state without the item's ghost flag: still one draw.
  view_.ghostDraw = true;
  Frame();
  EXPECT_EQ(1u, item_->draws.size());
  // With it: the copy at 0.4 x alpha, its own key, without the depth bit.
  item_->iconLayers().setGhostDraw(true);
  Frame();
  ASSERT_EQ(2u, item_->draws.size());
  const DualTextureIconParam& a = item_->draws[0];
  const DualTextureIconParam& b = item_->draws[1];
  EXPECT_EQ(45424u, a.icon.renderKey.key & 0xFFFFFF);
  // The icon itself writes depth only once the copy is drawn too; in the plain frame above the bit
  // was clear.
  EXPECT_NE(0, a.icon.flags & kIconFlagDepthWrite);
  EXPECT_FLOAT_EQ(0.5f, a.icon.alpha);
  EXPECT_EQ(123446u, b.icon.renderKey.key & 0xFFFFFF);
  EXPECT_EQ(0, b.icon.flags & kIconFlagDepthWrite);
  // 0.5 x 0.4 = 0.2: the fade multiplies the item's alpha and does not replace it.
  EXPECT_FLOAT_EQ(0.5f * 0.4f, b.icon.alpha);
  EXPECT_FALSE(item_->wasGhostDrawState()) << "no 3D position was used";
}

TEST_F(RadarItemTest, SkipsTheFrameWithoutBothTexturesOrOffScreen) {
  NaviV2xsItemData d = Data(120.0f);
  // No texture is registered under 99, and the base texture alone is not enough for a draw.
  d.resHLID = 99;
  item_->setAttributeData(d);
  Frame();
  EXPECT_TRUE(item_->draws.empty()) << "highlight missing";

  item_->setAttributeData(Data(120.0f));
  const point_test::FlatPosture& p = view_.posture;
  item_->setPosition({p.cx + 5000.0, p.cy, 0.0}, kOverlayCoordWorld20, false);
  Frame();
  EXPECT_TRUE(item_->draws.empty()) << "outside the visible rectangle";
  // One world width away it is the same place.
  item_->setPosition({p.cx + 268435456.0, p.cy, 0.0}, kOverlayCoordWorld20, false);
  Frame();
  ASSERT_EQ(1u, item_->draws.size());
  EXPECT_EQ(p.cx, item_->draws[0].icon.position[0]);
}

// A point with height in the ghost state is drawn on the ground under it.
TEST_F(RadarItemTest, GhostStateBringsAPointWithHeightToTheGround) {
  item_->setAttributeData(Data(120.0f));
  const point_test::FlatPosture& p = view_.posture;
  item_->setPosition({p.cx + 10.0, p.cy + 20.0, 50.0}, kOverlayCoordWorld20, false);
  Frame();
  ASSERT_EQ(1u, item_->draws.size());
  // Outside the ghost state the height is kept as given.
  EXPECT_EQ(50.0, item_->draws[0].icon.position[2]);
  view_.ghostDraw = true;
  Frame();
  ASSERT_EQ(1u, item_->draws.size());
  // No 3D position is set here, so the ghost state falls back to the item's own point with its
  // height removed; x stays as it was.
  EXPECT_EQ(0.0, item_->draws[0].icon.position[2]);
  EXPECT_DOUBLE_EQ(p.cx + 10.0, item_->draws[0].icon.position[0]);
}

// The 3D position (with its offset) is where the icon stands in the ghost
// state, and only there; outside it the point's own position is used. A
// 3D position inside the visible rectangle is enough to draw.
TEST_F(RadarItemTest, GhostStateDrawsAtTheThreeDPositionWithItsOffset) {
  item_->setAttributeData(Data(120.0f));
  const point_test::FlatPosture& p = view_.posture;
  // Far outside the visible rectangle, so the draws below depend on the 3D position being visible,
  // even in the case that does not draw there.
  item_->setPosition({p.cx + 5000.0, p.cy, 0.0}, kOverlayCoordWorld20, false);
  item_->setPosition3D({p.cx - 30.0, p.cy + 40.0, 25.0}, kOverlayCoordWorld20, false);
  // The offset is added to whichever position is used: 5000 + 5 in the normal state, and -30 + 5 =
  // -25 and 40 - 5 = 35 in the ghost state.
  item_->setPositionHook({5.0, -5.0, 0.0}, kOverlayCoordWorld20);
  const struct {
    bool ghost;
    double x, y, z;
    bool used3D;
  } cases[] = {
      {false, p.cx + 5000.0 + 5.0, p.cy - 5.0, 0.0, false},
      {true, p.cx - 25.0, p.cy + 35.0, 25.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ghost);
    view_.ghostDraw = c.ghost;
    Frame();
    ASSERT_EQ(1u, item_->draws.size());
    EXPECT_DOUBLE_EQ(c.x, item_->draws[0].icon.position[0]);
    EXPECT_DOUBLE_EQ(c.y, item_->draws[0].icon.position[1]);
    // A 3D position keeps its height of 25 in the ghost state, where an item without one is
    // brought down to 0.
    EXPECT_DOUBLE_EQ(c.z, item_->draws[0].icon.position[2]);
    EXPECT_EQ(c.used3D, item_->wasGhostDrawState());
  }
}

}  // namespace
}  // namespace veld
