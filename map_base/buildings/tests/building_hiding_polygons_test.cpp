// The building layers' hiding polygons: the polygon test, the polygons the
// service takes and refuses, the identifiers it answers, switching a
// polygon's hiding off and replacing its body, and the count of the
// buildings of a tile whose footprint centres lie inside.
#include "map_base/buildings/building_hiding_polygons.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "map_base/buildings/batch/building_tile_data.h"
#include "map_base/buildings/building_layer.h"

namespace {

using veld::MapBuildingId;
using veld::MapHidePoint;

// The square of `side` with its lower corner at (x0, y0).
std::vector<MapHidePoint> Square(double x0, double y0, double side) {
  return {{x0, y0, 0.0}, {x0 + side, y0, 0.0}, {x0 + side, y0 + side, 0.0}, {x0, y0 + side, 0.0}};
}

TEST(BuildingHidingPolygonsTest, ThePolygonTestFollowsTheEvenOddRule) {
  // An L: the notch at the top right is outside.
  const std::vector<MapHidePoint> l = {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {50, 50, 0}, {50, 100, 0}, {0, 100, 0}};
  struct Case {
    double x, y;
    bool inside;
  };
  const Case cases[] = {{25, 25, true},  {75, 25, true},   {25, 75, true},   {75, 75, false},
                        {-1, 50, false}, {101, 25, false}, {50, -0.5, false}};
  for (const Case& c : cases) EXPECT_EQ(maco::PointInHidingPolygon(l, c.x, c.y), c.inside) << c.x << "," << c.y;
  EXPECT_FALSE(maco::PointInHidingPolygon({}, 0, 0));
}

TEST(BuildingHidingPolygonsTest, PolygonsAreTakenWholeAndAnsweredByTheirIdentifiers) {
  maco::BuildingHidingPolygons hiding(nullptr);
  std::vector<MapBuildingId> ids;
  int done = 0;
  const auto count = [&done](int32_t, int32_t hidden) {
    EXPECT_EQ(hidden, 0) << "no tiles yet";
    ++done;
  };
  // Refused: no list, two points, a point not finite, too many points.
  EXPECT_FALSE(hiding.addHidingPolygon(nullptr, Square(0, 0, 100), count, 1, 1.0f));
  EXPECT_FALSE(hiding.addHidingPolygon(&ids, {{0, 0, 0}, {1, 1, 0}}, count, 1, 1.0f));
  std::vector<MapHidePoint> bad = Square(0, 0, 100);
  bad[2].x = NAN;
  EXPECT_FALSE(hiding.addHidingPolygon(&ids, bad, count, 1, 1.0f));
  std::vector<MapHidePoint> many(veld::kBuildingHidingMaxPoints + 1, MapHidePoint{1, 2, 0});
  EXPECT_FALSE(hiding.addHidingPolygon(&ids, many, count, 1, 1.0f));
  // No area: one place three times (the host's null points), one line.
  EXPECT_FALSE(hiding.addHidingPolygon(&ids, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, count, 1, 1.0f));
  EXPECT_FALSE(hiding.addHidingPolygon(&ids, {{0, 0, 0}, {5, 0, 0}, {9, 0, 0}}, count, 1, 1.0f));
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(done, 0);
  EXPECT_EQ(hiding.GetGeneration(), 0u);

  ASSERT_TRUE(hiding.addHidingPolygon(&ids, Square(0, 0, 100), count, 41, 1.0f));
  ASSERT_TRUE(hiding.addHidingPolygon(&ids, Square(500, 500, 100), count, 42, 1.0f));
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].second, 41);
  EXPECT_EQ(ids[1].second, 42);
  EXPECT_NE(ids[0].first, ids[1].first);
  EXPECT_EQ(done, 2);

  // Unknown polygons are refused; a body must be a polygon.
  EXPECT_FALSE(hiding.hideBy(1.0f, 999));
  EXPECT_FALSE(hiding.applyBody(Square(0, 0, 10), 1.0f, 999));
  EXPECT_FALSE(hiding.applyBody({{0, 0, 0}}, 1.0f, ids[0].first));
  const uint64_t generation = hiding.GetGeneration();
  EXPECT_TRUE(hiding.applyBody(Square(10, 10, 10), 2.0f, ids[0].first));
  EXPECT_GT(hiding.GetGeneration(), generation);
  // Value 0 shows the polygon's buildings again: the polygon goes.
  EXPECT_TRUE(hiding.hideBy(0.0f, ids[1].first));
  EXPECT_EQ(hiding.GetPolygonCount(), 1u);
  EXPECT_FALSE(hiding.hideBy(1.0f, ids[1].first));
}

TEST(BuildingHidingPolygonsTest, ATilesBuildingsAreCountedByTheirFootprintCentres) {
  maco::BuildingHidingPolygons hiding(nullptr);
  maco::BuildingLayerTile tile;
  tile.origin[0] = 1000.0;
  tile.origin[1] = 2000.0;
  // Footprints (tile-local): centres at (1010, 2010), (1090, 2010) and
  // (1010, 2090).
  const double boxes[3][6] = {{0, 0, 0, 20, 20, 5}, {80, 0, 0, 100, 20, 5}, {0, 80, 0, 20, 100, 5}};
  for (const auto& box : boxes) {
    auto record = vitrel::SmartPtr<maco::BuildingTileRecord>::Adopt(new maco::BuildingTileRecord());
    for (int i = 0; i < 6; ++i) record->box[i] = box[i];
    tile.records.push_back(record);
  }
  std::vector<maco::BuildingLayerTile*> tiles = {&tile};
  hiding.AddTileSource([](void* owner) { return *static_cast<std::vector<maco::BuildingLayerTile*>*>(owner); }, &tiles);
  std::vector<MapBuildingId> ids;
  int32_t reported = -1;
  // A polygon over the first two centres, not the third.
  ASSERT_TRUE(hiding.addHidingPolygon(
      &ids, {{1000, 2000, 0}, {1100, 2000, 0}, {1100, 2050, 0}, {1000, 2050, 0}},
      [&reported](int32_t, int32_t hidden) { reported = hidden; }, 1, 1.0f));
  EXPECT_EQ(reported, 2);
  EXPECT_EQ(hiding.countHidden(), 2);
  // The body moved over the third only.
  ASSERT_TRUE(hiding.applyBody(Square(1000, 2080, 20), 1.0f, ids[0].first));
  EXPECT_EQ(hiding.countHidden(), 1);
  ASSERT_TRUE(hiding.hideBy(0.0f, ids[0].first));
  EXPECT_EQ(hiding.countHidden(), 0);
  hiding.RemoveTileSource(&tiles);
  EXPECT_EQ(hiding.countHidden(), 0);
}

}  // namespace
