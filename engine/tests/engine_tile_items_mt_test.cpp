// Tile items of an engine object through its view, asked while the
// engine's task worker loads: the view's data access reads the fixture
// city's POI tiles from the engine data module's tile service, or the data
// module's map accessor gives the host's POI search (a level-15 tile's label
// list) or a tile blob in its memory cache; the tile label loader collects
// their labels on the worker, and getTileItems / getCurrentTileItems answer
// them once loaded.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/labels/tile_label.h"
#include "OrvoCommon/labels/tile_label_map_data.h"
#include "OrvoCommon/screen/gl_sprite_overlay.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/poi_icon_style.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "app/app_context.h"
#include "app/geo_conversions.h"
#include "app/service_ids.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "devkit/fixture/fixture_dem.h"
#include "engine/map_view_entry.h"
#include "engine/object/orvo_engine_tile_labels.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_callback.h"
#include "engine/sdk/orvo_sdk_map_engine.h"
#include "engine/sdk/terrain_map_texture_manager.h"
#include "engine/tests/engine_callback_fakes.h"
#include "engine/veld_orvo_engine.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_data/accessor/data_map_accessor.h"
#include "map_data/engine/data_module.h"
#include "map_data/online_data/memory_tile_store.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/provider/data_manager.h"
#include "map_data/tile/tile_data.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/zv_map_operations.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

constexpr int32_t kItemsEngineId = 91;
constexpr uint64_t kItemsCitySeed = 23;
// The city's POI tiles show every POI from this level on.
constexpr int kItemsPoiLevel = 16;
constexpr uint32_t kItemsTileVersion = 8000;
// A generous bound on a loaded machine for the worker's loads.
constexpr auto kItemsWaitBound = std::chrono::seconds(120);
constexpr auto kItemsPause = std::chrono::milliseconds(1);
// The host's POI search status of a complete result.
constexpr int32_t kItemsSearchValid = 4;

// The application context's host module, answering for the data module.
class ItemsDataModuleHost : public orvo_app::IContextModule {
 public:
  explicit ItemsDataModuleHost(data_engine::DataModule* module) : module_(module) {}
  bool init(int32_t) override { return true; }
  bool start(int32_t) override { return true; }
  void* queryService(int32_t serviceId) override {
    return serviceId == orvo_app::kServiceDataModule ? static_cast<orvo_app::IAppModule*>(module_) : nullptr;
  }

 private:
  data_engine::DataModule* module_;
};

// A level-16 tile of the city and the English names of its POIs.
struct ItemsTile {
  bmd::FixtureTileId id;
  std::set<std::string> names;
};

bool FindItemsTiles(const bmd::FixtureCity& city, size_t count, std::vector<ItemsTile>* out) {
  const int64_t span = int64_t{1} << (bmd::kWorldLevelBits - kItemsPoiLevel);
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    if (id.level != kItemsPoiLevel) continue;
    ItemsTile tile;
    tile.id = id;
    for (const bmd::FixtureCity::Poi& poi : city.pois()) {
      if (poi.at.x / span == id.column && poi.at.y / span == id.row) tile.names.insert(poi.name_en);
    }
    if (tile.names.size() >= 2) out->push_back(tile);
    if (out->size() == count) return true;
  }
  return false;
}

// One engine over a view whose framework found the data module; the module,
// the hub and the engine live for the whole program. The module host is
// registered only while the view is made, so other tests' views do not
// see the data module.
struct ItemsWorld {
  data_engine::OrvoAppDataModuleImp module;
  veld::sd::SDTileServiceImpl* service = nullptr;
  veld::DataMapAccessorImp* accessor = nullptr;
  VeldOrvoEngine* engine = nullptr;
  std::vector<ItemsTile> tiles;
  ItemsTile cached;
  bool asked = false;
  // The host's POI searches of the program (a repeated run finds the
  // tile cached).
  std::atomic<int> searches{0};
};

