/*
 * Checks how the standard plugin's factories, scene, source, layers and component work together
 * without loading real tiles. Commands enter through the scene's UpdateState() and show up in the
 * scene's state, in the layers' flags and queues, and in the data type and flag word of the
 * source. Layers also depend on the framework's state machine, which the tests write directly. The
 * last test follows a data version from the service through the loader's cache and the source
 * attributes to a grid that reloads its tile. Most scene tests use one fixture; the others build
 * their own objects.
 */
#include "map_base/areas/standard/standard_plugin.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>

#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/standard_hooks.h"
#include "map_base/areas/standard/standard_layers.h"
#include "map_base/areas/standard/standard_scene.h"
#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/areas/standard/standard_source.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/cull/tests/screen_test_support.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "qtk/host_hooks.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/render_layer.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/scene/renderer.h"

namespace {

using maco::MapCoreLayer;
using maco::StandardLayer;
using maco::StandardPlugin;
using maco::StandardScene;
using maco::StandardSource;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

class StandardSceneTest : public ::testing::Test {
 protected:
  // The order matters to what follows: the framework and its state entries come first, the source
  // is made for an existing scene, and the scene is started once it has its source.
  StandardSceneTest() {
    framework_.Init();
    framework_.GetStateMachine()->SetupEntries();
    plugin_ = MakeSmart<StandardPlugin>();
    plugin_->SetFramework(&framework_);
    scene_ = SmartPtr<StandardScene>::Adopt(static_cast<StandardScene*>(plugin_->CreateScene("standard")));
    scene_->Initialize(&framework_);
    source_ = SmartPtr<StandardSource>::Adopt(
        static_cast<StandardSource*>(plugin_->CreateSource("standard", scene_.Get(), nullptr, nullptr)));
    source_->Initialize(scene_.Get());
    scene_->SetSource(source_.Get());
    scene_->OnStart();
  }
  // Shuts the scene down while the members are still alive, since they are destroyed after this
  // body has run.
  ~StandardSceneTest() override { scene_->OnShut(); }

  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }

  // Wires a layer as the tests need it: source first, then the scene's list, then OnConfigured().
  // The id is text here and a number inside, so "3" becomes layer 3.
  SmartPtr<MapCoreLayer> AddLayer(const char* type, const char* id) {
    auto* made = plugin_->CreateLayer(type, nullptr, id, scene_.Get());
    SmartPtr<MapCoreLayer> layer = SmartPtr<MapCoreLayer>::Adopt(static_cast<MapCoreLayer*>(made));
    EXPECT_NE(nullptr, layer.Get()) << type;
    layer->SetSource(source_.Get());
    scene_->AddLayer(layer.Get());
    layer->OnConfigured(scene_.Get());
    return layer;
  }

  // The qualified call skips virtual dispatch and reads the node's own flag. The layer's
  // IsEnabled() also weighs the state machine, which would hide what the spr switch did to the
  // flag.
  bool FlagOf(const SmartPtr<MapCoreLayer>& layer) { return layer->vitrel::SceneNode::IsEnabled(); }

  // The operation takes its value through a pointer, here to the parameter itself, which lives
  // just as long as the call.
  void Spr(bool on) { scene_->UpdateState(maco::kStandardOpSprSwitch, &on); }

  // Declared first and so destroyed last, after the source, the scene and the plugin that were set
  // up with it.
  vitrel::Framework framework_;
  SmartPtr<StandardPlugin> plugin_;
  SmartPtr<StandardScene> scene_;
  SmartPtr<StandardSource> source_;
};

// Without the tile expansion's factory the standard source has no parser at
// all (no second tile reader): its tiles are not parsed, and the missing
// factory is logged once, not per tile.
class CountingLogger : public qtk::IHostLogger {
 public:
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    // A longer message is cut to 511 characters and a terminator, so the text searched for has to
    // lie within that part.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (strstr(line, "no standard tile parser installed") != nullptr) ++missing;
  }
  int missing = 0;
};

