// The headless logic loop with the load tasks on real pool threads: the
// view moves while tasks are under way, the tiles of the new view settle at
// their providers' answers and the grids left behind are evicted.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "map_base/core/config/tests/logic_loop_test_support.h"
#include "platform/tests/wait_until.h"

namespace {

using looptest::LogicLoop;
using vitrel::SmartPtr;

constexpr int32_t kPoolThreads = 3;
constexpr int32_t kEngineId = 5;
// Generous bounds of the waits below (frames of the loop, yields).
constexpr int kMaxFrames = 200000;
constexpr int kYieldEvery = 32;
constexpr int kMaxIdleWaits = 2000000;

constexpr double kZoom = 14.5;
constexpr double kCenterXFraction = 0.3172;
constexpr double kCenterYFraction = 0.4419;
constexpr int32_t kMoveTiles = 40;
// Of every view: the first keys are on the device, the next ones are known
// empty, the rest come from the data service.
constexpr size_t kLocalKeys = 3;
constexpr size_t kEmptyKeys = 2;

SmartPtr<zrc::AsyncTaskProxy> MakePool(vitrel::Framework* framework) {
  SmartPtr<zrc::AsyncTaskProxy> pool = vitrel::MakeSmart<zrc::AsyncTaskProxy>(framework);
  vitrel::AsyncState::Start(pool.Get());
  if (!pool->CreateThreadPool(std::vector<zrc::ThreadAttribute>(kPoolThreads), nullptr, nullptr, kEngineId)) {
    return nullptr;
  }
  pool->StartThreadPool();
  return SmartPtr<zrc::AsyncTaskProxy>(pool.Get());
}

class LogicLoopMtTest : public ::testing::Test {
 protected:
  LogicLoopMtTest() : loop_(MakePool) {
    looptest::g_made_grids.store(0);
    looptest::g_live_grids.store(0);
  }

  int32_t Level() const { return maco::GetDataLevel(looptest::kType, static_cast<uint32_t>(kZoom)); }

  // Shows the view at tile (cx, cy) and files its keys in the fake store.
  std::vector<uint64_t> ShowAt(int32_t cx, int32_t cy) {
    const culltest::TestView view = loop_.Show(looptest::PoseAt(cx, cy, Level(), kZoom));
    std::vector<uint64_t> keys = looptest::ExpectedCovering(view, Level(), cx, cy, LogicLoop::kMaxGrid);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i < kLocalKeys) {
        loop_.store_.AddLocal(keys[i]);
      } else if (i < kLocalKeys + kEmptyKeys) {
        loop_.store_.AddEmpty(keys[i]);
      }
    }
    return keys;
  }

  std::vector<uint64_t> VisibleKeys() const {
    std::vector<uint64_t> keys;
    for (const auto& grid : loop_.Visible()) {
      const uint64_t key = grid->GetGuid();
      keys.push_back(maco::MakeGridKey(maco::GridKeyLevel(key), maco::WrapGridKeyX(key), maco::GridKeyY(key)));
    }
    return keys;
  }

  // The view shows `keys` and every tile has its providers' final answer.
  bool Settled(const std::vector<uint64_t>& keys) const {
    if (VisibleKeys() != keys) return false;
    const auto grids = loop_.Visible();
    for (size_t i = 0; i < grids.size(); ++i) {
      const int32_t want = i < kLocalKeys                ? vitrel::kTileComplete
                           : i < kLocalKeys + kEmptyKeys ? vitrel::kTileNoData
                                                         : vitrel::kTileRequested;
      if (LogicLoop::ResourceOf(grids[i])->GetState() != want) return false;
    }
    return true;
  }

  // Runs frames until `done` holds; false when the bound ran out.
  bool RunUntil(const std::function<bool()>& done) {
    for (int frame = 0; frame < kMaxFrames; ++frame) {
      if (done()) return true;
      loop_.Frame();
      if (frame % kYieldEvery == 0) std::this_thread::yield();
    }
    return done();
  }

  LogicLoop loop_;
};

TEST_F(LogicLoopMtTest, TilesOfAMovingViewSettleWhileTheGridsLeftBehindAreEvicted) {
  ASSERT_TRUE(loop_.pool_);
  const int32_t cx = static_cast<int32_t>(kCenterXFraction * (1 << Level()));
  const int32_t cy = static_cast<int32_t>(kCenterYFraction * (1 << Level()));
  loop_.cache_->refusals = 2;

  const std::vector<uint64_t> first = ShowAt(cx, cy);
  ASSERT_EQ(static_cast<size_t>(LogicLoop::kMaxGrid), first.size());
  ASSERT_TRUE(RunUntil([&] { return Settled(first); }));

  // Move on after a single frame of a second view, so that its load tasks
  // are still under way when the view moves again.
  const std::vector<uint64_t> second = ShowAt(cx + kMoveTiles, cy);
  loop_.Frame();
  const std::vector<uint64_t> third = ShowAt(cx + kMoveTiles, cy + kMoveTiles);
  maco::GridTable* table = loop_.source_->GetGridTable(looptest::kType);
  ASSERT_TRUE(RunUntil([&] { return Settled(third) && table->Count() == third.size(); }))
      << "grids kept: " << table->Count();

  // Every task has ended: the provider is not left busy.
  bool idle = false;
  engine_test::Backoff backoff;
  for (int i = 0; i < kMaxIdleWaits && !idle; ++i) {
    idle = loop_.local_->GetTasksInFlight() == 0;
    if (!idle) backoff.Pause();
  }
  ASSERT_TRUE(idle);
  EXPECT_EQ(maco::kProviderEnded, loop_.local_->GetState());
  // Each resource went to the local provider once, queued in state 1.
  EXPECT_EQ(static_cast<int32_t>(first.size() + second.size() + third.size()), loop_.store_.loaded.load());
  EXPECT_EQ(0, loop_.store_.arrived_wrong.load());
  EXPECT_EQ(static_cast<int32_t>(first.size() + second.size() + third.size()), looptest::g_made_grids.load());
  loop_.framework_.GetReclaimList()->ReclaimAll();
  EXPECT_EQ(static_cast<int32_t>(third.size()), looptest::g_live_grids.load());
}

}  // namespace
