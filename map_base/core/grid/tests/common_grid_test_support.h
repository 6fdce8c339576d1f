// Fakes shared by the common-grid tests: a grid resource whose GPU creation
// succeeds, a grid that makes it, and a loader that moves resources the way
// the tile loader does (0 -> 1, 3 -> 4; waiting in the data cache -> 3).
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/tile_loader.h"
#include "render/framework/resource_state.h"

namespace commongridtest {

// The injected wall clock of the resources' state times.
inline std::atomic<int64_t> g_now_ms{1000};
inline int64_t TestClock() { return g_now_ms.load(std::memory_order_relaxed); }
// Live fake resources, to see when a swapped-out resource is released.
inline std::atomic<int32_t> g_live_resources{0};

class FakeResource : public CZvCommonGridResource {
 public:
  FakeResource() : CZvCommonGridResource(&TestClock) { g_live_resources.fetch_add(1); }
  ~FakeResource() override { g_live_resources.fetch_sub(1); }

  bool Create(vitrel::MemoryUsageParameter* parameter) override {
    (void)parameter;
    return true;
  }
  CZvCommonGridResource* LayoutCopy(vitrel::Framework* framework, maco::LayoutItem* item, uint64_t display_key,
                                    int32_t copy) override {
    (void)framework;
    (void)item;
    laid_out.push_back(display_key);
    copies.push_back(copy);
    return this;
  }

  std::vector<uint64_t> laid_out;
  std::vector<int32_t> copies;
};

class FakeGrid : public CZvCommonGrid {
 public:
  FakeGrid(maco::TileSource* source, uint64_t key) : CZvCommonGrid(source) { SetGuid(key); }

  bool IsDataExpired() override { return data_expired; }
  void ApplyStyle(maco::MapStyleParameter& style) override { applied.push_back(style); }

  bool data_expired = false;
  bool timing = false;
  int32_t created = 0;
  std::vector<maco::MapStyleParameter> applied;

 protected:
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override {
    ++created;
    vitrel::SmartPtr<FakeResource> resource = vitrel::MakeSmart<FakeResource>();
    resource->BindGrid(this);
    resource->SetTimingEnabled(timing);
    return resource;
  }
};

class FakeLoader : public maco::TileLoader {
 public:
  FakeLoader() : maco::TileLoader(0) {}
  void RequestData(vitrel::GraphicsResource* resource) override {
    requests.fetch_add(1);
    const int32_t state = resource->GetState();
    if (state == vitrel::kTileNeedsData) resource->SetState(vitrel::kTileQueuedLocal);
    if (state == vitrel::kTileNeedsOnline) resource->SetState(vitrel::kTileRequested);
  }
  void WaitInDataCache(int32_t data_type, vitrel::GraphicsResource* resource) override {
    (void)data_type;
    waits.fetch_add(1);
    resource->SetState(vitrel::kTileNeedsOnline);
  }

  std::atomic<int32_t> requests{0};
  std::atomic<int32_t> waits{0};
};

}  // namespace commongridtest