TEST(StandardParserHookTest, NoInstalledFactoryGivesNoParserAndLogsAtMostOnce) {
  maco::SetStandardParserFactory(nullptr);
  CountingLogger logger;
  qtk::HostHooks hooks;
  hooks.SetLogger(&logger);
  qtk::HostHooks* previous = qtk::HostHooks::Installed();
  qtk::HostHooks::Install(&hooks);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(maco::MakeStandardParser()) << i;
  // `hooks` and `logger` are locals, so the earlier hooks go back in before either is destroyed.
  qtk::HostHooks::Install(previous);
  // Zero passes as well: the single notice may already have been logged earlier in the same
  // process.
  EXPECT_LE(logger.missing, 1);
  auto source = vitrel::MakeSmart<maco::StandardSource>();
  EXPECT_FALSE(source->CreateParser(maco::kStandardDataType));
}

TEST_F(StandardSceneTest, SprSwitchTurnsTheSprAreasOnAndThePlainLayersOff) {
  std::map<std::string, SmartPtr<MapCoreLayer>> layers;
  layers["background"] = AddLayer("background", "1");
  layers["polygon"] = AddLayer("polygon", "2");
  layers["stencil"] = AddLayer("stencil", "3");
  layers["spr"] = AddLayer("sprstandardLayer", "7");
  layers["otherline"] = AddLayer("otherLineLayer", "9");
  // The spr flag starts off, as the spr layers do.
  EXPECT_FALSE(scene_->GetState()->spr);
  EXPECT_FALSE(FlagOf(layers["spr"]));
  EXPECT_EQ(1, source_->CullDataType());
  EXPECT_EQ(1, source_->TaskType());

  // The switch swaps two sets of layers and, with them, what the source asks for: data type 1
  // becomes 41 and task type 1 becomes 2. The stencil and other-line layers belong to neither set
  // and stay on.
  Spr(true);
  EXPECT_TRUE(FlagOf(layers["spr"]));
  EXPECT_FALSE(FlagOf(layers["background"]));
  EXPECT_FALSE(FlagOf(layers["polygon"]));
  EXPECT_TRUE(FlagOf(layers["stencil"]));
  EXPECT_TRUE(FlagOf(layers["otherline"]));
  EXPECT_EQ(41, source_->CullDataType());
  EXPECT_EQ(2, source_->TaskType());
  SmartPtr<zrc::AsyncTask> task = SmartPtr<zrc::AsyncTask>::Adopt(source_->CreateExpandTask(41));
  EXPECT_EQ(maco::kStandardExpandCategory, task->GetCategory());
  EXPECT_EQ(2, task->GetType());

  // A repeat with the same value changes nothing.
  layers["polygon"]->SetEnabled(true);
  Spr(true);
  EXPECT_TRUE(FlagOf(layers["polygon"]));

  Spr(false);
  EXPECT_FALSE(FlagOf(layers["spr"]));
  EXPECT_TRUE(FlagOf(layers["background"]));
  EXPECT_TRUE(FlagOf(layers["stencil"]));
  EXPECT_EQ(1, source_->CullDataType());
}

TEST_F(StandardSceneTest, AttachedLayersSetTheSourceFlagWord) {
  EXPECT_EQ(0u, source_->GetFlagWord());
  AddLayer("background", "1");
  EXPECT_EQ(0u, source_->GetFlagWord());
  AddLayer("otherLineLayer", "9");
  // The word gathers one bit for each kind of layer that needs it: the background adds none, and
  // the polygon layer's bit joins this one without clearing it.
  EXPECT_EQ(maco::kStandardSourceOtherLines, source_->GetFlagWord());
  AddLayer("polygon", "2");
  EXPECT_EQ(maco::kStandardSourceAreas | maco::kStandardSourceOtherLines, source_->GetFlagWord());
  SmartPtr<MapCoreLayer> stencil = AddLayer("stencil", "3");
  EXPECT_TRUE(static_cast<maco::StandardStencilLayer*>(stencil.Get())->UsesStencil());
}

