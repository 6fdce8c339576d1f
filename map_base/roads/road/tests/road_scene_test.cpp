/*
 * Runs a real road scene and source on a test framework and checks what reaches the shared state:
 * fades, scene operations, layer switching, layout nodes, queries and the render-layer slot. Tests
 * act through UpdateState with a pointer to the operation's value, or through runtime states that
 * OnPrepareCulling copies into the scene state. Layers then decide from that state whether they
 * are enabled and hand the source's visible tiles to their layout nodes. Time comes from a clock
 * the fixture controls, so a fade moves only when a test advances `now_` and calls TickFade.
 */
#include "map_base/roads/road/road_scene.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/roads/road/road_constants.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_layers.h"
#include "map_base/roads/road/road_layout_nodes.h"
#include "map_base/roads/road/road_plugin.h"
#include "map_base/roads/road/road_scene_factories.h"
#include "map_base/roads/road/road_scene_queries.h"
#include "map_base/roads/road/road_source.h"
#include "map_base/roads/road/tests/road_layout_test_support.h"
#include "render/base/state_ids.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/render_layer.h"

namespace {

using maco::RoadLayerBase;
using maco::RoadScene;
using maco::RoadSource;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// Holds a started scene with its source. The members are destroyed in reverse order, so the scene
// goes before the clock value its lambda reads and before the framework it was initialized with.
class RoadSceneTest : public ::testing::Test {
 protected:
  // The scene gets its clock and source before Initialize, and the source is initialized against a
  // scene that is already set up; OnStart comes last. The check on Initialize is an EXPECT because
  // a fatal gtest assertion cannot be used in a constructor.
  RoadSceneTest() : framework_(road_test::MakeFramework()) {
    scene_ = MakeSmart<RoadScene>();
    scene_->SetClock([this] { return now_; });
    source_ = MakeSmart<RoadSource>();
    scene_->SetSource(source_.Get());
    EXPECT_TRUE(scene_->Initialize(framework_.get()));
    source_->Initialize(scene_.Get());
    scene_->OnStart();
  }
  // Pairs with OnStart in the constructor. A test that starts a scene of its own has to shut it
  // itself.
  ~RoadSceneTest() override { scene_->OnShut(); }

  vitrel::StateMachine* states() { return framework_->GetStateMachine(); }

  // A layer of `type` with a layout node of `node_type` (none when null),
  // attached after it joined the scene.
  SmartPtr<RoadLayerBase> AddLayer(const char* type, const char* node_type = nullptr,
                                   RoadLayerBase* reference = nullptr) {
    // Document ids of their own, apart from the layer codes.
    SmartPtr<RoadLayerBase> layer =
        SmartPtr<RoadLayerBase>::Adopt(maco::CreateRoadLayer(type, framework_.get(), next_layer_id_++));
    EXPECT_NE(nullptr, layer.Get()) << type;
    layer->SetSource(source_.Get());
    if (node_type != nullptr) {
      // The temporary pointer gives up its reference at the end of this statement, so from here on
      // the node lives through the layer.
      layer->SetLayoutNode(
          SmartPtr<maco::RoadLayoutNodeBase>::Adopt(maco::CreateRoadLayoutNode(node_type, framework_.get())).Get());
    }
    // The reference layer must be known before OnConfigured, since a configured dependent layer's
    // node is expected to hold the tile group of that reference.
    if (reference != nullptr) layer->SetReferenceLayer(reference);
    scene_->AddLayer(layer.Get());
    layer->OnConfigured(scene_.Get());
    return layer;
  }

  // Passes the address of a local, so the value is valid only during the call. Operations that
  // take a packed or typed number read it as an int32_t.
  void Op(int32_t op, int32_t value) { scene_->UpdateState(op, &value); }
  // The SPR switch takes a single byte, not the int32_t that Op passes.
  void Spr(bool on) {
    uint8_t value = on ? 1 : 0;
    scene_->UpdateState(maco::kRoadOpSprSwitch, &value);
  }

