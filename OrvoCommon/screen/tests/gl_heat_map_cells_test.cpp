// Heat-map cells: square binning at a latitude, the stepped gradient,
// meshes split at 5000 cells, the zoom range, cell queries, and grid
// layers of the app's own cells.
#include "OrvoCommon/screen/gl_heat_map_cells.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_heat_map_overlays.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace heat_map_cells_test {
namespace {

// Two weighted sums and a lookup pin down square binning: points go in as (x, y, weight) triples,
// and each cell is keyed "column-row" from the whole number of pitches in x and y.
TEST(HeatMapCellsTest, SquaresOfFortyMetresAtTheEquator) {
  const HeatMapShape shape = MakeHeatMapShape(40.0, 0.0f, 0.0, 0);
  EXPECT_FALSE(shape.hexagons);
  EXPECT_NEAR(shape.pitch, 267.93, 0.01);
  // The last two points straddle the first column edge: 267 is short of the 267.93 pitch and stays
  // in column 0 with total 1 + 2 = 3, while 268 is past it and opens column 1 with total 4.
  const double points[] = {0, 0, 1, 267, 10, 2, 268, 10, 4};
  HeatMapBinning binning;
  binning.Aggregate(points, 3, shape);
  ASSERT_EQ(binning.Cells().size(), 2u);
  ASSERT_EQ(binning.Cells().count("0-0"), 1u);
  ASSERT_EQ(binning.Cells().count("1-0"), 1u);
  EXPECT_EQ(binning.Cells().at("0-0")->total, 3.0);
  EXPECT_EQ(binning.Cells().at("0-0")->positions, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(binning.LargestTotal(), 4.0);

  // The cell under a point: its total, its points in binning order, its
  // centre absolute.
  const std::shared_ptr<HeatMapCell> cell = binning.QueryCell(100.0, 100.0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->total, 3.0);
  EXPECT_EQ(cell->positions, (std::vector<int32_t>{0, 1}));
  EXPECT_NEAR(cell->x, shape.pitch / 2.0, 1e-6);
  // 5000 / 267.93 is about 18.7, a column where no point fell, so an empty cell comes back as null
  // rather than as a cell of total 0.
  EXPECT_EQ(binning.QueryCell(5000.0, 5000.0), nullptr);
}

TEST(HeatMapCellsTest, GradientStepsPickTheLastStartAtOrBelow) {
  const std::vector<HeatMapRgba> colors = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  const std::vector<float> starts = {0.2f, 0.5f, 0.8f};
  struct Case {
    double total;
    double maximum;
    size_t expected;
  };
  // Shares of the maximum against the starts: 0.1 is below the first start and still takes colour
  // 0, 0.3 also takes 0, 0.6 takes 1, 0.9 takes 2. A total above the maximum (25 of 10) stays at
  // 2, so the fourth colour, which has no start, is not reached.
  const Case cases[] = {{1, 10, 0}, {3, 10, 0}, {6, 10, 1}, {9, 10, 2}, {25, 10, 2}};
  for (const Case& c : cases) {
    HeatMapRgba color{};
    ASSERT_TRUE(HeatMapGradientColor(c.total, c.maximum, colors, starts, &color));
    EXPECT_EQ(color, colors[c.expected]) << c.total;
  }
  HeatMapRgba color{};
  EXPECT_FALSE(HeatMapGradientColor(1, 10, {}, starts, &color));
}

TEST(HeatMapCellsTest, MeshesHoldAtMost5000CellsAndNeedColours) {
  const HeatMapShape shape = MakeHeatMapShape(40.0, 0.0f, 0.0, 0);
  std::vector<double> points;
  for (int i = 0; i < 12000; ++i) {
    // 200 columns by 60 rows, one point per cell. The added 1.0 keeps each point off the cell's
    // edge, where rounding could push it into a neighbour and lower the count of 12000.
    points.push_back((i % 200) * shape.pitch + 1.0);
    points.push_back((i / 200) * shape.pitch + 1.0);
    points.push_back(1.0);
  }
  HeatMapBinning binning;
  binning.Aggregate(points.data(), 12000, shape);
  ASSERT_EQ(binning.Cells().size(), 12000u);
  const std::vector<HeatMapMesh> meshes = binning.BuildMeshes({{1, 0, 0, 1}}, {}, 0);
  ASSERT_EQ(meshes.size(), 3u);
  EXPECT_EQ(meshes[0].vertices.size(), 5000u * 4);
  EXPECT_EQ(meshes[1].vertices.size(), 5000u * 4);
  EXPECT_EQ(meshes[2].vertices.size(), 2000u * 4);
  EXPECT_EQ(meshes[0].indexes->size(), 5000u * 6);
  // A mesh's indexes address its own vertices alone: 5000 squares of 4 corners give 0 to 19999.
  EXPECT_LT(*std::max_element(meshes[0].indexes->begin(), meshes[0].indexes->end()), 20000);
  // No gradient colours: nothing to draw with.
  EXPECT_TRUE(binning.BuildMeshes({}, {}, 0).empty());
}

TEST(HeatMapCellsTest, GridCellsSplitAt5000AndSkipCellsShortOfCorners) {
  // Twelve doubles make six x, y corners. Every cell points at this one array, so it has to
  // outlive the mesh building.
  std::vector<double> corners(12, 1.0);
  std::vector<HeatMapGridSource> cells(12000, HeatMapGridSource{corners.data(), 6, {1, 1, 1, 1}});
  cells[7].cornerCount = 4;  // a square among hexagons
  const std::vector<HeatMapMesh> meshes = BuildHeatMapGridMeshes(cells, 6);
  ASSERT_EQ(meshes.size(), 3u);
  EXPECT_EQ(meshes[0].vertices.size(), 5000u * 6);
  // The skipped cell takes no place in its mesh: the first still fills up to 5000, and the
  // shortfall shows in the last, 11999 - 10000 = 1999.
  EXPECT_EQ(meshes[2].vertices.size(), 1999u * 6);
  EXPECT_LT(*std::max_element(meshes[0].indexes->begin(), meshes[0].indexes->end()), 30000);
}

TEST(GLHeatMapOverlayDrawTest, DrawsInsideItsZoomRangeOnly) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  GLRenderContext render;
  GLHeatMapOptions options;
  const double points[] = {kHeatMapOriginX + 10, kHeatMapOriginY + 10, 1.0};
  options.SetPoints(points, 1, true);
  GLHeatMapOverlay heat;
  heat.SetOptions(&options);
  heat.SetColors({{1, 0, 0, 1}});
  // The values sit below the lower limit, exactly on it and far above it: 3.0 has to draw, so the
  // limit is inclusive.
  for (float zoom : {2.5f, 3.0f, 20.0f}) {
    orvo_owner_test::FlatView view(kHeatMapOriginX, kHeatMapOriginY, 8);
    view.zoom = zoom;
    orvo_owner_test::FlatViewOwner owner(view);
    GLOverlayMapContext context(&owner, nullptr, nullptr);
    context.SetRenderContext(&render);
    context.UpdateMapState();
    heat.SetMapContext(&context);
    heat.Release();
    heat.Draw();
    EXPECT_EQ(heat.MeshCount(), zoom < 3.0f ? 0u : 1u) << zoom;
    // The context ends with this iteration while the overlay lives on, so the pointer is cleared
    // first.
    heat.SetMapContext(nullptr);
  }
  // The query needs no map context: the binned cells are still there after the last one was
  // detached. Hiding the overlay then makes the same query answer null.
  ASSERT_NE(heat.QueryCell(kHeatMapOriginX + 10, kHeatMapOriginY + 10), nullptr);
  heat.SetHidden(true);
  EXPECT_EQ(heat.QueryCell(kHeatMapOriginX + 10, kHeatMapOriginY + 10), nullptr);
}

TEST(HeatMapCellsTest, HexagonsBinToTheNearestLatticeCentreAndNeighboursMeet) {
  const HeatMapShape shape = MakeHeatMapShape(40.0, 0.0f, 0.0, kHeatMapHexagons);
  ASSERT_TRUE(shape.hexagons);
  const int64_t w = shape.columnStep;
  const int64_t h = shape.rowStep;
  ASSERT_GT(w, 0);
  // Odd rows are shifted by half a column step, so w / 2 must be exact for the integer keys built
  // below.
  ASSERT_EQ(w % 2, 0);
  ASSERT_EQ(h % 2, 0);
  // Row 0 (even) has centres at multiples of w; row h at the midpoints.
  const double points[] = {
      10.0 * w + 3,       2,       1,  // near (10w, 0)
      10.0 * w - 3,       1,       1,  // the same cell
      10.0 * w + w / 2.0, h - 1.0, 1,  // near (10w + w/2, h)
  };
  HeatMapBinning binning;
  binning.Aggregate(points, 3, shape);
  ASSERT_EQ(binning.Cells().size(), 2u);
  // Hexagon keys hold the centre's lattice coordinates, not a column and row count as with
  // squares: the first cell is 10w and 0. Its two points lie on either side of that centre, so
  // rounding down instead of to the nearest would part them.
  const std::string first = std::to_string(10 * w) + "-0";
  ASSERT_EQ(binning.Cells().count(first), 1u);
  EXPECT_EQ(binning.Cells().at(first)->positions, (std::vector<int32_t>{0, 1}));
  const std::string second = std::to_string(10 * w + w / 2) + "-" + std::to_string(h);
  ASSERT_EQ(binning.Cells().count(second), 1u);

  // Without a gap neighbouring hexagons share corners exactly.
  const std::vector<HeatMapMesh> meshes = binning.BuildMeshes({{1, 1, 1, 1}}, {}, 0);
  ASSERT_EQ(meshes.size(), 1u);
  ASSERT_EQ(meshes[0].vertices.size(), 12u);
  ASSERT_EQ(meshes[0].indexes->size(), 24u);
  int shared = 0;
  for (int a = 0; a < 6; ++a) {
    for (int b = 6; b < 12; ++b) {
      const HeatMapVertex& p = meshes[0].vertices[a];
      const HeatMapVertex& q = meshes[0].vertices[b];
      // Exact comparison is intended: two neighbours have one edge in common, hence two corners,
      // and a rounding difference between cells would leave a seam and a lower count.
      if (p.x == q.x && p.y == q.y) ++shared;
    }
  }
  EXPECT_EQ(shared, 2);
}

}  // namespace
}  // namespace heat_map_cells_test
