// The traffic grid's expiry on injected clocks, its data check, the
// resource's categories, meshing and buffers, and the depth-label texts.
#include "map_base/roads/traffic/tmc_grid.h"

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/core/grid/traffic_data.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/contour/line_geometry.h"
#include "map_base/geometry/contour/road_line.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "map_base/roads/effect/line_render_effect.h"
#include "map_base/roads/road/tests/road_test_support.h"
#include "map_base/roads/traffic/tmc_line.h"
#include "map_base/roads/traffic/tmc_line_expand.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "map_base/roads/traffic/traffic_data_parser.h"
#include "map_base/roads/traffic/traffic_depth_label.h"
#include "map_base/roads/traffic/traffic_tile_parser.h"
#include "render/framework/resource_state.h"

namespace maco {
namespace {

// A road view with a traffic grid on clocks the test sets.
class TmcGridTest : public ::testing::Test {
 protected:
  vitrel::SmartPtr<TMCGrid> MakeGrid() {
    TMCGrid::Clocks clocks;
    clocks.engine_s = [this] { return engine_s_; };
    auto grid = vitrel::MakeSmart<TMCGrid>(view_.source.Get(), clocks);
    grid->SetGuid(MakeGridKeyEx(15, 100, 200, static_cast<uint32_t>(kRoadTrafficDataType), 0));
    grid->Touch();
    return grid;
  }
  roadtest::RoadView view_;
  int64_t engine_s_ = 0;
};

TEST_F(TmcGridTest, ExpiryFollowsTheStampAndTheTrafficVersion) {
  struct Case {
    const char* name;
    uint32_t stamp;
    int64_t now;
    int32_t engine_version;
    int32_t grid_version;
    bool offline;
    bool expired;
  };
  const Case cases[] = {
      {"loaded 120 s ago", 1000, 1120, 0, 0, false, false},
      {"loaded 121 s ago", 1000, 1121, 0, 0, false, true},
      {"no stamp", 0, 5000, 0, 0, false, false},
      {"a new traffic version", 1000, 1001, 3, 2, false, true},
      {"a grid of version 0 ignores the version", 1000, 1001, 3, 0, false, false},
      {"the same version", 1000, 1001, 3, 3, false, false},
      {"offline render data never expires", 1000, 9000, 3, 2, true, false},
      // The age is an unsigned 32-bit difference: a stamp after now reads
      // as very old.
      {"a stamp after now", 1000, 999, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    vitrel::SmartPtr<TMCGrid> grid = MakeGrid();
    view_.States()->SetInt(kTrafficIntDataVersion, c.engine_version);
    view_.States()->SetBool(kTrafficBoolOfflineA, c.offline);
    view_.States()->SetBool(kTrafficBoolOfflineB, c.offline);
    grid->SetDataVersion(c.grid_version);
    grid->SetStamp(c.stamp);
    engine_s_ = c.now;
    EXPECT_EQ(grid->IsDataExpired(), c.expired) << c.name;
  }
}

TEST_F(TmcGridTest, ForceExpireMovesOnlyAFreshStamp) {
  struct Case {
    const char* name;
    uint32_t stamp;
    int64_t now;
    uint32_t want;
  };
  const Case cases[] = {
      {"loaded 200 s ago: already expired", 800, 1000, 800},
      {"loaded 119 s ago", 881, 1000, 1000 - 121},
      {"loaded 120 s ago stays", 880, 1000, 880},
      {"loaded now", 1000, 1000, 1000 + 121},
  };
  for (const Case& c : cases) {
    vitrel::SmartPtr<TMCGrid> grid = MakeGrid();
    grid->SetStamp(c.stamp);
    engine_s_ = c.now;
    grid->ForceExpire();
    EXPECT_EQ(grid->GetStamp(), c.want) << c.name;
  }
}

// A drawn tile twice its life old gives its buffers up; one still waiting
// for its GPU objects keeps them, or it could never complete.
TEST_F(TmcGridTest, TwiceTheLifeDropsTheStampTheBuffersAndDirtiesTheMap) {
  struct Case {
    int64_t age;
    int32_t state;
    bool dropped;
  };
  const Case cases[] = {
      {240, vitrel::kTileComplete, false},
      {241, vitrel::kTileComplete, true},
      {241, vitrel::kTileQueuedForCreation, false},
      {241, vitrel::kTileExpanded, false},
  };
  for (const Case& c : cases) {
    const int64_t age = c.age;
    vitrel::SmartPtr<TMCGrid> grid = MakeGrid();
    auto* resource = dynamic_cast<TMCGridResource*>(grid->GetCurrentResource());
    ASSERT_NE(resource, nullptr);
    // A ready tile with buffers.
    TMCGridResource::LineList* list = resource->GetCategoryList(1);
    list->push_back(vitrel::MakeSmart<CZvTMCLine>(resource, 0, 1));
    TmcRoad road;
    auto points = std::make_unique<LineGeometry>(1, 2, true);
    points->BeginContour(0.0f, 0.0f);
    points->AddPoint(50.0f, 0.0f);
    road.road = CZvRoad::Create(points.get(), nullptr);
    road.road->SetWidth(4.0f);
    (*list)[0]->AddRoad(road);
    resource->SetEmpty(false);
    resource->BuildBatches();
    ExpansionParameter parameter;
    ASSERT_TRUE(resource->BuildBuffers(&parameter));
    resource->SetState(c.state);
    grid->SetStamp(1000);
    engine_s_ = 1000 + age;
    view_.States()->SetInt(kTrafficIntMapState, 5);
    grid->Update(nullptr);
    const bool dropped = c.dropped;
    EXPECT_EQ(grid->GetStamp(), dropped ? 0u : 1000u) << age << " state " << c.state;
    EXPECT_EQ(view_.States()->GetInt(kTrafficIntMapState), dropped ? 0 : 5) << age << " state " << c.state;
    EXPECT_EQ(resource->HoldsGpuData(), !dropped) << age << " state " << c.state;
    if (c.state == vitrel::kTileComplete) {
      EXPECT_EQ(resource->GetState() == vitrel::kTileComplete, !dropped) << age;
    }
  }
}

TEST_F(TmcGridTest, LoadedRecordsAreCheckedForExpiry) {
  vitrel::SmartPtr<TMCGrid> grid = MakeGrid();
  auto resource = vitrel::MakeSmart<TMCGridResource>();
  resource->SetState(vitrel::kTileQueuedLocal);
  // A missing record waits in the data cache.
  EXPECT_FALSE(grid->AcceptData(nullptr, resource.Get(), false));
  EXPECT_EQ(resource->GetState(), vitrel::kTileRequested);
  // A record marked stale is asked for again at once.
  auto stale = vitrel::MakeSmart<TMCGridData>(kRoadTrafficDataType);
  stale->MarkStale();
  resource->SetState(vitrel::kTileQueuedLocal);
  EXPECT_FALSE(grid->AcceptData(stale.Get(), resource.Get(), false));
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
}

// A tile without traffic (a record without payload) is not asked for again
// each frame: the answer holds for a traffic tile's life on the engine's
// clock, or until the traffic data version changes; then the tile is asked
// for as a fresh one would be.
TEST_F(TmcGridTest, ATileWithoutTrafficIsAskedForAgainOnlyWhenItsAnswerIsOld) {
  struct Case {
    const char* name;
    int64_t later;
    int32_t version_after;
    bool asked_again;
  };
  constexpr int64_t kAnswered = 5000;
  constexpr int32_t kVersion = 3;
  const Case cases[] = {
      {"the next frame", 0, kVersion, false},
      {"120 s later", 120, kVersion, false},
      {"a traffic tile's life later", maco::kTrafficExpirySeconds, kVersion, true},
      {"a new traffic data version", 1, kVersion + 1, true},
      {"a clock that went back", -1, kVersion, true},
  };
  for (const Case& c : cases) {
    vitrel::SmartPtr<TMCGrid> grid = MakeGrid();
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    ASSERT_NE(resource, nullptr);
    view_.States()->SetInt(kTrafficIntDataVersion, kVersion);
    engine_s_ = kAnswered;
    auto empty = vitrel::MakeSmart<TMCGridData>(kRoadTrafficDataType);
    resource->SetState(vitrel::kTileQueuedLocal);
    EXPECT_FALSE(grid->AcceptData(empty.Get(), resource, false)) << c.name;
    EXPECT_EQ(resource->GetState(), vitrel::kTileNoData) << c.name;
    engine_s_ = kAnswered + c.later;
    view_.States()->SetInt(kTrafficIntDataVersion, c.version_after);
    grid->Update(nullptr);
    // Asked for again: handed to the loader's local queue in the same step.
    EXPECT_EQ(resource->GetState(), c.asked_again ? vitrel::kTileQueuedLocal : vitrel::kTileNoData) << c.name;
  }
}

TEST(TmcResourceTest, CategoriesByFeatureCodeLevelAndKind) {
  struct Case {
    uint32_t code;
    int32_t level;
    bool kindTwo;
    int32_t category;
  };
  const Case cases[] = {
      {605058452u, 12, false, 7},
      {605059052u, 16, true, 7},
      {605048452u, 12, false, 6},
      {605068452u, 15, false, 4},
      {605068452u, 14, false, 1},
      {605108652u, 16, false, 3},
      {605119052u, 17, false, 1},
      // Rows 5-7 compare group and class only: 605038399 shares them with
      // 605038352.
      {605038399u, 15, true, 5},
      {605038399u, 15, false, 2},
      {605078352u, 16, true, 1},
      {605078352u, 16, false, 2},
      {605078352u, 13, false, 1},
      {12345u, 15, true, 1},
  };
  auto resource = vitrel::MakeSmart<TMCGridResource>();
  for (const Case& c : cases) {
    resource->SetLookupLevel(c.level);
    EXPECT_EQ(resource->CategoryOf(c.code, c.kindTwo), c.category) << c.code << " at " << c.level;
  }
}

TEST(TmcResourceTest, LinesNeedALineStyleAndADrawnState) {
  auto resource = vitrel::MakeSmart<TMCGridResource>();
  resource->SetLookupLevel(15);
  LayoutStyleRecord record;
  record.style_kind = kStyleKindLine;
  RoadExpandStyle style;
  style.record = &record;
  CZvTmcStateInfo segment;
  segment.state = 6;
  CZvTMCLine* line = resource->GetCategoryLine(segment, 605048452u, false, &style, 3);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->StyleKey(), (uint64_t{6} << 32) + 130001);
  EXPECT_EQ(resource->GetCategoryLine(segment, 605048452u, false, &style, 9), line);
  segment.state = 7;
  EXPECT_EQ(resource->GetCategoryLine(segment, 605048452u, false, &style, 3), nullptr);
  segment.state = 1;
  record.style_kind = kStyleKindLine + 1;
  EXPECT_EQ(resource->GetCategoryLine(segment, 605048452u, false, &style, 3), nullptr);
  EXPECT_EQ(resource->GetZLevelLine(3, &style, 0), nullptr);
  record.style_kind = kStyleKindLine;
  EXPECT_EQ(resource->GetCategoryLine(segment, 605048452u, false, nullptr, 3), nullptr);
  CZvTMCLine* z = resource->GetZLevelLine(5, &style, 0);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->StyleKey(), (uint64_t{11} << 32) + (uint64_t{5} << 24) + 101402);
  EXPECT_EQ(resource->GetZLevelLine(16, &style, 0), nullptr);
  EXPECT_EQ(resource->GetExtraLine(0)->StyleKey(), (uint64_t{9} << 32) + 101402);
}

// A line style table of the records the view makes for a road whose fill
// and casing (pixels) change at some levels: each record's widths are those
// the line effects draw at line scale 1 as that fill and casing.
class LevelTable : public LayoutStyleTable {
 public:
  struct Level {
    int32_t first;
    int32_t last;
    float fill;
    float casing;
  };
  explicit LevelTable(std::vector<Level> levels) : levels_(std::move(levels)) {
    for (const Level& level : levels_) {
      const LineStyleWidths widths = LineStyleWidthsFor(level.fill, level.casing, 1.0f);
      LayoutStyleRecord record;
      record.style_kind = kStyleKindLine;
      record.width = widths.inner;
      record.second_width = widths.outer;
      records_.push_back(record);
    }
  }
  const LayoutStyleRecord* GetRecord(int32_t level) const override {
    for (size_t i = 0; i < levels_.size(); ++i) {
      if (level >= levels_[i].first && level <= levels_[i].last) return &records_[i];
    }
    return nullptr;
  }
  const LayoutStyleRecord* GetModeRecord(int32_t level, int32_t, int32_t) const override { return GetRecord(level); }

