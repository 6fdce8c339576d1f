// Sector and arc items: their centre rules, the sweep and course of their
// meshes, and the checks that keep a degenerate arc from building.
#include "overlay/point/map_sector_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>

#include "overlay/core/map_base_overlay.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace {

// Runs the sector and arc items through centre, radius, angle and width setters, then checks what
// recalculate() puts in the builder's vertex buffer and what Layout() puts in the draw style. One
// fixture template serves both item types, giving each test a fresh item owned by a default
// overlay on a flat test view. Vertices are expected relative to the view's centre, so the item's
// offset from it shows up in each expected coordinate. The static angle helpers are tested without
// a fixture.
template <typename Item>
class ArcItemFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, true);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapOverlayItemProxyOf<Item>>(0, true);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    const point_test::FlatPosture& p = view_.posture;
    // The centre sits (10, 20) world units off the view's centre, which is where the 10.0 and 20.0
    // in the expected vertex positions come from.
    item_->setCenter({p.cx + 10.0, p.cy + 20.0, 0.0}, kOverlayCoordWorld20);
  }
  void TearDown() override {
    // The item lets go of the overlay first, then the overlay of the view, so no link set in
    // SetUp() remains when the members are destroyed.
    item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }

  point_test::PointTestView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<Item>> proxy_;
  Item* item_ = nullptr;
};

using SectorItemTest = ArcItemFixture<MapSectorOverlayItem>;
using ArcItemTest = ArcItemFixture<MapArcOverlayItem>;

// A sector's sweep runs upward from start to end and wraps at 360, so 350 to 10 gives 20 and 10 to
// 350 gives 340. An arc takes the shorter way: 10 to 200 differs by 190, so it covers 360 - 190 =
// 170 with falling angles. An exact half turn, 0 to 180, counts as decreasing.
TEST(SectorGeometryTest, SweepsAndCourses) {
  EXPECT_DOUBLE_EQ(MapSectorOverlayItem::SectorSweep(350, 10), 20.0);
  EXPECT_DOUBLE_EQ(MapSectorOverlayItem::SectorSweep(10, 350), 340.0);
  struct Case {
    double start, end;
    int32_t sweep;
    bool increasing;
  } cases[] = {
      {10, 200, 170, false}, {10, 100, 90, true}, {350, 10, 20, true}, {200, 10, 170, true}, {0, 180, 180, false}};
  for (const Case& c : cases) {
    const MapArcOverlayItem::Course k = MapArcOverlayItem::ArcCourse(c.start, c.end);
    EXPECT_EQ(k.sweep, c.sweep) << c.start << "->" << c.end;
    EXPECT_EQ(k.increasing, c.increasing) << c.start << "->" << c.end;
    EXPECT_DOUBLE_EQ(k.start, c.start);
  }
}

TEST_F(SectorItemTest, TypeBitsAndZeroCentreIgnored) {
  EXPECT_TRUE(item_->getItemType() & MapSectorOverlayItem::kItemTypeBit);
  const Coord3D<double> before = item_->getCenter();
  // An x of zero is enough for the centre to be ignored, although y is 5.
  item_->setCenter({0.0, 5.0, 0.0}, kOverlayCoordWorld20);
  EXPECT_EQ(item_->getCenter().x, before.x);
  item_->setCenter({7.0, 5.0, 1.0}, kOverlayCoordScreen);
  EXPECT_EQ(item_->getCenter().x, 7.0);
}

TEST_F(SectorItemTest, SectorAcrossNorthBuildsTwentyDegreeFan) {
  item_->setRadius(MapSectorOverlayItem::kUnitWorld20, 100.0);
  item_->setAngles(350, 10, 2);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_TRUE(item_->isBuilt());
  const CArcBuilderBase* b = item_->component()->builder();
  // 10 segments: the centre, 11 arc points and the centre again, relative
  // to the view.
  EXPECT_EQ(b->vertexCount(), 13u);
  EXPECT_NEAR(b->buffers().positions[0], 10.0, 1e-3);
  EXPECT_NEAR(b->buffers().positions[1], 20.0, 1e-3);
  // Three floats make a vertex, so index 3 starts the second one: the first arc point, at the
  // start angle of 350 degrees.
  EXPECT_NEAR(b->buffers().positions[3], 10.0 + 100.0 * cos(350 * M_PI / 180), 1e-3);
  EXPECT_NEAR(b->buffers().positions[4], 20.0 + 100.0 * sin(350 * M_PI / 180), 1e-3);
  // A new radius invalidates the built mesh, and recalculating without a view fails.
  item_->setRadius(MapSectorOverlayItem::kUnitWorld20, 50.0);
  EXPECT_FALSE(item_->isBuilt());
  EXPECT_FALSE(item_->recalculate(nullptr, false));
}

