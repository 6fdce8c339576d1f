// The subway grid, its resource and the line side of the subway tile
// expansion: taking a record from the data cache, expiry, the line batches
// and line-name labels of the fixture city's subway tile, and what the
// line layer's switch leaves out. The station areas have their own file.
#include "map_base/subway/subway_grid.h"

#include <gtest/gtest.h>
#include <inttypes.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/visible_area.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/poi/point_label_services.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_base/subway/subway_parser.h"
#include "map_base/subway/tests/subway_test_support.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

using maco::SubwayGrid;
using maco::SubwayGridResource;
using subway_test::CityKey;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// Line styles: a plain line record for the fixture's line words.
class SubwayGridLineStyles : public maco::RoadLineStyleLookup {
 public:
  SubwayGridLineStyles() {
    record_.line_kinds[0] = 1;
    record_.style_kind = 4;
    record_.width = 6.0f;
  }
  bool FindLineStyle(uint32_t word0, uint32_t /*word1*/, maco::RoadExpandStyle* style) override {
    if (word0 != subway_test::kFixtureLineWord) return false;
    style->styleId = 501;
    style->record = &record_;
    return true;
  }

 private:
  maco::LayoutStyleRecord record_;
};

class SubwayGridTest : public ::testing::Test {
 protected:
  SubwayGridTest() : blob_(subway_test::CitySubwayBlob()) { RegisterStyles(&view_); }

  static void RegisterStyles(subway_test::SubwayTestView* view) {
    view->Register(maco::kRoadLineStyleLookupService, MakeSmart<SubwayGridLineStyles>().Get());
  }

  subway_test::SubwayTestView view_;
  bmd::TileBlob blob_;
};

TEST_F(SubwayGridTest, FixtureCityTileExpandsIntoTheLineAndItsNameLabel) {
  view_.source->AddFlags(maco::kSubwayFlagLines | maco::kSubwayFlagStationAreas);
  SmartPtr<SubwayGrid> grid = view_.MakeGrid(CityKey());
  SubwayGridResource* resource = subway_test::ExpandTile(&view_, grid.Get(), blob_);
  ASSERT_NE(nullptr, resource);
  EXPECT_FALSE(resource->IsParseFailed());
  EXPECT_EQ(subway_test::kSubwayTestTileVersion, static_cast<uint32_t>(grid->GetDataVersion()));

  // One line batch holding the line; list 0 stays empty.
  const SubwayGridResource::SubResourceList& lines = *resource->GetList(maco::kSubwayLineList);
  ASSERT_EQ(1u, lines.size());
  auto* batch = dynamic_cast<maco::LineBatchLayoutNode*>(lines[0].get());
  ASSERT_NE(nullptr, batch);
  EXPECT_EQ(1u, batch->Groups().size());
  EXPECT_TRUE(resource->GetList(0)->empty());

  // The line's name label, made through the view's label component; the
  // station labels are off (engine boolean 107).
  const maco::PointLabelList& labels = resource->GetLabels();
  ASSERT_EQ(1u, labels.items.size());
  ASSERT_EQ(1u, labels.records.size());
  EXPECT_EQ(maco::kSubwayLineLabelFlags, labels.records[0].flags);
  EXPECT_EQ(maco::kSubwayLabelValue, labels.records[0].priority);
  // The line's row of the tile's names: English, Hebrew, Chinese (by
  // language code).
  ASSERT_EQ(3u, labels.records[0].names.size());
  EXPECT_EQ("Line 1", labels.records[0].names[0].text);
  EXPECT_EQ("en", labels.records[0].names[0].language);
  EXPECT_EQ("he", labels.records[0].names[1].language);
  EXPECT_EQ("zh", labels.records[0].names[2].language);
  EXPECT_EQ("1号线", labels.records[0].names[2].text);
  std::vector<SmartPtr<maco::RecordedLabelItem>> made = view_.labels.Items();
  ASSERT_EQ(1u, made.size());
  EXPECT_EQ(std::string(maco::kSubwayLabelMetricCode), made[0]->metric_code);
  EXPECT_EQ(static_cast<int32_t>(maco::kSubwayLineLabelFlags), made[0]->request.kind);
  EXPECT_EQ(static_cast<int32_t>(501u * 7u), made[0]->request.code_words[0]);
  // The label carries the line's label style: the style of its style words.
  ASSERT_TRUE(made[0]->request.style);
  EXPECT_EQ(static_cast<int32_t>(subway_test::kFixtureLineWord), made[0]->request.style->key_a);
  // The label stands on its line, inside the tile.
  const maco::GridRect& bounds = grid->GetBounds();
  EXPECT_GE(labels.records[0].x, std::min(bounds.left, bounds.right) - 1.0);
  EXPECT_LE(labels.records[0].x, std::max(bounds.left, bounds.right) + 1.0);
  EXPECT_GE(labels.records[0].y, std::min(bounds.top, bounds.bottom) - 1.0);
  EXPECT_LE(labels.records[0].y, std::max(bounds.top, bounds.bottom) + 1.0);
  // The line's feature code asks for no second label.
  EXPECT_EQ(0u, maco::SubwayLabelFlagsOf(501u * 7u) & maco::kSubwayLabelFlagSecond);
  ASSERT_NE(nullptr, grid->GetLabels());
  EXPECT_EQ(1u, grid->GetLabels()->items.size());
}