TEST_F(StandardSceneTest, LayerEnabledRules) {
  SmartPtr<MapCoreLayer> polygon = AddLayer("polygon", "2");
  SmartPtr<MapCoreLayer> stencil = AddLayer("stencil", "3");
  SmartPtr<MapCoreLayer> otherline = AddLayer("otherLineLayer", "9");
  struct Case {
    bool areas_on;
    int32_t layer_mode;
    bool areas_hidden;
    bool expected;
  };
  // The areas must be on in any case. The hidden flag then counts in layer mode 0 but not in mode
  // 1, so the third row is off and the fourth, equally hidden, is on.
  const Case cases[] = {
      {false, 1, false, false},
      {true, 0, false, true},
      {true, 0, true, false},
      {true, 1, true, true},
  };
  for (const Case& c : cases) {
    states()->SetBool(maco::kStandardBoolAreasOn, c.areas_on);
    states()->SetInt(maco::kStandardIntLayerMode, c.layer_mode);
    states()->SetBool(maco::kStandardBoolAreasHidden, c.areas_hidden);
    EXPECT_EQ(c.expected, polygon->IsEnabled()) << c.areas_on << c.layer_mode << c.areas_hidden;
    EXPECT_EQ(c.expected, stencil->IsEnabled()) << c.areas_on << c.layer_mode << c.areas_hidden;
  }
  // The last row left the states in favour of the layer, so it is its own flag that turns it off
  // here. The other-line layer ignores the area states and waits for its own.
  polygon->SetEnabled(false);
  EXPECT_FALSE(polygon->IsEnabled());
  EXPECT_FALSE(otherline->IsEnabled());
  states()->SetBool(maco::kStandardBoolOtherLinesOn, true);
  EXPECT_TRUE(otherline->IsEnabled());
}

TEST_F(StandardSceneTest, CacheCountRefreshAndStyleOperations) {
  // The operation reads its argument through an untyped pointer, so the variable's type must
  // match: int32_t here, bool for the switches, and null where no value is needed.
  int32_t capacity = 40;
  scene_->UpdateState(maco::kStandardOpSetCacheCount, &capacity);
  EXPECT_EQ(40u, source_->GetGridTable(1)->GetCapacity());

  scene_->GetState()->ClearFrameFlags();
  scene_->UpdateState(maco::kStandardOpRefresh, nullptr);
  EXPECT_TRUE(scene_->GetState()->IsDirty());

  scene_->GetState()->ClearFrameFlags();
  scene_->UpdateState(maco::kStandardOpStyleChanged, nullptr);
  EXPECT_TRUE(scene_->GetState()->IsStyleChanged());
  EXPECT_TRUE(scene_->GetState()->IsDirty());
  EXPECT_GT(scene_->GetState()->GetStyleChangeTime(), 0);

  vitrel::VisitorParameter param;
  // Housekeeping ends the frame's marks: both flags set by the style change are cleared, so a
  // change is seen for one round.
  scene_->OnHousekeeping(&param);
  EXPECT_FALSE(scene_->GetState()->IsStyleChanged());
  EXPECT_FALSE(scene_->GetState()->IsDirty());
  // No grids: every grid counts as loaded.
  EXPECT_TRUE(states()->GetBool(maco::kStandardBoolAllGridsLoaded));
}

TEST_F(StandardSceneTest, EnableOperationStoresTheFlagOnce) {
  bool off = false;
  // The scene starts out enabled, so switching off comes first; sending true at once would change
  // nothing and prove nothing.
  scene_->UpdateState(maco::kStandardOpEnable, &off);
  EXPECT_FALSE(scene_->GetState()->IsEnabled());
  bool on = true;
  scene_->UpdateState(maco::kStandardOpEnable, &on);
  EXPECT_TRUE(scene_->GetState()->IsEnabled());
}

