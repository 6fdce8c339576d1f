// The contour-line layer: the grids the terrain delivers wait by tile (the
// first of a key stays, the oldest goes past the capacity), a tile with a
// grid is built once on the worker, the samples are the grid's heights in
// metres, and over the terrain the lines draw in a real view only at
// stable zooms 12 to 14.
#include "OrvoCommon/tile/gl_contour_line_layer.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/gl_shape_kinds.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/line/gl_tile_line_overlay.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tile/tests/contour_dispatcher_rig.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_dem.h"

namespace contour_layer_test {
namespace {

constexpr int32_t kColumn = 3301;
constexpr int32_t kRow = 1706;
constexpr int32_t kLevel = 12;
constexpr double kSpan = 65536.0;
constexpr int kFrame = 64;
constexpr int32_t kElevationId = 1;

std::shared_ptr<DemGrid> HillGrid(int32_t size, const TileCoord& tile) {
  auto grid = std::make_shared<DemGrid>();
  grid->width = grid->height = size;
  grid->image = orvo_common::MakeSharedImage(size, size, bmd::MakeFixtureDemPixels(size));
  grid->scale = kTerrainHeightExaggeration / kTerrainMetresPerUnit;
  grid->tileKey = grid->dataKey = TerrainKey{tile.x, tile.y, tile.z};
  return grid;
}

TerrainKey KeyOf(const TileCoord& tile) { return TerrainKey{tile.x, tile.y, tile.z}; }

// Waits for the worker: the tile's lines appear once its build ran.
bool WaitBuilt(const ContourLineTile& tile) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!tile.IsBuilt()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The height-line layer of `terrain` (given `options`, in `context`),
// shown.
ContourLayerParts ShownContourLayer(TerrainTileOverlay* terrain, GLOverlayOptions* options,
                                    GLOverlayMapContext* context) {
  terrain->SetMapContext(context);
  terrain->ApplyOptions(options);
  ContourLayerParts parts = MakeContourLineLayer(terrain);
  auto* layer = static_cast<ContourLineLayerRenderer*>(parts.layer.get());
  layer->SetMapContext(context);
  layer->SetHidden(false);
  return parts;
}

ContourLineTile* TileAt(ContourLineLayerRenderer& layer, const TileCoord& coord) {
  for (const auto& tile : layer.ActiveTiles()) {
    if (*tile->Coord() == coord) return static_cast<ContourLineTile*>(tile.get());
  }
  return nullptr;
}

TEST(ContourDemInboxTest, TheFirstGridOfAKeyStaysAndTheOldestGoesPastTheCapacity) {
  ContourDemInbox inbox;
  auto first = HillGrid(2, TileCoord(1, 1, 12));
  auto second = HillGrid(4, TileCoord(1, 1, 12));
  inbox.Put(7, first);
  inbox.Put(7, second);
  EXPECT_EQ(first, inbox.Find(7));
  inbox.Put(8, nullptr);
  EXPECT_EQ(nullptr, inbox.Find(8));
  EXPECT_EQ(1u, inbox.Size());
  // 7 came first: it goes when the capacity is passed, the rest stay.
  for (int64_t key = 100; key < 100 + static_cast<int64_t>(kContourDemCapacity); ++key) inbox.Put(key, second);
  EXPECT_EQ(kContourDemCapacity, inbox.Size());
  EXPECT_EQ(nullptr, inbox.Find(7));
  EXPECT_EQ(second, inbox.Find(100));
  inbox.Erase(100);
  EXPECT_EQ(nullptr, inbox.Find(100));
}

TEST(ContourLineLayerTest, SamplesAreTheGridHeightsInMetresWhereTheGridAnswers) {
  struct Case {
    int32_t size;
    size_t samples;
  };
  // A whole tile: every 4th pixel both ways; a 64-pixel grid answers only
  // its own pixels.
  for (const Case& c : {Case{256, 4096}, Case{64, 256}}) {
    const std::shared_ptr<DemGrid> grid = HillGrid(c.size, TileCoord(kColumn, kRow, kLevel));
    std::vector<double> samples;
    ContourLineLayerRenderer::SampleGrid(*grid, &samples);
    ASSERT_EQ(c.samples * 3, samples.size()) << c.size;
    // x outer, y inner.
    EXPECT_EQ(0.0, samples[0]);
    EXPECT_EQ(4.0, samples[4]);
    for (size_t i = 0; i < samples.size(); i += 3) {
      const double metres = bmd::FixtureDemHeight((samples[i] + 0.5) / c.size, (samples[i + 1] + 0.5) / c.size);
      ASSERT_NEAR(metres, samples[i + 2], 1.0) << samples[i] << "," << samples[i + 1];
    }
  }
}

TEST(ContourLineLayerTest, ATileWithItsGridIsBuiltOnceOnTheWorker) {
  auto options = std::make_unique<GLContourTileOptions>();
  EXPECT_EQ(orvo_common::kTypeContourLine, options->TypeCode());
  EXPECT_EQ(kContourTileOptionsLevel, options->GetLevel());
  ContourLineLayerRenderer layer;
  layer.ApplyOptions(options.get());
  const TileCoord coord(kColumn, kRow, kLevel);
  auto pass = [&layer, &coord] { layer.ApplyVisibleTiles({std::make_shared<TileCoord>(coord)}); };

  // No grid yet: every pass looks again, nothing is built.
  pass();
  pass();
  ContourLineTile* tile = TileAt(layer, coord);
  ASSERT_NE(nullptr, tile);
  EXPECT_EQ(0, layer.PostedBuilds());
  EXPECT_FALSE(tile->IsBuilt());

  // The second grid of the key is not the one built.
  layer.OnDemTile(KeyOf(coord), *HillGrid(256, coord));
  layer.OnDemTile(KeyOf(coord), *HillGrid(8, coord));
  pass();
  pass();  // queued or running: not posted again
  ASSERT_TRUE(WaitBuilt(*tile));
  pass();
  EXPECT_EQ(1, layer.PostedBuilds());
  EXPECT_EQ(0u, layer.Inbox()->Size());

  ASSERT_NE(nullptr, tile->Options());
  ASSERT_NE(nullptr, tile->Lines());
  const GLContourLineOptions& made = *tile->Options();
  // Built once: the samples went with the build.
  EXPECT_TRUE(made.Samples().empty());
  EXPECT_FLOAT_EQ(kContourLayerMaxZoom, made.MaxZoom());
  EXPECT_FLOAT_EQ(kContourLayerMinZoom, made.MinZoom());
  EXPECT_EQ(kContourLayerColor, made.Color());
  EXPECT_DOUBLE_EQ(kContourLayerLineWidth, made.LineWidth());
  // The hill rises from 200 to 1500 m: rings between, none above it.
  const GLContourLineOverlay& lines = *tile->Lines();
  EXPECT_TRUE(lines.IsBuilt());
  EXPECT_GT(lines.LinesAt(400.0), 0u);
  EXPECT_GT(lines.LinesAt(1400.0), lines.LinesAt(1450.0) / 2);
  EXPECT_EQ(0u, lines.LinesAt(1550.0));
  // Its world points lie on the tile.
  const auto* ring = lines.LinesOf(800.0);
  ASSERT_NE(nullptr, ring);
  for (const auto& line : *ring) {
    EXPECT_GE(line.first[0], kColumn * kSpan);
    EXPECT_LE(line.first[0], (kColumn + 1) * kSpan + kSpan / 32);
  }

  // Out of view and back: the cached tile keeps its lines.
  layer.ApplyVisibleTiles({std::make_shared<TileCoord>(kColumn + 9, kRow, kLevel)});
  pass();
  EXPECT_TRUE(TileAt(layer, coord)->IsBuilt());
  EXPECT_EQ(1, layer.PostedBuilds());
}

// The fixture's hill tile as the worker builds it: each level's segments
// are held as a few polylines (a ring round the hill is one closed line),
// not as a line each, and every segment is in them once.
TEST(ContourLineLayerTest, AHillTileBuildsAFewPolylinesALevelNotALineASegment) {
  const TileCoord coord(kColumn, kRow, kLevel);
  std::shared_ptr<GLContourLineOptions> options;
  std::shared_ptr<GLContourLineOverlay> overlay;
  ContourLineLayerRenderer::BuildTile(*HillGrid(256, coord), coord, nullptr, &options, &overlay);
  ASSERT_NE(nullptr, overlay);
  size_t segments = 0;
  size_t polylines = 0;
  size_t rings = 0;
  size_t crossingLevels = 0;
  for (double level = kContourLowestLineLevel; level < kContourLayerMaxAltitude; level += 50.0) {
    const std::vector<GLLineGroup>* lines = overlay->LinesOf(level);
    // A level that crosses no cell keeps nothing.
    if (lines == nullptr) {
      EXPECT_EQ(0u, overlay->LinesAt(level)) << level;
      continue;
    }
    EXPECT_FALSE(lines->empty()) << level;
    size_t joined = 0;
    for (const GLLineGroup& line : *lines) {
      ASSERT_GE(line.second, 2) << level;
      joined += static_cast<size_t>(line.second - 1);
      const double* last = line.first + 2 * (line.second - 1);
      rings += line.first[0] == last[0] && line.first[1] == last[1] ? 1 : 0;
    }
    EXPECT_EQ(overlay->LinesAt(level), joined) << level;
    segments += joined;
    polylines += lines->size();
    crossingLevels += lines->empty() ? 0 : 1;
  }
  // The hill crosses 25 levels with some 2400 segments.
  EXPECT_GT(segments, 20 * crossingLevels);
  EXPECT_GE(crossingLevels, 20u);
  // The levels the hill rises through whole are one closed ring each; where
  // it runs off the tile a level is two open pieces at most.
  constexpr size_t kMostPolylinesALevel = 2;
  EXPECT_LE(polylines, kMostPolylinesALevel * crossingLevels);
  EXPECT_GE(rings, crossingLevels / 2);
  // One line object a level with lines, none for the other 171 levels.
  EXPECT_EQ(crossingLevels, overlay->LineLevelCount());
}

// A wide view: the terrain delivers the grids of all its tiles before the
// layer's first pass (more than the inbox held once), and every tile finds
// its own and is built.
TEST(ContourLineLayerTest, EveryTileOfAWideViewFindsTheGridDeliveredBeforeItsPass) {
  ContourLineLayerRenderer layer;
  auto options = std::make_unique<GLContourTileOptions>();
  layer.ApplyOptions(options.get());
  constexpr int32_t kTiles = 300;
  constexpr int32_t kColumns = 20;
  std::vector<std::shared_ptr<TileCoord>> coords;
  for (int32_t i = 0; i < kTiles; ++i) {
    coords.push_back(std::make_shared<TileCoord>(kColumn + i % kColumns, kRow + i / kColumns, kLevel));
    layer.OnDemTile(KeyOf(*coords.back()), *HillGrid(8, *coords.back()));
  }
  layer.ApplyVisibleTiles(coords);
  layer.ApplyVisibleTiles(coords);
  ASSERT_EQ(kTiles, layer.PostedBuilds());
  size_t built = 0;
  for (const auto& coord : coords) {
    ContourLineTile* tile = TileAt(layer, *coord);
    built += tile != nullptr && WaitBuilt(*tile) ? 1 : 0;
  }
  EXPECT_EQ(static_cast<size_t>(kTiles), built);
}

// The layer's provider, counting what it is asked.
class CountingContourProvider : public ContourTileProvider {
 public:
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    ++requests;
    ContourTileProvider::RequestTile(key, handle);
  }
  int requests = 0;
};

// Its tiles carry nothing of their own: each visible tile asks the
// provider once however many passes look for its grid, and a tile that
// comes back from the cache does not ask again.
TEST(ContourLineLayerTest, EachTileAsksTheProviderOnceWhilePassesLookForItsGrid) {
  GLContourTileOptions options;
  auto provider = std::make_shared<CountingContourProvider>();
  options.SetTileProvider(provider);
  ContourLineLayerRenderer layer;
  layer.ApplyOptions(&options);
  const std::vector<TileCoord> tiles = {TileCoord(kColumn, kRow, kLevel), TileCoord(kColumn + 1, kRow, kLevel)};
  auto pass = [&layer, &tiles] {
    std::vector<std::shared_ptr<TileCoord>> wanted;
    for (const TileCoord& coord : tiles) wanted.push_back(std::make_shared<TileCoord>(coord));
    layer.ApplyVisibleTiles(std::move(wanted));
  };
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(2, provider->requests);
  layer.ApplyVisibleTiles({std::make_shared<TileCoord>(kColumn + 9, kRow, kLevel)});
  pass();
  EXPECT_EQ(3, provider->requests);
  // A grid arriving later still gets its tile built.
  layer.OnDemTile(KeyOf(tiles[0]), *HillGrid(256, tiles[0]));
  pass();
  ContourLineTile* tile = TileAt(layer, tiles[0]);
  ASSERT_NE(nullptr, tile);
  EXPECT_TRUE(WaitBuilt(*tile));
  EXPECT_EQ(3, provider->requests);
}

// ---------------------------------------------------------------- drawing

// Answers the elevation with the fixture's hill at once.
class HillProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle& handle) override {
    handle.OnLoaded(std::make_shared<TileLayerData>(std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(
                        orvo_common::MakeSharedImage(256, 256, bmd::MakeFixtureDemPixels(256))))),
                    kTileStatusLoaded);
  }
};

