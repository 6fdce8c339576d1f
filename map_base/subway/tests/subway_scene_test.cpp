// The subway plugin, scene and source: what the plugin makes by type name,
// the scene operations on the key group and the tile group, and the
// component's interface.
#include "map_base/subway/subway_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/common/common_constants.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/index/indexed_parser.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/plugins/tile_stencil_node.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_grid.h"
#include "map_base/subway/subway_layers.h"
#include "map_base/subway/subway_layout_nodes.h"
#include "map_base/subway/subway_parser.h"
#include "map_base/subway/subway_plugin.h"
#include "map_base/subway/subway_source.h"
#include "qtk/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"

namespace {

using maco::SubwayScene;
using maco::SubwaySource;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// SetupEntries works on the framework's state machine, so it comes after Init. The framework isn't
// started here; a test that needs frames has to drive them itself.
std::unique_ptr<vitrel::Framework> MakeSubwaySceneFramework() {
  auto framework = std::make_unique<vitrel::Framework>();
  framework->Init();
  framework->GetStateMachine()->SetupEntries();
  return framework;
}

// A grid of a full key (data type and style level included).
class SubwaySceneFakeGrid : public maco::GridBase {
 public:
  // The grid has no source behind it. Its guid is its whole identity, and the key group's Find is
  // asked for that same value.
  explicit SubwaySceneFakeGrid(uint64_t key) : maco::GridBase(nullptr) { SetGuid(key); }
};

// x is ORed in unshifted, so it must stay below the style level's bits or it would change the
// level. Keys built with (38, 14, 9) and (38, 16, 9) differ in the style level alone.
uint64_t SubwaySceneKey(uint64_t data_type, uint64_t style_level, uint64_t x) {
  return (data_type << qtk::kGridKeyDataTypeShift) | (style_level << qtk::kGridKeyStyleLevelShift) | x;
}

class SubwaySceneTest : public ::testing::Test {
 protected:
  // The order matters: the scene gets its clock and source before Initialize, the source is then
  // initialized with a scene that is already set up, and OnStart comes last.
  SubwaySceneTest() : framework_(MakeSubwaySceneFramework()) {
    scene_ = MakeSmart<SubwayScene>();
    // The clock reads the member at each call, so a test moves time by assigning now_. The lambda
    // holds the fixture's address and mustn't be called after the fixture is gone.
    scene_->SetClock([this] { return now_; });
    source_ = MakeSmart<SubwaySource>();
    scene_->SetSource(source_.Get());
    EXPECT_TRUE(scene_->Initialize(framework_.get()));
    source_->Initialize(scene_.Get());
    scene_->OnStart();
  }
  // The scene is shut here, in the destructor's body, while the framework and the source are still
  // alive.
  ~SubwaySceneTest() override { scene_->OnShut(); }

  // Grids in the key group and, as culled, in the tile group.
  void AddGrid(uint64_t key) {
    // One grid object goes into both groups, so an operation that empties one of them still leaves
    // the grid to be counted in the other.
    auto grid = MakeSmart<SubwaySceneFakeGrid>(key);
    scene_->KeyGroup()->Add(grid.Get());
    source_->GetVisibleGrids()->Append(grid.Get());
  }
  // UpdateState takes an untyped pointer, and the operation decides what it points to: an int32_t
  // here, one byte for enable, a 64-bit key for a data update. A wrong width would be read without
  // any compiler error.
  void Op(int32_t op, int32_t value) { scene_->UpdateState(op, &value); }
  void Enable(bool on) {
    uint8_t value = on ? 1 : 0;
    scene_->UpdateState(maco::kSubwayOpEnable, &value);
  }
  size_t KeyCount() const { return scene_->KeyGroup()->Count(); }
  size_t TileCount() const { return source_->GetVisibleGrids()->Count(); }

