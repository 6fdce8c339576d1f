// Visible tile selection: the flat selection's range over the world and its
// quadrilateral test, the band levels of tilted views, the footprint of the
// one-band and the tilted paths, world clipping and band rasterisation.
#include "OrvoCommon/tile/gl_visible_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A camera at the middle of the quad's near edge looking north, ten world
// units a metre, the horizon 2000 km away.
constexpr double kTestUnitsPerMetre = 10.0;
constexpr double kTestHorizonMetres = 2.0e6;

TileBandView TiltedView(float pitch, float zoom, double nearY, double farY, double width = 2.0e5) {
  TileBandView view;
  view.pitch = pitch;
  view.stableZoom = zoom;
  view.unit = TestUnit;
  view.unitsPerMetre = kTestUnitsPerMetre;
  view.horizonMetres = kTestHorizonMetres;
  const double left = 1.0e8;
  const double right = 1.0e8 + width;
  view.centreX = (left + right) * 0.5;
  view.centreY = nearY;
  const double xs[4] = {left, right, right, left};
  const double ys[4] = {farY, farY, nearY, nearY};
  for (int i = 0; i < 4; ++i) {
    view.quad.x[i] = xs[i];
    view.quad.y[i] = ys[i];
  }
  return view;
}

// The view turned by 90 degrees about its centre: (dx, dy) -> (-dy, dx).
TileBandView TurnedView(TileBandView view) {
  auto turn = [&](double* x, double* y) {
    const double dx = *x - view.centreX;
    const double dy = *y - view.centreY;
    *x = view.centreX - dy;
    *y = view.centreY + dx;
  };
  for (int i = 0; i < 4; ++i) turn(&view.quad.x[i], &view.quad.y[i]);
  view.mapAngle += 90.0f;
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
  // Near the camera first, from the centre's line: each band as deep as its
  // pixels of its level and starting 100 metres before the one before
  // ended; the last one ends at the horizon's reach, (2 - 1.9 * 9.3 / 17) *
  // 2000 km.
  EXPECT_DOUBLE_EQ(1.2e8, selection.bands[0].py[3]);
  const double overlap = 100.0 * kTestUnitsPerMetre;
  for (size_t i = 0; i + 1 < 3; ++i) {
    EXPECT_NEAR(kTileBandDepthPixels[i], selection.bands[i].depth, 1e-6) << i;
    EXPECT_NEAR(selection.bands[i].py[0] + overlap, selection.bands[i + 1].py[3], 1e-6) << i;
  }
  const double reach = (2.0 - 1.9 * (12.3 - 3.0) / 17.0) * kTestUnitsPerMetre * kTestHorizonMetres;
  double used = 0.0;
  for (const TileBand& band : selection.bands) used += band.depth * TestUnit(0.0f, band.level);
  EXPECT_NEAR(reach, used, 1.0);
  EXPECT_LT(selection.bands[3].depth, kTileBandDepthPixels[3]) << "the last band is cut short";
  // The bands widen with the footprint: 1.05 x its half-width at the first
  // band's far line, 1.2 x the quad's at the centre.
  EXPECT_NEAR(1.05 * 1.2 * 2.0e5, selection.bands[0].px[1] - selection.bands[0].px[0], 1e-3);
  // Without a horizon there is no depth and no band.
  TileBandView blind = TiltedView(60.0f, 12.3f, 1.2e8, 0.8e8);
  blind.horizonMetres = 0.0;
  EXPECT_TRUE(SelectTileBands(blind).bands.empty());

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
  // Level 12: 256 units a pixel. A flat view 10000 pixels deep reaches 1.1
  // times as far: 4046, 4046 and the rest, far first.
  const TileBandSelection deep = SelectTileBands(TiltedView(10.0f, 12.0f, 1.2e8, 1.2e8 - 10000 / 1.1 * 256.0));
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
  const float firstLevel = TileBandLevels(12.3f)[0];
  EXPECT_EQ(4, std::count_if(wide.bands.begin(), wide.bands.end(),
                             [&](const TileBand& band) { return band.level == firstLevel; }));
  for (const TileBand& band : wide.bands) EXPECT_LT(band.width, kTileBandMaxPixels);
  // A level without a unit (no map state) has no bands.
  TileBandView none = TiltedView(10.0f, 12.0f, 1.2e8, 1.19e8);
  none.unit = [](float, float) { return 0.0; };
  EXPECT_TRUE(SelectTileBands(none).bands.empty());
}

