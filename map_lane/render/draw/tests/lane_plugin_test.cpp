// The lane plugin over the built-in map configuration document: the lane
// scenes it declares come out as lane scenes with the lane source, its
// loader and filter, and the drawing lane layers with their layout nodes;
// what the plugin refuses; and a lane view attached to and detached from
// the lane scenes of a framework. Then the lane resource's creation on the
// render thread.
#include "map_lane/render/draw/lane_plugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "map_base/common/common_class_names.h"
#include "map_base/core/config/default_map_config.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_config_parser.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_data/provider/data_manager.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_lane/render/draw/lane_builtin_service.h"
#include "map_lane/render/draw/lane_layout_node.h"
#include "map_lane/render/grid/lane_data_source.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/grid/lane_tile_tasks.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_lane/service/lane_service_adapter.h"
#include "qtk/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/scene_manager.h"

namespace lane {
namespace {

using vitrel::SmartPtr;

constexpr uint32_t kPluginOwner = 5120;

class NoLaneTiles : public ILaneDataService {
 public:
  veld::lnds::ILndsDBManager* getLndsDBManager(const std::set<uint32_t>&, bool) override { return nullptr; }
};

class LanePluginDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_.Init();
    framework_.GetStateMachine()->SetupEntries();
    maco::RegisterCommonClassNames();
    maco::MapConfigBuilder builder(&framework_, true, &registry_);
    ASSERT_TRUE(RegisterLanePlugin(builder.GetPluginRegistry(), &framework_));
    maco::MapConfigParser::Parse(&builder, maco::GetDefaultMapConfigDocument(),
                                 maco::GetDefaultMapConfigDocumentLength());
  }
  void TearDown() override {
    AttachLaneView(&framework_, nullptr, 0);
    framework_.Stop();
    framework_.Uninit();
  }
  CZvLaneRenderScene* Scene(int32_t id) {
    return dynamic_cast<CZvLaneRenderScene*>(framework_.GetSceneManager()->FindScene(id).Get());
  }

  vitrel::Framework framework_;
  maco::MapCorePluginRegistry registry_;
};

TEST_F(LanePluginDocumentTest, TheDocumentsLaneScenesHaveTheirSourceLoaderAndDrawingLayers) {
  struct Case {
    int32_t id;
    int32_t renderMode;
    int32_t loaderKey;
  };
  const Case cases[] = {{kLaneSceneIdMain, kLaneRenderModeFull, kLaneLoaderKeyMain},
                        {kLaneSceneIdLowLevel, kLaneRenderModeLowLevel, kLaneLoaderKeyLowLevel}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CZvLaneRenderScene* scene = Scene(c.id);
    ASSERT_NE(scene, nullptr);
    auto* source = dynamic_cast<CZvLaneRenderDataSource*>(scene->GetSource());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetRenderMode(), c.renderMode);
    EXPECT_EQ(source->GetDataLevels(), std::vector<int32_t>{15});
    EXPECT_NE(source->GetFilter(), nullptr);
    maco::TileLoader* loader = source->GetLoader();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->GetType(), c.loaderKey);
    EXPECT_EQ(loader->GetLocalProvider(), source->GetDataProvider());
    for (const int32_t layerId : {kLaneLayerFirstPass, kLaneLayerSecondPass}) {
      SmartPtr<maco::MapCoreLayer> layer = scene->FindLayer(layerId);
      auto* lanes = dynamic_cast<CZvLaneLayer*>(layer.Get());
      ASSERT_NE(lanes, nullptr) << layerId;
      EXPECT_EQ(lanes->GetLaneScene(), scene);
      auto* node = dynamic_cast<CZvLaneLayoutNode*>(lanes->GetLayoutNode());
      ASSERT_NE(node, nullptr) << layerId;
      EXPECT_EQ(node->DrawsSecondPass(), layerId == kLaneLayerSecondPass);
    }
  }
}

TEST_F(LanePluginDocumentTest, ALaneViewAttachesToBothScenesAndLeavesThemAgain) {
  CZvLaneRenderScene* main = Scene(kLaneSceneIdMain);
  CZvLaneRenderScene* low = Scene(kLaneSceneIdLowLevel);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(low, nullptr);
  main->OnStart();
  NoLaneTiles service;
  // An owner id of 0 names no lane view.
  EXPECT_EQ(AttachLaneView(&framework_, &service, 0), 0);
  EXPECT_EQ(main->GetOwnerId(), 0u);
  EXPECT_EQ(GetFrameworkLaneService(&framework_), nullptr);

  EXPECT_EQ(AttachLaneView(&framework_, &service, kPluginOwner), 2);
  EXPECT_EQ(main->GetOwnerId(), kPluginOwner);
  // The lane data goes to the framework, where the sources' providers and
  // the parsers find it.
  SmartPtr<CZvLaneFrameworkService> handed = GetFrameworkLaneService(&framework_);
  ASSERT_NE(handed, nullptr);
  EXPECT_EQ(handed->GetDataService(), &service);
  EXPECT_EQ(low->GetOwnerId(), kPluginOwner);
  // The started scene serves its owner's tasks.
  EXPECT_TRUE(LaneAttachedScenes::contains(kPluginOwner));
  SmartPtr<zrc::AsyncTask> task(main->GetSource()->CreateLoadTask(kLaneDataTypeMain), vitrel::AdoptRef());
  EXPECT_NE(task, nullptr);

  EXPECT_EQ(AttachLaneView(&framework_, nullptr, 0), 2);
  EXPECT_EQ(main->GetOwnerId(), 0u);
  EXPECT_EQ(GetFrameworkLaneService(&framework_), nullptr);
  // A holder of the service it had keeps asking that service to the end.
  EXPECT_EQ(handed->GetDataService(), &service);
  EXPECT_FALSE(LaneAttachedScenes::contains(kPluginOwner));
  EXPECT_EQ(main->GetSource()->CreateLoadTask(kLaneDataTypeMain), nullptr);
  main->OnShut();
}