  // Members are destroyed in reverse order, so the framework, declared first, outlives the scene
  // and the source. The clock's now_ outlives the scene for the same reason.
  std::unique_ptr<vitrel::Framework> framework_;
  int64_t now_ = 5000;
  SmartPtr<SubwayScene> scene_;
  SmartPtr<SubwaySource> source_;
};

TEST_F(SubwaySceneTest, RemoveStyleLevelsTakesTheInclusiveRangeOfTheValue) {
  // The level also serves as x, which keeps the five keys distinct and lets Find name each
  // survivor.
  for (uint64_t level : {2, 3, 4, 5, 6}) AddGrid(SubwaySceneKey(38, level, level));
  // The value packs two 16-bit halves, first level high and last level low: 0x00030005 removes 3,
  // 4 and 5, ends included. Levels 2 and 6 stay, one on each side of the range.
  Op(maco::kSubwayOpRemoveStyleLevels, 0x00030005);
  EXPECT_EQ(2u, KeyCount());
  EXPECT_NE(nullptr, scene_->KeyGroup()->Find(SubwaySceneKey(38, 2, 2)).Get());
  EXPECT_NE(nullptr, scene_->KeyGroup()->Find(SubwaySceneKey(38, 6, 6)).Get());
}

TEST_F(SubwaySceneTest, EnableFalseClearsTheTileGroupButKeepsTheKeyGroup) {
  AddGrid(SubwaySceneKey(38, 14, 1));
  AddGrid(SubwaySceneKey(38, 14, 2));
  // Enabling must leave both groups as they are, so the empty tile group further down can only
  // come from switching off.
  Enable(true);
  EXPECT_TRUE(scene_->GetState()->IsEnabled());
  EXPECT_EQ(2u, TileCount());
  EXPECT_EQ(2u, KeyCount());
  Enable(false);
  EXPECT_FALSE(scene_->GetState()->IsEnabled());
  EXPECT_EQ(0u, TileCount());
  EXPECT_EQ(2u, KeyCount());
}

// Which operation empties which group.
TEST_F(SubwaySceneTest, ClearingOperationsEmptyTheirGroups) {
  struct Case {
    int32_t op;
    bool tiles_cleared;
    bool keys_cleared;
  };
  const Case cases[] = {
      {maco::kSubwayOpClearGpuCache, false, true},    {maco::kSubwayOpClearGpuCacheByStatus, false, true},
      {maco::kSubwayOpResetVisibleGrid, true, false}, {maco::kSubwayOpResetAll, true, true},
      {maco::kSubwayOpMarkDirty, false, false},       {99, false, false},
  };
  for (const Case& c : cases) {
    // A case may leave its grid in either group. Without this reset the next case would start with
    // leftovers and the expected counts of 0 or 1 would fail.
    scene_->KeyGroup()->Clear();
    source_->GetVisibleGrids()->Clear();
    AddGrid(SubwaySceneKey(38, 14, 7));
    // These operations are called without a value, and 99 stands for a number that must change
    // neither group.
    scene_->UpdateState(c.op, nullptr);
    EXPECT_EQ(c.tiles_cleared ? 0u : 1u, TileCount()) << "op " << c.op;
    EXPECT_EQ(c.keys_cleared ? 0u : 1u, KeyCount()) << "op " << c.op;
  }
}

TEST_F(SubwaySceneTest, DataUpdateRemovesOnlySubwayKeysOfTheSameTile) {
  // Subway grids whose tiles are under way (state 4).
  const uint64_t subway = SubwaySceneKey(38, 14, 9);
  for (uint64_t key : {subway, SubwaySceneKey(38, 14, 10)}) {
    // Real subway grids are needed here, because the test sets the state of each grid's current
    // resource.
    auto grid = MakeSmart<maco::SubwayGrid>(source_.Get());
    grid->SetGuid(key);
    grid->Touch();
    grid->GetCurrentResource()->SetState(vitrel::kTileRequested);
    scene_->KeyGroup()->Add(grid.Get());
  }
  // Same style level and x as the first grid but data type 5, so nothing may be removed.
  uint64_t traffic_key = SubwaySceneKey(5, 14, 9);
  scene_->UpdateState(maco::kSubwayOpDataUpdate, &traffic_key);
  EXPECT_EQ(2u, KeyCount());
  // The style level differs from both grids (16 against 14), yet the grid with x 9 goes and the
  // one with x 10 stays: the match ignores the style level.
  uint64_t other_level = SubwaySceneKey(38, 16, 9);
  scene_->UpdateState(maco::kSubwayOpDataUpdate, &other_level);
  EXPECT_EQ(1u, KeyCount());
  EXPECT_EQ(nullptr, scene_->KeyGroup()->Find(subway).Get());
}

TEST_F(SubwaySceneTest, StyleChangeMarksPendingAndDirtyUntilHousekeeping) {
  // Time is set before the operation so that the pending time can be traced to the scene's clock;
  // the fixture's starting value is 5000.
  now_ = 123456;
  scene_->UpdateState(maco::kSubwayOpStyleChanged, nullptr);
  EXPECT_TRUE(scene_->GetState()->IsPending());
  EXPECT_EQ(123456, scene_->GetState()->GetPendingTime());
  EXPECT_TRUE(scene_->GetState()->IsDirty());
  vitrel::VisitorParameter param;
  scene_->OnHousekeeping(&param);
  EXPECT_FALSE(scene_->GetState()->IsPending());
  EXPECT_FALSE(scene_->GetState()->IsDirty());
}

TEST_F(SubwaySceneTest, CacheCountFactorSetsTheKeyGroupCapacity) {
  Op(maco::kSubwayOpSetCacheCountFactor, 48);
  EXPECT_EQ(48u, scene_->KeyGroup()->GetCapacity());
  // A negative factor is ignored and the earlier capacity of 48 stays.
  Op(maco::kSubwayOpSetCacheCountFactor, -1);
  EXPECT_EQ(48u, scene_->KeyGroup()->GetCapacity());
}

TEST_F(SubwaySceneTest, InitializeRunsOnce) {
  // The same state address after a second Initialize shows that the call succeeds without
  // replacing the state object.
  maco::SubwaySceneState* state = scene_->GetState();
  EXPECT_TRUE(scene_->Initialize(framework_.get()));
  EXPECT_EQ(state, scene_->GetState());
}

// At start the scene state takes the display record's integer of the
// view's map-core user parameters (0 without them).
TEST(SubwayScenePlainTest, StartTakesTheDisplayValueOfTheUserParameters) {
  std::unique_ptr<vitrel::Framework> framework = MakeSubwaySceneFramework();
  CoreUserParameter user;
  CoreDisplayRecord record;
  record.valid = true;
  record.value = 42;
  user.GetViewTables().SetDisplayRecord(record);
  for (CoreUserParameter* slot : {static_cast<CoreUserParameter*>(nullptr), &user}) {
    framework->GetUserSlots()[maco::kCoreUserParameterUserSlot] = slot;
    auto scene = MakeSmart<SubwayScene>();
    auto source = MakeSmart<SubwaySource>();
    scene->SetSource(source.Get());
    ASSERT_TRUE(scene->Initialize(framework.get()));
    source->Initialize(scene.Get());
    // A value that neither case expects is planted first, so the 0 of the empty slot must have
    // been written by OnStart.
    scene->GetState()->display_value = -1;
    scene->OnStart();
    EXPECT_EQ(slot != nullptr ? 42 : 0, scene->GetState()->display_value);
    scene->OnShut();
  }
  // The user parameters are declared after the framework and so are destroyed before it. Clearing
  // the slot keeps the framework from holding a dangling pointer.
  framework->GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
}

TEST(SubwayScenePlainTest, ASceneDroppedWithoutStopLeavesNoListenerBehind) {
  auto framework = MakeSubwaySceneFramework();
  {
    // The scene is started without a source and never shut; the end of the block releases the
    // test's reference to it.
    auto scene = MakeSmart<SubwayScene>();
    scene->Initialize(framework.get());
    scene->OnStart();
  }
  // The grid check no longer reaches the scene (ASan would report a use after free).
  framework->Start();
  framework->PreLogic();
  framework->CommitFrame(16);
  framework->Stop();
}

// --- the plugin -------------------------------------------------------------------------

class SubwayPluginTest : public ::testing::Test {
 protected:
  SubwayPluginTest() : framework_(MakeSubwaySceneFramework()) {
    plugin_ = MakeSmart<maco::SubwayPlugin>();
    plugin_->SetFramework(framework_.get());
  }

