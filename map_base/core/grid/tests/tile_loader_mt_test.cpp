// The loader's road through the framework's logic step with real pool
// threads: grids request, the frame task runner hands the local queue to load
// tasks on the workers, and the online waits go to the data cache once the
// local provider is no longer busy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tests/local_provider_test_support.h"
#include "map_base/core/grid/tile_loader.h"
#include "platform/tests/wait_until.h"
#include "render/framework/frame_task_runner.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace {

using gridtest::TestResource;
using vitrel::SmartPtr;

constexpr int32_t kType = 1;
constexpr int32_t kLevel = 10;
constexpr int32_t kLoaderId = 4;
constexpr int kResources = 64;
constexpr int kMaxFrames = 200000;

// Reads "the device": resources with an even key have no local data and
// must wait for online data (state 3); the others hold nothing (state 10).
class FakeLoadTask : public maco::TileLoadTaskBase {
 public:
  FakeLoadTask(vitrel::Framework* framework, std::atomic<int>* runs)
      : maco::TileLoadTaskBase(framework, kType), m_runs(runs) {}
  void Run() override {
    for (const auto& resource : GetResources()) {
      resource->SetState(resource->GetKey() % 2 == 0 ? vitrel::kTileNeedsOnline : vitrel::kTileNoData);
    }
    m_runs->fetch_add(1, std::memory_order_relaxed);
  }

 private:
  std::atomic<int>* m_runs;
};

class LoaderMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.Start();
    pool_ = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&framework_);
    vitrel::AsyncState::Start(pool_.Get());
    ASSERT_TRUE(pool_->CreateThreadPool(std::vector<zrc::ThreadAttribute>(3), nullptr, nullptr, 9));
    pool_->StartThreadPool();
    runner_ = vitrel::MakeSmart<zrc::FrameTaskRunner>();
    vitrel::AsyncState::Start(runner_.Get());
    zrc::AsyncTaskProxyTable* table = framework_.GetTaskProxyTable();
    ASSERT_TRUE(table->registerProxy(zrc::kTaskProxyPool, pool_.Get()));
    ASSERT_TRUE(table->registerProxy(zrc::kTaskProxyLoaders, runner_.Get()));

    loader_ = vitrel::MakeSmart<maco::TileLoader>(kType);
    source_ = vitrel::MakeSmart<gridtest::TestSource>(nullptr, loader_.Get(), kType, false);
    source_->SetTaskFactory([this](vitrel::Framework*, uint32_t) -> zrc::AsyncTask* {
      // The source has no scene: the task gets the test's framework.
      return vitrel::MakeSmart<FakeLoadTask>(&framework_, &runs_).Detach();
    });
    local_ = vitrel::MakeSmart<maco::LocalDataProvider>(kType, loader_.Get(), &framework_);
    loader_->AddLocalProvider(local_.Get());
    cache_ = vitrel::MakeSmart<maco::HttpDataObserver>(kType, loader_.Get(), &framework_);
    ASSERT_TRUE(loader_->AddProvider(cache_.Get()));
    ASSERT_NE(zrc::kFrameTaskRefused, runner_->Register(kLoaderId, loader_.Get()));

    grids_ = std::make_unique<localtest::GridSet>(source_.Get(), kLevel);
    for (int i = 0; i < kResources; ++i) resources_.push_back(grids_->Add(i, 0));
  }

  void TearDown() override {
    framework_.Stop();
    framework_.Uninit();
  }

  // One logic frame: every grid whose resource needs data asks the loader,
  // then the framework's logic step runs the frame task runner.
  void Frame() {
    for (const auto& resource : resources_) {
      int32_t state = resource->GetState();
      if (state == vitrel::kTileNeedsData || state == vitrel::kTileNeedsOnline) loader_->RequestData(resource);
    }
    framework_.UpdateLogic(16);
  }

  bool AllSettled() const {
    for (const auto& resource : resources_) {
      int32_t state = resource->GetState();
      if (state != vitrel::kTileRequested && state != vitrel::kTileNoData) return false;
    }
    return true;
  }

  // Waits until no load task is in flight.
  bool WaitIdle() {
    for (int i = 0; i < 4000; ++i) {
      if (local_->GetTasksInFlight() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  vitrel::Framework framework_;
  SmartPtr<zrc::AsyncTaskProxy> pool_;
  SmartPtr<zrc::FrameTaskRunner> runner_;
  SmartPtr<maco::TileLoader> loader_;
  SmartPtr<maco::LocalDataProvider> local_;
  SmartPtr<maco::HttpDataObserver> cache_;
  SmartPtr<gridtest::TestSource> source_;
  std::unique_ptr<localtest::GridSet> grids_;
  std::vector<CZvCommonGridResource*> resources_;
  std::atomic<int> runs_{0};
};

TEST_F(LoaderMtTest, TilesTravelFromZeroThroughTheLoadTasksToTheOnlineWait) {
  int frames = 0;
  while (!AllSettled() && frames < kMaxFrames) {
    Frame();
    ++frames;
    if (frames % 64 == 0) std::this_thread::yield();
  }
  ASSERT_TRUE(AllSettled()) << "after " << frames << " frames";
  EXPECT_LT(0, runs_.load());
  for (int i = 0; i < kResources; ++i) {
    EXPECT_EQ(i % 2 == 0 ? vitrel::kTileRequested : vitrel::kTileNoData, resources_[i]->GetState()) << i;
  }
  // Every task ended: the provider is not left busy.
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(maco::kProviderEnded, local_->GetState());
}

TEST_F(LoaderMtTest, StoppingThePoolWhileTasksAreHandedOverNeverLeavesTheProviderBusy) {
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    engine_test::WaitUntil([&] { return runs_.load(std::memory_order_relaxed) >= 2; });
    pool_->Shut();
    stopped.store(true);
  });
  for (int round = 0; round < 400 || !stopped.load(); ++round) {
    // Send everything back to local loading so that tasks keep being made.
    for (const auto& resource : resources_) {
      int32_t state = resource->GetState();
      if (state != vitrel::kTileQueuedLocal) resource->SetState(vitrel::kTileNeedsData);
    }
    Frame();
    if (round > kMaxFrames) break;
  }
  stopper.join();
  // Hand-overs after the stop are refused; the ones before end on the pool
  // or are dropped with the queue.
  Frame();
  ASSERT_TRUE(WaitIdle());
  EXPECT_NE(maco::kProviderBusy, local_->GetState());
  // Refused hand-overs and tasks dropped unrun sent their resources back to
  // 0: none is left queued for a load that never comes.
  for (const auto& resource : resources_) EXPECT_NE(vitrel::kTileQueuedLocal, resource->GetState());

  // Online waits are handed to the data cache again now that the provider
  // is idle.
  SmartPtr<TestResource> online = vitrel::MakeSmart<TestResource>();
  online->SetState(vitrel::kTileNeedsOnline);
  loader_->RequestData(online.Get());
  framework_.UpdateLogic(16);
  EXPECT_EQ(vitrel::kTileRequested, online->GetState());
}

}  // namespace
