// A road tile of the fixture city from the data path to a complete
// resource: the grid's update hands its resource to the road loader, the
// local provider's road load task reads the tile from the data service and
// entrusts its expansion, the expansion task runs the road parser and the
// road line expander, the grid commits the expanded resource and the
// framework's resource queue creates it. Every state the resource takes is
// recorded.
//
// The view's line styles do not come through the data path yet: the test
// registers the least road line style look-up (one strip line style for
// every pair of style words) in the framework's object registry, and lets
// every road class be built.
#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/batch/line_batch_layout_node.h"
#include "map_base/batch/line_geometry_group.h"
#include "map_base/grid/grid_key.h"
#include "map_base/grid/resource_state.h"
#include "map_base/layout/layout_rule.h"
#include "map_base/load/tile_load_task.h"
#include "map_base/mesh/layout_rule_base.h"
#include "map_base/road/road_constants.h"
#include "map_base/road/road_expand_constants.h"
#include "map_base/road/road_grid.h"
#include "map_base/road/road_line_expand.h"
#include "map_base/road/tests/road_test_support.h"
#include "map_base/standard/tile_expand_task.h"
#include "map_data/bmd/fixture_city.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/loader.h"
#include "render/framework/visitor.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr uint64_t kCitySeed = 7;
constexpr uint32_t kTileVersion = 8200;
// Line-kind codes of a road strip (line type 2, no second kind).
constexpr uint8_t kStripLineType = 2;
constexpr int32_t kStyleKindLine = 4;
constexpr float kRoadWidth = 6.0f;
// Creation budget of the render side's queue step: generous, the queue
// creates at least one wrapper anyway.
constexpr int32_t kCreationBudgetMs = 1000;

// A road grid resource that records every state it is given.
class RecordingRoadResource : public RoadGridResource {
 public:
  void SetState(int32_t state) override {
    states.push_back(state);
    RoadGridResource::SetState(state);
  }
  std::vector<int32_t> states;
};

class RecordingRoadGrid : public RoadGrid {
 public:
  using RoadGrid::RoadGrid;

 protected:
  SmartPtr<CZvCommonGridResource> CreateGridResource() override {
    SmartPtr<RecordingRoadResource> resource = MakeSmart<RecordingRoadResource>();
    resource->BindGrid(this);
    return resource;
  }
};

// The view's line style look-up: one strip line style record for every
// pair of style words.
class OneLineStyle : public maco::RoadLineStyleLookup {
 public:
  OneLineStyle() {
    record_.line_kinds[0] = kStripLineType;
    record_.style_kind = kStyleKindLine;
    record_.width = kRoadWidth;
  }
  bool FindLineStyle(uint32_t word0, uint32_t /*word1*/, maco::RoadExpandStyle* style) override {
    ++asked;
    style->styleId = static_cast<int32_t>(word0 & 0x7fffffffu);
    style->record = &record_;
    return true;
  }
  const maco::LayoutStyleRecord* Record() const { return &record_; }
  int32_t asked = 0;

 private:
  maco::LayoutStyleRecord record_;
};

// The blob the data service answers for a fixture road tile: its main and
// name buffers, held by the blob.
veld::mapdata::MapDataBlob FixtureRoadBlob(const bmd::TileBlob& tile) {
  auto held = std::make_shared<std::pair<std::string, std::string>>(tile.main, tile.names);
  veld::mapdata::MapDataBlob blob = loadtest::Blob(std::string(), kTileVersion);
  blob.data = reinterpret_cast<const uint8_t*>(held->first.data());
  blob.size = static_cast<uint32_t>(held->first.size());
  if (!held->second.empty()) {
    blob.extraData = reinterpret_cast<const uint8_t*>(held->second.data());
    blob.extraSize = static_cast<uint32_t>(held->second.size());
  }
  blob.holder = held;
  return blob;
}

