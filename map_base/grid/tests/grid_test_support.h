// Small fakes shared by the grid tests: a resource, a grid that creates it,
// and a loader that records the resources grids ask it to load.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/grid/grid_base.h"
#include "map_base/grid/tile_loader.h"
#include "render/framework/graphics_resource.h"

namespace gridtest {

class TestResource : public vitrel::GraphicsResource {};

class TestGrid : public maco::GridBase {
 public:
  TestGrid(maco::TileSource* source, uint64_t key) : maco::GridBase(source) { SetGuid(key); }
  vitrel::SmartPtr<vitrel::GraphicsResource> CreateResource() override {
    ++created;
    return vitrel::MakeSmart<TestResource>();
  }
  int created = 0;
};

class RecordingLoader : public maco::TileLoader {
 public:
  explicit RecordingLoader(int32_t data_type = 0) : maco::TileLoader(data_type) {}
  void RequestData(vitrel::GraphicsResource* resource) override { requested.push_back(resource); }
  std::vector<vitrel::GraphicsResource*> requested;
};

}  // namespace gridtest
