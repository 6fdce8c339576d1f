// The standard layout nodes: which sub-resources of which grids are laid
// out, in which order and pass.
#include "map_base/areas/polygon/standard_layout_nodes.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "map_base/areas/effect/area_render_style.h"
#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/polygon/polygon_hooks.h"
#include "map_base/areas/polygon/polygon_layout_rules.h"
#include "map_base/areas/polygon/tests/polygon_test_support.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/standard_hooks.h"
#include "map_base/areas/standard/standard_layers.h"
#include "map_base/areas/standard/standard_plugin.h"
#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/areas/standard/standard_source.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule_factory.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/resource_state.h"

namespace {

using polygontest::Log;

// Serves as the zoom state and, truncated to an integer, as the zoom that data_level_ is derived
// from, so grids added at data_level_ match the zoom the nodes read.
constexpr float kNodeZoom = 15.0f;

// Fixture for one small scene. AddGrid puts a tile into group_, AddSub fills one of its lists, and
// Lay runs a node over the group and returns the index counts it logged. A sub-resource is
// recognised only by that count, 6 per square, so a test gives each one a different number of
// squares whenever their order matters.
class StandardNodeTest : public polygontest::PolygonFixture {
 protected:
  void SetUp() override {
    PolygonFixture::SetUp();
    // The creator is installed through a free function and not owned by the fixture, so TearDown
    // has to put null back or it would stay in place for the next test.
    maco::SetPolygonAreaStyleCreator(
        [](int32_t variant) -> maco::RenderStyle* { return maco::CreateAreaRenderStyle(variant); });
    states()->SetFloat(maco::kFloatStyleProgress, 1.0f);
    states()->SetFloat(maco::kFloatStateZoom, kNodeZoom);
    data_level_ = maco::GetDataLevel(static_cast<uint32_t>(maco::kStandardDataType), static_cast<uint32_t>(kNodeZoom));
    source_ = vitrel::MakeSmart<maco::StandardSource>();
    group_ = vitrel::MakeSmart<maco::TileGroup>();
    batch_set_ = std::make_unique<maco::RenderBatchSet>(nullptr, 0);
  }
  // The grids must go here and not in the destructor: their sub-resources hold the raw pointer of
  // batch_set_, which is the last member declared and so the first destroyed. Releasing group_ and
  // grids_ now means batch_set_ outlives them.
  void TearDown() override {
    group_.Reset();
    grids_.clear();
    source_.Reset();
    maco::SetPolygonAreaStyleCreator(nullptr);
    PolygonFixture::TearDown();
  }

