/*
 * Checks one polyline item on a single thread: how it stores points and flags, which setters
 * invalidate its mesh or its draw queues, and how it answers avoidance, matching and rectangle
 * queries. The tests work through a subclass that exposes the build zoom, the queue flags and the
 * skip flags, and that records what the item passes to two of its virtual hooks. Table-driven
 * tests create a fresh item for each case where leftover state would blur the result. Points
 * generally have to be set first, since the skip flags, the kept points and the match all work on
 * the stored array.
 */
#include "overlay/line/map_polyline_overlay_item.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

// The item with its build state and hooks open to the tests.
class OpenPolylineItem : public MapPolylineOverlayItem {
 public:
  OpenPolylineItem(int32_t code, bool threadSafe) : MapPolylineOverlayItem(code, threadSafe) {}
  // Sets the zoom that isAvoidanceOff compares with the avoidance range, so a test can move
  // through zooms without a layout.
  void setBuildZoom(float zoom) { m_buildZoom = zoom; }
  bool queuesDirty(bool second) const { return LineQueues().isDirty(second); }
  // Writes straight into the skip array with no range check. Call it after setPoints, with an
  // index below the capacity.
  void skip(int32_t index) { m_pointStore->skip()[index] = kPolylinePointSkipped; }
  // Records the points the item hands over for the rectangle test and reports a hit for any
  // non-empty list. The result therefore says nothing about geometry; tests look at piecePoints
  // instead. The method is const, which is why piecePoints is mutable.
  bool intersectRectPieces(double, double, double, double, const vitrel::Vector3d* points, int32_t count,
                           std::vector<Rect<double>>*) const override {
    piecePoints.assign(points, points + count);
    return count > 0;
  }
  // Counts the calls instead of removing anything, so a test can tell one removal from two.
  void removeAvoidanceAreas() override { ++removals; }
  mutable std::vector<vitrel::Vector3d> piecePoints;
  int32_t removals = 0;
};

using OpenProxy = MapOverlayItemProxyOf<OpenPolylineItem>;

Coord3D<double> World(double x, double y, double z = 0.0) { return {x, y, z}; }

class PolylineItemTest : public ::testing::Test {
 protected:
  // The proxy owns the item and item_ merely borrows it. Members are initialised in declaration
  // order, so proxy_ has to stay above item_. The fixture is built anew for each test, so no state
  // carries over.
  vitrel::SmartPtr<OpenProxy> proxy_ = vitrel::MakeSmart<OpenProxy>(0, false);
  OpenPolylineItem* item_ = proxy_->impl();
};

TEST(PolylineItemFactoryTest, ItemTypeHexTwentyIsThePolylineItem) {
  MapOverlayItemWrap wrap = CreateOverlayItemByType(kMapOverlayItemTypePlainPolyline, 0, false);
  ASSERT_TRUE(wrap);
  // Binding the item to a reference lets typeid report its dynamic type. The comparison is exact,
  // so a class derived from the polyline item would fail it.
  const auto& impl = *wrap->getImpl();
  EXPECT_EQ(typeid(impl), typeid(MapPolylineOverlayItem));
  EXPECT_NE(wrap->getItemType() & kMapOverlayItemTypePlainPolyline, 0u);
  EXPECT_EQ(wrap->getImpl()->getProxy(), wrap.Get());
}

TEST_F(PolylineItemTest, NullOrEmptyPointsKeepPointsAndBoundAndLogOnlyTheCall) {
  const Coord3D<double> pts[] = {World(10, 20), World(30, 5)};
  item_->setPoints(pts, 2, kOverlayCoordWorld20);
  const PolylineWorldRegion before = item_->getItemBound();
  maptest::MapLogCapture capture;
  // A null array, a count of zero and a negative count are each turned away before anything is
  // stored. Each call still logs its one "coordtype" line, hence three in all and no parameter
  // error.
  item_->setPoints(nullptr, 2, kOverlayCoordWorld20);
  item_->setPoints(pts, 0, kOverlayCoordWorld20);
  item_->setPoints(pts, -3, kOverlayCoordWorld20);
  EXPECT_EQ(capture.Count("coordtype"), 3);
  EXPECT_EQ(capture.Count("Input param error"), 0);
  EXPECT_EQ(item_->Points().getPointCount(), 2);
  std::vector<vitrel::Vector3d> got;
  item_->getPoints(got);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].x, 30.0);
  const PolylineWorldRegion after = item_->getItemBound();
  EXPECT_EQ(after.minX, before.minX);
  EXPECT_EQ(after.maxY, before.maxY);
}

