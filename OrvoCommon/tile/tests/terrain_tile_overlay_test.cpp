// The terrain tile overlay: elevation levels and the requests they give,
// the ancestor fallback and the grid rebuilt when a tile's own data comes,
// the grid sampler, the grid mesh and the draw's derived uniforms, and the
// hill of the fixture DEM drawn top-down with and without hill shading.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_tile_keys.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/screen/gl_sprite_overlay.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "OrvoCommon/tile/tests/gl_tile_test_provider.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_dem.h"

namespace terrain_tile_overlay_test {

constexpr int32_t kElevationId = 1;
constexpr int32_t kSurfaceId = 2;

std::shared_ptr<TileSourceRecord> Source(int32_t type, int32_t id, int32_t minLevel, int32_t maxLevel) {
  auto source = std::make_shared<TileSourceRecord>();
  source->values[0] = type;
  source->values[1] = id;
  source->values[kTileSourceMinLevelValue] = minLevel;
  source->values[kTileSourceMaxLevelValue] = maxLevel;
  return source;
}

std::shared_ptr<const TileSourceList> Sources(std::vector<std::shared_ptr<TileSourceRecord>> list) {
  return std::make_shared<const TileSourceList>(std::move(list));
}

std::vector<uint8_t> Heights(const std::vector<double>& metres) {
  std::vector<uint8_t> rgba(metres.size() * 4);
  for (size_t i = 0; i < metres.size(); ++i) bmd::EncodeFixtureDemHeight(metres[i], &rgba[i * 4]);
  return rgba;
}

std::shared_ptr<TileLayerData> BitmapLayer(orvo_common::ImageRef image) {
  return std::make_shared<TileLayerData>(std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(image)));
}

// Answers the requests of the levels it is told to answer at once, the
// elevation with a 2 x 2 DEM whose heights tell the level (100 m a level),
// and records every request.
class LevelDemProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    requests.push_back(*key->coord);
    if (answered.count(key->coord->z) == 0) {
      waiting.emplace(key->coord->z, handle);
      return;
    }
    handle.OnLoaded(LayerOf(key->coord->z), kTileStatusLoaded);
  }
  static std::shared_ptr<TileLayerData> LayerOf(int32_t level) {
    const double h = 100.0 * level;
    return BitmapLayer(orvo_common::MakeSharedImage(2, 2, Heights({h, h, h, h})));
  }

  std::map<int32_t, bool> answered;
  std::multimap<int32_t, TileRequestHandle> waiting;
  std::vector<TileCoord> requests;
};

TEST(TerrainLevelsTest, ElevationRequestsAreClampedToTheElevationLevels) {
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<TileSourceRecord>> sources;
    int32_t sourceId;
    TileCoord tile;
    TileCoord expected;
    int32_t minLevel, maxLevel;
  };
  const Case cases[] = {
      {"deeper than the data asks the ancestor", {Source(3, 1, 3, 10)}, 1, {1234, 2345, 12}, {308, 586, 10}, 3, 10},
      {"shallower asks the north-west descendant", {Source(3, 1, 3, 10)}, 1, {1, 1, 1}, {4, 4, 3}, 3, 10},
      {"inside the levels unchanged", {Source(3, 1, 3, 10)}, 1, {77, 99, 8}, {77, 99, 8}, 3, 10},
      {"a surface source is never moved", {Source(3, 1, 3, 10), Source(1, 2, 3, 3)}, 2, {5, 6, 12}, {5, 6, 12}, 3, 10},
      {"no elevation source keeps 3..10", {Source(1, 2, 5, 7)}, 2, {5, 6, 12}, {5, 6, 12}, 3, 10},
      {"options' sources keep levels 3 and 3", {Source(3, 1, 3, 3)}, 1, {3000, 5000, 13}, {2, 4, 3}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerrainTileOverlay terrain;
    terrain.SetTileSources(Sources(c.sources));
    EXPECT_EQ(terrain.MinDataLevel(), c.minLevel);
    EXPECT_EQ(terrain.MaxDataLevel(), c.maxLevel);
    const std::shared_ptr<TileRequestKey> key = terrain.MakeRequestKey(c.sourceId, c.tile);
    EXPECT_EQ(key->sourceId, c.sourceId);
    EXPECT_EQ(*key->coord, c.expected);
  }
}

TEST(TerrainLevelsTest, AncestorKeysStayInsideTheElevationLevels) {
  TerrainTileOverlay terrain;
  terrain.SetTileSources(Sources({Source(3, 1, 5, 10)}));
  std::shared_ptr<TileRequestKey> out;
  ASSERT_TRUE(terrain.MakeAncestorKey(&out, 1, TileCoord(101, 203, 8), -2));
  EXPECT_EQ(*out->coord, TileCoord(25, 50, 6));
  // Level 12 is asked at 10 first; two up from there is 8.
  ASSERT_TRUE(terrain.MakeAncestorKey(&out, 1, TileCoord(4096, 4096, 12), -2));
  EXPECT_EQ(*out->coord, TileCoord(256, 256, 8));
  out.reset();
  EXPECT_FALSE(terrain.MakeAncestorKey(&out, 1, TileCoord(10, 10, 6), -2));
  EXPECT_EQ(out, nullptr);
}