// Subway tiles live in the longitude/latitude grid: the line is read onto
// the key's rectangle there (its own origin and its own span on each axis),
// so every point of the batch lands where the city's line runs, not on the
// square of the world grid that has the same column and row.
TEST_F(SubwayGridTest, TheLineLiesOnTheRectangleOfItsKeyInTheLongitudeLatitudeGrid) {
  view_.source->AddFlags(maco::kSubwayFlagLines);
  SmartPtr<SubwayGrid> grid = view_.MakeGrid(CityKey());
  SubwayGridResource* resource = subway_test::ExpandTile(&view_, grid.Get(), blob_);
  ASSERT_NE(nullptr, resource);
  const SubwayGridResource::SubResourceList& lines = *resource->GetList(maco::kSubwayLineList);
  ASSERT_EQ(1u, lines.size());
  auto* batch = dynamic_cast<maco::LineBatchLayoutNode*>(lines[0].get());
  ASSERT_NE(nullptr, batch);
  ASSERT_EQ(1u, batch->Groups().size());
  const std::vector<SmartPtr<maco::CZvRoad>>& roads = batch->Groups()[0]->RoadLines();
  ASSERT_EQ(1u, roads.size());

  const bmd::FixtureCity city(subway_test::kSubwayTestSeed);
  const std::vector<bmd::FixtureCity::Point>& course = city.subway().line;
  const maco::CZvRoad& road = *roads[0];
  ASSERT_EQ(course.size(), road.PointCount());
  const double tolerance = subway_test::CityPointTolerance();
  for (size_t i = 0; i < course.size(); ++i) {
    double x = 0.0;
    double y = 0.0;
    ASSERT_TRUE(subway_test::CityPointUnderKey(course[i], CityKey(), &x, &y));
    const float* point = road.Points() + i * static_cast<size_t>(road.Stride());
    EXPECT_NEAR(x, batch->OriginX() + point[0], tolerance) << "point " << i;
    EXPECT_NEAR(y, batch->OriginY() + point[1], tolerance) << "point " << i;
  }
}

// Engine boolean 107 adds the station names as subway point labels.
TEST_F(SubwayGridTest, StationNamesBecomeSubwayPointLabelsWithBoolean107) {
  size_t stations = 0;
  subway_test::CitySubwayBlob(&stations);
  view_.source->AddFlags(maco::kSubwayFlagLines);
  view_.States()->SetBool(maco::kSubwayBoolPointLabels, true);
  SmartPtr<SubwayGrid> grid = view_.MakeGrid(CityKey());
  SubwayGridResource* resource = subway_test::ExpandTile(&view_, grid.Get(), blob_);
  ASSERT_NE(nullptr, resource);
  const maco::PointLabelList& labels = resource->GetLabels();
  ASSERT_EQ(stations + 1, labels.records.size());
  size_t station_labels = 0;
  for (const maco::LabelRecord& record : labels.records) {
    if (record.kind == static_cast<int32_t>(maco::kSubwayLineLabelFlags)) continue;
    ++station_labels;
    ASSERT_FALSE(record.names.empty());
    EXPECT_EQ(0u, record.names[0].text.find("Station ")) << record.names[0].text;
  }
  EXPECT_EQ(stations, station_labels);
}

