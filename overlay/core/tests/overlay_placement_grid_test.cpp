#include "overlay/core/overlay_placement_grid.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

OverlayPlacementGrid Grid(int32_t right, int32_t bottom, int32_t cellSize = 128) {
  OverlayPlacementGrid grid;
  OverlayPlacementGrid::Bounds bounds{0, 0, right, bottom};
  grid.init(&bounds, cellSize);
  return grid;
}

TEST(OverlayPlacementGridTest, PlacesReportsOverlapsAndOutsideRectangles) {
  OverlayPlacementGrid grid = Grid(512, 512);
  struct Case {
    const char* what;
    double l, t, r, b;
    int32_t expected;
  };
  const Case cases[] = {
      {"wholly left of the bounds", -40, 10, -1, 30, OverlayPlacementGrid::kOutside},
      {"touching the left bound from outside", -40, 10, 0, 30, OverlayPlacementGrid::kOutside},
      {"first of two equal", 100, 100, 140, 140, OverlayPlacementGrid::kPlaced},
      {"second of two equal", 100, 100, 140, 140, OverlayPlacementGrid::kOverlaps},
      {"touching its right edge", 140, 100, 180, 140, OverlayPlacementGrid::kPlaced},
      {"touching its bottom edge", 100, 140, 140, 180, OverlayPlacementGrid::kPlaced},
      {"overlapping one pixel in another cell", 179, 139, 300, 300, OverlayPlacementGrid::kOverlaps},
      {"NaN edges", 0.0 / 0.0, 10, 20, 30, OverlayPlacementGrid::kOutside},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, grid.place(c.l, c.t, c.r, c.b, true)) << c.what;
  ASSERT_EQ(3u, grid.getCount());
  EXPECT_EQ(1, grid.getEntry(0)->hitCount);
  EXPECT_EQ(1, grid.getEntry(1)->hitCount);
  EXPECT_EQ(0, grid.getEntry(2)->hitCount);
  // A test without insert registers nothing.
  EXPECT_EQ(OverlayPlacementGrid::kPlaced, grid.place(400, 400, 420, 420, false));
  EXPECT_EQ(OverlayPlacementGrid::kPlaced, grid.place(400, 400, 420, 420, true));
  EXPECT_EQ(4u, grid.getCount());
}

TEST(OverlayPlacementGridTest, TheBlockDoublesWhenFull) {
  OverlayPlacementGrid grid = Grid(4096, 64);
  EXPECT_EQ(256u, grid.getCapacity());
  for (int i = 0; i < 257; ++i) {
    ASSERT_EQ(OverlayPlacementGrid::kPlaced, grid.place(i * 10, 0, i * 10 + 5, 5, true)) << i;
  }
  EXPECT_EQ(512u, grid.getCapacity());
  EXPECT_EQ(257u, grid.getCount());
  // The rectangles before and after the growth are still found.
  EXPECT_EQ(OverlayPlacementGrid::kOverlaps, grid.place(1, 1, 2, 2, true));
  EXPECT_EQ(OverlayPlacementGrid::kOverlaps, grid.place(2561, 1, 2562, 2, true));
  EXPECT_EQ(1, grid.getEntry(256)->hitCount);
}

// Rectangles reaching far past the bounds use the border cells: they are
// found by later rectangles anywhere they cover, and the cell walk stays
// within the grid however large they are.
TEST(OverlayPlacementGridTest, CellRangesAreClampedIntoTheGrid) {
  OverlayPlacementGrid grid = Grid(512, 512);
  EXPECT_EQ(OverlayPlacementGrid::kPlaced, grid.place(500, -1e12, 1e12, 10, true));
  EXPECT_EQ(OverlayPlacementGrid::kOverlaps, grid.place(505, 0, 511, 5, true));
  EXPECT_EQ(OverlayPlacementGrid::kPlaced, grid.place(0, 0, 10, 10, true));
  // Unclamped, the columns past the right edge would name cells of the
  // next row: a rectangle there must not block one that lies only in it.
  EXPECT_EQ(OverlayPlacementGrid::kPlaced, grid.place(0, 128, 10, 138, true));
  EXPECT_EQ(OverlayPlacementGrid::kOverlaps, grid.place(-1e30, -1e30, 1e30, 1e30, false));
  EXPECT_EQ(OverlayPlacementGrid::kPlaced, grid.place(-1e30, 400, 1e30, 1e30, true));
  EXPECT_EQ(OverlayPlacementGrid::kOverlaps, grid.place(256, 500, 260, 505, true));
}

TEST(OverlayPlacementGridTest, ResetKeepsOrRebuildsTheCells) {
  OverlayPlacementGrid grid = Grid(256, 256);
  EXPECT_EQ(3u, grid.getColumns());
  EXPECT_EQ(3u, grid.getRows());
  grid.place(10, 10, 20, 20, true);
  // Equal bounds: the rectangles are forgotten, the cells stay.
  grid.reset({0, 0, 256, 256});
  EXPECT_EQ(0u, grid.getCount());
  EXPECT_EQ(OverlayPlacementGrid::kPlaced, grid.place(10, 10, 20, 20, true));
  // Another right edge: new bounds and cells of the new size.
  grid.reset({0, 0, 1024, 256});
  EXPECT_EQ(1024, grid.getBounds().right);
  EXPECT_EQ(9u, grid.getColumns());
  EXPECT_EQ(OverlayPlacementGrid::kPlaced, grid.place(900, 10, 1000, 20, true));
  EXPECT_EQ(OverlayPlacementGrid::kOverlaps, grid.place(990, 15, 995, 16, true));
  EXPECT_EQ(OverlayPlacementGrid::kPlaced, grid.place(300, 10, 400, 20, true));
  // Cell sizes of 0 or less take the default.
  for (int32_t size : {0, -5}) {
    OverlayPlacementGrid g = Grid(256, 256, size);
    EXPECT_EQ(128, g.getCellSize()) << size;
    EXPECT_EQ(3u, g.getColumns()) << size;
  }
  // Before any init nothing lies inside.
  OverlayPlacementGrid empty;
  EXPECT_EQ(OverlayPlacementGrid::kOutside, empty.place(0, 0, 1, 1, true));
}

}  // namespace
}  // namespace veld
