// The tile keys of the engine's tile labels: both key forms of a tile, and
// the SDK wrapper's keys of its visible rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OrvoCommon/core/gl_tile_keys.h"
#include "OrvoCommon/style/poi_icon_style.h"
#include "engine/object/orvo_engine_poi_features.h"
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

// A tile label as the sprites' POI feature: position, id, name and
// category carried over, the key made from the position; the weight becomes the priority and the display
// level the lowest zoom, both only when positive and finite; the highest
// zoom is the style table's last level.
TEST(EngineTileLabelKeysTest, ALabelBecomesAPoiFeature) {
  constexpr float kLast = static_cast<float>(orvo_common::kPoiZoomLevelCount - 1);
  struct Case {
    const char* name;
    float weight;
    float displayLevel;
    uint64_t priority;
    float minZoom;
  };
  const Case cases[] = {
      {"weight and level", 812.75f, 14.0f, 812, 14.0f},
      {"none set", 0.0f, 0.0f, 0, 0.0f},
      {"negative weight, negative level", -3.0f, -1.0f, 0, 0.0f},
      {"not finite", NAN, NAN, 0, 0.0f},
      {"a weight past 64 bits, a level past the table", 1e30f, 40.0f, static_cast<uint64_t>(9.2e18f), kLast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvo_common::TileLabel label;
    label.x = 218888552.9;
    label.y = 117287574.6;
    label.positionKey = orvo_common::tileLabelPositionKey(label.x, label.y);
    label.poiId = 1118368720830803;
    label.name = "Summit";
    label.mainKey = 10002;
    label.subKey = 23;
    label.weight = c.weight;
    label.displayLevel = c.displayLevel;
    const std::shared_ptr<const PoiFeature> f = OrvoEnginePoiFeatures::FeatureOf(label);
    ASSERT_NE(nullptr, f);
    // The sprites' key puts x 32 bits up, not the label's 28.
    EXPECT_EQ((uint64_t{218888552} & 0x0FFFFFFF) << 32 | (uint64_t{117287574} & 0x0FFFFFFF), f->key);
    EXPECT_EQ(1118368720830803u, f->poiId);
    EXPECT_DOUBLE_EQ(label.x, f->x);
    EXPECT_DOUBLE_EQ(label.y, f->y);
    EXPECT_EQ("Summit", f->name);
    EXPECT_EQ(10002, f->type);
    EXPECT_EQ(23, f->subtype);
    EXPECT_EQ(c.priority, f->priority);
    EXPECT_FLOAT_EQ(c.minZoom, f->minZoom);
    EXPECT_FLOAT_EQ(kLast, f->maxZoom);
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
