// The tile overlay base over a flat test view: tiles of the view become
// active with one layer each, their layers arrive through the loader on
// the next pass, tiles leaving the view are cancelled, reset and kept in
// the cache, and an empty view, a fling and a release leave the tiles
// alone. And the tiles' readiness, the image tiles' quads and the maker
// of the tiles' overlays by type code.
#include "OrvoCommon/tile/gl_tile_overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <typeinfo>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tile/tests/gl_tile_test_provider.h"

namespace {

constexpr double kLevel12Tile = 65536.0;

// A kind that notes what the base hands it.
class NotingTileKind : public GLTileOverlay {
 public:
  void DrawTiles() override { ++draws; }
  void OnTileLayerLoaded(GLStandardTile*, const std::shared_ptr<TileLayerData>& layer,
                         const std::shared_ptr<TileRequestKey>& key) override {
    if (layer != nullptr && layer->IsValid()) loadedFlags.push_back(key->flags);
  }
  void OnTileRemoved(GLStandardTile*) override { ++removed; }
  std::shared_ptr<GLStandardTile> CreateTile() override {
    ++created;
    return std::make_shared<GLStandardTile>();
  }

  int32_t draws = 0;
  int32_t removed = 0;
  int32_t created = 0;
  std::vector<int32_t> loadedFlags;
};

// A view of 512 pixels at level 12 (256 units a pixel): 3 x 3 tiles about
// the tile (100, 200).
class TileOverlayTest : public ::testing::Test {
 protected:
  TileOverlayTest() { Look(100.5 * kLevel12Tile, 200.5 * kLevel12Tile); }

  void Look(double x, double y) {
    orvo_owner_test::FlatView view(x, y, 512.0, 256.0);
    view.zoom = 12.0f;
    owner_ = std::make_unique<orvo_owner_test::FlatViewOwner>(view);
    context_ = std::make_unique<GLOverlayMapContext>(owner_.get(), nullptr, nullptr);
    context_->SetRenderContext(&render_);
    context_->UpdateMapState();
    kind_.SetMapContext(context_.get());
  }

  std::set<std::pair<int32_t, int32_t>> Active() const {
    std::set<std::pair<int32_t, int32_t>> tiles;
    for (const auto& tile : kind_.ActiveTiles()) tiles.insert({tile->Coord()->x, tile->Coord()->y});
    return tiles;
  }

  void SetUp() override {
    options_.SetTileProvider(provider_);
    kind_.ApplyOptions(&options_);
  }

