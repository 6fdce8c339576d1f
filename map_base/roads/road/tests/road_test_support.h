// Shared parts of the road tests: a view over a scripted data service with a
// keeping task proxy (load_test_support.h), and a road source initialised
// on a scene of that view with the road plugin's loader and its own
// attributes.
#pragma once

#include <stdint.h>

#include "gtest/gtest.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_plugin.h"
#include "map_base/roads/road/road_source.h"
#include "render/framework/scenes/scene.h"

namespace roadtest {

class RoadView : public loadtest::LoadView {
 public:
  static constexpr int32_t kLevel = 12;

  RoadView() {
    plugin = vitrel::MakeSmart<maco::RoadPlugin>();
    plugin->SetFramework(Framework());
    scene = vitrel::MakeSmart<vitrel::Scene>();
    scene->Initialize(Framework());
    source = vitrel::SmartPtr<maco::RoadSource>::Adopt(
        static_cast<maco::RoadSource*>(plugin->CreateSource("road", nullptr, nullptr, nullptr)));
    attributes = vitrel::MakeSmart<maco::TileSourceAttr>();
    source->SetAttribute(attributes.Get());
    EXPECT_TRUE(source->Initialize(scene.Get()));
    loader = vitrel::SmartPtr<maco::TileLoader>::Adopt(plugin->CreateLoader("loader", "1", source.Get()));
    source->SetLoader(loader.Get());
  }
  ~RoadView() {
    if (loader) loader->ReleaseProviders();
  }

  vitrel::SmartPtr<RoadGrid> MakeGrid(int32_t x, int32_t y, int32_t level = kLevel,
                                      int32_t type = maco::kRoadDataType) {
    auto grid = vitrel::MakeSmart<RoadGrid>(source.Get());
    grid->SetGuid(maco::MakeGridKeyEx(level, x, y, static_cast<uint32_t>(type), 0));
    grid->Touch();
    return grid;
  }
  maco::HttpDataObserver* Cache(int32_t type) { return loader->GetDataCache(type); }

  vitrel::SmartPtr<maco::RoadPlugin> plugin;
  vitrel::SmartPtr<vitrel::Scene> scene;
  vitrel::SmartPtr<maco::RoadSource> source;
  vitrel::SmartPtr<maco::TileSourceAttr> attributes;
  vitrel::SmartPtr<maco::TileLoader> loader;
};

}  // namespace roadtest