// A tile shows its parent's grid while its own loads, then rebuilds its
// grid from its own data and tells the listeners again; data arriving for a
// ready grid changes nothing.
TEST(TerrainGridTest, AncestorDataStandsInUntilTheTileOwnDataArrives) {
  auto provider = std::make_shared<LevelDemProvider>();
  provider->answered[9] = true;
  GLOverlayOptions options(orvo_common::kTypeTerrain);
  options.SetTileProvider(provider);
  options.SetTileSources(Sources({Source(3, kElevationId, 3, 10)}));
  TerrainTileOverlay terrain;
  terrain.ApplyOptions(&options);
  std::vector<std::string> told;
  terrain.AddTileListener("contourline", [&](const TerrainKey& key, TerrainTile* tile) {
    told.push_back("first " + std::to_string(key.z) + "/" + std::to_string(tile->grid.dataKey.z));
  });
  terrain.AddTileListener("contourline", [&](const TerrainKey&, TerrainTile*) { told.push_back("second"); });
  // The parent's data is in the result cache already.
  terrain.Loader().Request(terrain.MakeRequestKey(kElevationId, TileCoord(50, 60, 9)));

  const TileCoord coord(100, 121, 10);
  auto pass = [&] { terrain.ApplyVisibleTiles({std::make_shared<TileCoord>(coord)}); };
  pass();
  std::vector<std::shared_ptr<GLStandardTile>> tiles = terrain.ActiveTiles();
  ASSERT_EQ(tiles.size(), 1u);
  auto* tile = dynamic_cast<TerrainTile*>(tiles[0].get());
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->IsGridReady());
  EXPECT_FALSE(tile->IsComplete());
  EXPECT_EQ(tile->grid.dataKey.z, 9);
  EXPECT_EQ(told, std::vector<std::string>{"first 10/9"});
  float h = 0.0f;
  ASSERT_TRUE(TerrainTileOverlay::SampleHeight(tile->grid, 0.5, 0.5, &h));
  EXPECT_NEAR(h, 900.0 * terrain.HeightScale(), 1.0);

  pass();  // still waiting: the ancestor's grid stays, nobody is told
  EXPECT_EQ(told.size(), 1u);

  auto waiting = provider->waiting.find(10);
  ASSERT_NE(waiting, provider->waiting.end());
  waiting->second.OnLoaded(LevelDemProvider::LayerOf(10), kTileStatusLoaded);
  pass();
  EXPECT_TRUE(tile->IsComplete());
  EXPECT_EQ(tile->grid.dataKey.z, 10);
  EXPECT_EQ(told, (std::vector<std::string>{"first 10/9", "first 10/10"}));
  ASSERT_TRUE(TerrainTileOverlay::SampleHeight(tile->grid, 0.5, 0.5, &h));
  EXPECT_NEAR(h, 1000.0 * terrain.HeightScale(), 1.0);

  pass();
  EXPECT_EQ(told.size(), 2u);
  // One request per key: the own tile once, however many passes asked.
  size_t own = 0;
  for (const TileCoord& c : provider->requests) own += c == coord ? 1 : 0;
  EXPECT_EQ(own, 1u);
}