  GLRenderContext render_;
  std::unique_ptr<orvo_owner_test::FlatViewOwner> owner_;
  std::unique_ptr<GLOverlayMapContext> context_;
  std::shared_ptr<RecordingTileProvider> provider_ = std::make_shared<RecordingTileProvider>();
  GLTileOverlayOptions options_;
  NotingTileKind kind_;
};

TEST_F(TileOverlayTest, TilesOfTheViewAskOnceAndTheirLayersArriveOnTheNextPass) {
  kind_.Draw();
  EXPECT_EQ(1, kind_.draws);
  const std::set<std::pair<int32_t, int32_t>> active = Active();
  EXPECT_EQ(9u, active.size());
  EXPECT_EQ(1u, active.count({100, 200}));
  EXPECT_EQ(9u, provider_->Requests());
  for (const auto& tile : kind_.ActiveTiles()) {
    EXPECT_EQ(std::vector<int32_t>{0}, tile->LayerIds()) << "one layer, id 0, without sources";
    EXPECT_EQ(12, tile->Coord()->z);
    EXPECT_EQ(256.0, tile->width);
  }
  kind_.Draw();
  EXPECT_EQ(9u, provider_->Requests()) << "pending keys are not sent again";

  for (const TileRequestHandle& handle : provider_->Handles()) {
    handle.OnLoaded(RecordingTileProvider::ImageLayer(), kTileStatusLoaded);
  }
  kind_.Draw();
  EXPECT_EQ(std::vector<int32_t>(9, kTileRequestFlagCached), kind_.loadedFlags);
  for (const auto& tile : kind_.ActiveTiles()) EXPECT_TRUE(tile->IsReady());
  kind_.Draw();
  EXPECT_EQ(9u, kind_.loadedFlags.size()) << "ready tiles are not visited again";
  EXPECT_EQ(9, kind_.created);
}

TEST_F(TileOverlayTest, TilesLeavingTheViewAreCancelledAndComeBackFromTheCache) {
  kind_.Draw();
  Look(110.5 * kLevel12Tile, 200.5 * kLevel12Tile);
  kind_.Draw();
  EXPECT_EQ(9, kind_.removed);
  EXPECT_EQ(9u, provider_->Cancels());
  EXPECT_EQ(1u, Active().count({110, 200}));
  Look(100.5 * kLevel12Tile, 200.5 * kLevel12Tile);
  kind_.Draw();
  EXPECT_EQ(18, kind_.created) << "the first nine came back from the tile cache";
  EXPECT_EQ(27u, provider_->Requests()) << "cancelled keys are asked again";
}

TEST_F(TileOverlayTest, AnEmptyViewAFlingAndAReleaseLeaveTheTilesAsTheyAre) {
  kind_.Draw();
  const auto before = Active();
  Look(-1.0e9, -1.0e9);  // no tile of the world in view
  kind_.Draw();
  EXPECT_EQ(before, Active());

  kind_.SetFlingState(true);
  Look(110.5 * kLevel12Tile, 200.5 * kLevel12Tile);
  kind_.Draw();
  EXPECT_EQ(before, Active());
  EXPECT_EQ(3, kind_.draws) << "a fling still draws";
  kind_.SetFlingState(false);
  kind_.Draw();
  EXPECT_NE(before, Active());

  kind_.Release();
  EXPECT_TRUE(Active().empty());
  kind_.SetHidden(false);
  kind_.Draw();
  EXPECT_EQ(4, kind_.draws) << "a released overlay draws nothing";
}

TEST_F(TileOverlayTest, WithoutAProviderNothingIsSelectedOrRequested) {
  NotingTileKind bare;
  bare.SetMapContext(context_.get());
  bare.Draw();
  EXPECT_TRUE(bare.ActiveTiles().empty());
  EXPECT_EQ(0u, bare.Loader().PendingCount());
  EXPECT_EQ(1, bare.draws);
}

TEST_F(TileOverlayTest, ClearingTheCacheDuringARequestDeliversItOnTheNextPass) {
  kind_.Draw();
  kind_.ClearTileCache();
  provider_->Handle(0).OnLoaded(RecordingTileProvider::ImageLayer(), kTileStatusLoaded);
  kind_.Draw();
  EXPECT_EQ(1u, kind_.loadedFlags.size());
}

// A provider that answers inside the request: each layer is the tile's in
// the pass that asked, also with more tiles of two sources in view than the
// loader's result cache holds (whose answers would push each other out
// before their tiles looked again), and no key is asked twice.
TEST(TileOverlayAnswerTest, TilesAnsweredAtOnceHaveTheirLayersInThePassThatAsked) {
  for (const size_t count : {size_t{1}, kTileResultCacheCapacity}) {
    SCOPED_TRACE(count);
    auto provider = std::make_shared<RecordingTileProvider>();
    provider->answerAtOnce = true;
    GLTileOverlayOptions options;
    options.SetTileProvider(provider);
    auto first = std::make_shared<TileSourceRecord>();
    first->values[1] = 1;
    auto second = std::make_shared<TileSourceRecord>();
    second->values[1] = 2;
    options.SetTileSources(std::make_shared<const TileSourceList>(TileSourceList{first, second}));
    NotingTileKind kind;
    kind.ApplyOptions(&options);
    std::vector<std::shared_ptr<TileCoord>> coords;
    for (size_t i = 0; i < count; ++i)
      coords.push_back(
          std::make_shared<TileCoord>(100 + static_cast<int32_t>(i % 16), 200 + static_cast<int32_t>(i / 16), 12));
    kind.ApplyVisibleTiles(coords);
    size_t ready = 0;
    for (const auto& tile : kind.ActiveTiles()) ready += tile->IsReady() && tile->AllLayersValid() ? 1 : 0;
    EXPECT_EQ(count, ready);
    EXPECT_EQ(2 * count, kind.loadedFlags.size());
    kind.ApplyVisibleTiles(coords);
    EXPECT_EQ(2 * count, provider->Requests()) << "ready tiles ask nothing again";
    EXPECT_EQ(2 * count, kind.loadedFlags.size());
  }
}

// Band selection needs the wrapper's viewport (its camera sample); a view
// without one, as the engine object's container is, selects the flat
// view's tiles instead of none.
TEST_F(TileOverlayTest, BandModeWithoutAViewportSelectsTheFlatViewsTiles) {
  kind_.SetBandMode(true);
  kind_.Draw();
  EXPECT_TRUE(kind_.Bands().empty());
  const std::set<std::pair<int32_t, int32_t>> active = Active();
  EXPECT_EQ(9u, active.size());
  EXPECT_EQ(1u, active.count({100, 200}));
}

TEST(GLTileTest, OneLayerThatIsNotReadyMakesTheTileNotReady) {
  GLStandardTile tile;
  EXPECT_TRUE(tile.IsReady()) << "no layers";
  tile.SetLayer(1, RecordingTileProvider::ImageLayer());
  EXPECT_TRUE(tile.IsReady());
  tile.SetLayer(2, std::make_shared<TileLayerData>());
  EXPECT_FALSE(tile.IsReady());
  tile.SetLayer(2, RecordingTileProvider::ImageLayer());  // set keeps the first
  EXPECT_FALSE(tile.IsReady());
  tile.ReplaceLayer(2, RecordingTileProvider::ImageLayer());
  EXPECT_TRUE(tile.IsReady());
  tile.ReplaceLayer(3, nullptr);
  EXPECT_FALSE(tile.IsReady());
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), tile.LayerIds());
  EXPECT_TRUE(GLTile::DefaultKey() == TileCoord(0, 0, 3));
}