 private:
  std::vector<Level> levels_;
  std::vector<LayoutStyleRecord> records_;
};

// A traffic band is tessellated at its look-up record's width (the style's
// first level) and drawn at every level as wide as that level's fill: its
// drawn width (style width x ratio, in the line effects' width unit on
// either side of the line) is the fill the line effects draw there, also
// where the fill widens between levels and where the record's casing is
// narrowed to 1.4 x the fill. Without a table, a record of the level or a
// style width, the band keeps its tessellated width.
TEST(TmcLineTest, TheBandFollowsTheFillOfTheLevel) {
  // The day style's main road at density 1 and a highway with a casing
  // wider than the rule draws.
  auto main_road = vitrel::MakeSmart<LevelTable>(std::vector<LevelTable::Level>{{9, 14, 2, 4}, {15, 22, 6, 8}});
  auto highway = vitrel::MakeSmart<LevelTable>(std::vector<LevelTable::Level>{{5, 12, 3, 5}, {13, 22, 8, 11}});
  struct Case {
    const LevelTable* table;
    int32_t level;
    float fill;
  };
  const Case cases[] = {
      {main_road.Get(), 9, 2},  {main_road.Get(), 14, 2}, {main_road.Get(), 15, 6},
      {main_road.Get(), 22, 6}, {highway.Get(), 12, 3},   {highway.Get(), 13, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", fill " << c.fill);
    TrafficStyleWidths looked_up;
    const LayoutStyleRecord* first = c.table == main_road.Get() ? c.table->GetRecord(9) : c.table->GetRecord(5);
    ASSERT_TRUE(TrafficWidthsOf(*first, &looked_up));
    const float ratio = TrafficBandLevelRatio(c.table, c.level, looked_up.width);
    EXPECT_NEAR(looked_up.width * ratio * kTrafficBandSides * kLineWidthUnit, c.fill, 1e-4f);
  }
  EXPECT_EQ(TrafficBandLevelRatio(nullptr, 15, 1.2f), 1.0f);
  EXPECT_EQ(TrafficBandLevelRatio(main_road.Get(), 8, 1.2f), 1.0f);
  EXPECT_EQ(TrafficBandLevelRatio(main_road.Get(), 15, 0.0f), 1.0f);
  auto no_fill = vitrel::MakeSmart<LevelTable>(std::vector<LevelTable::Level>{{9, 22, 0, 4}});
  EXPECT_EQ(TrafficBandLevelRatio(no_fill.Get(), 15, 1.2f), 1.0f);
}

// A traffic line keeps to one style (the band follows the style's record
// of the level): roads of the same style share their category's line, a
// road of another style table or look-up width gets a line of its own.
TEST(TmcResourceTest, ALineKeepsToOneStyle) {
  auto resource = vitrel::MakeSmart<TMCGridResource>();
  resource->SetLookupLevel(15);
  auto main_road = vitrel::MakeSmart<LevelTable>(std::vector<LevelTable::Level>{{9, 14, 2, 4}, {15, 22, 6, 8}});
  auto highway = vitrel::MakeSmart<LevelTable>(std::vector<LevelTable::Level>{{5, 12, 3, 5}, {13, 22, 8, 11}});
  RoadExpandStyle main_style;
  main_style.table = main_road;
  main_style.record = main_road->GetRecord(9);
  RoadExpandStyle highway_style;
  highway_style.table = highway;
  highway_style.record = highway->GetRecord(5);
  RoadExpandStyle main_wider = main_style;
  main_wider.record = main_road->GetRecord(15);
  CZvTmcStateInfo segment;
  segment.state = 2;
  CZvTMCLine* line = resource->GetCategoryLine(segment, 605048452u, false, &main_style, 3);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->StyleTable(), main_road.Get());
  TrafficStyleWidths widths;
  ASSERT_TRUE(TrafficWidthsOf(*main_style.record, &widths));
  EXPECT_EQ(line->StyleWidth(), widths.width);
  EXPECT_EQ(resource->GetCategoryLine(segment, 605048452u, false, &main_style, 9), line);
  CZvTMCLine* other = resource->GetCategoryLine(segment, 605048452u, false, &highway_style, 3);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, line);
  EXPECT_EQ(other->StyleTable(), highway.Get());
  CZvTMCLine* wider = resource->GetCategoryLine(segment, 605048452u, false, &main_wider, 3);
  EXPECT_NE(wider, line);
  EXPECT_NE(wider, other);
  EXPECT_EQ(resource->GetCategoryLine(segment, 605048452u, false, &highway_style, 3), other);
  CZvTMCLine* z = resource->GetZLevelLine(4, &main_style, 0);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->StyleTable(), main_road.Get());
  EXPECT_NE(resource->GetZLevelLine(4, &highway_style, 0), z);
  EXPECT_EQ(resource->GetZLevelLine(4, &main_style, 0), z);
}

