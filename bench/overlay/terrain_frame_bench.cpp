// A terrain frame of 50 level-12 tiles (10 columns, 5 rows) on the headless
// GL ES 3 context: every tile lifted by the fixture's hill DEM and shaded
// (texture mode 2) over a one-colour surface region, drawn top-down into a
// 512 x 512 frame. The tiles' grids and meshes are built before the timed
// loop; each frame clears, draws the tiles and ends with glFinish (the last
// one must have coloured the frame's centre). After the table one line
// gives the wall time per frame (the rasteriser works on threads of its
// own).
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_dem.h"

namespace {

constexpr int kRepetitions = 5;
constexpr int kScreen = 512;
constexpr int32_t kLevel = 12;
constexpr int32_t kFirstColumn = 3296;
constexpr int32_t kFirstRow = 1704;
constexpr int32_t kColumns = 10;
constexpr int32_t kRows = 5;
constexpr int32_t kTiles = kColumns * kRows;
constexpr int32_t kElevationId = 1;
constexpr int32_t kSurfaceId = 2;
constexpr int32_t kShadedMode = 2;
constexpr int32_t kDemPixels = 256;
// A level-12 tile spans 2^16 world units; the frame is ten tiles across.
constexpr double kSpan = 65536.0;
constexpr float kScale = static_cast<float>(2.0 / (kColumns * kSpan));
constexpr float kProjection[16] = {kScale, 0, 0, 0, 0, -kScale, 0, 0, 0, 0, -1.0f / 100000, 0, 0, 0, 0, 1};

// The hill for every elevation tile, one surface region for every surface
// tile, at once.
class HillProvider : public GLTileProvider {
 public:
  explicit HillProvider(GLTextureManager* textures) {
    hill_ = orvo_common::MakeSharedImage(kDemPixels, kDemPixels, bmd::MakeFixtureDemPixels(kDemPixels));
    surface_ = orvo_common::MakeSharedImage(1, 1, {140, 180, 110, 255});
    region_ = std::make_shared<TileTextureRegion>(textures->GetImageTexture(surface_));
    region_->width = region_->height = 1;
  }
  int32_t TileWidth() override { return kDemPixels; }
  int32_t TileHeight() override { return kDemPixels; }
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    if (key->sourceId == kElevationId) {
      handle.OnLoaded(
          std::make_shared<TileLayerData>(std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(hill_))),
          kTileStatusLoaded);
      return;
    }
    handle.OnLoaded(std::make_shared<TileLayerData>(region_), kTileStatusLoaded);
  }

 private:
  orvo_common::ImageRef hill_;
  orvo_common::ImageRef surface_;
  std::shared_ptr<TileTextureRegion> region_;
};

std::shared_ptr<TileSourceRecord> Source(int32_t type, int32_t id, int32_t minLevel, int32_t maxLevel) {
  auto source = std::make_shared<TileSourceRecord>();
  source->values[0] = type;
  source->values[1] = id;
  source->values[kTileSourceMinLevelValue] = minLevel;
  source->values[kTileSourceMaxLevelValue] = maxLevel;
  return source;
}

void BM_TerrainFrame(benchmark::State& state) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions eglOptions;
  eglOptions.width = eglOptions.height = kScreen;
  if (!egl.Init(eglOptions) || egl.es_major_version() < 3) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  GLRenderContext render;
  orvo_owner_test::FlatView view((kFirstColumn + kColumns * 0.5) * kSpan, (kFirstRow + kRows * 0.5) * kSpan, kScreen,
                                 kColumns * kSpan / kScreen);
  view.zoom = static_cast<float>(kLevel);
  view.view = orvo_owner_test::kIdentityMatrix;
  view.projection = view.viewProjection = kProjection;
  orvo_owner_test::FlatViewOwner owner(view);
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.SetRenderContext(&render);
  context.UpdateMapState();
  GLOverlayOptions options(orvo_common::kTypeTerrain);
  options.SetTileProvider(std::make_shared<HillProvider>(render.GetTextureManager().get()));
  options.SetTileSources(std::make_shared<const TileSourceList>(TileSourceList{
      Source(kTerrainSourceElevation, kElevationId, 3, 14), Source(kTerrainSourceSurface, kSurfaceId, 3, 14)}));
  TerrainTileOverlay terrain;
  terrain.SetTextureSourceMode(kShadedMode);
  terrain.SetMapContext(&context);
  terrain.ApplyOptions(&options);
  std::vector<std::shared_ptr<TileCoord>> tiles;
  for (int32_t c = 0; c < kColumns; ++c) {
    for (int32_t r = 0; r < kRows; ++r)
      tiles.push_back(std::make_shared<TileCoord>(kFirstColumn + c, kFirstRow + r, kLevel));
  }
  // The first pass asks, the second takes the answers in.
  for (int pass = 0; pass < 2; ++pass) terrain.ApplyVisibleTiles(tiles);
  glEnable(GL_DEPTH_TEST);
  auto drawFrame = [&terrain] {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    terrain.DrawTiles();
    glFinish();
  };
  // The first frame uploads the tiles' meshes and textures and links the
  // programs; the timed frames are the steady ones after it.
  drawFrame();
  for (auto _ : state) drawFrame();
  glDisable(GL_DEPTH_TEST);
  // The last frame's centre lies on a drawn tile, where the clear left black.
  uint8_t pixel[4] = {0, 0, 0, 0};
  glReadPixels(kScreen / 2, kScreen / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) state.SkipWithError("the terrain drew nothing at the centre");
  state.counters["tiles"] = static_cast<double>(terrain.ActiveTiles().size());
  terrain.Release();
}

BENCHMARK(BM_TerrainFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class TerrainFrameReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* figures = Find("BM_TerrainFrame");
    if (figures == nullptr) return;
    char line[160];
    snprintf(line, sizeof line, "terrain frame, %d tiles: %.2f ms\n", kTiles, figures->real_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  TerrainFrameReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