ItemsWorld* World() {
  static ItemsWorld* world = [] {
    auto* made = new ItemsWorld();
    made->module.startModule(nullptr);
    auto* provider = dynamic_cast<veld::DataManagerImp*>(made->module.getSDDataProvider());
    if (provider == nullptr || provider->getSDTileService() == nullptr) return made;
    made->service = provider->getSDTileService();
    made->accessor = provider->getDataMapAccessor();
    made->service->init(veld::sd::SDTileRequestConfig());
    made->service->onNetworkStatusChanged(veld::sd::kNetworkStateNone);

    bmd::FixtureCity city(kItemsCitySeed);
    // The third tile is not the service's: its blob goes to the data
    // engine's memory cache.
    if (!FindItemsTiles(city, 3, &made->tiles)) return made;
    made->cached = made->tiles.back();
    made->tiles.pop_back();
    for (const ItemsTile& tile : made->tiles) {
      bmd::TileBlob blob;
      if (!city.MakePoiBlob(tile.id, &blob)) return made;
      auto stored = std::make_shared<veld::mapdata::StoredTile>();
      stored->dataType = veld::mapdata::kDataQueryTileLabels;
      stored->key = tile.id.key;
      stored->version = kItemsTileVersion;
      stored->main = blob.main;
      stored->names = blob.names;
      made->service->store().put(stored);
    }

    static ItemsDataModuleHost host(&made->module);
    orvo_app::AppContext::get().registerModule(orvo_app::AppContext::kModuleHost, &host);
    auto* hub = new OrvoControllerHub();
    hub->getController()->initialize(veld::MapEnv());
    made->engine = new VeldOrvoEngine(false);
    made->engine->viewBinding().setHubForTest(hub);
    EngineInitRecord record;
    made->engine->init(&record);
    made->engine->createEngineWithFrame(kItemsEngineId, 0, 0, 640, 480, 640, 480, 2);
    orvo_app::AppContext::get().registerModule(orvo_app::AppContext::kModuleHost, nullptr);
    return made;
  }();
  return world;
}

std::set<std::string> NamesOf(const std::vector<const OrvoTileItem*>& items) {
  std::set<std::string> names;
  for (const OrvoTileItem* item : items) names.insert(item->name);
  return names;
}

// Asks until every tile of `tiles` answers, or the bound passes; the last
// answer.
template <typename Ask>
std::vector<const OrvoTileItem*> AskUntilLoaded(Ask ask, const std::vector<ItemsTile>& tiles) {
  size_t want = 0;
  for (const ItemsTile& tile : tiles) want += tile.names.size();
  std::vector<const OrvoTileItem*> items;
  const auto end = std::chrono::steady_clock::now() + kItemsWaitBound;
  do {
    items.clear();
    ask(&items);
    if (items.size() >= want) break;
    std::this_thread::sleep_for(kItemsPause);
  } while (std::chrono::steady_clock::now() < end);
  return items;
}

class EngineTileItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = World();
    ASSERT_NE(nullptr, world_->service);
    ASSERT_EQ(2u, world_->tiles.size());
    ASSERT_NE(nullptr, world_->engine);
    ASSERT_NE(nullptr, world_->engine->getMapView(kItemsEngineId));
  }
  ItemsWorld* world_ = nullptr;
};

// The first request of a tile answers nothing and has it loaded; later
// requests answer its POIs, each under its name. Key 0 and keys of tiles
// the service does not hold add nothing.
TEST_F(EngineTileItemsTest, TileItemsAreTheLabelsOfTheTilesOnceLoaded) {
  VeldOrvoEngine* engine = world_->engine;
  const ItemsTile& tile = world_->tiles[0];
  const qtk::GridKey missing = qtk::MakeGridKey(kItemsPoiLevel, 1, 1);
  const std::vector<uint64_t> keys{0, tile.id.key, missing};
  std::vector<const OrvoTileItem*> first;
  engine->getTileItems(&first, {});
  EXPECT_TRUE(first.empty());
  // The program's first request of the tile only queues its load (a
  // repeated run finds it cached).
  if (!world_->asked) {
    world_->asked = true;
    engine->getTileItems(&first, keys);
    EXPECT_TRUE(first.empty());
  }
  const std::vector<const OrvoTileItem*> items =
      AskUntilLoaded([&](std::vector<const OrvoTileItem*>* out) { engine->getTileItems(out, keys); }, {tile});
  EXPECT_EQ(tile.names, NamesOf(items));

  // The same labels through the engine's label query, shared with the cache.
  orvo_common::TileLabelList labels;
  engine->QueryTileLabels({tile.id.key}, &labels);
  ASSERT_EQ(items.size(), labels.size());
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(items[i], labels[i].get());
}