  std::unique_ptr<vitrel::Framework> framework_;
  // Counts in the same unit as the fade durations: adding 500 to it during a fade of 1000 brings
  // the fade to its half.
  int64_t now_ = 10000;
  SmartPtr<RoadScene> scene_;
  SmartPtr<RoadSource> source_;
  int32_t next_layer_id_ = 1;
};

TEST(RoadSceneLifeTest, ASceneDroppedWithoutStopLeavesNoListenerBehind) {
  auto framework = road_test::MakeFramework();
  {
    // The scene lives in an inner block so that it is destroyed while the framework is still there
    // to call into it.
    SmartPtr<RoadScene> scene = MakeSmart<RoadScene>();
    scene->Initialize(framework.get());
    scene->OnStart();
    // Starts a fade and never ticks it, so the scene is dropped in the middle of an animation and
    // without OnShut.
    scene->FadeOut(1000);
  }
  // The frame lists and the observer of runtime "RoadArrow" no longer reach
  // the scene (ASan would report a use after free).
  framework->GetStateMachine()->SetBool(maco::kBoolRuntimeRoadArrow, true);
  // Runs one whole frame after the scene is gone. There is no expectation to fail here; a leftover
  // entry would show up as a call into freed memory.
  framework->Start();
  framework->PreLogic();
  framework->CommitFrame(16);
  framework->Stop();
}

// The value is the capacity of the main group, and traffic gets three times as much: 40 gives 40
// and 120.
TEST_F(RoadSceneTest, CacheCountFactorSetsMainAndThreeTimesTraffic) {
  Op(maco::kRoadOpSetCacheCountFactor, 40);
  EXPECT_EQ(40u, scene_->MainKeyGroup()->GetCapacity());
  EXPECT_EQ(120u, scene_->TrafficKeyGroup()->GetCapacity());
}

// The fade flag and duration change at once, while the value follows the clock: 500 of 1000 gives
// 1 - 0.5 = 0.5. The roads stay shown until the value reaches 0, because hiding them at the start
// would cut the fade off.
TEST_F(RoadSceneTest, FadeOutReachesZeroAndHidesTheRoads) {
  states()->SetBool(maco::kBoolRoadShown, true);
  scene_->FadeOut(1000);
  EXPECT_FALSE(states()->GetBool(maco::kBoolRoadFadeIn));
  EXPECT_EQ(1000, states()->GetInt(maco::kIntFadeDuration));
  now_ += 500;
  scene_->TickFade();
  EXPECT_NEAR(0.5f, scene_->GetState()->fade_value, 1e-4f);
  EXPECT_TRUE(states()->GetBool(maco::kBoolRoadShown));
  now_ += 500;
  scene_->TickFade();
  EXPECT_EQ(0.0f, scene_->GetState()->fade_value);
  EXPECT_FALSE(states()->GetBool(maco::kBoolRoadShown));
  EXPECT_FALSE(scene_->GetAnimator()->IsRunning());
}

// A zero or negative duration is ignored as a whole: the fade-in flag, the stored duration and the
// value stay as they were, and the animator does not start.
TEST_F(RoadSceneTest, FadesWithoutDurationChangeNothing) {
  states()->SetBool(maco::kBoolRoadShown, true);
  states()->SetBool(maco::kBoolRoadFadeIn, true);
  scene_->FadeOut(0);
  scene_->FadeIn(-5);
  EXPECT_TRUE(states()->GetBool(maco::kBoolRoadFadeIn));
  EXPECT_EQ(0, states()->GetInt(maco::kIntFadeDuration));
  EXPECT_FALSE(scene_->GetAnimator()->IsRunning());
  EXPECT_EQ(1.0f, scene_->GetState()->fade_value);
}

// After 600 of 1000 the fade-out stands at 0.4. The fade-in runs at the speed of a full 0 to 1
// rise in 500, so 100 later it has added 0.2 and gives 0.6. It would reach 1 after 300; the last
// step goes far past that to show that the value stops at exactly 1 and the animator with it.
TEST_F(RoadSceneTest, FadeInDuringFadeOutFinishesItThenRisesFromTheCurrentValue) {
  states()->SetBool(maco::kBoolRoadShown, true);
  scene_->FadeOut(1000);
  now_ += 600;
  scene_->TickFade();
  // Clears the flag by hand, so that the next check proves that FadeIn itself sets it.
  states()->SetBool(maco::kBoolRoadShown, false);  // shown again only by the fade-in itself
  scene_->FadeIn(500);
  EXPECT_TRUE(states()->GetBool(maco::kBoolRoadShown));
  EXPECT_TRUE(states()->GetBool(maco::kBoolRoadFadeIn));
  now_ += 100;
  scene_->TickFade();
  EXPECT_NEAR(0.6f, scene_->GetState()->fade_value, 1e-4f);
  now_ += 1000;
  scene_->TickFade();
  EXPECT_EQ(1.0f, scene_->GetState()->fade_value);
  EXPECT_FALSE(scene_->GetAnimator()->IsRunning());
}

// Starts from roads that are fully faded out. In map states 20 and 22 the operation leaves them
// hidden at value 0; in another state it shows them and sets the value to 1 at once, with no fade
// to tick.
TEST_F(RoadSceneTest, ProcessRoadShowKeepsTheRoadsAtMapStates20And22) {
  scene_->FadeOut(1000);
  now_ += 1000;
  scene_->TickFade();
  ASSERT_FALSE(states()->GetBool(maco::kBoolRoadShown));
  for (int32_t state : {20, 22}) {
    states()->SetInt(vitrel::kIntStateMapState, state);
    Op(maco::kRoadOpProcessRoadShow, 0);
    EXPECT_FALSE(states()->GetBool(maco::kBoolRoadShown)) << state;
    EXPECT_EQ(0.0f, scene_->GetState()->fade_value) << state;
  }
  // The map time (integer parameter 23) does not keep them.
  states()->SetInt(vitrel::kIntStateMapState, 1);
  // 22 would keep the roads hidden if the code read this parameter in place of the map state, so
  // the test tells the two apart.
  states()->SetInt(vitrel::kIntStateMapTime, 22);
  scene_->ProcessRoadShow();
  EXPECT_TRUE(states()->GetBool(maco::kBoolRoadShown));
  EXPECT_EQ(1.0f, scene_->GetState()->fade_value);
}

// Turning SPR on swaps the two sets of layers: the SPR layers come on and the plain road and
// traffic layers go off, while the stencil layer stays on in both modes.
TEST_F(RoadSceneTest, SprSwitchEnablesSprLayersKeepsTheStencilAndIgnoresRepeats) {
  std::map<std::string, SmartPtr<RoadLayerBase>> layers;
  for (const char* type : {"stencil", "normal", "tmc_no", "spr_road", "spr_tmc_no"}) layers[type] = AddLayer(type);
  // IsFlagEnabled reads the layer's own switch. IsEnabled also depends on the runtime states and
  // would be false for the stencil here, since runtime "Road" is off.
  EXPECT_FALSE(layers["spr_road"]->IsFlagEnabled());
  Spr(true);
  EXPECT_TRUE(scene_->GetState()->spr);
  EXPECT_TRUE(layers["stencil"]->IsFlagEnabled());
  EXPECT_FALSE(layers["normal"]->IsFlagEnabled());
  EXPECT_FALSE(layers["tmc_no"]->IsFlagEnabled());
  EXPECT_TRUE(layers["spr_road"]->IsFlagEnabled());
  EXPECT_TRUE(layers["spr_tmc_no"]->IsFlagEnabled());
  // The same value changes no layer.
  layers["normal"]->SetEnabled(true);
  // The normal layer was turned on by hand just before. If a repeated value were applied again,
  // this call would turn it off.
  Spr(true);
  EXPECT_TRUE(layers["normal"]->IsFlagEnabled());
  // A real change of value goes through again, so the layers return to their plain set.
  Spr(false);
  EXPECT_TRUE(layers["stencil"]->IsFlagEnabled());
  EXPECT_TRUE(layers["tmc_no"]->IsFlagEnabled());
  EXPECT_FALSE(layers["spr_road"]->IsFlagEnabled());
}

// The value names a data type: 40 leaves the visible road grids alone, while 2 empties them.
TEST_F(RoadSceneTest, ResetVisibleGridWithAnotherDataTypeEmptiesNothing) {
  source_->GetVisibleGrids()->Append(MakeSmart<road_test::FakeGrid>(nullptr).Get());
  Op(maco::kRoadOpResetVisibleGrid, 40);
  EXPECT_EQ(1u, source_->GetVisibleGrids()->Count());
  Op(maco::kRoadOpResetVisibleGrid, 2);
  EXPECT_EQ(0u, source_->GetVisibleGrids()->Count());
}

// Data type 5 empties the traffic group, 2 empties the main group, and a null value empties both.
// Each case looks at both groups, so that a clear that reaches too far is caught as well.
TEST_F(RoadSceneTest, ClearOperationsEmptyTheirKeyGroups) {
  auto fill = [this]() {
    scene_->MainKeyGroup()->Add(MakeSmart<road_test::FakeGrid>(nullptr, 1).Get());
    scene_->TrafficKeyGroup()->Add(MakeSmart<road_test::FakeGrid>(nullptr, 2).Get());
  };
  fill();
  Op(maco::kRoadOpClearGpuCache, 5);
  EXPECT_EQ(1u, scene_->MainKeyGroup()->Count());
  EXPECT_EQ(0u, scene_->TrafficKeyGroup()->Count());
  // The main group still has its grid from the first fill; that does not disturb the counts, since
  // the next clear empties the main group.
  fill();
  Op(maco::kRoadOpClearGpuCache, 2);
  EXPECT_EQ(0u, scene_->MainKeyGroup()->Count());
  EXPECT_EQ(1u, scene_->TrafficKeyGroup()->Count());
  fill();
  scene_->UpdateState(maco::kRoadOpClearGpuCache, nullptr);
  EXPECT_EQ(0u, scene_->MainKeyGroup()->Count());
  EXPECT_EQ(0u, scene_->TrafficKeyGroup()->Count());
}

// The value packs the lowest level into the upper 16 bits and the highest into the lower 16, with
// both ends included. (14 << 16) | 15 therefore removes 14 and 15 and leaves 12 and 17.
TEST_F(RoadSceneTest, RemoveTrafficLevelsTakesTheStyleLevelRange) {
  auto key = [](uint64_t style_level, uint64_t x) {
    return (uint64_t{5} << qtk::kGridKeyDataTypeShift) | (style_level << qtk::kGridKeyStyleLevelShift) | x;
  };
  for (uint64_t level : {12, 14, 15, 17}) {
    scene_->TrafficKeyGroup()->Add(MakeSmart<road_test::FakeGrid>(nullptr, key(level, level)).Get());
  }
  Op(maco::kRoadOpRemoveTrafficLevels, (14 << 16) | 15);
  EXPECT_EQ(2u, scene_->TrafficKeyGroup()->Count());
  EXPECT_NE(nullptr, scene_->TrafficKeyGroup()->Find(key(12, 12)).Get());
  EXPECT_NE(nullptr, scene_->TrafficKeyGroup()->Find(key(17, 17)).Get());
}

TEST_F(RoadSceneTest, StateRefreshFollowsTheTrafficRuntimeState) {
  vitrel::VisitorParameter param;
  // A nonzero start value, so that the reset to 0 done by OnPrepareCulling can be seen.
  states()->SetInt(maco::kIntLabelRecollect, 9);
  states()->SetBool(maco::kBoolRuntimeTmc, true);
  scene_->OnPrepareCulling(&param);
  EXPECT_EQ(1, scene_->GetState()->traffic);
  EXPECT_TRUE(scene_->GetState()->IsDirty());
  EXPECT_EQ(0, states()->GetInt(maco::kIntLabelRecollect));
  // Housekeeping clears the dirty mark, so the mark seen after the next OnPrepareCulling can only
  // come from the traffic flag going back to off.
  scene_->OnHousekeeping(&param);
  EXPECT_FALSE(scene_->GetState()->IsDirty());
  states()->SetBool(maco::kBoolRuntimeTmc, false);
  scene_->OnPrepareCulling(&param);
  EXPECT_EQ(0, scene_->GetState()->traffic);
  EXPECT_TRUE(scene_->GetState()->IsDirty());
}

// The change time is taken from the scene's clock, which still stands at its start value of 10000.
// The arrow value is set to nonzero first, so that its reset shows.
TEST_F(RoadSceneTest, StyleChangedMarksTheStateAndResetsTheArrowZoom) {
  scene_->GetState()->arrow_param = 15;
  scene_->UpdateState(maco::kRoadOpStyleChanged, nullptr);
  EXPECT_TRUE(scene_->GetState()->IsStyleChanged());
  EXPECT_EQ(10000, scene_->GetState()->GetStyleChangeTime());
  EXPECT_EQ(0, scene_->GetState()->arrow_param);
}

// ---------------------------------------------------------------------------
// Layers

TEST_F(RoadSceneTest, AttachSetsRoadClassesAndModeWords) {
  SmartPtr<RoadLayerBase> normal = AddLayer("normal", "normal");
  // The source's mask takes in the classes of the attached layer: for "normal", classes 0 to 8 and
  // class 11.
  EXPECT_EQ(maco::RoadClassRange(0, 8) | maco::RoadClassBit(11), source_->GetRoadClassMask());
  SmartPtr<RoadLayerBase> base = AddLayer("tmc_no", "normal");
  SmartPtr<RoadLayerBase> erjilu = AddLayer("tmc_erJiLu", "normal", base.Get());
  auto* node = dynamic_cast<maco::RoadLayoutNodeBase*>(erjilu->GetLayoutNode());
  ASSERT_NE(nullptr, node);
  // The mode word follows from the layer type, not from the node type: both traffic layers use a
  // "normal" node and still get different words.
  EXPECT_EQ(maco::kRoadModeErJiLu, node->GetModeWord());
  auto* base_layer = dynamic_cast<maco::TrafficBaseLayer*>(base.Get());
  // A dependent traffic layer has its node use the tile group of its reference layer, so both
  // nodes share one group of traffic tiles.
  EXPECT_EQ(base_layer->GetTrafficTiles(), node->GetTrafficTileGroup());
  auto* base_node = dynamic_cast<maco::RoadLayoutNodeBase*>(base->GetLayoutNode());
  EXPECT_EQ(maco::kRoadModeTrafficBase, base_node->GetModeWord());
  EXPECT_EQ(base_layer->GetTrafficTiles(), base_node->GetTrafficTileGroup());
}

// Two conditions combine: runtime "Road" must be on, and the scene state's traffic flag picks
// between the road layers and the traffic layers. A dependent traffic layer such as "tmc_last"
// also needs a reference layer to be enabled.
TEST_F(RoadSceneTest, RoadAndTrafficLayersTakeTurnsWithTheTrafficFlag) {
  SmartPtr<RoadLayerBase> normal = AddLayer("normal");
  SmartPtr<RoadLayerBase> zlevel = AddLayer("zlevel");
  SmartPtr<RoadLayerBase> base = AddLayer("tmc_no");
  SmartPtr<RoadLayerBase> gaosu = AddLayer("tmc_gaoSu", nullptr, base.Get());
  SmartPtr<RoadLayerBase> orphan = AddLayer("tmc_last");
  SmartPtr<RoadLayerBase> stencil = AddLayer("stencil");
  EXPECT_FALSE(normal->IsEnabled());  // runtime state "Road" is off
  EXPECT_FALSE(stencil->IsEnabled());
  states()->SetBool(maco::kBoolRuntimeRoad, true);
  EXPECT_TRUE(stencil->IsEnabled());
  EXPECT_TRUE(normal->IsEnabled());
  EXPECT_TRUE(zlevel->IsEnabled());
  EXPECT_FALSE(base->IsEnabled());
  EXPECT_FALSE(gaosu->IsEnabled());
  // Set directly on the scene state. Calling OnPrepareCulling here would copy the runtime traffic
  // state, which is still off, over it.
  scene_->GetState()->traffic = 1;
  EXPECT_FALSE(normal->IsEnabled());
  EXPECT_FALSE(zlevel->IsEnabled());
  EXPECT_TRUE(base->IsEnabled());
  EXPECT_TRUE(gaosu->IsEnabled());
  EXPECT_FALSE(orphan->IsEnabled());  // no reference layer
}

// SubmitLayout is called without asking IsEnabled, so the zoom alone decides here: at 14.0 the
// node gets nothing, at 15.5 it gets the tiles.
TEST_F(RoadSceneTest, ZoomLimitedTrafficLayerSubmitsOnlyBetween15And16) {
  SmartPtr<RoadLayerBase> base = AddLayer("tmc_no", "normal");
  SmartPtr<RoadLayerBase> erjilu = AddLayer("tmc_erJiLu", "normal", base.Get());
  SmartPtr<maco::TileGroup> roads(source_->GetVisibleGrids());
  roads->Append(MakeSmart<road_test::FakeGrid>(nullptr).Get());
  auto* node = dynamic_cast<maco::RoadLayoutNodeBase*>(erjilu->GetLayoutNode());
  vitrel::VisitorParameter param;
  states()->SetFloat(maco::kFloatStateStyleZoom, 14.0f);
  erjilu->SubmitLayout(&param);
  EXPECT_EQ(nullptr, node->GetTileGroup());
  states()->SetFloat(maco::kFloatStateStyleZoom, 15.5f);
  erjilu->SubmitLayout(&param);
  // The road tiles, not the traffic tiles, go to the node.
  EXPECT_EQ(roads.Get(), node->GetTileGroup());
  // The scene state is handed over along with the tiles.
  EXPECT_EQ(scene_->GetState(), node->GetSceneState());
}

// A node draws only what its layer handed over in this frame: the road
// layer, off once traffic shows, and a zoom-limited traffic layer outside
// its zooms leave their nodes empty instead of drawing their last group
// over the traffic.
TEST_F(RoadSceneTest, ALayerThatStopsHandingOverLeavesItsNodeEmpty) {
  SmartPtr<RoadLayerBase> normal = AddLayer("normal", "normal");
  SmartPtr<RoadLayerBase> base = AddLayer("tmc_no", "normal");
  SmartPtr<RoadLayerBase> erjilu = AddLayer("tmc_erJiLu", "normal", base.Get());
  SmartPtr<maco::TileGroup> roads(source_->GetVisibleGrids());
  roads->Append(MakeSmart<road_test::FakeGrid>(nullptr).Get());
  auto node_of = [](RoadLayerBase* layer) { return dynamic_cast<maco::RoadLayoutNodeBase*>(layer->GetLayoutNode()); };
  vitrel::VisitorParameter param;
  // One frame's layer steps, as the scene's cull runs them.
  auto frame = [&] {
    // Has to run before the loop: it copies the runtime traffic state into the scene state that
    // IsEnabled reads, so a switch takes effect within the same frame.
    scene_->OnPrepareCulling(&param);
    for (RoadLayerBase* layer : {normal.Get(), base.Get(), erjilu.Get()}) {
      // A layer that is off is skipped before Cull and SubmitLayout, so neither of these can be
      // what empties its node.
      if (!layer->IsEnabled()) continue;
      layer->Cull(&param);
      layer->SubmitLayout(&param);
    }
  };
  states()->SetBool(maco::kBoolRuntimeRoad, true);
  states()->SetFloat(maco::kFloatStateStyleZoom, 15.5f);
  frame();
  EXPECT_EQ(roads.Get(), node_of(normal.Get())->GetTileGroup());
  EXPECT_EQ(nullptr, node_of(base.Get())->GetTileGroup());

  states()->SetBool(maco::kBoolRuntimeTmc, true);
  frame();
  EXPECT_EQ(nullptr, node_of(normal.Get())->GetTileGroup()) << "the road layer is off while traffic shows";
  EXPECT_EQ(roads.Get(), node_of(base.Get())->GetTileGroup());
  EXPECT_EQ(roads.Get(), node_of(erjilu.Get())->GetTileGroup());

  // At 17.0 the zoom-limited layer loses its tiles while its reference layer keeps them: the limit
  // belongs to the dependent layer, not to traffic as a whole.
  states()->SetFloat(maco::kFloatStateStyleZoom, 17.0f);
  frame();
  EXPECT_EQ(nullptr, node_of(erjilu.Get())->GetTileGroup()) << "outside zooms 15-16";
  EXPECT_EQ(roads.Get(), node_of(base.Get())->GetTileGroup());

  // Going back checks the other direction: the road node is filled again and the traffic node must
  // not keep the tiles of the previous frame.
  states()->SetBool(maco::kBoolRuntimeTmc, false);
  frame();
  EXPECT_EQ(roads.Get(), node_of(normal.Get())->GetTileGroup());
  EXPECT_EQ(nullptr, node_of(base.Get())->GetTileGroup());
}

// The SPR switch reaches the source within the operation itself, whereas the traffic state gets
// there when OnPrepareCulling runs.
TEST_F(RoadSceneTest, SprAndTrafficReachTheSource) {
  Spr(true);
  EXPECT_TRUE(source_->IsSprMode());
  Spr(false);
  EXPECT_FALSE(source_->IsSprMode());
  vitrel::VisitorParameter param;
  states()->SetBool(maco::kBoolRuntimeTmc, true);
  scene_->OnPrepareCulling(&param);
  EXPECT_TRUE(source_->IsTrafficOn());
}

TEST_F(RoadSceneTest, PluginMakesTheRoadSceneLayersAndNodesOnceInstalled) {
  // The factories must be installed before the plugin is asked for a scene, layer or node.
  maco::InstallRoadSceneFactories();
  SmartPtr<maco::RoadPlugin> plugin = MakeSmart<maco::RoadPlugin>();
  // The framework is set before anything is created; the layer and the node made below are both
  // expected to carry it.
  plugin->SetFramework(framework_.get());
  // The plugin's Create calls return raw pointers that the caller owns, hence Adopt, which takes
  // over the reference without adding another.
  SmartPtr<maco::MapCoreScene> scene = SmartPtr<maco::MapCoreScene>::Adopt(plugin->CreateScene("road"));
  ASSERT_NE(nullptr, dynamic_cast<RoadScene*>(scene.Get()));
  EXPECT_EQ(maco::kRoadSceneId, scene->GetId());
  scene->Initialize(framework_.get());
  SmartPtr<maco::MapCoreLayerBase> layer =
      SmartPtr<maco::MapCoreLayerBase>::Adopt(plugin->CreateLayer("tmc_erJiLu", nullptr, "5", scene.Get()));
  ASSERT_NE(nullptr, layer.Get());
  // The document's id; the type gives the layer code.
  EXPECT_EQ(5, layer->GetId());
  EXPECT_EQ(maco::kRoadLayerTmcErJiLu, static_cast<RoadLayerBase*>(layer.Get())->GetCode());
  EXPECT_EQ(framework_.get(), static_cast<maco::MapCoreLayer*>(layer.Get())->GetFramework());
  // A layer type that the road table does not list gives null, so the caller has to check the
  // result. The same goes for the node type further down.
  EXPECT_EQ(nullptr, plugin->CreateLayer("arrow", nullptr, "6", scene.Get()));
  SmartPtr<vitrel::LayoutNode> node =
      SmartPtr<vitrel::LayoutNode>::Adopt(plugin->CreateLayoutNode("priority_first", "1", layer.Get()));
  auto* road_node = dynamic_cast<maco::RoadPriorityFirstLayoutNode*>(node.Get());
  ASSERT_NE(nullptr, road_node);
  EXPECT_EQ(framework_.get(), road_node->GetFramework());
  EXPECT_EQ(nullptr, plugin->CreateLayoutNode("layout_stencil", "2", layer.Get()));
}

// The layers that start disabled are exactly those whose code lies in the SPR range: 9 of 25,
// which leaves 16 enabled. A new type changes these counts and has to keep to the range.
TEST(RoadLayerTypesTest, TwentyFiveTypesWithTheirCodes) {
  size_t count = 0;
  const maco::RoadLayerType* types = maco::RoadLayerTypes(&count);
  ASSERT_EQ(25u, count);
  int32_t disabled = 0;
  for (size_t i = 0; i < count; ++i) {
    const bool spr = types[i].code >= maco::kRoadLayerSprFirst && types[i].code <= maco::kRoadLayerSprLast;
    EXPECT_EQ(!spr, types[i].enabled) << types[i].name;
    disabled += types[i].enabled ? 0 : 1;
    // Compares addresses: the lookup must return this very table entry, which also fails if two
    // entries share a name.
    EXPECT_EQ(&types[i], maco::FindRoadLayerType(types[i].name));
  }
  EXPECT_EQ(9, disabled);
  EXPECT_EQ(nullptr, maco::FindRoadLayerType("tmc_unknown"));
  EXPECT_EQ(nullptr, maco::CreateRoadLayer("arrow", nullptr, 6));
  EXPECT_EQ(18, maco::FindRoadLayerType("tmc_erJiLu")->code);
  EXPECT_EQ(maco::kRoadModeShengDao, maco::FindRoadLayerType("spr_tmc_shengDao")->mode_word);
}

}  // namespace

