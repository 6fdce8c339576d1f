// The curve-meet sector item: the sector's bearing towards the oncoming
// vehicle with its turn limit, the checks that keep it from building, the
// band it builds around the own car, the marker choice and the cross-fade
// between two markers.
#include "overlay/animation/map_curve_meet_sector_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

// The time the items see, in milliseconds. It moves when a test assigns it, so fade progress is
// exact and no test has to wait.
int64_t g_now = 0;
int64_t TestClock() { return g_now; }

// Records the band's draws: the marker's texture id and the alpha.
class RecordingCurveMeet : public MapCurveMeetSectorOverlayItem {
 public:
  RecordingCurveMeet(int32_t code, bool lock) : MapCurveMeetSectorOverlayItem(code, lock) {}
  struct Draw {
    int32_t markerId;
    float alpha;
  };
  std::vector<Draw> draws;

 protected:
  // Notes the draw and then runs the base pass, so the recorded order is the real drawing order. A
  // marker without a source is noted as -1.
  void drawPass(vitrel::LayoutParameter* layout, const MarkerTexture& marker, float alpha) override {
    draws.push_back({marker.source ? marker.source->getResID() : -1, alpha});
    MapCurveMeetSectorOverlayItem::drawPass(layout, marker, alpha);
  }
};

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// One overlay with one recording item that is ready to build except for the oncoming position,
// which each test sets itself. Marker index 0 is the square picture and index 1 the wide one.
class CurveMeetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 10000;
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kSquare, 32, 32, 0));
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kWide, 64, 16, 0));
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, true);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapOverlayItemProxyOf<RecordingCurveMeet>>(0, true);
    item_ = proxy_->impl();
    item_->setClock(&TestClock);
    ASSERT_TRUE(overlay_->addItem(MapOverlayItemWrap(proxy_.Get())));
    // Set off from the view centre by (10, 20), so positions relative to that centre show up as 10
    // and 20 in the band test.
    self_ = {view_.posture.cx + 10.0, view_.posture.cy + 20.0, 0.0};
    item_->setSelfCarPos(self_, kOverlayCoordWorld20);
    item_->setRadius(MapSectorOverlayItem::kUnitWorld20, 200.0);
    item_->setSpanAndStep(20.0, 4.0);
    item_->setMarkerIds({kSquare, kWide});
  }
  // The item leaves the overlay before the view is taken away, since view_ belongs to the fixture
  // and the overlay holds a plain pointer to it.
  void TearDown() override {
    overlay_->removeItem(MapOverlayItemWrap(proxy_.Get()));
    overlay_->getImpl()->setMapView(nullptr);
  }
  // The oncoming vehicle 100 units away at `bearing` degrees.
  void OncomingAt(double bearing) {
    // The angle runs from +x towards +y, the same sense in which the sector's own angles are
    // checked.
    item_->setOncomingPos({self_.x + 100.0 * cos(bearing * kDegToRad), self_.y + 100.0 * sin(bearing * kDegToRad), 0.0},
                          kOverlayCoordWorld20);
  }
  bool Build() { return item_->recalculate(&view_, false); }

  static constexpr int32_t kSquare = 11;
  static constexpr int32_t kWide = 12;
  point_test::PointTestView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<RecordingCurveMeet>> proxy_;
  RecordingCurveMeet* item_ = nullptr;
  Coord3D<double> self_;
};

// The result is not folded into 0 to 360: reference 10 less a step of 40 stays -30, and 300 plus
// 40 gives 340. With kNoRefAngle the angle comes back unchanged.
TEST(CurveMeetBearingTest, TurnLimitTowardsTheReference) {
  constexpr double kNone = MapCurveMeetSectorOverlayItem::kNoRefAngle;
  struct Case {
    double angle, ref, step, expected;
  } cases[] = {
      {350, 10, 40, -30},  // |d| = 340 >= 180 and d > 0: backwards
      {100, 10, 40, 50},   // |d| = 90 < 180 and d > 0: forwards
      {30, 10, 40, 30},    // within the step
      {50, 10, 40, 50},    // exactly one step
      {0, 100, 40, 60},    // |d| < 180 and d <= 0: backwards
      {300, 100, 40, 60},  // |d| >= 180 and d > 0: backwards
      {90, 300, 40, 340},  // |d| >= 180 and d < 0: forwards
      {350, kNone, 40, 350},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(MapCurveMeetSectorOverlayItem::LimitBearing(c.angle, c.ref, c.step), c.expected)
        << c.angle << " ref " << c.ref;
  }
}

