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
vitrel::SmartPtr<vitrel::GraphicsResource> MakeReadyRoadResource(
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> batches,
    std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> zlevel_batches);
}  // namespace road_test

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

// A rule that records "p<pass>d<direction>s<sort value>" for every Apply.
class RecordingRule : public maco::LayoutRule {
 public:
  explicit RecordingRule(road_test::Record* record) : record_(record) {}
  vitrel::RendererQueue* Apply(maco::MapLayoutParameter* parameter) override {
    auto* road = dynamic_cast<maco::RoadLayoutParameter*>(parameter);
    auto* batch = dynamic_cast<maco::LineBatchLayoutNode*>(parameter->current_batch);
    if (road == nullptr || batch == nullptr || parameter->state == nullptr ||
        parameter->state->current_entry != batch->GetRenderState()) {
      record_->push_back("bad parameter");
      return nullptr;
    }
    record_->push_back("p" + std::to_string(parameter->pass) + "d" + std::to_string(road->GetDrawDirection()) + "s" +
                       std::to_string(batch->SortValue()));
    return nullptr;
  }
  void BuildRenderItems(maco::MapLayoutParameter*) override {}
  bool UpdateStyleData(maco::MapStyleParameter&) override { return true; }

 private:
  road_test::Record* record_;
};

class FakeReadyGrid : public maco::GridBase {
 public:
  explicit FakeReadyGrid(vitrel::GraphicsResource* resource) : maco::GridBase(nullptr), resource_(resource) {}
  vitrel::GraphicsResource* GetCompleteResource() const override {
    return resource_->GetState() == vitrel::kTileComplete ? resource_.Get() : nullptr;
  }

 private:
  SmartPtr<vitrel::GraphicsResource> resource_;
};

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
  SmartPtr<RecordingRule> rule = MakeSmart<RecordingRule>(&record);
  std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> batches;
  batches.emplace_back(MakeLineBatch(rule.Get(), 30), 3);
  batches.emplace_back(MakeLineBatch(rule.Get(), 10), 1);
  batches.emplace_back(MakeLineBatch(rule.Get(), 90), 9);  // class 9: not a road of the "normal" node
  std::vector<std::pair<std::unique_ptr<maco::LayoutRuleBase>, int32_t>> zlevels;
  zlevels.emplace_back(MakeLineBatch(rule.Get(), 7), 4);
  SmartPtr<vitrel::GraphicsResource> resource =
      road_test::MakeReadyRoadResource(std::move(batches), std::move(zlevels));
  SmartPtr<maco::TileGroup> group = MakeSmart<maco::TileGroup>();
  group->Append(MakeSmart<FakeReadyGrid>(resource.Get()).Get());
  vitrel::LayoutParameter lp(framework.get());

  SmartPtr<maco::RoadNormalLayoutNode> normal = MakeSmart<maco::RoadNormalLayoutNode>(framework.get());
  normal->Submit(group.Get(), 9, 0, 0, 0, nullptr);
  normal->DoLayout(&lp);
  EXPECT_EQ((road_test::Record{"p2d-1s10", "p2d-1s30", "p4d-1s10", "p4d-1s30"}), record);

  record.clear();
  framework->GetStateMachine()->SetInt(maco::kIntStateCurrentZoom, 16);
  SmartPtr<maco::RoadZLevelLayoutNode> zlevel = MakeSmart<maco::RoadZLevelLayoutNode>(framework.get());
  zlevel->Submit(group.Get(), 10, 0, 0, 0, nullptr);
  zlevel->DoLayout(&lp);
  EXPECT_EQ((road_test::Record{"p2d0s7", "p4d0s7"}), record);
}

}  // namespace