TEST_F(StandardSceneTest, CameraTiltMarksTheStateDirty) {
  vitrel::VisitorParameter param;
  scene_->GetState()->ClearFrameFlags();
  // The state alone does nothing until OnPrepareCulling() reads it and copies it into the scene's
  // state.
  states()->SetBool(maco::kStandardBoolCameraTilted, true);
  scene_->OnPrepareCulling(&param);
  EXPECT_TRUE(scene_->GetState()->param133);
  EXPECT_TRUE(scene_->GetState()->IsDirty());
}

TEST_F(StandardSceneTest, SceneInterfaceAnswersForAnEmptyTileGroup) {
  SmartPtr<vitrel::ComponentHost> component =
      SmartPtr<vitrel::ComponentHost>::Adopt(plugin_->CreateComponent("com", nullptr));
  auto* host = static_cast<maco::StandardSceneComponent*>(component.Get());
  host->AttachScene(scene_.Get());
  SmartPtr<maco::StandardSceneInterface> found =
      vitrel::QueryComponentAs<maco::StandardSceneInterface>(host, maco::StandardSceneInterface::kKey);
  auto* interface = static_cast<maco::StandardSceneInterface*>(found.Get());
  ASSERT_NE(nullptr, interface);
  // With no grids the answer is false, unlike the all-grids-loaded state that housekeeping sets,
  // which is true for an empty scene.
  EXPECT_FALSE(interface->AreAllGridsReady());
  EXPECT_EQ(0, interface->GetGridCount());
  interface->SetCacheCapacity(12);
  // Both start at -1 so that the zeros below can only come from the call.
  int32_t count = -1;
  int32_t other = -1;
  interface->GetCacheCount(&count, &other);
  EXPECT_EQ(0, count);
  EXPECT_EQ(0, other);
  EXPECT_EQ(12u, source_->GetGridTable(1)->GetCapacity());
}

TEST(StandardComponentTest, AttachesOnlyToStandardScenes) {
  SmartPtr<maco::StandardSceneComponent> component = MakeSmart<maco::StandardSceneComponent>();
  SmartPtr<maco::MapCoreScene> other = MakeSmart<maco::MapCoreScene>();
  // A scene of the base type and a null pointer are both ignored, and no component is added.
  component->AttachScene(other.Get());
  component->AttachScene(nullptr);
  EXPECT_EQ(0u, component->GetComponentCount());
}

