// The label batches of a lane tile's names are attached to its grid
// resource by the expand task on a worker while the label frame collects
// the labels of the lane scene's visible grids on the logic thread: the
// frame reads a resource's batches only once the expansion has handed the
// resource over (state 7 on), so it never walks a list the worker grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_host.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/effect/label_batch.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "platform/tests/wait_until.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/pipeline/base_view.h"

namespace {

class LaneSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene*) override { return true; }
};

class LaneGrid : public maco::GridBase {
 public:
  LaneGrid(maco::TileSource* source, vitrel::GraphicsResource* data) : maco::GridBase(source) { SetResource(data); }
};

class LaneName : public veld::BaseLabelItem {};

TEST(LabelSceneLaneBatchesThreads, BatchesAttachedOnAWorkerAreReadOnlyOnceTheTileIsHandedOver) {
  constexpr int kTiles = 24;
  constexpr int kBatchesPerTile = 3;
  constexpr int kItemsPerBatch = 4;
  auto base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  base->GetFramework()->GetStateMachine()->SetupEntries();
  ASSERT_TRUE(base->Init());
  {
    CZvMapUserParameter params;
    params.BindFramework(base->GetFramework());
    auto labels = vitrel::MakeSmart<veld::LabelScene>(&params);
    ASSERT_TRUE(labels->Initialize(base->GetFramework()));
    veld::LabelSceneHost* host = labels->GetHost();
    auto laneScene = vitrel::MakeSmart<maco::MapCoreScene>();
    laneScene->SetId(lane::kLaneSceneIdLowLevel);
    auto source = vitrel::MakeSmart<LaneSource>();
    laneScene->SetSource(source.Get());
    base->GetFramework()->GetSceneManager()->AddScene(laneScene.Get(), nullptr);

    for (int tile = 0; tile < kTiles; ++tile) {
      SCOPED_TRACE(tile);
      // The logic thread entrusts the tile to its expansion, then shows the
      // grid while the worker builds.
      auto resource = vitrel::MakeSmart<lane::CZvLRLowLevelResource>();
      resource->SetState(vitrel::kTileHeldByExpansion);
      auto grid = vitrel::MakeSmart<LaneGrid>(source.Get(), resource.Get());
      source->GetVisibleGrids()->Clear();
      source->GetVisibleGrids()->Append(grid.Get());
      std::atomic<bool> started{false};
      std::thread expansion([&] {
        started.store(true, std::memory_order_release);
        for (int b = 0; b < kBatchesPerTile; ++b) {
          std::vector<maco::LabelRequestItem> items(kItemsPerBatch);
          for (maco::LabelRequestItem& item : items) {
            item.label = vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<LaneName>().Get());
            item.vertexCount = 4;
            item.indexes = {0, 1, 2, 0, 2, 3};
          }
          auto batch = vitrel::MakeSmart<maco::LabelBatch>();
          batch->AppendItems(items);
          resource->AttachLabelBatch(batch.Get());
        }
        resource->SetState(vitrel::kTileExpanded);
      });
      engine_test::WaitUntil([&] { return started.load(std::memory_order_acquire); });
      // The label frame lays out frame after frame until the tile's names
      // come; each time it sees either none of them or all.
      std::shared_ptr<veld::LabelSceneGrids> grids = host->FindSceneGrids(lane::kLaneSceneIdLowLevel);
      const vitrel::Rectd everywhere{0.0, 0.0, 268435456.0, 268435456.0};
      const size_t all = size_t{kBatchesPerTile} * kItemsPerBatch;
      size_t seen = 0;
      bool whole = true;
      while (grids != nullptr && seen == 0 && whole) {
        std::vector<veld::BaseLabelItemRef> listed;
        std::vector<veld::BaseLabelItemRef> queried;
        veld::LabelGridInfo info;
        grids->GetGrid(0, &info);
        grids->GetLabelList(0, &listed);
        grids->QueryLabels(0, everywhere, &queried);
        // The hand-over may fall between the two reads.
        whole = (listed.empty() || listed.size() == all) && (queried.empty() || queried.size() == all);
        EXPECT_TRUE(whole) << listed.size() << " listed, " << queried.size() << " queried";
        seen = std::min(listed.size(), queried.size());
        std::this_thread::yield();
      }
      expansion.join();
      ASSERT_NE(nullptr, grids);
      EXPECT_EQ(seen, all);
    }
    source->GetVisibleGrids()->Clear();
    labels->Unbind();
  }
  base->Shutdown();
}

}  // namespace
