// Road layout nodes laid out on two threads at once, as the layout tree's
// worker threads do: each node's pass and draw direction travel in its own
// layout parameter, so neither sees the other's.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "map_base/roads/road/road_layout_nodes.h"
#include "map_base/roads/road/tests/road_layout_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace {

using road_test::FakeGrid;
using road_test::FakeTile;
using road_test::Record;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr int kFrames = 200;

// Lays a node of `mode` out `kFrames` times over its own tile; every record
// must carry `direction`.
void LayoutMany(vitrel::Framework* framework, int32_t mode, const std::string& direction, int* wrong, int* drawn) {
  Record record;
  SmartPtr<FakeTile> tile = MakeSmart<FakeTile>();
  for (int32_t c = 0; c <= 8; ++c) tile->AddBatch(&record, c, static_cast<float>(c));
  SmartPtr<maco::TileGroup> group = MakeSmart<maco::TileGroup>();
  group->Append(MakeSmart<FakeGrid>(tile.Get()).Get());
  SmartPtr<maco::RoadNormalLayoutNode> node = MakeSmart<maco::RoadNormalLayoutNode>(framework);
  node->SetModeWord(mode);
  node->Submit(group.Get(), 9, 0, 0, 0, nullptr);
  vitrel::LayoutParameter lp(framework);
  for (int frame = 0; frame < kFrames; ++frame) {
    record.clear();
    node->DoLayout(&lp);
    for (const std::string& line : record) {
      if (line.find("d" + direction + "c") == std::string::npos) ++*wrong;
    }
    *drawn += static_cast<int>(record.size());
  }
}

TEST(RoadLayoutNodeMtTest, NodesOnTwoThreadsKeepTheirOwnDirections) {
  auto framework = road_test::MakeFramework();
  framework->GetStateMachine()->SetFloat(maco::kFloatStateStyleZoom, 14.0f);
  int wrong_road = 0;
  int wrong_base = 0;
  int drawn_road = 0;
  int drawn_base = 0;
  std::thread road([&] { LayoutMany(framework.get(), maco::kRoadModeRoad, "-1", &wrong_road, &drawn_road); });
  std::thread base([&] { LayoutMany(framework.get(), maco::kRoadModeTrafficBase, "0", &wrong_base, &drawn_base); });
  road.join();
  base.join();
  EXPECT_EQ(0, wrong_road);
  EXPECT_EQ(0, wrong_base);
  // Mode 20 draws classes 0-8 twice, mode 21 classes 0-4 and 8 twice.
  EXPECT_EQ(kFrames * 18, drawn_road);
  EXPECT_EQ(kFrames * 12, drawn_base);
}

}  // namespace
