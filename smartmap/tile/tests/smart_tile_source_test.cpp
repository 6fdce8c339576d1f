// The smart tile source over the fixture city: which tiles a culling
// places, loading them from the store and the map service's stream,
// damaged and unusable tiles, the gap-free swap of an expired tile, the
// refresh, the zoom window and stopping one layer among others.
#include "smartmap/tile/smart_tile_source.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/load/tile_expand_task.h"
#include "qtk/checksum.h"
#include "qtk/strings.h"
#include "render/framework/frame_resource_queue.h"
#include "smartmap/tile/tests/tile_test_support.h"

namespace smartmap {
namespace {

using tiletest::AreaOver;
using tiletest::CityKey;
using tiletest::CityRect;
using tiletest::TileView;

std::string CityStream() {
  std::string stream;
  EXPECT_TRUE(bmd::MakeFixtureSmartTileStream(1, &stream));
  return stream;
}

// A record whose payload (before its CRC) is `payload`.
std::string RawRecord(int32_t level, int32_t x, int32_t y, const std::string& payload) {
  std::string body(12, '\0');
  const uint64_t packed = PackTileId(level, x, y);
  for (int i = 0; i < 8; ++i) body[static_cast<size_t>(4 + i)] = static_cast<char>((packed >> (8 * i)) & 0xFF);
  body += payload;
  const uint32_t crc = qtk::Crc32(payload.data(), static_cast<uint32_t>(payload.size()));
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  std::string head(8, '\0');
  const uint32_t length = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) head[static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return head + body;
}

std::vector<uint64_t> CityKeys15() {
  return {CityKey(15, 0, 0), CityKey(15, 1, 0), CityKey(15, 0, 1), CityKey(15, 1, 1)};
}

TEST(SmartTileSourceTest, CullingPlacesTheTilesInsideTheBoundsAndTheWindow) {
  TileView tiles;
  // The city's four level-15 tiles, nothing outside the bounds.
  ASSERT_TRUE(tiles.Frame(AreaOver(CityRect(), 15.0f, -40000.0)));
  EXPECT_EQ(4u, tiles.source->CurrentCount());
  for (uint64_t key : CityKeys15()) EXPECT_TRUE(tiles.source->CurrentGrid(key)) << key;
  EXPECT_EQ(4u, tiles.source->GetVisibleGrids()->Count());

  struct Case {
    float zoom;
    bool culled;
  };
  // The zoom is truncated: 14.9 is below the window of 15..16.
  for (const Case c : {Case{14.9f, false}, Case{15.0f, true}, Case{16.9f, true}, Case{17.0f, false}}) {
    EXPECT_EQ(c.culled, tiles.Frame(AreaOver(CityRect(), c.zoom))) << c.zoom;
    EXPECT_EQ(c.culled, tiles.source->GetVisibleGrids()->Count() > 0) << c.zoom;
    EXPECT_EQ(c.culled, tiles.source->IsZoomInWindow(c.zoom)) << c.zoom;
  }
  // Switched off: nothing is shown.
  tiles.source->SetEnabled(false);
  EXPECT_FALSE(tiles.Frame(AreaOver(CityRect(), 15.0f)));
  EXPECT_EQ(0u, tiles.source->GetVisibleGrids()->Count());
}

TEST(SmartTileSourceTest, LonLatLayersCullLonLatTiles) {
  TileSourceConfig config = tiletest::CityConfig();
  config.layerType = kSmartLayerTypeLonLat;
  config.bounds = {TileBound{0, 1 << 28, 1 << 28, 0}};
  TileView tiles(config, kTileCoordinateLonLat);
  const maco::RectD degrees{116.39, 60.0, 116.41, 60.01};
  maco::ViewQuad quad{};
  const maco::RectD city = CityRect();
  const maco::VisibleArea area =
      maco::MakeVisibleArea(quad, {city.x0 + 1, city.y0 + 1, city.x1 - 1, city.y1 - 1}, degrees, 15.0f);
  ASSERT_TRUE(tiles.Frame(area));
  maco::TileGroup* visible = tiles.source->GetVisibleGrids();
  ASSERT_GT(visible->Count(), 0u);
  for (size_t i = 0; i < visible->Count(); ++i) {
    const uint64_t key = visible->GetAt(i)->GetGuid();
    EXPECT_EQ(15, maco::GridKeyLevel(key));
    maco::LonLatRect tile{};
    maco::GetGridKeyLonLatRect(tile, key);
    // Every tile meets the view; none lies beside it.
    EXPECT_TRUE(tile.west <= degrees.x1 && tile.east >= degrees.x0 && tile.south <= degrees.y1 &&
                tile.north >= degrees.y0)
        << tile.west << " " << tile.south << " " << tile.east << " " << tile.north;
  }
  // 360 / 2^15 degrees a column, 180 / 2^15 a row: 2 columns and 3 rows.
  EXPECT_EQ(6u, visible->Count());

  // Grids chosen per scene are longitude/latitude ones in an ozk scene,
  // world ones otherwise.
  TileView perScene(config, kTileCoordinatePerScene);
  perScene.source->SetSceneKey("city", true);
  ASSERT_TRUE(perScene.Frame(area));
  EXPECT_EQ(6u, perScene.source->GetVisibleGrids()->Count());
  perScene.source->SetSceneKey("city", false);
  perScene.source->ClearGrids(false);
  ASSERT_TRUE(perScene.Frame(area));
  EXPECT_EQ(4u, perScene.source->GetVisibleGrids()->Count());
}

TEST(SmartTileSourceTest, GridsThatLeftTheViewAreLetGo) {
  TileView tiles;
  tiles.Frame(AreaOver(CityRect(), 15.0f));
  ASSERT_EQ(4u, tiles.source->CurrentCount());
  // Nobody loads them here.
  tiles.view.proxy->tasks.clear();
  maco::RectD quarter = CityRect();
  quarter.x1 = (quarter.x0 + quarter.x1) / 2;
  quarter.y1 = (quarter.y0 + quarter.y1) / 2;
  tiles.Frame(AreaOver(quarter, 15.0f));
  tiles.view.proxy->tasks.clear();
  EXPECT_EQ(4u, tiles.source->CurrentCount());
  // Once their time ran out, the three out of view go; the one in view stays.
  tiles.frameMs += 2000;
  tiles.Frame(AreaOver(quarter, 15.0f));
  EXPECT_EQ(1u, tiles.source->CurrentCount());
  EXPECT_TRUE(tiles.source->CurrentGrid(CityKey(15)));
}

TEST(SmartTileSourceTest, NoBoundsOrAnUnsupportedLayerTypeShowsNothing) {
  TileSourceConfig unbounded = tiletest::CityConfig();
  unbounded.bounds.clear();
  TileSourceConfig lonLat = tiletest::CityConfig();
  lonLat.layerType = 24;
  for (const TileSourceConfig& config : {unbounded, lonLat}) {
    TileView tiles(config);
    EXPECT_TRUE(tiles.Frame(AreaOver(CityRect(), 15.0f)));
    EXPECT_EQ(0u, tiles.source->CurrentCount());
    EXPECT_TRUE(tiles.view.proxy->tasks.empty());
  }
  TileView odd(lonLat);
  EXPECT_EQ(kNoTileDataType, odd.source->tileDataType());
  EXPECT_FALSE(odd.source->CreateGrid(kSmartDataType));
  EXPECT_FALSE(odd.source->CreateParser(kSmartDataType));
  EXPECT_FALSE(odd.source->CreateReceiver());
  TileView plain;
  EXPECT_FALSE(plain.source->CreateGrid(3));
  EXPECT_FALSE(plain.source->CreateParser(3));
}

TEST(SmartTileSourceTest, TilesComeFromTheStreamThroughTheStore) {
  TileView tiles;
  tiles.Frame(AreaOver(CityRect(), 15.0f));
  ASSERT_EQ(1u, tiles.view.proxy->tasks.size());
  tiles.RunTasks();
  // Nothing stored yet: one stream request for the four tiles.
  ASSERT_EQ(1u, tiles.host.sent.size());
  const veld::mapdata::BinStreamRequestParam& sent = tiles.host.sent[0];
  EXPECT_EQ(tiletest::kLayerUrl, sent.url);
  EXPECT_NE(std::string::npos, sent.paramText.find("&commonparams=city%3Dfixture%26v%3D1&"));
  EXPECT_NE(std::string::npos, sent.paramText.find("&append_param=%7B%7D&"));
  EXPECT_NE(std::string::npos, sent.paramText.find("&autoen=1&"));
  EXPECT_NE(std::string::npos, sent.paramText.find("&styleversion=s%261&"));
  EXPECT_NE(std::string::npos, sent.paramText.find("devicegrade=high%20end"));
  for (uint64_t key : CityKeys15()) EXPECT_EQ(vitrel::kTileRequested, tiles.StateOf(key));

  tiles.AnswerAll(CityStream());
  tiles.Frame(AreaOver(CityRect(), 15.0f));
  tiles.RunTasks();
  // Read back from the store: no second request, every tile built.
  EXPECT_EQ(1u, tiles.host.sent.size());
  for (uint64_t key : CityKeys15()) {
    EXPECT_EQ(vitrel::kTileExpanded, tiles.StateOf(key)) << key;
    EXPECT_FALSE(tiles.source->CurrentGrid(key)->m_items.empty()) << key;
  }
  EXPECT_TRUE(tiles.source->CullingVisibleTiles());
  // With load-cost tracing, readiness is traced once per layer.
  {
    loadtest::LogCapture log;
    tiles.view.States()->SetBool(kBoolStateLoadCostLog, true);
    tiles.view.States()->SetBool(kBoolStatePoiResourceWanted, true);
    EXPECT_TRUE(tiles.source->CullingVisibleTiles());
    EXPECT_TRUE(tiles.source->CullingVisibleTiles());
    EXPECT_EQ(1u, log.Count("all_visible_tiles_ready"));
    EXPECT_EQ(1u, log.Count("all_visible_poi_resource_ready"));
    EXPECT_TRUE(tiles.view.States()->GetBool(kBoolStatePoiResourceReady));
    tiles.view.States()->SetBool(kBoolStateLoadCostLog, false);
  }

  // The store is the layer's own: clearing it leaves nothing to read.
  tiles.source->clearDBCache();
  void* bytes = nullptr;
  uint32_t size = 0;
  EXPECT_FALSE(tiles.store.ReadBlob(orvo_app::kStoreTypeSmartTile, tiletest::kStoreName,
                                    SmartTileStoreKey(1, "6962-252A-F", kSmartDataType), &bytes, &size));
}

// A service that answers before its request call returns.
class AnsweringHost : public loadertest::FakeLoaderHost {
 public:
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener& listener) override {
    const uint64_t flag = FakeLoaderHost::requestMapData(param, listener);
    Answer(flag, veld::mapdata::kNetworkStatusSuccess, body);
    return flag;
  }
  std::string body;
};

// A built tile goes to the framework's resource queue at the next cull and
// is complete once the queue created it: then it answers queries, and it
// is not committed again.
TEST(SmartTileSourceTest, BuiltTilesAreCommittedAndCompleteWhenTheQueueCreatesThem) {
  TileView tiles;
  tiles.Frame(AreaOver(CityRect(), 15.0f));
  tiles.RunTasks();
  tiles.AnswerAll(CityStream());
  tiles.Frame(AreaOver(CityRect(), 15.0f));
  tiles.RunTasks();
  for (uint64_t key : CityKeys15()) ASSERT_EQ(vitrel::kTileExpanded, tiles.StateOf(key)) << key;
  std::set<std::string> features;
  for (const veld::MapDataPtr& item : tiles.source->CurrentGrid(CityKeys15()[0])->m_items) {
    if (item && !item->featureCode.empty()) features.insert(item->featureCode);
  }
  ASSERT_FALSE(features.empty());
  std::vector<veld::MapDataPtr> items;
  tiles.source->CollectRenderItems(features, items, 0, 20);
  EXPECT_TRUE(items.empty()) << "no query answers from an unfinished tile";

  tiles.Frame(AreaOver(CityRect(), 15.0f));
  for (uint64_t key : CityKeys15()) EXPECT_EQ(vitrel::kResourceQueued, tiles.StateOf(key)) << key;
  vitrel::ResourceQueue* queue = tiles.view.Framework()->GetResourceQueue();
  queue->Flush();
  queue->Process(std::numeric_limits<int32_t>::max());
  for (uint64_t key : CityKeys15()) EXPECT_EQ(vitrel::kTileComplete, tiles.StateOf(key)) << key;
  tiles.Frame(AreaOver(CityRect(), 15.0f));
  for (uint64_t key : CityKeys15()) EXPECT_EQ(vitrel::kTileComplete, tiles.StateOf(key)) << key;
  tiles.source->CollectRenderItems(features, items, 0, 20);
  EXPECT_FALSE(items.empty()) << "complete tiles answer";
}

TEST(SmartTileSourceTest, AnAnswerBeforeItsFlagIsKnownIsNotLost) {
  TileView tiles;
  AnsweringHost host;
  host.body = CityStream();
  SmartTileServices services = tiles.source->services();
  services.host = &host;
  tiles.source->SetServices(services);
  tiles.Frame(AreaOver(CityRect(), 15.0f));
  tiles.RunTasks();
  ASSERT_EQ(1u, host.sent.size());
  tiles.Frame(AreaOver(CityRect(), 15.0f));
  tiles.RunTasks();
  for (uint64_t key : CityKeys15()) EXPECT_EQ(vitrel::kTileExpanded, tiles.StateOf(key)) << key;
  EXPECT_EQ(1u, host.sent.size());
  tiles.source->Stop();
}

TEST(SmartTileSourceTest, BrokenStreamsAndUnusableTiles) {
  const uint64_t first = CityKey(15, 0, 0);
  const uint64_t second = CityKey(15, 1, 0);
  const int32_t x = static_cast<int32_t>(bmd::kCityColumn14) << 1;
  const int32_t y = static_cast<int32_t>(bmd::kCityRow14) << 1;
  const std::string scene = tiletest::CityScene();
  // L = 0 after the first tile: the error flag ends the stream.
  {
    TileView tiles;
    tiles.Frame(AreaOver(CityRect(), 15.0f));
    tiles.RunTasks();
    tiles.AnswerAll(tiletest::StreamHeader() + bmd::FixtureSmartTileRecord(15, x, y, scene, 1, 1) +
                    std::string(8, '\0') + bmd::FixtureSmartTileRecord(15, x + 1, y, scene, 1, 1));
    tiles.Frame(AreaOver(CityRect(), 15.0f));
    tiles.RunTasks();
    EXPECT_EQ(vitrel::kTileExpanded, tiles.StateOf(first));
    // Never stored, so the tile waits; the store is not asked again for it.
    EXPECT_EQ(vitrel::kTileRequested, tiles.StateOf(second));
  }
  // A damaged tile is dropped, counted and asked for again; "VMP4" has no
  // data.
  {
    TileView tiles;
    tiles.Frame(AreaOver(CityRect(), 15.0f));
    tiles.RunTasks();
    const std::string vmp4 = std::string("VMP4\0", 5) + std::string(30, 'v');
    tiles.AnswerAll(tiletest::StreamHeader() + bmd::FixtureSmartTileRecord(15, x, y, scene, 1, 1, true) +
                    RawRecord(15, x + 1, y, vmp4));
    EXPECT_EQ(1, tiles.source->CrcFailures());
    tiles.Frame(AreaOver(CityRect(), 15.0f));
    tiles.RunTasks();
    EXPECT_EQ(vitrel::kTileNoData, tiles.StateOf(second));
    EXPECT_TRUE(tiles.source->CurrentGrid(second)->m_items.empty());
    // The damaged tile went back to the service, alone.
    ASSERT_EQ(2u, tiles.host.sent.size());
    EXPECT_NE(std::string::npos, tiles.host.sent[1].paramText.find("&tiles=" + SmartTileName(x, y, 15)));
    EXPECT_EQ(std::string::npos, tiles.host.sent[1].paramText.find(","));
    EXPECT_EQ(vitrel::kTileRequested, tiles.StateOf(first));
  }
  // A failed answer leaves the grids waiting.
  {
    TileView tiles;
    tiles.Frame(AreaOver(CityRect(), 15.0f));
    tiles.RunTasks();
    tiles.AnswerAll("", veld::mapdata::kNetworkStatusHttpError);
    tiles.Frame(AreaOver(CityRect(), 15.0f));
    tiles.RunTasks();
    EXPECT_EQ(1u, tiles.host.sent.size());
    EXPECT_EQ(vitrel::kTileRequested, tiles.StateOf(first));
  }
}

TEST(SmartTileSourceTest, AnExpiredTileStaysDrawnUntilItsReplacementIsBuilt) {
  TileView tiles;
  const maco::VisibleArea area = AreaOver(CityRect(), 15.0f);
  tiles.Frame(area);
  tiles.RunTasks();
  tiles.AnswerAll(CityStream());
  tiles.Frame(area);
  tiles.RunTasks();
  const uint64_t key = CityKey(15, 1, 1);
  vitrel::SmartPtr<SmartGrid> old = tiles.source->CurrentGrid(key);
  ASSERT_TRUE(old);
  // The content was created on the device.
  for (uint64_t each : CityKeys15())
    tiles.source->CurrentGrid(each)->GetCurrentResource()->SetState(vitrel::kTileComplete);

  // An unchanged append parameter changes nothing, even with clearing.
  tiles.source->refresh("{}", true);
  tiles.Frame(area);
  EXPECT_EQ(0u, tiles.source->ReplacementCount());
  EXPECT_FALSE(old->IsDataExpired());

  // A new one expires every tile and clears the store.
  tiles.source->refresh("{\"focus\":1}", true);
  EXPECT_TRUE(old->IsDataExpired());
  tiles.Frame(area);
  EXPECT_EQ(4u, tiles.source->ReplacementCount());
  EXPECT_EQ(4u, tiles.source->PendingLoad()->Count());
  vitrel::SmartPtr<SmartGrid> replacement = tiles.source->ReplacementGrid(key);
  ASSERT_TRUE(replacement);
  tiles.RunTasks();
  ASSERT_EQ(2u, tiles.host.sent.size());
  EXPECT_NE(std::string::npos, tiles.host.sent[1].paramText.find("append_param=%7B%22focus%22%3A1%7D&"));
  tiles.AnswerAll(CityStream());
  tiles.Frame(area);
  tiles.RunTasks();
  EXPECT_EQ(vitrel::kTileExpanded, replacement->GetCurrentResource()->GetState());

  // Built but not yet on the device: the old tile is still the one shown.
  tiles.Frame(area);
  EXPECT_EQ(old.Get(), tiles.source->CurrentGrid(key).Get());
  replacement->GetCurrentResource()->SetState(vitrel::kTileComplete);
  tiles.Frame(area);
  EXPECT_EQ(replacement.Get(), tiles.source->CurrentGrid(key).Get());
  EXPECT_EQ(0u, tiles.source->ReplacementGrid(key).Get() != nullptr ? 1u : 0u);
  // In the swap frame the old tile is still drawn; the next frame lets it go.
  bool oldDrawn = false;
  for (size_t i = 0; i < tiles.source->GetVisibleGrids()->Count(); ++i) {
    oldDrawn = oldDrawn || tiles.source->GetVisibleGrids()->GetAt(i).Get() == old.Get();
  }
  EXPECT_TRUE(oldDrawn);
  // Only the built replacement took its key; the others wait.
  EXPECT_EQ(1u, tiles.source->RetiredCount());
  EXPECT_EQ(3u, tiles.source->ReplacementCount());
  tiles.Frame(area);
  EXPECT_EQ(0u, tiles.source->RetiredCount());
  EXPECT_TRUE(old->m_items.empty());
}

TEST(SmartTileSourceTest, QueriesAnswerFromReadyGridsOfAnEnabledLayer) {
  TileView tiles;
  const maco::VisibleArea area = AreaOver(CityRect(), 15.0f);
  tiles.Frame(area);
  tiles.RunTasks();
  tiles.AnswerAll(CityStream());
  tiles.Frame(area);
  tiles.RunTasks();
  tiles.Frame(area);
  // Every tile carries the city scene: the items of one feature code of
  // it, four times.
  std::set<std::string> road;
  for (const veld::MapDataPtr& item : tiles.source->CurrentGrid(CityKey(15))->m_items) {
    if (item && !item->featureCode.empty() && road.empty()) road.insert(item->featureCode);
  }
  ASSERT_EQ(1u, road.size());
  size_t perGrid = 0;
  for (const veld::MapDataPtr& item : tiles.source->CurrentGrid(CityKey(15))->m_items) {
    perGrid += item && item->featureCode == *road.begin() ? 1 : 0;
  }
  std::vector<veld::MapDataPtr> items;
  // Built but not yet on the device: not asked.
  tiles.source->CollectRenderItems(road, items, 0, 20);
  EXPECT_TRUE(items.empty());
  for (uint64_t key : CityKeys15())
    tiles.source->CurrentGrid(key)->GetCurrentResource()->SetState(vitrel::kTileComplete);
  tiles.source->CollectRenderItems(road, items, 0, 20);
  EXPECT_EQ(4 * perGrid, items.size());
  items.clear();
  tiles.source->CollectRenderItems({"no.such.feature"}, items, 0, 20);
  EXPECT_TRUE(items.empty());
  // Frequency keys: each ready tile under its tagged key; none outside
  // the layer's zoom window.
  std::map<uint64_t, std::vector<uint64_t>> perTile;
  std::vector<uint64_t> others;
  CollectTileFrequencyKeys(*tiles.source, 1.0f, perTile, others);
  EXPECT_TRUE(perTile.empty() && others.empty());
  CollectTileFrequencyKeys(*tiles.source, 15.0f, perTile, others);
  EXPECT_EQ(4u, perTile.size());
  for (const auto& entry : perTile) {
    EXPECT_EQ(kFrequencyTileKeyTag, entry.first & ~kFrequencyTileKeyMask);
    EXPECT_FALSE(entry.second.empty());
  }
  tiles.source->SetEnabled(false);
  perTile.clear();
  CollectTileFrequencyKeys(*tiles.source, 15.0f, perTile, others);
  EXPECT_TRUE(perTile.empty());
  tiles.source->CollectRenderItems(road, items, 0, 20);
  EXPECT_TRUE(items.empty());
  EXPECT_FALSE(tiles.source->FindComponent("main-road"));
}

TEST(SmartTileSourceTest, ZoomRangeAndAlphaOnlyNarrow) {
  struct Case {
    int32_t minZoom;
    int32_t maxZoom;
    float alpha;
    int32_t expectMin;
    int32_t expectMax;
    float expectAlpha;
  };
  const Case cases[] = {
      {3, 25, -1.0f, 5, 18, 1.0f},
      {6, 17, 0.5f, 6, 17, 0.5f},
      {10, 8, 0.0f, 5, 18, 0.0f},
      {5, 18, 2.0f, 5, 18, 2.0f},
  };
  for (const Case& c : cases) {
    TileSourceConfig config = tiletest::CityConfig();
    config.minZoom = 5;
    config.maxZoom = 18;
    TileView tiles(config);
    tiles.source->SetZoomRangeAndAlpha(c.minZoom, c.maxZoom, c.alpha);
    EXPECT_EQ(c.expectMin, tiles.source->config().minZoom) << c.minZoom << "," << c.maxZoom;
    EXPECT_EQ(c.expectMax, tiles.source->config().maxZoom) << c.minZoom << "," << c.maxZoom;
    EXPECT_FLOAT_EQ(c.expectAlpha, tiles.source->config().alpha);
  }
}

TEST(SmartTileSourceTest, StoppingOneLayerLeavesTheOthersLoading) {
  TileView tiles;
  TileSourceConfig otherConfig = tiletest::CityConfig();
  otherConfig.layerId = 9200;
  vitrel::SmartPtr<CZvSmartTileSource> other = tiles.MakeSource(otherConfig, kTileCoordinateWorld);
  const maco::VisibleArea area = AreaOver(CityRect(), 15.0f);
  tiles.Frame(area);
  tiles.Frame(area, other.Get());
  ASSERT_EQ(2u, tiles.view.proxy->tasks.size());
  EXPECT_EQ(tiles.source->OwnerId(), tiles.view.proxy->tasks[0]->GetOwnerGuid());
  EXPECT_EQ((int64_t{9200} << 32) | 1, tiles.view.proxy->tasks[1]->GetOwnerGuid());

  tiles.source->Stop();
  EXPECT_EQ(0u, tiles.source->CurrentCount());
  EXPECT_EQ(4u, other->CurrentCount());
  tiles.RunTasks();
  // Only the running layer asked the service.
  ASSERT_EQ(1u, tiles.host.sent.size());
  EXPECT_NE(std::string::npos, tiles.host.sent[0].paramText.find("&tiles="));
  EXPECT_FALSE(tiles.Frame(area));
  EXPECT_TRUE(tiles.view.proxy->tasks.empty());
  // Its answers no longer reach it; the other's still do.
  tiles.AnswerAll(CityStream());
  tiles.Frame(area, other.Get());
  tiles.RunTasks();
  EXPECT_EQ(vitrel::kTileExpanded, other->CurrentGrid(CityKey(15))->GetCurrentResource()->GetState());
}

TEST(SmartTileSourceTest, ExpansionTasksBuildATileOrFindItUnusable) {
  TileView tiles;
  tiles.Frame(AreaOver(CityRect(), 15.0f));
  const std::string scene = tiletest::CityScene();
  std::string city(12, '\0');
  const uint32_t content = static_cast<uint32_t>(9 + scene.size());
  for (int i = 0; i < 4; ++i) city.push_back(static_cast<char>((content >> (8 * i)) & 0xFF));
  city += std::string(9, '\0') + scene;
  const std::string vmp4 = std::string(12, '\0') + std::string("VMP4\0", 5) + std::string(30, 'v');
  struct Case {
    std::string blob;
    int32_t state;
    bool items;
  };
  const uint64_t keys[] = {CityKey(15, 0, 0), CityKey(15, 1, 0)};
  const Case cases[] = {{city, vitrel::kTileExpanded, true}, {vmp4, vitrel::kTileNoData, false}};
  for (size_t i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    vitrel::SmartPtr<SmartGrid> grid = tiles.source->CurrentGrid(keys[i]);
    ASSERT_TRUE(grid);
    vitrel::SmartPtr<zrc::AsyncTask> made(tiles.source->CreateExpandTask(kSmartDataType), vitrel::AdoptRef());
    auto* task = dynamic_cast<maco::TileExpandTask*>(made.Get());
    ASSERT_NE(nullptr, task);
    auto record = CZvCommonGridData::Create(kSmartDataType);
    record->SetData(reinterpret_cast<const uint8_t*>(c.blob.data()), static_cast<int32_t>(c.blob.size()));
    grid->GetCurrentResource()->SetState(vitrel::kTileExpansionEntrusted);
    ASSERT_TRUE(task->SetResource(grid->GetCurrentResource(), grid.Get()));
    EXPECT_EQ(static_cast<int64_t>(grid->GetCurrentResource()->GetGuid()), task->GetOwnerGuid());
    task->SetRecord(record.Get());
    task->Run();
    EXPECT_EQ(c.state, grid->GetCurrentResource()->GetState()) << i;
    EXPECT_EQ(c.items, !grid->m_items.empty()) << i;
  }
  // A task of a stopped layer does nothing.
  vitrel::SmartPtr<SmartGrid> grid = tiles.source->CurrentGrid(CityKey(15, 1, 1));
  vitrel::SmartPtr<zrc::AsyncTask> made(tiles.source->CreateExpandTask(kSmartDataType), vitrel::AdoptRef());
  auto* task = dynamic_cast<maco::TileExpandTask*>(made.Get());
  grid->GetCurrentResource()->SetState(vitrel::kTileExpansionEntrusted);
  ASSERT_TRUE(task->SetResource(grid->GetCurrentResource(), grid.Get()));
  auto record = CZvCommonGridData::Create(kSmartDataType);
  record->SetData(reinterpret_cast<const uint8_t*>(city.data()), static_cast<int32_t>(city.size()));
  task->SetRecord(record.Get());
  tiles.source->Stop();
  task->Run();
  EXPECT_TRUE(grid->m_items.empty());
  EXPECT_EQ(nullptr, tiles.source->CreateExpandTask(kSmartDataType));
  EXPECT_EQ(nullptr, tiles.source->CreateExpandTask(3));
}

TEST(SmartTileSourceTest, PreloadChainFollowsTheDataLevels) {
  TileSourceConfig config = tiletest::CityConfig();
  // Levels change at zooms 0, 5, 10 and 13.
  for (int32_t zoom = 0; zoom <= 20; ++zoom)
    config.zoomToDataLevel[zoom] = zoom < 5 ? 3 : zoom < 10 ? 7 : zoom < 13 ? 11 : 14;
  config.preloadMinZoom = 3;
  config.enablePreload = true;
  TileView tiles(config);
  const std::vector<int32_t>& chain = tiles.source->preloadChain();
  ASSERT_EQ(16u, chain.size());
  // From 15 down: the nearest change below 15 is at 13 (level 14), below 13
  // at 10 (level 11), below 10 at 5 (level 7); 5 is above the floor of 3,
  // and below it only zoom 0 changed.
  EXPECT_EQ(14, chain[15]);
  EXPECT_EQ(11, chain[13]);
  EXPECT_EQ(7, chain[10]);
  EXPECT_EQ(3, chain[5]);
  EXPECT_EQ(-1, chain[14]);
  // Without preload there is no chain.
  config.enablePreload = false;
  TileView off(config);
  EXPECT_TRUE(off.source->preloadChain().empty());
}

}  // namespace
}  // namespace smartmap