TEST(StandardPluginTest, PolygonStyleColour) {
  SmartPtr<StandardPlugin> plugin = MakeSmart<StandardPlugin>();
  struct Case {
    maco::MapConfigStylePairs pairs;
    uint32_t color;
  };
  // The colour is read as hexadecimal with or without "0x". A missing or unreadable value gives
  // opaque white, and so does "1FFFFFFFF": its nine digits need 33 bits and do not fit the 32-bit
  // colour.
  const Case cases[] = {
      {{}, 0xFFFFFFFFu},
      {{{"color", "FF0000FF"}}, 0xFF0000FFu},
      {{{"color", "0xFF00FF00"}, {"width", "3"}}, 0xFF00FF00u},
      {{{"color", "nothex"}}, 0xFFFFFFFFu},
      {{{"color", "1FFFFFFFF"}}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SmartPtr<vitrel::RefCounted> made = SmartPtr<vitrel::RefCounted>::Adopt(plugin->CreateStyle("Polygon", c.pairs));
    // Points into the object that `made` owns, so it is good for this pass of the loop only.
    auto* style = dynamic_cast<maco::StandardPolygonStyle*>(made.Get());
    ASSERT_NE(nullptr, style);
    EXPECT_EQ(c.color, style->color);
    // Stays at 10 even in the row that passes a width of "3", so that pair has no effect on this
    // field.
    EXPECT_EQ(10.0f, style->width_a);
    EXPECT_EQ(-1, style->index);
  }
  EXPECT_EQ(nullptr, plugin->CreateStyle("Line", {}));
}

TEST(StandardPluginTest, FactoriesAnswerOnlyTheirNames) {
  vitrel::Framework framework;
  SmartPtr<StandardPlugin> plugin = MakeSmart<StandardPlugin>();
  plugin->SetFramework(&framework);
  EXPECT_EQ(nullptr, plugin->CreateLayer("poi", nullptr, "1", nullptr));
  EXPECT_EQ(nullptr, plugin->CreateLayer(nullptr, nullptr, "1", nullptr));
  EXPECT_EQ(nullptr, plugin->CreateLoader("road", "2", nullptr));
  SmartPtr<maco::TileLoader> loader = SmartPtr<maco::TileLoader>::Adopt(plugin->CreateLoader("standard", "2", nullptr));
  ASSERT_NE(nullptr, loader.Get());
  EXPECT_NE(nullptr, loader->GetLocalProvider());
  // The loader needs a cache for both data types the source can ask for, 1 normally and 41 with
  // the spr switch on.
  EXPECT_NE(nullptr, loader->GetDataCache(1));
  EXPECT_NE(nullptr, loader->GetDataCache(41));
  int32_t first = -1;
  int32_t second = -1;
  SmartPtr<vitrel::ComponentHost> a = SmartPtr<vitrel::ComponentHost>::Adopt(plugin->CreateComponent("com", &first));
  SmartPtr<vitrel::ComponentHost> b = SmartPtr<vitrel::ComponentHost>::Adopt(plugin->CreateComponent("com", &second));
  // The number written back is the same for both components, and being at least 0 it cannot be the
  // -1 they started from.
  EXPECT_EQ(first, second);
  EXPECT_GE(first, 0);
  SmartPtr<MapCoreLayer> background = SmartPtr<MapCoreLayer>::Adopt(
      static_cast<MapCoreLayer*>(plugin->CreateLayer("background", nullptr, "1", nullptr)));
  EXPECT_EQ(1, background->GetId());
  EXPECT_EQ(maco::kStandardLayerBackground, maco::StandardLayerTypeCode(background.Get()));
}

// Lays out one renderer for its layer.
class OneRendererNode : public maco::MapCoreLayoutNode {
 public:
  // Hands over its renderer whatever the layer's state, so a renderer missing from the frame was
  // held back by the layer's queue and not by the node.
  void LayoutGrids(vitrel::LayoutParameter* lp) override { lp->AddRenderer(renderer.Get()); }
  SmartPtr<vitrel::Renderer> renderer = MakeSmart<vitrel::Renderer>();
};

// The component adds the standard scene's render-layer node at index 4 and
// starts it; the standard layers' items reach the frame through their own
// queues and that node, and a layer switched off in the configuration
// ("sprstandardLayer") draws nothing.
TEST_F(StandardSceneTest, TheStandardLayersDrawThroughTheirQueuesAndTheRenderLayerNodeAtIndexFour) {
  SmartPtr<vitrel::ComponentHost> component =
      SmartPtr<vitrel::ComponentHost>::Adopt(plugin_->CreateComponent("com", nullptr));
  component->AttachScene(scene_.Get());
  vitrel::RenderLayerTable* table = framework_.GetRenderLayerTable();
  SmartPtr<vitrel::RenderLayerNode> node = table->GetAt(maco::kStandardRenderLayerIndex);
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->IsStarted());
  EXPECT_EQ(scene_.Get(), node->GetScene());
  EXPECT_EQ(node.Get(), scene_->GetRenderLayerNode());

  // A second standard scene finds the slot taken: its node is not started.
  SmartPtr<StandardScene> second =
      SmartPtr<StandardScene>::Adopt(static_cast<StandardScene*>(plugin_->CreateScene("standard")));
  second->Initialize(&framework_);
  SmartPtr<vitrel::ComponentHost> other =
      SmartPtr<vitrel::ComponentHost>::Adopt(plugin_->CreateComponent("com", nullptr));
  other->AttachScene(second.Get());
  // The slot at the index keeps its first node, and the second scene is left without one.
  EXPECT_EQ(nullptr, second->GetRenderLayerNode());
  EXPECT_EQ(node, table->GetAt(maco::kStandardRenderLayerIndex));

  SmartPtr<MapCoreLayer> background = AddLayer("background", "1");
  SmartPtr<MapCoreLayer> spr = AddLayer("sprstandardLayer", "7");
  vitrel::RefQueue<vitrel::Renderer> frame;
  vitrel::LayoutParameter lp(&framework_);
  // Both of the frame's queues are the same object, so a renderer is counted whichever of them it
  // is sent to.
  lp.SetQueues(&frame, &frame);
  SmartPtr<maco::TileGroup> group = MakeSmart<maco::TileGroup>();
  group->Append(MakeSmart<maco::GridBase>(source_.Get()).Get());
  for (const SmartPtr<MapCoreLayer>& layer : {background, spr}) {
    SmartPtr<OneRendererNode> layout = MakeSmart<OneRendererNode>();
    // The layer has to keep the node alive: `layout` ends with the loop pass, yet the node is read
    // back through GetLayoutNode() below.
    layer->SetLayoutNode(layout.Get());
    maco::LayerLayoutInput input;
    input.group = group;
    input.render_queue = layer->GetRenderQueue();
    layout->SetLayerInput(input);
    layout->Layout(&lp);
  }
  // Two renderers were laid out and one arrived, the background's; the spr layer starts switched
  // off and its item stays out.
  ASSERT_EQ(1u, frame.Size());
  EXPECT_EQ(static_cast<OneRendererNode*>(background->GetLayoutNode())->renderer.Get(), frame.GetAt(0));
  EXPECT_EQ(1u, node->GetSubmittedCount());
  EXPECT_FALSE(spr->IsEnabled());
}

