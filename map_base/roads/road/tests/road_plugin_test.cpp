/*
 * Drives the road plugin, its source and its loader through one test view, from creation by name
 * to the path of a tile. The view stands in for the map data, the clock, the engine states and the
 * task pool, so a test requests a resource, calls LoadRequests and then runs the queued task by
 * hand. What tasks report back waits in the source's task channel until the source's Update moves
 * it to the engine states; the same Update publishes the frame's zoom and the clock to the
 * channel. Tests that depend on these values must therefore set them before Update, and update
 * before running the task.
 */
#include "map_base/roads/road/road_plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/visible_area.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/load/tile_load_task.h"
#include "map_base/roads/road/tests/road_test_support.h"
#include "render/base/class_registry.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/loader.h"

namespace {

using vitrel::SmartPtr;

class RoadPluginTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so versions, states and grids set in one test do not
  // reach the next.
  roadtest::RoadView view_;
};

TEST_F(RoadPluginTest, LoaderHasKeyOneAndItsFourProviders) {
  maco::TileLoader* loader = view_.loader.Get();
  EXPECT_EQ(loader->GetType(), maco::kRoadLoaderKey);
  EXPECT_EQ(loader->GetDataType(), maco::kRoadDataType);
  // A cache must report the same type under which the loader finds it, so one filed under the
  // wrong type fails here, with its type in the message.
  for (int32_t type : {maco::kRoadDataType, maco::kRoadSprDataType, maco::kRoadTrafficDataType}) {
    ASSERT_NE(loader->GetDataCache(type), nullptr) << type;
    EXPECT_EQ(loader->GetDataCache(type)->GetDataType(), type);
  }
  ASSERT_NE(loader->GetLocalProvider(), nullptr);
  EXPECT_EQ(loader->GetLocalProvider()->GetDataType(), maco::kRoadDataType);
  // A type without a cache gives null; the look-up does not fall back to one of the three caches.
  EXPECT_EQ(loader->GetDataCache(maco::kRoadDataType + 1), nullptr);

  // The road caches answer the data service's request check; the traffic
  // cache keeps online tiles as reports only.
  std::vector<uint64_t> real;
  // Starts as false, so that true can only come from the cache that took the check.
  bool handled = false;
  loader->GetDataCache(maco::kRoadDataType)->CheckDataRequestTiles(maco::kRoadDataType, {1, 2}, real, handled);
  EXPECT_TRUE(handled);
  veld::mapdata::MapDataBlob blob = loadtest::Blob("traffic");
  blob.key = 77;
  maco::HttpDataObserver* traffic = loader->GetDataCache(maco::kRoadTrafficDataType);
  traffic->NotifyOnlineTileSuccess(maco::kRoadTrafficDataType, blob, "", true);
  SmartPtr<CZvCommonGridData> record;
  // The two results are checked apart: Take succeeds because key 77 was answered, yet the record
  // it hands out is null because the traffic cache kept no tile data.
  ASSERT_TRUE(traffic->Take(77, record));
  EXPECT_EQ(record, nullptr);

  // An unknown name and a null name both give null, so the name has to be tested for null before
  // it is compared.
  EXPECT_EQ(view_.plugin->CreateLoader("tile_loader", "1", view_.source.Get()), nullptr);
  EXPECT_EQ(view_.plugin->CreateLoader(nullptr, "1", view_.source.Get()), nullptr);
}

TEST_F(RoadPluginTest, SourceComponentAndTraceId) {
  view_.plugin->SetupSource("road", view_.source.Get());
  EXPECT_EQ(view_.source->GetTraceId(), maco::kRoadTraceId);
  EXPECT_EQ(view_.source->GetDataType(), maco::kRoadDataType);
  int32_t id = -1;
  // AdoptRef passes the reference that the create call returned to the SmartPtr, which releases it
  // at the end of the test.
  SmartPtr<vitrel::ComponentHost> component(view_.plugin->CreateComponent("com", &id), vitrel::AdoptRef());
  EXPECT_NE(dynamic_cast<maco::RoadSceneComponent*>(component.Get()), nullptr);
  EXPECT_EQ(id, maco::RoadSceneComponent::ComponentId());
  // Without the road factories of the scene's code nothing else is made.
  EXPECT_EQ(view_.plugin->CreateFilter("lonlat_cull"), nullptr);
}

