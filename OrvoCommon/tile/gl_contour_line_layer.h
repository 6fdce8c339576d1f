// The contour-line layer: height lines over the terrain at zoom levels 12
// to 14. It is a tile overlay whose tiles carry no data of their own (its
// options' provider answers every request at once with nothing); each
// unbuilt visible tile looks up the elevation grid the terrain delivered
// for the same tile and, when there is one, has its lines built on the
// layer's worker thread "contourlinelayer": the grid sampled every 4
// pixels, marching squares per height level, one tile contour overlay a
// tile (OrvoCommon/tile/gl_contour_line_overlay.h). Built tiles keep their
// lines while they stay in the tile cache.
//
// Threads: Draw and the update pass on the thread that renders the layer;
// OnDemTile from the terrain's delivery (any thread); the builds on the
// worker, one at a time, outside its queue lock. The delivered grids sit
// behind one mutex shared with the build tasks; a tile's lines are
// published before its built mark (release/acquire).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "OrvoCommon/core/gl_terrain_heights.h"
#include "OrvoCommon/gl_tile_overlay_options.h"
#include "OrvoCommon/gl_tile_sources.h"
#include "OrvoCommon/tile/gl_contour_line_overlay.h"
#include "OrvoCommon/tile/gl_tile.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"

class GLContourLineOptions;
class OverlayWorker;

// The worker's thread name and the layer's name among the terrain's tile
// listeners.
inline constexpr char kContourLayerWorkerName[] = "contourlinelayer";
inline constexpr char kContourLayerListenerName[] = "contourline";
// The stable zooms the layer draws at (both ends included).
inline constexpr float kContourLayerMinZoom = 12.0f;
inline constexpr float kContourLayerMaxZoom = 14.0f;
// What the layer's builds set on their contour options: the height range
// in metres cut into 200 levels, the lines' colour (ARGB) and width.
inline constexpr float kContourLayerMinAltitude = 0.0f;
inline constexpr float kContourLayerMaxAltitude = 10000.0f;
inline constexpr float kContourLayerLevelCount = 200.0f;
inline constexpr int32_t kContourLayerColor = static_cast<int32_t>(0xff888888u);
inline constexpr double kContourLayerLineWidth = 1.0;
// The elevation samples: every 4 pixels from 0 up to (not including) 256.
inline constexpr int32_t kContourSampleStep = 4;
inline constexpr int32_t kContourSampleEnd = 256;
// The layer's tile options sit at overlay level 2.
inline constexpr int32_t kContourTileOptionsLevel = 2;
// The most delivered grids waiting for their tile: beyond it the oldest
// goes (grids of tiles the layer never shows would otherwise pile up). The
// terrain delivers the grids of its whole view in one pass (some 850 tiles
// of a tall frame at pitch 65), and a grid pushed out is never delivered
// again: as many as the tile loader keeps answers for.
inline constexpr size_t kContourDemCapacity = kTileResultCacheMaxCapacity;

// The provider of the layer's tiles: every request and cancellation is
// answered at once with an empty layer (status 1), a synchronous request
// with nothing; tiles of 256 x 256 pixels.
class ContourTileProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return static_cast<int32_t>(kContourTilePixels); }
  int32_t TileHeight() override { return static_cast<int32_t>(kContourTilePixels); }
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override;
  void CancelTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override;
};

// The layer's tile options (type code 26, level 2) with their provider.
class GLContourTileOptions : public GLTileOverlayOptions {
 public:
  GLContourTileOptions();
};

// A tile of the layer: its lines once built. The building mark keeps a
// tile from being handed to the worker again while its build is queued.
class ContourLineTile : public GLStandardTile {
 public:
  // Leaving the view keeps the lines.
  void Reset() override {}
  bool IsBuilt() const override { return built_.load(std::memory_order_acquire); }
  void SetBuilt(bool on) override { built_.store(on, std::memory_order_release); }
  // True for the one caller that marks an unmarked tile.
  bool MarkBuilding() { return !building_.exchange(true, std::memory_order_acq_rel); }
  // True the first time: the tile asks its provider once (render thread).
  bool MarkRequested() {
    const bool first = !requested_;
    requested_ = true;
    return first;
  }
  bool IsBuilding() const { return building_.load(std::memory_order_acquire); }
  // Stores the lines, then the built mark.
  void Publish(std::shared_ptr<GLContourLineOptions> options, std::shared_ptr<GLContourLineOverlay> overlay);
  // Null until built.
  const std::shared_ptr<GLContourLineOverlay>& Lines() const { return overlay_; }
  const std::shared_ptr<GLContourLineOptions>& Options() const { return options_; }

