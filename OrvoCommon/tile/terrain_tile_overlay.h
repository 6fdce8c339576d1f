// The terrain tile overlay (type code 9): imagery draped over a relief built
// from elevation (DEM) tiles. It is a tile overlay whose tiles keep an
// elevation grid built from their elevation layer (their own, or an
// ancestor's while their own loads), answer height queries from it and tell
// the registered tile listeners (the contour lines) about every grid built.
// The drawing is the terrain renderer's (terrain_tile_renderer.h).
//
// Threads: the overlay's render thread prepares and draws tiles and writes
// the grids; GetAltitude finds the tile under the tile cache's lock and
// reads its grid without one. The renderer map and the mesh provider each
// have their own mutex.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_tile_overlay.h"
#include "OrvoCommon/tile/terrain_tile_renderer.h"

// Source types of a terrain's tile sources.
inline constexpr int32_t kTerrainSourceSurface = 1;
inline constexpr int32_t kTerrainSourceElevation = 3;
// Indexes of a tile-source record's elevation levels.
inline constexpr int32_t kTileSourceMinLevelValue = 3;
inline constexpr int32_t kTileSourceMaxLevelValue = 4;
// The elevation levels until an elevation source sets them.
inline constexpr int32_t kTerrainDefaultMinLevel = 3;
inline constexpr int32_t kTerrainDefaultMaxLevel = 10;
// Metres per world unit at latitude 0, and the relief's exaggeration.
inline constexpr double kTerrainMetresPerUnit = 0.14929106831550598;
inline constexpr double kTerrainHeightExaggeration = 1.5;
// Interpolated heights above this count as 0 (no data).
inline constexpr double kTerrainHeightCeiling = 20000.0;
// Elevation pixels: (R * 65536 + G * 256 + B) * step - offset metres.
inline constexpr double kTerrainHeightStep = 0.01;
inline constexpr double kTerrainHeightOffset = 10000.0;
// Request flag bits the terrain reads.
inline constexpr int32_t kTerrainRequestCached = 1;
inline constexpr int32_t kTerrainRequestLoad = 2;
inline constexpr int32_t kTerrainRequestSync = 4;
// The mesh-provider kind the terrain grid is made with.
inline constexpr int32_t kTerrainMeshProviderGrid = 1;
// The multi-level selection numbers its groups from 1 (0 is no group).
inline constexpr int32_t kTerrainFirstGroup = 1;

// A tile key: column, row, level.
struct TerrainKey {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
};

// A tile's elevation grid: the elevation image (RGBA, row-major, `width`
// pixels a row) and the key of the tile that supplied it.
struct DemGrid {
  double width = 0.0;
  double height = 0.0;
  orvo_common::ImageRef image;
  double scale = 0.0;
  TerrainKey tileKey;
  TerrainKey dataKey;
};

class TerrainTile : public GLStandardTile {
 public:
  // Leaving the view keeps the grid and the render items (the tile stays
  // in the cache).
  void Reset() override { GLStandardTile::Reset(); }
  // A tile showing an ancestor's data keeps asking for its own.
  bool IsReady() const override { return complete_ && GLTile::IsReady(); }
  bool IsComplete() const { return complete_; }
  void SetComplete(bool on) { complete_ = on; }
  bool IsGridReady() const { return gridReady_; }
  void SetGridReady(bool on) { gridReady_ = on; }

  bool prepared = false;
  std::vector<std::shared_ptr<const TerrainGridMesh>> meshes;
  std::map<std::string, TerrainRenderItem> items;
  // The textures made from the tile's layers, by source id.
  std::map<int32_t, std::shared_ptr<GLTexture>> textures;
  TerrainKey dataKey;
  DemGrid grid;

 private:
  bool complete_ = false;
  bool gridReady_ = false;
};

class TerrainTileOverlay : public GLTileOverlay {
 public:
  using TileListener = std::function<void(const TerrainKey& key, TerrainTile* tile)>;

  // Switches the base to the multi-level selection of pitched views.
  TerrainTileOverlay();
  ~TerrainTileOverlay() override;

  // Hooks of the tile overlay base.
  void SetMeshProviderKind(int32_t kind);
  std::shared_ptr<TileLayerData> LoadTileLayer(GLStandardTile* tile,
                                               const std::shared_ptr<TileRequestKey>& key) override;
  void DrawTiles() override;
  void OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& layer,
                         const std::shared_ptr<TileRequestKey>& key) override;
  void OnTileRemoved(GLStandardTile*) override {}
  std::shared_ptr<GLStandardTile> CreateTile() override;
  std::shared_ptr<TileRequestKey> MakeRequestKey(int32_t sourceId, const TileCoord& coord) override;
  void SetTileSources(std::shared_ptr<const TileSourceList> sources) override;
  bool MakeAncestorKey(std::shared_ptr<TileRequestKey>* out, int32_t sourceId, const TileCoord& coord,
                       int32_t levelDelta) override;
  int32_t MinDataLevel() override { return minLevel_; }
  int32_t MaxDataLevel() override { return maxLevel_; }

  // The height (world units) at world point (x, y) from the first visible
  // tile group whose tile there has a grid; false without one. A level
  // other than 0 asks nothing of the groups and answers false.
  bool GetAltitude(float* out, int64_t x, int64_t y, int32_t level);
  void SetTextureSourceMode(int32_t mode) { textureSourceMode_ = mode; }
  int32_t TextureSourceMode() const { return textureSourceMode_; }
  void SetDefaultTerrainImage(orvo_common::ImageRef image) { defaultImage_ = std::move(image); }
  // An existing name keeps its first callback.
  void AddTileListener(const std::string& name, TileListener listener);
  // The grid's bilinear height at pixel (px, py) times its scale; false
  // outside the grid (out untouched); 0 for a grid without image.
  static bool SampleHeight(const DemGrid& grid, double px, double py, float* out);
  // One elevation pixel's height in metres.
  static double DecodeHeight(const uint8_t* rgba);

  double HeightScale() const { return heightScale_; }
  // The renderer of a mesh name; made when `create` and missing.
  std::shared_ptr<TerrainTileRenderer> Renderer(const std::string& meshName, bool create);

 private:
  const TileSourceRecord* SourceWithId(int32_t id) const;

  std::mutex rendererMutex_;
  std::map<std::string, std::shared_ptr<TerrainTileRenderer>> renderers_;
  std::mutex meshMutex_;
  std::shared_ptr<TerrainMeshProvider> meshProvider_;
  int32_t meshProviderKind_ = 0;
  int32_t textureSourceMode_ = 0;
  double heightScale_ = kTerrainHeightExaggeration / kTerrainMetresPerUnit;
  orvo_common::ImageRef defaultImage_;
  std::map<std::string, TileListener> listeners_;
  int32_t minLevel_ = kTerrainDefaultMinLevel;
  int32_t maxLevel_ = kTerrainDefaultMaxLevel;
};
