/*
 * Builds painted arrows and texts from hand-made tiles and checks the elements that come out:
 * keys, atlas cell, layer, height and grouping. Each test fills the tile's marking list, lets a
 * creator run on it through the fixture's Run, then reads the recorded elements. The tile's
 * geometries point into a separate point store, which has to outlive the run. Arrows are also
 * checked against the resource's group table, because arrows sharing a place are drawn once.
 */
#include "map_lane/render/furniture/lane_marking_creators.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "map_lane/render/tests/lane_area_fixture.h"

namespace lane {
namespace builder_test {
namespace {

using veld::lnds::LaneMarkingArrow;
using veld::lnds::LaneMarkingText;

class LaneMarkingCreatorsTest : public AreaFixture {
 protected:
  // Room for 16 markings of each sort, so pushing does not reallocate and a reference returned by
  // AddArrow stays valid until the list is cleared.
  void SetUp() override {
    AreaFixture::SetUp();
    tile_.markingArrows.reserve(16);
    tile_.markingTexts.reserve(16);
  }
  // The geometry only borrows the points. A deque does not move its existing elements when it
  // grows at the end, so earlier geometries keep valid pointers as more markings are added.
  veld::lnds::LaneGeometry Geometry(std::vector<LaneVec3d> points) {
    std::vector<LaneVec3d>& p = points_.emplace_back(std::move(points));
    return veld::lnds::LaneGeometry{static_cast<uint16_t>(p.size()), p.data()};
  }
  // Arrows given the same x get the same first point, which is what grouping goes by. A negative
  // kind is stored as its unsigned byte, so -12 becomes 244.
  LaneMarkingArrow& AddArrow(uint64_t id, uint32_t mainKey, uint8_t subKey, int8_t kind, double x = 0.0,
                             size_t points = 4) {
    std::vector<LaneVec3d> quad = Rectangle(x, 0, 1, 3, 0.5);
    // A count below the rectangle's cuts the outline short; a larger one would repeat a filler
    // point.
    quad.resize(points, LaneVec3d{x, 1, 0.5});
    LaneMarkingArrow arrow{};
    arrow.id = id;
    arrow.mainkey = mainKey;
    arrow.subkey = subKey;
    arrow.kind = static_cast<uint8_t>(kind);
    arrow.geometry = Geometry(quad);
    tile_.markingArrows.push_back(arrow);
    return tile_.markingArrows.back();
  }
  void RunArrows() {
    Run([&](LRHDCreator& b) { EXPECT_TRUE(LRHDMarkingArrowCreator(b).Create(&tile_)); }, kLaneGridTypeDetail);
  }
  LndsTile tile_;
  std::deque<std::vector<LaneVec3d>> points_;
};

TEST_F(LaneMarkingCreatorsTest, ArrowCodesChooseTheirKeyLayerAndAtlasCell) {
  struct Case {
    uint32_t mainKey;
    uint8_t subKey;
    int8_t kind;
    uint32_t outSub;
    float layer;
    float u0;  // u of vertex 0
    float v0;
    float raise;
  };
  // The u values fit cells 0.2 wide: kind 11 starts at 0.2, kind 12 at 0.4 and kind 3 at 0.6.
  // Swapping exchanges the two sides of a cell, so -12 begins at 0.6 where 12 begins at 0.4.
  const Case cases[] = {
      {71014, 5, -12, 220, 2.01f, 0.6f, 0.75f, 0.0f},  // f 12: cell (0.4, 0.6) not swapped, row 2
      {71014, 5, 12, 220, 2.01f, 0.4f, 0.75f, 0.0f},   // positive kinds swap u
      {71017, 5, 11, 38, 2.01f, 0.2f, 0.75f, 0.1f},
      {71015, 32, 12, 32, 0.0f, 0.4f, 0.75f, 0.0f},  // sub key 32 keeps its key
      {71017, 7, 3, 7, 2.0f, 0.6f, 0.25f, 0.1f},
  };
  for (const Case& c : cases) {
    // Without this the arrows of earlier cases would be built again and the single-element check
    // would fail.
    tile_.markingArrows.clear();
    AddArrow(1, c.mainKey, c.subKey, c.kind);
    RunArrows();
    ASSERT_EQ(elements.size(), 1u) << int(c.kind);
    const BuiltElement& e = elements[0];
    EXPECT_EQ(e.mainKey, c.mainKey == 71015 ? 71014u : c.mainKey);
    EXPECT_EQ(e.subKey, c.outSub);
    EXPECT_EQ(e.elementType, kLaneMarkingElementTypeArrow);
    EXPECT_EQ(e.record.drawKind, kLaneMarkingDrawKind);
    EXPECT_FLOAT_EQ(e.appended.textures[0].layer, c.layer) << int(c.kind);
    EXPECT_FLOAT_EQ(e.appended.textures[0].u, c.u0) << int(c.kind);
    EXPECT_FLOAT_EQ(e.appended.textures[0].v, c.v0) << int(c.kind);
    EXPECT_NEAR(e.appended.positions[0].z, 0.5f + c.raise, 1e-6);
    // Two triangles sharing the diagonal 0-2, wound against the order of the outline.
    EXPECT_EQ(e.appended.indexes, (std::vector<uint32_t>{0, 3, 2, 0, 2, 1}));
  }
}

TEST_F(LaneMarkingCreatorsTest, ArrowsAtOnePlaceFormAGroupOfWhichTheFirstIsDrawn) {
  AddArrow(1, 71014, 2, 1);
  AddArrow(2, 71014, 7, 1);         // same first point: group 1, not drawn
  AddArrow(3, 71014, 7, 1, 10);     // group 2
  AddArrow(4, 71014, 7, 1, 20, 3);  // three points: group 3, drawn as nothing
  AddArrow(5, 71014, 95, 1, 30);    // '_': sub key 1, flagged
  RunArrows();
  const auto& groups = resource_->GetTables().arrowGroups;
  // Five arrows make four groups since 1 and 2 share one. Group 3 still takes a number although
  // its arrow has too few points, so three elements remain.
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups.at(1), (std::vector<uint64_t>{1, 2}));
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].record.elementId, 1u);
  EXPECT_EQ(elements[0].record.secondaryType, kLaneArrowSecondaryType);  // sub key 2
  EXPECT_EQ(elements[1].record.elementId, 3u);
  EXPECT_EQ(elements[1].record.stateId, 2u);  // the group number
  EXPECT_EQ(elements[2].subKey, 1u);
  EXPECT_NE(elements[2].record.flags & kLaneElemStateFlag, 0u);
  EXPECT_EQ(elements[1].record.flags & kLaneElemStateFlag, 0u);
  // The creator writes the replaced sub key back into the tile, so its input is changed by the
  // run.
  EXPECT_EQ(tile_.markingArrows[4].subkey, 1);
}

