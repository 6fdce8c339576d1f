// The road layout nodes with real road grid resources and line batches: the
// batches' layout rules are asked in the nodes' order, with the pass, draw
// direction and batch in the road layout parameter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/roads/road/road_layout_nodes.h"
#include "map_base/roads/road/tests/road_layout_test_support.h"

namespace road_test {
// Each pair in batches ties a rule to its road class, and each pair in zlevel_batches ties one to
// its z level. Both lists come in by value, so callers move them in and give up ownership of the
// rules.
vitrel::SmartPtr<vitrel::GraphicsResource> MakeReadyRoadResource(
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> batches,
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> zlevel_batches);
// The key is what sets two tiles apart when their batches have equal sort values, so a test that
// compares tiles gives each its own.
vitrel::SmartPtr<vitrel::GraphicsResource> MakeKeyedReadyRoadResource(
    uint64_t key, std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> batches,
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> zlevel_batches);
}  // namespace road_test

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

// A rule that records "p<pass>d<direction>s<sort value>" for every Apply.
class RecordingRule : public maco::LayoutRule {
 public:
  // The record is borrowed, not owned, and has to outlive the rule. Tests declare it before the
  // rules that write to it.
  explicit RecordingRule(road_test::Record* record) : record_(record) {}
  vitrel::RendererQueue* Apply(maco::MapLayoutParameter* parameter) override {
    auto* road = dynamic_cast<maco::RoadLayoutParameter*>(parameter);
    auto* batch = dynamic_cast<maco::LineBatchLayoutNode*>(parameter->current_batch);
    // A layout node has to pass a road parameter whose current batch is a line batch, and the
    // state's current entry has to be that batch's own render state. A mismatch puts text in the
    // record that no expected list contains, so the comparison fails without a crash.
    if (road == nullptr || batch == nullptr || parameter->state == nullptr ||
        parameter->state->current_entry != batch->GetRenderState()) {
      record_->push_back("bad parameter");
      return nullptr;
    }
    // Pass 2, direction -1 and sort value 10 give "p2d-1s10".
    record_->push_back("p" + std::to_string(parameter->pass) + "d" + std::to_string(road->GetDrawDirection()) + "s" +
                       std::to_string(batch->SortValue()));
    return nullptr;
  }
  void BuildRenderItems(maco::MapLayoutParameter*) override {}
  bool UpdateStyleData(maco::MapStyleParameter&) override { return true; }

 private:
  road_test::Record* record_;
};

// Holds a reference to one resource and gives it out only while its state is kTileComplete. The
// state is read on every call, so a later change of state shows at once.
class FakeReadyGrid : public maco::GridBase {
 public:
  explicit FakeReadyGrid(vitrel::GraphicsResource* resource) : maco::GridBase(nullptr), resource_(resource) {}
  vitrel::GraphicsResource* GetCompleteResource() const override {
    return resource_->GetState() == vitrel::kTileComplete ? resource_.Get() : nullptr;
  }

 private:
  SmartPtr<vitrel::GraphicsResource> resource_;
};

// The rule is set on the render state rather than on the batch, so the state has to be attached
// before a layout node can reach the rule through the batch.
std::unique_ptr<maco::LayoutRuleBase> MakeLineBatch(maco::LayoutRule* rule, uint16_t sort_value) {
  auto batch = std::make_unique<maco::LineBatchLayoutNode>(0.0, 0.0);
  batch->SetSortValue(sort_value);
  SmartPtr<maco::BatchRenderState> state = MakeSmart<maco::BatchRenderState>();
  state->SetLayoutRule(rule);
  batch->SetRenderState(state.Get());
  return batch;
}

TEST(RoadLayoutRulesTest, RoadGridBatchesAreDrawnThroughTheirRulesInSortOrder) {
  auto framework = road_test::MakeFramework();
  road_test::Record record;
  // One rule serves all the batches, so the record is a single sequence across passes and lists.
  // The sort value in each entry tells which batch was drawn.
  SmartPtr<RecordingRule> rule = MakeSmart<RecordingRule>(&record);
  std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> batches;
  // 30 goes in before 10 so that the order of adding differs from the sort order; a node that did
  // not sort would record s30 first.
  batches.emplace_back(MakeLineBatch(rule.Get(), 30), 3);
  batches.emplace_back(MakeLineBatch(rule.Get(), 10), 1);
  batches.emplace_back(MakeLineBatch(rule.Get(), 90), 9);  // class 9: not a road of the "normal" node
  std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> zlevels;
  // The sort value 7 is below both 10 and 30, so this batch would show up at the front of the
  // normal node's record if that node took z-level batches.
  zlevels.emplace_back(MakeLineBatch(rule.Get(), 7), 4);
  SmartPtr<vitrel::GraphicsResource> resource =
      road_test::MakeReadyRoadResource(std::move(batches), std::move(zlevels));
  SmartPtr<maco::TileGroup> group = MakeSmart<maco::TileGroup>();
  group->Append(MakeSmart<FakeReadyGrid>(resource.Get()).Get());
  vitrel::LayoutParameter lp(framework.get());

  SmartPtr<maco::RoadNormalLayoutNode> normal = MakeSmart<maco::RoadNormalLayoutNode>(framework.get());
  normal->Submit(group.Get(), 9, 0, 0, 0, nullptr);
  normal->DoLayout(&lp);
  // All of pass 2 comes before pass 4, and the batches are sorted within each pass. Neither s90
  // nor s7 may appear.
  EXPECT_EQ((road_test::Record{"p2d-1s10", "p2d-1s30", "p4d-1s10", "p4d-1s30"}), record);

  // The z-level node lays out the same group, so the normal node's entries have to go first.
  record.clear();
  framework->GetStateMachine()->SetInt(maco::kIntStateCurrentZoom, 16);
  SmartPtr<maco::RoadZLevelLayoutNode> zlevel = MakeSmart<maco::RoadZLevelLayoutNode>(framework.get());
  zlevel->Submit(group.Get(), 10, 0, 0, 0, nullptr);
  zlevel->DoLayout(&lp);
  // The z-level node reports direction 0 where the normal node reports -1.
  EXPECT_EQ((road_test::Record{"p2d0s7", "p4d0s7"}), record);
}