namespace {

// Runs the queries through the scene itself, so that their grids come from the source's visible
// list and not from a test callback.
TEST_F(RoadSceneTest, QueriesReadTheVisibleRoadGrids) {
  maco::SceneOperationRegistry registry;
  EXPECT_EQ(scene_->RegisterQueries(&registry), 1);
  const int32_t check = registry.Find("CheckViewport2DExist");
  const int32_t keys_id = registry.Find("Get3DRoadGridKeys");
  ASSERT_NE(check, maco::kNoSceneOperationId);
  vitrel::Value zoom;
  zoom.SetInt32(15);
  vitrel::Value result;
  EXPECT_EQ(registry.RunCall(check, {zoom}, &result), 0);
  EXPECT_EQ(result.AsInt32(), 2);  // no visible grid: 0 of 0

  // The grids are keyed at the data level that belongs to zoom 15, the zoom asked for below. At
  // another level they would not count as ready.
  const int32_t level = maco::GetDataLevel(static_cast<uint32_t>(maco::kRoadDataType), 15);
  auto make_grid = [&](int32_t state, bool three_d, int32_t x) {
    auto grid = MakeSmart<::RoadGrid>(source_.Get());
    grid->SetGuid(maco::MakeGridKeyEx(level, x, 5, static_cast<uint32_t>(maco::kRoadDataType), 0));
    // Touch comes before the first use of the current resource, on which the load state and the 3D
    // mark are then set.
    grid->Touch();
    grid->GetCurrentResource()->SetState(state);
    grid->GetCurrentResource()->Set3DRoad(three_d);
    source_->GetVisibleGrids()->Append(grid.Get());
    return grid;
  };
  auto loading = make_grid(6, false, 1);
  auto flat = make_grid(8, false, 2);
  auto raised = make_grid(9, true, 3);
  EXPECT_EQ(registry.RunCall(check, {zoom}, &result), 0);
  // One of three counts: the first grid is still loading in state 6 and the third is 3D, so only
  // the flat one is ready, and a partial count answers 1.
  EXPECT_EQ(result.AsInt32(), 1);
  std::vector<uint64_t> keys;
  vitrel::Value holder;
  const uint64_t word = reinterpret_cast<uintptr_t>(&keys);
  holder.SetBytes(&word, sizeof word, maco::kValueKindList);
  EXPECT_EQ(registry.RunList(keys_id, &holder), 0);
  // The key list takes the opposite pick: the ready 3D grid, without the flat or the loading one.
  EXPECT_EQ(keys, (std::vector<uint64_t>{raised->GetGuid()}));
  source_->GetVisibleGrids()->Clear();
}

// The road scene's component adds the scene's render-layer node at the
// road slot of the view's table, binds it to the scene and starts it; a
// second road scene finds the slot taken.
TEST_F(RoadSceneTest, TheComponentStartsTheRoadRenderLayerNodeAtTheRoadSlot) {
  // The plugin gives its road scene this id; a scene made by hand has to be given it before the
  // component attaches.
  scene_->SetId(maco::kRoadSceneId);
  SmartPtr<maco::RoadSceneComponent> component = MakeSmart<maco::RoadSceneComponent>();
  component->AttachScene(scene_.Get());
  vitrel::RenderLayerTable* table = framework_->GetRenderLayerTable();
  ASSERT_NE(nullptr, table);
  SmartPtr<vitrel::RenderLayerNode> node = table->GetAt(vitrel::kRenderLayerSlotRoad);
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->IsStarted());
  EXPECT_EQ(scene_.Get(), node->GetScene());
  EXPECT_EQ(node.Get(), scene_->GetRenderLayerNode());

