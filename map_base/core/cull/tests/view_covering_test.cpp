/*
 * Checks the geometry behind tile covering with small shapes whose answers can be worked out by
 * hand. The first tests pin the spiral table and the numbers of the engine states, which other
 * code addresses by position. The state tests then write raw values into a StateMachine and read
 * them back, including values that are too short. The rest feed quads, polygons and rectangles
 * straight to the covering functions, so those cases need no framework or camera.
 */
#include "map_base/core/cull/view_covering.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <utility>
#include <vector>

#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace {

using maco::RectD;
using maco::ViewPoint;
using maco::ViewQuad;

TEST(SpiralOrderTest, RingsGrowOutwardAndCoverTheSquareOnce) {
  const auto& spiral = maco::GetSpiralOrder();
  // Pins the order inside a ring as well: the middle of each side first, then the tiles beside it,
  // the corners last. A covering that stops at its key limit keeps the earliest entries, so a new
  // order would change which tiles survive.
  const std::vector<std::pair<int, int>> head = {{0, 0},  {0, -1}, {1, 0}, {0, 1},  {-1, 0},  {-1, -1}, {1, -1}, {1, 1},
                                                 {-1, 1}, {0, -2}, {2, 0}, {0, 2},  {-2, 0},  {-1, -2}, {2, -1}, {1, 2},
                                                 {-2, 1}, {1, -2}, {2, 1}, {-1, 2}, {-2, -1}, {-2, -2}};
  for (size_t i = 0; i < head.size(); ++i) {
    EXPECT_EQ(head[i].first, spiral[i].dx) << i;
    EXPECT_EQ(head[i].second, spiral[i].dy) << i;
  }
  // The last entry is the fourth rotation of the corner (-13, -13), which ties the table's end to
  // a radius of 13.
  EXPECT_EQ(-13, spiral.back().dx);
  EXPECT_EQ(13, spiral.back().dy);
  std::set<std::pair<int, int>> seen;
  int previous_ring = 0;
  for (const auto& o : spiral) {
    const int ring = std::max(abs(o.dx), abs(o.dy));
    // Rings may repeat but never shrink, so any prefix of the table holds complete inner rings
    // plus part of one more.
    EXPECT_GE(ring, previous_ring);
    EXPECT_LE(ring, maco::kSpiralRadius);
    previous_ring = ring;
    seen.insert({o.dx, o.dy});
  }
  // A set drops duplicates, so equal sizes prove that no offset occurs twice and no slot was left
  // at its zero default.
  EXPECT_EQ(static_cast<size_t>(maco::kSpiralEntryCount), seen.size());
}

TEST(ViewStateIdsTest, FamiliesOfDataTypes) {
  struct Case {
    uint32_t type;
    int32_t quad, alt, world, lonlat, fl;
  } cases[] = {
      {0, 8, 12, 0, 4, 77},  {1, 8, 12, 0, 4, 77},   {3, 9, 13, 1, 5, 78},   {11, 9, 13, 1, 5, 77},
      {6, 10, 14, 2, 6, 79}, {51, 10, 14, 2, 6, 79}, {48, 11, 15, 3, 7, 80}, {49, 11, 15, 3, 7, 80},
      {52, 8, 12, 0, 4, 77}, {63, 8, 12, 0, 4, 77},
  };
  // Each id is a base plus the family number 0 to 3, for example 8 + 1 = 9 for the quad of type 3.
  // Type 11 is the exception: its quad and rectangles follow family 1, but its float state stays
  // at 77.
  for (const Case& c : cases) {
    EXPECT_EQ(c.quad, maco::GetViewQuadStateId(c.type, false)) << c.type;
    EXPECT_EQ(c.alt, maco::GetViewQuadStateId(c.type, true)) << c.type;
    EXPECT_EQ(c.world, maco::GetViewWorldRectStateId(c.type)) << c.type;
    EXPECT_EQ(c.lonlat, maco::GetViewLonLatRectStateId(c.type)) << c.type;
    EXPECT_EQ(c.fl, maco::GetViewFloatStateId(c.type)) << c.type;
  }
}

class CullLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override { states_.SetupEntries(); }
  void SetGrid(std::vector<int32_t> values) {
    vitrel::Value v;
    v.SetBytes(values.data(), static_cast<uint32_t>(values.size() * sizeof(int32_t)), vitrel::kValueBytes);
    states_.SetValue(vitrel::kValueStateGrid, v);
  }
  vitrel::StateMachine states_;
};

