// Visible tile selection: the flat selection's range over the world and its
// quadrilateral test, the band levels of tilted views, the one-band path,
// world clipping and band rasterisation.
#include "OrvoCommon/tile/gl_visible_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A level-3 tile is 2^25 units wide.
constexpr double kLevel3Tile = 33554432.0;

TileQuad QuadOfRect(const TileRect& r) {
  TileQuad q;
  const double xs[4] = {r.x, r.x + r.width, r.x + r.width, r.x};
  const double ys[4] = {r.y, r.y, r.y + r.height, r.y + r.height};
  for (int i = 0; i < 4; ++i) {
    q.x[i] = xs[i];
    q.y[i] = ys[i];
  }
  return q;
}

std::vector<TileCoord> Flat(int32_t level, const TileRect& bounds) {
  std::vector<TileCoord> tiles;
  CollectVisibleTiles(level, 256, 256, bounds, QuadOfRect(bounds), &tiles);
  return tiles;
}

TEST(VisibleTilesTest, TheRangeIsClampedToTheWorldOnBothSides) {
  struct Case {
    const char* name;
    TileRect bounds;
    std::vector<TileCoord> expected;
  };
  const Case cases[] = {
      {"left of x = 0 starts at column 0", {-5.0e7, 0.0, 1.0e8, 3.0e7}, {{0, 0, 3}, {1, 0, 3}}},
      {"above y = 0 starts at row 0", {0.0, -5.0e7, 3.0e7, 1.0e8}, {{0, 0, 3}, {0, 1, 3}}},
      {"beyond the width stops at column N - 1", {kTileWorldSize - 1.0e7, 0.0, 1.0e8, 3.0e7}, {{7, 0, 3}}},
      {"wholly left of the world: none", {-9.0e8, 0.0, 1.0e8, 3.0e7}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<TileCoord> tiles = Flat(3, c.bounds);
    EXPECT_EQ(c.expected.size(), tiles.size()) << c.name;
    for (size_t i = 0; i < std::min(tiles.size(), c.expected.size()); ++i) {
      EXPECT_TRUE(tiles[i] == c.expected[i]) << c.name << " #" << i << ": " << tiles[i].x << "," << tiles[i].y;
    }
  }
}

TEST(VisibleTilesTest, AQuadInsideOneTileTakesThatTileByTheQuadTestAlone) {
  const TileRect inside{2.2 * kLevel3Tile, 3.2 * kLevel3Tile, 0.6 * kLevel3Tile, 0.6 * kLevel3Tile};
  const std::vector<TileCoord> tiles = Flat(3, inside);
  ASSERT_EQ(1u, tiles.size());
  EXPECT_TRUE(tiles[0] == TileCoord(2, 3, 3));
}

TEST(VisibleTilesTest, TilesOfTheSearchRangeThatTheQuadMissesAreSkipped) {
  // A horizontal strip through row 1 searched over rows 1 and 2: no tile
  // corner lies inside it, its points make (1,1) and (2,1) visible and
  // the quad test rejects row 2.
  const double t = kLevel3Tile;
  const TileQuad strip = QuadOfRect(TileRect{1.1 * t, 1.4 * t, 1.8 * t, 0.2 * t});
  std::vector<TileCoord> tiles;
  CollectVisibleTiles(3, 256, 256, TileRect{1.1 * t, 1.1 * t, 1.8 * t, 1.8 * t}, strip, &tiles);
  ASSERT_EQ(2u, tiles.size());
  EXPECT_TRUE(tiles[0] == TileCoord(1, 1, 3));
  EXPECT_TRUE(tiles[1] == TileCoord(2, 1, 3));
  // A tall strip crossing tile (1,2) with no point or corner in it is
  // taken by its sides crossing the tile's.
  const TileQuad tall = QuadOfRect(TileRect{1.4 * t, 1.5 * t, 0.2 * t, 2.0 * t});
  tiles.clear();
  CollectVisibleTiles(3, 256, 256, TileRect{1.4 * t, 1.5 * t, 0.2 * t, 2.0 * t}, tall, &tiles);
  ASSERT_EQ(3u, tiles.size());
  EXPECT_TRUE(tiles[1] == TileCoord(1, 2, 3));
}

TEST(VisibleTilesTest, LevelsBelowThreeRiseToThree) {
  for (const TileCoord& tile : Flat(1, TileRect{0.0, 0.0, 1.0e8, 1.0e8})) EXPECT_EQ(3, tile.z);
  EXPECT_EQ(3, TileBandTileLevel(1.2f));
  EXPECT_EQ(20, TileBandTileLevel(21.5f));
}

TEST(VisibleTilesTest, BandLevelsStepDownFromTheStableZoom) {
  const std::vector<float> low = TileBandLevels(12.3f);
  const float expected[] = {11.79999f, 10.79999f, 8.79999f, 6.79999f};
  const int32_t tileLevels[] = {11, 10, 8, 6};
  ASSERT_EQ(4u, low.size());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(expected[i], low[i], 1e-4f) << i;
    EXPECT_EQ(tileLevels[i], TileBandTileLevel(low[i])) << i;
  }
  EXPECT_NEAR(12.7f, TileBandLevels(12.7f)[0], 1e-5f);  // above half a level: no step
}

// One world unit per pixel at level 20, doubling per level down.
double TestUnit(float, float level) { return std::exp2(20.0 - level); }

TileBandView TiltedView(float pitch, float zoom, double nearY, double farY, double width = 2.0e5) {
  TileBandView view;
  view.pitch = pitch;
  view.stableZoom = zoom;
  view.unit = TestUnit;
  const double left = 1.0e8;
  const double right = 1.0e8 + width;
  const double xs[4] = {left, right, right, left};
  const double ys[4] = {farY, farY, nearY, nearY};
  for (int i = 0; i < 4; ++i) {
    view.quad.x[i] = xs[i];
    view.quad.y[i] = ys[i];
  }
  return view;
}

