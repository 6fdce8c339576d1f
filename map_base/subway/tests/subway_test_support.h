// Shared parts of the subway grid and station-area tests: a view over a
// scripted data service with the subway plugin's source, loader and scene,
// and the fixture city's subway tile.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "gtest/gtest.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "map_base/poi/point_label_services.h"
#include "map_base/poi/tests/label_item_recorder.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_grid.h"
#include "map_base/subway/subway_plugin.h"
#include "map_base/subway/subway_scene.h"
#include "map_base/subway/subway_source.h"
#include "qtk/grid_key.h"
#include "render/framework/resource_state.h"

namespace subway_test {

constexpr uint64_t kSubwayTestSeed = 7;
constexpr uint32_t kSubwayTestTileVersion = 8100;

// The fixture city's styles: the line (first word 501 x 7) and the station
// areas (pair 502 x 7, 0xFF000000 | 502) as the fixture writes them.
constexpr uint32_t kFixtureLineWord = 501u * 7u;
constexpr uint32_t kFixtureAreaFirst = 502u * 7u;
constexpr uint32_t kFixtureAreaSecond = 0xFF000000u | 502u;

// The view's label styles for the subway tests: every pair has a style.
class SubwayTestLabelStyles : public maco::LabelStyleTable {
 public:
  int32_t PrepareTextStyle(int32_t style_index, uint32_t, uint32_t) override { return style_index; }
  vitrel::SmartPtr<maco::PointLabelStyle> GetLabelStyle(uint16_t, uint16_t, bool, int32_t, bool) override {
    return vitrel::MakeSmart<maco::PointLabelStyle>();
  }
};

// A view over a scripted data service with the subway plugin's source,
// loader and scene, and label services that record the label items; the
// styles a test registers leave its registry with it.
class SubwayTestView : public loadtest::LoadView {
 public:
  SubwayTestView() {
    plugin = vitrel::MakeSmart<maco::SubwayPlugin>();
    plugin->SetFramework(Framework());
    scene = vitrel::MakeSmart<maco::SubwayScene>();
    scene->Initialize(Framework());
    source = vitrel::SmartPtr<maco::SubwaySource>::Adopt(
        static_cast<maco::SubwaySource*>(plugin->CreateSource("subway", scene.Get(), nullptr, nullptr)));
    attributes = vitrel::MakeSmart<maco::TileSourceAttr>();
    source->SetAttribute(attributes.Get());
    scene->SetSource(source.Get());
    EXPECT_TRUE(source->Initialize(scene.Get()));
    loader = vitrel::SmartPtr<maco::TileLoader>::Adopt(plugin->CreateLoader("loader", "1", source.Get()));
    source->SetLoader(loader.Get());
    label_services.styles = &label_styles;
    label_services.labels = &labels;
    EXPECT_TRUE(maco::SetPointLabelServices(Framework(), &label_services));
  }
  ~SubwayTestView() {
    maco::SetPointLabelServices(Framework(), nullptr);
    for (const std::function<void()>& remove : registered_) remove();
    if (loader) loader->ReleaseProviders();
  }

  // Puts a style look-up in the view's service table under `key`.
  template <typename T>
  void Register(vitrel::ServiceKey<T> key, vitrel::RegistryObject* object) {
    EXPECT_TRUE(vitrel::ServiceTable(Framework()).Add(key, object));
    registered_.push_back([this, key]() { vitrel::ServiceTable(Framework()).Remove(key); });
  }

  vitrel::SmartPtr<maco::SubwayGrid> MakeGrid(uint64_t key) {
    auto grid = vitrel::MakeSmart<maco::SubwayGrid>(source.Get());
    grid->SetGuid(key);
    grid->Touch();
    return grid;
  }
  maco::HttpDataObserver* Cache() { return loader->GetDataCache(maco::kSubwayDataType); }