// getCurrentTileItems answers the items of the tiles the view's scene shows.
TEST_F(EngineTileItemsTest, CurrentTileItemsAreThoseOfTheViewsVisibleTiles) {
  VeldOrvoEngine* engine = world_->engine;
  veld::MapViewEntry* entry = engine->getMapView(kItemsEngineId);
  CZvOrvoFramework* framework = entry->getView()->getFramework();
  ASSERT_NE(nullptr, framework);
  auto* scene = dynamic_cast<maco::MapCoreScene*>(
      framework->GetRenderFramework()->GetSceneManager()->FindScene(TileNameSceneOfLayer(1)).Get());
  ASSERT_NE(nullptr, scene);
  maco::TileSource* source = scene->GetSource();
  ASSERT_NE(nullptr, source);
  std::vector<vitrel::SmartPtr<maco::GridBase>> grids;
  for (const ItemsTile& tile : world_->tiles) {
    grids.push_back(vitrel::MakeSmart<maco::GridBase>(source));
    grids.back()->SetGuid(maco::MakeGridKey(tile.id.level, tile.id.column, tile.id.row));
    source->GetVisibleGrids()->Append(grids.back().Get());
  }
  const std::vector<const OrvoTileItem*> items = AskUntilLoaded(
      [&](std::vector<const OrvoTileItem*>* out) { engine->getCurrentTileItems(kItemsEngineId, out); }, world_->tiles);
  std::set<std::string> want;
  for (const ItemsTile& tile : world_->tiles) want.insert(tile.names.begin(), tile.names.end());
  EXPECT_EQ(want, NamesOf(items));
  source->GetVisibleGrids()->Clear();
  grids.clear();
}

// The labels of `key` once loaded, or none when the bound passes.
orvo_common::TileLabelList QueryUntilLoaded(VeldOrvoEngine* engine, uint64_t key) {
  orvo_common::TileLabelList labels;
  const auto end = std::chrono::steady_clock::now() + kItemsWaitBound;
  do {
    engine->QueryTileLabels({key}, &labels);
    if (!labels.empty()) break;
    std::this_thread::sleep_for(kItemsPause);
  } while (std::chrono::steady_clock::now() < end);
  return labels;
}

std::set<std::string> NamesOf(const orvo_common::TileLabelList& labels) {
  std::set<std::string> names;
  for (const orvo_common::TileLabelPtr& label : labels) names.insert(label->name);
  return names;
}

// The data engine's reads come first: a level-15 tile's labels are the
// label list of the host's POI search (its groups' categories), and a tile
// the service does not hold is read from the data engine's memory cache
// (data kind 5).
TEST_F(EngineTileItemsTest, TheDataEnginesReadsGiveTheLabelsOfItsTiles) {
  VeldOrvoEngine* engine = world_->engine;
  ASSERT_NE(nullptr, world_->accessor);
  bmd::FixtureCity city(kItemsCitySeed);
  ASSERT_FALSE(city.pois().empty());

  // The level-15 tile of the city's first POI, and the names of its POIs.
  constexpr int kListLevel = 15;
  constexpr int kListPrecision = 12;
  const int64_t span = int64_t{1} << (bmd::kWorldLevelBits - kListLevel);
  const int32_t column = static_cast<int32_t>(city.pois()[0].at.x / span);
  const int32_t row = static_cast<int32_t>(city.pois()[0].at.y / span);
  std::set<std::string> listed;
  auto list = std::make_shared<veld::PoiLabelGroup>();
  list->mainKey = 120;
  list->subKey = 3;
  list->precision = kListPrecision;
  for (const bmd::FixtureCity::Poi& poi : city.pois()) {
    if (poi.at.x / span != column || poi.at.y / span != row) continue;
    veld::PoiLabelItem item;
    item.poiId = static_cast<int64_t>(list->items.size() + 1);
    item.name = poi.name_en;
    const int64_t unit = span >> kListPrecision;
    item.x = static_cast<int32_t>((poi.at.x - column * span) / unit);
    item.y = static_cast<int32_t>((int64_t{1} << kListPrecision) - (poi.at.y - row * span) / unit);
    list->items.push_back(item);
    listed.insert(poi.name_en);
  }
  ItemsWorld* world = world_;
  world_->accessor->setSearchPOIFunction(
      [world, list, column, row](int32_t level, int32_t x, int32_t y, veld::PoiSearchResult** result, int32_t* status) {
        world->searches.fetch_add(1);
        if (level != kListLevel || x != column || y != row) return -1;
        *result = new veld::PoiSearchResult();
        (*result)->groups.push_back(std::make_unique<veld::PoiLabelGroup>(*list));
        *status = kItemsSearchValid;
        return 0;
      });
  const orvo_common::TileLabelList fromList = QueryUntilLoaded(engine, qtk::MakeGridKey(kListLevel, column, row));
  world_->accessor->setSearchPOIFunction(nullptr);
  EXPECT_EQ(listed, NamesOf(fromList));
  EXPECT_GE(world_->searches.load(), 1);
  for (const orvo_common::TileLabelPtr& label : fromList) {
    EXPECT_EQ(120, label->mainKey);
    EXPECT_EQ(3, label->subKey);
  }

  // A blob of data kind 5 in the data engine's memory cache.
  const ItemsTile& cached = world_->cached;
  bmd::TileBlob blob;
  ASSERT_TRUE(city.MakePoiBlob(cached.id, &blob));
  const uint32_t tileId = mortonTileId(cached.id.column, cached.id.row, cached.id.level);
  veld::TileDataSet set(1);
  veld::TileData* part = set.getTileData(0);
  void* bytes = malloc(blob.main.size());
  ASSERT_NE(nullptr, bytes);
  memcpy(bytes, blob.main.data(), blob.main.size());
  part->setDataType(orvo_common::kTileLabelOtherBlobKind);
  part->setLevel(static_cast<int16_t>(cached.id.level));
  ASSERT_TRUE(part->setData(bytes, static_cast<int32_t>(blob.main.size())));
  world_->accessor->putTileDataSet(tileId, &set, false);
  EXPECT_EQ(cached.names, NamesOf(QueryUntilLoaded(engine, cached.id.key)));
}

