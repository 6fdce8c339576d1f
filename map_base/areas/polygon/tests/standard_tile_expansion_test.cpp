// The standard tile expansion: background areas of header-only tiles, areas
// by style and level range, outlines, merge mode and the point decoding.
#include "map_base/areas/polygon/standard_tile_expansion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/polygon/polygon_layout_rules.h"
#include "map_base/areas/polygon/tests/polygon_test_support.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/areas/standard/standard_source.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_data/bmd/bmd_constants.h"

namespace {

// This value is both the level in the grid key and the level written into the test styles, so tile
// and styles agree. It lies inside the default style range of 10 to 20.
constexpr int32_t kExpandLevel = 15;
// A tile of the standard (longitude-latitude) grid near the equator.
constexpr int32_t kExpandColumn = 100;
constexpr int32_t kExpandRow = 8000;
// The two numbers form the style pair of the ordinary test area. SetUp registers the pair with the
// style table, so features that carry it find a style.
constexpr uint32_t kParkFirst = 700;
constexpr uint32_t kParkSecond = 3;

// Builds a one-ring feature from two opposite corners without repeating the first point at the
// end. ExpandSquare(0, 0, 10, 10) gives (0, 0), (10, 0), (10, 10), (0, 10), and the edge back to
// (0, 0) is implied.
bmd::PolygonData ExpandSquare(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t edge_flags = 0) {
  bmd::PolygonData polygon;
  const int32_t xs[4] = {x0, x1, x1, x0};
  const int32_t ys[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) {
    bmd::Coord c;
    c.x = xs[i];
    c.y = ys[i];
    // A flag on a point describes the edge that leads to it from the point before, so the first
    // point gets none.
    c.flags = i > 0 ? edge_flags : 0;
    polygon.points.push_back(c);
  }
  // The ring end is or-ed in, because an assignment would wipe the edge flags just given to the
  // last point.
  polygon.points.back().flags |= bmd::kCoordRingEnd;
  return polygon;
}

// The level range is a parameter because areas are grouped by style and range: two groups with the
// same pair but another min_level end up in separate sub-resources.
bmd::StyleRecord ExpandStyle(uint32_t first, uint32_t second, uint32_t style_id, float min_level = 10.0f,
                             float max_level = 20.0f) {
  bmd::StyleRecord style;
  style.word0 = first;
  style.word1 = second;
  style.kind = 2;
  style.level = kExpandLevel;
  style.min_level = min_level;
  style.max_level = max_level;
  style.style_id = style_id;
  return style;
}

// Parses encoded tiles straight into the resource of a real grid, without the loading and task
// steps. Tests that expand several tiles call FreshResource in between, since batches are added to
// the resource and would otherwise pile up from case to case.
class StandardExpansionTest : public polygontest::PolygonFixture {
 protected:
  void SetUp() override {
    PolygonFixture::SetUp();
    // Without this switch no area is expanded at all, so the fixture turns it on and the tests of
    // the switch itself set it back.
    states()->SetBool(maco::kBoolExpandAreas, true);
    styles_ = vitrel::MakeSmart<polygontest::TestStyles>();
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kStandardStyleLookupService, styles_.Get()));
    // A tile without chapters is drawn with this pair, so it must be known to the style table
    // before such a tile is parsed.
    styles_->AddArea(maco::kBackgroundStyleFirst, maco::kBackgroundStyleSecond, 0xFFEEEEEEu);
    styles_->AddArea(kParkFirst, kParkSecond, 0xFF33AA33u);
    // The line style that is used when all areas are outlined, whatever their own style says.
    styles_->AddLine(maco::kOutlineAllStyleFirst, maco::kOutlineAllStyleSecond);
    source_ = vitrel::MakeSmart<maco::StandardSource>();
    // Areas need this source bit as well as the state switch; either one missing leaves the batch
    // lists empty.
    source_->SetFlagBits(maco::kStandardSourceAreas);
    ASSERT_NO_FATAL_FAILURE(FreshResource());
  }
  // A new grid and resource of the tile.
  void FreshResource() {
    // Replacing the grid also replaces the resource, so resource_ and anything built on the old
    // pointer, such as an expander, must be made anew after this call.
    grid_ = vitrel::MakeSmart<StandardGrid>(source_.Get());
    grid_->SetGuid(maco::MakeGridKeyEx(kExpandLevel, kExpandColumn, kExpandRow, maco::kStandardDataType, 0));
    grid_->Touch();
    resource_ = dynamic_cast<StandardGridResource*>(grid_->GetCurrentResource());
    ASSERT_NE(nullptr, resource_);
    // The bounds come from the key of the resource, so they can be computed only once the resource
    // exists. The checks below make sure that both spans are positive before tests compare against
    // them.
    ASSERT_TRUE(maco::GetGridKeyBounds(rect_, resource_->GetFullKey(), false));
    ASSERT_LT(rect_.left, rect_.right);
    ASSERT_LT(rect_.top, rect_.bottom);
  }
  // Takes things down in reverse order of use: the plain pointer into the grid first, then the
  // grid, then the source the grid was built on, and the base fixture last.
  void TearDown() override {
    resource_ = nullptr;
    grid_.Reset();
    source_.Reset();
    PolygonFixture::TearDown();
  }

  bool Expand(const bmd::TileData& tile) {
    std::string bytes;
    // A failed encoding is recorded but does not stop here, since the fatal gtest checks need a
    // function that returns void. The parse result goes back to the caller, who decides whether it
    // is fatal.
    EXPECT_TRUE(bmd::EncodeTile(tile, &bytes));
    return maco::StandardTileParser::Parse(&framework_, resource_, reinterpret_cast<const uint8_t*>(bytes.data()),
                                           bytes.size());
  }
  // Puts all features into a single style group. Callers that need more groups push them onto the
  // returned tile.
  bmd::TileData ParkTile(std::vector<bmd::PolygonData> features, uint32_t style_id = 41) {
    bmd::TileData tile;
    bmd::StyleGroup<bmd::PolygonData> group;
    group.style = ExpandStyle(kParkFirst, kParkSecond, style_id);
    group.features = std::move(features);
    tile.polygons.push_back(group);
    return tile;
  }
  // Gives null for a list or index out of range and for a batch of another type, so a test checks
  // the pointer before using it when either can happen.
  maco::BmdPolygonSubResource* Sub(int32_t list, size_t index) {
    return dynamic_cast<maco::BmdPolygonSubResource*>(resource_->GetBatch(list, index));
  }

  vitrel::SmartPtr<polygontest::TestStyles> styles_;
  vitrel::SmartPtr<maco::StandardSource> source_;
  vitrel::SmartPtr<StandardGrid> grid_;
  StandardGridResource* resource_ = nullptr;
  maco::GridRect rect_{};
  // Tile width in world units, valid once FreshResource has filled rect_. Batch coordinates are
  // measured from the tile's corner, so this is also the largest x of a full tile.
  float SpanX() const { return static_cast<float>(rect_.right - rect_.left); }
  float SpanY() const { return static_cast<float>(rect_.bottom - rect_.top); }
};