// A road of `points` points along x, one unit apart, on a new road entry.
TmcRoad StraightRoad(uint32_t points, uint32_t state) {
  auto geometry = std::make_unique<LineGeometry>(1, points, true);
  geometry->BeginContour(0.0f, 0.0f);
  // A zig-zag keeps every point (no collinear point is dropped by the
  // mesh builder).
  for (uint32_t i = 1; i < points; ++i) geometry->AddPoint(static_cast<float>(i) * 4.0f, (i % 2) * 3.0f);
  TmcRoad road;
  road.road = CZvRoad::Create(geometry.get(), nullptr);
  road.road->SetWidth(2.0f);
  road.road->ClearFirstFlag();
  road.traffic.state = state;
  return road;
}

TEST(TmcResourceTest, BatchesSortLinesAndSplitBeforeTheIndexLimit) {
  auto resource = vitrel::MakeSmart<TMCGridResource>();
  TMCGridResource::LineList* list = resource->GetCategoryList(2);
  ASSERT_NE(list, nullptr);
  list->push_back(vitrel::MakeSmart<CZvTMCLine>(resource.Get(), 5, 1));
  list->push_back(vitrel::MakeSmart<CZvTMCLine>(resource.Get(), 3, 1));
  (*list)[0]->AddRoad(StraightRoad(3, 2));
  // One long road: its vertices cannot share one 16-bit batch.
  (*list)[1]->AddRoad(StraightRoad(30000, 4));
  resource->SetEmpty(false);
  resource->BuildBatches();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]->SortValue(), 3);
  EXPECT_EQ((*list)[1]->SortValue(), 5);
  const auto& parts = (*list)[0]->Mesh()->Parts();
  ASSERT_GE(parts.size(), 2u);
  uint32_t total = 0;
  for (const auto& part : parts) {
    EXPECT_LT(part->vertex_count, kTrafficBatchVertexLimit);
    EXPECT_GT(part->index_count, 0u);
    // Every index addresses a vertex of its own part.
    for (uint32_t i = 0; i < part->index_count; ++i) ASSERT_LT(part->indexes[i], part->vertex_count);
    total += part->vertex_count;
  }
  EXPECT_GT(total, 65536u);
  // Every vertex samples the band of its state: v on band 4's row, u in
  // the band columns; the extrusion's z is the band-to-road ratio and the
  // end scale 0 (offsets of the traffic vertex: position, extrusion,
  // texture coordinates, end scale).
  for (uint32_t v = 0; v < parts[0]->vertex_count; v += 997) {
    float f[9];
    memcpy(f, parts[0]->vertices.get() + static_cast<size_t>(v) * kTrafficVertexBytes, sizeof f);
    EXPECT_FLOAT_EQ(f[5], kTrafficBandToRoad) << v;
    EXPECT_FLOAT_EQ(f[6], kTrafficBandU) << v;
    EXPECT_FLOAT_EQ(f[7], TrafficBandValue(4)) << v;
    EXPECT_FLOAT_EQ(f[8], 0.0f) << v;
  }

  uint32_t vertices = 0;
  uint32_t indexes = 0;
  resource->CountVertices(&vertices, &indexes);
  ExpansionParameter parameter;
  ASSERT_TRUE(resource->BuildBuffers(&parameter));
  EXPECT_TRUE(resource->HoldsGpuData());
  EXPECT_EQ(resource->GetStagingVertices().size(), static_cast<size_t>((vertices + 3) / 4 * 4) * kTrafficVertexBytes);
  EXPECT_EQ(resource->GetStagingIndices().size(), static_cast<size_t>((indexes + 3) / 4 * 4) * 2);
  std::vector<RoadTrafficLine*> lines;
  EXPECT_TRUE(resource->CollectTrafficLines(2, false, &lines));
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_FALSE(resource->CollectTrafficLines(3, false, &lines));
}