// Lines need the line layer's bit in the source's flag word or engine
// boolean 55.
TEST_F(SubwayGridTest, LinesNeedTheLineLayerOrBoolean55) {
  struct Case {
    uint32_t flags;
    bool all_classes;
    size_t lines;
  };
  const Case cases[] = {{maco::kSubwayFlagLines, false, 1},
                        {maco::kSubwayFlagStationAreas, false, 0},
                        {maco::kSubwayFlagStationAreas, true, 1},
                        {0, false, 0}};
  for (const Case& c : cases) {
    subway_test::SubwayTestView view;
    RegisterStyles(&view);
    view.source->AddFlags(c.flags);
    view.States()->SetBool(maco::kSubwayBoolAllClasses, c.all_classes);
    SmartPtr<SubwayGrid> grid = view.MakeGrid(CityKey());
    SubwayGridResource* resource = subway_test::ExpandTile(&view, grid.Get(), blob_);
    ASSERT_NE(nullptr, resource);
    EXPECT_EQ(c.lines, resource->GetList(maco::kSubwayLineList)->size()) << c.flags << c.all_classes;
    EXPECT_EQ(c.lines, resource->GetLabels().items.size()) << c.flags << c.all_classes;
  }
}

// Within a view whose core user parameters publish its frames, the parse
// reads the switches of the published frame (it runs on the map worker
// while the logic thread writes the states): the state machine holds the
// opposite values when the tile expands.
TEST_F(SubwayGridTest, TheSwitchesOfThePublishedFrameDecideLinesAndStationLabels) {
  struct Case {
    bool all_classes;
    bool point_labels;
  };
  const Case cases[] = {{true, false}, {false, true}, {true, true}};
  size_t stations = 0;
  subway_test::CitySubwayBlob(&stations);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.all_classes << c.point_labels);
    subway_test::SubwayTestView view;
    RegisterStyles(&view);
    auto core = MakeSmart<CoreUserParameter>(view.Framework());
    ASSERT_TRUE(maco::SetCullServices(view.Framework(), core.Get()));
    // Station areas only: the lines need boolean 55.
    view.source->AddFlags(maco::kSubwayFlagStationAreas);
    view.States()->SetBool(maco::kSubwayBoolAllClasses, c.all_classes);
    view.States()->SetBool(maco::kSubwayBoolPointLabels, c.point_labels);
    core->PublishFrameContext(maco::FrameContext());
    view.States()->SetBool(maco::kSubwayBoolAllClasses, !c.all_classes);
    view.States()->SetBool(maco::kSubwayBoolPointLabels, !c.point_labels);
    SmartPtr<SubwayGrid> grid = view.MakeGrid(CityKey());
    SubwayGridResource* resource = subway_test::ExpandTile(&view, grid.Get(), blob_);
    ASSERT_NE(nullptr, resource);
    const size_t lines = c.all_classes ? 1 : 0;
    EXPECT_EQ(lines, resource->GetList(maco::kSubwayLineList)->size());
    EXPECT_EQ(lines + (c.point_labels ? stations : 0), resource->GetLabels().items.size());
    maco::SetFrameContext(view.Framework(), nullptr);
    maco::SetCullServices(view.Framework(), nullptr);
  }
}

// A rule that takes the style or not, and counts what the grid asks of it.
class SubwayGridStyleRule : public maco::LayoutRule {
 public:
  explicit SubwayGridStyleRule(bool takes) : takes_(takes) {}
  void BuildRenderItems(maco::MapLayoutParameter* /*parameter*/) override {}
  bool UpdateStyleData(maco::MapStyleParameter& parameter) override {
    ++updates;
    last_batch = parameter.batch;
    return takes_;
  }
  void ReleaseStyle(maco::RuleBatch* /*batch*/, bool /*flag*/) override { ++releases; }
  int updates = 0;
  int releases = 0;
  maco::RuleBatch* last_batch = nullptr;

 private:
  bool takes_;
};

