// Shared parts of the tiled-layer tests: a view with a smart tile source
// over the fixture city's layer, a cache store in a temporary directory,
// the map service played by the loader-host stand-in, and visible areas
// over the city.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_smartmap.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/visible_area.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "map_data/sqlite/sqlite_blob_storage.h"
#include "qtk/tests/temp_dir.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/scene.h"
#include "smartmap/tests/smart_loader_test_support.h"
#include "smartmap/tile/smart_tile_source.h"

namespace smartmap {
namespace tiletest {

constexpr char kLayerUrl[] = "http://127.0.0.1:8080/ws/mps/opentile";
constexpr char kStoreName[] = "9100.kpz";

// World units of the city's level-14 tile.
inline maco::RectD CityRect() {
  const double span = static_cast<double>(int64_t{1} << (28 - bmd::kCityLevel));
  const double left = static_cast<double>(bmd::kCityColumn14) * span;
  const double top = static_cast<double>(bmd::kCityRow14) * span;
  return {left, top, left + span, top + span};
}

// A view of `rect` (world units) at `zoom`; the rectangle shrinks by
// `inset` units on each side so that only the tiles inside it are seen.
inline maco::VisibleArea AreaOver(const maco::RectD& rect, float zoom, double inset = 1.0) {
  const maco::RectD inner{rect.x0 + inset, rect.y0 + inset, rect.x1 - inset, rect.y1 - inset};
  maco::ViewQuad quad{};
  quad.p[0] = {inner.x0, inner.y0};
  quad.p[1] = {inner.x1, inner.y0};
  quad.p[2] = {inner.x1, inner.y1};
  quad.p[3] = {inner.x0, inner.y1};
  return maco::MakeVisibleArea(quad, inner, maco::RectD{0, 0, 0, 0}, zoom);
}

inline TileSourceConfig CityConfig(const std::string& url = kLayerUrl) {
  std::string json;
  EXPECT_TRUE(bmd::MakeFixtureSmartLayerConfig(url, &json));
  TileSourceConfig config;
  EXPECT_TRUE(
      config.ParserJsonBuffer(reinterpret_cast<const uint8_t*>(json.data()), static_cast<int32_t>(json.size())));
  return config;
}

inline std::string CityScene() {
  std::string scene;
  EXPECT_TRUE(bmd::MakeFixtureSmartMapScene(1, &scene));
  return scene;
}

// The 8-byte stream header.
inline std::string StreamHeader(uint32_t first = 0) {
  std::string out(8, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((first >> (8 * i)) & 0xFFu);
  return out;
}

inline uint64_t CityKey(int32_t level, int32_t dx = 0, int32_t dy = 0) {
  const int32_t steps = level - bmd::kCityLevel;
  return maco::MakeGridKeyEx(level, (static_cast<int32_t>(bmd::kCityColumn14) << steps) + dx,
                             (static_cast<int32_t>(bmd::kCityRow14) << steps) + dy,
                             static_cast<uint32_t>(kSmartDataType), level);
}

// A view with one layer source over the fixture city.
class TileView {
 public:
  explicit TileView(const TileSourceConfig& config = CityConfig(), int32_t coordinateType = kTileCoordinateWorld)
      : dir("smart-tiles"), store(dir.path(), dir.path()) {
    scene = vitrel::MakeSmart<vitrel::Scene>();
    scene->Initialize(view.Framework());
    source = MakeSource(config, coordinateType);
  }
  ~TileView() {
    for (auto& made : sources) made->Stop();
    // Waiting tasks hold their sources: they go while the view still is.
    view.proxy->tasks.clear();
  }

  vitrel::SmartPtr<CZvSmartTileSource> MakeSource(const TileSourceConfig& config, int32_t coordinateType) {
    auto made = vitrel::MakeSmart<CZvSmartTileSource>(coordinateType);
    made->Initialize(scene.Get());
    SmartTileServices services;
    services.store = &store;
    services.host = &host;
    services.deviceGrade = "high end";
    services.styleVersion = [] { return std::string("s&1"); };
    services.viewValues = [this](TileRequestValues& values) {
      values.language = language;
      values.gpsLon = 116.4;
      values.gpsLat = 60.0;
      values.level = zoom;
    };
    services.frameTime = [this] { return frameMs; };
    made->SetServices(services);
    made->SetConfig(config);
    made->dbCacheName = std::to_string(config.layerId) + ".kpz";
    made->SetSceneKey("city", false);
    made->refresh("{}", false);
    sources.push_back(made);
    return made;
  }

  // One frame: prepare, cull the area, hand the requests to the loader.
  bool Frame(const maco::VisibleArea& area, CZvSmartTileSource* which = nullptr) {
    CZvSmartTileSource* target = which != nullptr ? which : source.Get();
    frameMs += 16;
    view.SetClock(frameMs);
    target->PrepareFrame(nullptr);
    const bool culled = target->CullArea(area);
    target->LoadRequests();
    return culled;
  }
  // Runs every task the pool was given, in order.
  void RunTasks() {
    while (!view.proxy->tasks.empty()) view.RunAndDrop(0);
  }
  // The service's answer to every request sent so far.
  void AnswerAll(const std::string& body, int32_t status = veld::mapdata::kNetworkStatusSuccess) {
    std::vector<uint64_t> flags;
    for (uint64_t flag = 100; flag < host.nextFlag; ++flag) flags.push_back(flag);
    for (uint64_t flag : flags) host.Answer(flag, status, body);
  }
  int32_t StateOf(uint64_t key) {
    vitrel::SmartPtr<SmartGrid> grid = source->CurrentGrid(key);
    return grid && grid->GetCurrentResource() != nullptr ? grid->GetCurrentResource()->GetState() : -1;
  }

  loadtest::LoadView view;
  qtk_test::TempDir dir;
  data_engine::SqliteBlobStorage store;
  loadertest::FakeLoaderHost host;
  vitrel::SmartPtr<vitrel::Scene> scene;
  vitrel::SmartPtr<CZvSmartTileSource> source;
  std::vector<vitrel::SmartPtr<CZvSmartTileSource>> sources;
  std::string language = "en";
  float zoom = 15.0f;
  int64_t frameMs = 1000;
};

}  // namespace tiletest
}  // namespace smartmap