// The sprites' POI query over the same tiles, asked as the SDK wrapper's
// render thread asks while the query's own loader works: a tile not loaded
// adds nothing until its load is done; then every POI of the tile is a
// feature with its label's fields, in key order, the same objects at every
// query; 0 and tiles the service does not hold add nothing.
TEST_F(EngineTileItemsTest, PoiFeaturesAreTheLoadedTilesPoisWithTheirLabelsFields) {
  VeldOrvoEngine* engine = world_->engine;
  const ItemsTile& tile = world_->tiles[1];
  const qtk::GridKey missing = qtk::MakeGridKey(kItemsPoiLevel, 2, 2);
  PoiFeatureList features;
  EXPECT_FALSE(engine->QueryPoiFeatures(&features, {}));
  EXPECT_FALSE(engine->QueryPoiFeatures(nullptr, {tile.id.key}));
  static bool queried = false;  // a repeated run finds the tile loaded
  if (!queried) {
    queried = true;
    EXPECT_FALSE(engine->QueryPoiFeatures(&features, {tile.id.key})) << "the first query only queues the load";
    EXPECT_TRUE(features.empty());
  }
  const auto end = std::chrono::steady_clock::now() + kItemsWaitBound;
  do {
    features.clear();
    if (engine->QueryPoiFeatures(&features, {0, tile.id.key, missing})) break;
    std::this_thread::sleep_for(kItemsPause);
  } while (std::chrono::steady_clock::now() < end);
  std::set<std::string> names;
  for (const std::shared_ptr<const PoiFeature>& f : features) names.insert(f->name);
  ASSERT_EQ(tile.names, names);

  // Field by field against the engine's labels of the tile.
  const orvo_common::TileLabelList labels = QueryUntilLoaded(engine, tile.id.key);
  ASSERT_EQ(labels.size(), features.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    const orvo_common::TileLabel& label = *labels[i];
    const PoiFeature& f = *features[i];
    SCOPED_TRACE(label.name);
    EXPECT_EQ(label.name, f.name);
    EXPECT_EQ(PoiFeatureKey(label.x, label.y), f.key);
    EXPECT_EQ(static_cast<uint64_t>(label.poiId), f.poiId);
    EXPECT_DOUBLE_EQ(label.x, f.x);
    EXPECT_DOUBLE_EQ(label.y, f.y);
    EXPECT_EQ(label.mainKey, f.type);
    EXPECT_EQ(label.subKey, f.subtype);
    EXPECT_EQ(label.weight > 0.0f ? static_cast<uint64_t>(label.weight) : 0u, f.priority);
    EXPECT_FLOAT_EQ(label.displayLevel > 0.0f ? label.displayLevel : 0.0f, f.minZoom);
    EXPECT_FLOAT_EQ(static_cast<float>(orvo_common::kPoiZoomLevelCount - 1), f.maxZoom);
  }

  struct Case {
    const char* name;
    std::vector<uint64_t> keys;
    size_t tiles;  // times the tile's features come
  };
  const Case cases[] = {
      {"its view key", {tile.id.key}, 1},
      {"twice, between a key of no tile", {tile.id.key, 0x5, tile.id.key}, 2},
      {"0 and a tile without data", {0, missing}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PoiFeatureList again;
    EXPECT_EQ(c.tiles > 0, engine->QueryPoiFeatures(&again, c.keys));
    ASSERT_EQ(c.tiles * features.size(), again.size());
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(features[i % features.size()], again[i]) << i;
  }
}

}  // namespace

