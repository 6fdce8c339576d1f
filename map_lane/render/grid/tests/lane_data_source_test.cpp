// The lane data source ("lane_source"): the grids, parsers and load tasks
// it makes for its scene, its culling while the scene shows lanes, and a
// lane key that runs from request to expanded through the source's own
// load task, provider, parser and geometry builder over a stored tile.
#include "map_lane/render/grid/lane_data_source.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "map_base/core/cull/cull_state_ids.h"
#include "map_base/core/cull/lonlat_cull_visitor.h"
#include "map_base/core/cull/tests/cull_test_support.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "map_lane/data/lane_tile_data_cache.h"
#include "map_lane/data/tests/lane_blob_answers.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/grid/lane_render_parser.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_lane/service/lane_service_adapter.h"
#include "qtk/geo_converter.h"
#include "qtk/grid_key.h"
#include "render/base/class_registry.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/tasks/framework_task.h"

namespace lane {
namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

// The fixture adds this id to LaneAttachedScenes, and tests hand the same id to the scene as its
// owner. A scene without an owner gets no load task from its source.
constexpr uint32_t kSourceOwner = 7302;

// Holds the tasks handed to it and runs none of them, so a test can look at the resource between
// the load and the expansion and then run the expansion on its own thread.
class SourceProxy : public vitrel::Task {
 public:
  bool AddTask(zrc::Task* task) override {
    // The list keeps its own reference, so a queued task outlives the call that queued it.
    tasks.emplace_back(task);
    return true;
  }
  std::vector<SmartPtr<zrc::Task>> tasks;
};

// Answers every id with a blob of empty sections.
class SourceDbManager : public veld::lnds::ILndsDBManager {
 public:
  bool getLndsTileBlobData(const std::vector<uint32_t>& tileIds,
                           std::vector<veld::lnds::LndsTileBlobData>& datas) override {
    // One blob per id, appended in the order asked for. An empty id list adds nothing and still
    // counts as success.
    for (uint32_t id : tileIds) datas.push_back(::lane_test::EmptySectionsBlob(id, 0));
    return true;
  }
  void releaseLndsTileBlobDatas(std::vector<veld::lnds::LndsTileBlobData>& datas) override {
    ::lane_test::ReleaseBlobs(datas);
  }
};

// Hands out one manager for any set of ids and either value of the flag. The manager is a member,
// so the pointer is good for as long as the service object lives.
class SourceService : public ILaneDataService {
 public:
  veld::lnds::ILndsDBManager* getLndsDBManager(const std::set<uint32_t>&, bool) override { return &manager; }
  SourceDbManager manager;
};

// Builds a scene and its source by class name inside a real framework, with a task proxy that
// collects queued tasks. The order in SetUp matters: framework first, then the tile cache and the
// class registration, then the scene, then the source that is tied to that scene.
class LaneDataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_.Init();
    framework_.GetStateMachine()->SetupEntries();
    LaneTileDataCache::createInstance();
    // Must come before the calls to Made, which look the classes up by name.
    RegisterLaneRenderClasses();
    scene_ = Made<CZvLaneRenderScene>(kLaneSceneClassName);
    ASSERT_NE(scene_, nullptr);
    ASSERT_TRUE(scene_->Initialize(&framework_));
    source_ = Made<CZvLaneRenderDataSource>(kLaneSourceClassName);
    ASSERT_NE(source_, nullptr);
    // The link goes both ways: the scene gets its source here, and the source gets its scene in
    // Initialize on the next line.
    scene_->SetSource(source_.Get());
    ASSERT_TRUE(source_->Initialize(scene_.Get()));
    LaneAttachedScenes::add(kSourceOwner);
    proxy_ = MakeSmart<SourceProxy>();
    // The expansion queued by a load task arrives at the proxy registered under id 0; the run test
    // finds it in proxy_->tasks.
    ASSERT_TRUE(framework_.GetTaskProxyTable()->registerProxy(0, proxy_.Get()));
  }
  // Takes things down roughly in reverse: the proxy leaves the table before its pointer is
  // dropped, and the source goes before the scene, both while the tile cache and the framework
  // still exist.
  void TearDown() override {
    LaneAttachedScenes::remove(kSourceOwner);
    framework_.GetTaskProxyTable()->Remove(0);
    proxy_ = nullptr;
    source_ = nullptr;
    scene_ = nullptr;
    LaneTileDataCache::releaseInstance();
    framework_.Stop();
    framework_.Uninit();
  }
  // Returns null when the registry makes nothing or makes an object of another class, which the
  // ASSERT_NE checks in SetUp catch. The result takes its own reference before the local one is
  // dropped.
  template <typename T>
  static SmartPtr<T> Made(const char* name) {
    SmartPtr<vitrel::RefCounted> made = vitrel::ClassRegistry::Get()->Create(name);
    return SmartPtr<T>(dynamic_cast<T*>(made.Get()));
  }

  // Declared first and so destroyed last, after the smart pointers below it.
  vitrel::Framework framework_;
  SmartPtr<CZvLaneRenderScene> scene_;
  SmartPtr<CZvLaneRenderDataSource> source_;
  SmartPtr<SourceProxy> proxy_;
};