// Every sub-resource's rule takes the style parameter; a style the rule
// cannot take is released, so nothing draws with a stale one.
TEST_F(SubwayGridTest, RefreshRenderStylesHandsEverySubResourceToItsRule) {
  SmartPtr<SubwayGrid> grid = view_.MakeGrid(CityKey());
  auto* resource = dynamic_cast<SubwayGridResource*>(grid->GetCurrentResource());
  ASSERT_NE(nullptr, resource);
  auto taking = MakeSmart<SubwayGridStyleRule>(true);
  auto refusing = MakeSmart<SubwayGridStyleRule>(false);
  for (SubwayGridStyleRule* rule : {taking.Get(), refusing.Get()}) {
    auto batch = std::make_unique<maco::LineBatchLayoutNode>(0.0, 0.0);
    auto state = MakeSmart<maco::BatchRenderState>();
    state->SetLayoutRule(rule);
    batch->SetRenderState(state.Get());
    resource->AddSubResource(maco::kSubwayLineList, std::move(batch));
  }
  EXPECT_FALSE(grid->IsStyleRefresh());
  maco::MapStyleParameter style;
  grid->RefreshRenderStyles(style);
  EXPECT_TRUE(grid->IsStyleRefresh());
  EXPECT_EQ(1, taking->updates);
  EXPECT_EQ(0, taking->releases);
  EXPECT_EQ(1, refusing->updates);
  EXPECT_EQ(1, refusing->releases);
  EXPECT_NE(taking->last_batch, refusing->last_batch);
  EXPECT_EQ(nullptr, style.batch);
  grid->ClearStyleRefresh();
  EXPECT_FALSE(grid->IsStyleRefresh());
}

// An expansion nobody takes (the pool is stopped) sends the tile back to
// state 0, so that it is requested again instead of waiting for good.
TEST_F(SubwayGridTest, ExpansionThatCannotBeEntrustedReturnsTheTileToZero) {
  view_.proxy->Shut();
  SmartPtr<SubwayGrid> grid = view_.MakeGrid(CityKey());
  loadtest::LogCapture log;
  view_.Deliver(grid.Get(), blob_.main);
  // Back to 0 and queued again by the same update.
  EXPECT_EQ(vitrel::kTileQueuedLocal, grid->GetCurrentResource()->GetState());
  EXPECT_EQ(1u, log.Count("Entrust failed"));
}

TEST_F(SubwayGridTest, CachedRecordGoesToAnExpandTaskOfTheSubwayWords) {
  SmartPtr<SubwayGrid> grid = view_.MakeGrid(CityKey());
  view_.Deliver(grid.Get(), blob_.main);
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  EXPECT_EQ(vitrel::kTileHeldByExpansion, resource->GetState());
  ASSERT_EQ(1u, view_.proxy->tasks.size());
  auto* task = dynamic_cast<maco::TileExpandTask*>(view_.proxy->tasks[0].Get());
  ASSERT_NE(nullptr, task);
  EXPECT_EQ(maco::kSubwayExpandCategory, task->GetCategory());
  EXPECT_EQ(maco::kSubwayExpandPriority, task->GetPriority());
  EXPECT_EQ(static_cast<int32_t>(maco::kSubwayTaskType), task->GetType());
  char name[64];
  snprintf(name, sizeof name, "expand-38-%d-%" PRIu64, static_cast<int32_t>(maco::kSubwayTaskType),
           resource->GetGuid());
  EXPECT_EQ(name, task->GetName());
}

TEST_F(SubwayGridTest, RecordWithoutContentGivesNoFileAndNoTask) {
  SmartPtr<SubwayGrid> grid = view_.MakeGrid(CityKey());
  view_.Deliver(grid.Get(), std::string());
  EXPECT_EQ(vitrel::kTileNoData, grid->GetCurrentResource()->GetState());
  EXPECT_TRUE(view_.proxy->tasks.empty());
}