// The view's built-in lane engine service: its lane view (an id never 0)
// goes to both lane scenes over the engine's lane tiles, and only when the
// view has a data provider; it leaves them at Detach and is no longer
// valid. Its overlap query answers as an absent service.
TEST_F(LanePluginDocumentTest, TheBuiltInServiceGivesTheScenesTheViewsLaneViewOverLaneData) {
  CZvLaneRenderScene* main = Scene(kLaneSceneIdMain);
  ASSERT_NE(main, nullptr);
  {
    CZvBuiltInLaneEngineService none(3, nullptr);
    EXPECT_EQ(none.Attach(&framework_), 0);
    EXPECT_EQ(main->GetOwnerId(), 0u);
  }
  veld::DataManagerImp data;
  CZvBuiltInLaneEngineService service(3, &data);
  EXPECT_NE(service.GetLaneView().GetId(), 0u);
  EXPECT_NE(service.GetLaneView().GetId(), CZvBuiltInLaneEngineService(4, &data).GetLaneView().GetId());
  EXPECT_EQ(service.GetDataService()->getLndsDBManager({1u}, false), data.getMapLndsDBManager());
  ASSERT_EQ(service.Attach(&framework_), 2);
  EXPECT_EQ(main->GetOwnerId(), service.GetLaneView().GetId());
  EXPECT_EQ(Scene(kLaneSceneIdLowLevel)->GetOwnerId(), service.GetLaneView().GetId());
  LaneScreenRect box{0.0, 10.0, 0.0, 10.0};
  double area = -1.0;
  EXPECT_FALSE(service.getLaneCoverage(&box, &area));
  EXPECT_EQ(area, 0.0);
  service.Detach(&framework_);
  EXPECT_EQ(main->GetOwnerId(), 0u);
  EXPECT_FALSE(service.GetLaneView().IsValid());
  // A view that is gone attaches nothing.
  EXPECT_EQ(service.Attach(&framework_), 0);
}

// A lane-level data provider whose map lane store appears later, with the
// observers it was given.
class LateLaneStore : public veld::DataManagerImp {
 public:
  void addLndsDBObserver(veld::ILndsDBObserver* observer) override { observers.insert(observer); }
  void removeLndsDBObserver(veld::ILndsDBObserver* observer) override { observers.erase(observer); }
  veld::lnds::LndsDataManagerImpl* getMapLndsDBManager() override { return present ? &store : nullptr; }
  std::set<veld::ILndsDBObserver*> observers;
  veld::lnds::LndsDataManagerImpl store;
  bool present = false;
};

// While attached, the built-in service observes the provider's lane
// databases: any event with the store there lets the tiles that waited for
// it in both lane scenes ask again; an event without a store changes
// nothing; Detach stops observing.
TEST_F(LanePluginDocumentTest, TheBuiltInServiceWakesWaitingTilesWhenTheStoreAppears) {
  LateLaneStore data;
  CZvBuiltInLaneEngineService service(3, &data);
  ASSERT_EQ(service.Attach(&framework_), 2);
  EXPECT_EQ(data.observers, (std::set<veld::ILndsDBObserver*>{&service}));
  std::vector<SmartPtr<CZvLaneRenderGrid>> grids;
  std::vector<CZvLaneRenderLocalDataProvider*> providers;
  for (const int32_t id : {kLaneSceneIdMain, kLaneSceneIdLowLevel}) {
    auto* source = dynamic_cast<CZvLaneRenderDataSource*>(Scene(id)->GetSource());
    ASSERT_NE(source, nullptr);
    auto grid = vitrel::MakeSmart<CZvLaneRenderGrid>(source, source->GetRenderMode());
    grid->SetGuid(qtk::MakeGridKeyEx(16, 7, 300, kLaneDataTypeMain, 0));
    grid->Touch();
    ASSERT_NE(grid->GetCurrentResource(), nullptr);
    grids.push_back(grid);
    providers.push_back(source->GetDataProvider());
  }
  auto park = [&] {
    for (size_t i = 0; i < grids.size(); ++i) {
      grids[i]->GetCurrentResource()->SetState(kLaneResourceNoFile);
      providers[i]->ParkUntilStore(grids[i]->GetCurrentResource(), providers[i]->GetStoreGeneration());
    }
  };
  const std::pair<const char*, std::function<void()>> events[] = {
      {"tiles saved", [&] { service.onLndsDataSaved(1, {5u}, false); }},
      {"version locked", [&] { service.onLndsDBVersionLocked(0, "v2", true); }},
      {"offline update", [&] { service.onLndsOfflineUpdate(0, 3, 1); }},
  };
  for (const auto& [name, fire] : events) {
    park();
    data.present = false;
    fire();
    for (const SmartPtr<CZvLaneRenderGrid>& grid : grids) {
      EXPECT_EQ(grid->GetCurrentResource()->GetState(), kLaneResourceNoFile) << name << ": no store yet";
    }
    data.present = true;
    fire();
    for (const SmartPtr<CZvLaneRenderGrid>& grid : grids) {
      EXPECT_EQ(grid->GetCurrentResource()->GetState(), kLaneResourceRequest) << name;
    }
  }
  service.Detach(&framework_);
  EXPECT_TRUE(data.observers.empty());
}

