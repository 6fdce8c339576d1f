// Expansions of one lane tile on two workers at once: both parsers read the
// same shared record (its tile handle under the record's lock) and build
// into their own grids and resources, with a stand-in creator that submits
// one element per build.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "map_lane/data/lane_tile_data.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/grid/lane_render_parser.h"
#include "map_lane/render/grid/lane_tile_tasks.h"
#include "map_lane/render/tests/lane_builder_fixture.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"

namespace lane {
namespace {

using builder_test::BuilderSource;
using builder_test::Quad;
using veld::lnds::LndsTile;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr int kParsesPerWorker = 20;

// A stored tile with one road area.
LaneTileData StoredAreaTile(uint32_t tileId) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<fb::LaneVec3d> points{{116.40, 39.90, 0.0}, {116.401, 39.90, 0.0}, {116.401, 39.901, 0.0}};
  auto outline = fb::CreateLanePolyline(b, b.CreateVectorOfStructs(points));
  auto areas =
      b.CreateVector(std::vector<flatbuffers::Offset<fb::RoadArea>>{fb::CreateRoadArea(b, 70, 1, 71012, 1, outline)});
  fb::LaneTileBuilder root(b);
  root.add_status(0);
  root.add_tileId(tileId);
  root.add_roadAreas(areas);
  b.Finish(root.Finish());
  LaneTileData data;
  EXPECT_TRUE(data.adoptBytes(b.GetBufferPointer(), b.GetSize(), true));
  return data;
}

TEST(LaneRenderParserMt, TwoWorkersExpandOneSharedRecord) {
  auto source = MakeSmart<BuilderSource>();
  const uint32_t tileId = mortonTileId(26975, 12415, 15);
  auto record = MakeSmart<CZvLaneRenderGridData>(12, tileId, StoredAreaTile(tileId), false);
  LaneCreatorTable table{};
  table[static_cast<size_t>(LaneCreatorKind::kRoadAreaPass0)] = [](LRHDCreator& b, LndsTile& tile) {
    Quad q;
    uint32_t mainKey = tile.roadAreas[0].mainkey;
    uint32_t subKey = tile.roadAreas[0].subkey;
    b.SubmitPlainElement(q.positions.data(), q.textures.data(), 4, q.indexes.data(), 6, mainKey, subKey, 3, false,
                         false, tile.roadAreas[0].id, nullptr);
  };
  // Each worker's grids are made up front on this thread.
  std::vector<SmartPtr<CZvLaneRenderGrid>> grids[2];
  for (auto& list : grids) {
    for (int i = 0; i < kParsesPerWorker; ++i) {
      auto grid = MakeSmart<CZvLaneRenderGrid>(source.Get(), kLaneRenderModeFull);
      grid->SetGuid(qtk::MakeGridKeyEx(15, 26975, 12415, kLaneDataTypeMain, 0));
      grid->Touch();
      list.push_back(grid);
    }
  }
  builder_test::LaneServiceFramework framework;
  auto work = [&record, &table, &framework](std::vector<SmartPtr<CZvLaneRenderGrid>>* list) {
    for (const SmartPtr<CZvLaneRenderGrid>& grid : *list) {
      auto parser = MakeSmart<CZvLrParser>(framework.get());
      parser->SetCreatorTable(&table);
      vitrel::ParserParameter param;
      param.resource = grid->GetCurrentResource();
      param.data = record.Get();
      parser->Parse(&param);
    }
  };
  std::thread first(work, &grids[0]);
  std::thread second(work, &grids[1]);
  first.join();
  second.join();
  for (auto& list : grids) {
    for (const SmartPtr<CZvLaneRenderGrid>& grid : list) {
      auto* resource = dynamic_cast<CZvLRBaseResource*>(grid->GetCurrentResource());
      ASSERT_NE(resource, nullptr);
      EXPECT_FALSE(resource->IsFailed());
      EXPECT_EQ(resource->GetBuilt().records.size(), 1u);
      EXPECT_EQ(resource->GetBatches().size(), 1u);
    }
  }
  // The record still holds its tile.
  EXPECT_FALSE(record->GetTile().empty());
}

// Two workers build tiles that name the same ids (a resource and the one
// that replaces it) and drop them again, while a reader asks the names: a
// name read is always one of the builds', and once both builds are gone no
// id is left.
TEST(LaneElementListMtTest, BuildsTakeAndLeaveIdsWhileNamesAreRead) {
  constexpr int kRounds = 200;
  constexpr uint64_t kIds = 8;
  SmartPtr<LaneElementList> list = MakeSmart<LaneElementList>();
  std::atomic<bool> done{false};
  auto build = [&list](const char* name) {
    for (int round = 0; round < kRounds; ++round) {
      auto registration = MakeSmart<LaneElementRegistration>(list);
      for (uint64_t id = 0; id < kIds; ++id) registration->Add(id, name);
    }
  };
  int unexpected = 0;
  std::thread reader([&] {
    std::string name;
    while (!done.load(std::memory_order_acquire)) {
      for (uint64_t id = 0; id < kIds; ++id) {
        if (list->FindName(id, &name) && name != "north" && name != "south") ++unexpected;
      }
    }
  });
  std::thread north(build, "north");
  std::thread south(build, "south");
  north.join();
  south.join();
  done.store(true, std::memory_order_release);
  reader.join();
  EXPECT_EQ(unexpected, 0);
  EXPECT_EQ(list->Registry().Count(), 0u);
}

}  // namespace
}  // namespace lane
