// The subway layers and layout nodes: what the layers tell the source and
// their nodes, when they are enabled, the station areas' draw order, and
// what the two nodes hand their layout rules.
#include "map_base/subway/subway_layers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/plugins/tile_stencil_node.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_grid.h"
#include "map_base/subway/subway_layout_nodes.h"
#include "map_base/subway/subway_scene.h"
#include "map_base/subway/subway_source.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/resource_state.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

// Put into the engine's style-mode parameter before each layout test. It has to differ from the
// mode words the nodes carry, or a node writing its mode there would go unnoticed.
constexpr int32_t kSubwayLayersSentinel = 77;

std::unique_ptr<vitrel::Framework> MakeSubwayLayersFramework() {
  auto framework = std::make_unique<vitrel::Framework>();
  framework->Init();
  framework->GetStateMachine()->SetupEntries();
  return framework;
}

// One layout call as a rule saw it.
struct SubwayRuleCall {
  // The rule's name, with "!batch" appended when the parameter carried no current batch, so that a
  // comparison of names fails on that too.
  std::string batch;
  int32_t pass = 0;
  int32_t parameter_mode = 0;
  int32_t engine_mode = 0;
  // -1 when the parameter carried no render state, which keeps that case apart from a real entry
  // 0.
  int32_t entry_index = 0;
};

// A rule that records every Apply.
class SubwayRecordingRule : public maco::LayoutRule {
 public:
  // The rule keeps a plain pointer to the caller's vector and touches it only in Apply, so the
  // vector has to outlive the last layout call.
  SubwayRecordingRule(std::vector<SubwayRuleCall>* calls, std::string name) : calls_(calls), name_(std::move(name)) {}
  vitrel::RendererQueue* Apply(maco::MapLayoutParameter* parameter) override {
    SubwayRuleCall call;
    call.batch = name_;
    call.pass = parameter->pass;
    // Both places a mode could travel through are sampled while the rule runs, so a node that
    // wrote the engine parameter and restored it afterwards would still be caught.
    call.parameter_mode = maco::StyleModeOf(parameter);
    call.engine_mode = parameter->GetFramework()->GetStateMachine()->GetInt(maco::kSubwayIntStyleMode);
    call.entry_index = parameter->state != nullptr ? parameter->state->entry_index : -1;
    if (parameter->current_batch == nullptr) call.batch += "!batch";
    calls_->push_back(call);
    return nullptr;
  }
  void BuildRenderItems(maco::MapLayoutParameter* /*parameter*/) override {}
  bool UpdateStyleData(maco::MapStyleParameter& /*parameter*/) override { return true; }

 private:
  std::vector<SubwayRuleCall>* calls_;
  std::string name_;
};

// A station area stand-in: a batch with a render state and nothing else.
class SubwayLayersFakeArea : public maco::LayoutRuleBase, public maco::RuleBatch {
 public:
  maco::BatchRenderState* GetRenderState() override { return state_.Get(); }
  bool HasTileDataChanged() override { return false; }
  float GetMinLevel() const override { return 0.0f; }
  float GetMaxLevel() const override { return 20.0f; }
  uint64_t GetStyleKey() const override { return 0; }
  void GetAttributeWords(uint32_t out[3]) const override { out[0] = out[1] = out[2] = 0; }
  vitrel::SmartPtr<maco::LayoutStyleTable> FindStyleTable(int32_t /*fallback*/) override { return nullptr; }
  // Claims one geometry group, so that the area does not count as an empty batch.
  bool HasGeometryGroups() const override { return true; }
  size_t GetGeometryGroupCount() const override { return 1; }
  void PrepareLayout(maco::MapLayoutParameter*, maco::LayoutRenderStyle*, int32_t) override {}

  // Public so that AddTile can put a recording rule into it, and made together with the area, so
  // GetRenderState has a state to answer from the start.
  vitrel::SmartPtr<maco::BatchRenderState> state_ = MakeSmart<maco::BatchRenderState>();
};

// A subway resource that answers a fixed tile key, as one bound to the grid
// of that key does.
class KeyedSubwayResource : public maco::SubwayGridResource {
 public:
  explicit KeyedSubwayResource(uint64_t key) : key_(key) {}
  uint64_t GetGuid() const override { return key_; }