TEST(VisibleTilesTest, APitchUpToThirtyBuildsOneBandAtTheStableZoom) {
  for (float pitch : {0.0f, 30.0f}) {
    const TileBandSelection selection = SelectTileBands(TiltedView(pitch, 12.3f, 1.2e8, 1.1995e8));
    ASSERT_EQ(1u, selection.bands.size()) << pitch;
    EXPECT_EQ(1, selection.levelCount);
    EXPECT_FLOAT_EQ(12.3f, selection.bands[0].level);
    EXPECT_EQ(1, selection.bands[0].ordinal);
  }
}

TEST(VisibleTilesTest, ASteepViewBuildsBandsOfFallingLevels) {
  const TileBandSelection selection = SelectTileBands(TiltedView(60.0f, 12.3f, 1.2e8, 0.8e8));
  ASSERT_EQ(4u, selection.bands.size());
  const int32_t tileLevels[] = {11, 10, 8, 6};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tileLevels[i], TileBandTileLevel(selection.bands[i].level)) << i;
    EXPECT_EQ(static_cast<int32_t>(i) + 1, selection.bands[i].ordinal);
  }
  EXPECT_EQ(6, selection.levelCount);
  // Near the camera first: each band starts where the one before ended.
  EXPECT_DOUBLE_EQ(1.2e8, selection.bands[0].py[3]);
  EXPECT_DOUBLE_EQ(selection.bands[0].py[0], selection.bands[1].py[3]);

  // Low zooms: every band level is at least 3.
  for (const TileBand& band : SelectTileBands(TiltedView(60.0f, 4.2f, 1.2e8, 0.5e8)).bands) {
    EXPECT_GE(band.level, 3.0f);
  }
}

TEST(VisibleTilesTest, BandsNorthOfTheWorldAreDroppedAndStraddlingOnesClipped) {
  EXPECT_TRUE(SelectTileBands(TiltedView(10.0f, 12.0f, -1.0e5, -2.0e5)).bands.empty());
  const TileBandSelection straddling = SelectTileBands(TiltedView(10.0f, 12.0f, 1.0e5, -1.0e5));
  ASSERT_EQ(1u, straddling.bands.size());
  for (double y : straddling.bands[0].py) EXPECT_GE(y, 0.0);
  EXPECT_EQ(0.0f, straddling.bands[0].angle);
}

TEST(VisibleTilesTest, BandsOf4096PixelsOrMoreAreSplitAndNumberedInOrder) {
  // Level 12: 256 units a pixel. A flat view 10000 pixels deep: 4046, 4046
  // and the rest, far first.
  const TileBandSelection deep = SelectTileBands(TiltedView(10.0f, 12.0f, 1.2e8, 1.2e8 - 10000 * 256.0));
  ASSERT_EQ(3u, deep.bands.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(static_cast<int32_t>(i) + 1, deep.bands[i].ordinal);
    EXPECT_LT(deep.bands[i].depth, kTileBandMaxPixels);
  }
  EXPECT_NEAR(4046.0, deep.bands[0].depth, 1e-6);
  EXPECT_NEAR(10000.0 - 2 * 4046.0, deep.bands[2].depth, 1e-6);
  EXPECT_DOUBLE_EQ(deep.bands[0].py[3], deep.bands[1].py[0]) << "the parts meet";
  // A steep band too wide for its level splits in quarters.
  const TileBandSelection wide = SelectTileBands(TiltedView(60.0f, 12.3f, 1.2e8, 1.2e8 - 1.0e5, 5000 * 294.0));
  ASSERT_EQ(4u, wide.bands.size());
  for (const TileBand& band : wide.bands) EXPECT_LT(band.width, kTileBandMaxPixels);
  // A level without a unit (no map state) has no bands.
  TileBandView none = TiltedView(10.0f, 12.0f, 1.2e8, 1.19e8);
  none.unit = [](float, float) { return 0.0; };
  EXPECT_TRUE(SelectTileBands(none).bands.empty());
}

TEST(VisibleTilesTest, ABandRasterisesIntoTheTilesItCoversRowByRow) {
  const double t = 65536.0;  // level 12
  TileBand band;
  band.level = 12.4f;
  const double xs[4] = {1.5 * t, 2.5 * t, 2.5 * t, 1.5 * t};
  const double ys[4] = {1.5 * t, 1.5 * t, 2.5 * t, 2.5 * t};
  for (int i = 0; i < 4; ++i) {
    band.px[i] = xs[i];
    band.py[i] = ys[i];
  }
  const std::vector<TileBandEntry> entries = RasteriseTileBand(band);
  ASSERT_EQ(4u, entries.size());
  EXPECT_TRUE(entries[0].coord == TileCoord(1, 1, 12));
  EXPECT_TRUE(entries[1].coord == TileCoord(2, 1, 12));
  EXPECT_TRUE(entries[2].coord == TileCoord(1, 2, 12));
  EXPECT_TRUE(entries[3].coord == TileCoord(2, 2, 12));
  EXPECT_DOUBLE_EQ(-0.5 * t, entries[0].offsetX);
  EXPECT_DOUBLE_EQ(0.5 * t, entries[3].offsetY);

  // A band within one tile column marks the whole range.
  for (int i = 0; i < 4; ++i) band.px[i] = 1.2 * t + (i == 1 || i == 2 ? 0.5 * t : 0.0);
  EXPECT_EQ(2u, RasteriseTileBand(band).size());
}

}  // namespace
