// The logic half of a headless view, frame by frame: one map-core scene
// culls the world grid, keeps a common grid per visible key, and sends the
// grids' resources through the tile loader to fake providers. Load tasks
// run at once on the logic thread here (the _mt_ test runs them on the
// pool).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "map_base/core/config/tests/logic_loop_test_support.h"

namespace {

using looptest::LogicLoop;
using vitrel::SmartPtr;

SmartPtr<zrc::AsyncTaskProxy> MakeInlinePool(vitrel::Framework* framework) {
  SmartPtr<zrc::AsyncTaskProxy> pool(vitrel::MakeSmart<looptest::InlineTaskProxy>(framework).Get());
  vitrel::AsyncState::Start(pool.Get());
  return pool;
}

constexpr double kZoom = 14.5;
// Where the view looks, as fractions of the world.
constexpr double kCenterXFraction = 0.8213;
constexpr double kCenterYFraction = 0.3871;

class LogicLoopTest : public ::testing::Test {
 protected:
  LogicLoopTest() : loop_(MakeInlinePool) {
    looptest::g_made_grids.store(0);
    looptest::g_live_grids.store(0);
  }

  int32_t Level() const { return maco::GetDataLevel(looptest::kType, static_cast<uint32_t>(kZoom)); }
  int32_t CenterX() const { return static_cast<int32_t>(kCenterXFraction * (1 << Level())); }
  int32_t CenterY() const { return static_cast<int32_t>(kCenterYFraction * (1 << Level())); }

  // Bare keys (column, row, level) of the visible grids, in order.
  std::vector<uint64_t> VisibleKeys() const {
    std::vector<uint64_t> keys;
    for (const auto& grid : loop_.Visible()) {
      const uint64_t key = grid->GetGuid();
      keys.push_back(maco::MakeGridKey(maco::GridKeyLevel(key), maco::WrapGridKeyX(key), maco::GridKeyY(key)));
    }
    return keys;
  }

  std::vector<uint64_t> ShowAt(int32_t cx, int32_t cy) {
    const culltest::TestView view = loop_.Show(looptest::PoseAt(cx, cy, Level(), kZoom));
    return looptest::ExpectedCovering(view, Level(), cx, cy, LogicLoop::kMaxGrid);
  }

