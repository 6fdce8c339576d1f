// The online data observer across threads: data service threads report
// through the access manager's observer while the grids take records and
// read the version, the culling thread hands in wanted keys while the
// service checks its request keys, and the observer shuts down while
// reports are still arriving.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_data/online_data/online_data_constants.h"
#include "platform/tests/wait_until.h"
#include "render/framework/framework.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kType = 1;
constexpr int kReporters = 3;
constexpr uint64_t kKeysPerReporter = 2000;
constexpr auto kWaitBound = std::chrono::seconds(60);

class HttpDataObserverMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    access_ = vitrel::MakeSmart<DataAccessMgr>(&links_);
    services_.dataAccess = access_.Get();
    ASSERT_TRUE(maco::SetLoadServices(&fw_, &services_));
    observer_ = vitrel::MakeSmart<maco::HttpDataObserver>(kType, nullptr, &fw_);
  }
  void TearDown() override {
    observer_->Shutdown();
    observer_ = nullptr;
    maco::SetLoadServices(&fw_, nullptr);
    fw_.Uninit();
  }
  veld::mapdata::IMAPDBMgrObserver* Service() { return links_.map.observer(veld::mapdata::kMapDataTypeTile); }

  vitrel::Framework fw_;
  datafake::FakeLinks links_;
  datafake::FakeLoadServices services_;
  SmartPtr<DataAccessMgr> access_;
  SmartPtr<maco::HttpDataObserver> observer_;
};

TEST_F(HttpDataObserverMtTest, ReportsAndTakesRunConcurrently) {
  std::atomic<int> done{0};
  std::vector<std::thread> reporters;
  for (int r = 0; r < kReporters; ++r) {
    reporters.emplace_back([this, r, &done] {
      const uint8_t bytes[] = {1, 2, 3};
      for (uint64_t i = 0; i < kKeysPerReporter; ++i) {
        const uint64_t key = static_cast<uint64_t>(r) * kKeysPerReporter + i;
        if (i % 2 == 0) {
          Service()->onNotifyTileResult(1, {key}, 3);
        } else {
          veld::mapdata::MapDataBlob blob;
          blob.key = key;
          blob.data = bytes;
          blob.size = sizeof(bytes);
          Service()->onNotifyOnlineTileSuccess(1, blob, "", true);
        }
      }
      done.fetch_add(1);
    });
  }
  // The logic thread takes what it can while the reports arrive.
  uint64_t taken = 0;
  uint64_t lastVersion = 0;
  const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
  while (done.load() < kReporters && std::chrono::steady_clock::now() < deadline) {
    lastVersion = std::max(lastVersion, observer_->GetVersion());
    for (uint64_t key = 0; key < kReporters * kKeysPerReporter; key += 97) {
      SmartPtr<CZvCommonGridData> data;
      if (observer_->Take(key, data)) ++taken;
    }
  }
  for (std::thread& t : reporters) t.join();
  EXPECT_EQ(done.load(), kReporters);
  EXPECT_GT(observer_->GetVersion(), 0u);
  EXPECT_EQ(services_.Reasons().size(), static_cast<size_t>(kReporters * kKeysPerReporter));
  (void)taken;
}

TEST_F(HttpDataObserverMtTest, WantedKeysCrossToTheServiceThread) {
  observer_->SetCheckRequestTiles(true);
  constexpr int kRounds = 2000;
  std::atomic<bool> stop{false};
  std::atomic<int> checks{0};
  std::atomic<int> wrong{0};
  // Every wanted list is {n, n + 1}: a check of {n} against any list the
  // service sees answers a key of one list only.
  std::thread service([&] {
    while (!stop.load()) {
      std::vector<uint64_t> real;
      bool handled = false;
      observer_->CheckDataRequestTiles(kType, {0, 1, 2, 3}, real, handled);
      if (!handled || real.size() > 2) wrong.fetch_add(1);
      checks.fetch_add(1);
    }
  });
  SmartPtr<maco::KeyList> wanted = vitrel::MakeSmart<maco::KeyList>();
  for (int n = 0; n < kRounds; ++n) {
    wanted->Keys() = {static_cast<uint64_t>(n % 3), static_cast<uint64_t>(n % 3 + 1)};
    observer_->SetRequestTiles(wanted.Get());
  }
  engine_test::WaitUntil([&] { return checks.load() != 0; }, kWaitBound);
  stop.store(true);
  service.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(checks.load(), 0);
}

TEST_F(HttpDataObserverMtTest, ShutdownWhileReportsArrive) {
  constexpr int kObservers = 50;
  std::atomic<bool> stop{false};
  std::thread reporter([&] {
    uint64_t key = 0;
    while (!stop.load()) Service()->onNotifyTileResult(1, {key++}, 3);
  });
  for (int i = 0; i < kObservers; ++i) {
    SmartPtr<maco::HttpDataObserver> observer = vitrel::MakeSmart<maco::HttpDataObserver>(kType, nullptr, &fw_);
    std::this_thread::yield();
    if (i % 2 == 0) observer->Shutdown();
    observer = nullptr;  // freed at once: no report may reach it afterwards
  }
  engine_test::WaitUntil([&] { return observer_->GetVersion() != 0; }, kWaitBound);
  stop.store(true);
  reporter.join();
  EXPECT_GT(observer_->GetVersion(), 0u);
}

}  // namespace