 private:
  uint64_t key_;
};

// A grid whose complete resource is its subway resource while that is ready.
class SubwayLayersFakeGrid : public maco::GridBase {
 public:
  // The counted reference kept here is what holds the resource once AddTile's own reference is
  // gone.
  explicit SubwayLayersFakeGrid(maco::SubwayGridResource* resource) : maco::GridBase(nullptr), resource_(resource) {}
  vitrel::GraphicsResource* GetCompleteResource() const override {
    // The state is read on each call, not at construction. A resource in any state but
    // kTileComplete is answered as null, which is how the tests present a tile that is still
    // loading.
    return resource_->GetState() == vitrel::kTileComplete ? resource_.Get() : nullptr;
  }

 private:
  SmartPtr<maco::SubwayGridResource> resource_;
};

// The tests fill group_ through AddTile, run one node over it with Layout, and then read calls_,
// whose order is the order in which the node applied the rules. No renderer is involved.
class SubwayLayoutNodeTest : public ::testing::Test {
 protected:
  // The layout parameter takes the framework's raw pointer, so framework_ has to stay declared
  // before lp_: members are built in declaration order and destroyed in reverse.
  SubwayLayoutNodeTest() : framework_(MakeSubwayLayersFramework()), lp_(framework_.get()) {
    states()->SetInt(maco::kSubwayIntStyleMode, kSubwayLayersSentinel);
    group_ = MakeSmart<maco::TileGroup>();
  }

  vitrel::StateMachine* states() { return framework_->GetStateMachine(); }

  // A tile in the group with line batches of the given sort values (named
  // "<tile>/<value>") and `areas` station areas (named "<tile>/area<i>").
  maco::SubwayGridResource* AddTile(const std::string& tile, std::vector<uint16_t> sort_values, int areas = 0,
                                    int32_t state = vitrel::kTileComplete, uint64_t key = 0) {
    auto resource = MakeSmart<KeyedSubwayResource>(key);
    // Batches enter the list in the order given, without sorting: {30, 10} stays 30, 10. An
    // ascending order seen by a test is therefore the node's work.
    for (uint16_t value : sort_values) {
      auto batch = std::make_unique<maco::LineBatchLayoutNode>(0.0, 0.0);
      batch->SetSortValue(value);
      auto render_state = MakeSmart<maco::BatchRenderState>();
      // The rule's temporary reference ends with this statement, so the batch depends on the
      // render state holding one of its own.
      render_state->SetLayoutRule(MakeSmart<SubwayRecordingRule>(&calls_, tile + "/" + std::to_string(value)).Get());
      batch->SetRenderState(render_state.Get());
      resource->AddSubResource(maco::kSubwayLineList, std::move(batch));
    }
    for (int i = 0; i < areas; ++i) {
      auto area = std::make_unique<SubwayLayersFakeArea>();
      area->state_->SetLayoutRule(MakeSmart<SubwayRecordingRule>(&calls_, tile + "/area" + std::to_string(i)).Get());
      resource->AddSubResource(maco::kSubwayPolygonList, std::move(area));
    }
    resource->SetState(state);
    group_->Append(MakeSmart<SubwayLayersFakeGrid>(resource.Get()).Get());
    // A borrowed pointer: the grid in the group holds the resource, so it must not be used after
    // group_ is cleared.
    return resource.Get();
  }

  void Layout(maco::MapCoreLayoutNode* node) {
    maco::LayerLayoutInput input;
    input.group = group_;
    node->SetLayerInput(input);
    // Each call starts from an empty record, so calls_ describes the latest layout only and a
    // second Layout can show that nothing was drawn.
    calls_.clear();
    node->DoLayout(&lp_);
  }

  std::vector<std::string> Batches() const {
    std::vector<std::string> out;
    for (const SubwayRuleCall& call : calls_) out.push_back(call.batch);
    return out;
  }

  std::unique_ptr<vitrel::Framework> framework_;
  vitrel::LayoutParameter lp_;
  SmartPtr<maco::TileGroup> group_;
  std::vector<SubwayRuleCall> calls_;
};

