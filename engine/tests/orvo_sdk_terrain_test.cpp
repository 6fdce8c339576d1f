// The SDK terrain's pieces on the engine side: tile placements in the map
// textures, the terrain tile provider's routing between the local tile
// store, the host and the map-texture manager, its worker pool, and the
// pixel reader.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "OrvoCommon/tile/gl_visible_tiles.h"
#include "OrvoEngineOpenAdapter/open_storage/open_storage.h"
#include "devkit/fixture/fixture_dem.h"
#include "engine/sdk/terrain_map_texture_manager.h"
#include "engine/sdk/terrain_tile_provider.h"
#include "engine/veld_orvo_engine.h"
#include "platform/tests/wait_until.h"
#include "qtk/tests/temp_dir.h"
#include "qtk/thread/executor.h"

namespace {

// Turns visible-tile bands into texture placements and sends tile requests through a loader, then
// checks which side answered. A placement is found by the hash of a tile coordinate together with
// its layer's type, so the placement tests look results up with the same coordinates they put in.
// In the provider tests the key's source id and flags decide whether the store, a host double or
// the texture manager answers. Work on other threads is waited for before it is checked: stopping
// a pool with drain finishes its reads, and a closure posted to the store's executor runs behind
// the writes queued there.
constexpr uint32_t kTerrainTestStoreExecutor = 20270133;

TEST(TerrainPlacementTest, TileSizesFollowTheLevel) {
  EXPECT_FLOAT_EQ(256.0f, TerrainMapTextureManager::TileWorldSize(20));
  // The side doubles with each level down from 20: 256 · 2^(20 − 12) = 65536.
  EXPECT_FLOAT_EQ(65536.0f, TerrainMapTextureManager::TileWorldSize(12));
}

// Width and height differ on purpose: an offset or scale divided by the wrong one gives another
// number. Corners and zoom stay at their defaults, for tests that need them to set.
TerrainLayer TestLayer(int32_t type, std::vector<TerrainLayerTile> tiles) {
  TerrainLayer layer;
  layer.width = 1000.0;
  layer.height = 500.0;
  layer.type = type;
  layer.tiles = std::move(tiles);
  return layer;
}

TEST(TerrainPlacementTest, OffsetsTurnWithTheTileAngleAndScaleWithTheTexture) {
  std::map<int64_t, TerrainPlacement> placements;
  // The two tiles differ in x as well as in angle, so that they hash apart within layer type 1 and
  // both stay in the map.
  const TerrainLayerTile straight{3, 4, 20, 100.0, 50.0, 0.0f};
  const TerrainLayerTile turned{5, 4, 20, 100.0, 50.0, 90.0f};
  TerrainMapTextureManager::PlaceTiles(TestLayer(1, {straight, turned}), nullptr, 2000.0, 1000.0, &placements);
  ASSERT_EQ(2u, placements.size());
  const TerrainPlacement& a = placements.at(TerrainTileCoord(3, 4, 20, 1).GetHash());
  // Offsets are fractions of the layer: 100 / 1000 in x and 50 / 500 in y, both 0.1.
  EXPECT_DOUBLE_EQ(0.1, a.offsetX);
  EXPECT_DOUBLE_EQ(0.1, a.offsetY);
  // The scale is the tile's extent in texture pixels. A level 20 tile is 256 world units, so 2000
  // · 256 / 1000 = 512 across, and 1000 · 256 / 500 = 512 down.
  EXPECT_DOUBLE_EQ(2000.0 * 256.0 / 1000.0, a.scaleX);
  EXPECT_DOUBLE_EQ(1000.0 * 256.0 / 500.0, a.scaleY);
  // 90 degrees: (dx, dy) becomes (dy / width, -dx / height).
  const TerrainPlacement& b = placements.at(TerrainTileCoord(5, 4, 20, 1).GetHash());
  // The turned offsets are 0.05 and -0.2. They are compared with a tolerance because a quarter
  // turn worked out in floating point need not land exactly on them.
  EXPECT_NEAR(50.0 / 1000.0, b.offsetX, 1e-12);
  EXPECT_NEAR(-100.0 / 500.0, b.offsetY, 1e-12);
  EXPECT_FLOAT_EQ(90.0f, b.angle);
}

// PlaceTiles adds to the map it is given and does not clear it. The layer type is part of the
// hash, so the same tile under types 1 and 2 makes two entries, while a second layer of type 2
// overwrites the entry there: its offset goes from 20 / 1000 to 30 / 1000 and the count stays 2.
TEST(TerrainPlacementTest, LayersOfTwoTypesKeepTheirOwnAndTheLaterOfOneTypeWins) {
  std::map<int64_t, TerrainPlacement> placements;
  TerrainMapTextureManager::PlaceTiles(TestLayer(1, {{3, 4, 12, 10.0, 0.0, 0.0f}}), nullptr, 100, 100, &placements);
  TerrainMapTextureManager::PlaceTiles(TestLayer(2, {{3, 4, 12, 20.0, 0.0, 0.0f}}), nullptr, 100, 100, &placements);
  EXPECT_EQ(2u, placements.size());
  TerrainMapTextureManager::PlaceTiles(TestLayer(2, {{3, 4, 12, 30.0, 0.0, 0.0f}}), nullptr, 100, 100, &placements);
  EXPECT_EQ(2u, placements.size());
  EXPECT_DOUBLE_EQ(10.0 / 1000.0, placements.at(TerrainTileCoord(3, 4, 12, 1).GetHash()).offsetX);
  EXPECT_DOUBLE_EQ(30.0 / 1000.0, placements.at(TerrainTileCoord(3, 4, 12, 2).GetHash()).offsetX);
}

TEST(TerrainPlacementTest, AnUnknownTileGetsTheEmptyPlacement) {
  TerrainMapTextureManager manager(nullptr);
  const std::shared_ptr<TerrainPlacement> found = manager.FindPlacement(TerrainTileCoord(1, 2, 12, 4));
  ASSERT_NE(nullptr, found);
  // A lookup that finds nothing still returns an object, so callers have to test valid() and not
  // the pointer.
  EXPECT_FALSE(found->valid());
  // The level reads 3 and not the 12 asked for: the empty placement does not carry the requested
  // coordinate.
  EXPECT_EQ(3, found->coord.z);
  EXPECT_EQ(0.0, found->scaleX);
}

TEST(TerrainPlacementTest, AnUpdateGrowsOneTexturePerLayerAndPlacesEveryTile) {
  VeldOrvoEngine engine(true);  // no view: the layers are not rendered
  TerrainMapTextureManager manager(&engine);
  manager.SetSurfaceSize(1080, 1920);
  std::vector<std::shared_ptr<TerrainLayer>> layers;
  for (int32_t i = 0; i < 4; ++i) {
    // Four layers of two tiles make the eight placements counted below. The loop index is both the
    // layer's type and its place in the list.
    auto layer = std::make_shared<TerrainLayer>(TestLayer(i, {{i, 1, 12, 0.0, 0.0, 0.0f}, {i, 2, 12, 0.0, 0.0, 0.0f}}));
    layer->zoom = 12.0f + i;
    for (int32_t c = 0; c < 4; ++c) {
      // Every corner gets its own value, so that a swapped axis or a changed corner order shows up
      // in the view's quad.
      layer->cornerX[c] = 1000.0 * i + c;
      layer->cornerY[c] = 2000.0 * i - c;
    }
    layers.push_back(layer);
  }
  manager.Update(layers);
  ASSERT_EQ(4u, manager.Textures().size());
  EXPECT_EQ(8u, manager.PlacementCount());
  // The sprites' views: the first three layers' levels and corners, in
  // order (x0, y0, ..., x3, y3).
  const std::vector<TerrainView>& views = static_cast<const SdkTileProviderManager&>(manager).TerrainViews();
  ASSERT_EQ(3u, views.size()) << "the first three layers";
  EXPECT_FLOAT_EQ(14.0f, views[2].zoom);
  // Layer 2's corners are x = 2000 + c and y = 4000 - c, interleaved from corner 0 to corner 3.
  const double corners[8] = {2000.0, 4000.0, 2001.0, 3999.0, 2002.0, 3998.0, 2003.0, 3997.0};
  for (int32_t k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(corners[k], views[2].quad[k]) << k;
  EXPECT_TRUE(views[2].tileKeys.empty()) << "an engine without a view has no terrain tiles";
  const std::shared_ptr<TerrainPlacement> placed = manager.FindPlacement(TerrainTileCoord(3, 2, 12, 3));
  EXPECT_TRUE(placed->valid());
  // Textures are matched to layers by position, so the tile of the fourth layer points at the
  // fourth texture.
  EXPECT_EQ(manager.Textures()[3], placed->texture);
  // Fewer layers keep the textures and drop the placements of the others.
  manager.Update({layers[0]});
  EXPECT_EQ(4u, manager.Textures().size());
  // Update replaces the placements as a whole, unlike PlaceTiles on its own: of the eight, the two
  // tiles of layer 0 are left.
  EXPECT_EQ(2u, manager.PlacementCount());
  EXPECT_FALSE(manager.FindPlacement(TerrainTileCoord(3, 2, 12, 3))->valid());
}

// The terrain's sources: elevation (id 1) and the map textures (id 2).
std::shared_ptr<const TileSourceList> ElevationAndTextureSources() {
  // A record's values are the type at 0, the id at 1 and the request flags at 2. Requests name a
  // source by its id, not by its position in the list.
  auto elevation = std::make_shared<TileSourceRecord>();
  elevation->values[0] = 3;
  elevation->values[1] = 1;
  auto textures = std::make_shared<TileSourceRecord>();
  textures->values[0] = kTerrainTextureLayerType;
  textures->values[1] = 2;
  textures->values[2] = kTileRequestFlagSync;
  return std::make_shared<const TileSourceList>(TileSourceList{elevation, textures});
}

// Builds one band whose ordinal the provider uses as the layer type, which is why lookups below
// pass 1 or 2 as the last part of the coordinate. The corners depend on both ordinal and index, so
// that a view holding another band's corners, or its own in another order, is noticed.
std::shared_ptr<TileBandNode> TestBand(int32_t ordinal, float level, float angle, std::vector<TileBandEntry> entries) {
  auto node = std::make_shared<TileBandNode>();
  node->width = 4.0e5;
  node->depth = 2.0e5;
  node->band.level = level;
  node->band.angle = angle;
  node->band.ordinal = ordinal;
  for (int32_t c = 0; c < 4; ++c) {
    node->band.px[c] = 1.0e6 * ordinal + c;
    node->band.py[c] = 2.0e6 * ordinal - c;
  }
  node->entries = std::move(entries);
  return node;
}

std::shared_ptr<TileRequestKey> TextureKey(int32_t sourceId, const TileCoord& coord) {
  auto key = std::make_shared<TileRequestKey>();
  key->sourceId = sourceId;
  // The coordinate arrives as a base reference. Copying it as a TileCoord would cut off the band
  // number of a TerrainTileCoord, and the lookup by band hash would then miss.
  key->coord = coord.Clone();
  key->flags = kTileRequestFlagSync;
  return key;
}

// The overlay's bands reach the manager as its layers: one texture per
// band, each kept tile placed under its band tile's hash (band number ·
// 10^10 + Morton id, what the overlay's band tiles hash to) and answered
// to the texture source, the views listed; the next bands replace them.
TEST(TerrainBandLayersTest, EachBandBecomesALayerWhoseTilesTheTextureSourceAnswers) {
  VeldOrvoEngine engine(true);  // no view: the layers are not rendered
  TerrainMapTextureManager manager(&engine);
  TerrainTileProvider provider(nullptr, ElevationAndTextureSources(), &manager, nullptr);
  // The first two entries are the same tile with the same offsets, differing in angle. They go to
  // different bands, so each must keep its own placement.
  const TileBandEntry straight{TileCoord(10, 20, 14), 1000.0, 500.0, 0.0f};
  const TileBandEntry turned{TileCoord(10, 20, 14), 1000.0, 500.0, 90.0f};
  const TileBandEntry coarse{TileCoord(2, 5, 12), 0.0, 0.0, 90.0f};
  provider.BandsChanged({TestBand(1, 14.3f, 0.0f, {straight}), TestBand(2, 12.7f, 90.0f, {turned, coarse})});
  ASSERT_EQ(2u, manager.Textures().size()) << "one texture a band";
  EXPECT_EQ(3u, manager.PlacementCount()) << "the same tile in two bands is placed in each";
  // This is a reference to the manager's own list, so the size checks after the later band changes
  // see the new views without asking again.
  const std::vector<TerrainView>& views = static_cast<const SdkTileProviderManager&>(manager).TerrainViews();
  ASSERT_EQ(2u, views.size());
  EXPECT_FLOAT_EQ(14.3f, views[0].zoom);
  // Corner c has its x at quad[2c] and its y at quad[2c + 1], so index 4 is the x of p2 and index
  // 7 the y of p3.
  EXPECT_DOUBLE_EQ(2.0e6 + 2, views[1].quad[4]) << "the band's p2";
  EXPECT_DOUBLE_EQ(4.0e6 - 3, views[1].quad[7]) << "the band's p3";

  struct Case {
    const char* what;
    int32_t sourceId;
    TerrainTileCoord coord;
    // Two separate outcomes: answered means a layer came back at all, valid means that layer has a
    // placement behind it. A tile of no band is answered but not valid.
    bool answered;
    bool valid;
    // Index into the manager's textures, in band order.
    size_t texture;
    double offsetX;
    double offsetY;
    // Fraction of the texture's width, turned into pixels when it is compared.
    double width;
    float rotation;
  };
  // Level 14: a tile is 2^14 world units, so its extent is the texture's
  // width times 2^14 / W.
  const double tile14 = 16384.0;
  // For band 1 the offsets are 1000 / 4e5 = 0.0025 and 500 / 2e5 = 0.0025. The quarter turn in
  // band 2 makes them 500 / 4e5 = 0.00125 and -1000 / 2e5 = -0.005. Either way the tile covers
  // 16384 / 4e5 = 0.04096 of the width.
  const Case cases[] = {
      {"band 1's tile", 2, TerrainTileCoord(10, 20, 14, 1), true, true, 0, 1000.0 / 4.0e5, 500.0 / 2.0e5,
       tile14 / 4.0e5, 0.0f},
      {"the same tile in band 2, turned", 2, TerrainTileCoord(10, 20, 14, 2), true, true, 1, 500.0 / 4.0e5,
       -1000.0 / 2.0e5, tile14 / 4.0e5, 90.0f},
      {"a tile of no band", 2, TerrainTileCoord(11, 20, 14, 1), true, false, 0, 0.0, 0.0, 0.0, 0.0f},
      {"the elevation source answers nothing at once", 1, TerrainTileCoord(10, 20, 14, 1), false, false, 0, 0.0, 0.0,
       0.0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::shared_ptr<TileLayerData> layer = provider.GetTileSync(TextureKey(c.sourceId, c.coord));
    ASSERT_EQ(c.answered, layer != nullptr);
    if (!c.answered) continue;
    ASSERT_NE(nullptr, layer->region);
    EXPECT_EQ(c.valid, layer->IsValid());
    if (!c.valid) continue;
    EXPECT_EQ(manager.Textures()[c.texture], layer->region->texture);
    EXPECT_NEAR(c.offsetX, layer->region->offsetX, 1e-7);
    EXPECT_NEAR(c.offsetY, layer->region->offsetY, 1e-7);
    // The region's width is in pixels of the texture it lies in, so the expected fraction is
    // multiplied by the size that texture really has.
    double w = 0.0, h = 0.0;
    layer->region->texture->GetSize(&w, &h);
    EXPECT_NEAR(c.width * w, layer->region->width, 1e-6);
    EXPECT_FLOAT_EQ(c.rotation, layer->region->rotation);
  }

  provider.BandsChanged({TestBand(1, 14.3f, 0.0f, {coarse})});
  EXPECT_EQ(1u, manager.PlacementCount()) << "the next bands replace the placements";
  // The texture source answers a dropped tile with an invalid layer, not with null, so the result
  // can be dereferenced here.
  EXPECT_FALSE(provider.GetTileSync(TextureKey(2, TerrainTileCoord(10, 20, 14, 1)))->IsValid());
  EXPECT_TRUE(provider.GetTileSync(TextureKey(2, TerrainTileCoord(2, 5, 12, 1)))->IsValid());
  EXPECT_EQ(1u, views.size());
  provider.BandsChanged({});
  EXPECT_EQ(0u, manager.PlacementCount()) << "a flat view has no bands";
  EXPECT_TRUE(views.empty());
  EXPECT_EQ(2u, manager.Textures().size()) << "the textures stay for the next bands";
}

// Records what reaches the host provider.
class HostTileProvider : public GLTileProvider {
 public:
  // Differs from the height and from the other doubles' widths, so that the provider's TileWidth
  // can be recognised as the host's.
  int32_t TileWidth() override { return 512; }
  int32_t TileHeight() override { return 256; }
  // Notes the key and never answers, so a request that gets here stays open. The shared key itself
  // is kept, which lets a test check that the same object was passed on.
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle&) override {
    requests.push_back(key);
  }
  void CancelTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle&) override {
    cancels.push_back(key);
  }
  std::vector<std::shared_ptr<TileRequestKey>> requests;
  std::vector<std::shared_ptr<TileRequestKey>> cancels;
};

// Takes one request's answer.
class AnswerWaiter {
 public:
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ > 0; });
  }
  void Note() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    done_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int32_t count_ = 0;
};