// The reference stays at 10 through all four builds; it does not follow the last bearing. Bearing
// 100 is held to 10 + 40 = 50, so with a span of 20 the sector runs from 40 to 60.
TEST_F(CurveMeetTest, SectorPointsAtTheOncomingVehicleWithinTheTurnLimit) {
  item_->setDirectionLimit(10.0, 40.0);
  struct Case {
    double bearing, centre;
  } cases[] = {{350, -30}, {100, 50}, {30, 30}, {10, 10}};
  for (const Case& c : cases) {
    OncomingAt(c.bearing);
    ASSERT_TRUE(Build()) << c.bearing;
    double start = 0, end = 0;
    item_->getSectorAngles(start, end);
    EXPECT_NEAR(start, c.centre - 10.0, 1e-6) << c.bearing;
    EXPECT_NEAR(end, c.centre + 10.0, 1e-6) << c.bearing;
    EXPECT_NEAR(item_->getSpan(), 20.0, 1e-6);
  }
}

// Bearing 90 with a span of 20 gives an arc from 80 to 100 degrees. Six positions along it, each
// with an outer and an inner vertex, make the 12 vertices of the band.
TEST_F(CurveMeetTest, BandAroundTheOwnCarWithItsInnerFan) {
  OncomingAt(90);
  ASSERT_TRUE(Build());
  EXPECT_TRUE(item_->isBuilt());
  CMapArcComponent* component = item_->component();
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->builderKind(), arc::kBuilderBand);
  const CArcBuilderBase* b = component->builder();
  // 20 degrees in steps of 4: 5 segments, two vertices per band position.
  EXPECT_EQ(b->vertexCount(), 12u);
  ASSERT_NE(b->innerFan(), nullptr);
  EXPECT_EQ(b->innerFan()->vertexCount, 7u);  // the centre and the six inner vertices
  // Relative to the view centre; the first outer vertex at 80 degrees.
  EXPECT_NEAR(b->buffers().positions[0], 10.0 + 200.0 * cos(80 * kDegToRad), 1e-2);
  EXPECT_NEAR(b->buffers().positions[1], 20.0 + 200.0 * sin(80 * kDegToRad), 1e-2);
  EXPECT_NEAR(b->innerFan()->positions[0], 10.0, 1e-3);
  EXPECT_NEAR(b->innerFan()->positions[1], 20.0, 1e-3);
  // The band is width ratio x radius wide: the first inner vertex.
  const double inner = 200.0 - static_cast<int32_t>(200.0 * MapCurveMeetSectorOverlayItem::kDefaultWidthRatio);
  // Positions are three floats per vertex, so index 3 is the x of the second vertex. The default
  // ratio of 0.05 on radius 200 gives a width of 10, which puts the inner edge at 190.
  EXPECT_NEAR(b->buffers().positions[3], 10.0 + inner * cos(80 * kDegToRad), 1e-2);

  // Changing the scale drops the build. The next one uses 200 * 0.5 = 100 as radius, and the
  // builder is fetched again because `b` was taken before the rebuild.
  item_->setRadiusScale(0.5);
  EXPECT_FALSE(item_->isBuilt());
  ASSERT_TRUE(Build());
  EXPECT_NEAR(component->builder()->buffers().positions[0], 10.0 + 100.0 * cos(80 * kDegToRad), 1e-2);
}