// The sort has to run across tiles: sorting within each tile would give a/10, a/30, b/5, b/20
// instead of 5, 10, 20, 30. The tile "loading" has the lowest value, 1, and would come first if
// unfinished tiles were not left out.
TEST_F(SubwayLayoutNodeTest, LineBatchesOfAllTilesDrawInOrderOfTheirOrderValues) {
  AddTile("a", {30, 10});
  AddTile("b", {20, 5});
  AddTile("loading", {1}, 0, vitrel::kTileExpanded);
  maco::SubwayLineLayoutNode node(framework_.get());
  node.SetModeWord(maco::kSubwayModePlain);
  Layout(&node);
  EXPECT_EQ((std::vector<std::string>{"b/5", "a/10", "b/20", "a/30"}), Batches());
  for (const SubwayRuleCall& call : calls_) {
    EXPECT_EQ(maco::kSubwayLinePass, call.pass);
    EXPECT_EQ(0, call.entry_index);
  }
}

// Lines of one order value in two tiles draw in the same order whichever
// tile comes first in the group: by tile key, then the tile's list order.
TEST_F(SubwayLayoutNodeTest, LinesOfOneOrderValueDrawTheSameWhateverTheTileOrder) {
  for (bool east_first : {true, false}) {
    SCOPED_TRACE(east_first ? "east tile first" : "west tile first");
    // Drops the tiles of the previous round; otherwise the second round would lay out four tiles
    // instead of two.
    group_->Clear();
    for (int i = 0; i < 2; ++i) {
      // With east_first true, east is appended at i = 0 and west at i = 1; with false, the first
      // pass compares true with false and appends west, and the second appends east.
      if ((i == 0) == east_first) {
        AddTile("east", {10, 20, 10}, 0, vitrel::kTileComplete, 0x3002);
      } else {
        AddTile("west", {10, 20}, 0, vitrel::kTileComplete, 0x3001);
      }
    }
    maco::SubwayLineLayoutNode node(framework_.get());
    node.SetModeWord(maco::kSubwayModePlain);
    Layout(&node);
    // The order value goes first, so both of east's 10s come before either 20. Within one value
    // the lower key wins: west's 0x3001 before east's 0x3002.
    EXPECT_EQ((std::vector<std::string>{"west/10", "east/10", "east/10", "west/20", "east/20"}), Batches());
  }
}

// The mode word reaches the rules through the layout parameter; engine
// parameter 7 is never written, so a plain and a highlighted node laid out
// at once cannot see each other's mode.
TEST_F(SubwayLayoutNodeTest, ModeWordTravelsInTheParameterNotInEngineParameter7) {
  AddTile("a", {1});
  for (int32_t mode : {maco::kSubwayModePlain, maco::kSubwayModeHighlight}) {
    maco::SubwayLineLayoutNode node(framework_.get());
    node.SetModeWord(mode);
    Layout(&node);
    ASSERT_EQ(1u, calls_.size());
    EXPECT_EQ(mode, calls_[0].parameter_mode);
    EXPECT_EQ(kSubwayLayersSentinel, calls_[0].engine_mode);
  }
  // Checked once more after the loop, since the value sampled inside Apply would miss a write made
  // after the last rule ran.
  EXPECT_EQ(kSubwayLayersSentinel, states()->GetInt(maco::kSubwayIntStyleMode));
}

TEST_F(SubwayLayoutNodeTest, TilesStillLoadingLayNothingOut) {
  // Neither state is kTileComplete, so the fake grids answer no complete resource, although each
  // tile holds both a line and an area.
  AddTile("a", {1}, 1, vitrel::kTileExpanded);
  AddTile("b", {2}, 1, vitrel::kTileHeldByExpansion);
  maco::SubwayLineLayoutNode line(framework_.get());
  line.SetModeWord(maco::kSubwayModeHighlight);
  Layout(&line);
  maco::SubwayPolygonLayoutNode areas(framework_.get());
  Layout(&areas);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(kSubwayLayersSentinel, states()->GetInt(maco::kSubwayIntStyleMode));
}