// Ids 7 and 8 exist and 99 does not; the tests choose the route by these numbers.
std::shared_ptr<TileSourceList> TerrainSources() {
  auto list = std::make_shared<TileSourceList>();
  auto elevation = std::make_shared<TileSourceRecord>();
  elevation->values[0] = 1;  // type
  elevation->values[1] = 7;  // id
  auto imagery = std::make_shared<TileSourceRecord>();
  imagery->values[0] = kTerrainTextureLayerType;
  imagery->values[1] = 8;
  list->push_back(elevation);
  list->push_back(imagery);
  return list;
}

std::shared_ptr<TileRequestKey> TerrainKey(int32_t source, int32_t flags) {
  auto key = std::make_shared<TileRequestKey>();
  key->sourceId = source;
  // The coordinate is the same for each key made here, so two keys differ in source and flags
  // alone.
  key->coord = std::make_shared<TileCoord>(11, 12, 10);
  key->flags = flags;
  return key;
}

class TerrainProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenStorageConfig config;
    config.version = 1;
    config.maxCount = 8;
    // A 257-a-side RGBA tile is 264196 bytes and fits well within the 1048576 allowed for a
    // record.
    config.maxRecordSize = 1 << 20;
    config.directory = dir_.file("terrain");
    ASSERT_TRUE(store_.start(config));
  }

  // Writes the key's record and waits for the store's thread to have done.
  void Store(const TileRequestKey& key, size_t bytes) {
    std::vector<uint8_t> data(bytes, 0x5a);
    ASSERT_TRUE(store_.write(TerrainTileProvider::StoreKey(key), data.data(), data.size()));
    std::promise<void> done;
    // The write is done on the store's executor. This closure queues behind it, so once the
    // closure has run the record is in place; that rests on the executor keeping the order of
    // posts.
    qtk::Scheduler::GetExecutor(store_.executorId())->Post(new qtk::FunctionClosure([&done] { done.set_value(); }), 0);
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(60)));
    ASSERT_TRUE(store_.contains(TerrainTileProvider::StoreKey(key)));
  }

  // Declared before the store, so it is destroyed after it: the directory outlives the store that
  // keeps its records there.
  qtk_test::TempDir dir_;
  OpenStorage store_{kTerrainTestStoreExecutor};
  std::shared_ptr<HostTileProvider> host_ = std::make_shared<HostTileProvider>();
};