TEST_F(CullLimitsTest, ElementsByDataType) {
  // The elements are told apart by value: index 2 is the usual spiral length, index 3 the one for
  // types 0, 4 and 36, and index 4 the key limit.
  SetGrid({0, 0, 289, 441, 169});
  int32_t max_grid = -1, sort_count = -1;
  EXPECT_TRUE(maco::ReadCullLimits(&states_, maco::kMapDataStandard, max_grid, sort_count));
  EXPECT_EQ(169, max_grid);
  EXPECT_EQ(289, sort_count);
  for (uint32_t type : {0u, 4u, 36u}) {
    EXPECT_TRUE(maco::ReadCullLimits(&states_, type, max_grid, sort_count));
    EXPECT_EQ(441, sort_count) << type;
  }
}

TEST_F(CullLimitsTest, MissingOrNonPositiveLimitsFail) {
  int32_t max_grid = -1, sort_count = -1;
  // Both outputs start at -1, so the zeros below show that a failed read still writes them.
  EXPECT_FALSE(maco::ReadCullLimits(nullptr, 1, max_grid, sort_count));
  EXPECT_EQ(0, max_grid);
  EXPECT_EQ(0, sort_count);
  SetGrid({0, 0, 289, 441, 0});
  EXPECT_FALSE(maco::ReadCullLimits(&states_, 1, max_grid, sort_count));
  // Type 1 takes its spiral length from index 2, so the valid 441 at index 3 does not rescue the
  // -9.
  SetGrid({0, 0, -9, 441, 100});
  EXPECT_FALSE(maco::ReadCullLimits(&states_, 1, max_grid, sort_count));
  // A value too short for the key limit reads it as 0.
  SetGrid({0, 0, 289});
  EXPECT_FALSE(maco::ReadCullLimits(&states_, 1, max_grid, sort_count));
  EXPECT_EQ(289, sort_count);
  EXPECT_EQ(0, max_grid);
}

TEST(ViewValuesTest, ShortValuesAreNotRead) {
  vitrel::StateMachine states;
  states.SetupEntries();
  ViewQuad quad{};
  RectD rect{1, 2, 3, 4};
  EXPECT_FALSE(maco::ReadViewQuad(&states, 8, quad));
  // A rectangle is stored under a quad's id on purpose: the store does not tie an id to a shape,
  // so only the size check on reading can refuse it.
  EXPECT_TRUE(maco::StoreViewRect(&states, 8, rect));  // 32 bytes where 64 are needed
  EXPECT_FALSE(maco::ReadViewQuad(&states, 8, quad));
  RectD back{};
  EXPECT_TRUE(maco::ReadViewRect(&states, 8, back));
  // The third double comes back as x1, which fixes the byte order x0, y0, x1, y1.
  EXPECT_EQ(3.0, back.x1);
  EXPECT_FALSE(maco::ReadViewRect(nullptr, 8, back));
}

TEST(PolygonOverlapsRectTest, Cases) {
  const ViewPoint tri[3] = {{0, 0}, {10, 0}, {0, 10}};
  struct Case {
    const char* name;
    RectD rect;
    bool overlaps;
  } cases[] = {
      {"vertex inside rect", {-1, -1, 1, 1}, true},
      {"rect inside polygon", {1, 1, 2, 2}, true},
      {"rect contains polygon", {-5, -5, 20, 20}, true},
      {"edges cross, no vertex inside", {4, -1, 6, 11}, true},
      {"touches the hypotenuse", {5, 5, 7, 7}, true},
      {"inside the bounding box, beyond the hypotenuse", {6, 6, 9, 9}, false},
      {"outside the bounding box", {11, 0, 12, 1}, false},
  };
  for (const Case& c : cases) {
    // The hypotenuse is the line x + y = 10. The corner (5, 5) lies on it and counts as overlap,
    // while (6, 6) sums to 12 and lies beyond, although the bounding box 0 to 10 still meets that
    // rectangle. No bound is passed, so the function works out its own.
    EXPECT_EQ(c.overlaps, maco::PolygonOverlapsRect(c.rect, tri, 3, nullptr)) << c.name;
  }
  // The bound rejects first, even a rectangle that meets the polygon.
  const RectD far_bound{100, 100, 200, 200};
  EXPECT_FALSE(maco::PolygonOverlapsRect(RectD{1, 1, 2, 2}, tri, 3, &far_bound));
  // With no points there is no first point to start a bounding box from, so the count has to be
  // checked before anything else.
  EXPECT_FALSE(maco::PolygonOverlapsRect(RectD{1, 1, 2, 2}, tri, 0, nullptr));
}