// The terrain's one source: the elevation, levels 3 to 14.
std::shared_ptr<const TileSourceList> HillSources() {
  auto source = std::make_shared<TileSourceRecord>();
  source->values[0] = kTerrainSourceElevation;
  source->values[1] = kElevationId;
  source->values[kTileSourceMinLevelValue] = 3;
  source->values[kTileSourceMaxLevelValue] = 14;
  return std::make_shared<const TileSourceList>(TileSourceList{source});
}

// One white pixel for every line's texture.
class WhiteLines : public GLOverlayResourceProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t) override { return nullptr; }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest&) override { return nullptr; }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }
  std::shared_ptr<GLOverlayImage> GetLineImage(int32_t) override { return white; }

  orvo_common::ImageRef white = orvo_common::MakeSharedImage(1, 1, {255, 255, 255, 255});
};

// A map context over `view` whose lines all take the white pixel, drawing
// through `render`, its map state read.
struct WhiteLineContext {
  WhiteLineContext(const orvo_owner_test::FlatView& view, GLRenderContext* render)
      : owner(view), context(&owner, nullptr, &style) {
    style.SetResourceProvider(lines);
    context.SetRenderContext(render);
    context.UpdateMapState();
  }

  orvo_owner_test::FlatViewOwner owner;
  GLOverlayVectorStyle style;
  std::shared_ptr<WhiteLines> lines = std::make_shared<WhiteLines>();
  GLOverlayMapContext context;
};