TEST(RoadTileDataPathTest, FixtureCityRoadTileGoesFromRequestToACompleteResource) {
  roadtest::RoadView view;
  vitrel::Framework* framework = view.Framework();
  SmartPtr<OneLineStyle> styles = MakeSmart<OneLineStyle>();
  ASSERT_TRUE(framework->GetObjectRegistry()->Add(maco::RoadLineStyleLookup::RegistryId(), styles.Get()));
  // The road classifier answers class 0, which the road scene has not
  // switched on.
  view.States()->SetBool(maco::kBoolBuildAllRoadClasses, true);

  // The city's level-14 tile, served by the data service.
  const bmd::FixtureCity city(kCitySeed);
  const bmd::FixtureTileId id =
      bmd::TileIdFromKey(bmd::MakeTileKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
  bmd::TileData tile;
  ASSERT_TRUE(city.MakeRoadTile(id, &tile));
  size_t road_count = 0;
  for (const auto& group : tile.lines) road_count += group.features.size();
  ASSERT_GT(road_count, 0u);
  bmd::TileBlob stored;
  ASSERT_TRUE(city.MakeRoadBlob(id, &stored));
  view.map.answers = {FixtureRoadBlob(stored)};

  SmartPtr<RecordingRoadGrid> grid = MakeSmart<RecordingRoadGrid>(view.source.Get());
  grid->SetGuid(maco::MakeGridKeyEx(id.level, static_cast<int32_t>(id.column), static_cast<int32_t>(id.row),
                                    static_cast<uint32_t>(maco::kRoadDataType), 0));
  grid->Touch();
  auto* resource = dynamic_cast<RecordingRoadResource*>(grid->GetCurrentResource());
  ASSERT_NE(resource, nullptr);
  std::vector<int32_t> states = {resource->GetState()};

  // Logic thread: the update hands the resource to the loader, whose local
  // provider makes the road load task.
  vitrel::VisitorParameter visit;
  grid->Update(&visit);
  vitrel::LoadParameter load;
  EXPECT_TRUE(view.loader->LoadRequests(&load));
  ASSERT_EQ(view.proxy->tasks.size(), 1u);
  ASSERT_NE(dynamic_cast<maco::RoadTileLoadTask*>(view.proxy->tasks[0].Get()), nullptr);

  // Pool: the load task reads the tile and entrusts its expansion.
  view.RunAndDrop(0);
  ASSERT_EQ(view.map.reads.size(), 1u);
  ASSERT_EQ(view.proxy->tasks.size(), 1u);
  ASSERT_NE(dynamic_cast<maco::TileExpandTask*>(view.proxy->tasks[0].Get()), nullptr);

  // Pool: the expansion parses the tile into line batches.
  view.RunAndDrop(0);
  EXPECT_TRUE(view.proxy->tasks.empty());
  EXPECT_EQ(resource->GetState(), vitrel::kTileExpanded);

  // Logic thread: the grid commits the resource; render thread: the queue
  // creates it.
  grid->Update(&visit);
  vitrel::ResourceQueue* queue = framework->GetResourceQueue();
  ASSERT_NE(queue, nullptr);
  queue->Flush();
  EXPECT_TRUE(queue->Process(kCreationBudgetMs));

  states.insert(states.end(), resource->states.begin(), resource->states.end());
  // Committing to the resource queue passes through state 8 on the way to 9.
  const std::vector<int32_t> expected = {vitrel::kTileNeedsData,        vitrel::kTileQueuedLocal,
                                         vitrel::kTileExpansionEntrusted, vitrel::kTileHeldByExpansion,
                                         vitrel::kTileExpanded,          vitrel::kTileQueuedForCreation,
                                         vitrel::kTileComplete};
  EXPECT_EQ(states, expected);
  EXPECT_EQ(grid->GetCompleteResource(), resource);
  EXPECT_EQ(grid->GetDataVersion(), static_cast<int32_t>(kTileVersion));
  EXPECT_EQ(resource->GetDataVersion(), static_cast<int32_t>(kTileVersion));

  // The resource holds the tile's roads as line batches of the installed
  // style whose geometry groups took the roads' points. (The vertex data
  // itself is laid by the view's line render effects, which this view does
  // not have; the points' road lines are let go once the tile is expanded.)
  EXPECT_FALSE(resource->IsEmpty());
  EXPECT_GT(styles->asked, 0);
  std::vector<maco::LineBatchLayoutNode*> batches;
  for (const RoadGridResource::ClassedBatch& entry : resource->GetPlainList()) {
    batches.push_back(dynamic_cast<maco::LineBatchLayoutNode*>(entry.batch.get()));
  }
  for (int32_t z = 0; z < maco::kRoadZLevelCount; ++z) {
    for (const auto& batch : *resource->GetZLevelList(z)) {
      batches.push_back(dynamic_cast<maco::LineBatchLayoutNode*>(batch.get()));
    }
  }
  ASSERT_FALSE(batches.empty());
  size_t grouped = 0;
  uint64_t points = 0;
  for (maco::LineBatchLayoutNode* batch : batches) {
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->StyleRecord(), styles->Record());
    grouped += batch->HasGeometryGroups() ? 1 : 0;
    for (const auto& group : batch->Groups()) points += group->VertexCounter();
  }
  EXPECT_GT(grouped, 0u);
  EXPECT_GE(points, 2u * grouped);
  framework->GetObjectRegistry()->Remove(maco::RoadLineStyleLookup::RegistryId());
}

}  // namespace