TEST_F(TerrainProviderTest, StoredTilesComeFromTheStoreOnlyWithTheStoreFlag) {
  const auto withFlag = TerrainKey(7, kTileRequestFlagStore);
  const auto without = TerrainKey(7, kTileRequestFlagCached);
  // An ASSERT inside the helper only returns from the helper. This wrapper is what ends the test
  // when preparing the record fails.
  ASSERT_NO_FATAL_FAILURE(Store(*withFlag, 257 * 257 * 4));
  TerrainTileProvider provider(host_, TerrainSources(), nullptr, &store_);

  // Without bit 2 the host is asked, though the store has the tile.
  OverlayTileLoader loader;
  // The provider lives on the stack, so the shared pointer gets a deleter that does nothing. The
  // provider is declared before both loaders and therefore outlives them.
  loader.SetProvider(std::shared_ptr<GLTileProvider>(&provider, [](GLTileProvider*) {}));
  loader.Request(without);
  ASSERT_EQ(1u, host_->requests.size());
  EXPECT_EQ(without, host_->requests[0]);

  // With it the worker reads the store and answers into the cache.
  OverlayTileLoader stored;
  stored.SetProvider(loader.Provider());
  stored.Request(withFlag);
  // The store is read on the pool's thread. Without waiting here the cache could still be empty,
  // and the host's count could be checked too early.
  provider.Pool().Stop(true);  // drains the read
  EXPECT_EQ(1u, host_->requests.size());
  const std::shared_ptr<TileLayerData> layer = stored.CachedResult(*withFlag);
  ASSERT_NE(nullptr, layer);
  auto* bitmap = dynamic_cast<BitmapTileData*>(layer->data.get());
  ASSERT_NE(nullptr, bitmap);
  ASSERT_NE(nullptr, bitmap->Image());
  // The record holds no dimensions, so the side comes from its length: 264196 / 4 = 66049 pixels,
  // which is 257 · 257.
  EXPECT_EQ(257.0, bitmap->Image()->width);
  EXPECT_EQ(257.0, bitmap->Image()->height);
  EXPECT_EQ(257 * 257 * 4, bitmap->Image()->length);
  EXPECT_EQ(0x5a, bitmap->Image()->pixels[0]);
}

