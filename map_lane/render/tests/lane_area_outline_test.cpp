// The low-detail area build of detailed grids and the kerb outline bands.
#include <gtest/gtest.h>

#include <vector>

#include "map_lane/render/areas/lane_group_kerb_creator.h"
#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/areas/lane_road_area_creator.h"
#include "map_lane/render/lane_profile.h"
#include "map_lane/render/tests/lane_area_fixture.h"

namespace lane {
namespace builder_test {
namespace {

class LaneAreaOutlineTest : public AreaFixture {
 protected:
  void Pass(int32_t gridType) {
    Run([&](LRHDCreator& b) { LRHDRoadAreaCreator(b).CreateRoadAreas(&store_.tile, 0); }, gridType);
  }
  AreaStore store_;
};

TEST_F(LaneAreaOutlineTest, KerbAreasGetOutlineBandsCutAtTheirBreaks) {
  // Six points, one break after point 2.
  std::vector<LaneFloat2> marks(6, LaneFloat2{0.0f, 0.0f});
  marks[0] = {8.0f, 0.0f};
  store_.Add(1, 71014, 2, 1, Ring(6, 10.0), marks);
  Pass(kLaneGridTypeDetail);
  const std::vector<BuiltElement> bands = OfType(5);
  // The kerb area's own surface (type 5 as well) comes first.
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[1].mainKey, 71014u);
  EXPECT_EQ(bands[1].subKey, 2u);
  EXPECT_EQ(bands[1].appended.positions.size(), 6u);  // points 0-2, two rows
  EXPECT_EQ(bands[1].appended.indexes.size(), 12u);
  EXPECT_EQ(bands[2].appended.positions.size(), 8u);  // points 3-5 and 0 again, open
  EXPECT_EQ(bands[2].appended.indexes.size(), 18u);
  // The rows stand 0.2 m either side of the outline (at an open end, where
  // no corner widens them).
  const LaneFloat3& a = bands[1].appended.positions[0];
  const LaneFloat3& b = bands[1].appended.positions[3];
  EXPECT_NEAR(hypot(a.x - b.x, a.y - b.y), 0.4, 1e-4);
  EXPECT_FLOAT_EQ(bands[1].appended.textures[0].u, 0.5f);

  // Without breaks (every first value -1): one closed band of 7 points.
  store_.tile.roadAreas.clear();
  store_.Add(2, 71014, 2, 1, Ring(6, 10.0), std::vector<LaneFloat2>(6, LaneFloat2{-1.0f, 0.0f}));
  Pass(kLaneGridTypeDetail);
  ASSERT_EQ(OfType(5).size(), 2u);
  EXPECT_EQ(OfType(5)[1].appended.positions.size(), 14u);
  // Other pairs: no band.
  store_.tile.roadAreas.clear();
  store_.Add(3, 71014, 2, 1, Ring(6, 10.0), std::vector<LaneFloat2>(6, LaneFloat2{0.5f, 0.0f}));
  Pass(kLaneGridTypeDetail);
  EXPECT_EQ(OfType(5).size(), 1u);
}

TEST_F(LaneAreaOutlineTest, KerbRunsOfKerbKindAreasAreSwept) {
  const uint32_t n = 8;
  std::vector<LaneFloat2> runs(n, LaneFloat2{-5.0f, -5.0f});
  runs[0] = {1.0f, 4.0f};                  // code 0: a kerb
  runs[1] = {n + 1.0f, n + 4.0f};          // code 1: nothing
  runs[2] = {3.0f * n + 1, 3.0f * n + 5};  // code 3: a kerb
  runs[3] = {2.0f * n + 1, 2.0f * n + 5};  // code 2: only the kerb line (not drawn here)
  store_.Add(1, 71014, 91, 9, Ring(n, 20.0), runs);
  Pass(kLaneGridTypeKerb);
  const std::vector<BuiltElement> kerbs = OfType(kLaneKerbElementType);
  ASSERT_EQ(kerbs.size(), 2u);
  EXPECT_EQ(kerbs[0].appended.positions.size(), 4 * LaneProfile::ThreePointKerb().stripes[0].points.size());
  EXPECT_EQ(kerbs[0].record.drawKind, kLaneSweepDrawKindOwned);
  EXPECT_EQ(kerbs[0].record.dataFlag, 1u);
  EXPECT_EQ(elements.size(), 2u);  // no surface in the low-detail build

  // Grid type 13: the kerb profile, closed by a cap at each end.
  Pass(kLaneGridTypeDetail);
  const std::vector<BuiltElement> detailed = OfType(kLaneKerbElementType);
  ASSERT_EQ(detailed.size(), 6u);
  EXPECT_EQ(detailed[0].appended.positions.size(), 4 * LaneProfile::KerbA(0.0f).stripes[0].points.size());
  EXPECT_EQ(detailed[1].record.drawKind, 13u);
  EXPECT_FLOAT_EQ(detailed[1].record.uniformValue, 0.0f);  // the start cap
  EXPECT_FLOAT_EQ(detailed[2].record.uniformValue, 1.0f);  // the end cap
  EXPECT_FLOAT_EQ(detailed[1].appended.textures[0].u, 0.9714286f);

  // Not a kerb kind: nothing.
  store_.tile.roadAreas.clear();
  store_.Add(2, 71014, 91, 7, Ring(n, 20.0), runs);
  Pass(kLaneGridTypeKerb);
  EXPECT_TRUE(elements.empty());
}

TEST_F(LaneAreaOutlineTest, DetailedGridsAddKerbLinesAndMarkingBands) {
  const uint32_t n = 8;
  std::vector<LaneFloat2> runs(n, LaneFloat2{-5.0f, -5.0f});
  runs[0] = {3.0f * n + 1, 3.0f * n + 5};  // code 3: kerb and kerb line
  runs[1] = {2.0f * n + 1, 2.0f * n + 5};  // code 2: kerb line only
  store_.Add(1, 71014, 91, 9, Ring(n, 20.0), runs);
  Pass(kLaneGridTypeDetail);
  EXPECT_EQ(OfType(kLaneKerbElementType).size(), 3u);  // the kerb and its two caps
  const std::vector<BuiltElement> lines = OfType(11);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].mainKey, 71017u);
  EXPECT_EQ(lines[0].subKey, 3u);

  // A plain ground area: its code 2 to 4 runs get kerb lines.
  store_.tile.roadAreas.clear();
  store_.Add(2, 71014, 91, 7, Ring(n, 20.0), runs);
  Pass(kLaneGridTypeDetail);
  EXPECT_EQ(OfType(11).size(), 2u);
  EXPECT_TRUE(OfType(kLaneKerbElementType).empty());

  // A planar marking: two painted bands per run.
  store_.tile.roadAreas.clear();
  std::vector<LaneFloat2> edge(n, LaneFloat2{-5.0f, -5.0f});
  edge[0] = {1.0f, 5.0f};
  store_.Add(3, 71017, 28, 0, Ring(n, 20.0), edge);
  Pass(kLaneGridTypeDetail);
  const std::vector<BuiltElement> bands = OfType(13);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].subKey, 14u);
  Pass(kLaneGridTypeKerb);
  EXPECT_TRUE(OfType(13).empty());
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