// An elevation answer whose pixels fall short of its width x height x 4
// bytes (or that has no size or no pixels) builds no grid and tells no
// listener: the sampler and the texture upload would read past its end.
TEST(TerrainGridTest, AnElevationImageShorterThanItsSizeBuildsNoGrid) {
  struct Case {
    const char* name;
    int32_t lengthCut;  // bytes taken off the pixels' length
    double width;
    bool pixels;
    bool ready;
  };
  const Case cases[] = {
      {"whole", 0, 2, true, true},
      {"one byte short", 1, 2, true, false},
      {"wider than its pixels", 0, 3, true, false},
      {"no width", 0, 0, true, false},
      {"no pixels", 0, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvo_common::ImageRef image = orvo_common::MakeSharedImage(2, 2, Heights({100, 200, 300, 400}));
    image->length -= c.lengthCut;
    image->width = c.width;
    if (!c.pixels) image->pixels.reset();
    auto provider = std::make_shared<RecordingTileProvider>();
    GLOverlayOptions options(orvo_common::kTypeTerrain);
    options.SetTileProvider(provider);
    options.SetTileSources(Sources({Source(kTerrainSourceElevation, kElevationId, 3, 10)}));
    TerrainTileOverlay terrain;
    terrain.ApplyOptions(&options);
    int32_t told = 0;
    terrain.AddTileListener("contourline", [&told](const TerrainKey&, TerrainTile*) { ++told; });
    const TileCoord coord(100, 121, 10);
    auto pass = [&] { terrain.ApplyVisibleTiles({std::make_shared<TileCoord>(coord)}); };
    pass();
    ASSERT_EQ(1u, provider->Handles().size());
    provider->Handles()[0].OnLoaded(BitmapLayer(image), kTileStatusLoaded);
    pass();
    std::vector<std::shared_ptr<GLStandardTile>> tiles = terrain.ActiveTiles();
    ASSERT_EQ(1u, tiles.size());
    auto* tile = dynamic_cast<TerrainTile*>(tiles[0].get());
    ASSERT_NE(nullptr, tile);
    EXPECT_EQ(c.ready, tile->IsGridReady());
    EXPECT_EQ(c.ready ? 1 : 0, told);
    float metres = 0.0f;
    EXPECT_EQ(c.ready, TerrainTileOverlay::SampleHeight(tile->grid, 0.5, 0.5, &metres));
  }
}

// A tile drawn from its parent's data while its own loads draws with its own
// elevation once that arrives: its texture follows the grid's image.
TEST(TerrainGridTest, ATileTakesItsOwnElevationTextureWhenItsOwnDataReplacesItsParents) {
  GLRenderContext render;
  orvo_owner_test::FlatView view(0.0, 0.0, 256.0, 1.0);
  orvo_owner_test::FlatViewOwner owner(view);
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.SetRenderContext(&render);
  auto provider = std::make_shared<LevelDemProvider>();
  provider->answered[9] = true;
  GLOverlayOptions options(orvo_common::kTypeTerrain);
  options.SetTileProvider(provider);
  options.SetTileSources(Sources({Source(3, kElevationId, 3, 10)}));
  TerrainTileOverlay terrain;
  terrain.SetMapContext(&context);
  terrain.ApplyOptions(&options);
  terrain.Loader().Request(terrain.MakeRequestKey(kElevationId, TileCoord(50, 60, 9)));

  const TileCoord coord(100, 121, 10);
  auto pass = [&] { terrain.ApplyVisibleTiles({std::make_shared<TileCoord>(coord)}); };
  pass();
  std::vector<std::shared_ptr<GLStandardTile>> tiles = terrain.ActiveTiles();
  ASSERT_EQ(tiles.size(), 1u);
  auto* tile = dynamic_cast<TerrainTile*>(tiles[0].get());
  ASSERT_NE(tile, nullptr);
  ASSERT_EQ(tile->grid.dataKey.z, 9);
  ASSERT_NE(tile->textures[kElevationId], nullptr);
  EXPECT_EQ(tile->textures[kElevationId]->GetImageId(), tile->grid.image->id);

  auto waiting = provider->waiting.find(10);
  ASSERT_NE(waiting, provider->waiting.end());
  waiting->second.OnLoaded(LevelDemProvider::LayerOf(10), kTileStatusLoaded);
  pass();
  ASSERT_EQ(tile->grid.dataKey.z, 10);
  ASSERT_NE(tile->textures[kElevationId], nullptr);
  EXPECT_EQ(tile->textures[kElevationId]->GetImageId(), tile->grid.image->id);
  terrain.Release();
}

// A provider that answers at once: the tile has its grid in the pass that
// asked, however many tiles are in view (more than the result cache holds
// for two sources, asked in turn every pass, would otherwise push each
// result out before its tile looked again).
TEST(TerrainGridTest, TilesAnsweredAtOnceHaveTheirGridInThePassThatAsked) {
  for (const size_t count : {size_t{1}, kTileResultCacheCapacity}) {
    SCOPED_TRACE(count);
    auto provider = std::make_shared<LevelDemProvider>();
    provider->answered[10] = true;
    GLOverlayOptions options(orvo_common::kTypeTerrain);
    options.SetTileProvider(provider);
    options.SetTileSources(Sources(
        {Source(kTerrainSourceElevation, kElevationId, 3, 10), Source(kTerrainSourceSurface, kSurfaceId, 3, 10)}));
    TerrainTileOverlay terrain;
    terrain.ApplyOptions(&options);
    size_t told = 0;
    terrain.AddTileListener("contourline", [&](const TerrainKey&, TerrainTile*) { ++told; });
    std::vector<std::shared_ptr<TileCoord>> coords;
    for (size_t i = 0; i < count; ++i)
      coords.push_back(
          std::make_shared<TileCoord>(100 + static_cast<int32_t>(i % 16), 120 + static_cast<int32_t>(i / 16), 10));
    terrain.ApplyVisibleTiles(coords);
    size_t ready = 0;
    for (const std::shared_ptr<GLStandardTile>& tile : terrain.ActiveTiles()) {
      auto* t = dynamic_cast<TerrainTile*>(tile.get());
      ready += t != nullptr && t->IsGridReady() && t->IsComplete() ? 1 : 0;
    }
    EXPECT_EQ(ready, count);
    EXPECT_EQ(told, count);
    terrain.ApplyVisibleTiles(coords);  // built grids are not built again
    EXPECT_EQ(told, count);
  }
}

// A provider that answers later (an app downloading its tiles): every
// answer of a view wider than the result cache arrives before the next
// pass, and each tile takes its own there instead of asking again.
TEST(TerrainGridTest, TilesAnsweredBetweenPassesAllHaveTheirGridInTheNextPass) {
  for (const size_t count : {size_t{1}, kTileResultCacheCapacity}) {
    SCOPED_TRACE(count);
    auto provider = std::make_shared<RecordingTileProvider>();
    GLOverlayOptions options(orvo_common::kTypeTerrain);
    options.SetTileProvider(provider);
    options.SetTileSources(Sources(
        {Source(kTerrainSourceElevation, kElevationId, 3, 10), Source(kTerrainSourceSurface, kSurfaceId, 3, 10)}));
    TerrainTileOverlay terrain;
    terrain.ApplyOptions(&options);
    std::vector<std::shared_ptr<TileCoord>> coords;
    for (size_t i = 0; i < count; ++i)
      coords.push_back(
          std::make_shared<TileCoord>(100 + static_cast<int32_t>(i % 16), 120 + static_cast<int32_t>(i / 16), 10));
    terrain.ApplyVisibleTiles(coords);
    ASSERT_EQ(provider->Requests(), 2 * count);
    for (const TileRequestHandle& handle : provider->Handles())
      handle.OnLoaded(RecordingTileProvider::ImageLayer(), kTileStatusLoaded);
    terrain.ApplyVisibleTiles(coords);
    size_t ready = 0;
    for (const std::shared_ptr<GLStandardTile>& tile : terrain.ActiveTiles()) {
      auto* t = dynamic_cast<TerrainTile*>(tile.get());
      ready += t != nullptr && t->IsGridReady() && t->IsComplete() ? 1 : 0;
    }
    EXPECT_EQ(ready, count);
    EXPECT_EQ(provider->Requests(), 2 * count);  // nothing asked again
  }
}

// The wrapper's terrain render mode reaches the dispatcher's terrain on
// every frame, its renderers too. A change takes the tiles out, so that
// each is prepared (and asked for) again in the new mode; the same mode
// keeps them.
TEST(TerrainRenderModeTest, TheWrappersModeReachesTheTerrainAndAChangeStartsItsTilesAgain) {
  orvo_owner_test::FlatView view(0.0, 0.0, 256.0, 1.0);
  orvo_owner_test::FlatViewOwner owner(view);
  GLOverlayDispatcher dispatcher(&owner, nullptr, nullptr, nullptr, nullptr);
  dispatcher.SetOverlayMaker(CreateTileOverlayOfTypeCode);
  dispatcher.PrepareAuxOverlays(2);
  auto* terrain = dynamic_cast<TerrainTileOverlay*>(dispatcher.TerrainOverlay());
  ASSERT_NE(nullptr, terrain);
  EXPECT_EQ(2, terrain->TextureSourceMode());
  auto provider = std::make_shared<LevelDemProvider>();
  provider->answered[10] = true;
  GLOverlayOptions options(orvo_common::kTypeTerrain);
  options.SetTileProvider(provider);
  options.SetTileSources(Sources(
      {Source(kTerrainSourceElevation, kElevationId, 3, 10), Source(kTerrainSourceSurface, kSurfaceId, 3, 10)}));
  terrain->ApplyOptions(&options);
  const std::vector<std::shared_ptr<TileCoord>> coords = {std::make_shared<TileCoord>(100, 120, 10),
                                                          std::make_shared<TileCoord>(101, 120, 10)};
  terrain->ApplyVisibleTiles(coords);
  const size_t asked = provider->requests.size();
  ASSERT_EQ(2 * coords.size(), asked);
  std::shared_ptr<TerrainTileRenderer> renderer = terrain->Renderer(kTerrainMeshName, false);
  ASSERT_NE(nullptr, renderer);
  struct Frame {
    int32_t mode;
    bool restarted;
  };
  size_t restarts = 0;
  for (const Frame& f : {Frame{2, false}, Frame{0, true}, Frame{0, false}, Frame{1, true}}) {
    SCOPED_TRACE(f.mode);
    dispatcher.PrepareAuxOverlays(f.mode);
    EXPECT_EQ(f.mode, terrain->TextureSourceMode());
    EXPECT_EQ(f.mode, renderer->TextureSourceMode());
    EXPECT_EQ(f.restarted, terrain->ActiveTiles().empty());
    EXPECT_EQ(f.restarted ? 0u : coords.size(), terrain->CachedTileCount());
    restarts += f.restarted ? 1 : 0;
    terrain->ApplyVisibleTiles(coords);
    EXPECT_EQ(coords.size(), terrain->ActiveTiles().size());
    EXPECT_EQ(asked * (1 + restarts), provider->requests.size());
  }
  terrain->Release();
}

TEST(TerrainGridTest, SampleHeightInterpolatesInsideTheGridOnly) {
  // 3 x 2 heights: 0 100 200 / 300 400 25000.
  DemGrid grid;
  grid.width = 3;
  grid.height = 2;
  grid.scale = 2.0;
  grid.tileKey = grid.dataKey = TerrainKey{5, 5, 10};
  grid.image = orvo_common::MakeSharedImage(3, 2, Heights({0, 100, 200, 300, 400, 25000}));
  struct Case {
    double px, py;
    bool inside;
    double metres;
  };
  const Case cases[] = {
      {0, 0, true, 0},      {1, 0, true, 100}, {0.5, 0, true, 50},    {0.5, 0.5, true, 200}, {2, 0, true, 200},
      {2.5, 0, true, 200},  {0, 1, true, 300}, {1.5, 1, true, 12700}, {2, 1, true, 0},  // above 20000 m: no data
      {-0.01, 0, false, 0}, {3, 0, false, 0},  {0, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << ", " << c.py);
    float out = -1.0f;
    EXPECT_EQ(TerrainTileOverlay::SampleHeight(grid, c.px, c.py, &out), c.inside);
    if (c.inside) {
      EXPECT_NEAR(out, c.metres * 2.0, 0.05);
    } else {
      EXPECT_EQ(out, -1.0f);  // untouched
    }
  }

  // An ancestor two levels up: tile (5, 6) of level 10 in data (1, 1) of
  // level 8 reads the quarter at column 1, row 2 of a 4 x 4 image.
  std::vector<double> metres(16);
  for (int i = 0; i < 16; ++i) metres[i] = 10.0 * i;
  DemGrid ancestor;
  ancestor.width = ancestor.height = 4;
  ancestor.scale = 1.0;
  ancestor.tileKey = TerrainKey{5, 6, 10};
  ancestor.dataKey = TerrainKey{1, 1, 8};
  ancestor.image = orvo_common::MakeSharedImage(4, 4, Heights(metres));
  float out = 0.0f;
  ASSERT_TRUE(TerrainTileOverlay::SampleHeight(ancestor, 0, 0, &out));
  EXPECT_NEAR(out, 90.0, 0.05);  // pixel (1, 2)

  // No image: 0 and true; an image shorter than its size is no image.
  DemGrid empty;
  empty.width = empty.height = 4;
  out = 7.0f;
  EXPECT_TRUE(TerrainTileOverlay::SampleHeight(empty, 1, 1, &out));
  EXPECT_EQ(out, 0.0f);
  DemGrid shortImage = grid;
  shortImage.image = orvo_common::MakeSharedImage(3, 2, Heights({1, 2, 3}));
  shortImage.image->width = 3;
  out = 7.0f;
  EXPECT_TRUE(TerrainTileOverlay::SampleHeight(shortImage, 2, 1, &out));
  EXPECT_EQ(out, 0.0f);
}

TEST(TerrainGridTest, ElevationPixelsDecodeInCentimetres) {
  const uint8_t lowest[4] = {0, 0, 0, 255};
  const uint8_t sample[4] = {1, 134, 160, 0};
  EXPECT_DOUBLE_EQ(TerrainTileOverlay::DecodeHeight(lowest), -10000.0);
  EXPECT_NEAR(TerrainTileOverlay::DecodeHeight(sample), -9000.0, 1e-6);
  uint8_t encoded[4];
  bmd::EncodeFixtureDemHeight(1234.56, encoded);
  EXPECT_NEAR(TerrainTileOverlay::DecodeHeight(encoded), 1234.56, 1e-6);
}

TEST(TerrainMeshTest, GridCellsAreTwoTrianglesOfSixteenPixels) {
  const TerrainGridMesh mesh = TerrainGridMesh::Grid(256, 256);
  EXPECT_EQ(mesh.name, std::string(kTerrainMeshName));
  EXPECT_EQ(mesh.kind, kTerrainMeshKindPolygons);
  ASSERT_EQ(mesh.polygons.size(), 256u);
  std::vector<float> floats;
  for (const auto& polygon : mesh.polygons) TerrainRenderItem::AppendPolygon(polygon, &floats);
  EXPECT_EQ(floats.size(), 4608u);  // 1536 vertices
  const std::vector<float> firstCell = {0, 0, 1, 0, 16, 1, 16, 16, 1, 0, 0, 1, 16, 16, 1, 16, 0, 1};
  EXPECT_EQ(std::vector<float>(floats.begin(), floats.begin() + 18), firstCell);
  // Rows inside columns: the second cell is the one below the first.
  EXPECT_EQ(mesh.polygons[1][0][1], 16.0);
  EXPECT_EQ(mesh.polygons[16][0][0], 16.0);
  // A size that is no multiple of 16 reaches past the edge.
  const TerrainGridMesh odd = TerrainGridMesh::Grid(20, 17);
  ASSERT_EQ(odd.polygons.size(), 4u);
  EXPECT_EQ(odd.polygons[3][2][0], 32.0);
  EXPECT_EQ(odd.polygons[3][2][1], 32.0);

  TerrainMeshProvider provider;
  EXPECT_EQ(provider.MeshFor(256, 256), provider.MeshFor(512, 512));
}

TEST(TerrainDrawTest, DemTransformAndMetresPerPixel) {
  struct Transform {
    int32_t column, row, tileLevel, dataLevel;
    float expected[3];
  };
  const Transform transforms[] = {
      {3301, 1706, 12, 10, {1, 2, 0.25f}},
      {3301, 1706, 10, 10, {0, 0, 1}},
      {3301, 1706, 9, 10, {0, 0, 1}},
      {7, 5, 13, 10, {7, 5, 0.125f}},
  };
  for (const Transform& t : transforms) {
    float out[3];
    TerrainTileRenderer::DemTransform(t.column, t.row, t.tileLevel, t.dataLevel, out);
    EXPECT_EQ(out[0], t.expected[0]) << t.tileLevel;
    EXPECT_EQ(out[1], t.expected[1]) << t.tileLevel;
    EXPECT_EQ(out[2], t.expected[2]) << t.tileLevel;
  }
  // 10.5 clamps to 10, where the exponent's factor is 0.1.
  EXPECT_NEAR(TerrainTileRenderer::MetresPerPixel(14.5f, 10, 3, 10), 40075016.0 / (1024 * 256) * 0.5, 1e-3);
  // 8.5 lies halfway between the knots 8 (0.1) and 8.999 (0.05).
  const double z = 8.5;
  const double k = 0.1 + (0.05 - 0.1) * 0.5 / 0.999;
  EXPECT_NEAR(TerrainTileRenderer::MetresPerPixel(12.5f, 8, 3, 10), 40075016.0 / (exp2(z) * 256) * exp2((z - 20) * k),
              1e-2);
}

// ---------------------------------------------------------------- drawing

constexpr int kFrame = 64;
constexpr int32_t kLevel = 12;
constexpr int32_t kColumn = 3301;
constexpr int32_t kRow = 1706;
// A level-12 tile spans 2^16 world units; the frame shows exactly one.
constexpr double kSpan = 65536.0;
constexpr float kProjection[16] = {static_cast<float>(2.0 / kSpan),
                                   0,
                                   0,
                                   0,
                                   0,
                                   static_cast<float>(-2.0 / kSpan),
                                   0,
                                   0,
                                   0,
                                   0,
                                   -1.0f / 100000,
                                   0,
                                   0,
                                   0,
                                   0,
                                   1};

class TerrainTarget : public orvo_render_test::FrameTarget {
 public:
  TerrainTarget() : FrameTarget(kFrame) {
    glDepthMask(GL_TRUE);
    glClearDepthf(1.0f);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  ~TerrainTarget() { glDisable(GL_DEPTH_TEST); }
};

// Answers the elevation with the fixture's hill and the surface with a
// plain colour: as an image (texture mode 0) or as a region of a texture
// made from it (other modes).
class HillProvider : public GLTileProvider {
 public:
  HillProvider(GLTextureManager* textures, bool region) : textures_(textures), region_(region) {}
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    if (key->sourceId == kElevationId) {
      handle.OnLoaded(BitmapLayer(orvo_common::MakeSharedImage(256, 256, bmd::MakeFixtureDemPixels(256))),
                      kTileStatusLoaded);
      return;
    }
    const orvo_common::ImageRef surface = orvo_common::MakeSharedImage(1, 1, {200, 180, 160, 255});
    if (!region_) {
      handle.OnLoaded(BitmapLayer(surface), kTileStatusLoaded);
      return;
    }
    auto placed = std::make_shared<TileTextureRegion>(textures_->GetImageTexture(surface));
    placed->width = placed->height = 1;
    handle.OnLoaded(std::make_shared<TileLayerData>(placed), kTileStatusLoaded);
  }

 private:
  GLTextureManager* textures_;
  bool region_;
};

// The heights the terrain answers after the draw: at the tile's middle, near
// its north-west corner and just west of it (NaN where it answers false).
struct HillHeights {
  float middle = NAN;
  float corner = NAN;
  float outside = NAN;
};

std::vector<uint8_t> DrawHill(int32_t textureMode, HillHeights* heights = nullptr) {
  GLRenderContext render;
  TerrainTarget target;
  orvo_owner_test::FlatView view((kColumn + 0.5) * kSpan, (kRow + 0.5) * kSpan, kFrame, kSpan / kFrame);
  view.zoom = static_cast<float>(kLevel);
  view.view = orvo_render_test::kIdentity;
  view.projection = view.viewProjection = kProjection;
  orvo_owner_test::FlatViewOwner owner(view);
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.SetRenderContext(&render);
  context.UpdateMapState();
  GLOverlayOptions options(orvo_common::kTypeTerrain);
  options.SetTileProvider(std::make_shared<HillProvider>(render.GetTextureManager().get(), textureMode != 0));
  options.SetTileSources(Sources({Source(3, kElevationId, 3, 14), Source(1, kSurfaceId, 3, 3)}));
  TerrainTileOverlay terrain;
  terrain.SetTextureSourceMode(textureMode);
  terrain.SetMapContext(&context);
  terrain.ApplyOptions(&options);
  for (int pass = 0; pass < 2; ++pass) terrain.ApplyVisibleTiles({std::make_shared<TileCoord>(kColumn, kRow, kLevel)});
  terrain.DrawTiles();
  if (heights != nullptr) {
    const int64_t west = static_cast<int64_t>(kColumn * kSpan);
    const int64_t north = static_cast<int64_t>(kRow * kSpan);
    const int64_t half = static_cast<int64_t>(kSpan / 2);
    auto height = [&terrain](int64_t x, int64_t y) {
      float h = NAN;
      return terrain.GetAltitude(&h, x, y, 0) ? h : NAN;
    };
    heights->middle = height(west + half, north + half);
    heights->corner = height(west + 300, north + 300);
    heights->outside = height(west - 300, north + half);
  }
  std::shared_ptr<TerrainTileRenderer> renderer = terrain.Renderer(kTerrainMeshName, false);
  EXPECT_NE(renderer, nullptr);
  if (renderer != nullptr) EXPECT_NE(renderer->VertexBuffer(), -1);
  return target.Image();
}

orvo_render_test::Rgba At(const std::vector<uint8_t>& image, int x, int y) {
  const uint8_t* p = &image[(static_cast<size_t>(y) * kFrame + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The shade works in the DEM's own axes, rows growing southwards, so the
// light of azimuth 315 degrees falls on the slopes that face south-east on
// the north-up frame.
TEST(TerrainDrawTest, TheFixtureHillIsShadedAlongTheLight) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  // Mode 0: the surface image as it is, no shading.
  const std::vector<uint8_t> plain = DrawHill(0);
  for (int y : {2, 32, 61}) {
    for (int x : {2, 24, 40, 61}) {
      const orvo_render_test::Rgba c = At(plain, x, y);
      EXPECT_NEAR(c.r, 200, 1) << x << "," << y;
      EXPECT_NEAR(c.b, 160, 1) << x << "," << y;
    }
  }

  // Mode 2: shaded. The plain gets clamp(cos 45 * 1.35) of the colour, the
  // flank facing the light more, the far flank less, the flanks across it
  // in between.
  const std::vector<uint8_t> shaded = DrawHill(2);
  const double flat = 0.70710677 * 1.35;
  EXPECT_NEAR(At(shaded, 2, 2).r, 200 * flat, 2);
  EXPECT_NEAR(At(shaded, 61, 61).r, 200 * flat, 2);
  const int lit = At(shaded, 40, 40).r;   // south-east flank
  const int dark = At(shaded, 24, 24).r;  // north-west flank
  const int side = At(shaded, 24, 40).r;  // south-west flank, across the light
  EXPECT_GT(lit, 200 * flat + 5);
  EXPECT_LT(dark, 200 * flat - 20);
  EXPECT_GT(side, dark);
  EXPECT_LT(side, lit);

  bool matches = false;
  const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
      shaded, kFrame, kFrame, std::string(ORVO_TILE_TEST_DATA_DIR) + "/terrain_hill_shaded.png", 8, 0.01,
      std::string(ORVO_TILE_TEST_OUTPUT_DIR) + "/diff_terrain_hill_shaded.png", &matches);
  EXPECT_TRUE(matches) << result.differing << " of " << result.total << " pixels differ; diff in " << result.diff_path;
}

// Tiles whose levels have templates of different sizes draw each from a
// buffer of its own template.
// Without bands (the tiles were given as the flat selection gives them) the
// height comes from the tile of the stable zoom's level: the hill's top in
// the middle above its foot at the corner, nothing beside the tile.
TEST(TerrainDrawTest, HeightsComeFromTheTilesOfTheFlatSelection) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  HillHeights heights;
  DrawHill(0, &heights);
  ASSERT_FALSE(std::isnan(heights.middle));
  ASSERT_FALSE(std::isnan(heights.corner));
  EXPECT_GT(heights.middle, heights.corner);
  EXPECT_TRUE(std::isnan(heights.outside));
}

TEST(TerrainDrawTest, EachTemplateHasItsOwnBuffer) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  GLRenderContext render;
  TerrainTarget target;
  orvo_owner_test::FlatView view(0, 0, kFrame, 1.0);
  view.view = orvo_render_test::kIdentity;
  view.projection = view.viewProjection = kProjection;
  orvo_owner_test::FlatViewOwner owner(view);
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.SetRenderContext(&render);
  context.UpdateMapState();
  TerrainTileRenderer renderer(kTerrainMeshName, &context);
  // Levels no other case makes templates for.
  const std::pair<int32_t, double> levels[] = {{18, 256.0}, {19, 32.0}};
  std::vector<std::shared_ptr<GLStandardTile>> tiles;
  for (const auto& level : levels) {
    auto tile = std::make_shared<TerrainTile>();
    tile->SetCoord(std::make_shared<TileCoord>(0, 0, level.first));
    tile->width = tile->height = level.second;
    tile->prepared = true;
    renderer.PrepareRenderItem(tile.get(), TerrainGridMesh::Grid(level.second, level.second), level.first);
    ASSERT_TRUE(DemVertexTemplateCache::Has(level.first));
    tiles.push_back(tile);
  }
  EXPECT_EQ(DemVertexTemplateCache::Find(19, false)->size(), 4u * 6 * 3);
  renderer.DrawTiles(tiles);
  EXPECT_EQ(renderer.VertexBufferCount(), 2u);
  renderer.DrawTiles(tiles);
  EXPECT_EQ(renderer.VertexBufferCount(), 2u);
  EXPECT_EQ(renderer.Command().vertexCount, 4 * 6);
}