TEST_F(ArcItemTest, ArcRunsShorterWayDecreasing) {
  EXPECT_TRUE(item_->getItemType() & MapSectorOverlayItem::kItemTypeBit);
  EXPECT_TRUE(item_->getItemType() & MapArcOverlayItem::kArcTypeBit);
  item_->setRadius(MapSectorOverlayItem::kUnitWorld20, 100.0);
  item_->setAngles(10, 200, 10);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  const CArcBuilderBase* b = item_->component()->builder();
  // 17 steps of 10 degrees from 10 down to -160: 18 vertex pairs.
  EXPECT_EQ(b->vertexCount(), 36u);
  // With two vertices per step, the last of the 18 pairs begins at vertex 34; that vertex lies on
  // the full radius of 100.
  const float* last = &b->buffers().positions[34 * 3];
  EXPECT_NEAR(last[0], 10.0 + 100.0 * cos(-160 * M_PI / 180), 1e-3);
  EXPECT_NEAR(last[1], 20.0 + 100.0 * sin(-160 * M_PI / 180), 1e-3);
  // The kept point is the arc's start, at 10 degrees.
  EXPECT_NEAR(b->keptPoint().x, 10.0 + 100.0 * cos(10 * M_PI / 180), 1e-3);
}

TEST_F(ArcItemTest, DegenerateArcsAreNotBuilt) {
  item_->setAngles(10, 200, 10);
  item_->setRadius(MapSectorOverlayItem::kUnitWorld20, 0.4);
  EXPECT_FALSE(item_->recalculate(&view_, false));
  item_->setRadius(MapSectorOverlayItem::kUnitWorld20, 10.0);
  // A width of 20 on a radius of 10 returns false but is stored all the same, as the next check
  // shows.
  EXPECT_FALSE(item_->setArcWidth(20.0));
  EXPECT_EQ(item_->getArcWidth(), 20.0);
  EXPECT_TRUE(item_->setArcWidth(5.0));
  item_->setArcWidth(0.0);
  EXPECT_FALSE(item_->recalculate(&view_, false));
  // Restoring a usable width leaves the equal angles as the only reason for the next refusal.
  item_->setArcWidth(5.0);
  // Equal angles: only the point marker's place is kept.
  item_->setAngles(30, 30, 10);
  EXPECT_FALSE(item_->recalculate(&view_, false));
  ASSERT_NE(item_->component(), nullptr);
  EXPECT_NEAR(item_->component()->builder()->keptPoint().x, 10.0 + 10.0 * cos(30 * M_PI / 180), 1e-3);
  EXPECT_FALSE(item_->component()->hasGeometry());
}

TEST_F(ArcItemTest, BandStyleIsAppliedOnlyWithAMarkerTexture) {
  item_->setRadius(MapSectorOverlayItem::kUnitWorld20, 100.0);
  item_->setAngles(10, 100, 10);
  item_->setColor(0x11223344);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  item_->Layout(nullptr);
  // Without a marker texture Layout() leaves the colour unset even though the mesh is built; once
  // a marker id is set, the next Layout() applies it.
  EXPECT_EQ(item_->component()->drawStyle().color, arc::kColorUnset);
  item_->setMarkerResId(3);
  item_->Layout(nullptr);
  EXPECT_EQ(item_->component()->drawStyle().color, 0x11223344);
  item_->setGradientColors(1, 2, 3);
  item_->setGradientOn(true);
  item_->setAngles(10, 300, 10);
  item_->Layout(nullptr);
  const ArcDrawStyle s = item_->component()->drawStyle();
  EXPECT_TRUE(s.gradientOn);
  EXPECT_EQ(s.gradientColors[2], 3);
  // |300 - 10| = 290 is taken the shorter way: 70 degrees.
  EXPECT_NEAR(s.gradientSpanRadians, 70.0f * arc::kSpanPi / 180.0f, 1e-6);
}

}  // namespace
}  // namespace veld