TEST(TmcResourceTest, AResourceWithoutPiecesBuildsNoBuffers) {
  auto resource = vitrel::MakeSmart<TMCGridResource>();
  ExpansionParameter parameter;
  EXPECT_FALSE(resource->BuildBuffers(&parameter));
  EXPECT_FALSE(resource->HoldsGpuData());
}

TEST(TrafficDepthTextTest, ItemTexts) {
  struct Case {
    uint8_t type;
    uint32_t value;
    const char* text;  // null: no text
  };
  const Case cases[] = {
      {kDepthItemDistance, 1000, "1000\xE7\xB1\xB3, "},
      {kDepthItemDistance, 1001, "1.0\xE5\x85\xAC\xE9\x87\x8C, "},
      {kDepthItemDistance, 2450, "2.5\xE5\x85\xAC\xE9\x87\x8C, "},
      {kDepthItemDuration, 12, "12\xE5\x88\x86\xE9\x92\x9F"},
      {kDepthItemSpeed, 35, "\xE6\x97\xB6\xE9\x80\x9F: 35km/h"},
      {0, 5, nullptr},
      {4, 5, nullptr},
  };
  for (const Case& c : cases) {
    TpidDepthInfoItem item;
    item.type = c.type;
    item.value = c.value;
    std::string text;
    EXPECT_EQ(FormatDepthItemText(item, &text), c.text != nullptr) << int(c.type) << " " << c.value;
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    }
  }
}