// Each refusal is caused by one bad value, which is then put back. The successful build after the
// radius is restored shows that nothing else stood in the way.
TEST_F(CurveMeetTest, WhatKeepsTheSectorFromBuilding) {
  OncomingAt(90);
  {
    // The capture lives for this block, so the message found in it comes from this build.
    maptest::MapLogCapture log;
    item_->setSpanAndStep(0.0, 4.0);
    EXPECT_FALSE(Build());
    EXPECT_FALSE(item_->isBuilt());
    EXPECT_TRUE(log.Contains("invalid arcAngle:0. radius:200.0"));
  }
  item_->setSpan(20.0);
  item_->setRadius(0.0);
  EXPECT_FALSE(Build());
  item_->setRadius(200.0);
  ASSERT_TRUE(Build());

  // A negative span changes nothing of the last angles.
  item_->setSpan(-5.0);
  // The build still succeeds because the angles of the last good build stay in force, hence the
  // span of 20 below.
  EXPECT_TRUE(Build());
  EXPECT_NEAR(item_->getSpan(), 20.0, 1e-6);
  item_->setSpan(20.0);

  // A marker whose picture is missing refuses the build.
  {
    maptest::MapLogCapture log;
    item_->setMarkerIds({99});
    item_->selectMarker(0, 0);
    EXPECT_FALSE(Build());
    EXPECT_TRUE(log.Contains("load texture failed. markerId:99"));
  }
  // No view, or a centre at 0.
  EXPECT_FALSE(item_->recalculate(nullptr, false));
  // This item has a marker, a span and a radius but was never given a car position, so the centre
  // at 0 is what stops it.
  auto fresh = vitrel::MakeSmart<MapOverlayItemProxyOf<RecordingCurveMeet>>(0, false);
  ASSERT_TRUE(overlay_->addItem(MapOverlayItemWrap(fresh.Get())));
  fresh->impl()->setMarkerIds({kSquare});
  fresh->impl()->setSpanAndStep(20.0, 2.0);
  fresh->impl()->setRadius(MapSectorOverlayItem::kUnitWorld20, 50.0);
  {
    maptest::MapLogCapture log;
    EXPECT_FALSE(fresh->impl()->recalculate(&view_, false));
    EXPECT_TRUE(log.Contains("invalid centerPos[0.000000,0.000000]"));
  }
  // TearDown removes the fixture's own item, so the extra one has to be taken out here.
  overlay_->removeItem(MapOverlayItemWrap(fresh.Get()));
}

// With both cars on one point there is no direction to compute. The build goes on with bearing 0
// and logs the case, so a span of 20 runs from -10 to 10.
TEST_F(CurveMeetTest, OwnCarOnTheOncomingPointPointsEast) {
  item_->setOncomingPos(self_, kOverlayCoordWorld20);
  maptest::MapLogCapture log;
  ASSERT_TRUE(Build());
  EXPECT_TRUE(log.Contains("same carPos occur."));
  double start = 0, end = 0;
  item_->getSectorAngles(start, end);
  EXPECT_NEAR(start, -10.0, 1e-9);
  EXPECT_NEAR(end, 10.0, 1e-9);
}

TEST_F(CurveMeetTest, SettersAndTheirChecks) {
  EXPECT_TRUE(item_->getItemType() & MapCurveMeetSectorOverlayItem::kItemTypeBit);
  EXPECT_TRUE(item_->getItemType() & MapSectorOverlayItem::kItemTypeBit);
  // The ratio is held in float precision, and 0.05f widened to double is not equal to 0.05. The
  // exact comparison needs the cast.
  EXPECT_EQ(item_->getWidthRatio(), static_cast<double>(0.05f));
  // A ratio of 1.0 is refused and the earlier value stays.
  EXPECT_FALSE(item_->setWidthRatio(1.0));
  EXPECT_EQ(item_->getWidthRatio(), static_cast<double>(0.05f));
  EXPECT_TRUE(item_->setWidthRatio(0.2));
  EXPECT_EQ(item_->getWidthRatio(), static_cast<double>(0.2f));

  // A zero point in world coordinates is ignored; longitude and latitude
  // are converted.
  item_->setSelfCarPos({0.0, 5.0, 0.0}, kOverlayCoordWorld20);
  // The y given was 5, so a single zero coordinate is enough for the point to be ignored.
  EXPECT_EQ(item_->getCenter().x, self_.x);
  item_->setSelfCarPos({116.4, 39.9, 0.0}, kOverlayCoordLonLat);
  double x = 0, y = 0;
  LonLatToPixel20(116.4, 39.9, x, y);
  EXPECT_EQ(item_->getCenter().x, x);
  EXPECT_EQ(item_->getCenter().y, y);

  // setSpan and setRadius clear the build only when the value changes.
  item_->setSelfCarPos(self_, kOverlayCoordWorld20);
  OncomingAt(45);
  ASSERT_TRUE(Build());
  // Both values equal those from SetUp, so the build survives; the radius of 150 below is a real
  // change and clears it.
  item_->setSpan(20.0);
  item_->setRadius(200.0);
  EXPECT_TRUE(item_->isBuilt());
  item_->setRadius(150.0);
  EXPECT_FALSE(item_->isBuilt());
  EXPECT_EQ(item_->getRadius(), 150.0);
}