TEST_F(SubwayLayoutNodeTest, StationAreasDrawTileByTileUnlessAreaLayoutIsSkipped) {
  AddTile("a", {7}, 2);
  AddTile("b", {}, 1);
  maco::SubwayPolygonLayoutNode node(framework_.get());
  Layout(&node);
  // Areas follow the group's tile order and then each tile's list order; there is no sort value as
  // with lines. The line batch a/7 is absent because this node draws only the polygon list.
  EXPECT_EQ((std::vector<std::string>{"a/area0", "a/area1", "b/area0"}), Batches());
  for (const SubwayRuleCall& call : calls_) EXPECT_EQ(maco::kSubwayPolygonPass, call.pass);

  // The same node is laid out again, so the switch has to be read during layout and not kept from
  // the node's creation.
  states()->SetBool(maco::kSubwayBoolSkipAreaLayout, true);
  Layout(&node);
  EXPECT_TRUE(calls_.empty());
  // The lines still draw.
  maco::SubwayLineLayoutNode line(framework_.get());
  // The node has no mode word set here, and its batches are applied all the same.
  Layout(&line);
  EXPECT_EQ((std::vector<std::string>{"a/7"}), Batches());
}

TEST(SubwayLayoutNodeFactoryTest, NodesByTypeName) {
  auto framework = MakeSubwayLayersFramework();
  // Names that match no node type, the empty string and a null pointer all have to give null,
  // without a crash.
  for (const char* name : {"subwayLine", "subwayPolygon", "normal", "", static_cast<const char*>(nullptr)}) {
    std::unique_ptr<maco::SubwayLayoutNodeBase> made(maco::CreateSubwayLayoutNode(name, framework.get()));
    // The factory hands over a creation reference. Adopt takes it without adding another, and
    // release() makes the unique_ptr let go, so the node has a single owner.
    SmartPtr<maco::SubwayLayoutNodeBase> node = SmartPtr<maco::SubwayLayoutNodeBase>::Adopt(made.release());
    // Building a std::string from a null pointer is undefined, so the null case gets a printable
    // name first.
    const std::string text = name != nullptr ? name : "(null)";
    const bool known = name != nullptr && (text == "subwayLine" || text == "subwayPolygon");
    EXPECT_EQ(known, node != nullptr) << text;
  }
}

// --- layers -----------------------------------------------------------------------------

class SubwayLayerTest : public ::testing::Test {
 protected:
  // The source is initialized last because it takes the scene, which by then has both its source
  // and its framework.
  SubwayLayerTest() : framework_(MakeSubwayLayersFramework()) {
    scene_ = MakeSmart<maco::SubwayScene>();
    source_ = MakeSmart<maco::SubwaySource>();
    scene_->SetSource(source_.Get());
    scene_->Initialize(framework_.get());
    source_->Initialize(scene_.Get());
    parent_ = MakeSmart<vitrel::LayoutNode>();
  }

  vitrel::StateMachine* states() { return framework_->GetStateMachine(); }

  // A layer of `type` with `node`, attached after it joined the scene.
  SmartPtr<maco::SubwayLayerBase> AddLayer(const char* type, maco::MapCoreLayoutNode* node) {
    // Adopt takes over the creation reference; an ordinary SmartPtr would add a second one and
    // leak the layer.
    auto layer = SmartPtr<maco::SubwayLayerBase>::Adopt(maco::CreateSubwayLayer(type, framework_.get(), 1));
    EXPECT_NE(nullptr, layer.Get()) << type;
    layer->SetSource(source_.Get());
    // The source and the node are set before OnConfigured, so that both are there when the layer
    // attaches. The node may be null, as in the test of the enabled state.
    layer->SetLayoutNode(node);
    scene_->AddLayer(layer.Get());
    layer->OnConfigured(scene_.Get());
    return layer;
  }

  // The station-area layer with its node between two siblings of the
  // layout tree (orders 200 and 300); the node starts at `order`.
  SmartPtr<maco::SubwayLayerBase> AddStationLayer(float order) {
    auto before = MakeSmart<vitrel::LayoutNode>();
    // Ids 1, 2 and 3 stand for the nodes in ChildIds. The two target orders, 160 and 324, lie
    // outside the siblings' 200 to 300, so each move carries the station node past both of them.
    before->SetId(1);
    before->SetOrder(200.0f);
    auto after = MakeSmart<vitrel::LayoutNode>();
    after->SetId(3);
    after->SetOrder(300.0f);
    station_node_ = MakeSmart<maco::SubwayPolygonLayoutNode>(framework_.get());
    station_node_->SetId(2);
    station_node_->SetOrder(order);
    parent_->AddChild(before.Get());
    parent_->AddChild(station_node_.Get());
    parent_->AddChild(after.Get());
    return AddLayer("subwayPolygon", station_node_.Get());
  }