TEST_F(LaneDataSourceTest, TheSourceMakesTheGridsParsersAndTasksOfItsScene) {
  SmartPtr<maco::GridBase> made = source_->CreateGrid(kLaneDataTypeMain);
  auto* grid = dynamic_cast<CZvLaneRenderGrid*>(made.Get());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetRenderMode(), kLaneRenderModeFull);
  EXPECT_NE(dynamic_cast<CZvLrParser*>(source_->CreateParser(kLaneDataTypeMain).Get()), nullptr);
  for (uint32_t type : kLaneDataTypes) EXPECT_NE(source_->GetGridTable(type), nullptr) << type;
  // 2 is not among the lane data types, so the source has no table for it.
  EXPECT_EQ(source_->GetGridTable(2), nullptr);

  // No owner, no task.
  EXPECT_EQ(source_->CreateLoadTask(kLaneDataTypeMain), nullptr);
  scene_->SetOwnerId(kSourceOwner);
  // CreateLoadTask returns a raw pointer that already carries a reference. AdoptRef takes that one
  // over; a plain SmartPtr would add a second and the task would never be freed.
  SmartPtr<zrc::AsyncTask> task(source_->CreateLoadTask(kLaneDataTypeMain), vitrel::AdoptRef());
  EXPECT_NE(dynamic_cast<CZvLoadLaneRenderTileTask*>(task.Get()), nullptr);

  // The low-level scene's grids draw the low-level navigation roads.
  scene_->SetId(kLaneSceneIdLowLevel);
  SmartPtr<maco::GridBase> lowMade = source_->CreateGrid(kLaneDataTypeMain);
  auto* low = dynamic_cast<CZvLaneRenderGrid*>(lowMade.Get());
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->GetRenderMode(), kLaneRenderModeLowLevel);
}

// The scene stays as SetUp left it, without an owner or any map state, so Update reports false and
// the visible group stays empty.
TEST_F(LaneDataSourceTest, NothingIsCulledWhileTheSceneShowsNoLanes) {
  vitrel::VisitorParameter param;
  EXPECT_FALSE(scene_->IsShowNow());
  EXPECT_FALSE(source_->Update(&param));
  EXPECT_FALSE(source_->IsVisible());
  EXPECT_EQ(source_->GetVisibleGrids()->Count(), 0u);
  EXPECT_FALSE(source_->Update(nullptr));
}

// The map core hands the resource to the source's load task; the task reads
// the tile through the source's provider and queues the expansion, whose
// parser decodes the tile and builds it: state 0 -> 5 -> 6 -> 7.
TEST_F(LaneDataSourceTest, ALaneKeyRunsToExpandedThroughTheSourcesTasks) {
  scene_->SetOwnerId(kSourceOwner);
  SourceService service;
  // Set before the load task runs, since the tile is read from this service's manager.
  ASSERT_TRUE(SetFrameworkLaneService(&framework_, &service));
  SmartPtr<maco::GridBase> made = source_->CreateGrid(kLaneDataTypeMain);
  auto* grid = dynamic_cast<CZvLaneRenderGrid*>(made.Get());
  ASSERT_NE(grid, nullptr);
  grid->SetGuid(qtk::MakeGridKeyEx(15, 26975, 12415, kLaneDataTypeMain, 16));
  // After Touch the grid has a current resource, still in the request state.
  grid->Touch();
  auto* resource = dynamic_cast<CZvLRBaseResource*>(grid->GetCurrentResource());
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->GetState(), kLaneResourceRequest);

  SmartPtr<zrc::AsyncTask> task(source_->CreateLoadTask(kLaneDataTypeMain), vitrel::AdoptRef());
  auto* load = dynamic_cast<maco::TileLoadTaskBase*>(task.Get());
  ASSERT_NE(load, nullptr);
  load->AddResource(resource);
  // Runs on the test's thread, so the tile has been read and the expansion queued when it returns.
  load->Run();
  ASSERT_EQ(proxy_->tasks.size(), 1u);
  // Already expanding although the parser has not run: the state moves on when the expansion is
  // queued, and the proxy holds it there.
  EXPECT_EQ(resource->GetState(), kLaneResourceExpanding);
  auto* expand = dynamic_cast<CZvExpandLRTileTask*>(proxy_->tasks[0].Get());
  ASSERT_NE(expand, nullptr);
  expand->Run();
  EXPECT_EQ(resource->GetState(), kLaneResourceExpanded);
  // A tile whose sections are all empty still expands; having nothing to draw is not a failure.
  EXPECT_FALSE(resource->IsFailed());
  EXPECT_EQ(resource->GetTables().tileId, LaneTileIdOfKey(grid->GetGuid()));
}

}  // namespace
}  // namespace lane

