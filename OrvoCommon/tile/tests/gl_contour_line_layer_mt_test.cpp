// The contour-line layer across its threads: grids delivered from another
// thread while the render thread runs update passes and draws the built
// tiles, the worker building meanwhile; the layer removed while its
// worker still builds or has builds queued; and the layer joining its
// terrain (the host turning the switch on from its thread) while the
// terrain's answers come from four threads.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tile/gl_contour_line_layer.h"
#include "OrvoCommon/tile/tests/contour_dispatcher_rig.h"
#include "devkit/fixture/fixture_dem.h"
#include "platform/tests/wait_until.h"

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

// Answers every request with the fixture hill from one of four threads.
class FourThreadHill : public GLTileProvider {
 public:
  FourThreadHill() {
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { Answer(); });
  }
  ~FourThreadHill() override { Stop(); }
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle& handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(handle);
    wake_.notify_one();
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      wake_.notify_all();
    }
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void Answer() {
    for (;;) {
      TileRequestHandle handle;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        handle = queue_.front();
        queue_.pop_front();
      }
      handle.OnLoaded(
          std::make_shared<TileLayerData>(std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(
              orvo_common::MakeSharedImage(kGridPixels, kGridPixels, bmd::MakeFixtureDemPixels(kGridPixels))))),
          kTileStatusLoaded);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TileRequestHandle> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// The render thread draws frames while the terrain's answers arrive from
// four threads; once the terrain has every grid the host turns the contour
// lines on from its own thread, and the layer made on a later frame holds
// every grid, though all were built before it joined.
TEST(ContourLineLayerMtTest, TheSwitchFromTheHostsThreadMeetsFramesAndAnswersFromFourThreads) {
  constexpr int kMaxFrames = 1000000;
  constexpr int kFramesAfterTheLayer = 1000;
  orvo_owner_test::FlatView view(6602.0 * 65536 * 2, 3413.0 * 65536 * 2, 64, 1.0);
  view.zoom = static_cast<float>(kLevel);
  orvo_owner_test::ContourDispatcherRig rig(view);
  GLOverlayDispatcher& dispatcher = rig.dispatcher;
  dispatcher.PrepareAuxOverlays(0);
  auto* terrain = dynamic_cast<TerrainTileOverlay*>(dispatcher.TerrainOverlay());
  ASSERT_NE(nullptr, terrain);
  auto provider = std::make_shared<FourThreadHill>();
  auto source = std::make_shared<TileSourceRecord>();
  source->values[0] = kTerrainSourceElevation;
  source->values[1] = 1;
  source->values[kTileSourceMinLevelValue] = 3;
  source->values[kTileSourceMaxLevelValue] = 14;
  GLOverlayOptions options(orvo_common::kTypeTerrain);
  options.SetTileProvider(provider);
  options.SetTileSources(std::make_shared<const TileSourceList>(TileSourceList{source}));
  terrain->ApplyOptions(&options);

  std::atomic<bool> settled{false};
  std::thread host([&] {
    engine_test::WaitUntil([&] { return settled.load(); });
    dispatcher.SetContourSwitch(true);
  });
  auto hasEveryGrid = [](const ContourLineLayerRenderer* layer) {
    for (const auto& tile : Tiles()) {
      if (layer->Inbox()->Find(tile->GetHash()) == nullptr) return false;
    }
    return true;
  };
  const ContourLineLayerRenderer* layer = nullptr;
  int framesWithTheLayer = 0;
  for (int frame = 0; frame < kMaxFrames && framesWithTheLayer < kFramesAfterTheLayer; ++frame) {
    dispatcher.PrepareAuxOverlays(0);
    terrain->ApplyVisibleTiles(Tiles());
    if (!settled.load()) {
      int32_t ready = 0;
      for (const auto& tile : terrain->ActiveTiles()) {
        auto* t = dynamic_cast<TerrainTile*>(tile.get());
        ready += t != nullptr && t->IsGridReady() ? 1 : 0;
      }
      if (ready == kTiles) settled.store(true);
    }
    layer = dynamic_cast<const ContourLineLayerRenderer*>(dispatcher.ContourLayer());
    if (layer != nullptr && hasEveryGrid(layer)) break;
    if (layer != nullptr) ++framesWithTheLayer;
    std::this_thread::yield();
  }
  settled.store(true);
  host.join();
  provider->Stop();
  ASSERT_TRUE(settled.load());
  ASSERT_NE(nullptr, layer);
  EXPECT_TRUE(hasEveryGrid(layer)) << "after " << framesWithTheLayer << " frames with the layer";
  terrain->Release();
}

}  // namespace