  // Hands the cache a record of `main` (and `names`) for the grid's key,
  // then runs one grid update.
  void Deliver(maco::SubwayGrid* grid, const std::string& main, const std::string& names = std::string()) {
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    resource->SetState(vitrel::kTileRequested);
    auto held = std::make_shared<std::pair<std::string, std::string>>(main, names);
    veld::mapdata::MapDataBlob blob = loadtest::Blob(std::string(), kSubwayTestTileVersion);
    blob.data = held->first.empty() ? nullptr : reinterpret_cast<const uint8_t*>(held->first.data());
    blob.size = static_cast<uint32_t>(held->first.size());
    if (!held->second.empty()) {
      blob.extraData = reinterpret_cast<const uint8_t*>(held->second.data());
      blob.extraSize = static_cast<uint32_t>(held->second.size());
    }
    blob.holder = held;
    blob.key = resource->GetGuid();
    Cache()->SetClock([] { return uint64_t{2000}; });
    Cache()->NotifyOnlineTileSuccess(maco::kSubwayDataType, blob, "", true);
    grid->SetCacheVersion(1000);
    grid->Update(nullptr);
  }

  vitrel::SmartPtr<maco::SubwayPlugin> plugin;
  vitrel::SmartPtr<maco::SubwayScene> scene;
  vitrel::SmartPtr<maco::SubwaySource> source;
  vitrel::SmartPtr<maco::TileSourceAttr> attributes;
  vitrel::SmartPtr<maco::TileLoader> loader;
  SubwayTestLabelStyles label_styles;
  maco::LabelItemRecorder labels;
  maco::PointLabelServices label_services;

 private:
  std::vector<std::function<void()>> registered_;
};

// The grid key of the city's level-14 tile (data type 38).
inline uint64_t CityKey() {
  return maco::MakeGridKeyEx(bmd::kCityLevel, static_cast<int32_t>(bmd::kCityColumn14),
                             static_cast<int32_t>(bmd::kCityRow14), maco::kSubwayDataType, 0);
}

// Where a point of the fixture city (world-grid units, as the city writes
// its level-14 tile) lands once the city's tile is read under `key`: the
// tile-local coordinates stretch over the key's rectangle in the grid of its
// data type (for data type 38 the longitude/latitude grid).
inline bool CityPointUnderKey(const bmd::FixtureCity::Point& point, uint64_t key, double* x, double* y) {
  maco::GridRect rect{};
  if (!maco::GetGridKeyBounds(rect, key, false) || rect.right <= rect.left || rect.bottom <= rect.top) return false;
  const double span = static_cast<double>(int64_t{1} << (bmd::kWorldLevelBits - bmd::kCityLevel));
  const double fx = (static_cast<double>(point.x) - static_cast<double>(bmd::kCityColumn14) * span) / span;
  const double fy = (static_cast<double>(point.y) - static_cast<double>(bmd::kCityRow14) * span) / span;
  *x = rect.left + fx * (static_cast<double>(rect.right) - rect.left);
  *y = rect.top + fy * (static_cast<double>(rect.bottom) - rect.top);
  return true;
}

// How far a read point may lie from where CityPointUnderKey puts it: the
// tile-local grid's step at the city's level (its coordinates are whole
// units of bmd::kTileExtent a side), and one more unit for rounding.
inline double CityPointTolerance() {
  return static_cast<double>(int64_t{1} << (bmd::kWorldLevelBits - bmd::kCityLevel)) / bmd::kTileExtent + 1.0;
}

// The city's level-14 subway tile as the data service holds it.
inline bmd::TileBlob CitySubwayBlob(size_t* stations = nullptr) {
  bmd::FixtureCity city(kSubwayTestSeed);
  bmd::FixtureTileId id;
  id.level = bmd::kCityLevel;
  id.column = bmd::kCityColumn14;
  id.row = bmd::kCityRow14;
  id.key = qtk::MakeGridKey(id.level, id.column, id.row);
  bmd::TileBlob blob;
  EXPECT_TRUE(city.MakeSubwayBlob(id, &blob));
  if (stations != nullptr) *stations = city.subway().stations.size();
  return blob;
}

// The tile through the grid, the data cache and the expansion task; the
// resource once expanded (state 7), or null.
inline maco::SubwayGridResource* ExpandTile(SubwayTestView* view, maco::SubwayGrid* grid, const bmd::TileBlob& blob) {
  view->Deliver(grid, blob.main, blob.names);
  if (view->proxy->tasks.size() != 1) return nullptr;
  view->RunAndDrop(0);
  auto* resource = dynamic_cast<maco::SubwayGridResource*>(grid->GetCurrentResource());
  return resource != nullptr && resource->GetState() == vitrel::kTileExpanded ? resource : nullptr;
}

}  // namespace subway_test
