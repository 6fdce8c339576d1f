// The tile keys of the engine's tile labels: both key forms of a tile, and
// the SDK wrapper's keys of its visible rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "OrvoCommon/core/gl_tile_keys.h"
#include "engine/object/orvo_engine_tile_labels.h"
#include "engine/sdk/orvo_sdk_map_engine.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"

namespace {

// Both key forms name the same tile; 0, a mortonTileId without a level
// marker and a key above 32 bits without level bits name none.
TEST(EngineTileLabelKeysTest, ViewKeysAndMortonKeysNameTheSameTile) {
  struct Case {
    const char* name;
    uint64_t key;
    qtk::GridKey tile;
  };
  const Case cases[] = {
      {"view key", PackTileKey(16, 53957, 18930), qtk::MakeGridKey(16, 53957, 18930)},
      {"full grid key", qtk::MakeGridKeyEx(16, 53957, 18930, 3, 2), qtk::MakeGridKey(16, 53957, 18930)},
      {"morton key", mortonTileId(5, 9, 12), qtk::MakeGridKey(12, 5, 9)},
      {"zero", 0, 0},
      {"no level marker", 0x5, 0},
      {"wide without level", uint64_t{1} << 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tile, OrvoEngineTileLabels::TileKeyOf(c.key));
  }
}

}  // namespace

namespace {

// The SDK wrapper's keys of its visible rectangle: every equal-angle tile
// between the corners, whichever corner comes first (rows count
// northwards, so the north-west corner has the larger row), columns
// outside, rows inside, as view tile keys; levels past the grid and areas
// of too many tiles give none.
TEST(SdkTileKeysOfAreaTest, EveryTileBetweenTheCornersInEitherOrder) {
  constexpr int kLevel = 16;
  // The tile of the fixture city's centre.
  int32_t column = 0, row = 0;
  ASSERT_TRUE(qtk::geo::TileOfLonLatUnits(kLevel, 60.005, 116.4, column, row));
  const qtk::geo::GeoBounds first = qtk::geo::TileBounds(column, row, kLevel);
  const qtk::geo::GeoBounds last = qtk::geo::TileBounds(column + 1, row + 2, kLevel);
  const double inset = (first.east - first.west) / 4;
  // North-west corner of the top-left tile, south-east of the bottom-right.
  const double northLat = last.north - inset, westLon = first.west + inset;
  const double southLat = first.south + inset, eastLon = last.east - inset;
  std::vector<uint64_t> want;
  for (int32_t c = column; c <= column + 1; ++c) {
    for (int32_t r = row; r <= row + 2; ++r) want.push_back(PackTileKey(kLevel, c, r));
  }
  std::vector<uint64_t> keys;
  ASSERT_TRUE(SdkTileKeysOfArea(kLevel, northLat, westLon, southLat, eastLon, &keys));
  EXPECT_EQ(want, keys);
  ASSERT_TRUE(SdkTileKeysOfArea(kLevel, southLat, westLon, northLat, eastLon, &keys));
  EXPECT_EQ(want, keys);
  // Each key names its tile for the label loader as it is.
  EXPECT_EQ(qtk::MakeGridKey(kLevel, column, row), OrvoEngineTileLabels::TileKeyOf(keys.front()));

  keys = {1};
  EXPECT_FALSE(SdkTileKeysOfArea(25, northLat, westLon, southLat, eastLon, &keys));
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(SdkTileKeysOfArea(kLevel, 60.0, 100.0, 50.0, 120.0, &keys));
  EXPECT_TRUE(keys.empty());
}

}  // namespace