// An item of an unknown type gets no text item of its own, and does not
// repeat the text of the item before it.
TEST(TrafficDepthTextTest, UnknownItemsAreSkipped) {
  CZvTpidDepthInfo info;
  info.items.resize(3);
  info.items[0].type = kDepthItemDistance;
  info.items[0].value = 300;
  info.items[1].type = 6;
  info.items[2].type = kDepthItemDuration;
  info.items[2].value = 4;
  info.items[2].lineBreak = 1;
  const std::vector<DepthTextItem> items = MakeDepthTextItems(info, kDepthLabelStyleKey);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "300\xE7\xB1\xB3, ");
  EXPECT_EQ(items[1].text, "4\xE5\x88\x86\xE9\x92\x9F");
  EXPECT_TRUE(items[1].lineBreak);
  EXPECT_EQ(items[1].styleKey, kDepthLabelStyleKey);
}

// The view's label component as a traffic grid uses it: a label item for
// every depth label, and the level updates it was told of.
class LevelLabels : public MapCoreLabelComponent {
 public:
  vitrel::SmartPtr<veld::BaseLabelItem> CreateLabelItem(const PointLabelRequest&) override { return nullptr; }
  void SetIcons(veld::BaseLabelItem*, const std::vector<uint16_t>&) override {}
  void AddSubText(veld::BaseLabelItem*, const std::vector<LabelName>&) override {}
  void SetNames(veld::BaseLabelItem*, const std::vector<LabelName>&, int16_t, bool) override {}
  void SetPosition(veld::BaseLabelItem*, double, double) override {}
  void SetRotationOrScale(veld::BaseLabelItem*, float) override {}
  void SetMetricCode(veld::BaseLabelItem*, const char*) override {}
  void Complete(veld::BaseLabelItem*, LabelRecord*) override {}
  vitrel::SmartPtr<veld::BaseLabelItem> CreateDepthLabel(const DepthLabelRequest&) override {
    return vitrel::MakeSmart<veld::BaseLabelItem>();
  }
  void UpdateDepthLabel(veld::BaseLabelItem*, int32_t level) override { levels.push_back(level); }
  std::vector<int32_t> levels;
};

