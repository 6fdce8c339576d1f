// Polygon sub-resources: style items, batches, level ranges and the merge.
#include <gtest/gtest.h>

#include "map_base/polygon/polygon_constants.h"
#include "map_base/polygon/polygon_sub_resource.h"

namespace {

// Checks that updates given in no sorted order widen one level range, and that the starting 0 does
// not count as a level seen.
TEST(PolygonSubResourceTest, LevelRangeKeepsTheSmallestAndTheLargest) {
  maco::BmdPolygonBatchSubResource sub(0, 0);
  EXPECT_EQ(1, sub.BatchFlag());
  EXPECT_EQ(0, sub.LevelFirst());
  EXPECT_EQ(0, sub.LevelSecond());
  sub.UpdateLevelRange(12, 12.0f, 13.0f);
  sub.UpdateLevelRange(9, 10.0f, 12.0f);
  sub.UpdateLevelRange(15, 11.0f, 18.0f);
  EXPECT_EQ(9, sub.LevelFirst());
  EXPECT_EQ(15, sub.LevelSecond());
  // The two floats widen separately: 10 comes from the second call, 18 from the third.
  EXPECT_FLOAT_EQ(10.0f, sub.GetMinLevel());
  EXPECT_FLOAT_EQ(18.0f, sub.GetMaxLevel());
}

}  // namespace
