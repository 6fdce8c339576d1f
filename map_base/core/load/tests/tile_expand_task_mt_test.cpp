// The expansion task on a pool thread asks the source whether it still wants
// the grid while the logic thread drops the grid from its table and runs the
// reclaim list: the grid the source is asked about stays alive until the
// task let go, and it is destroyed on the logic thread after that.
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/load/tile_expand_task.h"
#include "render/framework/framework.h"
#include "render/framework/framework_services.h"
#include "render/framework/resource_state.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kMtExpandType = 1;
constexpr uint64_t kMtExpandKey = 0x4321;
constexpr auto kMtBound = std::chrono::seconds(60);

// Two steps the threads wait on: the pool thread is inside IsWanted, the
// logic thread has dropped the grid.
struct Handshake {
  std::mutex mutex;
  std::condition_variable changed;
  bool asking = false;
  bool dropped = false;

  void Set(bool Handshake::*flag) {
    std::lock_guard<std::mutex> lock(mutex);
    this->*flag = true;
    changed.notify_all();
  }
  bool WaitFor(bool Handshake::*flag) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kMtBound, [this, flag] { return this->*flag; });
  }
};

// Asks the test's logic thread to drop the grid while it is being asked
// about, then reads the grid.
class AskingSource : public gridtest::TestSource {
 public:
  AskingSource(vitrel::Framework* framework, Handshake* handshake)
      : gridtest::TestSource(framework, nullptr, kMtExpandType), handshake_(handshake) {}
  bool IsWanted(maco::GridBase* grid) override {
    handshake_->Set(&Handshake::asking);
    handshake_->WaitFor(&Handshake::dropped);
    seen_key.store(grid->GetGuid(), std::memory_order_release);
    return true;
  }
  std::atomic<uint64_t> seen_key{0};

 private:
  Handshake* handshake_;
};

// Notes the thread that destroys it.
class WatchedGrid : public commongridtest::FakeGrid {
 public:
  WatchedGrid(maco::TileSource* source, std::atomic<int>* destroyedOn, std::thread::id logic)
      : commongridtest::FakeGrid(source, kMtExpandKey), destroyed_on_(destroyedOn), logic_(logic) {}
  ~WatchedGrid() override { destroyed_on_->store(std::this_thread::get_id() == logic_ ? 1 : 2); }

 private:
  std::atomic<int>* destroyed_on_;
  std::thread::id logic_;
};

TEST(TileExpandTaskMtTest, TheGridLivesWhileThePoolThreadAsksAboutItAndGoesOnTheLogicThread) {
  vitrel::Framework fw;
  ASSERT_TRUE(fw.Init());
  fw.Start();
  Handshake handshake;
  SmartPtr<AskingSource> source = vitrel::MakeSmart<AskingSource>(&fw, &handshake);
  std::atomic<int> destroyedOn{0};  // 0 alive, 1 on the logic thread, 2 elsewhere
  SmartPtr<WatchedGrid> grid = vitrel::MakeSmart<WatchedGrid>(source.Get(), &destroyedOn, std::this_thread::get_id());
  grid->Touch();
  ASSERT_TRUE(source->GetGridTable(0)->Add(grid.Get()));
  SmartPtr<CZvCommonGridResource> resource(grid->GetCurrentResource());
  ASSERT_NE(resource, nullptr);
  resource->SetState(vitrel::kTileExpansionEntrusted);

  auto task = SmartPtr<maco::TileExpandTask>::Adopt(new maco::TileExpandTask(&fw, kMtExpandType, false));
  ASSERT_TRUE(task->SetResource(resource.Get()));
  auto record = vitrel::MakeSmart<CZvCommonGridData>(kMtExpandType);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  record->SetData(bytes, 4);
  task->SetRecord(record.Get());
  std::thread pool([moved = std::move(task)]() mutable {
    moved->Run();
    moved = nullptr;  // a worker drops its task's reference
  });

  // The logic thread: the grid leaves its table, the reclaim list runs, and
  // nothing but the task keeps the grid.
  ASSERT_TRUE(handshake.WaitFor(&Handshake::asking));
  ASSERT_TRUE(source->GetGridTable(0)->Remove(kMtExpandKey));
  grid = nullptr;
  fw.GetReclaimList()->ReclaimAll();
  handshake.Set(&Handshake::dropped);
  pool.join();

  EXPECT_EQ(source->seen_key.load(std::memory_order_acquire), kMtExpandKey);
  // The task let go on its thread; the grid waited in the reclaim list.
  EXPECT_EQ(destroyedOn.load(), 0);
  fw.GetReclaimList()->ReclaimAll();
  EXPECT_EQ(destroyedOn.load(), 1);
  // Its resource outlived it, unlinked.
  EXPECT_EQ(resource->GetGrid(), nullptr);
}

}  // namespace