// A traffic tile's depth labels reach the road scene and follow the view's
// integer zoom only once the tile's expansion is over.
TEST_F(TmcGridTest, DepthLabelsFollowTheZoomOnceTheirTileIsExpanded) {
  LevelLabels labels;
  PointLabelServices services;
  services.labels = &labels;
  ASSERT_TRUE(SetPointLabelServices(view_.Framework(), &services));
  vitrel::SmartPtr<TMCGrid> grid = MakeGrid();
  auto* resource = dynamic_cast<TMCGridResource*>(grid->GetCurrentResource());
  ASSERT_NE(resource, nullptr);
  CZvTpidDepthInfo info;
  info.items.resize(1);
  info.items[0].type = kDepthItemDistance;
  info.items[0].value = 500;
  ASSERT_NE(resource->AddTrafficDepthInfoLabel(view_.Framework(), info, 0.0f), nullptr);
  resource->SetEmpty(false);
  RoadTileLabels* tile = grid.Get();
  struct Case {
    const char* what;
    int32_t state;
    float zoom;
    std::vector<int32_t> levels;  // every update told so far
    size_t offered;
  };
  const Case cases[] = {
      {"held by its expansion", vitrel::kTileHeldByExpansion, 17.4f, {}, 0},
      {"expanded", vitrel::kTileExpanded, 17.4f, {17}, 1},
      {"the same level", vitrel::kTileComplete, 17.9f, {17}, 1},
      {"a new level", vitrel::kTileComplete, 18.1f, {17, 18}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resource->SetState(c.state);
    ASSERT_TRUE(view_.States()->SetFloat(kTrafficFloatZoom, c.zoom));
    tile->RefreshTileLabels(false);
    EXPECT_EQ(labels.levels, c.levels);
    std::vector<vitrel::SmartPtr<vitrel::RefCounted>> offered;
    tile->AppendTileLabels(&offered);
    EXPECT_EQ(offered.size(), c.offered);
  }
  tile->RefreshTileLabels(true);
  EXPECT_EQ(labels.levels, (std::vector<int32_t>{17, 18, 18}));
  SetPointLabelServices(view_.Framework(), nullptr);
}

TEST_F(TmcGridTest, TheRoadSourceMakesTrafficGridsOnceInstalled) {
  InstallTrafficTiles();
  vitrel::SmartPtr<GridBase> grid = view_.source->CreateGrid(static_cast<uint32_t>(kRoadTrafficDataType));
  EXPECT_NE(dynamic_cast<TMCGrid*>(grid.Get()), nullptr);
  vitrel::SmartPtr<vitrel::Parser> parser = view_.source->CreateParser(static_cast<uint32_t>(kRoadTrafficDataType));
  EXPECT_NE(dynamic_cast<TrafficTileParser*>(parser.Get()), nullptr);
  EXPECT_EQ(view_.source->CreateGrid(7), nullptr);
}

}  // namespace
}  // namespace maco