// The grey pixels of the frame after the terrain loaded the hill under
// the tile and the layer (made the way the dispatcher makes it) drew at
// `zoom`, twice: the first draw posts the build, the second draws its
// lines.
// What the drawn hill tile keeps: line objects and their vertex bytes.
struct DrawnTileCost {
  size_t lineLevels = 0;
  size_t vertexBytes = 0;
};

// The hill tile drawn at `zoom`, `shrink` times smaller on the screen than
// the zoom draws it (as far off in a tilted view).
int GreyPixelsAt(float zoom, std::vector<uint8_t>* frame, int32_t* posted, DrawnTileCost* cost = nullptr,
                 float shrink = 1.0f) {
  GLRenderContext render;
  orvo_render_test::FrameTarget target(kFrame);
  orvo_render_test::ClearTo(0, 0, 0, 1);
  const double scale = static_cast<double>(std::ldexp(1.0f, kLevel - static_cast<int32_t>(zoom)));
  orvo_owner_test::FlatView view((kColumn + 0.5) * kSpan, (kRow + 0.5) * kSpan, kFrame, kSpan / kFrame * scale);
  view.zoom = zoom;
  const float s = static_cast<float>(2.0 / (kSpan * scale)) / shrink;
  // Depth as a map camera gives it: the lines lie at their heights (up to
  // 15,000 units), inside the depth range.
  const float depth = -1.0f / 100000;
  const float projection[16] = {s, 0, 0, 0, 0, -s, 0, 0, 0, 0, depth, 0, 0, 0, 0, 1};
  view.view = orvo_render_test::kIdentity;
  view.projection = view.viewProjection = projection;
  WhiteLineContext lineContext(view, &render);
  GLOverlayMapContext& context = lineContext.context;

  GLOverlayOptions terrainOptions(orvo_common::kTypeTerrain);
  terrainOptions.SetTileProvider(std::make_shared<HillProvider>());
  terrainOptions.SetTileSources(HillSources());
  TerrainTileOverlay terrain;
  ContourLayerParts parts = ShownContourLayer(&terrain, &terrainOptions, &context);
  auto* layer = static_cast<ContourLineLayerRenderer*>(parts.layer.get());
  const TileCoord coord(kColumn, kRow, kLevel);
  // The first pass requests the hill, the second takes it.
  for (int pass = 0; pass < 2; ++pass) terrain.ApplyVisibleTiles({std::make_shared<TileCoord>(coord)});
  layer->Draw();
  ContourLineTile* tile = TileAt(*layer, coord);
  if (layer->PostedBuilds() > 0 && tile != nullptr) EXPECT_TRUE(WaitBuilt(*tile)) << zoom;
  orvo_render_test::ClearTo(0, 0, 0, 1);
  layer->Draw();
  *frame = target.Image();
  *posted = layer->PostedBuilds();
  if (cost != nullptr && tile != nullptr && tile->Lines() != nullptr) {
    cost->lineLevels = tile->Lines()->LineLevelCount();
    cost->vertexBytes = tile->Lines()->VertexBytes();
  }
  int grey = 0;
  for (size_t i = 0; i < frame->size(); i += 4) grey += (*frame)[i] > 20 && (*frame)[i] == (*frame)[i + 1] ? 1 : 0;
  layer->Release();
  terrain.Release();
  return grey;
}

