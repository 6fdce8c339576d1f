/*
 * Checks how extra areas become drawn elements and how some of them are measured into placements.
 * The fixture builds areas from outlines and owns their points, texture coordinates and indexes,
 * because the tile only points to them. A test adds its areas, runs the creator inside a build,
 * then compares the built elements, the placement table and the tile, which the creator may
 * change. The last test goes through the built-in creators in the low-level mode instead.
 */
#include "map_lane/render/areas/lane_extra_area_creator.h"

#include <gtest/gtest.h>
#include <math.h>

#include <deque>
#include <vector>

#include "map_base/core/util/web_mercator.h"
#include "map_lane/render/lane_style_keys.h"
#include "map_lane/render/tests/lane_area_fixture.h"

namespace lane {
namespace builder_test {
namespace {

using veld::lnds::LaneExtraArea;

class LaneExtraAreaCreatorTest : public AreaFixture {
 protected:
  // Registers an area with its outline, one zero texture coordinate per point and its triangle
  // indexes. The arrays live in deques, since adding at the end of a deque leaves earlier elements
  // where they are and the pointers in the areas stay valid.
  LaneExtraArea& Add(uint64_t id, uint64_t refId, uint8_t kind, uint32_t mainKey, uint8_t subKey,
                     std::vector<LaneVec3d> points) {
    std::vector<uint16_t> indexes;
    // Cuts the outline into a fan around point 0: four points give 0,1,2 and 0,2,3. Fewer than
    // three points give no index.
    for (uint16_t i = 1; i + 1 < points.size(); ++i) indexes.insert(indexes.end(), {0, i, uint16_t(i + 1)});
    std::vector<LaneVec3d>& p = points_.emplace_back(std::move(points));
    std::vector<LaneFloat2>& u = uvs_.emplace_back(p.size(), LaneFloat2{0.0f, 0.0f});
    std::vector<uint16_t>& x = indexes_.emplace_back(std::move(indexes));
    LaneExtraArea area{};
    area.id = id;
    area.refId = refId;
    area.kind = kind;
    area.mainkey = mainKey;
    area.subkey = subKey;
    area.geometry.pointsCnt = static_cast<uint16_t>(p.size());
    area.geometry.points = p.data();
    area.uvCount = static_cast<uint32_t>(u.size());
    area.uvs = u.data();
    area.indexCount = static_cast<uint32_t>(x.size());
    area.indexValues = x.data();
    tile_.extraAreas.push_back(area);
    return tile_.extraAreas.back();
  }
  void RunCreator() {
    Run([&](LRHDCreator& b) {
      LRHDExtraAreaCreator creator(b);
      EXPECT_TRUE(creator.Create(&tile_));
      // A null tile is refused. This runs after the real call, so the element counts in the tests
      // also show that it draws nothing.
      EXPECT_FALSE(creator.Create(nullptr));
    });
  }
  void SetUp() override {
    AreaFixture::SetUp();
    // Add returns a reference into this vector. The reserved room keeps such references valid for
    // up to 16 areas.
    tile_.extraAreas.reserve(16);
  }
  LndsTile tile_;
  std::deque<std::vector<LaneVec3d>> points_;
  std::deque<std::vector<LaneFloat2>> uvs_;
  std::deque<std::vector<uint16_t>> indexes_;
};

TEST_F(LaneExtraAreaCreatorTest, RaisedAreasAreDrawnAsMarkingsAndKeptInTheTile) {
  Add(1, 100, 1, 71014, 233, Rectangle(0, 0, 2, 5, 1.0));
  RunCreator();
  // The creator rewrites the area in the tile itself: keys 71014/233 become 71017/40 and the
  // points rise by 0.1, from 1.0 to 1.1.
  EXPECT_EQ(tile_.extraAreas[0].mainkey, 71017u);
  EXPECT_EQ(tile_.extraAreas[0].subkey, 40);
  EXPECT_NEAR(tile_.extraAreas[0].geometry.points[0].z, 1.1, 1e-9);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].mainKey, 71017u);
  EXPECT_EQ(elements[0].subKey, 40u);
  EXPECT_EQ(elements[0].elementType, 57u);
  EXPECT_EQ(elements[0].record.stateId, 1u);
  // The drawn height adds the raise of the new key on top of the 1.1 kept in the tile.
  EXPECT_NEAR(elements[0].appended.positions[0].z, 1.1f + LaneRaiseHeight(71017, 40, false), 1e-4);
}

TEST_F(LaneExtraAreaCreatorTest, QuadsAndStripsAreMeasuredIntoPlacements) {
  // A quad 2 m wide (first edge) and 5 m long, heading north.
  Add(1, 100, 1, 71017, 40, Rectangle(0, 0, 2, 5));
  // A strip of 6 points: the first half one long side, the second the
  // other, 3 m apart and 8 m long, heading east.
  Add(2, 200, 2, 71017, 40, {{0, 0, 0}, {4, 0, 0}, {8, 0, 0}, {8, 3, 0}, {4, 3, 0}, {0, 3, 0}});
  Add(3, 300, 2, 71017, 40, {{0, 0, 0}, {4, 0, 0}, {8, 0, 0}, {8, 3, 0}, {0, 3, 0}});  // odd
  Add(4, 400, 1, 71017, 40, Rectangle(0, 0, 0.5, 5));                                  // too narrow
  Add(5, 100, 1, 71017, 40, Rectangle(0, 0, 3, 3));                                    // same key: first wins
  Add(6, 600, 7, 71017, 40, Rectangle(0, 0, 3, 3));                                    // kind not measured
  RunCreator();
  const auto& placements = resource_->GetTables().extraPlacements;
  // Placements are keyed by refId, not by area id, so areas 1 and 5 compete for key 100.
  ASSERT_EQ(placements.size(), 2u);
  const LaneExtraPlacement& quad = placements.at(100);
  EXPECT_EQ(quad.areaId, 1u);
  EXPECT_EQ(quad.code, -1);
  // The measured size is reduced to 93 percent: 2 m by 5 m becomes 1.86 by 4.65.
  EXPECT_NEAR(quad.width, 0.93 * 2.0, 1e-9);
  EXPECT_NEAR(quad.length, 0.93 * 5.0, 1e-9);
  EXPECT_NEAR(quad.heading, -90.0f, 1e-4);  // atan2(-1, 0)
  const LaneExtraPlacement& strip = placements.at(200);
  EXPECT_NEAR(strip.width, 0.93 * 3.0, 1e-9);
  EXPECT_NEAR(strip.length, 0.93 * 8.0, 1e-9);
  EXPECT_NEAR(strip.heading, 0.0f, 1e-4);
  // The centre in degrees near the grid.
  EXPECT_GT(strip.position[0], 116.0);
  EXPECT_LT(strip.position[0], 117.0);
  EXPECT_GT(strip.position[1], 39.5);
  EXPECT_LT(strip.position[1], 40.5);
  std::vector<uint64_t> drawn;
  for (const BuiltElement& e : elements) drawn.push_back(e.record.stateId);
  // Areas 3, 4 and 6 are neither measured nor drawn. Area 5 is drawn although area 1 already holds
  // its placement, so a duplicate key affects only the table.
  EXPECT_EQ(drawn, (std::vector<uint64_t>{1, 2, 5}));
}

TEST_F(LaneExtraAreaCreatorTest, ExcludedAreasAndAreasWithoutAStyleAreSkipped) {
  Add(1, 100, 1, 71017, 40, Rectangle(0, 0, 2, 5));
  Add(2, 200, 1, 71099, 40, Rectangle(0, 0, 2, 5));
  Run([&](LRHDCreator& b) {
    // Area 1 has valid keys and is left out by its id alone; area 2 is left out because 71099/40
    // has no style. Neither leaves a placement.
    b.Tables().excludedAreas.insert(1);
    LRHDExtraAreaCreator(b).Create(&tile_);
  });
  EXPECT_TRUE(elements.empty());
  EXPECT_TRUE(resource_->GetTables().extraPlacements.empty());
}

TEST_F(LaneExtraAreaCreatorTest, TheLowLevelModeDrawsTheExtraAreasOfATile) {
  resource_ = MakeResource(kLaneRenderModeLowLevel);
  const LaneRecti bounds = Bounds();
  double lat = 0.0;
  double lon = 0.0;
  // The points have to be in degrees here, so the centre of the grid is converted from level 20
  // pixels. This places the area inside the tile.
  maco::PixelToLonLat((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2, 20, &lat, &lon);
  // About 5.6 Mercator metres, wide enough to be measured. Half of it, 0.000025 degrees, is far
  // above the 1e-7 tolerance, so the centre cannot be confused with a corner.
  const double d = 0.00005;
  Add(1, 100, 1, 71017, 40, {{lon, lat, 0}, {lon + d, lat, 0}, {lon + d, lat + d, 0}, {lon, lat + d, 0}});
  ASSERT_TRUE(Build(tile_, resource_, BuiltInLaneCreators(), kLaneRenderModeLowLevel));
  EXPECT_EQ(resource_->GetBuilt().records.size(), 1u);
  ASSERT_EQ(resource_->GetTables().extraPlacements.count(100), 1u);
  EXPECT_NEAR(resource_->GetTables().extraPlacements.at(100).position[0], lon + d / 2, 1e-7);
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