  SmartPtr<RoadScene> second = MakeSmart<RoadScene>();
  SmartPtr<RoadSource> second_source = MakeSmart<RoadSource>();
  second->SetSource(second_source.Get());
  ASSERT_TRUE(second->Initialize(framework_.get()));
  second->SetId(maco::kRoadSceneId);
  SmartPtr<maco::RoadSceneComponent> other = MakeSmart<maco::RoadSceneComponent>();
  other->AttachScene(second.Get());
  // The second scene ends up without a node, and the table still holds the first scene's node.
  // Code that asks a road scene for its node must therefore expect null.
  EXPECT_EQ(nullptr, second->GetRenderLayerNode());
  EXPECT_EQ(node, table->GetAt(vitrel::kRenderLayerSlotRoad));
  // Detached here, before the fixture shuts and drops the scene the node is bound to.
  node->Detach();
}

// The scene reads the road value of the view's user parameters at its start
// and every frame.
TEST_F(RoadSceneTest, TheRoadUserValueComesFromTheUserParametersAtStartAndEveryFrame) {
  // Uses a scene of its own, because the fixture's scene has already started and the parameters
  // must be in place before OnStart reads them.
  vitrel::SmartPtr<CoreUserParameter> core = MakeSmart<CoreUserParameter>(framework_.get());
  core->GetViewTables().SetRoadUserValue(0.25f);
  SmartPtr<RoadScene> scene = MakeSmart<RoadScene>();
  SmartPtr<RoadSource> source = MakeSmart<RoadSource>();
  scene->SetSource(source.Get());
  scene->SetUserParameter(core.Get());
  ASSERT_TRUE(scene->Initialize(framework_.get()));
  source->Initialize(scene.Get());
  scene->OnStart();
  EXPECT_FLOAT_EQ(0.25f, scene->GetState()->user_value36);
  core->GetViewTables().SetRoadUserValue(0.75f);
  // The traversal parameter may be null in this call.
  scene->OnPrepareCulling(nullptr);
  EXPECT_FLOAT_EQ(0.75f, scene->GetState()->user_value40);
  // The two fields part here: user_value36 keeps the 0.25 read at the start, while user_value40
  // follows the current value, now 0.75.
  EXPECT_FLOAT_EQ(0.25f, scene->GetState()->user_value36);
  // The fixture's destructor shuts only its own scene, so this one is shut by hand.
  scene->OnShut();
}