  // Lists the children as the parent holds them now, without sorting by order value, so the result
  // shows whether the layer had them sorted.
  std::vector<int32_t> ChildIds() const {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < parent_->GetChildCount(); ++i) ids.push_back(parent_->GetChild(i)->GetId());
    return ids;
  }

  std::unique_ptr<vitrel::Framework> framework_;
  SmartPtr<maco::SubwayScene> scene_;
  SmartPtr<maco::SubwaySource> source_;
  SmartPtr<vitrel::LayoutNode> parent_;
  SmartPtr<maco::SubwayPolygonLayoutNode> station_node_;
};

TEST_F(SubwayLayerTest, AttachTellsTheSourceAndTheNodes) {
  auto stencil = MakeSmart<maco::TileStencilNode>();
  AddLayer("stencil", stencil.Get());
  EXPECT_EQ(maco::kSubwayDataType, stencil->GetDataType());
  EXPECT_EQ(0u, source_->GetFlags());

  auto plain = MakeSmart<maco::SubwayLineLayoutNode>(framework_.get());
  auto highlight = MakeSmart<maco::SubwayLineLayoutNode>(framework_.get());
  // Read before the layers exist, so the mode words found afterwards can only come from setting up
  // the layers.
  EXPECT_EQ(maco::kSubwayModeNone, plain->GetModeWord());
  AddLayer("no_highlight", plain.Get());
  AddLayer("highlight", highlight.Get());
  EXPECT_EQ(maco::kSubwayModePlain, plain->GetModeWord());
  EXPECT_EQ(maco::kSubwayModeHighlight, highlight->GetModeWord());
  // Both line layers ask for the same bit, so the second leaves the word as it was.
  EXPECT_EQ(maco::kSubwayFlagLines, source_->GetFlags());
  EXPECT_TRUE(source_->IsChapterOn(maco::kSubwayChapterLines));
  EXPECT_FALSE(source_->IsChapterOn(maco::kSubwayChapterPolygons));

  AddStationLayer(160.0f);
  // The station layer adds its bit to the word; the lines' bit has to survive.
  EXPECT_EQ(maco::kSubwayFlagLines | maco::kSubwayFlagStationAreas, source_->GetFlags());
  EXPECT_TRUE(source_->IsChapterOn(maco::kSubwayChapterPolygons));
  EXPECT_FALSE(source_->IsChapterOn(maco::kSubwayChapterPoints));
}

// Enabled: (runtime 135, boolean 55) -> (line layers, station areas).
TEST_F(SubwayLayerTest, EnabledFollowsTheRuntimeStateAndBoolean55) {
  auto line = AddLayer("no_highlight", nullptr);
  auto stencil = AddLayer("stencil", nullptr);
  auto station = AddStationLayer(160.0f);
  struct Case {
    bool runtime;
    bool all_classes;
    bool lines;
    bool areas;
  };
  // Line and stencil layers follow the runtime state alone. Station areas also need boolean 55
  // off: with {true, true} the lines are on and the areas off.
  const Case cases[] = {
      {true, false, true, true}, {true, true, true, false}, {false, false, false, false}, {false, true, false, false}};
  for (const Case& c : cases) {
    states()->SetBool(maco::kSubwayBoolRuntime, c.runtime);
    states()->SetBool(maco::kSubwayBoolAllClasses, c.all_classes);
    EXPECT_EQ(c.lines, line->IsEnabled()) << c.runtime << c.all_classes;
    EXPECT_EQ(c.lines, stencil->IsEnabled()) << c.runtime << c.all_classes;
    EXPECT_EQ(c.areas, station->IsEnabled()) << c.runtime << c.all_classes;
  }
  // Returns to states under which the line layer is enabled, so the false below can only come from
  // its own switch.
  states()->SetBool(maco::kSubwayBoolRuntime, true);
  states()->SetBool(maco::kSubwayBoolAllClasses, false);
  line->SetEnabled(false);
  EXPECT_FALSE(line->IsEnabled());
}