TEST(VisibleTilesTest, TheOneBandFootprintReachesFurtherOverHighGround) {
  // The quad is 1000 pixels deep at each level; the band's depth in
  // pixels of the stable zoom.
  struct Case {
    double altitude;
    float zoom;
    double depth;
  };
  const Case cases[] = {
      {0.0, 17.0f, 1100.0},               // 1.1 x the quad
      {6000.0, 17.0f, 4096.0 - 5.0 / 8},  // 4096 pixels less 5 units
      {6000.0, 15.0f, 1100.0},            // only between levels 16 and 18
      {6000.0, 18.5f, 1500.0},            // 1.5 x the quad
      {5000.0, 18.5f, 1100.0},            // above 5000 metres only
  };
  for (const Case& c : cases) {
    const double u = TestUnit(0.0f, c.zoom);
    TileBandView view = TiltedView(20.0f, c.zoom, 1.2e8, 1.2e8 - 1000.0 * u, 200.0 * u);
    view.centreAltitude = c.altitude;
    const TileBandSelection selection = SelectTileBands(view);
    ASSERT_EQ(1u, selection.bands.size()) << c.altitude << " " << c.zoom;
    EXPECT_NEAR(c.depth, selection.bands[0].depth, 1e-3) << c.altitude << " " << c.zoom;
    EXPECT_NEAR(1.2 * 200.0, selection.bands[0].width, 1e-3) << c.altitude << " " << c.zoom;
  }
}

TEST(VisibleTilesTest, ACameraOutsideTheQuadStartsTheFootprintBehindItsNearEdge) {
  // Camera 5000 units south of the near edge: the near corners pushed 1.1
  // along the sides, the depth 1.1 x the pushed side.
  const double depth = 1.0e5;
  TileBandView view = TiltedView(20.0f, 12.0f, 1.2e8, 1.2e8 - depth);
  view.centreY += 5000.0;
  const TileBandSelection selection = SelectTileBands(view);
  ASSERT_EQ(1u, selection.bands.size());
  const TileBand& band = selection.bands[0];
  EXPECT_NEAR(1.2e8 + 0.1 * depth, band.py[3], 1e-6);
  EXPECT_NEAR(1.2e8 + 0.1 * depth - 1.21 * depth, band.py[0], 1e-6);
}

// A steep camera whose foot lies behind the quad's near edge: the first
// band and the reach start at the camera's line (raised ground between the
// two shows in the frame), the later bands stay where they are but for the
// far end, which keeps its distance from the camera; a camera on the near
// edge keeps the quad as its reach.
TEST(VisibleTilesTest, ASteepCameraBehindTheQuadReachesBackToItsFoot) {
  TileBandView view = TiltedView(60.0f, 12.3f, 1.2e8, 0.8e8);
  const TileBandSelection onEdge = SelectTileBands(view);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(view.quad.x[i], onEdge.reach.x[i]) << i;
    EXPECT_EQ(view.quad.y[i], onEdge.reach.y[i]) << i;
  }
  constexpr double kBehind = 8000.0;
  view.centreY += kBehind;
  const TileBandSelection behind = SelectTileBands(view);
  ASSERT_EQ(onEdge.bands.size(), behind.bands.size());
  ASSERT_FALSE(behind.bands.empty());
  EXPECT_DOUBLE_EQ(1.2e8 + kBehind, behind.bands[0].py[2]);
  EXPECT_DOUBLE_EQ(1.2e8 + kBehind, behind.bands[0].py[3]);
  EXPECT_DOUBLE_EQ(onEdge.bands[0].py[0], behind.bands[0].py[0]) << "its far edge stays";
  EXPECT_NEAR(onEdge.bands[0].depth + kBehind / TestUnit(0.0f, behind.bands[0].level), behind.bands[0].depth, 1e-6);
  // The last band still ends at the horizon's reach from the camera.
  const size_t last = behind.bands.size() - 1;
  for (size_t b = 1; b < behind.bands.size(); ++b) {
    for (int i = 0; i < 4; ++i) {
      const double moved = b == last && i < 2 ? kBehind : 0.0;
      EXPECT_DOUBLE_EQ(onEdge.bands[b].py[i] + moved, behind.bands[b].py[i]) << b << " " << i;
    }
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(view.quad.x[i], behind.reach.x[i]) << i;
    EXPECT_DOUBLE_EQ(view.quad.y[i] + (i >= 2 ? kBehind : 0.0), behind.reach.y[i]) << i;
  }
}

TEST(VisibleTilesTest, BandsTurnWithTheMapAngle) {
  for (float pitch : {20.0f, 60.0f}) {
    const TileBandView view = TiltedView(pitch, 12.3f, 1.2e8, 1.2e8 - 2.0e5);
    const TileBandSelection straight = SelectTileBands(view);
    const TileBandSelection turned = SelectTileBands(TurnedView(view));
    ASSERT_EQ(straight.bands.size(), turned.bands.size()) << pitch;
    ASSERT_FALSE(straight.bands.empty());
    for (size_t b = 0; b < straight.bands.size(); ++b) {
      for (int i = 0; i < 4; ++i) {
        const double dx = straight.bands[b].px[i] - view.centreX;
        const double dy = straight.bands[b].py[i] - view.centreY;
        EXPECT_NEAR(view.centreX - dy, turned.bands[b].px[i], 1e-3) << pitch << " " << b << " " << i;
        EXPECT_NEAR(view.centreY + dx, turned.bands[b].py[i], 1e-3) << pitch << " " << b << " " << i;
      }
    }
  }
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
