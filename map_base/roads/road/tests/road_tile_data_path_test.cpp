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
// every road class be built. Vertex data is laid by the view's line render
// effects, which do not exist yet either: the second test stands one in
// (one vertex per road point) on a headless GL render system, so that the
// render side builds the tile's GPU buffers.
#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "gtest/gtest.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/load/tile_load_task.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/geometry/batch/line_batch_constants.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/geometry/batch/line_build_effect.h"
#include "map_base/geometry/batch/line_geometry_group.h"
#include "map_base/geometry/contour/road_line.h"
#include "map_base/mesh/layout_rule_base.h"
#include "map_base/mesh/mesh_builder_base.h"
#include "map_base/mesh/mesh_constants.h"
#include "map_base/mesh/tests/batch_draw_support.h"
#include "map_base/mesh/vertex_batch_buffer.h"
#include "map_base/roads/road/road_constants.h"
#include "map_base/roads/road/road_expand_constants.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_base/roads/road/tests/one_line_style.h"
#include "map_base/roads/road/tests/road_test_support.h"
#include "qtk/grid_key.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/loader.h"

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

// The strip line style every road of the view takes.
maco::LayoutStyleRecord OneLineRecord() {
  maco::LayoutStyleRecord record;
  record.line_kinds[0] = kStripLineType;
  record.style_kind = kStyleKindLine;
  record.width = kRoadWidth;
  return record;
}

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

// One level-14 road tile of the fixture city through the data path of
// `view`; the states its resource took, from the first, go to `states`.
class RoadTileDataPath {
 public:
  explicit RoadTileDataPath(roadtest::RoadView* view) : view_(view) {
    styles = MakeSmart<maco::testing_support::OneLineStyle>(OneLineRecord());
    EXPECT_TRUE(vitrel::ServiceTable(Framework()).Add(maco::kRoadLineStyleLookupService, styles.Get()));
    // The road classifier answers class 0, which the road scene has not
    // switched on.
    view_->States()->SetBool(maco::kBoolBuildAllRoadClasses, true);
  }
  ~RoadTileDataPath() { vitrel::ServiceTable(Framework()).Remove(maco::kRoadLineStyleLookupService); }

  vitrel::Framework* Framework() { return view_->Framework(); }

  void Run() {
    // The city's level-14 tile, served by the data service.
    const bmd::FixtureCity city(kCitySeed);
    const bmd::FixtureTileId id =
        bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
    bmd::TileData tile;
    ASSERT_TRUE(city.MakeRoadTile(id, &tile));
    ASSERT_FALSE(tile.lines.empty());
    bmd::TileBlob stored;
    ASSERT_TRUE(city.MakeRoadBlob(id, &stored));
    view_->map.answers = {FixtureRoadBlob(stored)};

    grid = MakeSmart<RecordingRoadGrid>(view_->source.Get());
    grid->SetGuid(maco::MakeGridKeyEx(id.level, static_cast<int32_t>(id.column), static_cast<int32_t>(id.row),
                                      static_cast<uint32_t>(maco::kRoadDataType), 0));
    grid->Touch();
    resource = dynamic_cast<RecordingRoadResource*>(grid->GetCurrentResource());
    ASSERT_NE(resource, nullptr);
    states = {resource->GetState()};

    // Logic thread: the update hands the resource to the loader, whose
    // local provider makes the road load task.
    vitrel::VisitorParameter visit;
    grid->Update(&visit);
    vitrel::LoadParameter load;
    EXPECT_TRUE(view_->loader->LoadRequests(&load));
    ASSERT_EQ(view_->proxy->tasks.size(), 1u);
    ASSERT_NE(dynamic_cast<maco::RoadTileLoadTask*>(view_->proxy->tasks[0].Get()), nullptr);

    // Pool: the load task reads the tile and entrusts its expansion.
    view_->RunAndDrop(0);
    ASSERT_EQ(view_->map.reads.size(), 1u);
    ASSERT_EQ(view_->proxy->tasks.size(), 1u);
    ASSERT_NE(dynamic_cast<maco::TileExpandTask*>(view_->proxy->tasks[0].Get()), nullptr);

    // Pool: the expansion parses the tile into line batches.
    view_->RunAndDrop(0);
    EXPECT_TRUE(view_->proxy->tasks.empty());
    EXPECT_EQ(resource->GetState(), vitrel::kTileExpanded);

    // Logic thread: the grid commits the resource; render thread: the
    // queue creates it.
    grid->Update(&visit);
    vitrel::ResourceQueue* queue = Framework()->GetResourceQueue();
    ASSERT_NE(queue, nullptr);
    queue->Flush();
    EXPECT_TRUE(queue->Process(kCreationBudgetMs));
    states.insert(states.end(), resource->states.begin(), resource->states.end());
  }