namespace maco {
namespace {

// Styles of the expander test: a line record for style word 1, a record
// without widths for word 2, nothing else.
class ExpandTestStyles : public RoadLineStyleLookup {
 public:
  ExpandTestStyles() {
    line_.style_kind = kStyleKindLine;
    line_.width = 4.0f;
    line_.scale_factor = 2.0f;
    line_.second_width = 2.0f;
    empty_.style_kind = kStyleKindLine;
  }
  bool FindLineStyle(uint32_t word0, uint32_t /*word1*/, RoadExpandStyle* style) override {
    if (word0 == 1) style->record = &line_;
    if (word0 == 2) style->record = &empty_;
    return word0 == 1 || word0 == 2;
  }

 private:
  LayoutStyleRecord line_;
  LayoutStyleRecord empty_;
};

TEST(TmcLineExpandTest, RoadsNeedTheLevelTheMappingAndAStyle) {
  auto resource = vitrel::MakeSmart<TMCGridResource>();
  resource->SetLookupLevel(15);
  TMCDataParser parser(nullptr);
  parser.Bind(resource.Get(), nullptr);
  // Road 7 mapped from level 10, road 8 only from level 18 (the instance
  // form at level 20 keeps both, the resolve at 15 applies only 7's).
  const uint8_t mapping[] = {0, 0, 2, 7, 1, 0, 255, 10 << 2, 8, 1, 0, 255, 18 << 2};
  ExpandTestStyles styles;
  CZvTmcLineExpand expand(nullptr, &parser, resource.Get(), &styles);
  expand.BeginBuilder(1);
  ASSERT_TRUE(parser.ParseLayerMappingData(20, mapping, sizeof(mapping), parser.LayerMapping(), parser.HasMapping()));
  struct Case {
    const char* name;
    uint32_t tpid;
    uint32_t style;
    float minLevel;
    float maxLevel;
    bool accepted;
  };
  const Case cases[] = {
      {"mapped, styled, in range", 7, 1, 10, 18, true},
      {"the tile's level above the road's range", 7, 1, 10, 14, false},
      {"not in the mapping", 9, 1, 10, 18, false},
      {"no style", 7, 5, 10, 18, false},
      {"a style without widths", 7, 2, 10, 18, false},
      {"mapped above the tile's level", 8, 1, 10, 18, false},
  };
  for (const Case& c : cases) {
    BmdRoadRecord road;
    road.tpid = c.tpid;
    road.styleWord0 = c.style;
    road.minLevel = c.minLevel;
    road.maxLevel = c.maxLevel;
    EXPECT_EQ(expand.BeginRoad(road, 0), c.accepted) << c.name;
  }
  // Width = item width x scale; the ratio is second width / width.
  EXPECT_FLOAT_EQ(expand.Widths().width, 8.0f);
  EXPECT_FLOAT_EQ(expand.Widths().width2, 2.0f);
  EXPECT_FLOAT_EQ(expand.Widths().ratio, 0.25f);
  EXPECT_FLOAT_EQ(expand.LevelGrowth(), 0.0f);
}

TEST(TmcLineExpandTest, GrowthMeasure) {
  struct Case {
    float width;
    float width2;
    float want;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f},
      // r = 1/8: (1 - 0.625 - 0.125) / 0.125 x 8 x 0.5 = 8.
      {8.0f, 8.0f, 8.0f},
      // Without a width the second width is the base: r = 1/8 again.
      {0.0f, 4.0f, 4.0f},
      // r held at 0.75: (1 - 0 - 0.125) / 0.75 x 48 x 0.5 = 28.
      {1.0f, 48.0f, 28.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(TrafficGrowthMeasure(c.width, c.width2), c.want) << c.width << " " << c.width2;
  }
}

}  // namespace
}  // namespace maco
