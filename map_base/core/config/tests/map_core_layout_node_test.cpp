#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "render/framework/layout/layout_parameter.h"

namespace maco {
namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

// Notes the record current while its grids are laid out.
class GridNode : public MapCoreLayoutNode {
 public:
  void LayoutGrids(vitrel::LayoutParameter* lp) override {
    const MapCoreLayoutRecord* record = CurrentLayoutRecord(lp);
    seen.push_back(record != nullptr ? *record : MapCoreLayoutRecord());
  }
  std::vector<MapCoreLayoutRecord> seen;
};

// A child that notes the record it finds.
class ChildNode : public vitrel::LayoutNode {
 public:
  void DoLayout(vitrel::LayoutParameter* lp) override { record = CurrentLayoutRecord(lp); }
  const MapCoreLayoutRecord* record = nullptr;
};

TEST(MapCoreLayoutNodeTest, LaysGridsOutUnderItsRecordAndClearsTheDirtyFlag) {
  SmartPtr<GridNode> node = MakeSmart<GridNode>();
  node->SetId(120);
  SmartPtr<ChildNode> child = MakeSmart<ChildNode>();
  node->AddChild(child.Get());
  SmartPtr<TileGroup> group = MakeSmart<TileGroup>();
  uint8_t dirty = 1;
  LayerLayoutInput input;
  input.group = group;
  input.style_id = 31;
  input.layer_id = 7;
  input.flag_b = 1;
  input.dirty_flag = &dirty;
  node->SetLayerInput(input);

  vitrel::LayoutParameter lp;
  MapCoreLayoutRecord outer;
  lp.SetContext(kLayoutRecordSlot, &outer);
  // An empty group: no grid layout, but the children run under the record.
  node->Layout(&lp);
  EXPECT_TRUE(node->seen.empty());
  EXPECT_EQ(dirty, 0);
  EXPECT_EQ(child->record, &node->GetRecord());
  EXPECT_EQ(CurrentLayoutRecord(&lp), &outer);

  group->Append(MakeSmart<GridBase>(nullptr).Get());
  node->Layout(&lp);
  ASSERT_EQ(node->seen.size(), 1u);
  EXPECT_EQ(node->seen[0].node_id, 120);
  EXPECT_EQ(node->seen[0].style_id, 31);
  EXPECT_EQ(node->seen[0].layer_id, 7);
  EXPECT_EQ(node->seen[0].flag_b, 1);

  node->ResetLayerInput();
  EXPECT_FALSE(node->GetLayerInput().group);
  EXPECT_EQ(node->GetLayerInput().style_id, kNoLayerStyle);
  EXPECT_EQ(node->GetLayerInput().layer_id, -1);
  EXPECT_EQ(node->GetLayerInput().dirty_flag, nullptr);
}

}  // namespace
}  // namespace maco