// A host answering every request at once with the fixture's elevation
// image.
class DemHost : public GLTileProvider {
 public:
  static constexpr int32_t kSide = 257;
  int32_t TileWidth() override { return kSide; }
  int32_t TileHeight() override { return kSide; }
  void RequestTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle& handle) override {
    ++requests;
    // The answer is given inside the request, so the loader has its result before Request returns
    // and the test need not wait.
    handle.OnLoaded(std::make_shared<TileLayerData>(std::shared_ptr<TileData>(
                        std::make_shared<BitmapTileData>(orvo_common::MakeSharedImage(kSide, kSide, pixels)))),
                    kTileStatusLoaded);
  }
  void CancelTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle&) override {}
  const std::vector<uint8_t> pixels = bmd::MakeFixtureDemPixels(kSide);
  int32_t requests = 0;
};

// A host's elevation tile loaded with the store flag goes to the store as
// its image's pixels; a later provider over the same store (a later run)
// reads it back as the same image without asking its host.
TEST_F(TerrainProviderTest, ATileLoadedWithTheStoreFlagIsStoredAndALaterProviderReadsItWithoutItsHost) {
  const auto key = TerrainKey(7, kTileRequestFlagStore);
  auto firstHost = std::make_shared<DemHost>();
  auto first = std::make_shared<TerrainTileProvider>(firstHost, TerrainSources(), nullptr, &store_);
  {
    OverlayTileLoader loader;
    loader.SetProvider(first);
    // The provider plays two parts here: it fetches the tile and, as the loader's store writer,
    // takes the loaded tile to the store.
    loader.SetStoreWriter(first);
    loader.Request(key);
    EXPECT_EQ(1, firstHost->requests);
    ASSERT_NE(nullptr, loader.CachedResult(*key));
  }
  // Waits behind the queued write, as the fixture's Store does, before looking for the record.
  std::promise<void> written;
  qtk::Scheduler::GetExecutor(store_.executorId())
      ->Post(new qtk::FunctionClosure([&written] { written.set_value(); }), 0);
  ASSERT_EQ(std::future_status::ready, written.get_future().wait_for(std::chrono::seconds(60)));
  ASSERT_TRUE(store_.contains(TerrainTileProvider::StoreKey(*key)));

  auto laterHost = std::make_shared<DemHost>();
  auto later = std::make_shared<TerrainTileProvider>(laterHost, TerrainSources(), nullptr, &store_);
  OverlayTileLoader loader;
  loader.SetProvider(later);
  // This loader has no store writer, so it only reads. The key is the same object as before and
  // therefore names the same record.
  loader.Request(key);
  later->Pool().Stop(true);  // drains the read
  EXPECT_EQ(0, laterHost->requests);
  const std::shared_ptr<TileLayerData> layer = loader.CachedResult(*key);
  ASSERT_NE(nullptr, layer);
  auto* bitmap = dynamic_cast<BitmapTileData*>(layer->data.get());
  ASSERT_NE(nullptr, bitmap);
  const orvo_common::ImageRef& image = bitmap->Image();
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(static_cast<double>(DemHost::kSide), image->width);
  EXPECT_EQ(static_cast<double>(DemHost::kSide), image->height);
  ASSERT_EQ(laterHost->pixels.size(), static_cast<size_t>(image->length));
  // The bytes came from the first host and are compared with the later host's own pixels, which
  // works because both are built from the same fixture at the same side.
  EXPECT_EQ(0, memcmp(laterHost->pixels.data(), image->pixels.get(), laterHost->pixels.size()));
}