  LogicLoop loop_;
};

TEST_F(LogicLoopTest, GridsFollowTheSpiralCoveringAndTilesTravelToTheirProviders) {
  const std::vector<uint64_t> expected = ShowAt(CenterX(), CenterY());
  // The wide view holds more tiles than the limit lets through.
  ASSERT_EQ(static_cast<size_t>(LogicLoop::kMaxGrid), expected.size());
  ASSERT_EQ(maco::MakeGridKey(Level(), CenterX(), CenterY()), expected.front());
  // The first keys are on the device, the next two are known empty, the
  // rest must come from the data service.
  const size_t local = 3, empty = 2, online = expected.size() - local - empty;
  for (size_t i = 0; i < local + empty; ++i) {
    if (i < local) {
      loop_.store_.AddLocal(expected[i]);
    } else {
      loop_.store_.AddEmpty(expected[i]);
    }
  }
  loop_.cache_->refusals = 1;

  loop_.Frame();
  EXPECT_EQ(expected, VisibleKeys());
  // Every resource reached the load task queued for the local provider.
  EXPECT_EQ(static_cast<int32_t>(expected.size()), loop_.store_.loaded.load());
  EXPECT_EQ(0, loop_.store_.arrived_wrong.load());
  auto states = [this] {
    std::vector<int32_t> out;
    for (const auto& grid : loop_.Visible()) out.push_back(LogicLoop::ResourceOf(grid)->GetState());
    return out;
  };
  std::vector<int32_t> want(expected.size(), vitrel::kTileNeedsOnline);
  std::fill(want.begin(), want.begin() + local, vitrel::kTileExpanded);
  std::fill(want.begin() + local, want.begin() + local + empty, vitrel::kTileNoData);
  EXPECT_EQ(want, states());

  // Next frame: the expanded tiles are committed to the resource queue and
  // created by the render half; the online ones are requested and the data
  // cache refuses them once.
  loop_.Frame();
  std::fill(want.begin(), want.begin() + local, vitrel::kTileComplete);
  EXPECT_EQ(want, states());
  EXPECT_EQ(online, loop_.cache_->refused);
  EXPECT_NE(0, loop_.framework_.GetFrameRecord().last_commit_ms.load());

  // Then the data cache takes them: they wait in state 4.
  loop_.Frame();
  std::fill(want.begin() + local + empty, want.end(), vitrel::kTileRequested);
  EXPECT_EQ(want, states());
  EXPECT_EQ(online, loop_.cache_->taken);

  // Unchanged view: the same grids, made once; nothing is loaded again.
  for (int i = 0; i < 20; ++i) loop_.Frame();
  EXPECT_EQ(expected, VisibleKeys());
  EXPECT_EQ(static_cast<int32_t>(expected.size()), looptest::g_made_grids.load());
  EXPECT_EQ(static_cast<int32_t>(expected.size()), loop_.store_.loaded.load());
  EXPECT_EQ(online, loop_.cache_->taken);
}

TEST_F(LogicLoopTest, GridsOfAViewLeftBehindAreEvictedOnceTheirLifetimeEnds) {
  const std::vector<uint64_t> first = ShowAt(CenterX(), CenterY());
  ASSERT_FALSE(first.empty());
  for (uint64_t key : first) loop_.store_.AddEmpty(key);
  loop_.Frame();
  ASSERT_EQ(first, VisibleKeys());
  maco::GridTable* table = loop_.source_->GetGridTable(looptest::kType);
  ASSERT_EQ(first.size(), table->Count());
  const int64_t left_at = loop_.now_ms_.load();

  const std::vector<uint64_t> second = ShowAt(CenterX() + 40, CenterY() + 40);
  for (uint64_t key : second) loop_.store_.AddEmpty(key);
  loop_.Frame();
  EXPECT_EQ(second, VisibleKeys());
  EXPECT_EQ(first.size() + second.size(), table->Count());

  // Still there just within their lifetime, gone once it has run out.
  while (loop_.now_ms_.load() - left_at + looptest::kFrameStepMs <= maco::kVisibleGridLifetimeMs) loop_.Frame();
  EXPECT_EQ(first.size() + second.size(), table->Count());
  loop_.Frame(maco::kVisibleGridLifetimeMs);
  loop_.Frame();
  EXPECT_EQ(second.size(), table->Count());
  EXPECT_EQ(second, VisibleKeys());
  loop_.framework_.GetReclaimList()->ReclaimAll();
  EXPECT_EQ(static_cast<int32_t>(second.size()), looptest::g_live_grids.load());
  EXPECT_EQ(static_cast<int32_t>(first.size() + second.size()), looptest::g_made_grids.load());
}

TEST_F(LogicLoopTest, PendingRequestsWithoutAnswerDropAfterTheirTimeout) {
  const std::vector<uint64_t> keys = ShowAt(CenterX(), CenterY());
  ASSERT_FALSE(keys.empty());
  for (uint64_t key : keys) loop_.store_.AddEmpty(key);
  loop_.Frame();
  // A refresh of every finished tile waits for the online answer.
  for (const auto& grid : loop_.Visible()) static_cast<CZvCommonGrid*>(grid.Get())->RequestRefresh();
  const int64_t asked_at = loop_.now_ms_.load();
  loop_.Frame(maco::kPendingRequestTimeoutMs);
  maco::PendingRequestTable* pending = loop_.cache_->GetPendingRequests();
  auto pending_states = [this] {
    std::set<int32_t> out;
    for (const auto& grid : loop_.Visible()) {
      CZvCommonGridResource* resource = static_cast<CZvCommonGrid*>(grid.Get())->GetPendingResource();
      out.insert(resource != nullptr ? resource->GetState() : -1);
    }
    return out;
  };
  EXPECT_EQ(keys.size(), pending->GetEntryCount());
  EXPECT_EQ(std::set<int32_t>{vitrel::kTileRequested}, pending_states());

  // At the time-out itself they still wait ...
  ASSERT_EQ(asked_at + static_cast<int64_t>(maco::kPendingRequestTimeoutMs), loop_.now_ms_.load());
  loop_.Frame(1);
  EXPECT_EQ(keys.size(), pending->GetEntryCount());
  EXPECT_EQ(std::set<int32_t>{vitrel::kTileRequested}, pending_states());
  // ... one millisecond later they are dropped and need data again.
  loop_.Frame();
  EXPECT_EQ(0u, pending->GetEntryCount());
  EXPECT_EQ(std::set<int32_t>{vitrel::kTileNeedsData}, pending_states());
  // The current tiles stay as they were.
  for (const auto& grid : loop_.Visible()) EXPECT_EQ(vitrel::kTileNoData, LogicLoop::ResourceOf(grid)->GetState());
}

}  // namespace
