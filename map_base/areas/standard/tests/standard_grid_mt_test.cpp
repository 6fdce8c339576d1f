#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/standard_plugin.h"
#include "map_base/areas/standard/standard_scene.h"
#include "map_base/areas/standard/standard_source.h"
#include "map_base/areas/standard/tests/standard_test_support.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/load/tests/load_test_support.h"

namespace {

using standardtest::Square;
using standardtest::TileBytes;
using vitrel::SmartPtr;

constexpr int32_t kTiles = 16;

class StandardGridMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    ASSERT_NO_FATAL_FAILURE(view_.Open(&fw_, 2));
  }
  void TearDown() override {
    view_.Close();
    fw_.Uninit();
  }

  vitrel::Framework fw_;
  standardtest::StandardView view_;
};

// Reports arrive on the data service's thread while the logic thread
// updates the grids and two pool threads expand the tiles; half the grids
// go away while their tasks may be queued or running.
TEST_F(StandardGridMtTest, TilesExpandOnThePoolWhileReportsArriveAndGridsLeave) {
  std::vector<SmartPtr<StandardGrid>> grids;
  std::vector<SmartPtr<StandardGridResource>> resources;
  std::vector<uint64_t> keys;
  // All reports come within the retry interval of the load.
  view_.step_ms_ = 1;
  for (int32_t i = 0; i < kTiles; ++i) {
    grids.push_back(view_.MakeGrid(i, 2 * i));
    resources.push_back(SmartPtr<StandardGridResource>(view_.Waiting(grids.back().Get())));
    keys.push_back(resources.back()->GetGuid());
  }
  const std::string bytes = TileBytes({Square(0, 0, 2048, 2048), Square(2048, 2048, 4096, 4096)});
  std::thread reporter([&] {
    for (uint64_t key : keys) view_.Arrive(key, bytes);
  });

  bool dropped = false;
  for (int32_t round = 0; round < standardtest::kWaitRounds; ++round) {
    bool waiting = false;
    for (int32_t i = 0; i < kTiles; ++i) {
      if (grids[i] == nullptr) continue;
      grids[i]->Update(nullptr);
      const int32_t state = resources[i]->GetState();
      if (state != vitrel::kTileQueuedForCreation) waiting = true;
    }
    if (!dropped && resources[kTiles - 1]->GetState() >= vitrel::kTileExpansionEntrusted) {
      for (int32_t i = 0; i < kTiles; i += 2) grids[i].Reset();
      dropped = true;
    }
    if (!waiting && dropped) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reporter.join();
  ASSERT_TRUE(dropped);
  for (int32_t i = 0; i < kTiles; ++i) {
    SCOPED_TRACE(i);
    if (i % 2 == 1) {
      EXPECT_EQ(resources[i]->GetState(), vitrel::kTileQueuedForCreation);
      EXPECT_EQ(resources[i]->GetBatchCount(0), 1u);
      EXPECT_EQ(resources[i]->GetStagingVertices().size(), 8u * 12u);
    } else {
      // A grid that left before its task ran sends its tile back to 0.
      ASSERT_TRUE(standardtest::StandardView::WaitExpanded(resources[i].Get()));
      const int32_t state = resources[i]->GetState();
      EXPECT_TRUE(state == vitrel::kTileNeedsData || state == vitrel::kTileExpanded ||
                  state == vitrel::kTileQueuedForCreation || state == vitrel::kTileRequested)
          << state;
    }
  }
}

// The data service's thread reports new batch versions while the logic
// thread runs the standard source's frame update: the reports coalesce in
// the cache's flag, the last one is never lost (the frame after it takes
// it) and the attributes end at the service's version.
TEST(StandardVersionMtTest, BatchVersionNoticesOfTheLoaderThreadAgainstTheSourceUpdate) {
  loadtest::LoadView view;
  vitrel::Framework* fw = view.Framework();
  SmartPtr<maco::StandardPlugin> plugin = vitrel::MakeSmart<maco::StandardPlugin>();
  plugin->SetFramework(fw);
  SmartPtr<maco::StandardScene> scene =
      SmartPtr<maco::StandardScene>::Adopt(static_cast<maco::StandardScene*>(plugin->CreateScene("standard")));
  scene->Initialize(fw);
  SmartPtr<maco::StandardSource> source = SmartPtr<maco::StandardSource>::Adopt(
      static_cast<maco::StandardSource*>(plugin->CreateSource("standard", scene.Get(), nullptr, nullptr)));
  source->Initialize(scene.Get());
  scene->SetSource(source.Get());
  SmartPtr<maco::TileSourceAttr> attributes = vitrel::MakeSmart<maco::TileSourceAttr>();
  source->SetAttribute(attributes.Get());
  SmartPtr<maco::TileLoader> loader =
      SmartPtr<maco::TileLoader>::Adopt(plugin->CreateLoader("standard", "2", source.Get()));
  ASSERT_TRUE(loader);
  source->SetLoader(loader.Get());
  // Set before the reporter starts; the logic thread only reads it.
  view.map.versions[maco::kStandardDataType] = 12;
  maco::HttpDataObserver* cache = loader->GetDataCache(maco::kStandardDataType);
  ASSERT_NE(nullptr, cache);
  const int32_t sd_type = static_cast<int8_t>(DataAccessMgr::ToSDDataType(maco::kStandardDataType));

  constexpr int kReports = 200;
  std::atomic<int> reported{0};
  std::thread reporter([&] {
    for (int i = 0; i < kReports; ++i) {
      cache->NotifyBatchVersionUpdate({{sd_type, 1}}, 0);
      reported.fetch_add(1, std::memory_order_release);
    }
  });
  vitrel::VisitorParameter param(fw);
  // The logic frames run while the reports come, and once after the last.
  while (reported.load(std::memory_order_acquire) < kReports) source->Update(&param);
  reporter.join();
  source->Update(&param);
  EXPECT_EQ(12u, attributes->GetDataVersion(maco::kStandardDataType));
  EXPECT_FALSE(cache->TakeBatchVersionChanged());
  loader->ReleaseProviders();
}

}  // namespace