namespace {

constexpr int32_t kCityWrapperEngineId = 92;
constexpr int kCityWrapperSide = 256;
constexpr int kCityIconSide = 16;
constexpr float kCityWrapperZoom = 18.0f;
constexpr float kCityWrapperPitch = 40.0f;
// Where a POI may lie off the place the fixture gives it (world units: the
// tiles' coordinate precision).
constexpr double kCityPoiPlaceTolerance = 8.0;
// How far south of the POI the camera stands (world units).
constexpr double kCityCameraSouth = 200.0;

// The host of the SDK wrapper: its terrain sources and a flat elevation
// tile at sea level for every request, answered at once.
class CityTerrainHost : public engine_test::ListeningEngineCallback, public GLTileProvider {
 public:
  std::vector<OrvoTileProviderEntry> getTileProviderList() override {
    OrvoTileProviderEntry elevation;
    elevation.kind = kTerrainSourceElevation;
    elevation.id = 1;
    elevation.minZoom = 3;
    elevation.maxZoom = 20;
    OrvoTileProviderEntry textures;
    textures.kind = kTileProviderKindSdkDrawn;
    textures.id = 2;
    textures.flags = kTileRequestFlagSync;
    return {elevation, textures};
  }
  std::shared_ptr<GLTileProvider> getTerrainTileProvider() override { return self.lock(); }
  int32_t TileWidth() override { return kDemSide; }
  int32_t TileHeight() override { return kDemSide; }
  void RequestTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle& handle) override {
    uint8_t sea[4] = {};
    bmd::EncodeFixtureDemHeight(0.0, sea);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < kDemSide * kDemSide; ++i) pixels.insert(pixels.end(), sea, sea + 4);
    handle.OnLoaded(std::make_shared<TileLayerData>(std::shared_ptr<TileData>(
                        std::make_shared<BitmapTileData>(orvo_common::MakeSharedImage(kDemSide, kDemSide, pixels)))),
                    kTileStatusLoaded);
  }
  void CancelTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle&) override {}

  std::weak_ptr<CityTerrainHost> self;

 private:
  static constexpr int kDemSide = 256;
};

// Every icon is a green square.
class CityIcons : public GLHostIconSource {
 public:
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string&) override {
    std::vector<uint8_t> green;
    for (int i = 0; i < 4; ++i) green.insert(green.end(), {0, 255, 0, 255});
    return orvo_common::MakeSharedImage(2, 2, green);
  }
};

// The container's images come from the host's icons alone.
class CityNoImages : public GLOverlayResourceProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t) override { return nullptr; }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest&) override { return nullptr; }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }
};

// The place of a fixture POI in the base map's grid: the city tile's
// position re-keyed onto the anchor tile, whose degrees it stretches over.
orvo_app::P20Point LonLatPlaceOf(const bmd::FixtureCity::Poi& poi) {
  const double span = std::ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
  const double fx = (static_cast<double>(poi.at.x) - bmd::kCityColumn14 * span) / span;
  const double fy = (static_cast<double>(poi.at.y) - bmd::kCityRow14 * span) / span;
  const bmd::LonLatExtent extent = bmd::CityLonLatExtent();
  return orvo_app::LonLatToP20(extent.north - fy * (extent.north - extent.south),
                               extent.west + fx * (extent.east - extent.west));
}

}  // namespace

