// The contour-line layer across its threads: grids delivered from another
// thread while the render thread runs update passes and draws the built
// tiles, the worker building meanwhile; and the layer removed while its
// worker still builds or has builds queued.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/tile/gl_contour_line_layer.h"
#include "devkit/fixture/fixture_dem.h"

namespace {

constexpr int32_t kRounds = 6;
constexpr int32_t kTiles = 8;
constexpr int32_t kLevel = 13;
constexpr int32_t kGridPixels = 64;

std::vector<std::shared_ptr<TileCoord>> Tiles() {
  std::vector<std::shared_ptr<TileCoord>> tiles;
  for (int32_t i = 0; i < kTiles; ++i) tiles.push_back(std::make_shared<TileCoord>(6600 + i % 4, 3412 + i / 4, kLevel));
  return tiles;
}

TEST(ContourLineLayerMtTest, GridsArriveDuringPassesAndTheLayerGoesWhileBuilding) {
  DemGrid grid;
  grid.width = grid.height = kGridPixels;
  grid.image = orvo_common::MakeSharedImage(kGridPixels, kGridPixels, bmd::MakeFixtureDemPixels(kGridPixels));
  grid.scale = kTerrainHeightExaggeration / kTerrainMetresPerUnit;
  for (int32_t round = 0; round < kRounds; ++round) {
    GLContourTileOptions options;
    auto layer = std::make_unique<ContourLineLayerRenderer>();
    layer->ApplyOptions(&options);
    std::atomic<bool> delivered{false};
    std::thread deliverer([&] {
      for (const auto& tile : Tiles()) {
        DemGrid own = grid;
        own.tileKey = own.dataKey = TerrainKey{tile->x, tile->y, tile->z};
        layer->OnDemTile(own.tileKey, own);
      }
      delivered.store(true);
    });
    // Even rounds go as soon as every tile was handed to the worker; odd
    // ones once every tile is built.
    const bool waitForAll = round % 2 == 1;
    for (;;) {
      layer->ApplyVisibleTiles(Tiles());
      layer->DrawTiles();
      const bool posted = delivered.load() && layer->PostedBuilds() == kTiles;
      if (posted && !waitForAll) break;
      if (posted) {
        int32_t built = 0;
        for (const auto& tile : layer->ActiveTiles()) built += tile->IsBuilt() ? 1 : 0;
        if (built == kTiles) break;
      }
      std::this_thread::yield();
    }
    deliverer.join();
    EXPECT_EQ(kTiles, layer->PostedBuilds());
    layer->Release();
    layer.reset();
  }
}

}  // namespace