  // The batches of the plain list and of the z-level lists.
  std::vector<maco::LineBatchLayoutNode*> Batches() const {
    std::vector<maco::LineBatchLayoutNode*> batches;
    for (const RoadGridResource::ClassedBatch& entry : resource->GetPlainList()) {
      batches.push_back(dynamic_cast<maco::LineBatchLayoutNode*>(entry.batch.get()));
    }
    for (int32_t z = 0; z < maco::kRoadZLevelCount; ++z) {
      for (const auto& batch : *resource->GetZLevelList(z)) {
        batches.push_back(dynamic_cast<maco::LineBatchLayoutNode*>(batch.get()));
      }
    }
    return batches;
  }

  SmartPtr<maco::testing_support::OneLineStyle> styles;
  SmartPtr<RecordingRoadGrid> grid;
  RecordingRoadResource* resource = nullptr;
  std::vector<int32_t> states;

 private:
  roadtest::RoadView* view_;
};

// Committing to the resource queue passes through state 8 on the way to 9.
const std::vector<int32_t> kDataPathStates = {
    vitrel::kTileNeedsData,       vitrel::kTileQueuedLocal, vitrel::kTileExpansionEntrusted,
    vitrel::kTileHeldByExpansion, vitrel::kTileExpanded,    vitrel::kTileQueuedForCreation,
    vitrel::kTileComplete};

TEST(RoadTileDataPathTest, FixtureCityRoadTileGoesFromRequestToACompleteResource) {
  roadtest::RoadView view;
  RoadTileDataPath path(&view);
  ASSERT_NO_FATAL_FAILURE(path.Run());
  RecordingRoadResource* resource = path.resource;
  EXPECT_EQ(path.states, kDataPathStates);
  EXPECT_EQ(path.grid->GetCompleteResource(), resource);
  EXPECT_EQ(path.grid->GetDataVersion(), static_cast<int32_t>(kTileVersion));
  EXPECT_EQ(resource->GetDataVersion(), static_cast<int32_t>(kTileVersion));

  // The resource holds the tile's roads as line batches of the installed
  // style whose geometry groups took the roads' points. This view has no
  // line render effect to lay vertex data (see the next test); the road
  // lines themselves are let go once the tile is expanded.
  EXPECT_FALSE(resource->IsEmpty());
  EXPECT_GT(path.styles->asked, 0);
  const std::vector<maco::LineBatchLayoutNode*> batches = path.Batches();
  ASSERT_FALSE(batches.empty());
  size_t grouped = 0;
  uint64_t points = 0;
  for (maco::LineBatchLayoutNode* batch : batches) {
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->StyleRecord(), path.styles->Record());
    grouped += batch->HasGeometryGroups() ? 1 : 0;
    for (const auto& group : batch->Groups()) points += group->VertexCounter();
  }
  EXPECT_GT(grouped, 0u);
  EXPECT_GE(points, 2u * grouped);
  EXPECT_EQ(resource->GetVertexBytes(), 0);
}