// Creates styles by name from text pairs and compares the widths and colours read from them. A
// name outside the plugin's line styles must give no style at all.
TEST_F(RoadPluginTest, RoadLineStyles) {
  struct Case {
    const char* name;
    maco::MapConfigStylePairs pairs;
    bool made;
    float inner_width;
    float outer_width;
    float inner[4];
    float outer[4];
  };
  // Colour text is hex in the order alpha, red, green, blue, with or without 0x, while the arrays
  // hold red, green, blue, alpha: 80FF0000 gives red 0.9996 and alpha 0.50176. A width that is no
  // number keeps the default 10, the last of two equal names wins (2, then 4), unknown names are
  // passed over, and the colour "-1" leaves zeros.
  const Case cases[] = {
      {"RoadNormalStyleLayer", {}, true, 10.0f, 10.0f, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"RoadZLevelStyleLayer",
       {{"innerColor", "FF0000FF"}, {"outerColor", "0x80FF0000"}, {"innerWidth", "3.5"}, {"outerWidth", "bad"}},
       true,
       3.5f,
       10.0f,
       {0.0f, 0.0f, 0.9996f, 0.9996f},
       {0.9996f, 0.0f, 0.0f, 0.50176f}},
      {"RoadNormalStyleLayer",
       {{"innerWidth", "2"}, {"innerWidth", "4"}, {"other", "1"}, {"innerColor", "-1"}},
       true,
       4.0f,
       10.0f,
       {0, 0, 0, 0},
       {0, 0, 0, 0}},
      {"RoadOtherStyle", {}, false, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<vitrel::RefCounted> made(view_.plugin->CreateStyle(c.name, c.pairs), vitrel::AdoptRef());
    auto* style = dynamic_cast<maco::RoadLineStyle*>(made.Get());
    // Stops the test when a style is made or missing against the table; an expected null then
    // skips the field checks, which would dereference it.
    ASSERT_EQ(style != nullptr, c.made);
    if (style == nullptr) continue;
    EXPECT_FLOAT_EQ(style->inner_width, c.inner_width);
    EXPECT_FLOAT_EQ(style->outer_width, c.outer_width);
    for (int i = 0; i < 4; ++i) {
      // The factor is 0.00392 and not 1/255: 128 * 0.00392 = 0.50176, where 128 / 255 would be
      // 0.50196. The tolerance of 1e-5 is tight enough to tell the two apart.
      EXPECT_NEAR(style->inner_color[i], c.inner[i], 1e-5f) << i;
      EXPECT_NEAR(style->outer_color[i], c.outer[i], 1e-5f) << i;
    }
    // These two hold for every style made here, with or without pairs, so no pair in the table may
    // change them.
    EXPECT_EQ(style->bytes0[1], 1);
    EXPECT_FLOAT_EQ(style->float0, 10.0f);
  }
}

TEST_F(RoadPluginTest, KeyGroupsRoadClassesAndTaskWords) {
  maco::RoadSource* source = view_.source.Get();
  ASSERT_NE(source->GetTrafficKeyGroup(), nullptr);
  // Types 2 and 40 share one key group, and with it one capacity. Type 41 shows that the traffic
  // group also answers for a type other than 5.
  EXPECT_EQ(source->GetKeyGroup(2), source->GetKeyGroup(40));
  EXPECT_NE(source->GetKeyGroup(2), source->GetTrafficKeyGroup());
  EXPECT_EQ(source->GetKeyGroup(5), source->GetTrafficKeyGroup());
  EXPECT_EQ(source->GetKeyGroup(41), source->GetTrafficKeyGroup());

  source->SetRoadClass(3);
  // Class numbers wrap at 32 to fit the mask: 42 sets bit 10, as 42 - 32 = 10. With class 3 the
  // mask is 8 + 1024 = 1032.
  source->SetRoadClass(32 + 10);
  EXPECT_TRUE(source->HasRoadClass(3));
  EXPECT_TRUE(source->HasRoadClass(10));
  EXPECT_FALSE(source->HasRoadClass(4));
  EXPECT_EQ(source->GetRoadClassMask(), (1u << 3) | (1u << 10));

  struct Case {
    bool spr;
    bool traffic;
    bool variant;
    int32_t priority;
    int32_t data_type;
    int8_t geometry;
  };
  // The first row has the variant on but traffic off and still gets the plain road geometry, so
  // the variant counts only together with traffic. Traffic without spr, in the last row, leaves
  // priority 4 and type 2; the row with spr has 8 and 40.
  const Case cases[] = {
      {false, false, true, 4, 2, maco::kGeometryTypeRoad},
      {true, true, false, 8, 40, maco::kGeometryTypeRoadTraffic},
      {false, true, true, 4, 2, maco::kGeometryTypeRoadTrafficAlt},
  };
  for (const Case& c : cases) {
    source->SetSprMode(c.spr);
    source->SetTrafficOn(c.traffic);
    view_.States()->SetBool(maco::kRoadBoolGeometryVariant, c.variant);
    SmartPtr<zrc::AsyncTask> expand(source->CreateExpandTask(2), vitrel::AdoptRef());
    ASSERT_NE(dynamic_cast<maco::TileExpandTask*>(expand.Get()), nullptr);
    EXPECT_EQ(expand->GetCategory(), 4);
    EXPECT_EQ(expand->GetPriority(), c.priority);
    EXPECT_EQ(expand->GetType(), 4);
    // The argument stays 2 in all rows while the expected data source type becomes 40 in the
    // second, so the task takes its type from the source's mode and not from the argument.
    SmartPtr<zrc::AsyncTask> load(source->CreateLoadTask(2), vitrel::AdoptRef());
    auto* road = dynamic_cast<maco::RoadTileLoadTask*>(load.Get());
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->GetDataSourceType(), c.data_type);
    EXPECT_EQ(road->GetTaskType(), maco::kTaskTypeRoad);
    // Read without running the task: the geometry type is settled when the task is made, so the
    // modes must be set before that.
    EXPECT_EQ(road->GetLoadState().geometry_type, c.geometry);
  }

  EXPECT_NE(source->CreateGrid(2), nullptr);
  EXPECT_NE(source->CreateGrid(40), nullptr);
  EXPECT_EQ(source->CreateGrid(1), nullptr);
}