TEST_F(StandardExpansionTest, AHeaderOnlyTileGivesOneBackgroundArea) {
  bmd::TileData tile;
  // Only the header flags are set and no chapter is filled, which is what makes the parser fall
  // back to the background rectangle.
  tile.flags = 0x20;
  ASSERT_TRUE(Expand(tile));
  ASSERT_EQ(1u, resource_->GetBatchCount(maco::kListAreas));
  maco::BmdPolygonSubResource* sub = Sub(maco::kListAreas, 0);
  ASSERT_NE(nullptr, sub);
  EXPECT_EQ(maco::StylePairKey(maco::kBackgroundStyleFirst, maco::kBackgroundStyleSecond), sub->GetStyleKey());
  EXPECT_EQ(maco::kSubResourcePolygon, sub->GetSubResourceType());
  EXPECT_NE(nullptr, dynamic_cast<maco::BmdPolygonLayoutRule*>(sub->GetRenderState()->GetLayoutRule()));
  ASSERT_EQ(1u, sub->GetPolygonBatchCount());
  const maco::PolygonBatch* batch = sub->GetPolygonBatch(0);
  EXPECT_EQ(1, batch->merged);
  // Two triangles of three indexes make up the rectangle.
  EXPECT_EQ(6u, batch->IndexCount());
  // The rectangle covers the tile.
  const float* bounds = batch->Bounds();
  // The first values are the smallest x and y, and those from index 3 on are the largest. They
  // start at 0 because vertices are relative to the tile and not to the map.
  EXPECT_FLOAT_EQ(0.0f, bounds[0]);
  EXPECT_FLOAT_EQ(0.0f, bounds[1]);
  EXPECT_FLOAT_EQ(SpanX(), bounds[3]);
  EXPECT_FLOAT_EQ(SpanY(), bounds[4]);
  EXPECT_EQ(0u, resource_->GetBatchCount(maco::kListOutlines));
}