// With no grid culled the source logs the zoom of the frame's visible area
// and the corners of its default view, as whole world units; a family
// without a view logs zeros.
TEST_F(SubwayGridTest, AnEmptyGroupIsLoggedWithTheFramesZoomAndView) {
  struct Case {
    float zoom;
    bool known;
    const char* line;
  };
  const Case cases[] = {
      {15.7f, true, "Road Cull not data level:[15], corner:[100, -200, 300, 400, 500, 600, 700, 800]"},
      {8.2f, false, "Road Cull not data level:[8], corner:[0, 0, 0, 0, 0, 0, 0, 0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    maco::VisibleArea area;
    area.styleZoom = c.zoom;
    maco::FamilyView& view = area.families[maco::kViewFamilyDefault];
    view.known = c.known;
    view.quad = maco::ViewQuad{{{100.6, -200.6}, {300.2, 400.9}, {500, 600}, {700, 800}}};
    // Another family's view is not the one logged.
    area.families[maco::kViewFamilyPoi].known = true;
    area.families[maco::kViewFamilyPoi].quad = maco::ViewQuad{{{9, 9}, {9, 9}, {9, 9}, {9, 9}}};
    maco::FrameContext frame;
    frame.area = area;
    maco::FrameVisitorParameter param;
    param.SetFrameContext(&frame);
    loadtest::LogCapture log;
    view_.source->Update(&param);
    EXPECT_EQ(1u, log.Count(c.line));
  }
}

// The source takes the data service's version of the tiles and of their
// index once a data cache reports a batch version update, and only then.
TEST_F(SubwayGridTest, SourceFollowsTheReportedVersionsOfTilesAndIndex) {
  view_.map.versions[maco::kSubwayDataType] = 12;
  view_.map.versions[maco::kSubwayIndexDataType] = 4;
  vitrel::VisitorParameter param;
  loadtest::LogCapture log;
  view_.source->Update(&param);
  EXPECT_EQ(0u, view_.attributes->GetDataVersion(maco::kSubwayDataType));
  // No grid culled: the empty tile group is logged.
  EXPECT_EQ(1u, log.Count("Road Cull not data level"));
  for (int32_t type : {maco::kSubwayDataType, maco::kSubwayIndexDataType}) {
    maco::HttpDataObserver* cache = view_.loader->GetDataCache(type);
    ASSERT_NE(nullptr, cache);
    const int32_t sd_type = static_cast<int8_t>(DataAccessMgr::ToSDDataType(static_cast<uint32_t>(type)));
    cache->NotifyBatchVersionUpdate({{sd_type, 1}}, 0);
  }
  view_.source->Update(&param);
  EXPECT_EQ(12u, view_.attributes->GetDataVersion(maco::kSubwayDataType));
  EXPECT_EQ(4u, view_.attributes->GetDataVersion(maco::kSubwayIndexDataType));
  // A later version without a report changes nothing.
  view_.map.versions[maco::kSubwayDataType] = 13;
  view_.source->Update(&param);
  EXPECT_EQ(12u, view_.attributes->GetDataVersion(maco::kSubwayDataType));
}

// Expired by (grid version, recorded version of data type 38).
TEST_F(SubwayGridTest, ExpiryTable) {
  struct Case {
    int32_t own;
    uint32_t global;
    bool expired;
  };
  const Case cases[] = {{5, 0, false}, {5, 5, false}, {5, 6, true}, {0, 6, false}, {7, 1, true}};
  for (const Case& c : cases) {
    view_.attributes->SetDataVersion(maco::kSubwayDataType, c.global);
    SmartPtr<SubwayGrid> grid = view_.MakeGrid(CityKey());
    grid->SetDataVersion(c.own);
    EXPECT_EQ(c.expired, grid->IsDataExpired()) << c.own << "/" << c.global;
  }
}

// A record that does not read leaves the resource without sub-resources and
// flagged; its buffers stay empty.
TEST(SubwayParserTest, UnreadableRecordsFlagTheParseAsFailed) {
  vitrel::Framework framework;
  auto parser = MakeSmart<maco::SubwayParser>();
  const std::string garbage = "not a tile";
  auto resource = MakeSmart<SubwayGridResource>();
  auto record = CZvCommonGridData::Create(maco::kSubwayDataType);
  record->SetData(reinterpret_cast<const uint8_t*>(garbage.data()), static_cast<int32_t>(garbage.size()));
  record->SetVersion(3);
  vitrel::ParserParameter parameter;
  parameter.framework = &framework;
  parameter.resource = resource.Get();
  parameter.data = record.Get();
  EXPECT_EQ(resource.Get(), parser->DoParse(&parameter));
  EXPECT_TRUE(resource->IsParseFailed());
  EXPECT_EQ(3, resource->GetDataVersion());
  EXPECT_EQ(nullptr, parser->Observers().line);
  EXPECT_EQ(nullptr, parser->Observers().polygon);
  maco::ExpansionParameter expansion;
  resource->FillBuffers(&expansion);
  EXPECT_EQ(nullptr, resource->GetBatchSet());
  EXPECT_TRUE(resource->GetStagingVertices().empty());
  vitrel::ParserParameter other;
  EXPECT_EQ(nullptr, parser->DoParse(&other));
}

}  // namespace