TEST_F(RoadPluginTest, ReportedDataVersionsOnlyRise) {
  maco::RoadSource* source = view_.source.Get();
  // Reports are keyed by the data service's own type numbers, hence the conversion of each road
  // type.
  const std::unordered_map<int32_t, int32_t> reported = {
      {DataAccessMgr::ToSDDataType(2), 1}, {DataAccessMgr::ToSDDataType(5), 1}, {DataAccessMgr::ToSDDataType(40), 1}};
  struct Case {
    uint32_t service;
    uint32_t road;
    int32_t traffic_mark;
  };
  // Version 0 changes nothing; a smaller version never replaces a larger.
  for (const Case& c : {Case{0, 0, 0}, Case{30, 30, 30}, Case{20, 30, 30}, Case{31, 31, 31}}) {
    // The cases build on each other, as the source keeps its versions between them: 0 leaves 0, 30
    // raises to 30, 20 leaves 30 and 31 raises to 31. Their order therefore matters.
    view_.map.versions = {{2, c.service}, {40, c.service}, {5, c.service}};
    // Each round needs a fresh report, because an Update without one does not ask for versions, as
    // the end of this test shows.
    for (int32_t type : {2, 5, 40}) view_.Cache(type)->NotifyBatchVersionUpdate(reported, 0);
    vitrel::VisitorParameter param;
    source->Update(&param);
    EXPECT_EQ(view_.attributes->GetDataVersion(2), c.road) << c.service;
    EXPECT_EQ(view_.attributes->GetDataVersion(40), c.road) << c.service;
    // The version of type 5 is read from the engine's traffic mark, while types 2 and 40 are read
    // from the source attributes.
    EXPECT_EQ(view_.States()->GetInt(maco::kIntTrafficVersionMark), c.traffic_mark) << c.service;
  }
  // Without a new report the versions are not asked again.
  view_.map.versions = {{2, 99}};
  // The service now offers 99, but no cache was notified since the last Update, so the 31 of the
  // last case stays.
  vitrel::VisitorParameter param;
  source->Update(&param);
  EXPECT_EQ(view_.attributes->GetDataVersion(2), 31u);
}

