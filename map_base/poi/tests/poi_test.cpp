/*
 * Checks the path of a POI tile from cached bytes to labels that can be queried, and the plugin,
 * scene and source around it. The index tests stand alone; the grid tests share a fixture that
 * wires a scene, a source and its attributes to a test view and makes grids in a chosen load
 * state. Tests that load feed a data cache by hand, step the grid with Update and read the
 * resource's state or the tasks left at the view's proxy. What a test installs in the view by
 * plain pointer or reference to its locals is taken out before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/effect/map_core_component.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/visible_area.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/load/tile_load_task.h"
#include "map_base/poi/poi_constants.h"
#include "map_base/poi/poi_grid.h"
#include "map_base/poi/poi_label_index.h"
#include "map_base/poi/poi_plugin.h"
#include "map_base/poi/tests/label_item_recorder.h"
#include "render/framework/frame_task_runner.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

using vitrel::SmartPtr;

// The position matters to tests that hand the item to AddLabel, which takes no coordinates of its
// own.
SmartPtr<maco::RecordedLabelItem> PoiTestItem(double x, double y) {
  auto item = vitrel::MakeSmart<maco::RecordedLabelItem>(maco::PointLabelRequest());
  item->world_x = x;
  item->world_y = y;
  return item;
}

TEST(PoiLabelIndexTest, CellsFollowTheTileLevelAndSize) {
  struct Case {
    float width;
    float height;
    int32_t level;
    int32_t cell;
    int64_t columns;
    int64_t rows;
  };
  // The cell sizes fit the shorter side divided by 4 at level 17, 6 at 18 and 19 and 8 at 20,
  // rounded down but at least 1. Columns and rows round up: 1024 / 170 is just over 6, so 7, and
  // 2048 / 170 gives 13.
  const Case cases[] = {
      {1024, 1024, 18, 170, 7, 7}, {1024, 1024, 17, 256, 4, 4},  {1024, 1024, 19, 170, 7, 7},
      {1024, 1024, 20, 128, 8, 8}, {2048, 1024, 18, 170, 13, 7}, {3, 3, 20, 1, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " level " << c.level);
    maco::PoiLabelIndex index(c.width, c.height, c.level);
    EXPECT_EQ(index.GetCellSize(), c.cell);
    EXPECT_EQ(index.GetColumns(), c.columns);
    EXPECT_EQ(index.GetRows(), c.rows);
  }
  maco::PoiLabelIndex index(1024, 1024, 18);
  // A column is the width shared among the columns, 1024 / 7 or about 146.3 units, and not the
  // cell size: 1000 / 146.3 gives column 6, where 1000 / 170 would give 5. Coordinates outside the
  // tile go to the first or last column.
  EXPECT_EQ(index.ColumnOf(1000), 6);
  EXPECT_EQ(index.ColumnOf(-5), 0);
  EXPECT_EQ(index.ColumnOf(5000), 6);
  auto item = PoiTestItem(0, 0);
  // The item stands at (0, 0), so landing in cell (6, 0) shows that the coordinates passed here
  // count. The cell keeps the label's position in the order of adding, 0 for the first.
  index.Add(item.Get(), 1000.0f, 10.0f);
  EXPECT_EQ(index.Cell(6, 0), std::vector<int64_t>{0});
}

TEST(PoiLabelIndexTest, QueriesTestOnlyTheBorderCellsOfTheirRange) {
  maco::PoiLabelIndex index(1024, 1024, 18);  // cells of about 146 units
  std::vector<SmartPtr<maco::RecordedLabelItem>> items;
  const float points[][2] = {{10, 10}, {300, 300}, {310, 450}, {600, 600}, {1000, 1000}};
  for (const auto& p : points) {
    items.push_back(PoiTestItem(p[0], p[1]));
    index.Add(items.back().Get(), p[0], p[1]);
  }
  auto query = [&index, &items](double a, double b, double c, double d) {
    std::vector<SmartPtr<veld::BaseLabelItem>> out;
    index.Query(a, b, c, d, &out);
    // Items are matched by pointer and kept in the order the query answered them, so the
    // expectations below fix that order too.
    std::vector<size_t> found;
    for (const auto& item : out) {
      for (size_t i = 0; i < items.size(); ++i) {
        if (item.Get() == items[i].Get()) found.push_back(i);
      }
    }
    return found;
  };
  EXPECT_EQ(query(-1, -1, 2000, 2000), (std::vector<size_t>{0, 1, 2, 3, 4}));
  // Clamped to the tile, this rectangle would fall on column 0 and row 0, the cell that holds (10,
  // 10). The empty answer shows that being near a cell is not enough.
  EXPECT_TRUE(query(-50, -50, -1, -1).empty());
  EXPECT_TRUE(query(1025, 0, 1100, 100).empty());
  // (310, 450) lies in a border cell of the range but outside the rectangle.
  EXPECT_EQ(query(250, 250, 400, 400), (std::vector<size_t>{1}));
  // Bounds are inclusive; an inner cell's entries need no test.
  EXPECT_EQ(query(300, 300, 700, 700), (std::vector<size_t>{1, 2, 3}));
}

class PoiGridTest : public ::testing::Test {
 protected:
  // The scene needs the framework and the source needs the scene, so each is initialized before
  // the next one is built on it.
  PoiGridTest() {
    scene_ = vitrel::MakeSmart<maco::PoiScene>();
    scene_->Initialize(view_.Framework());
    source_ = vitrel::MakeSmart<maco::PoiSource>();
    source_->Initialize(scene_.Get());
    scene_->SetSource(source_.Get());
    attributes_ = vitrel::MakeSmart<maco::TileSourceAttr>();
    source_->SetAttribute(attributes_.Get());
  }
  // A grid of the source's key group with its current resource in `state`.
  SmartPtr<maco::PoiGrid> Grid(int32_t level, int32_t x, int32_t y, int32_t style_level = 0, int32_t state = 0) {
    SmartPtr<maco::GridBase> made = source_->CreateGrid(maco::kPoiDataType);
    SmartPtr<maco::PoiGrid> grid(dynamic_cast<maco::PoiGrid*>(made.Get()));
    // The key comes before the rest because bounds, table lookups and cached data all go by it.
    grid->SetGuid(maco::MakeGridKeyEx(level, x, y, maco::kPoiDataType, style_level));
    grid->Touch();
    grid->GetCurrentResource()->SetState(state);
    source_->GetGridTable(maco::kPoiDataType)->Add(grid.Get());
    return grid;
  }
  // A plain pointer without a reference: it is good only while the caller holds the grid.
  maco::PoiGridResource* ResourceOf(const SmartPtr<maco::PoiGrid>& grid) {
    return dynamic_cast<maco::PoiGridResource*>(grid->GetCurrentResource());
  }

  // Declared first and so destroyed last: the scene, source and attributes below are released
  // while the view and its framework still exist.
  loadtest::LoadView view_;
  SmartPtr<maco::PoiScene> scene_;
  SmartPtr<maco::PoiSource> source_;
  SmartPtr<maco::TileSourceAttr> attributes_;
};

TEST_F(PoiGridTest, LowTilesListTheirLabelsAndDenseTilesIndexThem) {
  SmartPtr<maco::PoiGrid> low = Grid(16, 100, 100);
  maco::PoiGridResource* low_resource = ResourceOf(low);
  const maco::GridRect low_bounds = low->GetBounds();
  auto a = PoiTestItem(low_bounds.left + 10, low_bounds.top + 10);
  auto b = PoiTestItem(low_bounds.left + 900, low_bounds.top + 900);
  low_resource->AddLabel(a.Get());
  low_resource->AddLabel(b.Get());
  EXPECT_EQ(low_resource->GetIndex(), nullptr);
  // Without an index every query answers every label.
  EXPECT_EQ(
      low_resource->QueryLabels(low_bounds.left, low_bounds.top, low_bounds.left + 1, low_bounds.top + 1)->items.size(),
      2u);

  // A row near the equator (POI tiles use the longitude/latitude grid).
  SmartPtr<maco::PoiGrid> dense = Grid(18, 400, 100000);
  maco::PoiGridResource* resource = ResourceOf(dense);
  const maco::GridRect bounds = resource->Bounds();
  ASSERT_EQ(bounds.right - bounds.left, 1024);
  // The height is read from the bounds because rows of a longitude/latitude grid differ in height;
  // only the width is sure to be 1024 here.
  const maco::PoiLabelIndex expected(1024.0f, static_cast<float>(bounds.bottom - bounds.top), 18);
  auto near_edge = PoiTestItem(bounds.left + 1000, bounds.top + 20);
  auto middle = PoiTestItem(bounds.left + 500, bounds.top + 500);
  resource->AddLabel(near_edge.Get());
  resource->AddLabel(middle.Get());
  ASSERT_NE(resource->GetIndex(), nullptr);
  EXPECT_EQ(resource->GetIndex()->GetColumns(), expected.GetColumns());
  EXPECT_EQ(resource->GetIndex()->GetRows(), expected.GetRows());
  EXPECT_EQ(resource->GetIndex()->Cell(expected.ColumnOf(1000), 0), std::vector<int64_t>{0});
  // Once a tile has an index its labels live there alone, so code that reads the label list of a
  // dense tile finds nothing.
  EXPECT_TRUE(resource->GetLabelList()->items.empty());
  // The query is widened by 10 units: a rectangle starting 1008 units in
  // reaches the label at 1000, one starting at 1019 does not.
  auto* got = resource->QueryLabels(bounds.left + 1019, bounds.top, bounds.left + 1100, bounds.top + 100);
  // 1019 - 10 = 1009 is still right of the label at 1000, while 1008 - 10 = 998 below takes it in.
  EXPECT_TRUE(got->items.empty());
  got = resource->QueryLabels(bounds.left + 1008, bounds.top, bounds.left + 1100, bounds.top + 100);
  ASSERT_EQ(got->items.size(), 1u);
  EXPECT_EQ(got->items[0].Get(), near_edge.Get());
  // A rectangle outside the tile answers nothing; an empty one the list as
  // it was.
  EXPECT_TRUE(resource->QueryLabels(bounds.right + 50, bounds.top, bounds.right + 60, bounds.top + 10)->items.empty());
  // This is empty only because the query before it left the list empty; placed after the last
  // query it would answer that query's two labels.
  EXPECT_TRUE(resource->QueryLabels(5, 5, 5, 5)->items.empty());
  EXPECT_EQ(
      resource->QueryLabels(bounds.left - 100, bounds.top - 100, bounds.right + 100, bounds.bottom + 100)->items.size(),
      2u);
}

TEST_F(PoiGridTest, BmdVersionsExpireUnlessZeroKeptOrEqual) {
  struct Case {
    int32_t own;
    uint32_t global;
    bool exempt;
    bool expired;
  };
  // Only the first case expires: both versions are set, they differ and the grid is not exempt. A
  // version of 0 on either side means there is nothing to compare, so the grid stays.
  const Case cases[] = {
      {5, 6, false, true}, {0, 6, false, false}, {5, 6, true, false}, {5, 5, false, false}, {5, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.own << " vs " << c.global);
    attributes_->SetDataVersion(maco::kPoiDataType, c.global);
    SmartPtr<maco::PoiGrid> grid = Grid(15, 1, 1);
    grid->SetDataVersion(c.own);
    grid->SetVersionExempt(c.exempt);
    // A new capture for each case, opened just before the check, keeps earlier expiry messages out
    // of the count.
    loadtest::LogCapture log;
    EXPECT_EQ(grid->IsDataExpired(), c.expired);
    EXPECT_EQ(log.Count("BmdVersion Expired"), c.expired ? 1u : 0u);
  }
}

TEST_F(PoiGridTest, SceneOperationsDropCachedGridsByStyleLevelAndKey) {
  maco::GridTable* table = source_->GetGridTable(maco::kPoiDataType);
  for (int32_t style_level = 11; style_level <= 17; ++style_level) Grid(10, style_level, 1, style_level, 2);
  // The high half is the first style level and the low half the last, both included: 0x000C is 12
  // and 0x0010 is 16, so five of the seven grids go. UpdateState gets an untyped pointer, so the
  // variable's type must suit the operation.
  uint32_t levels = 0x000C0010;
  scene_->UpdateState(maco::kPoiOpStyleLevels, &levels);
  EXPECT_EQ(table->Count(), 2u);  // 11 and 17 stay

  table->Clear();
  SmartPtr<maco::PoiGrid> stored = Grid(12, 5, 6, 12, vitrel::kTileExpanded);
  SmartPtr<maco::PoiGrid> ready = Grid(12, 7, 8, 12, vitrel::kTileComplete);
  struct Case {
    const char* name;
    uint64_t key;
    size_t left;
  };
  // The cases share one table and run in this order, so each count includes what the earlier ones
  // left. The keys carry style level 3 while the grids have 12: an update finds its grid by level
  // and tile numbers, whatever the style level. Of the two grids only the expanded one may be
  // dropped, the complete one stays.
  const Case cases[] = {
      {"data type 4 is not a POI update", maco::MakeGridKeyEx(12, 5, 6, 4, 3), 2},
      {"ready grids stay", maco::MakeGridKeyEx(12, 7, 8, 1, 3), 2},
      {"data type 1 drops the POI grid of the key", maco::MakeGridKeyEx(12, 5, 6, 1, 3), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t key = c.key;
    scene_->UpdateState(maco::kPoiOpDataUpdate, &key);
    EXPECT_EQ(table->Count(), c.left);
  }
  bool pending = true;
  scene_->UpdateState(maco::kPoiOpSprSwitch, &pending);
  EXPECT_TRUE(scene_->GetState()->pending);
  scene_->UpdateState(maco::kPoiOpResetAll, nullptr);
  EXPECT_EQ(table->Count(), 0u);
}

// A tile taken from the data cache whose expansion nobody can take (the
// pool is stopped) goes back to state 0 instead of staying "expanding".
TEST_F(PoiGridTest, ExpansionThatCannotBeEntrustedReturnsTheTileToZero) {
  auto loader = vitrel::MakeSmart<maco::TileLoader>(maco::kPoiDataType);
  source_->SetLoader(loader.Get());
  auto cache = vitrel::MakeSmart<maco::HttpDataObserver>(maco::kPoiDataType, loader.Get(), nullptr);
  // A fixed time keeps the cache's answers independent of how long the test runs.
  cache->SetClock([] { return uint64_t{10}; });
  ASSERT_TRUE(loader->AddProvider(cache.Get()));
  SmartPtr<maco::PoiGrid> grid = Grid(15, 3, 4, 0, vitrel::kTileRequested);
  veld::mapdata::MapDataBlob blob = loadtest::Blob("tile");
  blob.key = grid->GetCurrentResource()->GetGuid();
  cache->NotifyOnlineTileSuccess(maco::kPoiDataType, blob, "", true);
  // The refused pass runs first, with the pool shut; the pool is then started and the cache fed
  // again for the pass that succeeds. Both begin from a requested tile with cache version 0, so
  // the state left by the first does not decide the second.
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running);
    grid->GetCurrentResource()->SetState(vitrel::kTileRequested);
    grid->SetCacheVersion(0);
    if (!running) view_.proxy->Shut();
    grid->Update(nullptr);
    // Refused: back to 0, and the same step's request queues it again (1).
    // Taken: the expansion task holds it (6).
    EXPECT_EQ(grid->GetCurrentResource()->GetState(),
              running ? vitrel::kTileHeldByExpansion : vitrel::kTileQueuedLocal);
    if (!running) {
      vitrel::AsyncState::Start(view_.proxy.Get());
      cache->NotifyOnlineTileSuccess(maco::kPoiDataType, blob, "", true);
    }
  }
  // One task for two passes: the refused expansion left none behind.
  ASSERT_EQ(view_.proxy->tasks.size(), 1u);
  EXPECT_NE(dynamic_cast<maco::TileExpandTask*>(view_.proxy->tasks[0].Get()), nullptr);
  view_.proxy->tasks.clear();
  // The loader holds the cache as a provider and the cache was made with the loader, so the link
  // is undone before both go.
  loader->ReleaseProviders();
}

TEST_F(PoiGridTest, AClosedPoiGateHoldsTheGridForTheFrameOnlyRightAfterACameraChange) {
  auto loader = vitrel::MakeSmart<maco::TileLoader>(maco::kPoiDataType);
  source_->SetLoader(loader.Get());
  auto cache = vitrel::MakeSmart<maco::HttpDataObserver>(maco::kPoiDataType, loader.Get(), nullptr);
  cache->SetClock([] { return uint64_t{10}; });
  ASSERT_TRUE(loader->AddProvider(cache.Get()));
  SmartPtr<maco::PoiGrid> grid = Grid(15, 3, 4, 0, vitrel::kTileRequested);
  veld::mapdata::MapDataBlob blob = loadtest::Blob("tile");
  blob.key = grid->GetCurrentResource()->GetGuid();
  vitrel::StateMachine* states = view_.Framework()->GetStateMachine();
  ASSERT_NE(states, nullptr);
  // A plain view has no gate.
  EXPECT_FALSE(maco::FindMapCoreComponent(view_.Framework()));
  // Unlike the lookup above, this call makes the component when the view has none yet.
  SmartPtr<maco::MapCoreComponent> component = maco::GetMapCoreComponentOf(view_.Framework());
  ASSERT_TRUE(component);
  EXPECT_FALSE(component->HasPoiGate());
  int32_t asked = 0;
  bool open = false;
  // The gate refers to the two locals, so each case can change its answer and count the questions
  // without installing it again.
  component->SetPoiGate([&] {
    ++asked;
    return open;
  });
  struct Case {
    bool start_finished;
    int32_t frames_since_change;
    bool open;
    bool held;
    int32_t asked;
  };
  // A grid is held only when the gate is asked and answers closed. In the last two cases it is
  // closed as well, but nobody asks and the expansion goes ahead. The expected count of 1 also
  // means one question per Update.
  const Case cases[] = {
      {true, 1, false, true, 1},    // asked, closed: nothing this frame
      {true, 0, false, true, 1},    // asked, closed
      {true, 1, true, false, 1},    // asked, open
      {true, 2, false, false, 0},   // not asked after the camera settled
      {false, 0, false, false, 0},  // not asked before the start finished
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start_finished << " " << c.frames_since_change << " " << c.open);
    states->SetBool(vitrel::kBoolStateStartFinished, c.start_finished);
    states->SetInt(vitrel::kIntStateFramesSinceChange, c.frames_since_change);
    open = c.open;
    asked = 0;
    grid->GetCurrentResource()->SetState(vitrel::kTileRequested);
    grid->SetCacheVersion(0);
    cache->NotifyOnlineTileSuccess(maco::kPoiDataType, blob, "", true);
    grid->Update(nullptr);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(grid->GetCurrentResource()->GetState(), c.held ? vitrel::kTileRequested : vitrel::kTileHeldByExpansion);
  }
  // The component may live on in the view after this test, and the gate refers to locals that do
  // not, so it is removed here. With no gate set, passing it succeeds.
  component->SetPoiGate(nullptr);
  EXPECT_FALSE(component->HasPoiGate());
  EXPECT_TRUE(component->PassPoiGate());
  view_.proxy->tasks.clear();
  loader->ReleaseProviders();
}

TEST_F(PoiGridTest, TheTileParserExpandsPointChaptersIntoLabels) {
  maco::LabelItemRecorder recorder;
  // Every id pair gets a style that is not suppressed, so a missing label can only come from the
  // parse or the switch under test.
  struct AnyStyles : maco::LabelStyleTable {
    int32_t PrepareTextStyle(int32_t, uint32_t, uint32_t) override { return 0; }
    vitrel::SmartPtr<maco::PointLabelStyle> GetLabelStyle(uint16_t, uint16_t, bool, int32_t, bool) override {
      return vitrel::MakeSmart<maco::PointLabelStyle>();
    }
  } styles;
  maco::PointLabelServices services;
  services.styles = &styles;
  services.labels = &recorder;
  maco::SetPointLabelServices(view_.Framework(), &services);

  bmd::TileData tile;
  bmd::StyleGroup<bmd::PointData> group;
  // The range must hold the level 15 of the grids below; outside it the expander makes no label
  // item.
  group.style.min_level = 3.0f;
  group.style.max_level = 20.0f;
  for (int32_t i = 0; i < 3; ++i) {
    bmd::PointData point;
    point.p.id_a = static_cast<uint16_t>(i + 1);
    point.p.x = 1000 * i;
    point.p.y = 1000 * i;
    point.name = "Poi " + std::to_string(i);
    group.features.push_back(point);
  }
  tile.points.push_back(group);
  std::string bytes;
  ASSERT_TRUE(bmd::EncodeTile(tile, &bytes));

  struct Case {
    const char* name;
    bool labels_on;
    std::string data;
    size_t labels;
    bool empty;
  };
  const Case cases[] = {
      {"point labels on", true, bytes, 3, false},
      // Without an observer the parse reads nothing: an empty tile.
      {"point labels off", false, bytes, 0, true},
      {"no payload", true, "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.States()->SetBool(maco::kPoiBoolPointLabels, c.labels_on);
    // Each case parses into a grid of its own, so labels of an earlier case are not counted again.
    SmartPtr<maco::PoiGrid> grid = Grid(15, 9, 9);
    maco::PoiGridResource* resource = ResourceOf(grid);
    vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kPoiDataType);
    record->SetData(reinterpret_cast<const uint8_t*>(c.data.data()), static_cast<int32_t>(c.data.size()));
    vitrel::ParserParameter parameter;
    parameter.framework = view_.Framework();
    parameter.resource = resource;
    parameter.data = record.Get();
    maco::PoiTileParser parser;
    EXPECT_EQ(parser.DoParse(&parameter), resource);
    // Level 15 is low enough for labels to go to the list. On a dense tile, such as one of level
    // 18, they would go to the index and this count would be 0.
    EXPECT_EQ(resource->GetLabelList()->items.size(), c.labels);
    EXPECT_EQ(resource->IsEmpty(), c.empty);
  }
  // The slot holds a plain pointer to a local, and the fixture's view outlives this body, so it is
  // cleared before the services go.
  maco::SetPointLabelServices(view_.Framework(), nullptr);
}

TEST(PoiPluginTest, FactoriesAnswerOnlyTheirNames) {
  maco::PoiPlugin plugin;
  EXPECT_EQ(plugin.CreateLayer("road", nullptr, "1", nullptr), nullptr);
  EXPECT_EQ(plugin.CreateLoader("standard", "3", nullptr), nullptr);
  // The factory returns a plain pointer that already carries a reference. Adopting it takes that
  // one over; an ordinary smart pointer would add another and the loader would never be freed.
  SmartPtr<maco::TileLoader> loader(plugin.CreateLoader("poi", "3", nullptr), vitrel::AdoptRef());
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->GetDataType(), maco::kPoiDataType);
  EXPECT_NE(loader->GetDataCache(), nullptr);
  // The view's frame task runner holds one loader per key: the POI loader
  // runs beside a loader left on the unset key (the standard scene's).
  EXPECT_EQ(loader->GetType(), maco::kPoiLoaderKey);
  zrc::FrameTaskRunner runner;
  // Stands for the standard scene's loader and keeps the key it is born with. If the POI loader
  // had the same key, the second registration would not give the two entries counted below.
  SmartPtr<maco::TileLoader> standard = vitrel::MakeSmart<maco::TileLoader>(1);
  EXPECT_NE(runner.Register(standard->GetType(), standard.Get()), zrc::kFrameTaskRefused);
  EXPECT_NE(runner.Register(loader->GetType(), loader.Get()), zrc::kFrameTaskRefused);
  EXPECT_EQ(runner.GetRegisteredCount(), 2u);
  loader->ReleaseProviders();
  SmartPtr<maco::MapCoreScene> scene(plugin.CreateScene("poi"), vitrel::AdoptRef());
  EXPECT_NE(dynamic_cast<maco::PoiScene*>(scene.Get()), nullptr);
}

TEST_F(PoiGridTest, TheSourceMakesPoiLoadAndExpandTasks) {
  SmartPtr<zrc::AsyncTask> load(source_->CreateLoadTask(maco::kPoiDataType), vitrel::AdoptRef());
  auto* tile_load = dynamic_cast<maco::TileLoadTask*>(load.Get());
  ASSERT_NE(tile_load, nullptr);
  EXPECT_EQ(tile_load->GetTaskType(), maco::kPoiTaskType);
  EXPECT_EQ(tile_load->GetDataSourceType(), maco::kPoiDataType);
  SmartPtr<zrc::AsyncTask> expand(source_->CreateExpandTask(maco::kPoiDataType), vitrel::AdoptRef());
  auto* tile_expand = dynamic_cast<maco::TileExpandTask*>(expand.Get());
  ASSERT_NE(tile_expand, nullptr);
  EXPECT_EQ(tile_expand->GetDataType(), maco::kPoiDataType);
  EXPECT_EQ(tile_expand->GetCategory(), maco::kPoiExpandCategory);
  EXPECT_EQ(tile_expand->GetType(), static_cast<int32_t>(maco::kPoiTaskType));
}

TEST_F(PoiGridTest, ThePoiPluginTakesTheNameBeforeTheBuiltinStandIns) {
  maco::MapCorePluginRegistry registry;
  maco::MapConfigBuilder builder(view_.Framework(), true, &registry);
  EXPECT_TRUE(maco::RegisterPoiPlugin(&builder));
  EXPECT_FALSE(maco::RegisterPoiPlugin(&builder));
  EXPECT_NE(dynamic_cast<maco::PoiPlugin*>(registry.Find("poi").Get()), nullptr);
}

// With a common scene in the view, the POI source wants only the grids whose
// keys meet the view its screen source saw last; before that view, and
// without a common scene, nothing is left out.
TEST_F(PoiGridTest, TheSourceWantsOnlyGridsInTheCommonView) {
  // The second grid lies ten columns and ten rows away, far enough that a view inside the first
  // tile cannot touch it.
  SmartPtr<maco::PoiGrid> in_view = Grid(12, 2200, 700, 12);
  SmartPtr<maco::PoiGrid> aside = Grid(12, 2210, 710, 12);
  EXPECT_TRUE(source_->IsWanted(aside.Get()));
  EXPECT_TRUE(source_->IsAnyKeyVisible({aside->GetGuid()}));

  vitrel::Framework* fw = view_.Framework();
  SmartPtr<maco::MapCoreScene> common = vitrel::MakeSmart<maco::MapCoreScene>();
  common->SetId(maco::kCommonSceneId);
  common->Initialize(fw);
  SmartPtr<maco::ScreenSource> screen = vitrel::MakeSmart<maco::ScreenSource>();
  screen->Initialize(common.Get());
  common->SetSource(screen.Get());
  fw->GetSceneManager()->AddScene(common.Get(), nullptr);
  // The common scene is there, but its screen source has seen no view yet, so nothing is filtered.
  EXPECT_TRUE(source_->IsWanted(aside.Get()));

  // The view: a square inside the bounds of the first grid's tile.
  maco::GridRect bounds{};
  ASSERT_TRUE(maco::GetGridKeyBounds(bounds, in_view->GetGuid(), false));
  // Drawing the square in by a tenth on each side keeps it off the tile's edges, where it would
  // also touch the neighbours.
  const double dx = (bounds.right - bounds.left) / 10.0;
  const double dy = (bounds.bottom - bounds.top) / 10.0;
  maco::FrameContext context;
  maco::FamilyView& family = context.area.families[maco::GetViewFamily(maco::kPoiDataType)];
  // The view is entered under the family of the POI data type, the one the source's keys are
  // tested against.
  family.known = true;
  family.quad = maco::ViewQuad{{{bounds.left + dx, bounds.top + dy},
                                {bounds.right - dx, bounds.top + dy},
                                {bounds.right - dx, bounds.bottom - dy},
                                {bounds.left + dx, bounds.bottom - dy}}};
  maco::FrameVisitorParameter param(fw);
  param.SetFrameContext(&context);
  fw->GetStateMachine()->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
  ASSERT_TRUE(screen->Update(&param));

  EXPECT_TRUE(source_->IsWanted(in_view.Get()));
  EXPECT_FALSE(source_->IsWanted(aside.Get()));
  // One visible key is enough for the whole list. With a view known, an empty list counts as not
  // visible.
  EXPECT_TRUE(source_->IsAnyKeyVisible({aside->GetGuid(), in_view->GetGuid()}));
  EXPECT_FALSE(source_->IsAnyKeyVisible({aside->GetGuid()}));
  EXPECT_FALSE(source_->IsAnyKeyVisible({}));
  // The view's scene manager outlives this body, so the scene added above is taken out again.
  fw->GetSceneManager()->RemoveScene(common.Get());
}

}  // namespace
