// A tile and its refresh across the threads that touch a grid resource: the
// logic thread updates the grid, a pool thread plays the load and expansion
// tasks (states 5 to 7), the render thread creates the committed resources
// (state 9) and a layout thread reads the published display keys and holds
// the current resource for a while.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "platform/tests/wait_until.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"

namespace {

using commongridtest::FakeGrid;
using commongridtest::FakeResource;
using vitrel::SmartPtr;

constexpr int32_t kDataType = 2;
constexpr int32_t kBudgetMs = 1000;
// Generous bound for every wait; the waits end as soon as their condition holds.
constexpr std::chrono::seconds kWaitBound{60};

// Moves resources 0 -> 1 and 3 -> 4 like the tile loader and hands them to
// the pool thread, which plays the load and expansion tasks.
class PoolLoader : public maco::TileLoader {
 public:
  PoolLoader() : maco::TileLoader(kDataType) {}
  void RequestData(vitrel::GraphicsResource* resource) override {
    const int32_t state = resource->GetState();
    if (state == vitrel::kTileNeedsData) {
      resource->SetState(vitrel::kTileQueuedLocal);
    } else if (state == vitrel::kTileNeedsOnline) {
      resource->SetState(vitrel::kTileRequested);
    } else {
      return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    queue_.emplace_back(resource);
  }
  void WaitInDataCache(int32_t data_type, vitrel::GraphicsResource* resource) override {
    (void)data_type;
    resource->SetState(vitrel::kTileNeedsOnline);
  }
  // Pool thread: the next queued resource, or null.
  SmartPtr<vitrel::GraphicsResource> Take() {
    std::lock_guard<std::mutex> hold(lock_);
    if (queue_.empty()) return nullptr;
    SmartPtr<vitrel::GraphicsResource> next = queue_.front();
    queue_.pop_front();
    return next;
  }
  // Releases what is still queued (after the pool thread stopped).
  void Drain() {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.clear();
  }

 private:
  std::mutex lock_;
  std::deque<SmartPtr<vitrel::GraphicsResource>> queue_;
};

class CommonGridMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    fw_.GetStateMachine()->SetupEntries();
    loader_ = vitrel::MakeSmart<PoolLoader>();
    source_ = vitrel::MakeSmart<gridtest::TestSource>(&fw_, loader_.Get(), kDataType);
    grid_ = vitrel::MakeSmart<FakeGrid>(source_.Get(), maco::MakeGridKeyEx(10, 3, 4, kDataType, 0));
    own_key_ = grid_->GetGuid();
    west_key_ = maco::MakeGridKeyEx(10, 3 - 1024, 4, kDataType, 0);

    pool_ = std::thread([this] {
      engine_test::Backoff backoff;
      while (!stop_.load()) {
        SmartPtr<vitrel::GraphicsResource> task = loader_->Take();
        if (!task) {
          backoff.Pause();
          continue;
        }
        backoff.Reset();
        task->SetState(vitrel::kTileExpansionEntrusted);
        task->SetState(vitrel::kTileHeldByExpansion);
        task->SetState(vitrel::kTileExpanded);
      }
    });
    render_ = std::thread([this] {
      while (!stop_.load()) {
        fw_.GetResourceQueue()->Process(kBudgetMs);
        std::this_thread::yield();
      }
    });
    layout_ = std::thread([this] {
      while (!stop_.load()) {
        SmartPtr<const maco::DisplayKeyList> keys = grid_->DisplayKeys().Published();
        if (keys) {
          for (uint64_t key : keys->Keys()) {
            if (key != own_key_ && key != west_key_) bad_keys_.fetch_add(1);
          }
          if (keys->Keys().empty() || keys->Keys().size() > 2) bad_keys_.fetch_add(1);
        }
        if (release_hold_.load()) layer_hold_ = nullptr;
        std::this_thread::yield();
      }
      layer_hold_ = nullptr;
    });
  }

  void TearDown() override {
    stop_ = true;
    pool_.join();
    render_.join();
    layout_.join();
    loader_->Drain();
  }

  // One logic frame: the culls rewrite the display keys, the grid updates,
  // the committed resources are published to the render thread.
  void Frame() {
    ++frame_;
    grid_->DisplayKeys().Clear();
    grid_->DisplayKeys().Add(own_key_);
    if (frame_ % 2 == 0) grid_->DisplayKeys().Add(west_key_);
    if (frame_ % 3 == 0) grid_->DisplayKeys().Publish();
    grid_->Update(nullptr);
    fw_.GetResourceQueue()->Flush();
  }

  // Runs frames until `done` holds; false when the bound ran out.
  bool FramesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::yield();
    }
    return true;
  }

  vitrel::Framework fw_;
  SmartPtr<PoolLoader> loader_;
  SmartPtr<maco::TileSource> source_;
  SmartPtr<FakeGrid> grid_;
  uint64_t own_key_ = 0;
  uint64_t west_key_ = 0;
  int64_t frame_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> release_hold_{false};
  std::atomic<int32_t> bad_keys_{0};
  // Written by the logic thread before release_hold_ is set, then only by
  // the layout thread.
  SmartPtr<vitrel::GraphicsResource> layer_hold_;
  std::thread pool_;
  std::thread render_;
  std::thread layout_;
};

TEST_F(CommonGridMtTest, ATileAndItsRefreshCrossThePoolAndRenderThreads) {
  ASSERT_TRUE(FramesUntil([this] {
    CZvCommonGridResource* current = grid_->GetCurrentResource();
    return current != nullptr && current->IsComplete();
  }));
  CZvCommonGridResource* first = grid_->GetCurrentResource();
  EXPECT_EQ(grid_->created, 1);

  // A layer keeps the tile it draws while the refresh runs.
  layer_hold_ = grid_->GetResource();
  grid_->RequestRefresh();
  ASSERT_TRUE(FramesUntil([this] {
    CZvCommonGridResource* pending = grid_->GetPendingResource();
    return pending != nullptr && pending->IsComplete();
  }));
  for (int32_t frame = 0; frame < 10; ++frame) Frame();
  EXPECT_EQ(grid_->GetCurrentResource(), first);
  EXPECT_FALSE(grid_->Swapped());

  release_hold_ = true;
  ASSERT_TRUE(FramesUntil([this, first] { return grid_->GetCurrentResource() != first; }));
  EXPECT_EQ(grid_->GetPendingResource(), nullptr);
  EXPECT_TRUE(grid_->GetCurrentResource()->IsComplete());
  EXPECT_FALSE(grid_->GetCurrentResource()->IsPending());
  EXPECT_EQ(grid_->created, 2);
  EXPECT_EQ(bad_keys_.load(), 0);
}

}  // namespace