// Operations 1 (a change of the enabled flag) and 15 release the render
// queues of the scene's layer 3.
TEST_F(StandardSceneTest, EnableAndStyleChangeReleaseTheQueuesOfLayerThree) {
  SmartPtr<MapCoreLayer> stencil = AddLayer("stencil", "3");
  maco::LayerRenderQueue* queue = stencil->GetRenderQueue();
  ASSERT_NE(nullptr, queue);
  EXPECT_TRUE(queue->UsesStencil());
  SmartPtr<vitrel::Renderer> renderer = MakeSmart<vitrel::Renderer>();
  queue->GetQueueSet()->Push(renderer.Get());
  // Equal to the current flag, so the operation does nothing and the pushed renderer stays in the
  // queue.
  bool same = true;
  scene_->UpdateState(maco::kStandardOpEnable, &same);
  EXPECT_EQ(1u, queue->Count());
  bool off = false;
  scene_->UpdateState(maco::kStandardOpEnable, &off);
  EXPECT_EQ(0u, queue->Count());
  // Back at the value of a single owner: the queue has let go of its reference and the test's own
  // pointer is the one left.
  EXPECT_EQ(vitrel::kRefCountBias, renderer->GetRefCount());
  // The queue was emptied by the step before, so it is filled again to give the style change
  // something to release.
  queue->GetQueueSet()->Push(renderer.Get());
  scene_->UpdateState(maco::kStandardOpStyleChanged, nullptr);
  EXPECT_EQ(0u, queue->Count());
}