// With two markers the valid indices are 0 and 1. A choice is ignored when the index is out of
// range or when both index and duration repeat the current ones; a choice that is taken clears the
// build and makes the old index the previous one.
TEST_F(CurveMeetTest, MarkerChoice) {
  EXPECT_EQ(item_->getCurrentMarkerIndex(), 0);
  EXPECT_EQ(item_->getPreviousMarkerIndex(), 0);
  OncomingAt(45);
  ASSERT_TRUE(Build());
  struct Case {
    int32_t index, fadeMs;
    bool taken;
  } cases[] = {
      {2, 0, false},                                    // equal to the list size
      {-1, 0, false}, {1, 300, true}, {1, 300, false},  // same index and duration
      {1, 0, true},                                     // same index, another duration
      {0, 0, true},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, so a cleared build below can come from this selectMarker call alone.
    ASSERT_TRUE(Build());
    const int32_t before = item_->getCurrentMarkerIndex();
    item_->selectMarker(c.index, c.fadeMs);
    EXPECT_EQ(item_->isBuilt(), !c.taken) << c.index << "/" << c.fadeMs;
    if (c.taken) {
      EXPECT_EQ(item_->getCurrentMarkerIndex(), c.index);
      // For {1, 0} the index was already 1, so previous and current are then the same.
      EXPECT_EQ(item_->getPreviousMarkerIndex(), before);
      EXPECT_EQ(item_->isFading(), c.fadeMs > 0);
    } else {
      EXPECT_EQ(item_->getCurrentMarkerIndex(), before);
    }
  }
  MapCurveMeetSectorOverlayItem::MarkerTexture square;
  square.width = square.height = 32;
  MapCurveMeetSectorOverlayItem::MarkerTexture wide;
  wide.width = 64;
  wide.height = 16;
  // Equal sides of 32 give the radial kind, 64 by 16 the linear one.
  EXPECT_EQ(MapCurveMeetSectorOverlayItem::MarkerTextureKind(square), arc::kTextureRadial);
  EXPECT_EQ(MapCurveMeetSectorOverlayItem::MarkerTextureKind(wide), arc::kTextureLinear);
}

// The old marker is drawn first at (1 - progress) times the item's alpha, the new one after it at
// progress times that alpha. At 10250 progress is 0.25, so with alpha 0.5 the two get 0.375 and
// 0.125.
TEST_F(CurveMeetTest, CrossFadeDrawsBothMarkersUntilItEnds) {
  OncomingAt(45);
  proxy_->setAlpha(0.5);
  ASSERT_TRUE(Build());
  item_->Layout(nullptr);
  ASSERT_EQ(item_->draws.size(), 1u);
  EXPECT_EQ(item_->draws[0].markerId, kSquare);
  EXPECT_FLOAT_EQ(item_->draws[0].alpha, 0.5f);

  // The clock stays at 10000 through the choice and the rebuild, so the steps below count from
  // there. At exactly 11000 both markers are still drawn, the old one with alpha 0.
  item_->selectMarker(1, 1000);
  item_->draws.clear();
  item_->Layout(nullptr);
  EXPECT_TRUE(item_->draws.empty());  // not built since the choice
  ASSERT_TRUE(Build());
  struct Step {
    int64_t at;
    std::vector<RecordingCurveMeet::Draw> draws;
  } steps[] = {
      {10250, {{kSquare, 0.75f * 0.5f}, {kWide, 0.25f * 0.5f}}},
      {10900, {{kSquare, 0.1f * 0.5f}, {kWide, 0.9f * 0.5f}}},
      {11000, {{kSquare, 0.0f}, {kWide, 0.5f}}},
      {11001, {{kWide, 0.5f}}},  // past the duration: the fade is over
      {12000, {{kWide, 0.5f}}},
  };
  for (const Step& s : steps) {
    g_now = s.at;
    item_->draws.clear();
    item_->Layout(nullptr);
    ASSERT_EQ(item_->draws.size(), s.draws.size()) << s.at;
    for (size_t i = 0; i < s.draws.size(); ++i) {
      EXPECT_EQ(item_->draws[i].markerId, s.draws[i].markerId) << s.at;
      EXPECT_NEAR(item_->draws[i].alpha, s.draws[i].alpha, 1e-6) << s.at;
    }
  }
  EXPECT_FALSE(item_->isFading());
  EXPECT_EQ(item_->getFadeProgress(), 1.0f);
}