 private:
  std::shared_ptr<GLContourLineOptions> options_;
  std::shared_ptr<GLContourLineOverlay> overlay_;
  std::atomic<bool> built_{false};
  std::atomic<bool> building_{false};
  bool requested_ = false;
};

// The grids the terrain delivered, by the Morton id of their tile, each
// held shared so a build outlives the terrain's tile.
class ContourDemInbox {
 public:
  // Keeps the first grid of a key; the oldest goes past the capacity.
  void Put(int64_t key, std::shared_ptr<const DemGrid> grid);
  std::shared_ptr<const DemGrid> Find(int64_t key) const;
  void Erase(int64_t key);
  void Clear();
  size_t Size() const;

 private:
  struct Entry {
    uint64_t order = 0;
    std::shared_ptr<const DemGrid> grid;
  };
  mutable std::mutex mutex_;
  std::map<int64_t, Entry> grids_;
  uint64_t next_ = 0;
};

class ContourLineLayerRenderer : public GLTileOverlay {
 public:
  ContourLineLayerRenderer();
  ~ContourLineLayerRenderer() override;

  // Only at stable zooms 12 to 14: the tile base's draw.
  void Draw() override;
  // A grid the terrain built for tile `key` (any thread).
  void OnDemTile(const TerrainKey& key, const DemGrid& grid);
  // The provider answers every request at once with nothing, so a tile
  // asks it once; later passes load nothing and only look for the grid.
  std::shared_ptr<TileLayerData> LoadTileLayer(GLStandardTile* tile,
                                               const std::shared_ptr<TileRequestKey>& key) override;
  // An unbuilt tile with a delivered grid is handed to the worker once.
  void OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& layer,
                         const std::shared_ptr<TileRequestKey>& key) override;
  // The lines of every built active tile.
  void DrawTiles() override;
  void OnTileRemoved(GLStandardTile*) override {}
  std::shared_ptr<GLStandardTile> CreateTile() override;

  // Registers the layer with `terrain` under "contourline" and takes the
  // terrain's tile selection (its bands in band mode), so that the layer's
  // tiles are the ones the terrain delivers grids for; the terrain's later
  // deliveries after the layer went reach nothing.
  void ListenTo(TerrainTileOverlay* terrain);
  // The elevation samples of a grid's tile, metres: (x, y, altitude) for
  // every 4th pixel the grid answers, x outer, y inner.
  static void SampleGrid(const DemGrid& grid, std::vector<double>* samples);
  // The lines of one tile from its grid: the contour options the layer
  // sets (their samples dropped once the lines are built) and the built
  // overlay bound to `context`.
  static void BuildTile(const DemGrid& grid, const TileCoord& coord, GLOverlayMapContext* context,
                        std::shared_ptr<GLContourLineOptions>* options, std::shared_ptr<GLContourLineOverlay>* overlay);

  const std::shared_ptr<ContourDemInbox>& Inbox() const { return inbox_; }
  // Build tasks posted, and tiles whose lines the last draw drew.
  int32_t PostedBuilds() const { return posted_.load(std::memory_order_relaxed); }
  int32_t DrawnTiles() const { return drawnTiles_; }

 private:
  std::shared_ptr<ContourDemInbox> inbox_;
  std::atomic<int32_t> posted_{0};
  int32_t drawnTiles_ = 0;
  // Last: it goes first, after the task it runs.
  std::unique_ptr<OverlayWorker> worker_;
};

// The dispatcher's contour lines over the terrain: the layer's tile
// options and the layer, listening to `terrain` (a terrain tile overlay;
// without one the layer never gets a grid).
ContourLayerParts MakeContourLineLayer(GLOverlay* terrain);