  // A grid of the group at (level, x, y) whose resource is in `state`.
  StandardGridResource* AddGrid(int32_t level, int32_t x, int32_t y, int32_t state = vitrel::kTileComplete) {
    auto grid = vitrel::MakeSmart<StandardGrid>(source_.Get());
    grid->SetGuid(maco::MakeGridKeyEx(level, x, y, maco::kStandardDataType, 0));
    grid->Touch();
    auto* resource = dynamic_cast<StandardGridResource*>(grid->GetCurrentResource());
    resource->SetState(state);
    group_->Append(grid.Get());
    // Keeps the grid alive for the rest of the test, so the raw resource pointer returned below
    // stays usable until grids_ is cleared.
    grids_.push_back(grid);
    return resource;
  }
  // A styled, merged sub-resource of `squares` squares (6 indexes each) in
  // `list` with `order`.
  maco::BmdPolygonSubResource* AddSub(StandardGridResource* resource, int32_t list, int squares, float order) {
    auto sub = std::make_unique<maco::BmdPolygonSubResource>(0, 0);
    auto table = polygontest::MakeTable(100, 0, 30);
    auto state = vitrel::MakeSmart<maco::BatchRenderState>();
    // The rule has to be on the state before the UpdateStyleData call further down, which fetches
    // it back from there.
    state->SetLayoutRule(vitrel::MakeSmart<maco::BmdPolygonLayoutRule>().Get());
    state->SetStyle(table.Get(), table->GetRecord(0));
    sub->SetRenderState(state.Get());
    sub->SetStyleTable(table.Get());
    sub->SetLevelRange(0, 30);
    sub->SetOrder(order);
    sub->SetBatchSet(batch_set_.get());
    // Squares are 5 wide and start 10 apart, so they never touch: the third spans x from 20 to 25.
    // Each needs two triangles, hence 6 indexes, and three squares give a count of 18.
    for (int i = 0; i < squares; ++i)
      sub->AddStyledPolygon({}, 0, polygontest::SquareRing(10.0f * i, 0, 10.0f * i + 5, 5));
    maco::CZvBmdPolygonMerge::MergeBmd(sub.get(), &framework_);
    maco::MapStyleParameter parameter;
    parameter.framework = &framework_;
    parameter.batch = sub.get();
    // The same level as kNodeZoom, and inside the range 0 to 30 set above.
    parameter.level = 15;
    EXPECT_TRUE(state->GetLayoutRule()->UpdateStyleData(parameter));
    // Taken before the move below, after which sub can no longer be relied on to hold the object.
    // Callers get a pointer they don't own.
    maco::BmdPolygonSubResource* raw = sub.get();
    EXPECT_TRUE(resource->AddBatch(list, std::move(sub)));
    return raw;
  }
  // The index counts of the laid-out items, in order.
  std::vector<uint32_t> Lay(maco::StandardLayoutNodeBase* node) {
    // The log is shared by all layouts in a test. Clearing it first makes the returned counts, and
    // the passes a test reads afterwards, belong to this call alone.
    Log().ranges.clear();
    Log().passes.clear();
    maco::MapLayoutParameter parameter(&framework_);
    // Only its address goes into the parameter, so it has to live until LayoutGroup returns.
    maco::MapLayoutState state;
    parameter.state = &state;
    node->LayoutGroup(group_.Get(), &parameter);
    std::vector<uint32_t> counts;
    // A range is a pair of first index and index count; only the count is kept.
    for (const auto& range : Log().ranges) counts.push_back(range.second);
    return counts;
  }