// A store record is the pixels of a square RGBA image; any other length,
// or a side past the limit, is no tile.
TEST(TerrainStoredImageTest, OnlyASquareImagesLengthMakesAnImage) {
  std::vector<uint8_t> bytes(257 * 257 * 4 + 1, 0x11);
  // The length is larger than the buffer above, so StoredImage has to refuse it from the length
  // alone, before reading any byte. The 64-bit operand keeps the product from being worked out in
  // 32 bits.
  const uint64_t past = uint64_t{kTerrainStoredTileMaxSide + 1} * (kTerrainStoredTileMaxSide + 1) * 4;
  struct Case {
    const char* name;
    uint64_t length;
    int32_t side;  // 0: none
  };
  // The refusals fail at different points: 3 bytes are less than one pixel, one byte over 264196
  // is not divisible by 4, and 256 · 255 = 65280 pixels have no whole square root.
  const Case cases[] = {
      {"the host's 257 a side", 257 * 257 * 4, 257},
      {"256 a side", 256 * 256 * 4, 256},
      {"one byte more", 257 * 257 * 4 + 1, 0},
      {"not whole pixels", 3, 0},
      {"no square", 256 * 255 * 4, 0},
      {"empty", 0, 0},
      {"past the side limit", past, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const orvo_common::ImageRef image = TerrainTileProvider::StoredImage(bytes.data(), c.length);
    if (c.side == 0) {
      EXPECT_EQ(nullptr, image);
      continue;
    }
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(static_cast<double>(c.side), image->width);
    EXPECT_EQ(static_cast<double>(c.side), image->height);
    EXPECT_EQ(static_cast<int32_t>(c.length), image->length);
    // The last byte shows that the image reaches to the end of the record.
    EXPECT_EQ(0x11, image->pixels[c.length - 1]);
  }
}

TEST_F(TerrainProviderTest, RequestsOfUnknownLayersAreAnsweredFailedAndTextureLayersAnswerAtOnce) {
  TerrainMapTextureManager manager(nullptr);
  auto provider = std::make_shared<TerrainTileProvider>(host_, TerrainSources(), &manager, &store_);
  OverlayTileLoader loader;
  loader.SetProvider(provider);
  // The store flag is set to show that it does not help: a source id that is not in the list fails
  // before the store or the host matters.
  const auto unknown = TerrainKey(99, kTileRequestFlagStore);
  loader.Request(unknown);
  EXPECT_FALSE(loader.IsPending(*unknown));  // answered at once, failed
  EXPECT_EQ(nullptr, loader.CachedResult(*unknown));
  EXPECT_TRUE(host_->requests.empty());

  // A texture layer's tile is a region of the manager's placement (none
  // here: an invalid layer); an elevation layer has no synchronous form.
  const std::shared_ptr<TileLayerData> region = loader.GetSync(TerrainKey(8, kTileRequestFlagSync));
  ASSERT_NE(nullptr, region);
  ASSERT_NE(nullptr, region->region);
  EXPECT_FALSE(region->IsValid());
  // Null here means that the source has no synchronous answer, unlike the invalid region above,
  // which is an answer without a placement.
  EXPECT_EQ(nullptr, loader.GetSync(TerrainKey(7, kTileRequestFlagSync)));
  EXPECT_EQ(512, provider->TileWidth());
}

TEST(TileWorkerPoolTest, StoppingWithDrainRunsEveryQueuedTaskAndStopNowDropsThem) {
  for (bool drain : {true, false}) {
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<int32_t> ran{0};
    std::promise<void> started;
    TileWorkerPool pool(1);
    // Holds the pool's one thread until the gate opens, so that the tasks posted next stay queued.
    ASSERT_TRUE(pool.Post([&](size_t) {
      started.set_value();
      open.wait();
    }));
    // Once the first task has started it is out of the queue, which makes the count of 3 below
    // exact.
    started.get_future().wait();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.Post([&](size_t) { ++ran; }));
    EXPECT_EQ(3u, pool.Queued());
    // Stop waits for the running task, and that task waits for the gate. Called on this thread it
    // would never return, so it gets a thread of its own.
    std::thread stopper([&] { pool.Stop(drain); });
    // Stopping now drops the queue before the running task ends.
    engine_test::WaitUntil([&] { return drain || pool.Queued() == 0; });
    // In the round without drain the gate may open only after the queue is empty; otherwise the
    // freed worker could still take one of the three tasks and ran would not be 0.
    gate.set_value();
    stopper.join();
    EXPECT_EQ(drain ? 3 : 0, ran.load()) << drain;
    // A stopped pool refuses new tasks by returning false, and has no threads left.
    EXPECT_FALSE(pool.Post([](size_t) {}));
    EXPECT_EQ(0u, pool.Size());
  }
}