// The second setPoints replaces the points but merges into the bound. x runs 0 to 10 and then 100
// to 110, which gives 0 to 110; y reaches 250 while its minimum stays at 0. The bound can
// therefore be larger than the two points now stored.
TEST_F(PolylineItemTest, BoundGrowsOverEveryPointEverStored) {
  const Coord3D<double> first[] = {World(0, 0), World(10, 10)};
  const Coord3D<double> second[] = {World(100, 200), World(110, 250)};
  item_->setPoints(first, 2, kOverlayCoordWorld20);
  item_->setPoints(second, 2, kOverlayCoordWorld20);
  const PolylineWorldRegion bound = item_->getItemBound();
  EXPECT_EQ(bound.minX, 0.0);
  EXPECT_EQ(bound.minY, 0.0);
  EXPECT_EQ(bound.maxX, 110.0);
  EXPECT_EQ(bound.maxY, 250.0);
  EXPECT_EQ(item_->Points().getPointCount(), 2);
}

TEST_F(PolylineItemTest, CapacityFollowsTheHintOrTheCount) {
  struct Case {
    int32_t hint;
    int32_t capacity;
    bool logged;
  };
  // Four points are stored against each hint. Zero means no hint, so the capacity is the count, 4.
  // A hint of 10 leaves six spare entries, and 4 fits exactly. A hint of 3 is too small: the count
  // wins and the message is logged, but no point is dropped.
  const Case cases[] = {{0, 4, false}, {10, 10, false}, {4, 4, false}, {3, 4, true}};
  const Coord3D<double> pts[] = {World(0, 0), World(1, 1), World(2, 2), World(3, 3)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    auto proxy = vitrel::MakeSmart<OpenProxy>(0, false);
    maptest::MapLogCapture capture;
    // The hint has to be in place before setPoints, which sizes the arrays from it.
    proxy->impl()->Points().setPointsTotalNum(c.hint);
    proxy->impl()->setPoints(pts, 4, kOverlayCoordWorld20);
    EXPECT_EQ(proxy->impl()->Points().pointCapacity(), c.capacity);
    EXPECT_EQ(proxy->impl()->Points().getPointCount(), 4);
    EXPECT_EQ(capture.Contains("routepoint:numPoint > _pointsTotalNum"), c.logged);
    // The entries beyond the count are zeroed, the skip flags too.
    int32_t count = 0;
    // getPointArray sets count to 4. With a capacity of 10 the next loop checks entries 4 to 9;
    // with a capacity of 4 it has nothing to check.
    const vitrel::Vector3d* stored = proxy->impl()->Points().getPointArray(count);
    for (int32_t i = count; i < c.capacity; ++i) EXPECT_EQ(stored[i].x, 0.0);
    for (int32_t i = 0; i < c.capacity; ++i) EXPECT_EQ(proxy->impl()->Points().skipFlags()[i], 0);
  }
}