// ---------------------------------------------------------------- a tall view of many tiles

// A phone's upright frame, wider in tiles than the tile cache's capacity:
// 1080 x 1920 pixels of 512 world units about the centre, y down the
// screen, a point lifted by z drawn kTallLiftPixels a unit higher (the
// pitched camera's lift on screen, made linear).
constexpr double kTallWidth = 1080.0;
constexpr double kTallHeight = 1920.0;
constexpr double kTallUnitsPerPixel = 512.0;
constexpr double kTallLiftPixels = 0.01;
constexpr int32_t kTallLevel = 13;
constexpr int32_t kTallPoiType = 600;

class TallViewOwner : public orvo_owner_test::FlatViewOwner {
 public:
  explicit TallViewOwner(const orvo_owner_test::FlatView& view) : FlatViewOwner(view), view_(view) {}
  void GetScreenSize(double* width, double* height) override {
    *width = kTallWidth;
    *height = kTallHeight;
  }
  void ScreenToWorld(float x, float y, double* wx, double* wy) override {
    *wx = view_.centreX + (x - kTallWidth / 2) * kTallUnitsPerPixel;
    *wy = view_.centreY + (y - kTallHeight / 2) * kTallUnitsPerPixel;
  }
  void WorldToScreen(double x, double y, double z, double* sx, double* sy) override {
    *sx = (x - view_.centreX) / kTallUnitsPerPixel + kTallWidth / 2;
    *sy = (y - view_.centreY) / kTallUnitsPerPixel + kTallHeight / 2 - z * kTallLiftPixels;
  }
  void GetVisibleQuad(double quad[8]) override {
    const double s[8] = {0, 0, kTallWidth, 0, kTallWidth, kTallHeight, 0, kTallHeight};
    for (int i = 0; i < 8; i += 2)
      ScreenToWorld(static_cast<float>(s[i]), static_cast<float>(s[i + 1]), &quad[i], &quad[i + 1]);
  }

