// Load and expand tasks on two workers while the lane scene shuts and
// starts (its owner id leaves and comes back) and the lane tile data cache
// is taken and given back: every resource ends either expanded or back in
// the request state, never stuck loaded or expanding.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_source.h"
#include "map_lane/data/lane_tile_data_cache.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/grid/lane_tile_tasks.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_lane/service/lane_service_adapter.h"
#include "qtk/grid_key.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/framework/tasks/framework_task.h"

namespace lane {
namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr uint32_t kMtOwner = 8802;

class MtParser : public vitrel::Parser {
 public:
  void* DoParse(vitrel::ParserParameter* param) override { return param->resource; }
};

class MtSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    return true;
  }
  SmartPtr<vitrel::Parser> CreateParser(uint32_t) override { return MakeSmart<MtParser>(); }
};

class MtProvider : public CZvLaneRenderLocalDataProvider {
 public:
  explicit MtProvider(vitrel::Framework* framework) : CZvLaneRenderLocalDataProvider(12, framework) {}
  bool loadTileData(const std::set<int64_t>& keys, Records* out, bool) override {
    for (int64_t key : keys) {
      auto record = MakeSmart<CZvCommonGridData>(static_cast<int32_t>(kLaneDataTypeMain));
      const uint8_t bytes[4] = {1, 2, 3, 4};
      record->SetData(bytes, 4);
      (*out)[key] = record;
    }
    return true;
  }
};

// Runs every expand task at once on the thread that queues it.
class InlineProxy : public vitrel::Task {
 public:
  bool AddTask(zrc::Task* task) override {
    task->Run();
    return true;
  }
};

TEST(LaneTileTasksMt, TasksAgainstShutAndCacheReleasesLeaveNoTileStuck) {
  vitrel::Framework framework;
  framework.Init();
  framework.GetStateMachine()->SetupEntries();
  auto proxy = MakeSmart<InlineProxy>();
  ASSERT_TRUE(framework.GetTaskProxyTable()->registerProxy(0, proxy.Get()));
  auto source = MakeSmart<MtSource>();
  auto provider = MakeSmart<MtProvider>(&framework);
  LaneAttachedScenes::add(kMtOwner);

  constexpr int kWorkers = 2;
  constexpr int kRounds = 150;
  constexpr int kGridsPerTask = 3;
  std::vector<std::vector<SmartPtr<CZvLaneRenderGrid>>> grids(kWorkers);
  std::atomic<int> running{kWorkers};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w) {
    threads.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        auto task = MakeSmart<CZvLoadLaneRenderTileTask>(&framework, static_cast<int32_t>(kLaneDataTypeMain), kMtOwner);
        task->SetDataProvider(provider.Get());
        for (int g = 0; g < kGridsPerTask; ++g) {
          auto grid = MakeSmart<CZvLaneRenderGrid>(source.Get(), kLaneRenderModeFull);
          grid->SetGuid(qtk::MakeGridKeyEx(16, w * 100000 + r * kGridsPerTask + g, 7, kLaneDataTypeMain, 0));
          grid->Touch();
          task->AddItem(grid->GetCurrentResource());
          grids[w].push_back(grid);
        }
        task->Run();
      }
      running.fetch_sub(1);
    });
  }
  // The scene shuts and starts, other holders take and release the cache,
  // and the logic thread counts its frames in the state tables, while the
  // workers run.
  int32_t frames = 0;
  while (running.load() > 0) {
    framework.GetStateMachine()->SetInt(vitrel::kIntStateFramesSinceChange, ++frames);
    LaneAttachedScenes::remove(kMtOwner);
    LaneTileDataCache::createInstance();
    LaneAttachedScenes::add(kMtOwner);
    LaneTileDataCache::releaseInstance();
    std::this_thread::yield();
  }
  for (std::thread& t : threads) t.join();

  for (const auto& list : grids) {
    for (const SmartPtr<CZvLaneRenderGrid>& grid : list) {
      const int32_t state = grid->GetCurrentResource()->GetState();
      EXPECT_TRUE(state == kLaneResourceExpanded || state == kLaneResourceRequest) << state;
    }
  }
  // Which of the racing tasks found the scene attached depends on the
  // scheduler; a task run while it stays attached expands its tiles.
  {
    auto task = MakeSmart<CZvLoadLaneRenderTileTask>(&framework, static_cast<int32_t>(kLaneDataTypeMain), kMtOwner);
    task->SetDataProvider(provider.Get());
    auto grid = MakeSmart<CZvLaneRenderGrid>(source.Get(), kLaneRenderModeFull);
    grid->SetGuid(qtk::MakeGridKeyEx(16, kWorkers * 100000, 7, kLaneDataTypeMain, 0));
    grid->Touch();
    task->AddItem(grid->GetCurrentResource());
    task->Run();
    EXPECT_EQ(kLaneResourceExpanded, grid->GetCurrentResource()->GetState());
  }
  LaneAttachedScenes::remove(kMtOwner);
  framework.GetTaskProxyTable()->Remove(0);
  framework.Stop();
  framework.Uninit();
}

}  // namespace
}  // namespace lane
