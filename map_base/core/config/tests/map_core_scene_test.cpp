/*
 * Checks the order in which a scene drives its source and layers: a fake source and logging layers
 * append a word per step to one shared log, and the tests compare the whole list. The fixture's
 * Frame calls the scene's three steps by hand, while one test leaves that to the scene manager and
 * expects the same sequence. Other tests look at reference counts and parent links. The last test
 * uses a real screen source to check which grid keys the common scene's view lets through.
 */
#include "map_base/core/config/map_core_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/cull/tests/screen_test_support.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

using maco::MapCoreLayer;
using maco::MapCoreScene;
using maco::TileSource;
using vitrel::kRefCountBias;
using vitrel::MakeSmart;
using vitrel::SmartPtr;
using vitrel::VisitorParameter;

using Log = std::vector<std::string>;

// Records its calls and does nothing else. The log is borrowed and not checked, so a null log
// works just where neither Update nor OnFrame runs, as at the end of the last test.
class SceneFakeSource : public TileSource {
 public:
  explicit SceneFakeSource(Log* log) : log_(log) {}
  bool Initialize(vitrel::Scene*) override { return true; }
  bool Update(VisitorParameter*) override {
    log_->push_back("source.update");
    return true;
  }
  bool OnFrame(VisitorParameter*) override {
    log_->push_back("source.frame");
    return true;
  }

 private:
  Log* log_;
};

// Writes its entry before calling the base step, so the log shows when the scene reached the
// layer, whatever the base then does. The id tells layers apart: layer 2 leaves cull2 and submit2.
class LoggingLayer : public MapCoreLayer {
 public:
  LoggingLayer(Log* log, int32_t id) : MapCoreLayer(nullptr), log_(log) { SetId(id); }
  void Cull(VisitorParameter* param) override {
    log_->push_back("cull" + std::to_string(GetId()));
    MapCoreLayer::Cull(param);
  }
  void SubmitLayout(VisitorParameter* param) override {
    log_->push_back("submit" + std::to_string(GetId()));
    MapCoreLayer::SubmitLayout(param);
  }

 private:
  Log* log_;
};

class MapCoreSceneTest : public ::testing::Test {
 protected:
  MapCoreSceneTest() {
    scene_ = MakeSmart<MapCoreScene>();
    source_ = MakeSmart<SceneFakeSource>(&log_);
    scene_->SetSource(source_.Get());
  }

  // The layer starts with the fixture's source; a test that needs another replaces it afterwards.
  // The scene takes its own reference, so a caller may drop the returned pointer and the layer
  // stays in the scene.
  SmartPtr<LoggingLayer> AddLayer(int32_t id, bool enabled) {
    SmartPtr<LoggingLayer> layer = MakeSmart<LoggingLayer>(&log_, id);
    layer->SetSource(source_.Get());
    layer->SetEnabled(enabled);
    scene_->AddLayer(layer.Get());
    return layer;
  }

  // The order matters: preparation settles whether the source is demanded, culling then acts on
  // it, and housekeeping comes last, as in a scene manager frame.
  void Frame() {
    scene_->OnPrepareCulling(&param_);
    scene_->OnCulling(&param_);
    scene_->OnHousekeeping(&param_);
  }

  // Declared first and so destroyed last, because the source and the layers still held by the
  // scene keep bare pointers to it.
  Log log_;
  SmartPtr<MapCoreScene> scene_;
  SmartPtr<SceneFakeSource> source_;
  VisitorParameter param_;
};

TEST_F(MapCoreSceneTest, SourceCullsOnlyInFramesWithAnEnabledLayer) {
  // No layers: the demand flag is cleared and stays clear.
  scene_->OnPrepareCulling(&param_);
  EXPECT_FALSE(source_->IsDemanded());

  SmartPtr<LoggingLayer> a = AddLayer(1, false);
  SmartPtr<LoggingLayer> b = AddLayer(2, false);
  for (int frame = 0; frame < 3; ++frame) Frame();
  // All disabled: no update and no layer step, only the housekeeping.
  EXPECT_EQ(log_, (Log{"source.frame", "source.frame", "source.frame"}));

  b->SetEnabled(true);
  log_.clear();
  Frame();
  EXPECT_EQ(log_, (Log{"source.update", "cull2", "submit2", "source.frame"}));

  // Disabling the layer again shows that the demand is worked out anew for a frame and does not
  // stick from the one before.
  b->SetEnabled(false);
  log_.clear();
  Frame();
  EXPECT_EQ(log_, (Log{"source.frame"}));
}