TEST_F(PolylineItemTest, CoordinateTypes) {
  const Coord3D<double> degrees[] = {{116.4, 39.9, 5.0}, {-73.9, 40.7, 0.0}};
  double wx = 0, wy = 0;
  LonLatToPixel20(116.4, 39.9, wx, wy);
  std::vector<vitrel::Vector3d> byType[2];
  // Both longitude and latitude types must give identical x and y, so the results are compared
  // exactly, without a tolerance.
  const OverlayCoordType types[] = {kOverlayCoordLonLat, kOverlayCoordLonLatAlt};
  for (int i = 0; i < 2; ++i) {
    auto proxy = vitrel::MakeSmart<OpenProxy>(0, false);
    proxy->impl()->setPoints(degrees, 2, types[i]);
    proxy->impl()->getPoints(byType[i]);
  }
  ASSERT_EQ(byType[0].size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(byType[0][k].x, byType[1][k].x);
    EXPECT_EQ(byType[0][k].y, byType[1][k].y);
  }
  // Exact equality holds because the item must produce the same doubles as LonLatToPixel20 for
  // this position. The height is not converted: 5.0 comes back as 5.0.
  EXPECT_EQ(byType[0][0].x, wx);
  EXPECT_EQ(byType[0][0].y, wy);
  EXPECT_EQ(byType[0][0].z, 5.0);

  // World coordinates are stored as given.
  item_->setPoints(degrees, 2, kOverlayCoordWorld20);
  std::vector<vitrel::Vector3d> world;
  item_->getPoints(world);
  EXPECT_EQ(world[0].x, 116.4);
  EXPECT_EQ(world[1].y, 40.7);

  // Screen coordinates are not points: zeros stay and an empty bound stays
  // empty.
  auto screen = vitrel::MakeSmart<OpenProxy>(0, false);
  // The call still sets the count to 2, but no coordinates are written and the bound is not
  // extended.
  screen->impl()->setPoints(degrees, 2, kOverlayCoordScreen);
  std::vector<vitrel::Vector3d> zeros;
  screen->impl()->getPoints(zeros);
  ASSERT_EQ(zeros.size(), 2u);
  EXPECT_EQ(zeros[0].x, 0.0);
  EXPECT_EQ(zeros[1].y, 0.0);
  EXPECT_TRUE(screen->impl()->getItemBound().isEmpty());
}

TEST_F(PolylineItemTest, ConversionRangeMustMatchTheSourceCount) {
  const Coord3D<double> pts[] = {World(1, 2), World(3, 4)};
  item_->setPoints(pts, 2, kOverlayCoordWorld20);
  std::vector<vitrel::Vector3d> dest(3);
  maptest::MapLogCapture capture;
  // The destination range runs from 0 up to but not including 3, so it has three places for two
  // source points. The mismatch is logged and dest stays zero.
  item_->updatePointsAndItemBound(pts, 2, kOverlayCoordWorld20, dest.data(), 0, 3);
  EXPECT_EQ(capture.Count("srcNumPoint[2] != destNumPoint[3-0=3]"), 1);
  EXPECT_EQ(dest[0].x, 0.0);
  // A range beyond the item's own arrays is refused.
  int32_t count = 0;
  // This is the item's own storage, with a capacity of 2 because no hint was set. The const is
  // cast away so that the array can be passed as a destination.
  vitrel::Vector3d* own = const_cast<vitrel::Vector3d*>(item_->Points().getPointArray(count));
  // The range 1 to 3 has two places and so matches the source count, but its end lies beyond the
  // capacity of 2. Had the copy begun, own[1].x would have become 1.0; it keeps 3.0.
  item_->updatePointsAndItemBound(pts, 2, kOverlayCoordWorld20, own, 1, 3);
  EXPECT_EQ(capture.Count("outside capacity"), 1);
  EXPECT_EQ(own[1].x, 3.0);
}

