// A headless view for the logic-loop tests: a framework with cull services,
// one map-core scene whose tile source culls the world grid with a small
// world cull built on the base cull visitor, common grids, and a tile loader
// with fake providers behind the framework's frame task runner (framework task 1).
// The test picks task proxy 0: a proxy that runs load tasks at once on the
// logic thread, or the real thread pool.
//
// The fake device store answers by key: local keys hold data (the load task
// marks the tile expanded, as if its expansion had run), empty keys have
// none (state 10), every other key must be fetched online (state 3). The fake data cache refuses its first `refusals`
// loads (its resources bounce back to 3) and takes the rest.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/sort_cull_visitor.h"
#include "map_base/core/cull/tests/cull_test_support.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_task_runner.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace looptest {

constexpr uint32_t kType = maco::kMapDataGeneric;  // world grid, data level = zoom
constexpr int32_t kLoaderId = 7;
constexpr int32_t kSceneId = 21;
constexpr int32_t kFrameBudgetMs = 16;
constexpr int64_t kFrameStepMs = 16;

// Live grids and how many were ever made.
inline std::atomic<int32_t> g_live_grids{0};
inline std::atomic<int32_t> g_made_grids{0};

class LoopGrid : public CZvCommonGrid {
 public:
  explicit LoopGrid(maco::TileSource* source) : CZvCommonGrid(source) {
    g_live_grids.fetch_add(1);
    g_made_grids.fetch_add(1);
  }
  ~LoopGrid() override { g_live_grids.fetch_sub(1); }

 protected:
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override {
    vitrel::SmartPtr<CZvCommonGridResource> resource = vitrel::MakeSmart<CZvCommonGridResource>();
    resource->BindGrid(this);
    return resource;
  }
};

// The world cull of the test source: covers the view on the world grid,
// finds or makes the grid of every key in the source's grid table and fills
// the tile group in covering order; the base's PostVisit updates its grids.
class WorldGridCull : public maco::CZvMapBaseCullVisitor {
 public:
  bool DoVisit(vitrel::VisitorParameter* param) override {
    if (!maco::CZvMapBaseCullVisitor::DoVisit(param)) return false;
    auto* group = static_cast<maco::TileGroup*>(maco::GetCullTileGroup(param));
    auto* source = static_cast<maco::TileSource*>(param->GetSlotF());
    const uint32_t type = maco::GetCullDataType(param);
    maco::GridTable* table = source != nullptr ? source->GetGridTable(type) : nullptr;
    const maco::KeyGroup* keys = CullWorldView(param);
    if (table == nullptr || keys == nullptr) return false;
    std::vector<vitrel::SmartPtr<vitrel::ResourceNode>> grids;
    const int64_t now = param->GetFramework()->GetFrameRecord().logic_begin_ms.load();
    const int32_t style_level = keys->empty() ? 0 : maco::GridKeyLevel(keys->front());
    maco::FindOrCreateGrids(
        *table, *keys, type, style_level, now,
        [source](uint32_t t) { return vitrel::SmartPtr<vitrel::ResourceNode>(source->CreateGrid(t).Get()); }, grids);
    group->Clear();
    for (const auto& grid : grids) group->Append(static_cast<maco::GridBase*>(grid.Get()));
    return true;
  }
};

class LoopSource : public maco::TileSource {
 public:
  LoopSource() {
    SetDataType(static_cast<int32_t>(kType));
    SetGridFactory([](maco::TileSource* source, uint32_t) {
      return vitrel::SmartPtr<maco::GridBase>(vitrel::MakeSmart<LoopGrid>(source).Get());
    });
  }
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    SetGridTable(MakeGridTable());
    return true;
  }

 protected:
  void SetFilterInputs(vitrel::VisitorParameter* param) override {
    maco::SetCullInputs(param, static_cast<uint32_t>(GetDataType()), &settings_);
  }

 private:
  maco::CullSettings settings_;
};

// The sets may grow while load tasks read them on pool threads.
class FakeStore {
 public:
  void AddLocal(uint64_t key) {
    std::lock_guard<std::mutex> hold(lock_);
    local_.insert(key);
  }
  void AddEmpty(uint64_t key) {
    std::lock_guard<std::mutex> hold(lock_);
    empty_.insert(key);
  }
  // The state a load task leaves a resource of `key` in.
  int32_t Answer(uint64_t key) {
    std::lock_guard<std::mutex> hold(lock_);
    if (local_.count(key) != 0) return vitrel::kTileExpanded;
    if (empty_.count(key) != 0) return vitrel::kTileNoData;
    return vitrel::kTileNeedsOnline;
  }