  int32_t data_level_ = 0;
  vitrel::SmartPtr<maco::StandardSource> source_;
  vitrel::SmartPtr<maco::TileGroup> group_;
  std::vector<vitrel::SmartPtr<StandardGrid>> grids_;
  std::unique_ptr<maco::RenderBatchSet> batch_set_;
};

TEST_F(StandardNodeTest, SkipAreaLayoutDrawsNothingAndKeepsTheDrawnFlag) {
  StandardGridResource* resource = AddGrid(data_level_, 10, 10);
  AddSub(resource, maco::kListAreas, 1, 0);
  AddSub(resource, maco::kListOutlines, 1, 0);
  maco::StandardPolygonLayoutNode node(&framework_);
  states()->SetBool(maco::kBoolSkipAreaLayout, true);
  // Both starting values are tried because one alone could not tell a flag left untouched from a
  // flag written with that same value.
  for (bool before : {true, false}) {
    states()->SetBool(maco::kBoolAreasDrawn, before);
    EXPECT_TRUE(Lay(&node).empty());
    EXPECT_EQ(before, states()->GetBool(maco::kBoolAreasDrawn));
  }
  // The loop ended with the drawn flag false, so finding it true below shows that this layout set
  // it.
  states()->SetBool(maco::kBoolSkipAreaLayout, false);
  EXPECT_EQ((std::vector<uint32_t>{6, 6}), Lay(&node));
  EXPECT_TRUE(states()->GetBool(maco::kBoolAreasDrawn));
  // Areas in pass 1, then the outlines in pass 4.
  EXPECT_EQ((std::vector<int32_t>{maco::kStandardPassAreas, maco::kStandardPassOutlines}), Log().passes);
}

// Counts are 6 times the squares. The areas list is pooled over both grids and sorted by rising
// order: 1.0 gives 6, 2.0 gives 12, 3.0 gives 18. The other two lists follow as 30 and 24; their
// order of 0.0 doesn't move them ahead, so sorting stays within a list. The merged 36 and the
// waiting grid's 42 must be absent.
TEST_F(StandardNodeTest, PlainModeDrawsListOneByOrderThenListsThreeAndZero) {
  StandardGridResource* first = AddGrid(data_level_, 10, 10);
  StandardGridResource* second = AddGrid(data_level_, 11, 10);
  AddSub(first, maco::kListAreas, 3, 3.0f);
  AddSub(second, maco::kListAreas, 1, 1.0f);
  AddSub(first, maco::kListAreas, 2, 2.0f);
  AddSub(first, maco::kListOtherAreas, 5, 0.0f);
  AddSub(second, maco::kListOutlines, 4, 0.0f);
  AddSub(first, maco::kListMergedAreas, 6, 0.0f);  // merge mode only
  // A grid that is not ready contributes nothing.
  StandardGridResource* waiting = AddGrid(data_level_, 12, 10, vitrel::kTileExpanded);
  AddSub(waiting, maco::kListAreas, 7, 0.0f);
  maco::StandardPolygonLayoutNode node(&framework_);
  EXPECT_EQ((std::vector<uint32_t>{6, 12, 18, 30, 24}), Lay(&node));
}

// Distance decides between tiles and insertion order within one. The far tile gives 18, 24 and the
// near one 6, 12. The order values fall within each tile (5 then 0, 9 then 1), so a sort by order
// would have produced 24 before 18 and 12 before 6.
TEST_F(StandardNodeTest, MergeModeDrawsListTwoFarthestFirstKeepingTies) {
  states()->SetBool(maco::kBoolAreaMergeMode, true);
  // The camera sits at the world origin: the tile of larger column is
  // farther.
  StandardGridResource* near = AddGrid(data_level_, 1, 1);
  StandardGridResource* far = AddGrid(data_level_, 40, 1);
  AddSub(near, maco::kListMergedAreas, 1, 9.0f);
  AddSub(near, maco::kListMergedAreas, 2, 1.0f);
  AddSub(far, maco::kListMergedAreas, 3, 5.0f);
  AddSub(far, maco::kListMergedAreas, 4, 0.0f);
  AddSub(near, maco::kListAreas, 5, 0.0f);  // plain mode only
  maco::StandardPolygonLayoutNode node(&framework_);
  EXPECT_EQ((std::vector<uint32_t>{18, 24, 6, 12}), Lay(&node));

  // The sort alone: equal distances keep their order.
  std::vector<maco::StandardLayoutEntry> entries(5);
  // The order field serves as a tag holding the starting index. The two entries at distance 9 are
  // 1 and 3, the two at 4 are 0 and 2, and the one at 1 is 4, which gives 1, 3, 0, 2, 4. A sort
  // that isn't stable could swap either pair.
  const double distances[5] = {4, 9, 4, 9, 1};
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].distance = distances[i];
    entries[i].order = static_cast<float>(i);
  }
  maco::StandardPolygonLayoutNode::SortFarthestFirst(&entries);
  const float expected[5] = {1, 3, 0, 2, 4};
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(expected[i], entries[i].order) << i;
}