// The wrapper's dispatcher with the SDK tiles' makers: the contour switch
// makes the layer with its own tile options, kept with the terrain (the
// own container's map context, in neither container), and the grids its
// terrain builds reach the layer.
TEST(ContourLineLayerTest, TheDispatcherMakesTheLayerOverItsTerrain) {
  orvo_owner_test::FlatView view((kColumn + 0.5) * kSpan, (kRow + 0.5) * kSpan, kFrame, kSpan / kFrame);
  view.zoom = static_cast<float>(kLevel);
  orvo_owner_test::ContourDispatcherRig rig(view);
  GLOverlayDispatcher& dispatcher = rig.dispatcher;
  GLOverlayContainer& engine = rig.engine;
  dispatcher.SetContourSwitch(true);
  dispatcher.PrepareAuxOverlays(0);
  auto* options = dynamic_cast<GLContourTileOptions*>(dispatcher.ContourOptions());
  ASSERT_NE(nullptr, options);
  auto* layer = dynamic_cast<ContourLineLayerRenderer*>(dispatcher.ContourLayer());
  ASSERT_NE(nullptr, layer);
  EXPECT_EQ(nullptr, engine.Find(options));
  EXPECT_EQ(dispatcher.OwnContainer()->GetMapContext(), layer->GetMapContext());
  EXPECT_NE(nullptr, layer->Provider());
  EXPECT_FALSE(layer->IsHidden());
  auto* terrain = dynamic_cast<TerrainTileOverlay*>(dispatcher.TerrainOverlay());
  ASSERT_NE(nullptr, terrain);

  GLOverlayOptions terrainOptions(orvo_common::kTypeTerrain);
  terrainOptions.SetTileProvider(std::make_shared<HillProvider>());
  terrainOptions.SetTileSources(HillSources());
  terrain->ApplyOptions(&terrainOptions);
  const TileCoord coord(kColumn, kRow, kLevel);
  for (int pass = 0; pass < 2; ++pass) terrain->ApplyVisibleTiles({std::make_shared<TileCoord>(coord)});
  EXPECT_EQ(1u, layer->Inbox()->Size());
  EXPECT_NE(nullptr, layer->Inbox()->Find(coord.GetHash()));
  terrain->Release();
}