namespace lane {
namespace {

// A view at zoom 18 over the fixture city: while the scene shows lanes the
// source culls lane grids of data type 12 at the lane data level; when the
// scene stops showing them the visible grids go.
TEST(LaneDataSourceCull, TheSourceCullsLaneKeysWhileTheSceneShowsLanes) {
  culltest::CullWorld world;
  RegisterLaneRenderClasses();
  auto scene = MakeSmart<CZvLaneRenderScene>();
  ASSERT_TRUE(scene->Initialize(&world.framework));
  scene->SetOwnerId(kSourceOwner);
  auto source = MakeSmart<CZvLaneRenderDataSource>();
  scene->SetSource(source.Get());
  ASSERT_TRUE(source->Initialize(scene.Get()));
  ASSERT_TRUE(source->SetDataLevels("15"));
  auto filter = MakeSmart<maco::LonlatCullVisitor>();
  source->SetFilter(filter.Get());
  // These states and the network state below are set before the first frame, so that the zoom is
  // what differs between the two rounds of the loop.
  world.states()->SetBool(maco::kBoolStateViewStarted, true);
  world.states()->SetBool(maco::kBoolStateQuadTreeLoad, true);
  world.states()->SetInt(maco::kIntStateMapStateFrames, 1);
  world.states()->SetBool(vitrel::kBoolStateCloudStyleReady, true);
  bool usable = true;
  scene->UpdateState(kLaneOpNetworkState, &usable);

  double x = 0.0;
  double y = 0.0;
  // Turns longitude and latitude into level 20 pixels, the coordinates in which the pose takes its
  // target.
  veld::LonLatToPixel20(116.4, 39.9, x, y);
  culltest::ViewPose pose;
  pose.targetX = x;
  pose.targetY = y;
  pose.zoom = 18.0;
  // The showing zoom goes first, so the second round also proves that grids left visible by the
  // first are dropped.
  for (float zoom : {18.0f, 15.0f}) {
    // Changes the zoom the scene reads while pose.zoom stays 18, so the view itself is the same in
    // both rounds. The lambda holds a copy of zoom and stays valid after the round ends.
    scene->GetControler()->SetZoomReader([zoom] { return zoom; });
    world.Show(pose, kLaneDataTypeMain);
    world.NextFrame(1);
    // The scene prepares before its source updates, so that Update can follow the scene's decision
    // for this frame.
    scene->OnPrepareCulling(world.param.get());
    // Lanes show from zoom 17 up: 18 gives true, 15 gives false.
    const bool shows = zoom >= 17.0f;
    EXPECT_EQ(scene->IsShowNow(), shows) << zoom;
    EXPECT_EQ(source->Update(world.param.get()), shows) << zoom;
    EXPECT_EQ(source->IsVisible(), shows) << zoom;
    std::vector<uint64_t> keys;
    // Copies the keys out under the group's lock, so the checks on them run after it is released.
    source->GetVisibleGrids()->WithLock([&keys](maco::TileGroup::Grids& grids) {
      for (const auto& grid : grids) {
        EXPECT_NE(dynamic_cast<CZvLaneRenderGrid*>(grid.Get()), nullptr);
        keys.push_back(grid->GetGuid());
      }
    });
    // Without this check the loop below would pass on an empty list even when lanes should show.
    EXPECT_EQ(keys.empty(), !shows) << zoom;
    for (uint64_t key : keys) {
      EXPECT_EQ(qtk::GridKeyLevel(key), maco::GetDataLevel(kLaneDataTypeMain, 18)) << std::hex << key;
      EXPECT_EQ(qtk::GridKeyDataType(key), kLaneDataTypeMain);
    }
  }
}

}  // namespace
}  // namespace lane