// A rule that records "<tag>p<pass>" for every Apply.
class TagRule : public maco::LayoutRule {
 public:
  TagRule(road_test::Record* record, std::string tag) : record_(record), tag_(std::move(tag)) {}
  vitrel::RendererQueue* Apply(maco::MapLayoutParameter* parameter) override {
    // The tag "b10'" in pass 2 gives "b10'p2".
    record_->push_back(tag_ + "p" + std::to_string(parameter->pass));
    return nullptr;
  }
  void BuildRenderItems(maco::MapLayoutParameter*) override {}
  bool UpdateStyleData(maco::MapStyleParameter&) override { return true; }

 private:
  road_test::Record* record_;
  std::string tag_;
};

// Batches of one order value in two tiles are drawn in the same order
// whichever tile comes first in the group: by tile key, then by their place
// in the tile.
TEST(RoadLayoutRulesTest, BatchesOfOneOrderValueDrawTheSameWhateverTheTileOrder) {
  auto framework = road_test::MakeFramework();
  framework->GetStateMachine()->SetInt(maco::kIntStateCurrentZoom, 16);
  road_test::Record record;
  // Keeps a reference to each rule for the whole test, because the batches are handed only raw
  // pointers. Growth of the vector moves the smart pointers, not the rules they point to.
  std::vector<SmartPtr<TagRule>> rules;
  auto batch = [&](const char* tag, uint16_t sort_value) {
    rules.push_back(MakeSmart<TagRule>(&record, tag));
    return MakeLineBatch(rules.back().Get(), sort_value);
  };
  using Batches = std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>>;
  // Tile "a" has the larger key; both have roads of order 10 and 20, an
  // after-line feature of order 5 and a z-level 4 stretch of order 7.
  auto tile = [&](const char* name, uint64_t key) {
    const std::string n = name;
    Batches plain;
    // Order 20 is added before order 10, so the expected lists also prove the sorting inside one
    // tile.
    plain.emplace_back(batch((n + "20").c_str(), 20), 1);
    plain.emplace_back(batch((n + "10").c_str(), 10), 1);
    // This has the same order value as the batch before it but another class. Only its later place
    // in the tile puts it second, as in "b10p2", "b10'p2".
    plain.emplace_back(batch((n + "10'").c_str(), 10), 3);
    // Order 5 would sort ahead of everything in the normal node, so its absence from that expected
    // list shows that the node picks by class.
    plain.emplace_back(batch((n + "L").c_str(), 5), maco::kRoadClassAfterLine);
    Batches zlevels;
    zlevels.emplace_back(batch((n + "Z").c_str(), 7), 4);
    return road_test::MakeKeyedReadyRoadResource(key, std::move(plain), std::move(zlevels));
  };
  // The keys run against the names: 0x1001 is below 0x2001, so b's batches come before a's at
  // equal order.
  const SmartPtr<vitrel::GraphicsResource> a = tile("a", 0x2001);
  const SmartPtr<vitrel::GraphicsResource> b = tile("b", 0x1001);

  struct Case {
    const char* node;
    road_test::Record expected;
  };
  // The order value decides first, then the key, then the place in the tile. For the normal node
  // that gives b10, b10', a10, a10', b20, a20 in pass 2 and the same again in pass 4. The
  // after-line node draws in pass 4 only.
  const Case cases[] = {
      {"normal",
       {"b10p2", "b10'p2", "a10p2", "a10'p2", "b20p2", "a20p2", "b10p4", "b10'p4", "a10p4", "a10'p4", "b20p4",
        "a20p4"}},
      {"zlevel", {"bZp2", "aZp2", "bZp4", "aZp4"}},
      {"after_line", {"bLp4", "aLp4"}},
  };
  for (const Case& c : cases) {
    // Both ways of filling the group are held to the same expected list.
    for (bool a_first : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.node << (a_first ? ", tile a first" : ", tile b first"));
      SmartPtr<maco::TileGroup> group = MakeSmart<maco::TileGroup>();
      group->Append(MakeSmart<FakeReadyGrid>((a_first ? a : b).Get()).Get());
      group->Append(MakeSmart<FakeReadyGrid>((a_first ? b : a).Get()).Get());
      // The factory returns a raw pointer, and Adopt puts it under the smart pointer's ownership.
      SmartPtr<maco::RoadLayoutNodeBase> node =
          SmartPtr<maco::RoadLayoutNodeBase>::Adopt(maco::CreateRoadLayoutNode(c.node, framework.get()));
      node->SetModeWord(maco::kRoadModeRoad);
      node->Submit(group.Get(), 2, 0, 0, 0, nullptr);
      vitrel::LayoutParameter lp(framework.get());
      // The record is shared by all the runs, so without this the second run would be compared
      // with the entries of both.
      record.clear();
      node->DoLayout(&lp);
      EXPECT_EQ(c.expected, record);
    }
  }
}

}  // namespace