TEST(NearEdgeTest, ExtensionMovesTheNearEdgeAwayFromTheView) {
  // North up: the far edge at y 0, the near edge (third to fourth corner)
  // at y 1000, right to left.
  ViewQuad quad{{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}};
  // The edge runs from (1000, 1000) to (0, 1000), so its outward normal is (0, 1) and only y
  // changes; the far corners stay put.
  maco::ExtendQuadNearEdge(quad);
  EXPECT_DOUBLE_EQ(1000 + maco::kNearEdgeExtension, quad.p[2].y);
  EXPECT_DOUBLE_EQ(1000 + maco::kNearEdgeExtension, quad.p[3].y);
  EXPECT_DOUBLE_EQ(1000.0, quad.p[2].x);
  EXPECT_DOUBLE_EQ(0.0, quad.p[0].y);
  // The centre of a tilted view starts inside the near edge: a 27-tile
  // spiral 12 tiles in, a 17-tile spiral 7.
  const ViewQuad tilted{{{0, 0}, {16 * 4096, 0}, {16 * 4096, 20 * 4096}, {0, 20 * 4096}}};
  int32_t cx = 0, cy = 0;
  // Shift 12 makes tiles of 4096 units. The corners fall in columns 16 and 0, whose middle is 8,
  // and 729 entries give a side of 27 and an inset of 27 / 2 - 1 = 12 rows.
  maco::NearEdgeCenter(tilted, 12, 729, cx, cy);
  EXPECT_EQ(8, cx);
  EXPECT_EQ(20 - 12, cy);
  maco::NearEdgeCenter(tilted, 12, 289, cx, cy);
  EXPECT_EQ(20 - 7, cy);
  // West of the antimeridian the centre keeps its negative column.
  const ViewQuad west{{{-8 * 4096, 0}, {-4 * 4096, 0}, {-4 * 4096, 9 * 4096}, {-8 * 4096, 9 * 4096}}};
  // Nine entries give a side of 3 and an inset of 0, so the centre stays on the near edge itself:
  // columns -4 and -8 average to -6, at row 9.
  maco::NearEdgeCenter(west, 12, 9, cx, cy);
  EXPECT_EQ(-6, cx);
  EXPECT_EQ(9, cy);
}

TEST(CoveringPolygonTest, CornerCutTrimsTheFarCorners) {
  const ViewQuad quad{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};
  ViewPoint out[maco::kMaxCoveringPolygon];
  EXPECT_EQ(4u, maco::BuildCoveringPolygon(quad, 0.0f, out));
  // A cut this small counts as none, which avoids a six-point polygon with pairs of nearly equal
  // points.
  EXPECT_EQ(4u, maco::BuildCoveringPolygon(quad, 1e-9f, out));
  ASSERT_EQ(6u, maco::BuildCoveringPolygon(quad, 0.25f, out));
  // A quarter of each adjoining side goes at both far corners: (0, 0) becomes (0, 25) and (25, 0).
  // The points stay in ring order and the near corners are unchanged.
  const ViewPoint expected[6] = {{0, 25}, {25, 0}, {75, 0}, {100, 25}, {100, 100}, {0, 100}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(expected[i].x, out[i].x) << i;
    EXPECT_DOUBLE_EQ(expected[i].y, out[i].y) << i;
  }
}

TEST(TileRangeTest, WorldRangeFloorsNegativeCoordinates) {
  // Level 8: tiles of 2^20 units, margins 2^13 below and 2^14 above.
  const int32_t tile = 1 << 20;
  // The left side at -1.5 tiles must floor to -2, where truncation would give -1. The top lies
  // exactly on the border of row 2, so the margin alone brings in row 1.
  maco::TileRange r = maco::WorldTileRange(RectD{-1.5 * tile, 2.0 * tile, 0.5 * tile, 3.0 * tile - 1}, 8);
  EXPECT_EQ(-2, r.minX);
  EXPECT_EQ(1, r.minY);  // 2 tiles minus the low margin
  EXPECT_EQ(0, r.maxX);
  EXPECT_EQ(3, r.maxY);  // just below 3 tiles plus the high margin
}

TEST(TileRangeTest, LonLatRangeTakesOneMoreWestColumn) {
  // Level 3: 45 degrees per column, 22.5 per row.
  maco::TileRange r = maco::LonLatTileRange(RectD{-170.0, 10.0, -100.0, 30.0}, 3);
  // -170 lies 10 degrees into column 0, and a western column of 0 is widened to -1. The eastern
  // side, 80 degrees in, gives 80 / 45 = 1 after truncation.
  EXPECT_EQ(-1, r.minX);
  EXPECT_EQ(1, r.maxX);
  EXPECT_EQ(2, r.minY);  // north 30: row 7 - trunc(120 / 22.5)
  EXPECT_EQ(3, r.maxY);  // south 10: row 7 - trunc(100 / 22.5)
  r = maco::LonLatTileRange(RectD{-80.0, 10.0, -10.0, 30.0}, 3);
  // 100 / 45 truncates to 2, which is not below 1, so no extra column is added here.
  EXPECT_EQ(2, r.minX);
  EXPECT_EQ(3, r.maxX);
}

}  // namespace