TEST(TileWorkerPoolTest, ShrinkingToZeroLetsTheRunningTaskFinishAndGrowingServesTheQueueAgain) {
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::promise<void> started;
  std::atomic<bool> finished{false};
  TileWorkerPool pool(1);
  pool.Post([&](size_t) {
    started.set_value();
    open.wait();
    finished = true;
  });
  started.get_future().wait();
  // Returns while the task is still held at the gate, so shrinking does not wait for running work;
  // if it did, the gate below would never be reached.
  pool.Resize(0);
  EXPECT_EQ(0u, pool.Size());
  std::promise<void> later;
  // Accepted though the pool has no threads: the task waits in the queue until the pool grows.
  // That is the difference between a size of zero and a stopped pool.
  pool.Post([&](size_t) { later.set_value(); });
  gate.set_value();
  pool.Resize(1);
  EXPECT_EQ(std::future_status::ready, later.get_future().wait_for(std::chrono::seconds(60)));
  pool.Stop(true);
  // The first task ran on a thread the pool had already given up, so this check relies on Stop
  // waiting for such threads too.
  EXPECT_TRUE(finished.load());
}

// A render device that notes its reads.
class ReadNotingDevice : public GLRenderDevice {
 public:
  ReadNotingDevice() : GLRenderDevice(nullptr) {}
  void ReadPixels(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height) override {
    reads.push_back({x, y, width, height});
    // Marks the first byte, so the test can tell that the shot returns the very buffer the device
    // filled.
    if (out != nullptr) out[0] = 7;
  }
  struct Read {
    int32_t x, y, width, height;
  };
  std::vector<Read> reads;
};