  std::unique_ptr<vitrel::Framework> framework_;
  SmartPtr<maco::SubwayPlugin> plugin_;
};

TEST_F(SubwayPluginTest, LayersByTypeName) {
  // A code of -1 means that the plugin must return no layer for the type name.
  struct Case {
    const char* type;
    int32_t code;
  };
  const Case cases[] = {{"stencil", maco::kSubwayLayerStencil},
                        {"no_highlight", maco::kSubwayLayerPlain},
                        {"highlight", maco::kSubwayLayerHighlight},
                        {"subwayPolygon", maco::kSubwayLayerStationArea},
                        {"normal", -1},
                        {"", -1},
                        {nullptr, -1}};
  for (const Case& c : cases) {
    // The plugin hands back a raw pointer and Adopt takes over its reference. The id arrives as
    // text, so "4" must become 4.
    auto layer = SmartPtr<maco::MapCoreLayerBase>::Adopt(plugin_->CreateLayer(c.type, nullptr, "4", nullptr));
    // Building a std::string from a null pointer is undefined, so the null case gets a printable
    // name.
    const std::string name = c.type != nullptr ? c.type : "(null)";
    if (c.code < 0) {
      EXPECT_EQ(nullptr, layer.Get()) << name;
      continue;
    }
    auto* subway = dynamic_cast<maco::SubwayLayerBase*>(layer.Get());
    ASSERT_NE(nullptr, subway) << name;
    EXPECT_EQ(c.code, subway->GetCode()) << name;
    EXPECT_EQ(4, subway->GetId()) << name;
  }
}

TEST_F(SubwayPluginTest, LayoutNodesLoaderAndSceneByTypeName) {
  auto line = SmartPtr<vitrel::LayoutNode>::Adopt(plugin_->CreateLayoutNode("subwayLine", "251", nullptr));
  auto area = SmartPtr<vitrel::LayoutNode>::Adopt(plugin_->CreateLayoutNode("subwayPolygon", "253", nullptr));
  EXPECT_NE(nullptr, dynamic_cast<maco::SubwayLineLayoutNode*>(line.Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::SubwayPolygonLayoutNode*>(area.Get()));
  EXPECT_EQ(251, line->GetId());
  EXPECT_EQ(nullptr, SmartPtr<vitrel::LayoutNode>::Adopt(plugin_->CreateLayoutNode("normal", "1", nullptr)).Get());

  // "loaders" checks that the whole name is compared, since it merely begins with the accepted
  // "loader".
  for (const char* other : {"standard", "loaders", ""}) {
    EXPECT_EQ(nullptr, SmartPtr<maco::TileLoader>::Adopt(plugin_->CreateLoader(other, "1", nullptr)).Get()) << other;
  }
  auto loader = SmartPtr<maco::TileLoader>::Adopt(plugin_->CreateLoader("loader", "1", nullptr));
  ASSERT_NE(nullptr, loader.Get());
  EXPECT_EQ(maco::kSubwayDataType, loader->GetDataType());
  EXPECT_NE(nullptr, loader->GetDataCache(maco::kSubwayDataType));
  EXPECT_NE(nullptr, loader->GetDataCache(maco::kSubwayIndexDataType));
  EXPECT_NE(nullptr, loader->GetLocalProvider());
  EXPECT_TRUE(loader->GroupsByResourceType());
  loader->ReleaseProviders();

  auto scene = SmartPtr<maco::MapCoreScene>::Adopt(plugin_->CreateScene("subway"));
  auto* subway = dynamic_cast<SubwayScene*>(scene.Get());
  ASSERT_NE(nullptr, subway);
  EXPECT_EQ(maco::kSubwaySceneTypeCode, subway->GetTypeCode());
}

TEST_F(SubwayPluginTest, SourceMakesSubwayGridsParsersAndTasksByDataType) {
  auto scene = MakeSmart<SubwayScene>();
  scene->Initialize(framework_.get());
  auto source = SmartPtr<maco::TileSource>::Adopt(plugin_->CreateSource("subway", scene.Get(), "10,12,14", "1"));
  ASSERT_NE(nullptr, dynamic_cast<SubwaySource*>(source.Get()));
  scene->SetSource(source.Get());
  source->Initialize(scene.Get());
  EXPECT_EQ(maco::kSubwayDataType, source->GetDataType());
  // The grid is asked for with 39 but reports kSubwayDataType. The parsers do differ by type: 39
  // gives the indexed parser, 38 the subway tile parser.
  SmartPtr<maco::GridBase> made = source->CreateGrid(39);
  auto* grid = dynamic_cast<maco::SubwayGrid*>(made.Get());
  ASSERT_NE(nullptr, grid);
  EXPECT_EQ(maco::kSubwayDataType, grid->GetDataType());
  SmartPtr<vitrel::Parser> index_parser = source->CreateParser(39);
  SmartPtr<vitrel::Parser> tile_parser = source->CreateParser(38);
  EXPECT_NE(nullptr, dynamic_cast<maco::IndexedParser*>(index_parser.Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::SubwayParser*>(tile_parser.Get()));
}

TEST_F(SubwayPluginTest, ComponentAddsTheInterfaceOnlyOnTheSubwayScene) {
  auto scene = MakeSmart<SubwayScene>();
  scene->Initialize(framework_.get());
  auto source = MakeSmart<SubwaySource>();
  scene->SetSource(source.Get());
  source->Initialize(scene.Get());
  for (uint64_t x : {1, 2, 3}) {
    auto grid = MakeSmart<SubwaySceneFakeGrid>(SubwaySceneKey(38, 14, x));
    source->GetKeyGroup()->Add(grid.Get());
    // Three grids are in the key group but just two are visible, so the counts of 3 and 2 below
    // show which group each call reads.
    if (x != 3) source->GetVisibleGrids()->Append(grid.Get());
  }
  int32_t id = -1;
  auto component = SmartPtr<vitrel::ComponentHost>::Adopt(plugin_->CreateComponent("com", &id));
  EXPECT_EQ(maco::SubwayPlugin::ComponentTypeId(), id);
  auto* host = dynamic_cast<maco::SubwaySceneComponent*>(component.Get());
  ASSERT_NE(nullptr, host);

  auto other = MakeSmart<maco::MapCoreScene>();
  // Attached to a plain map scene, the host must offer no interface; the same host is then moved
  // to the subway scene.
  host->AttachScene(other.Get());
  EXPECT_EQ(nullptr, host->GetComponent(maco::SubwaySceneInterface::kKey));
  host->AttachScene(scene.Get());
  auto found = vitrel::QueryComponentAs<maco::SubwaySceneInterface>(host, maco::SubwaySceneInterface::kKey);
  auto* api = dynamic_cast<maco::SubwaySceneInterface*>(found.Get());
  ASSERT_NE(nullptr, api);
  uint32_t count = 0;
  // Starting at 7 proves that GetCacheCount writes the second count, which is 0 here.
  uint32_t other_count = 7;
  EXPECT_TRUE(api->GetGridCount(&count));
  EXPECT_EQ(2u, count);
  EXPECT_TRUE(api->GetCacheCount(&count, &other_count, maco::kSubwayDataType));
  EXPECT_EQ(3u, count);
  EXPECT_EQ(0u, other_count);
  EXPECT_TRUE(api->SetCacheCapacity(12));
  EXPECT_EQ(12u, source->GetKeyGroup()->GetCapacity());
}

TEST(SubwayPluginRegistryTest, RegistersUnderSubwayOnce) {
  auto framework = MakeSubwaySceneFramework();
  maco::MapCorePluginRegistry registry;
  EXPECT_TRUE(maco::RegisterSubwayPlugin(&registry, framework.get()));
  // A second registration under the same name is refused and the plugin can still be found; a null
  // registry also gives false.
  EXPECT_FALSE(maco::RegisterSubwayPlugin(&registry, framework.get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::SubwayPlugin*>(registry.Find("subway").Get()));
  EXPECT_FALSE(maco::RegisterSubwayPlugin(nullptr, framework.get()));
}

}  // namespace
