// Whole builds with the engine's creator table: the lane line, raised band,
// marking line and low-level road creators run where the grid type and the
// render mode ask for them.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "map_base/core/util/web_mercator.h"
#include "map_lane/render/lines/lane_line_builder.h"
#include "map_lane/render/lines/lane_line_element_builder.h"
#include "map_lane/render/lines/lane_low_level_road.h"
#include "map_lane/render/lines/lane_raised_band_creator.h"
#include "map_lane/render/lines/tests/lane_line_fixture.h"

namespace lane {
namespace builder_test {
namespace {

// Degrees of latitude per metre, near enough.
constexpr double kDegreesPerMetre = 1.0 / 111000.0;

class LaneLineTileBuildTest : public AreaFixture {
 protected:
  // Builds `tile` with the engine's creators and keeps the (main key, sub
  // key, element type) of every element made.
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> Build(LndsTile& tile, int32_t gridType, uint32_t mode) {
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> made;
    resource_ = MakeResource(static_cast<int32_t>(mode), gridType);
    LaneCreatorTable table = BuiltInLaneCreators();
    for (LaneCreatorRun& run : table) {
      if (!run) continue;
      run = [inner = run, &made, this](LRHDCreator& b, LndsTile& t) {
        inner(b, t);
        for (const LaneElementRecord& r : b.Records()) {
          const LaneElementGeometry* g = resource_->GetGeometry(r.resourceIndex);
          if (g != nullptr) made.emplace(g->mainKey, g->subKey, g->elementType);
        }
      };
    }
    LRHDCreator builder(nullptr, false);
    builder.SetCreatorTable(&table);
    EXPECT_TRUE(builder.Create(&tile, resource_, Bounds(), mode));
    return made;
  }

  // A 40 m lane group of three lines near the grid's centre in degrees,
  // its middle line banded along its second half, with its low-level road.
  void AddGroup(LineTile& lines, std::vector<LaneVec3d>& road, uint8_t bandCode = 174) {
    maco::GridRect rect{0, 0, 0, 0};
    maco::GetGridKeyBounds(rect, key_, false);
    double lat = 0.0;
    double lon = 0.0;
    maco::PixelToLonLat((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, 20, &lat, &lon);
    lines.originX = lon;
    lines.originY = lat;
    lines.unit = kDegreesPerMetre;
    SegmentSpec edge;
    edge.codes = {3};
    SegmentSpec divider;
    divider.codes = {5};
    SegmentSpec banded;
    banded.codes = {bandCode};
    banded.span = Fractions(0.5f, 1.0f);
    lines.AddGroup(4100, 71012, 1, {{edge}, {divider, banded}, {edge}}, 40.0, 2);
    road = {{lon, lat, 0.0}, {lon, lat + 40.0 * kDegreesPerMetre, 0.0}};
    veld::lnds::LaneLowLevelRoad& r = lines.tile.lowLevelRoads.emplace_back();
    r.roadId = 4100;
    r.level = 1;
    r.width = 3.5f;
    r.geometry = {2, road.data()};
  }
};

bool HasType(const std::set<std::tuple<uint32_t, uint32_t, uint32_t>>& made, uint32_t type) {
  for (const auto& m : made) {
    if (std::get<2>(m) == type) return true;
  }
  return false;
}

TEST_F(LaneLineTileBuildTest, TheMainGridDrawsLaneLinesAndRaisedBands) {
  LineTile lines;
  std::vector<LaneVec3d> road;
  AddGroup(lines, road);
  const auto made = Build(lines.tile, kLaneGridTypeMain, kLaneRenderModeFull);
  // The edge lines under their stored code, the divider, the band.
  EXPECT_EQ(made.count({71012u, 3u, kLaneLineElementType}), 1u);
  EXPECT_EQ(made.count({71012u, 5u, kLaneLineElementType}), 1u);
  EXPECT_TRUE(HasType(made, kLaneRaisedBandType));
  EXPECT_FALSE(HasType(made, kLaneRaisedBandTypeLowLevel));
  // No ribbons outside the low-level mode.
  EXPECT_FALSE(HasType(made, kLaneRibbonElementType));
}

TEST_F(LaneLineTileBuildTest, TheLowLevelModeDrawsRibbonsAndItsOwnBands) {
  LineTile lines;
  std::vector<LaneVec3d> road;
  AddGroup(lines, road);
  const auto made = Build(lines.tile, kLaneGridTypeMain, kLaneRenderModeLowLevel);
  EXPECT_EQ(made.count({kLaneRibbonMainKey, kLaneRibbonSubKey, kLaneRibbonElementType}), 1u);
  EXPECT_TRUE(HasType(made, kLaneRaisedBandTypeLowLevel));
}

TEST_F(LaneLineTileBuildTest, DetailedGridsDrawMarkingLinesNotLaneLines) {
  LineTile lines;
  std::vector<LaneVec3d> road;
  AddGroup(lines, road, 48);
  for (int32_t gridType : {kLaneGridTypeDetail, kLaneGridTypeKerb}) {
    LineTile copy;
    std::vector<LaneVec3d> copyRoad;
    AddGroup(copy, copyRoad, 48);
    const auto made = Build(copy.tile, gridType, kLaneRenderModeFull);
    // Code 48 of the middle line: a flat line in grid 13, a raised one in
    // grid 14, both under (71017, 9).
    EXPECT_EQ(made.count({71017u, 9u, static_cast<uint32_t>(kLaneLineDefaultElementType)}), 1u) << gridType;
    EXPECT_FALSE(HasType(made, kLaneLineElementType)) << gridType;
    EXPECT_FALSE(HasType(made, kLaneRaisedBandType)) << gridType;
  }
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