  std::atomic<int32_t> runs{0};
  std::atomic<int32_t> loaded{0};
  // Loaded resources that did not arrive in state 1.
  std::atomic<int32_t> arrived_wrong{0};

 private:
  std::mutex lock_;
  std::set<uint64_t> local_;
  std::set<uint64_t> empty_;
};

class FakeLoadTask : public maco::TileLoadTaskBase {
 public:
  FakeLoadTask(vitrel::Framework* framework, FakeStore* store)
      : maco::TileLoadTaskBase(framework, static_cast<int32_t>(kType)), store_(store) {}
  void Run() override {
    for (const auto& resource : GetResources()) {
      if (resource->GetState() != vitrel::kTileQueuedLocal) store_->arrived_wrong.fetch_add(1);
      resource->SetState(store_->Answer(resource->GetKey()));
      store_->loaded.fetch_add(1);
    }
    store_->runs.fetch_add(1);
  }

 private:
  FakeStore* store_;
};

class FakeDataCache : public maco::HttpDataObserver {
 public:
  FakeDataCache(maco::TileLoader* loader, vitrel::Framework* framework)
      : maco::HttpDataObserver(static_cast<int32_t>(kType), loader, framework) {}
  bool Load(vitrel::LoadParameter* parameter) override {
    const size_t count = parameter->GetRequests()->Count();
    if (refusals > 0) {
      --refusals;
      refused += count;
      return false;
    }
    taken += count;
    return maco::HttpDataObserver::Load(parameter);
  }
  int32_t refusals = 0;
  size_t refused = 0;
  size_t taken = 0;
};

// Task proxy 0 of the single-thread test: runs every task at once.
class InlineTaskProxy : public zrc::AsyncTaskProxy {
 public:
  explicit InlineTaskProxy(vitrel::Framework* framework) : zrc::AsyncTaskProxy(framework) {}
  bool AddTask(zrc::Task* task) override {
    vitrel::SmartPtr<zrc::Task> hold(task);
    task->Run();
    return true;
  }
};

// A wide view straight down at `zoom` over the centre of a tile of the
// data level, so that the view's centre tile is that tile.
inline culltest::ViewPose PoseAt(int32_t tileX, int32_t tileY, int32_t level, double zoom) {
  culltest::ViewPose pose;
  const double tile = ldexp(1.0, 28 - level);
  pose.targetX = (tileX + 0.5) * tile;
  pose.targetY = (tileY + 0.5) * tile;
  pose.zoom = zoom;
  pose.width = 1920;
  pose.height = 1080;
  return pose;
}

class LogicLoop {
 public:
  using PoolFactory = std::function<vitrel::SmartPtr<zrc::AsyncTaskProxy>(vitrel::Framework*)>;