// Target order by (map mode, map time, tilted).
TEST(SubwayStationOrderTest, TargetOrderTable) {
  struct Case {
    int32_t mode;
    int32_t time;
    bool tilted;
    float order;
  };
  // Untilted, mode 2 gives 324 even at time 0, while mode 0 gives it at times 2, 3 and 11 but not
  // at 0 or 1. Tilt outweighs both: {2, 0} and {0, 11} drop from 324 to 160.
  const Case cases[] = {
      {2, 0, false, 324.0f},  {0, 2, false, 324.0f}, {0, 3, false, 324.0f},
      {0, 11, false, 324.0f}, {0, 0, false, 160.0f}, {0, 1, false, 160.0f},
      {1, 4, false, 160.0f},  {2, 0, true, 160.0f},  {0, 11, true, 160.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.order, maco::SubwayStationAreaLayer::TargetOrder(c.mode, c.time, c.tilted))
        << c.mode << "/" << c.time << "/" << c.tilted;
  }
}

TEST_F(SubwayLayerTest, StationAreasMoveBetweenTheirTwoPlacesWhenTheViewChanges) {
  // 250 is neither target, so an attach that already applied one would show in the next check.
  AddStationLayer(250.0f);
  // Attach alone keeps the document's order.
  EXPECT_EQ(250.0f, station_node_->GetOrder());
  states()->SetInt(vitrel::kIntStateMapMode, 0);
  states()->SetInt(vitrel::kIntStateMapTime, 11);
  // No layout runs in between: the state change itself has to reach the layer. 324 lies beyond the
  // last sibling's 300, so the node moves to the end.
  EXPECT_EQ(324.0f, station_node_->GetOrder());
  EXPECT_EQ((std::vector<int32_t>{1, 3, 2}), ChildIds());
  states()->SetBool(maco::kSubwayBoolCameraTilted, true);
  // Mode and time are unchanged; the tilt alone brings the order down to 160, below the first
  // sibling's 200.
  EXPECT_EQ(160.0f, station_node_->GetOrder());
  EXPECT_EQ((std::vector<int32_t>{2, 1, 3}), ChildIds());
}

TEST_F(SubwayLayerTest, AnUnchangedTargetDoesNotSortAgain) {
  AddStationLayer(160.0f);
  states()->SetInt(vitrel::kIntStateMapTime, 2);
  EXPECT_EQ(324.0f, station_node_->GetOrder());
  EXPECT_EQ((std::vector<int32_t>{1, 3, 2}), ChildIds());
  // A sibling moves without a sort; 2 -> 3 keeps the target, so nothing
  // sorts the children again.
  parent_->GetChild(0)->SetOrder(1000.0f);
  states()->SetInt(vitrel::kIntStateMapTime, 3);
  EXPECT_EQ(324.0f, station_node_->GetOrder());
  // A sort at this point would give {3, 2, 1}, from the orders 300, 324 and 1000, so the unchanged
  // ids prove that none took place.
  EXPECT_EQ((std::vector<int32_t>{1, 3, 2}), ChildIds());
}

TEST(SubwayStationLayerLifeTest, ALayerGoneLeavesNoObserverBehind) {
  // Lives outside the inner block, so the state machine is still there to notify observers after
  // the layer and its node are gone.
  auto framework = MakeSubwayLayersFramework();
  {
    auto node = MakeSmart<maco::SubwayPolygonLayoutNode>(framework.get());
    auto layer = SmartPtr<maco::SubwayLayerBase>::Adopt(maco::CreateSubwayLayer("subwayPolygon", framework.get(), 4));
    layer->SetLayoutNode(node.Get());
    // Attaches with no scene and no source set, which the layer has to accept.
    layer->OnConfigured(nullptr);
  }
  // ASan would report a use after free if an observer were still there.
  framework->GetStateMachine()->SetInt(vitrel::kIntStateMapMode, 2);
  // Map mode and tilt are both inputs of the target order, so each is changed once after the
  // layer's end.
  framework->GetStateMachine()->SetBool(maco::kSubwayBoolCameraTilted, true);
}

}  // namespace
