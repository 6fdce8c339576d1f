// Small fakes shared by the grid tests: a resource, a grid that creates it,
// and a loader that records the resources grids ask it to load.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/scene.h"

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

// A source whose scene carries `framework` (none for null), with `loader`
// and `data_type`, and (unless told otherwise) a grid table that hands
// leaving grids to the framework's reclaim list.
class TestSource : public maco::TileSource {
 public:
  TestSource(vitrel::Framework* framework, maco::TileLoader* loader, int32_t data_type, bool with_table = true) {
    if (framework != nullptr) {
      scene_ = vitrel::MakeSmart<vitrel::Scene>();
      scene_->Initialize(framework);
    }
    SetScene(scene_.Get());
    SetLoader(loader);
    SetDataType(data_type);
    if (with_table) SetGridTable(MakeGridTable());
  }
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    SetGridTable(MakeGridTable());
    return true;
  }

 private:
  vitrel::SmartPtr<vitrel::Scene> scene_;
};

class RecordingLoader : public maco::TileLoader {
 public:
  explicit RecordingLoader(int32_t data_type = 0) : maco::TileLoader(data_type) {}
  void RequestData(vitrel::GraphicsResource* resource) override { requested.push_back(resource); }
  std::vector<vitrel::GraphicsResource*> requested;
};

}  // namespace gridtest