// Stands in for the view's road strip effect: one vertex per road point at
// its (x, y), a line index pair per segment.
class PointStripEffect : public maco::LineBuildEffect {
 public:
  std::unique_ptr<maco::VertexBatchBuffer> Build(const maco::LineBuildParameter& parameter) override {
    // The 3D builder hands over the batch, not road lines.
    if (parameter.buildType != maco::kBuildTypeStrip || parameter.source == nullptr) return nullptr;
    const auto* roads = static_cast<const std::vector<SmartPtr<maco::CZvRoad>>*>(parameter.source);
    auto buffer = std::make_unique<maco::VertexBatchBuffer>(maco::kVertexLayoutPositionExtrusionUv, 0);
    for (const auto& road : *roads) {
      maco::MeshBuilderBase builder;
      builder.SetVertexLayoutId(maco::kVertexLayoutPositionExtrusionUv);
      ::MeshIndexArray& mesh = builder.GetMesh();
      mesh.init();
      mesh.index_base = buffer->GetVertexCount();
      for (uint16_t i = 0; i < road->PointCount(); ++i) {
        const float* p = road->Points() + i * road->Stride();
        mesh.addVertex24({p[0], p[1], 0.0f}, {0, 0}, {0, 0, 0});
        if (i > 0) {
          mesh.addIndex(i - 1);
          mesh.addIndex(i);
        }
      }
      buffer->CopyFrom(&builder);
      laid_points += road->PointCount();
    }
    return buffer;
  }
  uint64_t laid_points = 0;
};

// With a render system and a line effect the expanded tile carries vertex
// and index data, which the render side turns into the batch set's GPU
// buffers on the way to state 9.
class RoadTileDataPathRenderTest : public maco::batch_test::BatchDrawTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenContext(false)); }
};

TEST_F(RoadTileDataPathRenderTest, ExpandedRoadTileBuildsItsBuffers) {
  roadtest::RoadView view;
  vitrel::Framework* framework = view.Framework();
  framework->SetRenderSystem(rs_.Get());
  SmartPtr<PointStripEffect> effect = MakeSmart<PointStripEffect>();
  auto factory = MakeSmart<maco::LineEffectFactory>(
      [&effect](int32_t, int32_t) { return SmartPtr<maco::LineBuildEffect>(effect.Get()); });
  auto table = MakeSmart<vitrel::ComponentTable>(false);
  ASSERT_TRUE(table->Add(maco::LineEffectFactoryId(), factory.Get()));
  auto core = MakeSmart<CoreUserParameter>(framework);
  core->GetPointLights().SetComponentTable(1, table.Get());
  ASSERT_TRUE(maco::SetCullServices(framework, core.Get()));

  {
    RoadTileDataPath path(&view);
    // The expansion reads the switches of the frame the view published, not
    // the state machine, which the logic thread writes meanwhile.
    core->PublishFrameContext(maco::FrameContext());
    view.States()->SetBool(maco::kBoolBuildAllRoadClasses, false);
    ASSERT_NO_FATAL_FAILURE(path.Run());
    EXPECT_EQ(path.states, kDataPathStates);
    RoadGridResource* resource = path.resource;
    ASSERT_GT(effect->laid_points, 0u);
    // The vertex bytes are the laid points at 24 bytes each; the staged
    // copies are freed once the buffers exist.
    EXPECT_EQ(static_cast<uint64_t>(resource->GetVertexBytes()),
              effect->laid_points *
                  static_cast<uint64_t>(maco::VertexBatchBuffer::VertexSizeOf(maco::kVertexLayoutPositionExtrusionUv)));
    EXPECT_GT(resource->GetIndexBytes(), 0);
    ASSERT_NE(resource->GetBatchSet(), nullptr);
    EXPECT_TRUE(resource->GetStagingVertices().empty());
    EXPECT_TRUE(resource->GetStagingIndices().empty());
    uint64_t group_vertices = 0;
    for (maco::LineBatchLayoutNode* batch : path.Batches()) {
      for (const auto& group : batch->Groups()) group_vertices += group->Set0().vertexCount;
    }
    EXPECT_EQ(group_vertices, effect->laid_points);
  }
  maco::SetCullServices(framework, nullptr);
  framework->SetRenderSystem(nullptr);
}

}  // namespace