TEST(PixelReaderTest, ReadsFourBytesPerPixelAndRefusesWhatItCannotRead) {
  ReadNotingDevice device;
  PixelReader reader(&device);
  OrvoScreenShot shot = reader.ReadPixels(3.0, 4.0, 10.0, 10.0);
  EXPECT_EQ(1, shot.valid);
  // 10 · 10 pixels of four bytes each.
  EXPECT_EQ(400u, shot.size);
  EXPECT_EQ(10, shot.width);
  EXPECT_EQ(10, shot.height);
  ASSERT_NE(nullptr, shot.pixels);
  EXPECT_EQ(7, shot.pixels[0]);
  // The caller owns the pixels of a valid shot and releases them with free, not delete.
  free(shot.pixels);
  ASSERT_EQ(1u, device.reads.size());
  EXPECT_EQ(3, device.reads[0].x);
  EXPECT_EQ(10, device.reads[0].height);

  // In order: no width, a negative width, an origin left of the surface, 4e12 bytes, and a height
  // that is not a number. The last needs care, since NAN compares false with everything and slips
  // past a plain test for height <= 0.
  const double refused[][4] = {{0, 0, 0, 10}, {0, 0, -5, 10}, {-1, 0, 10, 10}, {0, 0, 1e6, 1e6}, {0, 0, NAN, 4}};
  for (const auto& r : refused) {
    const OrvoScreenShot none = reader.ReadPixels(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(0, none.valid);
    EXPECT_EQ(nullptr, none.pixels);
  }
  // Still the one read from the valid shot: the refusals happen before the device is called.
  EXPECT_EQ(1u, device.reads.size());
  EXPECT_EQ(0, PixelReader(nullptr).ReadPixels(0, 0, 10, 10).valid);
}

}  // namespace