TEST_F(MapCoreSceneTest, EnabledLayersCullAndSubmitInListOrder) {
  // The ids run 3, 1, 2, so an order by id would put cull2 before cull3 and fail the last check.
  SmartPtr<LoggingLayer> first = AddLayer(3, true);
  SmartPtr<LoggingLayer> skipped = AddLayer(1, false);
  SmartPtr<LoggingLayer> second = AddLayer(2, true);
  // The second enabled layer takes its grids from another source; only the
  // first enabled layer's source is demanded.
  SmartPtr<SceneFakeSource> other = MakeSmart<SceneFakeSource>(&log_);
  other->SetDemanded(false);
  second->SetSource(other.Get());
  scene_->OnPrepareCulling(&param_);
  EXPECT_TRUE(source_->IsDemanded());
  EXPECT_FALSE(other->IsDemanded());
  scene_->OnCulling(&param_);
  // Both sources write to the same log, so the single source.update also shows that the scene did
  // not update the other source. Each layer culls and submits before the next one starts.
  EXPECT_EQ(log_, (Log{"source.update", "cull3", "submit3", "cull2", "submit2"}));
}

TEST_F(MapCoreSceneTest, FirstEnabledLayerWithASourceDemandsIt) {
  SmartPtr<LoggingLayer> follower = AddLayer(1, true);
  follower->SetSource(nullptr);
  AddLayer(2, true);
  scene_->OnPrepareCulling(&param_);
  EXPECT_TRUE(source_->IsDemanded());
}

TEST_F(MapCoreSceneTest, FindLayerGivesTheFirstMatchWithAReference) {
  SmartPtr<LoggingLayer> early = AddLayer(5, true);
  SmartPtr<LoggingLayer> late = AddLayer(5, true);
  scene_->AddLayer(nullptr);
  EXPECT_EQ(scene_->GetLayerCount(), 2u);
  SmartPtr<MapCoreLayer> found = scene_->FindLayer(5);
  EXPECT_EQ(found.Get(), early.Get());
  // A count of kRefCountBias means one holder, so three holders read as the bias plus 2.
  EXPECT_EQ(early->GetRefCount(), kRefCountBias + 2);  // test, scene, found
  EXPECT_FALSE(scene_->FindLayer(6));
  EXPECT_EQ(scene_->LayerAt(1), late.Get());
  EXPECT_EQ(scene_->LayerAt(2), nullptr);
  EXPECT_EQ(early->GetParent(), scene_.Get());

  int visited = 0;
  scene_->ForEachLayer([](MapCoreLayer*, void* count) { ++*static_cast<int*>(count); }, &visited);
  EXPECT_EQ(visited, 2);
}

TEST_F(MapCoreSceneTest, WithoutASourceOnlyTheLayersRun) {
  scene_->ReleaseSource();
  EXPECT_EQ(source_->GetRefCount(), kRefCountBias);
  EXPECT_FALSE(scene_->GetVisibleGrids());
  // AddLayer still gives the layer the source, but the scene itself has none, so neither
  // source.update nor source.frame is logged.
  SmartPtr<LoggingLayer> layer = AddLayer(1, true);
  Frame();
  EXPECT_EQ(log_, (Log{"cull1", "submit1"}));

  scene_->SetSource(source_.Get());
  const int32_t held = source_->GetVisibleGrids()->GetRefCount();
  SmartPtr<maco::TileGroup> grids = scene_->GetVisibleGrids();
  EXPECT_EQ(grids.Get(), source_->GetVisibleGrids());
  EXPECT_EQ(grids->GetRefCount(), held + 1);
}

TEST_F(MapCoreSceneTest, LayersOutlivingTheirSceneHaveNoParent) {
  SmartPtr<LoggingLayer> kept = AddLayer(1, true);
  SmartPtr<LoggingLayer> cleared = AddLayer(2, true);
  scene_->ClearLayers();
  EXPECT_EQ(cleared->GetParent(), nullptr);
  EXPECT_EQ(cleared->GetRefCount(), kRefCountBias);
  // Added again so that this layer leaves through the scene's destruction, after ClearLayers
  // covered the explicit way. Both must cut the parent link, which would otherwise point at a dead
  // scene.
  scene_->AddLayer(kept.Get());
  scene_ = nullptr;
  EXPECT_EQ(kept->GetParent(), nullptr);
  EXPECT_EQ(kept->GetRefCount(), kRefCountBias);
  EXPECT_EQ(source_->GetRefCount(), kRefCountBias + 2);  // the test and the two layers
}