// The contour switch turned on before the terrain has its grids or over a
// settled terrain: either way the layer made on the next frame holds the
// grid of every tile in view, and a second listener of its name hears
// nothing.
TEST(ContourLineLayerTest, TheLayerGetsTheGridsOfItsTerrainWhenEverTheSwitchGoesOn) {
  const std::vector<TileCoord> coords = {TileCoord(kColumn, kRow, kLevel), TileCoord(kColumn + 1, kRow, kLevel),
                                         TileCoord(kColumn, kRow + 1, kLevel)};
  for (const bool beforeTheGrids : {true, false}) {
    SCOPED_TRACE(beforeTheGrids ? "switched on before the grids" : "switched on over a settled terrain");
    orvo_owner_test::FlatView view((kColumn + 0.5) * kSpan, (kRow + 0.5) * kSpan, kFrame, kSpan / kFrame);
    view.zoom = static_cast<float>(kLevel);
    orvo_owner_test::ContourDispatcherRig rig(view);
    GLOverlayDispatcher& dispatcher = rig.dispatcher;
    dispatcher.SetContourSwitch(beforeTheGrids);
    dispatcher.PrepareAuxOverlays(0);
    auto* terrain = dynamic_cast<TerrainTileOverlay*>(dispatcher.TerrainOverlay());
    ASSERT_NE(nullptr, terrain);
    GLOverlayOptions terrainOptions(orvo_common::kTypeTerrain);
    terrainOptions.SetTileProvider(std::make_shared<HillProvider>());
    terrainOptions.SetTileSources(HillSources());
    terrain->ApplyOptions(&terrainOptions);
    auto frame = [&] {
      dispatcher.PrepareAuxOverlays(0);
      std::vector<std::shared_ptr<TileCoord>> wanted;
      for (const TileCoord& coord : coords) wanted.push_back(std::make_shared<TileCoord>(coord));
      terrain->ApplyVisibleTiles(std::move(wanted));
    };
    for (int i = 0; i < 2; ++i) frame();
    EXPECT_EQ(beforeTheGrids, dispatcher.ContourLayer() != nullptr);
    dispatcher.SetContourSwitch(true);
    frame();
    auto* layer = dynamic_cast<ContourLineLayerRenderer*>(dispatcher.ContourLayer());
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(coords.size(), layer->Inbox()->Size());
    for (const TileCoord& coord : coords) EXPECT_NE(nullptr, layer->Inbox()->Find(coord.GetHash())) << coord.x;
    int32_t told = 0;
    terrain->AddTileListener(kContourLayerListenerName, [&told](const TerrainKey&, TerrainTile*) { ++told; });
    frame();
    EXPECT_EQ(0, told);
    terrain->Release();
  }
}

// The layer selects its tiles as the terrain it listens to does: in band
// mode a pitched view's terrain tiles are of the bands' levels (11 at zoom
// 12.3), which a layer of the stable zoom's level alone would never find
// grids for.
TEST(ContourLineLayerTest, TheLayerTakesItsTerrainsTileSelection) {
  for (const bool bands : {true, false}) {
    TerrainTileOverlay terrain;
    terrain.SetBandMode(bands);
    ContourLayerParts parts = MakeContourLineLayer(&terrain);
    auto* layer = static_cast<ContourLineLayerRenderer*>(parts.layer.get());
    EXPECT_EQ(bands, layer->BandMode()) << bands;
  }
  // Without a terrain, the flat selection.
  ContourLayerParts alone = MakeContourLineLayer(nullptr);
  EXPECT_FALSE(static_cast<ContourLineLayerRenderer*>(alone.layer.get())->BandMode());
}

TEST(ContourLineLayerDrawTest, TheTerrainHillGetsRingsOnlyAtZoomsTwelveToFourteen) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  struct Case {
    float zoom;
    bool draws;
  };
  for (const Case& c : {Case{11.99f, false}, Case{12.0f, true}, Case{14.01f, false}}) {
    std::vector<uint8_t> frame;
    int32_t posted = 0;
    const int grey = GreyPixelsAt(c.zoom, &frame, &posted);
    EXPECT_EQ(c.draws ? 1 : 0, posted) << c.zoom;
    if (!c.draws) {
      EXPECT_EQ(0, grey) << c.zoom;
      continue;
    }
    // Rings around the hill's top: lines cross the frame, the top itself
    // (above every level) and the plain's corners (200 m, no ring) stay
    // black.
    EXPECT_GT(grey, kFrame * 4) << c.zoom;
    auto at = [&frame](int x, int y) { return frame[(static_cast<size_t>(y) * kFrame + x) * 4]; };
    EXPECT_LT(at(kFrame / 2, kFrame / 2), 20) << c.zoom;
    EXPECT_LT(at(1, 1), 20) << c.zoom;
    EXPECT_LT(at(kFrame - 2, kFrame - 2), 20) << c.zoom;
    bool matches = false;
    const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
        frame, kFrame, kFrame, std::string(ORVO_TILE_TEST_DATA_DIR) + "/contour_layer_hill.png", 8, 0.01,
        std::string(ORVO_TILE_TEST_OUTPUT_DIR) + "/diff_contour_layer_hill.png", &matches);
    EXPECT_TRUE(matches) << result.differing << " of " << result.total << " pixels differ; diff in "
                         << result.diff_path;
  }
}

