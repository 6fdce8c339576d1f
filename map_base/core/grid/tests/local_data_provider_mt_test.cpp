// Local loads on the view's thread pool over the real online data service:
// the frame task runner hands the local queue to load tasks of the source, each
// task reads its keys through a provider of its own while another thread
// keeps storing tiles, and every resource ends with the bytes of its own
// tile.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tests/local_provider_test_support.h"
#include "map_base/core/grid/tile_loader.h"
#include "platform/tests/wait_until.h"
#include "render/framework/frame_task_runner.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace {

using localtest::GridSet;
using localtest::Links;
using localtest::ServiceMapLink;
using localtest::TestView;
using vitrel::SmartPtr;

constexpr int32_t kType = maco::kMapDataStandard;
constexpr int32_t kLevel = 13;
constexpr int32_t kLoaderId = 3;
constexpr int kTiles = 48;
constexpr int kPoolThreads = 3;
constexpr auto kDeadline = std::chrono::seconds(120);

std::string TileBytes(uint64_t key) { return "tile-" + std::to_string(key) + std::string(512, 'x'); }

// What the load tasks found, by key.
class Findings {
 public:
  void Add(uint64_t key, bool matches) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_found[key];
    if (!matches) ++m_mismatches;
  }
  void Miss() { m_misses.fetch_add(1); }
  int Misses() const { return m_misses.load(); }
  int Mismatches() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mismatches;
  }
  std::map<uint64_t, int> Found() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_found;
  }

 private:
  std::mutex m_mutex;
  std::map<uint64_t, int> m_found;
  int m_mismatches = 0;
  std::atomic<int> m_misses{0};
};

// Reads its resources' stored tiles: a tile that is there counts as
// expanded (7), a missing one waits for online data (4).
class ReadTask : public maco::TileLoadTaskBase {
 public:
  ReadTask(vitrel::Framework* framework, Findings* findings)
      : maco::TileLoadTaskBase(framework, kType), m_findings(findings) {}
  void Run() override {
    maco::LocalDataParameter parameter;
    LoadLocalTiles(parameter, [this](vitrel::GraphicsResource* resource, CZvCommonGridData* data) {
      if (data == nullptr) {
        m_findings->Miss();
        resource->SetState(vitrel::kTileRequested);
        return;
      }
      const std::string expected = TileBytes(resource->GetKey());
      const bool matches = data->GetDataSize() == static_cast<int32_t>(expected.size()) &&
                           memcmp(expected.data(), data->GetData(), expected.size()) == 0 &&
                           data->GetGuid() == resource->GetKey();
      m_findings->Add(resource->GetKey(), matches);
      resource->SetState(vitrel::kTileExpanded);
    });
  }

 private:
  Findings* m_findings;
};

class LocalProviderMtTest : public ::testing::Test {
 protected:
  LocalProviderMtTest() : links_(&map_, nullptr), view_(&links_) {}

  void SetUp() override {
    ASSERT_TRUE(map_.started);
    vitrel::Framework* framework = &view_.framework;
    pool_ = vitrel::MakeSmart<zrc::AsyncTaskProxy>(framework);
    vitrel::AsyncState::Start(pool_.Get());
    ASSERT_TRUE(pool_->CreateThreadPool(std::vector<zrc::ThreadAttribute>(kPoolThreads), nullptr, nullptr, 5));
    pool_->StartThreadPool();
    runner_ = vitrel::MakeSmart<zrc::FrameTaskRunner>();
    vitrel::AsyncState::Start(runner_.Get());
    ASSERT_TRUE(framework->GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool_.Get()));
    ASSERT_TRUE(framework->GetTaskProxyTable()->registerProxy(zrc::kTaskProxyLoaders, runner_.Get()));

    loader_ = vitrel::MakeSmart<maco::TileLoader>(kType);
    source_ = vitrel::MakeSmart<gridtest::TestSource>(nullptr, loader_.Get(), kType, false);
    source_->SetTaskFactory([this](vitrel::Framework*, uint32_t) -> zrc::AsyncTask* {
      return vitrel::MakeSmart<ReadTask>(&view_.framework, &findings_).Detach();
    });
    local_ = vitrel::MakeSmart<maco::LocalDataProvider>(kType, loader_.Get(), framework);
    loader_->AddLocalProvider(local_.Get());
    ASSERT_NE(zrc::kFrameTaskRefused, runner_->Register(kLoaderId, loader_.Get()));
    framework->Start();

    grids_ = std::make_unique<GridSet>(source_.Get(), kLevel);
    for (int i = 0; i < kTiles; ++i) resources_.push_back(grids_->Add(i, 2 * i));
  }

  void TearDown() override {
    view_.framework.Stop();
    view_.framework.Uninit();
  }

  uint64_t KeyOf(int i) const { return resources_[i]->GetKey(); }
  void Store(int i) { map_.Put(sdType_, KeyOf(i), TileBytes(KeyOf(i))); }

  // One logic frame: resources waiting for data (state 4 here stands for a
  // tile whose online answer did not come) ask again, then the loader
  // runner steps.
  void Frame() {
    for (CZvCommonGridResource* resource : resources_) {
      const int32_t state = resource->GetState();
      if (state == vitrel::kTileRequested) resource->SetState(vitrel::kTileNeedsData);
      if (resource->GetState() == vitrel::kTileNeedsData) loader_->RequestData(resource);
    }
    view_.framework.UpdateLogic(16);
  }

  bool AllExpanded() const {
    for (CZvCommonGridResource* resource : resources_) {
      if (resource->GetState() != vitrel::kTileExpanded) return false;
    }
    return true;
  }

  ServiceMapLink map_;
  Links links_;
  TestView view_;
  const int32_t sdType_ = DataAccessMgr::ToSDDataType(kType);
  Findings findings_;
  SmartPtr<zrc::AsyncTaskProxy> pool_;
  SmartPtr<zrc::FrameTaskRunner> runner_;
  SmartPtr<maco::TileLoader> loader_;
  SmartPtr<gridtest::TestSource> source_;
  SmartPtr<maco::LocalDataProvider> local_;
  std::unique_ptr<GridSet> grids_;
  std::vector<CZvCommonGridResource*> resources_;
};

TEST_F(LocalProviderMtTest, TilesStoredWhileTasksReadReachTheirResourcesIntact) {
  // Half of the tiles are there from the start; the rest arrive while the
  // load tasks read, once a load has missed one of them.
  for (int i = 0; i < kTiles; i += 2) Store(i);
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  std::atomic<bool> missed{false};
  std::atomic<bool> stored{false};
  std::thread writer([&] {
    engine_test::Backoff backoff;
    while (findings_.Misses() == 0 && std::chrono::steady_clock::now() < deadline) backoff.Pause();
    missed.store(findings_.Misses() > 0);
    for (int i = 1; i < kTiles; i += 2) {
      Store(i);
      std::this_thread::yield();
    }
    stored.store(true);
  });

  while (!AllExpanded() && std::chrono::steady_clock::now() < deadline) {
    Frame();
    std::this_thread::yield();
  }
  writer.join();
  EXPECT_TRUE(missed.load());
  ASSERT_TRUE(stored.load());
  ASSERT_TRUE(AllExpanded());

  EXPECT_EQ(0, findings_.Mismatches());
  const std::map<uint64_t, int> found = findings_.Found();
  EXPECT_EQ(static_cast<size_t>(kTiles), found.size());
  for (int i = 0; i < kTiles; ++i) EXPECT_EQ(1u, found.count(KeyOf(i))) << i;
}

}  // namespace