// The scene manager's frame runs the scene's steps: the source updates and
// the layers cull every frame while one of them is enabled; the source's
// housekeeping comes with the frame's commit.
TEST_F(MapCoreSceneTest, SceneManagerFrameDrivesTheScene) {
  SmartPtr<LoggingLayer> layer = AddLayer(1, true);
  scene_->SetId(0);
  vitrel::SceneManager manager(nullptr, 1);
  vitrel::MemoryUsageParameter commit;
  ASSERT_EQ(manager.AddScene(scene_.Get(), nullptr), 0);
  manager.Update();
  EXPECT_EQ(log_, (Log{"source.update", "cull1", "submit1"}));
  manager.Commit(&commit);
  EXPECT_EQ(log_, (Log{"source.update", "cull1", "submit1", "source.frame"}));
  layer->SetEnabled(false);
  log_.clear();
  manager.Update();
  manager.Commit(&commit);
  EXPECT_EQ(log_, (Log{"source.frame"}));
}

// The common scene (id 0) answers the view test of the other sources with
// the view its screen source saw last; without one, or before it saw a view,
// nothing is left out; the globe camera lets every key pass.
TEST(CommonViewTest, KeysOutsideTheCommonScenesViewAreNotInView) {
  constexpr double kTile10 = 262144.0;
  const uint64_t inside = maco::MakeGridKey(10, 4, 4);
  const uint64_t outside = maco::MakeGridKey(10, 9, 9);
  screentest::TestFramework fw;
  EXPECT_TRUE(maco::IsKeyInCommonView(&fw, outside, maco::kMapDataStandard));
  EXPECT_TRUE(maco::IsKeyInCommonView(nullptr, outside, maco::kMapDataStandard));

  SmartPtr<MapCoreScene> common = MakeSmart<MapCoreScene>();
  common->SetId(maco::kCommonSceneId);
  common->Initialize(&fw);
  SmartPtr<maco::ScreenSource> screen = MakeSmart<maco::ScreenSource>();
  screen->Initialize(common.Get());
  common->SetSource(screen.Get());
  fw.GetSceneManager()->AddScene(common.Get(), nullptr);
  // A screen source that saw no view yet.
  EXPECT_TRUE(maco::IsKeyInCommonView(&fw, outside, maco::kMapDataStandard));

  // From 4.1 to 5.9 tile sides the view touches columns and rows 4 and 5, so the key at 4, 4 lies
  // in it and the one at 9, 9 does not.
  screentest::SetViewQuad(&fw, 0, screentest::RectQuad(4.1 * kTile10, 4.1 * kTile10, 5.9 * kTile10, 5.9 * kTile10));
  screentest::FrameParameter param(&fw);
  fw.GetStateMachine()->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
  ASSERT_TRUE(screen->Update(&param));
  EXPECT_TRUE(maco::IsKeyInCommonView(&fw, inside, maco::kMapDataStandard));
  EXPECT_FALSE(maco::IsKeyInCommonView(&fw, outside, maco::kMapDataStandard));
  fw.GetStateMachine()->SetBool(vitrel::kBoolStateGlobe, true);
  EXPECT_TRUE(maco::IsKeyInCommonView(&fw, outside, maco::kMapDataStandard));
  // Reset, so that the pass below comes from the source not being a screen source and not from the
  // globe.
  fw.GetStateMachine()->SetBool(vitrel::kBoolStateGlobe, false);

  // A common scene whose source is no screen source tests nothing.
  common->SetSource(MakeSmart<SceneFakeSource>(nullptr).Get());
  EXPECT_TRUE(maco::IsKeyInCommonView(&fw, outside, maco::kMapDataStandard));
  // Locals are destroyed in reverse order, so without this the framework's scene manager would
  // still list the scene after `common` has let go of it.
  fw.GetSceneManager()->RemoveScene(common.Get());
}

}  // namespace