TEST(LanePlugin, WhatThePluginRefuses) {
  vitrel::Framework framework;
  framework.Init();
  auto plugin = vitrel::MakeSmart<CZvLanePlugin>();
  plugin->SetFramework(&framework);
  SmartPtr<maco::MapCoreScene> scene(plugin->CreateScene("lane"), vitrel::AdoptRef());
  ASSERT_NE(dynamic_cast<CZvLaneRenderScene*>(scene.Get()), nullptr);
  SmartPtr<maco::MapCoreScene> other = vitrel::MakeSmart<maco::MapCoreScene>();
  struct Case {
    const char* type;
    const char* id;
    bool otherScene;
    bool made;
  };
  const Case layers[] = {
      {"lane_layer", "55", false, true},  {"lane_layer", "67", false, true}, {"lane_layer", "54", false, false},
      {"lane_layer", "68", false, false}, {"lane_layer", "55", true, false}, {"polygon", "55", false, false},
      {nullptr, "55", false, false},
  };
  for (const Case& c : layers) {
    SmartPtr<maco::MapCoreLayerBase> layer(
        plugin->CreateLayer(c.type, nullptr, c.id, c.otherScene ? other.Get() : scene.Get()), vitrel::AdoptRef());
    EXPECT_EQ(layer != nullptr, c.made) << (c.type != nullptr ? c.type : "null") << " " << c.id;
  }
  // Sources, loaders and layout nodes only of their own names and kinds.
  EXPECT_EQ(plugin->CreateSource("source", scene.Get(), "15", nullptr), nullptr);
  EXPECT_EQ(plugin->CreateSource(kLaneSourceClassName, other.Get(), "15", nullptr), nullptr);
  auto source = vitrel::MakeSmart<CZvLaneRenderDataSource>();
  EXPECT_EQ(plugin->CreateLoader(kLaneLoaderName, "115", source.Get()), nullptr);  // no provider yet
  ASSERT_TRUE(source->Initialize(scene.Get()));
  EXPECT_EQ(plugin->CreateLoader("loader", "115", source.Get()), nullptr);
  SmartPtr<maco::TileLoader> loader(plugin->CreateLoader(kLaneLoaderName, "115", source.Get()), vitrel::AdoptRef());
  EXPECT_NE(loader, nullptr);
  auto plain = vitrel::MakeSmart<maco::MapCoreLayer>(&framework);
  EXPECT_EQ(plugin->CreateLayoutNode(kLaneLayoutNodeName, "520", plain.Get()), nullptr);
  framework.Uninit();
}

// The render thread's creation of a lane resource: a failed or batchless
// build completes drawing nothing; batches without a render system to make
// their buffers with are asked for again.
TEST(LaneResourceCreation, OnlyBuffersThatCouldNotBeMadeAreAskedForAgain) {
  vitrel::MemoryUsageParameter none;
  CZvLRFullResource empty;
  EXPECT_TRUE(empty.Create(&none));
  CZvLRFullResource failed;
  failed.GetBatches().push_back(vitrel::MakeSmart<CZvLaneSurfaceMeshBatch>());
  failed.SetFailed(true);
  EXPECT_TRUE(failed.Create(&none));
  CZvLRFullResource waiting;
  auto batch = vitrel::MakeSmart<CZvLaneSurfaceMeshBatch>();
  batch->vertexBytes.assign(36, 0);
  batch->indexBytes.assign(6, 0);
  waiting.GetBatches().push_back(batch);
  EXPECT_FALSE(waiting.Create(&none));
  EXPECT_EQ(none.gpu_delta, 0);
  EXPECT_TRUE(waiting.Destroy(&none));
}

}  // namespace
}  // namespace lane