TEST_F(RoadPluginTest, TaskFeedbackReachesTheEngineStatesOnTheNextUpdate) {
  view_.States()->SetInt(maco::kIntTrafficVersionMark, 4);
  view_.States()->SetBool(maco::kBoolForceTrafficRequest, true);
  view_.source->GetTaskChannel()->PostTrafficVersion(9);
  // Posted after 9 to show that the last post does not simply win: the mark goes from 4 to 9 and
  // not to 7.
  view_.source->GetTaskChannel()->PostTrafficVersion(7);
  view_.source->GetTaskChannel()->PostForceTrafficUsed();
  // Carries no frame context in the first Update, so task feedback must be applied without one.
  maco::FrameVisitorParameter param;
  view_.source->Update(&param);
  EXPECT_EQ(view_.States()->GetInt(maco::kIntTrafficVersionMark), 9);
  EXPECT_FALSE(view_.States()->GetBool(maco::kBoolForceTrafficRequest));
  // The update also publishes what the tasks read on their workers: the
  // zoom of the frame's visible area (not the engine state) and the clock.
  float zoom = -1.0f;
  uint64_t clock = 0;
  maco::FrameContext frame;
  frame.area.styleZoom = 15.5f;
  param.SetFrameContext(&frame);
  // Differs from the frame's 15.5, so that the zoom read back shows which of the two was
  // published.
  view_.States()->SetFloat(maco::kLoadFloatZoom, 9.0f);
  view_.SetClock(123456);
  view_.source->Update(&param);
  ASSERT_TRUE(view_.source->GetTaskChannel()->GetZoom(&zoom));
  ASSERT_TRUE(view_.source->GetTaskChannel()->GetFrameClock(&clock));
  EXPECT_FLOAT_EQ(zoom, 15.5f);
  EXPECT_EQ(clock, 123456u);
}

// A batch through the data path: the loader queues the resource (1), the
// local provider hands a road load task to the pool, the task loads the
// tile and entrusts its expansion (5), which binds the resource (6).
TEST_F(RoadPluginTest, BatchGoesFromRequestThroughLoadToExpansion) {
  const std::string bytes = "road bytes";
  // 8200 is the data version of the answer, which the grid must report once the load task has run.
  view_.map.answers = {loadtest::Blob(bytes, 8200)};
  SmartPtr<RoadGrid> grid = view_.MakeGrid(7, 7);
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  // Switched on before the first change of state, because the entrusted state checked below is
  // already left when the run returns and can be seen only in the recorded times.
  resource->SetTimingEnabled(true);
  ASSERT_EQ(resource->GetState(), vitrel::kTileNeedsData);
  view_.loader->RequestData(resource);
  EXPECT_EQ(resource->GetState(), vitrel::kTileQueuedLocal);
  vitrel::LoadParameter parameter;
  EXPECT_TRUE(view_.loader->LoadRequests(&parameter));
  ASSERT_EQ(view_.proxy->tasks.size(), 1u);
  ASSERT_NE(dynamic_cast<maco::RoadTileLoadTask*>(view_.proxy->tasks[0].Get()), nullptr);
  EXPECT_EQ(view_.loader->GetLocalProvider()->GetState(), maco::kProviderBusy);

  // Runs the load task and drops it. The expansion task is queued during this run, so the list
  // holds one task again afterwards, but another one.
  view_.RunAndDrop(0);
  EXPECT_EQ(resource->GetState(), vitrel::kTileHeldByExpansion);
  EXPECT_EQ(resource->GetStateTimes().count(vitrel::kTileExpansionEntrusted), 1u);
  EXPECT_EQ(grid->GetDataVersion(), 8200);
  // The load task is gone: the provider is told.
  EXPECT_EQ(view_.loader->GetLocalProvider()->GetState(), maco::kProviderEnded);
  ASSERT_EQ(view_.proxy->tasks.size(), 1u);
  auto* expand = dynamic_cast<maco::TileExpandTask*>(view_.proxy->tasks[0].Get());
  ASSERT_NE(expand, nullptr);
  // The expansion must work on the very resource that was requested, as the grid's current
  // resource is the one being watched.
  EXPECT_EQ(expand->GetResource(), resource);
  EXPECT_EQ(expand->GetType(), maco::kRoadExpandTaskType);
}

// The same batch run 1000 ms after the task was made loads nothing, and its
// resource asks again once the task is gone.
TEST_F(RoadPluginTest, StaleBatchReturnsItsResourcesToZero) {
  view_.map.answers = {loadtest::Blob("road bytes")};
  // Set before LoadRequests makes the task, so that its age at the run is 701000 - 700000 = 1000
  // ms.
  view_.SetClock(700000);
  SmartPtr<RoadGrid> grid = view_.MakeGrid(8, 8);
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  view_.loader->RequestData(resource);
  vitrel::LoadParameter parameter;
  view_.loader->LoadRequests(&parameter);
  ASSERT_EQ(view_.proxy->tasks.size(), 1u);
  view_.SetClock(701000);
  view_.RunAndDrop(0);
  // The age is tested before any read: the map data was not asked, and no expansion task was
  // queued.
  EXPECT_TRUE(view_.map.reads.empty());
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
  EXPECT_TRUE(view_.proxy->tasks.empty());
}