// Each case takes away one of the two conditions and keeps the other, which shows that both are
// needed.
TEST_F(StandardExpansionTest, NoAreasWithoutTheAreaSwitchOrThePolygonLayer) {
  struct Case {
    const char* name;
    bool expand_areas;
    bool layer_attached;
  } cases[] = {{"parameter 106 false", false, true}, {"no polygon layer", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    states()->SetBool(maco::kBoolExpandAreas, c.expand_areas);
    // Each case has its own source and grid, because the source of the fixture already has the
    // area bit set.
    auto source = vitrel::MakeSmart<maco::StandardSource>();
    if (c.layer_attached) source->SetFlagBits(maco::kStandardSourceAreas);
    auto grid = vitrel::MakeSmart<StandardGrid>(source.Get());
    grid->SetGuid(maco::MakeGridKeyEx(kExpandLevel, 1, 2, maco::kStandardDataType, 0));
    grid->Touch();
    auto* resource = dynamic_cast<StandardGridResource*>(grid->GetCurrentResource());
    std::string bytes;
    ASSERT_TRUE(bmd::EncodeTile(ParkTile({ExpandSquare(0, 0, 100, 100)}), &bytes));
    maco::StandardTileParser::Parse(&framework_, resource, reinterpret_cast<const uint8_t*>(bytes.data()),
                                    bytes.size());
    // The result of the parse is left open; what counts is that none of the seven lists received a
    // batch, so areas have not slipped into a merged or outline list either.
    for (int32_t list = 0; list < maco::kStandardBatchLists; ++list) EXPECT_EQ(0u, resource->GetBatchCount(list));
  }
}

// Within a view whose core user parameters publish its frames, the parse
// reads the area switch of the published frame (it runs on the map worker
// while the logic thread writes the states): the state machine holds the
// opposite value when the tile is parsed.
TEST_F(StandardExpansionTest, TheAreaSwitchIsThatOfThePublishedFrame) {
  auto core = vitrel::MakeSmart<CoreUserParameter>(&framework_);
  ASSERT_TRUE(maco::SetCullServices(&framework_, core.Get()));
  // Both directions are tried, so that neither a parser stuck on one value nor one that reads the
  // live state could pass.
  for (const bool expand_areas : {true, false}) {
    SCOPED_TRACE(expand_areas);
    states()->SetBool(maco::kBoolExpandAreas, expand_areas);
    // The frame takes its copy of the switch here. The state has to be set before this call and
    // flipped after it, otherwise both would hold the same value and the test would prove nothing.
    core->PublishFrameContext(maco::FrameContext());
    states()->SetBool(maco::kBoolExpandAreas, !expand_areas);
    ASSERT_NO_FATAL_FAILURE(FreshResource());
    std::string bytes;
    ASSERT_TRUE(bmd::EncodeTile(ParkTile({ExpandSquare(0, 0, 100, 100)}), &bytes));
    maco::StandardTileParser::Parse(&framework_, resource_, reinterpret_cast<const uint8_t*>(bytes.data()),
                                    bytes.size());
    size_t batches = 0;
    // The batches of all lists are summed, so the check does not depend on which list the area
    // lands in.
    for (int32_t list = 0; list < maco::kStandardBatchLists; ++list) batches += resource_->GetBatchCount(list);
    EXPECT_EQ(expand_areas, batches > 0);
  }
  // The frame context and the services are taken off the framework before core goes out of scope
  // at the end of the test.
  maco::SetFrameContext(&framework_, nullptr);
  maco::SetCullServices(&framework_, nullptr);
}

TEST_F(StandardExpansionTest, OutlineAllAreasDrawsEveryEdgeOfEveryRing) {
  struct Case {
    const char* name;
    bool outline_all;
    bool style_outline;
    uint64_t expected_pair;  // 0: no outline
  } cases[] = {
      {"neither", false, false, 0},
      {"parameter 218", true, false, maco::StylePairKey(maco::kOutlineAllStyleFirst, maco::kOutlineAllStyleSecond)},
      {"the style's outline", false, true, maco::StylePairKey(9, 9)},
  };
  // The pair that the third case names as the area's outline must exist as a line style, or there
  // would be nothing to draw the outline with.
  styles_->AddLine(9, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshResource());
    states()->SetBool(maco::kBoolOutlineAllAreas, c.outline_all);
    maco::StandardStyle& park = styles_->AddArea(kParkFirst, kParkSecond);
    // The pair is written in every round, as the style table outlives the resource and would carry
    // the outline of one case into the next. A pair of zeros stands for no outline.
    park.outline[0] = park.outline[1] = c.style_outline ? 9 : 0;
    // Two features of one style are expanded, yet a single outline batch is expected below, so
    // outlines are gathered by style and not by feature.
    ASSERT_TRUE(Expand(ParkTile({ExpandSquare(0, 0, 100, 100), ExpandSquare(200, 200, 300, 300)})));
    if (c.expected_pair == 0) {
      EXPECT_EQ(0u, resource_->GetBatchCount(maco::kListOutlines));
    } else {
      ASSERT_EQ(1u, resource_->GetBatchCount(maco::kListOutlines));
      auto* outline = dynamic_cast<maco::LineBatchLayoutNode*>(resource_->GetBatch(maco::kListOutlines, 0));
      ASSERT_NE(nullptr, outline);
      EXPECT_EQ(c.expected_pair, outline->GetStyleKey());
      // The number of groups is left open above one; the exact course of the lines is compared in
      // the border test further down.
      ASSERT_GE(outline->GetGeometryGroupCount(), 1u);
    }
  }
}