TEST_F(PolylineItemTest, GeometrySettersClearMeshValid) {
  struct Case {
    const char* name;
    void (*change)(MapPolylineOverlayItem*);
    bool keepsMesh;
  };
  // Floats just above 1 are about 1.19e-7 apart. Adding 1e-9 rounds back to exactly 1.0f, so the
  // scale is unchanged and the mesh survives; adding 1.2e-7 reaches the next float and clears it.
  // Widths of 0 and 0 equal the defaults and keep the mesh too. Colours and point flags do not
  // affect the built geometry's validity.
  const Case cases[] = {
      {"width scale by 1e-9", [](MapPolylineOverlayItem* i) { i->setWidthScale(1.0f + 1e-9f); }, true},
      {"width scale by 1e-7", [](MapPolylineOverlayItem* i) { i->setWidthScale(1.0f + 1.2e-7f); }, false},
      {"same widths", [](MapPolylineOverlayItem* i) { i->setWidths(0, 0); }, true},
      {"line width", [](MapPolylineOverlayItem* i) { i->setWidths(4, 0); }, false},
      {"border width", [](MapPolylineOverlayItem* i) { i->setWidths(0, 2); }, false},
      {"textured", [](MapPolylineOverlayItem* i) { i->Textures().setTextured(false); }, false},
      {"invalidate", [](MapPolylineOverlayItem* i) { i->invalidate(); }, false},
      {"colours", [](MapPolylineOverlayItem* i) { i->setColors(1, 2); }, true},
      {"point flags",
       [](MapPolylineOverlayItem* i) {
         const uint8_t f[] = {1, 2};
         i->setPointFlags(f, 2);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto proxy = vitrel::MakeSmart<OpenProxy>(0, false);
    // A new item starts without a valid mesh, so the flag is raised first; otherwise the cases
    // that clear it would prove nothing.
    proxy->impl()->setMeshValid(true);
    c.change(proxy->impl());
    EXPECT_EQ(proxy->impl()->isMeshValid(), c.keepsMesh);
  }
}

TEST_F(PolylineItemTest, AvoidanceZoomRange) {
  EXPECT_TRUE(item_->Avoidance().isAvoidanceOff());  // disabled by default
  // While avoidance is disabled isAvoidanceOff returns true, so it must be enabled before the zoom
  // range can show in the result.
  item_->Avoidance().setAvoidanceDisabled(false);
  // The minimum lies above the maximum, so the call leaves the default range in place. The table
  // below then measures that default.
  item_->setAvoidanceZoomRange(18.0f, 16.0f);  // ignored
  struct Case {
    float zoom;
    bool off;
  };
  // The pairs close in on the limits of the default range: the lower one lies between 16.6 and
  // 16.8, the upper one between 20.2 and 20.4.
  const Case cases[] = {{16.6f, true}, {16.8f, false}, {18.5f, false}, {20.2f, false}, {20.4f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    item_->setBuildZoom(c.zoom);
    EXPECT_EQ(item_->Avoidance().isAvoidanceOff(), c.off);
  }
  item_->setAvoidanceZoomRange(10.0f, 12.0f);
  item_->setBuildZoom(11.0f);
  EXPECT_FALSE(item_->Avoidance().isAvoidanceOff());
}

TEST_F(PolylineItemTest, PointFlagsFollowTheCapacityRule) {
  const uint8_t flags[] = {2, 0, 1, 3, 2};
  maptest::MapLogCapture capture;
  // A hint of 3 is too small for five flags. As with points, the message is logged and the
  // capacity grows to the count, so all five are kept.
  item_->Points().setPointsTotalNum(3);
  item_->setPointFlags(flags, 5);
  EXPECT_EQ(capture.Count("routepoint:_sideColors numPoint > _pointsTotalNum"), 1);
  ASSERT_EQ(item_->Points().pointsFlagCount(), 5);
  EXPECT_EQ(std::vector<uint8_t>(item_->Points().pointsFlag(), item_->Points().pointsFlag() + 5),
            std::vector<uint8_t>(flags, flags + 5));
  // Null clears the flags even with a count of 5. This differs from setPoints, where null leaves
  // the stored points alone.
  item_->setPointFlags(nullptr, 5);
  EXPECT_EQ(item_->Points().pointsFlagCount(), 0);
  EXPECT_EQ(item_->Points().pointsFlag(), nullptr);
}

TEST_F(PolylineItemTest, KeptPointsRectangleTestSeesOnlyUnskippedPoints) {
  const Coord3D<double> pts[] = {World(0, 0), World(1, 0), World(2, 0), World(3, 0)};
  item_->setPoints(pts, 4, kOverlayCoordWorld20);
  // With points 1 and 2 skipped, the piece passed to the hook holds points 0 and 3. Its second
  // entry therefore has x = 3.0, not 1.0.
  item_->skip(1);
  item_->skip(2);
  EXPECT_TRUE(item_->intersectRectKeptPoints(0, 10, 0, 10, nullptr));
  ASSERT_EQ(item_->piecePoints.size(), 2u);
  EXPECT_EQ(item_->piecePoints[1].x, 3.0);
}

TEST_F(PolylineItemTest, LineBuilderIsCreatedOnceAndFollowsTheFlatFlag) {
  item_->constructLineBuilder(nullptr);
  auto* plain = dynamic_cast<PolylineLineBuilder*>(item_->lineBuilder());
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->isFlat());
  // A short segment is built so that the builder really holds a mesh. Without it, the hasMesh
  // check after the second construct call would pass even if nothing had been reset.
  plain->setWidth(2.0f);
  plain->moveTo(false, 0, 0, 0);
  plain->lineTo(10, 0, 0);
  ASSERT_TRUE(plain->finish());
  item_->constructLineBuilder(nullptr);  // resets the same builder
  EXPECT_EQ(item_->lineBuilder(), plain);
  EXPECT_FALSE(plain->hasMesh());
  // While a builder exists, constructLineBuilder reuses it. Destroying it first makes the next
  // call create one, and that one takes up the flat flag set in between.
  item_->destroyLineBuilder();
  EXPECT_EQ(item_->lineBuilder(), nullptr);
  item_->Options().setFlatLineBuilder(true);
  item_->constructLineBuilder(nullptr);
  auto* flat = dynamic_cast<PolylineLineBuilder*>(item_->lineBuilder());
  ASSERT_NE(flat, nullptr);
  EXPECT_TRUE(flat->isFlat());
  EXPECT_NE(dynamic_cast<FlatLineMeshBuilder*>(flat->meshBuilder()), nullptr);
  EXPECT_EQ(flat->meshBuilder()->narrow_round_parts, 0);
}

TEST_F(PolylineItemTest, QueueSetsAndTheirDirtyFlags) {
  ASSERT_NE(item_->LineQueues().getQueues(false), nullptr);
  ASSERT_NE(item_->LineQueues().getQueues(true), nullptr);
  EXPECT_NE(item_->LineQueues().getQueues(false), item_->LineQueues().getQueues(true));
  // Clearing the dirty flag is not enough to skip a fill: a set that holds nothing still reports
  // that it needs one.
  for (bool second : {false, true}) {
    item_->LineQueues().setQueuesDirty(second, false);
    // Empty sets still need filling.
    EXPECT_TRUE(item_->LineQueues().queuesNeedFill(second));
  }
  EXPECT_EQ(item_->LineQueues().getRenderParameters(false), nullptr);
}

TEST_F(PolylineItemTest, DrawTimeChangesRefillTheQueuedPasses) {
  struct Case {
    const char* name;
    void (*change)(MapPolylineOverlayItem*);
    bool dirty;
  };
  // A change counts when the stored value differs. Zero colours and a default texture pair match a
  // new item and leave the queues alone, while a texture given by name or by id marks them.
  const Case cases[] = {
      {"colours", [](MapPolylineOverlayItem* i) { i->setColors(0x10, 0x20); }, true},
      {"same colours", [](MapPolylineOverlayItem* i) { i->setColors(0, 0); }, false},
      {"fill colour flag", [](MapPolylineOverlayItem* i) { i->Options().setFillColorFlag(true); }, true},
      {"line texture",
       [](MapPolylineOverlayItem* i) {
         PolylineTexturePair pair;
         pair.lineTextureName = "line.png";
         i->Textures().setLineTextures(pair);
       },
       true},
      {"border texture",
       [](MapPolylineOverlayItem* i) {
         PolylineTexturePair pair;
         pair.borderTextureId = 3;
         i->Textures().setLineTextures(pair);
       },
       true},
      {"same textures", [](MapPolylineOverlayItem* i) { i->Textures().setLineTextures(PolylineTexturePair()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto proxy = vitrel::MakeSmart<OpenProxy>(0, false);
    // Both flags are cleared first, so a flag found set afterwards comes from the change under
    // test.
    for (bool second : {false, true}) proxy->impl()->LineQueues().setQueuesDirty(second, false);
    c.change(proxy->impl());
    // This reads the bare dirty flag. queuesNeedFill would return true for these empty sets in
    // every case and hide the difference.
    EXPECT_EQ(proxy->impl()->queuesDirty(false), c.dirty);
    EXPECT_EQ(proxy->impl()->queuesDirty(true), c.dirty);
  }
}

TEST_F(PolylineItemTest, DefaultsAndPlainStores) {
  EXPECT_EQ(item_->Options().getExtraDistance(), kPolylineDefaultExtraDistance);
  EXPECT_EQ(item_->getWidthScale(), 1.0f);
  EXPECT_TRUE(item_->Options().getFlagB());
  EXPECT_TRUE(item_->Options().getFlagD());
  EXPECT_FALSE(item_->Options().getFlagC());
  EXPECT_TRUE(item_->Textures().isBorderTextureEnabled());
  EXPECT_FALSE(item_->isMeshValid());
  EXPECT_FALSE(item_->hasLineWidth());
  EXPECT_EQ(item_->Textures().getLineTextures().lineTextureId, kPolylineNoTexture);
  EXPECT_EQ(item_->Textures().getExtraTextures().borderTextureId, kPolylineNoTexture);
  PolylineTexturePair pair;
  pair.lineTextureId = 4;
  pair.borderTextureName = "border.png";
  item_->Textures().setExtraTextures(pair);
  EXPECT_EQ(item_->Textures().getExtraTextures().borderTextureName, "border.png");
  // The line pair and the extra pair are stored apart, so setting the extra one leaves the line
  // texture id at its default.
  EXPECT_EQ(item_->Textures().getLineTextures().lineTextureId, kPolylineNoTexture);
  item_->Points().setPoints3DTotalNum(7);
  EXPECT_EQ(item_->Points().getPoints3DTotalNum(), 7);
}

TEST_F(PolylineItemTest, MatchPointProjectsOntoTheLine) {
  const Coord3D<double> pts[] = {World(0, 0), World(100, 0)};
  item_->setPoints(pts, 2, kOverlayCoordWorld20);
  vitrel::Vector3d match;
  // The point (40, 7) lies 7 units off a line along y = 0, so its projection is (40, 0).
  ASSERT_TRUE(item_->matchPoint(vitrel::Vector3d(40, 7, 0), match));
  EXPECT_NEAR(match.x, 40.0, 1e-9);
  EXPECT_NEAR(match.y, 0.0, 1e-9);
  // An item with no points has no line to project onto and reports failure.
  auto empty = vitrel::MakeSmart<OpenProxy>(0, false);
  EXPECT_FALSE(empty->impl()->matchPoint(vitrel::Vector3d(1, 1, 0), match));
}

TEST_F(PolylineItemTest, LeavingTheOwnerRemovesAvoidanceAreasOnce) {
  auto overlay = vitrel::MakeSmart<MapBaseOverlay>(static_cast<int32_t>(kMapOverlayTypeBase), false);
  // The wrap refers to the fixture's own proxy, so the removals counted in item_ are those of the
  // item placed in the overlay.
  MapOverlayItemWrap wrap(proxy_.Get());
  ASSERT_TRUE(overlay->addItemInner(wrap));
  EXPECT_EQ(item_->removals, 0);
  ASSERT_TRUE(overlay->removeItem(wrap));
  EXPECT_EQ(item_->removals, 1);
  // Detached already: nothing more to remove.
  item_->setOwner(nullptr);
  EXPECT_EQ(item_->removals, 1);
}

}  // namespace
}  // namespace veld