TEST_F(CurveMeetTest, ColoursFollowTheUseColoursSwitch) {
  OncomingAt(45);
  item_->setColor(0x11223344);
  // The qualified call reaches the base sector's own colour, which is kept apart from the item's:
  // getColor returns the item's, and the base's arrives as secondColor in the draw style.
  item_->MapSectorOverlayItem::setColor(0x55667788);
  EXPECT_EQ(item_->getColor(), 0x11223344);
  ASSERT_TRUE(Build());
  item_->Layout(nullptr);
  EXPECT_EQ(item_->component()->drawStyle().color, 0x11223344);
  EXPECT_EQ(item_->component()->drawStyle().secondColor, 0x55667788);
  item_->setUseColors(false);
  // No rebuild is needed after the switch: Layout writes the colours into the draw style each time
  // it runs here.
  item_->Layout(nullptr);
  EXPECT_EQ(item_->component()->drawStyle().color, arc::kColorUnset);
  EXPECT_EQ(item_->component()->drawStyle().secondColor, arc::kColorUnset);
}

// The log line is written at handover, so the delay has to be set before setAnimationForce to
// appear in it. The 20 is the start value and the 1 the grow type.
TEST_F(CurveMeetTest, SectorGrowSettingsAreLoggedWhenHandedOver) {
  AnimationParam param;
  param.to = 45.0;
  param.duration = 300;
  auto grow = vitrel::MakeSmart<AnimationSectorGrown>(param, 20.0, 1);
  grow->setDelay(50);
  maptest::MapLogCapture log(true);
  EXPECT_TRUE(item_->setAnimationForce(OverlayAnimationWrap(grow.Get())));
  EXPECT_TRUE(log.Contains("overlay.curvemeet.sector: [this="));
  EXPECT_TRUE(log.Contains("setAnimation growType:1 from:20.000000 to:45.000000 dur:300ms delay:50ms"));
  EXPECT_EQ(item_->getAnimation().Get(), grow.Get());
  log.Clear();
  // An animation of another kind is accepted too but writes no grow settings.
  auto alpha = vitrel::MakeSmart<AnimationOverlayAlpha>(param, 1.0);
  item_->setAnimationForce(OverlayAnimationWrap(alpha.Get()));
  EXPECT_FALSE(log.Contains("setAnimation growType"));
}

// The factory returns the outer object. Its setters and getColor work on the proxy directly, while
// getImpl gives the item behind it.
TEST(CurveMeetFactoryTest, FactoryMakesTheItemWithItsProxy) {
  MapOverlayItemWrap item = CreateOverlayItemByType(kMapOverlayItemTypeCurveMeetSector, 0, false);
  ASSERT_TRUE(item);
  auto* proxy = dynamic_cast<MapCurveMeetSectorOverlayItemProxy*>(item.Get());
  ASSERT_NE(proxy, nullptr);
  proxy->setSpanAndStep(30.0, 2.0);
  proxy->setColor(7);
  EXPECT_EQ(proxy->getColor(), 7);
  EXPECT_NE(dynamic_cast<MapCurveMeetSectorOverlayItem*>(item->getImpl()), nullptr);
}

}  // namespace
}  // namespace veld