// A queued road batch loads only when the zoom of the frame's visible
// area, which the source's update hands to the tasks' channel, keeps the
// data level at which the task was made; the engine's zoom state does not
// count once a frame has published its zoom.
TEST(RoadSourceFrameZoomTest, TheFramesZoomDecidesWhetherAMadeRoadTaskLoads) {
  constexpr float kMadeAt = 15.0f;
  const int32_t level = maco::GetDataLevel(maco::kRoadDataType, static_cast<uint32_t>(kMadeAt));
  // Steps up in whole zooms to the first one with another data level, so the test needs no numbers
  // from the level table. It relies on such a zoom existing above 15.
  float other = kMadeAt;
  while (maco::GetDataLevel(maco::kRoadDataType, static_cast<uint32_t>(other)) == level) other += 1.0f;
  struct Case {
    const char* name;
    float frame_zoom;
    float state_zoom;
    bool loads;
  };
  // Zooms lose their fraction before the level look-up, so 15.7 and 15.2 both count as 15. The
  // last two rows set frame and engine state against each other, once each way, which shows that
  // the frame alone decides.
  const Case cases[] = {
      {"the same data level", kMadeAt + 0.7f, kMadeAt, true},
      {"another data level", other, kMadeAt, false},
      {"the same level, whatever the engine state", kMadeAt + 0.2f, other, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view for each case, because a zoom once published would stay in the channel and the
    // task must be made before any frame has published one.
    roadtest::RoadView view;
    view.map.answers = {loadtest::Blob("road bytes", 8300)};
    // With no frame zoom published yet, the task takes its data level from this engine state; the
    // level check below confirms it.
    view.States()->SetFloat(maco::kLoadFloatZoom, kMadeAt);
    SmartPtr<RoadGrid> grid = view.MakeGrid(5, 6);
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    view.loader->RequestData(resource);
    vitrel::LoadParameter parameter;
    ASSERT_TRUE(view.loader->LoadRequests(&parameter));
    ASSERT_EQ(view.proxy->tasks.size(), 1u);
    auto* task = dynamic_cast<maco::RoadTileLoadTask*>(view.proxy->tasks[0].Get());
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->GetDataLevel(), level);

    // The next logic frame.
    maco::FrameContext frame;
    frame.area.styleZoom = c.frame_zoom;
    frame.area.integerZoom = static_cast<int32_t>(c.frame_zoom);
    maco::FrameVisitorParameter param;
    param.SetFrameContext(&frame);
    // Changed only after the task was made, so it cannot alter the level stored in the task.
    view.States()->SetFloat(maco::kLoadFloatZoom, c.state_zoom);
    view.source->Update(&param);
    float published = 0.0f;
    ASSERT_TRUE(view.source->GetTaskChannel()->GetZoom(&published));
    // An exact comparison is right here, since the value is handed on without arithmetic.
    EXPECT_EQ(published, c.frame_zoom);

    view.RunAndDrop(0);
    EXPECT_EQ(view.map.reads.size(), c.loads ? 1u : 0u);
    // A refused load puts the resource back to needing data, so that it can be requested again at
    // the new level.
    EXPECT_EQ(resource->GetState(), c.loads ? vitrel::kTileHeldByExpansion : vitrel::kTileNeedsData);
  }
}

TEST_F(RoadPluginTest, SceneInterfaceOnTheRoadSource) {
  maco::RoadSceneInterface road(view_.source.Get());
  EXPECT_TRUE(road.SetCacheCapacity(40));
  EXPECT_TRUE(road.SetTrafficCacheCapacity(120));
  // The two setters must reach different key groups: 40 goes to the one shared by the road types
  // and 120 to the traffic one.
  EXPECT_EQ(view_.source->GetKeyGroup(2)->GetCapacity(), 40u);
  EXPECT_EQ(view_.source->GetTrafficKeyGroup()->GetCapacity(), 120u);
  // Both counts start at 99, so the zeros below must have been written by the call.
  uint32_t count = 99;
  uint32_t other = 99;
  EXPECT_TRUE(road.GetCacheCount(&count, &other, 5));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(other, 0u);
  EXPECT_TRUE(road.GetGridCount(&count));
  EXPECT_EQ(count, 0u);
  // Without any grid the answer is false: an empty view does not count as ready.
  EXPECT_FALSE(road.AreAllGridsReady());
}