// A batch version the data service reports for data type 1 reaches the
// source attributes once; a grid of older data then loads its tile again
// into a pending resource, which replaces the current one when complete.
TEST(StandardVersionTest, ABatchVersionNoticeRefreshesTheAttributesOnceAndOldTilesLoadAgain) {
  // Declared first, so the framework it provides outlives the plugin, scene, source and loader
  // made below.
  loadtest::LoadView view;
  vitrel::Framework* fw = view.Framework();
  SmartPtr<StandardPlugin> plugin = MakeSmart<StandardPlugin>();
  plugin->SetFramework(fw);
  SmartPtr<StandardScene> scene =
      SmartPtr<StandardScene>::Adopt(static_cast<StandardScene*>(plugin->CreateScene("standard")));
  scene->Initialize(fw);
  SmartPtr<StandardSource> source = SmartPtr<StandardSource>::Adopt(
      static_cast<StandardSource*>(plugin->CreateSource("standard", scene.Get(), nullptr, nullptr)));
  source->Initialize(scene.Get());
  scene->SetSource(source.Get());
  SmartPtr<maco::TileSourceAttr> attributes = MakeSmart<maco::TileSourceAttr>();
  source->SetAttribute(attributes.Get());
  SmartPtr<maco::TileLoader> loader =
      SmartPtr<maco::TileLoader>::Adopt(plugin->CreateLoader("standard", "2", source.Get()));
  ASSERT_TRUE(loader);
  source->SetLoader(loader.Get());
  view.map.versions[maco::kStandardDataType] = 12;

  vitrel::VisitorParameter param(fw);
  // The service already has version 12, but without a notice the source does not look, and the
  // attribute stays 0.
  source->Update(&param);
  EXPECT_EQ(0u, attributes->GetDataVersion(maco::kStandardDataType));
  maco::HttpDataObserver* cache = loader->GetDataCache(maco::kStandardDataType);
  ASSERT_NE(nullptr, cache);
  // The notice carries the service's own type code, not the map's data type, so it is converted,
  // and narrowed to a signed byte, before it is sent.
  const int32_t sd_type = static_cast<int8_t>(DataAccessMgr::ToSDDataType(maco::kStandardDataType));
  // The notice just raises a flag. The source takes it on its next update and reads the version
  // from the service, which is why 12 arrives and not the 1 given here.
  cache->NotifyBatchVersionUpdate({{sd_type, 1}}, 0);
  source->Update(&param);
  EXPECT_EQ(12u, attributes->GetDataVersion(maco::kStandardDataType));
  // A later version without a notice changes nothing: the flag was taken.
  view.map.versions[maco::kStandardDataType] = 13;
  source->Update(&param);
  EXPECT_EQ(12u, attributes->GetDataVersion(maco::kStandardDataType));

  // A complete tile of version 11, while grids may refresh expired data.
  view.States()->SetBool(maco::kBoolStateRefreshExpiredData, true);
  SmartPtr<::StandardGrid> grid = MakeSmart<::StandardGrid>(source.Get());
  grid->SetGuid(maco::MakeGridKeyEx(12, 5, 5, maco::kStandardDataType, 12));
  grid->Touch();
  CZvCommonGridResource* old = grid->GetCurrentResource();
  ASSERT_NE(nullptr, old);
  old->SetState(vitrel::kTileComplete);
  // One behind the 12 in the source attributes, which is what makes the data count as expired.
  grid->SetDataVersion(11);
  EXPECT_TRUE(grid->IsDataExpired());
  // The old tile stays current while the new one loads beside it. The pending resource has already
  // been handed to the loader when this call returns.
  grid->Update(&param);
  CZvCommonGridResource* pending = grid->GetPendingResource();
  ASSERT_NE(nullptr, pending);
  EXPECT_EQ(vitrel::kTileQueuedLocal, pending->GetState());
  EXPECT_EQ(old, grid->GetCurrentResource());
  // The new tile complete: it replaces the old one.
  pending->SetState(vitrel::kTileComplete);
  grid->Update(&param);
  EXPECT_EQ(pending, grid->GetCurrentResource());
  EXPECT_EQ(nullptr, grid->GetPendingResource());
  // Called while the view, the source and the grid still exist; the locals are destroyed after it.
  loader->ReleaseProviders();
}

}  // namespace