  explicit LogicLoop(const PoolFactory& make_pool) : services_(&framework_) {
    framework_.Init();
    states()->SetupEntries();
    maco::SetCullServices(&framework_, &services_);
    culltest::SetLimits(states(), kMaxGrid, kSortCount);

    pool_ = make_pool(&framework_);
    runner_ = vitrel::MakeSmart<zrc::FrameTaskRunner>();
    vitrel::AsyncState::Start(runner_.Get());
    framework_.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool_.Get());
    framework_.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyLoaders, runner_.Get());

    scene_ = vitrel::MakeSmart<maco::MapCoreScene>();
    scene_->SetId(kSceneId);
    scene_->Initialize(&framework_);
    source_ = vitrel::MakeSmart<LoopSource>();
    source_->Initialize(scene_.Get());
    vitrel::SmartPtr<WorldGridCull> filter = vitrel::MakeSmart<WorldGridCull>();
    filter->AddChild(vitrel::MakeSmart<maco::SortCullVisitor>().Get());
    source_->SetFilter(filter.Get());

    loader_ = vitrel::MakeSmart<maco::TileLoader>(static_cast<int32_t>(kType));
    local_ = vitrel::MakeSmart<maco::LocalDataProvider>(static_cast<int32_t>(kType), loader_.Get(), &framework_);
    source_->SetTaskFactory([this](vitrel::Framework* framework, uint32_t) -> zrc::AsyncTask* {
      return vitrel::MakeSmart<FakeLoadTask>(framework, &store_).Detach();
    });
    loader_->AddLocalProvider(local_.Get());
    cache_ = vitrel::MakeSmart<FakeDataCache>(loader_.Get(), &framework_);
    loader_->AddProvider(cache_.Get());
    cache_->GetPendingRequests()->SetClock([this] { return static_cast<uint64_t>(now_ms_.load()); });
    runner_->Register(kLoaderId, loader_.Get());
    source_->SetLoader(loader_.Get());
    scene_->SetSource(source_.Get());

    vitrel::SmartPtr<maco::MapCoreLayer> layer = vitrel::MakeSmart<maco::MapCoreLayer>(&framework_);
    layer->SetSource(source_.Get());
    scene_->AddLayer(layer.Get());
    framework_.GetSceneManager()->AddScene(scene_.Get(), nullptr);
    framework_.Start();
  }

  // The scene and its source go with the framework's scene manager, while
  // the framework (and the reclaim list their grid table hands grids to)
  // still exists.
  ~LogicLoop() {
    scene_ = nullptr;
    source_ = nullptr;
    framework_.Stop();
    maco::SetCullServices(&framework_, nullptr);
    framework_.Uninit();
  }

  // Publishes the view (its quadrilateral and rectangles and the zoom) as
  // the frames' visible area and marks the map changed in this frame.
  culltest::TestView Show(const culltest::ViewPose& pose) {
    const culltest::TestView view = culltest::MakeView(pose);
    culltest::PublishView(area_, kType, view);
    culltest::SetZoom(area_, pose.zoom);
    maco::SetFrameContext(&framework_, &frame_);
    if (vitrel::Camera* camera = framework_.GetCamera()) culltest::ApplyCamera(*camera, pose, view);
    states()->SetInt(vitrel::kIntStateFrameCounter, 1);
    return view;
  }

  // One logic frame at the injected frame time, the commit of the frame, and
  // the render half without drawing (the resource queue creates what was
  // committed); the clock then moves on by `step_ms`.
  void Frame(int64_t step_ms = kFrameStepMs) {
    vitrel::FrameRecord& record = framework_.GetFrameRecord();
    record.logic_begin_ms = now_ms_.load();
    ++record.logic_frame_count;
    framework_.UpdateLogic(kFrameBudgetMs);
    framework_.CommitFrame(kFrameBudgetMs);
    framework_.BeginRender(kFrameBudgetMs);
    framework_.EndRender(kFrameBudgetMs);
    const int32_t unchanged = states()->GetInt(vitrel::kIntStateFrameCounter);
    states()->SetInt(vitrel::kIntStateFrameCounter, unchanged + 1);
    now_ms_.fetch_add(step_ms);
  }

  // The visible grids of the last culling, in order.
  std::vector<vitrel::SmartPtr<maco::GridBase>> Visible() const {
    std::vector<vitrel::SmartPtr<maco::GridBase>> grids;
    maco::TileGroup* group = source_->GetVisibleGrids();
    for (size_t i = 0; i < group->Count(); ++i) grids.push_back(group->GetAt(i));
    return grids;
  }

  static CZvCommonGridResource* ResourceOf(const vitrel::SmartPtr<maco::GridBase>& grid) {
    return static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource();
  }

  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }

  static constexpr int32_t kMaxGrid = 12;
  static constexpr int32_t kSortCount = 729;

  vitrel::Framework framework_;
  maco::FrameContext frame_;
  maco::VisibleArea& area_ = frame_.area;
  culltest::FakeCullServices services_;
  std::atomic<int64_t> now_ms_{1000000};
  FakeStore store_;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> pool_;
  vitrel::SmartPtr<zrc::FrameTaskRunner> runner_;
  vitrel::SmartPtr<maco::MapCoreScene> scene_;
  vitrel::SmartPtr<LoopSource> source_;
  vitrel::SmartPtr<maco::TileLoader> loader_;
  vitrel::SmartPtr<maco::LocalDataProvider> local_;
  vitrel::SmartPtr<FakeDataCache> cache_;
};

// The covering a view must get: the spiral order walked from `center`,
// keeping the tiles that meet the view, at most `max_grid` of them.
inline std::vector<uint64_t> ExpectedCovering(const culltest::TestView& view, int32_t level, int32_t cx, int32_t cy,
                                              int32_t max_grid) {
  const std::set<maco::GridKey> in_view = culltest::BruteForceWorld(view.quad.p, 4, level);
  std::vector<uint64_t> keys;
  for (const maco::SpiralOffset& o : maco::GetSpiralOrder()) {
    if (static_cast<int32_t>(keys.size()) >= max_grid) break;
    const maco::GridKey key = maco::MakeGridKey(level, cx + o.dx, cy + o.dy);
    if (in_view.count(key) != 0) keys.push_back(key);
  }
  return keys;
}

}  // namespace looptest