TEST(ImageTileQuadTest, QuadsSpanTheTileSouthEdgeFirstInSixtyFourBitArithmetic) {
  float quad[18];
  GLImageTileOverlay::TileQuad(TileCoord(5, 7, 20), 256, 256, 0.0, 0.0, quad);
  EXPECT_EQ(5.0f * 256, quad[0]);
  EXPECT_EQ(8.0f * 256, quad[1]) << "the south edge";
  EXPECT_EQ(6.0f * 256, quad[3]) << "W = w at level 20";
  EXPECT_EQ(7.0f * 256, quad[7]) << "H = h at level 20";
  // A south edge at 2^31 world units wraps in 32 bits.
  GLImageTileOverlay::TileQuad(TileCoord(0, 4095, 12), 2048, 2048, 0.0, 2147483648.0 - 1000.0, quad);
  EXPECT_FLOAT_EQ(1000.0f, quad[1]);
  // Relative to the centre.
  GLImageTileOverlay::TileQuad(TileCoord(100, 200, 12), 256, 256, 100.5 * kLevel12Tile, 200.5 * kLevel12Tile, quad);
  EXPECT_FLOAT_EQ(-0.5f * kLevel12Tile, quad[0]);
  EXPECT_FLOAT_EQ(0.5f * kLevel12Tile, quad[1]);
  EXPECT_FLOAT_EQ(-0.5f * kLevel12Tile, quad[16]);
}

class SizedProvider : public GLTileProvider {
 public:
  SizedProvider(int32_t w, int32_t h) : w_(w), h_(h) {}
  int32_t TileWidth() override { return w_; }
  int32_t TileHeight() override { return h_; }

 private:
  int32_t w_, h_;
};

TEST(GLTileOverlayTest, ApplyOptionsTakesProviderSizesAboveZeroAndSourcesWhenGiven) {
  GLTileOverlayOptions options;
  GLImageTileOverlay tiles;
  options.SetTileProvider(std::make_shared<SizedProvider>(512, 0));
  tiles.ApplyOptions(&options);
  EXPECT_EQ(&options, tiles.GetOptions());
  EXPECT_EQ(512, tiles.TileWidth());
  EXPECT_EQ(kTileOverlayDefaultTileSize, tiles.TileHeight());
  EXPECT_EQ(nullptr, tiles.Sources());

  auto sources = std::make_shared<TileSourceList>();
  sources->push_back(std::make_shared<TileSourceRecord>());
  options.SetTileSources(sources);
  options.SetTileProvider(std::make_shared<SizedProvider>(-1, 128));
  tiles.ApplyOptions(&options);
  EXPECT_EQ(512, tiles.TileWidth());
  EXPECT_EQ(128, tiles.TileHeight());
  ASSERT_NE(nullptr, tiles.Sources());
  EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 3, 3}),
            std::vector<int32_t>(std::begin((*tiles.Sources())[0]->values), std::end((*tiles.Sources())[0]->values)));
  EXPECT_TRUE(options.IntersectsView(GLOverlayOptions::Rect{1e9, 1e9, 1.0, 1.0}));
}

TEST(TileOverlayMakerTest, TileCodesGetTheirKindsAndOtherCodesTheOverlayEnginesOwn) {
  using namespace orvo_common;
  std::unique_ptr<GLOverlay> image = CreateTileOverlayOfTypeCode(kTypeTile);
  std::unique_ptr<GLOverlay> terrain = CreateTileOverlayOfTypeCode(kTypeTerrain);
  std::unique_ptr<GLOverlay> vector = CreateTileOverlayOfTypeCode(kTypeVectorTile);
  ASSERT_NE(nullptr, image);
  ASSERT_NE(nullptr, terrain);
  ASSERT_NE(nullptr, vector);
  const GLOverlay& imageKind = *image;
  const GLOverlay& terrainKind = *terrain;
  const GLOverlay& vectorKind = *vector;
  EXPECT_EQ(typeid(GLImageTileOverlay), typeid(imageKind));
  EXPECT_EQ(typeid(TerrainTileOverlay), typeid(terrainKind));
  EXPECT_EQ(typeid(GLMVTTileOverlay), typeid(vectorKind));
  // The dispatcher reaches the terrain's heights through the frame's interface.
  EXPECT_NE(nullptr, dynamic_cast<GLTerrainHeights*>(terrain.get()));
  // Every other code is handed on: a known kind is made, an unknown code is null.
  std::unique_ptr<GLOverlay> marker = CreateTileOverlayOfTypeCode(kTypeMarker);
  ASSERT_NE(nullptr, marker);
  EXPECT_EQ(nullptr, dynamic_cast<GLTileOverlay*>(marker.get()));
  EXPECT_EQ(nullptr, CreateTileOverlayOfTypeCode(0));
  EXPECT_EQ(nullptr, CreateTileOverlayOfTypeCode(-5));
}

}  // namespace