// The SDK wrapper's real frame over the city's data module, tilted, close:
// the inner map's POI tiles under its terrain views are the city's tiles in
// the base map's longitude/latitude grid, the engine's POI query loads
// them, and the sprites stand where the city's POIs lie; none with the
// label switch off.
TEST_F(EngineTileItemsTest, TheWrappersTiltedFrameDrawsTheCitysPoisWhereTheyLie) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = options.height = kCityWrapperSide;
  if (!egl.Init(options) || egl.es_major_version() < 3) GTEST_SKIP() << "no OpenGL ES 3 context";
  // The city's POI tiles under the base map's keys, as the fixture serves
  // them (the world-grid tiles above stay under theirs).
  bmd::FixtureCity city(kItemsCitySeed);
  std::map<uint64_t, std::string> envelopes;
  bmd::LonLatSetOptions levels;
  levels.maxLevel = bmd::kFixtureMaxLevel - (bmd::kCityLevel - bmd::kLonLatAnchorLevel);
  ASSERT_TRUE(
      bmd::MakeLonLatTileSet(kItemsCitySeed, bmd::CityLonLatAnchor(), bmd::MakeFixturePoiTileSet, &envelopes, levels));
  for (const auto& envelope : envelopes) {
    bmd::TileResponse response;
    ASSERT_TRUE(bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(envelope.second.data()), envelope.second.size(),
                                    &response));
    for (const bmd::TileBlob& blob : response.blobs) {
      auto stored = std::make_shared<veld::mapdata::StoredTile>();
      stored->dataType = veld::mapdata::kDataQueryTileLabels;
      stored->key = blob.key & qtk::kBareGridKeyMask;
      stored->version = kItemsTileVersion;
      stored->main = blob.main;
      stored->names = blob.names;
      world_->service->store().put(stored);
    }
  }
  // The named POI nearest the city's middle.
  const double middle = (bmd::kCityColumn14 + 0.5) * std::ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
  const double middleY = (bmd::kCityRow14 + 0.5) * std::ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
  const bmd::FixtureCity::Poi* target = nullptr;
  double nearest = INFINITY;
  for (const bmd::FixtureCity::Poi& poi : city.pois()) {
    const double d = std::hypot(static_cast<double>(poi.at.x) - middle, static_cast<double>(poi.at.y) - middleY);
    if (!poi.name_en.empty() && d < nearest) {
      nearest = d;
      target = &poi;
    }
  }
  ASSERT_NE(nullptr, target);
  const orvo_app::P20Point place = LonLatPlaceOf(*target);

  auto host = std::make_shared<CityTerrainHost>();
  host->self = host;
  auto icons = std::make_shared<CityIcons>();
  SetGLHostIconSource(icons);
  OrvoControllerHub hub;
  ASSERT_TRUE(hub.getController()->initialize(veld::MapEnv()));
  ItemsDataModuleHost moduleHost(&world_->module);
  orvo_app::AppContext::get().registerModule(orvo_app::AppContext::kModuleHost, &moduleHost);
  auto wrapper = std::make_unique<OrvoSdkMapEngine>(true);
  wrapper->getInnerEngine()->viewBinding().setHubForTest(&hub);
  wrapper->setEngineCallback(host.get());
  EngineInitRecord record;
  wrapper->init(&record);
  wrapper->createEngineWithFrame(kCityWrapperEngineId, 0, 0, kCityWrapperSide, kCityWrapperSide, kCityWrapperSide,
                                 kCityWrapperSide, 2);
  orvo_app::AppContext::get().registerModule(orvo_app::AppContext::kModuleHost, nullptr);
  GLOverlayDispatcher* dispatcher = wrapper->Dispatcher();
  auto images = std::make_shared<CityNoImages>();  // the style keeps it weakly
  dispatcher->GetStyleConfig()->SetResourceProvider(images);
  GLSpriteOverlay* sprites = dispatcher->Sprites();
  ASSERT_NE(nullptr, sprites);
  ASSERT_EQ(static_cast<PoiFeatureSource*>(wrapper->getInnerEngine()), sprites->PoiSource());
  orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
  // The camera looks north at the POI from a little south of it.
  state->setMapCenter(place.x, place.y + kCityCameraSouth);
  state->setMapZoomer(kCityWrapperZoom);
  state->setCameraDegree(kCityWrapperPitch);

  // Frames go on until the engine's query answers the POI under the centre
  // for the views' tiles (its loads run on the engine's worker).
  std::shared_ptr<const PoiFeature> found;
  const auto end = std::chrono::steady_clock::now() + kItemsWaitBound;
  do {
    glViewport(0, 0, kCityWrapperSide, kCityWrapperSide);
    wrapper->render(kCityWrapperEngineId);
    std::vector<uint64_t> keys;
    for (const TerrainView& view : wrapper->MapTextureManager()->TerrainViews()) {
      keys.insert(keys.end(), view.tileKeys.begin(), view.tileKeys.end());
    }
    PoiFeatureList features;
    wrapper->getInnerEngine()->QueryPoiFeatures(&features, keys);
    for (const std::shared_ptr<const PoiFeature>& f : features) {
      if (f->name == target->name_en) found = f;
    }
    if (found != nullptr) break;
    std::this_thread::sleep_for(kItemsPause);
  } while (std::chrono::steady_clock::now() < end);
  ASSERT_NE(nullptr, found) << "the views' tiles hold " << target->name_en;
  ASSERT_LE(found->minZoom, kCityWrapperZoom);

  // The host's style for the POI's category: an icon at every level.
  orvo_common::PoiIconStyleTable styles;
  auto style = std::make_shared<orvo_common::PoiIconStyleEntry>();
  style->mainKey = found->type;
  style->subKey = found->subtype;
  orvo_common::PoiIconStyle icon;
  icon.iconId = 1;
  icon.iconName = "poi";
  icon.iconWidth = icon.iconHeight = kCityIconSide;
  icon.iconBaseSize = orvo_common::kPoiIconBaseSize;
  style->styles.push_back(icon);
  style->zoomIndex.fill(0);
  styles[orvo_common::poiCategoryKey(found->type, found->subtype)] = style;
  sprites->SetPoiStyles(&styles);

  // The camera on the POI's place in the engine's tiles.
  state->setMapCenter(found->x, found->y + kCityCameraSouth);
  float sx = 0.0f, sy = 0.0f;
  wrapper->p20ToScreenPoint(found->x, found->y, 0.0, &sx, &sy);
  ASSERT_GT(sx, kCityIconSide);
  ASSERT_LT(sx, kCityWrapperSide - kCityIconSide);
  ASSERT_GT(sy, 2 * kCityIconSide);
  ASSERT_LT(sy, kCityWrapperSide - kCityIconSide);
  for (const bool labels : {true, false}) {
    SCOPED_TRACE(labels ? "labels on" : "labels off");
    wrapper->setLabelEnable(kCityWrapperEngineId, labels);
    std::vector<uint8_t> frame(static_cast<size_t>(kCityWrapperSide) * kCityWrapperSide * 4);
    // Until the terrain under the POI has its elevation and the icon shows
    // (or the bound passes).
    const auto drawn = std::chrono::steady_clock::now() + kItemsWaitBound;
    const uint8_t* middle = nullptr;
    do {
      glViewport(0, 0, kCityWrapperSide, kCityWrapperSide);
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      wrapper->render(kCityWrapperEngineId);
      glReadPixels(0, 0, kCityWrapperSide, kCityWrapperSide, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
      // The icon's middle is on its point.
      const int px = static_cast<int>(sx);
      const int py = static_cast<int>(sy);
      middle = &frame[(static_cast<size_t>(kCityWrapperSide - 1 - py) * kCityWrapperSide + px) * 4];
      if (!labels || (middle[0] == 0 && middle[1] == 255 && middle[2] == 0)) break;
      std::this_thread::sleep_for(kItemsPause);
    } while (std::chrono::steady_clock::now() < drawn);
    int green = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
      if (frame[i] == 0 && frame[i + 1] == 255 && frame[i + 2] == 0) ++green;
    }
    EXPECT_EQ(labels, middle[1] == 255 && middle[0] == 0 && middle[2] == 0)
        << "icon of " << found->name << " at " << sx << ", " << sy;
    if (labels) EXPECT_GE(green, kCityIconSide * kCityIconSide / 2);
    if (!labels) EXPECT_EQ(0, green);
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  wrapper.reset();
  SetGLHostIconSource(nullptr);
}