// A style change marks the road tiles for a style refresh; the frame check
// clears the mark of a ready tile once it laid it out, and keeps a loading
// tile's.
TEST_F(RoadSceneTest, AStyleChangeMarksTheTilesUntilTheFrameCheckLaysTheReadyOnesOut) {
  auto make_grid = [&](int32_t state, int32_t x) {
    auto grid = MakeSmart<::RoadGrid>(source_.Get());
    grid->SetGuid(maco::MakeGridKeyEx(12, x, 5, static_cast<uint32_t>(maco::kRoadDataType), 0));
    grid->Touch();
    grid->GetCurrentResource()->SetState(state);
    source_->GetVisibleGrids()->Append(grid.Get());
    return grid;
  };
  auto ready = make_grid(vitrel::kTileComplete, 1);
  auto loading = make_grid(6, 2);
  EXPECT_FALSE(ready->GetStyleRefresh());
  Op(maco::kRoadOpStyleChanged, 0);
  EXPECT_TRUE(ready->GetStyleRefresh());
  // The mark is set whatever the load state, so a tile still loading at the time of the style
  // change is not forgotten.
  EXPECT_TRUE(loading->GetStyleRefresh());
  scene_->CheckGrids();
  EXPECT_FALSE(ready->GetStyleRefresh());
  // The mark has to outlast the check, or this tile would never be laid out again for the new
  // style once it is ready.
  EXPECT_TRUE(loading->GetStyleRefresh());
  source_->GetVisibleGrids()->Clear();
}

}  // namespace