// Sub-resources of one order in two tiles are laid out the same whichever
// tile comes first in the group; so are entries of one distance in the
// merge-mode sort.
TEST_F(StandardNodeTest, TiesBetweenTilesAreLaidOutTheSameWhateverTheTileOrder) {
  // The tiles join the group in the order given.
  auto lay = [&](bool west_first) {
    // Without this the tiles of the previous call would be laid out again along with the new ones.
    group_->Clear();
    grids_.clear();
    for (int i = 0; i < 2; ++i) {
      // True on the first round when west_first is true, and on the second when it is false, so
      // both tiles are added once either way.
      const bool west = (i == 0) == west_first;
      StandardGridResource* resource = AddGrid(data_level_, west ? 10 : 11, 10);
      // All four share order 4.0 but have distinct counts, 6 and 12 in the west and 18 and 24 in
      // the east, so any exchange shows in the result.
      AddSub(resource, maco::kListAreas, west ? 1 : 3, 4.0f);
      AddSub(resource, maco::kListAreas, west ? 2 : 4, 4.0f);
    }
    maco::StandardPolygonLayoutNode node(&framework_);
    return Lay(&node);
  };
  const std::vector<uint32_t> first = lay(true);
  // Guards the comparison below, which two empty results would also satisfy.
  EXPECT_EQ(4u, first.size());
  EXPECT_EQ(first, lay(false));

  // Made once and used by both calls of sorted, so only the sequence of the entries differs
  // between them.
  StandardGridResource* west = AddGrid(data_level_, 10, 10);
  StandardGridResource* east = AddGrid(data_level_, 11, 10);
  auto sorted = [&](bool west_first) {
    std::vector<maco::StandardLayoutEntry> entries;
    for (int i = 0; i < 2; ++i) {
      StandardGridResource* resource = (i == 0) == west_first ? west : east;
      for (float order : {1.0f, 2.0f}) {
        maco::StandardLayoutEntry entry;
        entry.resource = resource;
        // The value names both tile and position: 1 and 2 are the west entries, 11 and 12 the east
        // ones.
        entry.order = (resource == west ? 0.0f : 10.0f) + order;
        entry.distance = 7.0;
        entries.push_back(entry);
      }
    }
    maco::StandardPolygonLayoutNode::SortFarthestFirst(&entries);
    std::vector<float> orders;
    for (const maco::StandardLayoutEntry& entry : entries) orders.push_back(entry.order);
    return orders;
  };
  // Which tile leads is left open. What must hold is that both input sequences give the same
  // answer and that the two tiles' entries don't interleave.
  const std::vector<float> merged = sorted(true);
  EXPECT_EQ(merged, sorted(false));
  // A tile's entries stay in their order.
  EXPECT_TRUE(merged == (std::vector<float>{1, 2, 11, 12}) || merged == (std::vector<float>{11, 12, 1, 2}));
}

TEST_F(StandardNodeTest, LineNodesDrawOnlyGridsAtTheDataLevel) {
  StandardGridResource* at_level = AddGrid(data_level_, 10, 10);
  StandardGridResource* coarser = AddGrid(data_level_ - 1, 5, 5);
  AddSub(at_level, maco::kListOtherLinesFirst, 1, 2.0f);
  AddSub(at_level, maco::kListOtherLinesFirst, 2, 1.0f);
  // With order 0.0 this one would come first, as 18, if the line node took grids of other levels.
  AddSub(coarser, maco::kListOtherLinesFirst, 3, 0.0f);
  AddSub(at_level, maco::kListOtherLinesLast, 4, 0.0f);
  AddSub(coarser, maco::kListAreas, 5, 0.0f);
  // Two passes over the sorted list (the rule reuses its items in the
  // second).
  maco::StandardOtherLineLayoutNode lines(&framework_);
  EXPECT_EQ((std::vector<uint32_t>{12, 6}), Lay(&lines));
  maco::StandardOtherLineBoundaryLayoutNode boundary(&framework_);
  EXPECT_EQ((std::vector<uint32_t>{24}), Lay(&boundary));
  // The area node draws every ready grid.
  maco::StandardPolygonLayoutNode areas(&framework_);
  // The 30 comes from the coarser grid, the very one both line nodes passed over.
  EXPECT_EQ((std::vector<uint32_t>{30}), Lay(&areas));
}

TEST_F(StandardNodeTest, ThroughTheLayerItemsReachTheCollectionQueues) {
  StandardGridResource* resource = AddGrid(data_level_, 10, 10);
  AddSub(resource, maco::kListAreas, 1, 0.0f);
  AddSub(resource, maco::kListAreas, 2, 1.0f);
  maco::StandardPolygonLayoutNode node(&framework_);
  maco::LayerLayoutInput input;
  // LayoutGrids takes no group, so the node has to be given one through its layer input before the
  // call.
  input.group = group_;
  node.SetLayerInput(input);
  auto queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
  auto blended = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
  vitrel::LayoutParameter lp(&framework_);
  lp.SetQueues(queue.Get(), blended.Get());
  node.LayoutGrids(&lp);
  // The sizes are added because the test doesn't fix which of the two queues an item lands in,
  // only that both items arrive.
  EXPECT_EQ(2u, queue->Size() + blended->Size());
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0, 6}, {0, 12}}), Log().ranges);
}