TEST_F(LaneMarkingCreatorsTest, TextsTakeTheirCellAndLayerBySubKey) {
  for (uint8_t subKey : {4, 13, 19, 20}) {
    LaneMarkingText text;
    text.id = subKey;
    text.mainkey = 71017;
    text.subkey = subKey;
    text.geometry = Geometry(Rectangle(subKey, 0, 1, 3));
    tile_.markingTexts.push_back(text);
  }
  Run([&](LRHDCreator& b) { EXPECT_TRUE(LRHDMarkingTextCreator(b).Create(&tile_)); }, kLaneGridTypeDetail);
  ASSERT_EQ(elements.size(), 3u);  // sub key 20 draws nothing
  for (const BuiltElement& e : elements) {
    EXPECT_EQ(e.elementType, kLaneMarkingElementTypeText);
    EXPECT_EQ(e.subKey, 4u);
  }
  // Sub key 13: column 2, row 1.
  const std::vector<LaneFloat4>& t = elements[1].appended.textures;
  // Cells are 45 wide on a width of 240, so column 2 spans 90 to 135. Vertex 0 has the larger v of
  // its row and vertex 2 the smaller.
  EXPECT_FLOAT_EQ(t[0].u, 90.0f / 240.0f);
  EXPECT_FLOAT_EQ(t[0].v, 1.0f);
  EXPECT_FLOAT_EQ(t[2].u, 135.0f / 240.0f);
  EXPECT_FLOAT_EQ(t[2].v, 0.5f);
  EXPECT_FLOAT_EQ(t[0].layer, 0.09f + 3.0f);
  const LaneTextureRegion wide = LRHDMarkingTextCreator::TextCell(21);
  EXPECT_FLOAT_EQ(wide.ua, 180.0f / 240.0f);
  EXPECT_FLOAT_EQ(wide.va, 0.0f);
  const LaneTextureRegion none = LRHDMarkingTextCreator::TextCell(30);
  EXPECT_FLOAT_EQ(none.ub, 1.0f);
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