// What the hill tile costs once drawn at its own zoom: a line object for
// each of its 25 levels with lines (none for the other 171), and meshes
// well under what its 2367 segments take unreduced as full vertices (9 of
// 56 bytes a segment, 1.2 MB): reduced, some 9,800 vertices, kept at 24
// bytes each (235 KB; 550 KB as full vertices).
TEST(ContourLineLayerDrawTest, ADrawnHillTileKeepsALineObjectALevelAndFewVertexBytes) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  constexpr size_t kHillLevels = 25;
  constexpr size_t kMostVertexBytes = 280 * 1024;
  std::vector<uint8_t> frame;
  int32_t posted = 0;
  DrawnTileCost cost;
  GreyPixelsAt(12.0f, &frame, &posted, &cost);
  ASSERT_EQ(1, posted);
  EXPECT_EQ(kHillLevels, cost.lineLevels);
  EXPECT_GT(cost.vertexBytes, 0u);
  EXPECT_LE(cost.vertexBytes, kMostVertexBytes);

  // Shown 8 times smaller (32 pixels across) at the same zoom, the tile's
  // lines keep fewer points: those a tile of two levels coarser would.
  std::vector<uint8_t> farFrame;
  DrawnTileCost far;
  GreyPixelsAt(12.0f, &farFrame, &posted, &far, 8.0f);
  ASSERT_EQ(1, posted);
  EXPECT_EQ(kHillLevels, far.lineLevels);
  EXPECT_GT(far.vertexBytes, 0u);
  EXPECT_LT(far.vertexBytes, cost.vertexBytes * 3 / 4) << far.vertexBytes << " of " << cost.vertexBytes;
}

// ---------------------------------------------------------------- lines on the relief

// A camera 60 degrees off the vertical, south of the hill's tile and looking
// north at its middle, drawing kPitchedFrame pixels square; eye distance and
// projection as a map camera at the tile's level draws: 256 world units to
// a pixel at the middle: the tile's width.
constexpr int kPitchedFrame = 256;
constexpr double kPitchedUnitsPerPixel = 256.0;
constexpr double kPitchDegrees = 60.0;
constexpr double kPitchedFieldOfView = 60.0;
constexpr double kPitchedNear = 10000.0;
constexpr double kPitchedFar = 1000000.0;
constexpr int32_t kSurfaceId = 2;

struct PitchedCamera {
  double eye[3] = {};
  float view[16] = {};
  float projection[16] = {};
  float viewProjection[16] = {};

  PitchedCamera() {
    const double pi = 3.141592653589793;
    const double halfField = tan(kPitchedFieldOfView / 2 * pi / 180);
    const double distance = kPitchedFrame / 2 * kPitchedUnitsPerPixel / halfField;
    const double pitch = kPitchDegrees * pi / 180;
    // Centre-relative world: x east, y south, z up.
    eye[1] = distance * sin(pitch);
    eye[2] = distance * cos(pitch);
    const double f[3] = {0, -sin(pitch), -cos(pitch)};
    // The world is left-handed (y south), so the side axis points west and
    // the projection mirrors x back: east stays right on screen.
    const double side[3] = {-1, 0, 0};
    const double up[3] = {side[1] * f[2] - side[2] * f[1], side[2] * f[0] - side[0] * f[2],
                          side[0] * f[1] - side[1] * f[0]};
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    for (int i = 0; i < 3; ++i) {
      view[i * 4 + 0] = static_cast<float>(side[i]);
      view[i * 4 + 1] = static_cast<float>(up[i]);
      view[i * 4 + 2] = static_cast<float>(-f[i]);
    }
    view[12] = static_cast<float>(-dot(side, eye));
    view[13] = static_cast<float>(-dot(up, eye));
    view[14] = static_cast<float>(dot(f, eye));
    view[15] = 1.0f;
    const double n = kPitchedNear;
    const double z = kPitchedFar;
    projection[0] = static_cast<float>(-1.0 / halfField);
    projection[5] = static_cast<float>(1.0 / halfField);
    projection[10] = static_cast<float>(-(z + n) / (z - n));
    projection[11] = -1.0f;
    projection[14] = static_cast<float>(-2.0 * z * n / (z - n));
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) sum += projection[k * 4 + r] * view[c * 4 + k];
        viewProjection[c * 4 + r] = static_cast<float>(sum);
      }
    }
  }

  // The frame pixel (x right, y down) of a centre-relative point; false
  // behind the eye.
  bool Project(double x, double y, double z, double* px, double* py) const {
    double clip[4] = {};
    for (int r = 0; r < 4; ++r) {
      clip[r] = viewProjection[r] * x + viewProjection[4 + r] * y + viewProjection[8 + r] * z + viewProjection[12 + r];
    }
    if (!(clip[3] > 0)) return false;
    *px = (clip[0] / clip[3] + 1) / 2 * kPitchedFrame;
    *py = (1 - clip[1] / clip[3]) / 2 * kPitchedFrame;
    return true;
  }
};