TEST_F(RoadPluginTest, RegistrationServesTheRoadSceneTypeAndItsAttributes) {
  maco::MapCorePluginRegistry registry;
  EXPECT_TRUE(maco::RegisterRoadPlugin(&registry, view_.Framework()));
  // A second registration in the same registry is refused, and the plugin can still be found by
  // its name afterwards.
  EXPECT_FALSE(maco::RegisterRoadPlugin(&registry, view_.Framework()));
  vitrel::SmartPtr<maco::MapCorePlugin> plugin = registry.Find("road");
  ASSERT_NE(dynamic_cast<maco::RoadPlugin*>(plugin.Get()), nullptr);
  EXPECT_EQ(plugin->GetFramework(), view_.Framework());
  // The attributes come by name from the global class registry and not from the plugin registry
  // above.
  vitrel::SmartPtr<vitrel::RefCounted> attributes = vitrel::ClassRegistry::Get()->Create("road_source_attr");
  EXPECT_NE(dynamic_cast<maco::TileSourceAttr*>(attributes.Get()), nullptr);
}

TEST_F(RoadPluginTest, SortCallbackReplacesTheTrimTestOfItsKeyGroup) {
  maco::RoadSceneInterface road(view_.source.Get());
  int32_t asked = 0;
  // Type 5 selects the traffic key group, so the callback is tied to that group alone.
  EXPECT_TRUE(road.SetSortCallback(5, [&asked](maco::GridTable*, vitrel::VisitorParameter*) {
    ++asked;
    return false;
  }));
  vitrel::VisitorParameter param;
  view_.source->OnFrame(&param);
  // One frame asks exactly once: the road key group does not call it too, and it is asked although
  // this test made no grid.
  EXPECT_EQ(asked, 1);
}

TEST_F(RoadPluginTest, RenderLayerQueriesOverTheCurrentTileGroup) {
  const float zoom = 15.0f;
  const int32_t level = maco::GetDataLevel(maco::kRoadDataType, 15);
  ASSERT_GT(level, 0);
  maco::RoadSource* source = view_.source.Get();
  // No grid is visible yet, which gives the same answer as having no flat grid.
  EXPECT_EQ(source->CheckViewport2DExist(zoom), maco::kRoadViewportNo2D);

  // A flat expanded grid on the data level, a 3D one, and one not yet
  // expanded.
  SmartPtr<RoadGrid> flat = view_.MakeGrid(1, 1, level);
  SmartPtr<RoadGrid> raised = view_.MakeGrid(2, 2, level);
  SmartPtr<RoadGrid> waiting = view_.MakeGrid(3, 3, level);
  // The third grid is left out on purpose and keeps its initial state, so it stands for a tile
  // still waiting for data.
  for (RoadGrid* grid : {flat.Get(), raised.Get()}) {
    grid->GetCurrentResource()->SetEmpty(false);
    grid->GetCurrentResource()->SetState(vitrel::kTileComplete);
  }
  raised->GetCurrentResource()->Set3DRoad(true);
  source->GetVisibleGrids()->Append(flat.Get());
  EXPECT_EQ(source->CheckViewport2DExist(zoom), maco::kRoadViewportAll2D);
  // Finds a zoom of another data level, at which the visible flat grid must not count.
  float other_zoom = 3.0f;
  while (maco::GetDataLevel(maco::kRoadDataType, static_cast<uint32_t>(other_zoom)) == level) other_zoom += 1.0f;
  EXPECT_EQ(source->CheckViewport2DExist(other_zoom), maco::kRoadViewportNo2D);
  source->GetVisibleGrids()->Append(raised.Get());
  source->GetVisibleGrids()->Append(waiting.Get());
  // The flat grid still counts, but the raised one beside it turns "all" into "some".
  EXPECT_EQ(source->CheckViewport2DExist(zoom), maco::kRoadViewportSome2D);

  std::vector<uint64_t> keys;
  source->Get3DRoadGridKeys(&keys);
  // Only the raised grid is listed; the flat and the waiting one are left out.
  EXPECT_EQ(keys, std::vector<uint64_t>{raised->GetGuid()});
  // The list belongs to the fixture and outlives the grid pointers of this scope, so it is emptied
  // before they are released.
  source->GetVisibleGrids()->Clear();
}

}  // namespace
