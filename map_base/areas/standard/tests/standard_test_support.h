// Shared parts of the standard grid tests: a bmd tile of square polygons,
// and a view with a thread pool, a loader whose data cache is an online
// data observer, core user parameters and a source whose parser is the
// standard base-map parser.
#pragma once

#include <stdint.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "devkit/polygon_parser/bmd_polygon_parser.h"
#include "gtest/gtest.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_data/online_data/map_data_records.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace standardtest {

// A square polygon from (x0, y0) to (x1, y1) in tile-local units.
inline bmd::PolygonData Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  bmd::PolygonData polygon;
  polygon.points.resize(4);
  polygon.points[0].x = x0;
  polygon.points[0].y = y0;
  polygon.points[1].x = x1;
  polygon.points[1].y = y0;
  polygon.points[2].x = x1;
  polygon.points[2].y = y1;
  polygon.points[3].x = x0;
  polygon.points[3].y = y1;
  polygon.points[3].flags = bmd::kCoordRingEnd;
  return polygon;
}

// The main buffer of a tile with `polygons` in one style.
inline std::string TileBytes(const std::vector<bmd::PolygonData>& polygons) {
  bmd::TileData tile;
  bmd::StyleGroup<bmd::PolygonData> group;
  group.features = polygons;
  tile.polygons.push_back(group);
  std::string bytes;
  EXPECT_TRUE(bmd::EncodeTile(tile, &bytes));
  return bytes;
}

// How long a test waits for pool work at most.
constexpr int32_t kWaitRounds = 20000;

// The view of the tests: `threads` pool workers.
class StandardView {
 public:
  static constexpr int32_t kLevel = 12;

  void Open(vitrel::Framework* framework, int32_t threads) {
    fw_ = framework;
    fw_->GetStateMachine()->SetupEntries();
    core_ = vitrel::MakeSmart<CoreUserParameter>(fw_);
    ASSERT_TRUE(core_->InstallCullServices());
    pool_ = vitrel::MakeSmart<zrc::AsyncTaskProxy>(fw_);
    vitrel::AsyncState::Start(pool_.Get());
    ASSERT_TRUE(pool_->CreateThreadPool(std::vector<zrc::ThreadAttribute>(threads), nullptr, nullptr, 5));
    pool_->StartThreadPool();
    ASSERT_TRUE(fw_->GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool_.Get()));
    loader_ = vitrel::MakeSmart<maco::TileLoader>(maco::kStandardDataType);
    cache_ = vitrel::MakeSmart<maco::HttpDataObserver>(maco::kStandardDataType, loader_.Get(), fw_);
    cache_->SetClock([this] { return now_ms_; });
    ASSERT_TRUE(loader_->AddProvider(cache_.Get()));
    source_ = vitrel::MakeSmart<gridtest::TestSource>(fw_, loader_.Get(), maco::kStandardDataType);
    source_->SetParserFactory(
        [](uint32_t) -> vitrel::SmartPtr<vitrel::Parser> { return vitrel::MakeSmart<maco::BmdPolygonParser>(); });
  }

  void Close() {
    if (pool_) {
      pool_->Shut();
      pool_->DestroyThreadPool();
    }
    if (cache_) cache_->Shutdown();
    if (core_) core_->DetachFramework();
    source_.Reset();
    cache_.Reset();
    loader_.Reset();
    pool_.Reset();
    core_.Reset();
  }

  vitrel::SmartPtr<StandardGrid> MakeGrid(int32_t x, int32_t y) {
    auto grid = vitrel::MakeSmart<StandardGrid>(source_.Get());
    grid->SetGuid(maco::MakeGridKeyEx(kLevel, x, y, maco::kStandardDataType, 0));
    return grid;
  }

  // A grid whose current resource waits for online data (state 4), loaded
  // now (the grid's cache version).
  StandardGridResource* Waiting(StandardGrid* grid) {
    grid->Touch();
    auto* resource = static_cast<StandardGridResource*>(grid->GetCurrentResource());
    resource->SetState(vitrel::kTileRequested);
    grid->SetCacheVersion(now_ms_);
    return resource;
  }

  // The data service reports the tile of `key` (the cache's clock moves on
  // by `step_ms_` first).
  void Arrive(uint64_t key, const std::string& bytes,
              const std::string& language = CoreUserParameter::kDefaultLanguage) {
    now_ms_ += step_ms_;
    veld::mapdata::MapDataBlob blob;
    blob.key = key;
    blob.status = 0;
    blob.data = reinterpret_cast<const uint8_t*>(bytes.data());
    blob.size = static_cast<uint32_t>(bytes.size());
    blob.language = language;
    cache_->NotifyOnlineTileSuccess(maco::kStandardDataType, blob, "", true);
  }

  // Waits until `resource` leaves the states of a running expansion.
  static bool WaitExpanded(vitrel::GraphicsResource* resource) {
    for (int32_t i = 0; i < kWaitRounds; ++i) {
      const int32_t state = resource->GetState();
      if (state != vitrel::kTileExpansionEntrusted && state != vitrel::kTileHeldByExpansion) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  vitrel::Framework* fw_ = nullptr;
  vitrel::SmartPtr<CoreUserParameter> core_;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> pool_;
  vitrel::SmartPtr<maco::TileLoader> loader_;
  vitrel::SmartPtr<maco::HttpDataObserver> cache_;
  vitrel::SmartPtr<gridtest::TestSource> source_;
  uint64_t now_ms_ = 100000;
  uint64_t step_ms_ = 1000;
};

}  // namespace standardtest