// The hill as elevation and a plain blue surface.
class SurfacedHillProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    const orvo_common::ImageRef image = key->sourceId == kElevationId
                                            ? orvo_common::MakeSharedImage(256, 256, bmd::MakeFixtureDemPixels(256))
                                            : orvo_common::MakeSharedImage(1, 1, {40, 90, 160, 255});
    handle.OnLoaded(std::make_shared<TileLayerData>(std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(image))),
                    kTileStatusLoaded);
  }
};

struct ReliefFrames {
  std::vector<uint8_t> terrainOnly;
  std::vector<uint8_t> withLines;
  // Each level's segments (centre-relative world points, four doubles a
  // segment) and the height the terrain lifts that level to.
  std::vector<std::pair<double, std::vector<double>>> levels;
  double heightScale = 0.0;
};

// The hill's terrain under the pitched camera, alone and with the layer's
// lines drawn after it (the dispatcher's order), at stable zoom 12.
bool DrawReliefFrames(ReliefFrames* out) {
  GLRenderContext render;
  orvo_render_test::FrameTarget target(kPitchedFrame);
  const PitchedCamera camera;
  const double centreX = (kColumn + 0.5) * kSpan;
  const double centreY = (kRow + 0.5) * kSpan;
  orvo_owner_test::FlatView view(centreX, centreY, kPitchedFrame, kPitchedUnitsPerPixel);
  view.zoom = static_cast<float>(kLevel);
  view.view = camera.view;
  view.projection = camera.projection;
  view.viewProjection = camera.viewProjection;
  WhiteLineContext lineContext(view, &render);
  GLOverlayMapContext& context = lineContext.context;

  auto elevation = std::make_shared<TileSourceRecord>();
  elevation->values[0] = kTerrainSourceElevation;
  elevation->values[1] = kElevationId;
  elevation->values[kTileSourceMinLevelValue] = 3;
  elevation->values[kTileSourceMaxLevelValue] = 14;
  auto surface = std::make_shared<TileSourceRecord>();
  surface->values[0] = kTerrainSourceSurface;
  surface->values[1] = kSurfaceId;
  surface->values[kTileSourceMinLevelValue] = 3;
  surface->values[kTileSourceMaxLevelValue] = 3;
  GLOverlayOptions terrainOptions(orvo_common::kTypeTerrain);
  terrainOptions.SetTileProvider(std::make_shared<SurfacedHillProvider>());
  terrainOptions.SetTileSources(std::make_shared<const TileSourceList>(TileSourceList{elevation, surface}));
  TerrainTileOverlay terrain;
  ContourLayerParts parts = ShownContourLayer(&terrain, &terrainOptions, &context);
  auto* layer = static_cast<ContourLineLayerRenderer*>(parts.layer.get());
  const TileCoord coord(kColumn, kRow, kLevel);
  for (int pass = 0; pass < 2; ++pass) terrain.ApplyVisibleTiles({std::make_shared<TileCoord>(coord)});
  layer->Draw();
  ContourLineTile* tile = TileAt(*layer, coord);
  const bool built = tile != nullptr && WaitBuilt(*tile) && tile->Lines() != nullptr;
  if (built) {
    // A first draw may only make the terrain's programs and textures.
    for (int draw = 0; draw < 2; ++draw) {
      orvo_render_test::ClearTo(0, 0, 0, 1);
      terrain.DrawTiles();
    }
    out->terrainOnly = target.Image();
    orvo_render_test::ClearTo(0, 0, 0, 1);
    terrain.DrawTiles();
    layer->Draw();
    out->withLines = target.Image();
    out->heightScale = terrain.HeightScale();
    constexpr double kLevelStep = 50.0;
    for (double level = kContourLowestLineLevel; level < 10000.0; level += kLevelStep) {
      const std::vector<GLLineGroup>* lines = tile->Lines()->LinesOf(level);
      if (lines == nullptr || lines->empty()) continue;
      std::vector<double> points;
      // Each point of a polyline and the next: one segment.
      for (const GLLineGroup& line : *lines) {
        for (int32_t i = 0; i + 1 < line.second; ++i) {
          for (int32_t end = i; end < i + 2; ++end) {
            points.push_back(line.first[2 * end] - centreX);
            points.push_back(line.first[2 * end + 1] - centreY);
          }
        }
      }
      out->levels.emplace_back(level, std::move(points));
    }
  }
  layer->Release();
  terrain.Release();
  return built;
}

double DistanceToSegment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double length = dx * dx + dy * dy;
  const double t = length > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length, 0.0, 1.0) : 0.0;
  return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