 private:
  orvo_owner_test::FlatView view_;
};

// Every elevation tile is the fixture's hill, answered at once.
class SharedHillProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle& handle) override {
    handle.OnLoaded(BitmapLayer(hill), kTileStatusLoaded);
  }
  const orvo_common::ImageRef hill = orvo_common::MakeSharedImage(256, 256, bmd::MakeFixtureDemPixels(256));
};

// Names measure 40 x 12 and have no bitmaps.
class TallViewText : public GLHostIconSource {
 public:
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string&) override { return nullptr; }
  void CalculateTextBoundSize(GLHostTextBlock* block, const GLHostTextStyle&, const GLHostPoiStyleDesc&) override {
    block->width = 40.0;
    block->height = 12.0;
  }
};

class PoiList : public PoiFeatureSource {
 public:
  bool QueryPoiFeatures(PoiFeatureList* out, const std::vector<uint64_t>& keys) override {
    if (keys.empty() || features.empty()) return false;
    out->insert(out->end(), features.begin(), features.end());
    return true;
  }
  PoiFeatureList features;
};

// The flat selection of a tall view holds more tiles than the tile cache
// keeps; every one of them answers its height, and a POI on the top of each
// tile's hill is drawn where the camera puts its lifted point. Clearing the
// cache under tiles that stay in view takes none of them away.
TEST(TerrainTallViewTest, EveryTileOfAViewWiderThanTheCacheLiftsItsPoi) {
  const double centreX = 6765.3 * 32768.0;
  const double centreY = 2323.7 * 32768.0;
  orvo_owner_test::FlatView view(centreX, centreY, kTallWidth, kTallUnitsPerPixel);
  view.zoom = static_cast<float>(kTallLevel);
  TallViewOwner owner(view);
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.UpdateMapState();
  ASSERT_EQ(static_cast<int32_t>(context.GetStableZoom()), kTallLevel);
  auto provider = std::make_shared<SharedHillProvider>();
  GLOverlayOptions options(orvo_common::kTypeTerrain);
  options.SetTileProvider(provider);
  options.SetTileSources(Sources({Source(kTerrainSourceElevation, kElevationId, 3, 14)}));
  TerrainTileOverlay terrain;
  terrain.SetMapContext(&context);
  terrain.ApplyOptions(&options);
  terrain.UpdateTiles();
  const std::vector<std::shared_ptr<GLStandardTile>> tiles = terrain.ActiveTiles();
  ASSERT_GT(tiles.size(), kTileOverlayTileCacheCapacity + kTileOverlayTileCacheElasticity);

  // The hill's top: the DEM's middle pixel.
  const size_t middle = (128u * 256u + 128u) * 4u;
  const float top = static_cast<float>(TerrainTileOverlay::DecodeHeight(&provider->hill->pixels.get()[middle]) *
                                       terrain.HeightScale());
  ASSERT_GT(top, 0.0f);
  const int64_t span = int64_t{1} << (28 - kTallLevel);
  PoiList pois;
  size_t inView = 0;
  TerrainView terrainView;
  terrainView.zoom = static_cast<float>(kTallLevel);
  const std::vector<double> quad = context.GetVisibleQuad();
  std::copy(quad.begin(), quad.begin() + 8, terrainView.quad);
  for (const std::shared_ptr<GLStandardTile>& tile : tiles) {
    const TileCoord& c = *tile->Coord();
    terrainView.tileKeys.push_back(
        PackTileKey(static_cast<uint32_t>(c.z), static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y)));
    auto poi = std::make_shared<PoiFeature>();
    poi->x = static_cast<double>(c.x * span + span / 2);
    poi->y = static_cast<double>(c.y * span + span / 2);
    poi->key = PoiFeatureKey(poi->x, poi->y);
    poi->name = std::to_string(c.x) + "/" + std::to_string(c.y);
    poi->type = kTallPoiType;
    poi->maxZoom = 20.0f;
    pois.features.push_back(poi);
    // The POIs of the tiles on the frame's edges may lie outside it.
    if (fabs(poi->x - centreX) < kTallWidth / 2 * kTallUnitsPerPixel &&
        fabs(poi->y - centreY) < kTallHeight / 2 * kTallUnitsPerPixel)
      ++inView;
  }
  ASSERT_GT(inView, kTileOverlayTileCacheCapacity + kTileOverlayTileCacheElasticity);
  auto style = std::make_shared<orvo_common::PoiIconStyleEntry>();
  style->mainKey = kTallPoiType;
  style->styles.push_back(orvo_common::PoiIconStyle());
  style->zoomIndex.fill(0);
  const orvo_common::PoiIconStyleTable styles{{orvo_common::poiCategoryKey(kTallPoiType, 0), style}};
  SetGLHostIconSource(std::make_shared<TallViewText>());
  GLSpriteOverlay sprites;
  sprites.SetMapContext(&context);
  sprites.SetPoiSource(&pois);
  sprites.SetPoiStyles(&styles);
  sprites.SetTerrainHeights(&terrain);

  for (const bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "after the cache was cleared" : "first pass");
    if (cleared) {
      terrain.ClearTileCache();
      terrain.UpdateTiles();
    }
    size_t answered = 0;
    for (const std::shared_ptr<const PoiFeature>& poi : pois.features) {
      float h = NAN;
      if (terrain.GetAltitude(&h, static_cast<int64_t>(poi->x), static_cast<int64_t>(poi->y), 0) && h == top)
        ++answered;
    }
    EXPECT_EQ(answered, tiles.size());
    sprites.DrawSprites({terrainView});
    ASSERT_EQ(sprites.DrawnItems().size(), inView);
    for (const GLSpriteItem* item : sprites.DrawnItems()) {
      const PoiFeature& poi = *item->GetFeature();
      double sx = 0.0, sy = 0.0;
      owner.WorldToScreen(poi.x, poi.y, top, &sx, &sy);
      EXPECT_NEAR(item->PositionX(), sx, 1e-6) << poi.name;
      EXPECT_NEAR(item->PositionY(), sy, 1e-6) << poi.name;
    }
  }
  sprites.Release();
  SetGLHostIconSource(nullptr);
  terrain.Release();
}

}  // namespace terrain_tile_overlay_test