// The rings of one feature become one polygon: its inner ring is a hole, in
// the plain and in the merge mode alike.
TEST_F(StandardExpansionTest, AFeaturesRingsBecomeOnePolygonWithItsHoles) {
  // The inner ring runs in the opposite direction to the outer one. Together they leave a band 200
  // units wide around a hole from 200 to 800.
  const bmd::PolygonData holed =
      polygontest::FeatureOfRings({{0, 0, 1000, 0, 1000, 1000, 0, 1000}, {200, 200, 200, 800, 800, 800, 800, 200}});
  for (bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merge mode" : "plain mode");
    ASSERT_NO_FATAL_FAILURE(FreshResource());
    states()->SetBool(maco::kBoolAreaMergeMode, merge);
    ASSERT_TRUE(Expand(ParkTile({holed, ExpandSquare(2000, 2000, 2100, 2100)})));
    // The same feature lands in another list depending on the mode, so the list is chosen here and
    // the checks that follow are shared.
    maco::BmdPolygonSubResource* sub = Sub(merge ? maco::kListMergedAreas : maco::kListAreas, 0);
    ASSERT_NE(nullptr, sub);
    ASSERT_EQ(1u, sub->GetPolygonBatchCount());
    const maco::PolygonBatch* batch = sub->GetPolygonBatch(0);
    // The band around the hole takes 8 triangles, the square 2.
    EXPECT_EQ((std::vector<uint32_t>{24, 6}), batch->PolygonIndexCounts());
    // This expander parses nothing. It is made to convert tile units into the world units of the
    // batch, with the same rounding as the parse.
    maco::StandardAreaExpander expander(&framework_, resource_, nullptr);
    const float middle[2] = {expander.ToTileWorld(500, 0), expander.ToTileWorld(500, 1)};
    EXPECT_FALSE(polygontest::Covers(*batch, middle[0], middle[1])) << "the hole";
    // The point (100, 500) lies between the outer edge at x = 0 and the hole that starts at x =
    // 200.
    EXPECT_TRUE(polygontest::Covers(*batch, expander.ToTileWorld(100, 0), expander.ToTileWorld(500, 1)))
        << "the band around it";
    if (merge) {
      auto* shared = dynamic_cast<maco::BmdPolygonBatchSubResource*>(sub);
      ASSERT_NE(nullptr, shared);
      ASSERT_NE(nullptr, shared->StyleRanges());
      ASSERT_EQ(1u, shared->StyleRanges()->size());
      // Both features have the same style, so one range covers all 24 + 6 = 30 indexes.
      EXPECT_EQ(30u, shared->StyleRanges()->at(0).first_count);
    }
  }
}