// Whether the hill stands between the eye and a centre-relative point by
// more than `margin` world units somewhere along the sight line.
bool HillHides(const PitchedCamera& camera, double x, double y, double z, double heightScale, double margin) {
  constexpr int kSteps = 400;
  for (int i = 1; i < kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    const double qx = camera.eye[0] + (x - camera.eye[0]) * t;
    const double qy = camera.eye[1] + (y - camera.eye[1]) * t;
    const double qz = camera.eye[2] + (z - camera.eye[2]) * t;
    const double fx = qx / kSpan + 0.5;
    const double fy = qy / kSpan + 0.5;
    if (fx < 0 || fx > 1 || fy < 0 || fy > 1) continue;
    if (qz < bmd::FixtureDemHeight(fx, fy) * heightScale - margin) return true;
  }
  return false;
}

// Seen 60 degrees off the vertical, every pixel the lines add to the
// terrain's frame lies on the projection of a line at its level's height,
// lifted as the terrain lifts it; and the rings the hill's top stands in
// front of are hidden by it.
TEST(ContourLineLayerDrawTest, OverATiltedTerrainTheLinesLieOnTheHillAtTheirHeights) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  ReliefFrames frames;
  ASSERT_TRUE(DrawReliefFrames(&frames));
  ASSERT_GT(frames.levels.size(), 20u);
  const PitchedCamera camera;
  struct Projected {
    double x0, y0, x1, y1;
    bool hidden;
  };
  std::vector<Projected> projected;
  for (const auto& level : frames.levels) {
    const double z = level.first * frames.heightScale;
    const std::vector<double>& p = level.second;
    for (size_t i = 0; i + 4 <= p.size(); i += 4) {
      Projected s{};
      if (!camera.Project(p[i], p[i + 1], z, &s.x0, &s.y0) || !camera.Project(p[i + 2], p[i + 3], z, &s.x1, &s.y1)) {
        continue;
      }
      constexpr double kClearlyBehind = 1500.0;
      s.hidden =
          HillHides(camera, (p[i] + p[i + 2]) / 2, (p[i + 1] + p[i + 3]) / 2, z, frames.heightScale, kClearlyBehind);
      projected.push_back(s);
    }
  }
  auto nearestVisible = [&projected](double x, double y) {
    double nearest = INFINITY;
    for (const Projected& s : projected) {
      if (!s.hidden) nearest = std::min(nearest, DistanceToSegment(x, y, s.x0, s.y0, s.x1, s.y1));
    }
    return nearest;
  };
  auto isLine = [&frames](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kPitchedFrame + x) * 4;
    for (int c = 0; c < 3; ++c) {
      if (std::abs(frames.withLines[at + c] - frames.terrainOnly[at + c]) > 8) return true;
    }
    return false;
  };

  // Where the lines drew: on their lifted, visible projections.
  constexpr double kOnTheLine = 2.0;
  int linePixels = 0;
  int onTheirLines = 0;
  for (int y = 0; y < kPitchedFrame; ++y) {
    for (int x = 0; x < kPitchedFrame; ++x) {
      if (!isLine(x, y)) continue;
      ++linePixels;
      onTheirLines += nearestVisible(x + 0.5, y + 0.5) <= kOnTheLine ? 1 : 0;
    }
  }
  EXPECT_GT(linePixels, kPitchedFrame * 4);
  EXPECT_GE(onTheirLines, linePixels * 95 / 100) << onTheirLines << " of " << linePixels << " line pixels";

  // Where they would draw behind the hill's top: no line pixel that a
  // visible line does not account for.
  int behind = 0;
  int shownBehind = 0;
  for (const Projected& s : projected) {
    if (!s.hidden) continue;
    const int x = static_cast<int>((s.x0 + s.x1) / 2);
    const int y = static_cast<int>((s.y0 + s.y1) / 2);
    if (x < 0 || y < 0 || x >= kPitchedFrame || y >= kPitchedFrame || nearestVisible(x + 0.5, y + 0.5) <= 1.5) {
      continue;
    }
    ++behind;
    shownBehind += isLine(x, y) ? 1 : 0;
  }
  EXPECT_GT(behind, 20);
  EXPECT_EQ(shownBehind, 0) << "of " << behind << " hidden line points";

  // Where the levels' rings face the camera, they show.
  int facing = 0;
  int shown = 0;
  for (const Projected& s : projected) {
    if (s.hidden) continue;
    const int x = static_cast<int>((s.x0 + s.x1) / 2);
    const int y = static_cast<int>((s.y0 + s.y1) / 2);
    if (x < 1 || y < 1 || x >= kPitchedFrame - 1 || y >= kPitchedFrame - 1) continue;
    ++facing;
    bool near = false;
    for (int dy = -1; dy <= 1 && !near; ++dy) {
      for (int dx = -1; dx <= 1 && !near; ++dx) near = isLine(x + dx, y + dy);
    }
    shown += near ? 1 : 0;
  }
  EXPECT_GT(facing, 100);
  EXPECT_GE(shown, facing * 9 / 10) << shown << " of " << facing << " visible line points drawn";
}

}  // namespace
}  // namespace contour_layer_test
