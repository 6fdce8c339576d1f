#include "collision/preframe/map_preframe_data_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "qtk/grid_key.h"

namespace veld {
namespace {

TEST(MapPreframeDataSource, IndexesTheVisibleTilesByLevelWrappedColumnAndRow) {
  MapPreframeDataSource source;
  // Level 3 has 8 columns: -1 wraps to 7, 9 to 1.
  const std::vector<uint64_t> keys = {qtk::MakeGridKey(3, 2, 5), qtk::MakeGridKey(3, -1, 4),
                                      qtk::MakeGridKeyEx(3, 9, 6, 12, 4)};
  source.rebuild(keys, 1000);
  EXPECT_EQ(3, source.frameLevel());
  EXPECT_EQ(3u, source.tileCount());
  EXPECT_NE(nullptr, source.findTile(3, 2, 5));
  EXPECT_NE(nullptr, source.findTile(3, 7, 4));
  EXPECT_EQ(source.findTile(3, 7, 4), source.findTile(3, -1, 4));
  EXPECT_NE(nullptr, source.findTile(3, 1, 6));  // data type and style level ignored
  EXPECT_EQ(nullptr, source.findTile(3, 2, 6));
  EXPECT_EQ(nullptr, source.findTile(4, 2, 5));

  struct Case {
    int32_t level, column, wrapped;
  } cases[] = {{3, -1, 7}, {3, -9, 7}, {3, 8, 0}, {3, 17, 1}, {0, 5, 0}, {20, -1, (1 << 20) - 1}};
  for (const Case& c : cases) EXPECT_EQ(c.wrapped, MapPreframeDataSource::wrapColumn(c.level, c.column));
}

TEST(MapPreframeDataSource, FindsTheTileUnderALevelTwentyPosition) {
  MapPreframeDataSource source;
  source.rebuild({qtk::MakeGridKey(18, 100, 200), qtk::MakeGridKey(18, (1 << 18) - 1, 200)}, 0);
  // A level-18 tile is 256 << 2 level-20 pixels wide.
  const int32_t tile = 256 << 2;
  EXPECT_EQ(source.findTile(18, 100, 200), source.findTileAtWorld(100 * tile + 5, 200 * tile + tile - 1));
  EXPECT_EQ(nullptr, source.findTileAtWorld(101 * tile, 200 * tile));
  // West of the origin: the last column of the level.
  EXPECT_EQ(source.findTile(18, -1, 200), source.findTileAtWorld(-3, 200 * tile));
  EXPECT_NE(nullptr, source.findTileAtWorld(-3, 200 * tile));
}

TEST(MapPreframeDataSource, RecordsKeepTheirResultsFifteenSecondsAfterTheirLastUse) {
  MapPreframeDataSource source;
  const uint64_t key = qtk::MakeGridKey(16, 10, 20);
  source.rebuild({key}, 0);
  MapPreframeTileRecord* record = source.findTile(16, 10, 20);
  ASSERT_NE(nullptr, record);
  MapPreviousLabelResult& entry = record->labels[77];
  EXPECT_EQ(1, entry.value);
  EXPECT_EQ(-1, entry.first);
  EXPECT_EQ(0, entry.valid);
  entry.visible = 1;
  entry.valid = 1;

  // Out of view for a while, back within 15 s of its last use: the same
  // record.
  source.rebuild({}, 10000);
  EXPECT_EQ(nullptr, source.findTile(16, 10, 20));
  source.rebuild({key}, kPreframeTileLifetimeMs);
  ASSERT_NE(nullptr, source.findTile(16, 10, 20));
  EXPECT_EQ(1, source.findTile(16, 10, 20)->labels[77].valid);

  // Longer: a fresh record.
  source.rebuild({}, kPreframeTileLifetimeMs + 1);
  source.rebuild({key}, 2 * kPreframeTileLifetimeMs + 1);
  ASSERT_NE(nullptr, source.findTile(16, 10, 20));
  EXPECT_TRUE(source.findTile(16, 10, 20)->labels.empty());
}

TEST(MapPreframeDataSource, TheCacheHoldsAtMostOneHundredFiftyRecords) {
  MapPreframeDataSource source;
  std::vector<uint64_t> keys;
  for (int32_t i = 0; i < 200; ++i) keys.push_back(qtk::MakeGridKey(17, i, 3));
  source.rebuild(keys, 0);
  EXPECT_EQ(kPreframeTileCacheCapacity, source.cachedCount());
  EXPECT_EQ(kPreframeTileCacheCapacity, source.tileCount());
  EXPECT_EQ(nullptr, source.findTile(17, 0, 3));
  EXPECT_NE(nullptr, source.findTile(17, 199, 3));
  // The frame's own index may point only at records still cached; the
  // oldest ones made room.
  source.rebuild({keys.back()}, 1);
  EXPECT_NE(nullptr, source.findTile(17, 199, 3));
  EXPECT_LE(source.cachedCount(), kPreframeTileCacheCapacity);
  // A key of a level beyond 20 gets no record.
  source.rebuild({qtk::MakeGridKey(25, 1, 1)}, 2);
  EXPECT_EQ(0u, source.tileCount());
}

}  // namespace
}  // namespace veld