// Outlines follow the area's own boundary: where a tile cuts an area, the
// edges along its border are left out, unless the data marks the edges to
// draw. Rings in tile-local units; the polylines expected in the same.
TEST_F(StandardExpansionTest, OutlinesLeaveOutTheEdgesAlongTheTileBorder) {
  styles_->AddLine(9, 9);
  maco::StandardStyle& park = styles_->AddArea(kParkFirst, kParkSecond);
  // The style asks for an outline by itself, so the test does not need the switch that outlines
  // all areas.
  park.outline[0] = park.outline[1] = 9;
  // In the east case the edge from (4095, 1000) to (4095, 3000) runs along the border and is
  // dropped. The line then starts where the gap ends, at (4095, 3000), passes through the closing
  // edge and stops at (4095, 1000), so what remains is one unbroken polyline and not two pieces.
  struct Case {
    const char* name;
    // Rings and polylines are flat lists of x and y in turn. A ring does not repeat its first
    // point, while a polyline that closes does: four corners become five points in the first case.
    std::vector<int32_t> ring;
    // Goes to the points of the ring as edge flags. With 0 the border rule decides; with marked
    // edges the flags do, so the edge on x = 4095 is drawn in the last case and the unmarked
    // closing edge is not.
    uint8_t flags;
    std::vector<std::vector<int32_t>> polylines;
  } cases[] = {
      {"inside the tile",
       {100, 100, 900, 100, 900, 900, 100, 900},
       0,
       {{100, 100, 900, 100, 900, 900, 100, 900, 100, 100}}},
      // The far border is written as 4095.
      {"cut by the east border",
       {2048, 1000, 4095, 1000, 4095, 3000, 2048, 3000},
       0,
       {{4095, 3000, 2048, 3000, 2048, 1000, 4095, 1000}}},
      {"cut by the west and north borders", {0, 0, 1000, 0, 1000, 1000, 0, 1000}, 0, {{1000, 0, 1000, 1000, 0, 1000}}},
      {"covering the tile", {0, 0, 4095, 0, 4095, 4095, 0, 4095}, 0, {}},
      // A ring that meets the border in one point keeps all its edges.
      {"touching the border in a point", {0, 0, 500, 200, 200, 500}, 0, {{0, 0, 500, 200, 200, 500, 0, 0}}},
      // Marked edges decide, on the border too (the closing edge is never
      // marked: the first point carries no edge).
      {"marked edges",
       {2048, 1000, 4095, 1000, 4095, 3000, 2048, 3000},
       maco::kPointEdgeVisible,
       {{2048, 1000, 4095, 1000, 4095, 3000, 2048, 3000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshResource());
    ASSERT_TRUE(Expand(ParkTile({polygontest::FeatureOfRings({c.ring}, c.flags)})));
    maco::StandardAreaExpander expander(&framework_, resource_, nullptr);
    std::vector<std::vector<float>> expected;
    // The case that covers the tile has no polylines, so the expected list stays empty and any
    // outline makes it fail.
    for (const std::vector<int32_t>& line : c.polylines) {
      std::vector<float> world;
      // Even positions are x and use axis 0, odd ones are y and use axis 1. The axis matters
      // because the two spans of the tile are converted separately.
      for (size_t i = 0; i < line.size(); ++i)
        world.push_back(expander.ToTileWorld(line[i], static_cast<int32_t>(i % 2)));
      expected.push_back(std::move(world));
    }
    // Floats can be compared exactly here, as the expected values went through the same conversion
    // as the parsed points. The order of the points counts too.
    EXPECT_EQ(expected, polygontest::OutlinePolylines(resource_));
  }
}

// The background rectangle of a tile without chapters is the tile itself:
// under "outline all areas" it gets no outline along the tile's borders.
TEST_F(StandardExpansionTest, TheBackgroundRectangleIsNotOutlined) {
  states()->SetBool(maco::kBoolOutlineAllAreas, true);
  // This first half is the control: it proves that the switch is on and does produce outlines, so
  // the missing outline in the second half means something.
  ASSERT_TRUE(Expand(ParkTile({ExpandSquare(100, 100, 200, 200)})));
  EXPECT_EQ(1u, polygontest::OutlinePolylines(resource_).size()) << "a feature inside the tile is outlined";
  ASSERT_NO_FATAL_FAILURE(FreshResource());
  bmd::TileData header_only;
  header_only.flags = 0x20;
  ASSERT_TRUE(Expand(header_only));
  ASSERT_EQ(1u, resource_->GetBatchCount(maco::kListAreas)) << "the background area";
  EXPECT_EQ(0u, resource_->GetBatchCount(maco::kListOutlines));
}

TEST_F(StandardExpansionTest, RingsThatCollapseAreDropped) {
  // The third point repeats the second: two points are left.
  bmd::PolygonData collapsed;
  // Three points pass a plain count of points, so the ring can be recognised as too small only
  // after equal neighbours have been joined.
  collapsed.points.resize(3);
  collapsed.points[0].x = 10;
  collapsed.points[1].x = 50;
  collapsed.points[1].y = 50;
  collapsed.points[2].x = 50;
  collapsed.points[2].y = 50;
  collapsed.points[2].flags = bmd::kCoordRingEnd;
  ASSERT_TRUE(Expand(ParkTile({collapsed})));
  // The sub-resource of the style is still created; it just holds no polygon batch, as two
  // distinct points span no triangle.
  ASSERT_EQ(1u, resource_->GetBatchCount(maco::kListAreas));
  EXPECT_EQ(0u, Sub(maco::kListAreas, 0)->GetPolygonBatchCount());
}

// Two squares in one group give 2 x 6 = 12 indexes in the first sub-resource, and the square with
// the other level range gives 6 in a second one.
TEST_F(StandardExpansionTest, FeaturesShareASubResourcePerStyleAndLevelRange) {
  bmd::TileData tile = ParkTile({ExpandSquare(0, 0, 10, 10), ExpandSquare(20, 20, 30, 30)});
  bmd::StyleGroup<bmd::PolygonData> nearly;
  // The next float above 10 is about 0.00000095 away, so this value is a single float step higher.
  // It shows that level ranges are matched exactly and not within a tolerance.
  nearly.style = ExpandStyle(kParkFirst, kParkSecond, 41, 10.000001f);
  nearly.features = {ExpandSquare(40, 40, 50, 50)};
  tile.polygons.push_back(nearly);
  ASSERT_TRUE(Expand(tile));
  ASSERT_EQ(2u, resource_->GetBatchCount(maco::kListAreas));
  EXPECT_EQ(12u, Sub(maco::kListAreas, 0)->GetPolygonBatch(0)->IndexCount());
  EXPECT_EQ(6u, Sub(maco::kListAreas, 1)->GetPolygonBatch(0)->IndexCount());
  // Adding a batch clears the empty mark of the resource; an empty resource would skip the later
  // size and upload steps.
  EXPECT_FALSE(resource_->IsEmpty());
}

TEST_F(StandardExpansionTest, TheChapterStyleIdCompletesPairsAndChoosesEdgeLists) {
  // Features of a style whose pair is not written: the code table of the
  // chapter's style id gives it.
  const uint32_t water_style = maco::kEdgeStyleIds[0];
  // Registers the answer of the code table, which sends the style id to the pair of the park style
  // known from SetUp.
  styles_->codes[water_style] = {kParkFirst, kParkSecond};
  bmd::TileData tile;
  bmd::StyleGroup<bmd::PolygonData> group;
  // The pair of zeros counts as not written and forces the lookup by style id.
  group.style = ExpandStyle(0, 0, water_style);
  group.features = {ExpandSquare(0, 0, 10, 10)};
  tile.polygons.push_back(group);
  ASSERT_TRUE(Expand(tile));
  // Checked first and fatally, since the next line reads element 0.
  ASSERT_FALSE(styles_->asked_style_ids.empty());
  EXPECT_EQ(water_style, styles_->asked_style_ids[0]);
  ASSERT_EQ(1u, resource_->GetBatchCount(maco::kListAreas));
  EXPECT_EQ(maco::StylePairKey(kParkFirst, kParkSecond), Sub(maco::kListAreas, 0)->GetStyleKey());
}

TEST_F(StandardExpansionTest, AMalformedPolygonChapterFailsTheExpanderUntilTheNextOne) {
  // The expander is driven by hand here, call by call, to pin down which events set and clear the
  // failure: an error counts only if it concerns the polygon chapter and has a code other than 0.
  maco::StandardAreaExpander expander(&framework_, resource_, nullptr);
  EXPECT_FALSE(expander.IsFailed());
  expander.OnError(bmd::kChapterLines, bmd::kErrorMalformed);
  EXPECT_FALSE(expander.IsFailed());
  expander.OnError(bmd::kChapterPolygons, 0);
  EXPECT_FALSE(expander.IsFailed());
  expander.OnError(bmd::kChapterPolygons, bmd::kErrorMalformed);
  EXPECT_TRUE(expander.IsFailed());
  // The start of another chapter must leave the failure in place; just a new polygon chapter wipes
  // it.
  expander.OnChapterBegin(bmd::kChapterLines, nullptr, 0);
  EXPECT_TRUE(expander.IsFailed());
  expander.OnChapterBegin(bmd::kChapterPolygons, nullptr, 0);
  EXPECT_FALSE(expander.IsFailed());
  // A truncated tile: the parse reports no data and nothing is expanded.
  std::string bytes;
  ASSERT_TRUE(bmd::EncodeTile(ParkTile({ExpandSquare(0, 0, 10, 10)}), &bytes));
  // The last bytes are cut off, so the data ends before the length that the encoder wrote.
  bytes.resize(bytes.size() - 5);
  EXPECT_FALSE(maco::StandardTileParser::Parse(&framework_, resource_, reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size()));
  // A sub-resource may have been opened before the parse met the cut. That is accepted as long as
  // it holds no triangles, and a list without a batch gives null and is passed over.
  for (int32_t list = 0; list < maco::kStandardBatchLists; ++list) {
    auto* sub = dynamic_cast<maco::BmdPolygonSubResource*>(resource_->GetBatch(list, 0));
    if (sub != nullptr) {
      EXPECT_EQ(0u, sub->GetPolygonBatchCount());
    }
  }
}

TEST_F(StandardExpansionTest, FeatureAttributesOnlyUnderParameter28) {
  bmd::PolygonData square = ExpandSquare(0, 0, 10, 10);
  // The flags are expected again as the attribute byte of the resource when the switch is on, and
  // 0 when it is off.
  square.f.flags = 0x05;
  square.f.area_kind = 2;
  for (bool attributes : {false, true}) {
    SCOPED_TRACE(attributes);
    ASSERT_NO_FATAL_FAILURE(FreshResource());
    states()->SetBool(maco::kBoolFeatureAttributes, attributes);
    ASSERT_TRUE(Expand(ParkTile({square})));
    maco::BmdPolygonSubResource* sub = Sub(maco::kListAreas, 0);
    ASSERT_NE(nullptr, sub);
    // The single feature yields a single style item, and none is recorded without the switch.
    EXPECT_EQ(attributes ? 1u : 0u, sub->StyleItems().size());
    EXPECT_EQ(attributes ? 0x05 : 0, resource_->GetAttributeByte());
    EXPECT_EQ(attributes, resource_->HasFeatureAttributes());
    // The feature's triangles are there either way.
    EXPECT_EQ(6u, sub->GetPolygonBatch(0)->IndexCount());
  }
}

// Checks the conversion of single coordinates first and then that of a whole feature with relative
// points, using the first as the measure for the second.
TEST_F(StandardExpansionTest, PointsAreDecodedIntoTileWorldUnits) {
  maco::StandardAreaExpander expander(&framework_, resource_, nullptr);
  struct Case {
    int32_t coordinate;
    int32_t axis;
    double world;
  } cases[] = {{0, 0, 0.0},        {2048, 0, SpanX() / 2.0}, {4095, 0, SpanX()},
               {4095, 1, SpanY()}, {1, 0, SpanX() / 4096.0}, {-1, 1, -SpanY() / 4096.0}};
  // The last coordinate, 4095, must reach the full span, so that neighbouring tiles meet without a
  // gap; 2048 is half of it and 1 is a 4096th. Coordinates below 0 lie outside the tile and keep
  // their sign.
  for (const Case& c : cases) {
    const float world = expander.ToTileWorld(c.coordinate, c.axis);
    EXPECT_NEAR(c.world, world, 1e-3) << c.coordinate;
    // Never nearer zero than the exact value.
    EXPECT_GE(std::fabs(static_cast<double>(world)), std::fabs(c.world)) << c.coordinate;
  }
  // Points written relative to the one before.
  bmd::PolygonData relative;
  // Each delta adds to the point before it: (100, 100), then (300, 100), (300, 300) and (100,
  // 300). The bounds therefore run from 100 to 300.
  const int32_t steps[4][3] = {{100, 100, 0},
                               {200, 0, bmd::kCoordDelta},
                               {0, 200, bmd::kCoordDelta},
                               {-200, 0, bmd::kCoordDelta | bmd::kCoordRingEnd}};
  for (const auto& step : steps) {
    bmd::Coord c;
    c.x = step[0];
    c.y = step[1];
    c.flags = static_cast<uint8_t>(step[2]);
    relative.points.push_back(c);
  }
  ASSERT_TRUE(Expand(ParkTile({relative})));
  const maco::PolygonBatch* batch = Sub(maco::kListAreas, 0)->GetPolygonBatch(0);
  // Were the deltas read as absolute positions, the smallest x would come from -200 and the
  // largest would be 200.
  EXPECT_FLOAT_EQ(expander.ToTileWorld(100, 0), batch->Bounds()[0]);
  EXPECT_FLOAT_EQ(expander.ToTileWorld(300, 0), batch->Bounds()[3]);
  EXPECT_FLOAT_EQ(expander.ToTileWorld(300, 1), batch->Bounds()[4]);
}

TEST_F(StandardExpansionTest, MergeModeGroupsStylesIntoSharedSubResources) {
  states()->SetBool(maco::kBoolAreaMergeMode, true);
  // Two styles of group 1, one single style, one style of group 2.
  styles_->AddArea(800, 1, 0xFF0000FFu, 1);
  styles_->AddArea(800, 2, 0xFF00FF00u, 1);
  styles_->AddArea(800, 3, 0xFFFF0000u, 2);
  styles_->AddArea(800, 4, 0xFF888888u, 1).single = true;
  bmd::TileData tile;
  // The groups are written in the order 3, 4, 2, 1, so the expected order can come only from
  // sorting and not from the order in the tile.
  for (uint32_t second : {3u, 4u, 2u, 1u}) {
    bmd::StyleGroup<bmd::PolygonData> group;
    group.style = ExpandStyle(800, second, 50);
    group.features = {ExpandSquare(0, 0, 10, 10)};
    tile.polygons.push_back(group);
  }
  ASSERT_TRUE(Expand(tile));
  // In merge mode areas go to the merged list instead of the plain one, not to both.
  EXPECT_EQ(0u, resource_->GetBatchCount(maco::kListAreas));
  // Sorted: single first, then (800,1) and (800,2) sharing one batch
  // variant, then (800,3) of the other group in its own.
  ASSERT_EQ(3u, resource_->GetBatchCount(maco::kListMergedAreas));
  maco::BmdPolygonSubResource* single = Sub(maco::kListMergedAreas, 0);
  EXPECT_EQ(0, single->BatchFlag());
  EXPECT_EQ(maco::StylePairKey(800, 4), single->GetStyleKey());
  auto* shared = dynamic_cast<maco::BmdPolygonBatchSubResource*>(Sub(maco::kListMergedAreas, 1));
  ASSERT_NE(nullptr, shared);
  // Styles 1 and 2 share this batch, but each keeps its own pair and its own index range, so they
  // can still be coloured separately.
  EXPECT_EQ(2u, shared->StylePairs().size());
  ASSERT_NE(nullptr, shared->StyleRanges());
  EXPECT_EQ(2u, shared->StyleRanges()->size());
  EXPECT_EQ(maco::kSubResourcePolygonBatch, shared->GetSubResourceType());
  EXPECT_NE(nullptr, dynamic_cast<maco::BmdPolygonBatchLayoutRule*>(shared->GetRenderState()->GetLayoutRule()));
  auto* other = dynamic_cast<maco::BmdPolygonBatchSubResource*>(Sub(maco::kListMergedAreas, 2));
  ASSERT_NE(nullptr, other);
  // A group with one style still gets the shared batch type; only the single mark leads to the
  // plain one.
  EXPECT_EQ(1u, other->StylePairs().size());
  EXPECT_NE(nullptr, other->FindStylePair(maco::StylePairKey(800, 3)));
}

TEST_F(StandardExpansionTest, OtherLinesGoToTheListOfTheirLineKindWhenTheLayerIsAttached) {
  states()->SetBool(maco::kBoolExpandOtherLines, true);
  styles_->AddLine(600, 1);
  styles_->AddLine(600, 2);
  // The first style keeps its default list, this one is sent to the last list. The two checks on
  // the ends of the list range then tell them apart.
  styles_->styles[maco::StylePairKey(600, 2)].line_list = maco::kListOtherLinesLast;
  bmd::TileData tile;
  for (uint32_t second : {1u, 2u}) {
    bmd::StyleGroup<bmd::LineData> group;
    group.style = ExpandStyle(600, second, 60);
    bmd::LineData line;
    // Gives the points (0, 0), (500, 250) and (1000, 500).
    for (int32_t x : {0, 500, 1000}) {
      bmd::Coord c;
      c.x = x;
      c.y = x / 2;
      line.points.push_back(c);
    }
    // Two lines per style still make one batch per list, as the expected count of 1 shows.
    group.features = {line, line};
    tile.lines.push_back(group);
  }
  struct Case {
    const char* name;
    bool layer_attached;
    size_t per_list;
  } cases[] = {{"no other-line layer", false, 0}, {"other-line layer attached", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bit stays set on the shared source for the rest of the test, so the case without the
    // layer has to come first.
    if (c.layer_attached) source_->SetFlagBits(maco::kStandardSourceOtherLines);
    ASSERT_NO_FATAL_FAILURE(FreshResource());
    ASSERT_TRUE(Expand(tile));
    EXPECT_EQ(c.per_list, resource_->GetBatchCount(maco::kListOtherLinesFirst));
    // The list after the first must stay empty, which rules out lines being spread over
    // neighbouring lists.
    EXPECT_EQ(0u, resource_->GetBatchCount(maco::kListOtherLinesFirst + 1));
    EXPECT_EQ(c.per_list, resource_->GetBatchCount(maco::kListOtherLinesLast));
    for (int32_t list : {maco::kListOtherLinesFirst, maco::kListOtherLinesLast}) {
      if (resource_->GetBatchCount(list) == 0) continue;
      auto* line = dynamic_cast<maco::LineBatchLayoutNode*>(resource_->GetBatch(list, 0));
      ASSERT_NE(nullptr, line);
      EXPECT_GE(line->GetGeometryGroupCount(), 1u);
    }
  }
}

}  // namespace