TEST_F(StandardNodeTest, NodesAreMadeByTheirTypeNames) {
  for (const char* name : {"polygon", "otherline", "otherline_boundary"}) {
    vitrel::SmartPtr<vitrel::LayoutNode> node =
        vitrel::SmartPtr<vitrel::LayoutNode>::Adopt(maco::CreateStandardLayoutNode(name, &framework_));
    EXPECT_NE(nullptr, node.Get()) << name;
  }
  // A known name with an extra letter gives null, so a matching prefix is not enough. A null name
  // is answered with null too.
  EXPECT_EQ(nullptr, maco::CreateStandardLayoutNode("polygons", &framework_));
  EXPECT_EQ(nullptr, maco::CreateStandardLayoutNode(nullptr, &framework_));
  vitrel::SmartPtr<vitrel::LayoutNode> boundary =
      vitrel::SmartPtr<vitrel::LayoutNode>::Adopt(maco::CreateStandardLayoutNode("otherline_boundary", &framework_));
  // The name begins with "otherline", itself a valid name, so the cast checks that the longer one
  // yields its own type.
  EXPECT_NE(nullptr, dynamic_cast<maco::StandardOtherLineBoundaryLayoutNode*>(boundary.Get()));
}

TEST_F(StandardNodeTest, InstalledHooksReachTheStandardPluginSourceAndGrid) {
  // Has to run before the plugin, parser and factory are asked for anything, since the checks
  // below look for what these hooks supply.
  maco::InstallPolygonHooks();
  // The plugin's layout nodes.
  auto layer = vitrel::MakeSmart<maco::StandardPolygonLayer>(&framework_, maco::kStandardLayerPolygon);
  maco::StandardPlugin plugin;
  vitrel::SmartPtr<vitrel::LayoutNode> node =
      vitrel::SmartPtr<vitrel::LayoutNode>::Adopt(plugin.CreateLayoutNode("polygon", "160", layer.Get()));
  auto* polygon = dynamic_cast<maco::StandardPolygonLayoutNode*>(node.Get());
  // Asserts rather than expects, because the next check dereferences the pointer.
  ASSERT_NE(nullptr, polygon);
  EXPECT_EQ(&framework_, polygon->GetFramework());
  EXPECT_EQ(nullptr, plugin.CreateLayoutNode("normal", "190", layer.Get()));
  // The source's parser.
  EXPECT_NE(nullptr, dynamic_cast<maco::StandardTileParser*>(maco::MakeStandardParser().Get()));
  // The layout-rule factory's polygon rules.
  maco::LayoutRuleFactory factory;
  factory.FillEntries();
  EXPECT_NE(nullptr, dynamic_cast<maco::BmdPolygonLayoutRule*>(
                         factory.Create(maco::kRuleEntryStandard, maco::kRuleTypeStandardPolygon).Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::BmdPolygonBatchLayoutRule*>(
                         factory.Create(maco::kRuleEntryStandard, maco::kRuleTypeStandardPolygonBatch).Get()));
  // The grid's style update reaches the sub-resources' rules.
  StandardGridResource* resource = AddGrid(data_level_, 10, 10);
  maco::BmdPolygonSubResource* sub = AddSub(resource, maco::kListAreas, 1, 0.0f);
  maco::MapStyleParameter style;
  style.framework = &framework_;
  // Differs from the level 15 that AddSub already applied, so reading 17 back shows the value came
  // through ApplyStyle.
  style.style_level = 17;
  grids_.back()->ApplyStyle(style);
  EXPECT_EQ(17, sub->GetRenderState()->GetLevel());
}

}  // namespace
