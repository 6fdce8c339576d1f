// The raster tile overlay of the SDK overlay engine (type code 8) and the
// overlays that take their tiles the same way: terrain (9), vector tiles
// (22) and 3D model tiles (24), and the terrain (9) with its renderer. The
// options of the kinds that have their own are the overlay engine's
// (OrvoCommon/gl_tile_overlay_options.h).
#pragma once

#include <stdint.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/core/gl_terrain_heights.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_tile_overlay_options.h"
#include "OrvoCommon/gl_tile_sources.h"
#include "OrvoCommon/render/gl_draw_command.h"
#include "OrvoCommon/tile/gl_tile.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "OrvoCommon/tile/gl_visible_tiles.h"
#include "OrvoCommon/tile/mvt_tile_reader.h"

// The shader program raster tiles are drawn with.
inline constexpr char kTileOverlayShaderName[] = "tileOverlayShader";
// The tile size until a provider gives one.
inline constexpr int32_t kTileOverlayDefaultTileSize = 256;
// The level hint until a kind sets one (the base ignores it).
inline constexpr int32_t kTileOverlayNoLevelHint = -1;
// The tile cache: capacity and elasticity. A view of more tiles raises the
// capacity to its tile count, so that every tile in view stays cached.
inline constexpr size_t kTileOverlayTileCacheCapacity = 128;
inline constexpr size_t kTileOverlayTileCacheElasticity = 128;
// The ancestor fallback's level steps.
inline constexpr int32_t kTileOverlayAncestorDeltas[] = {-1, -2};
// Vertices of a tile's quad.
inline constexpr int32_t kTileQuadVertices = 6;

// The base of the overlays whose content comes in map tiles. On every draw
// it works out which tiles the camera sees (one level over the ground
// quadrilateral, or bands of falling levels in band mode), keeps one tile
// object per visible tile (reusing tiles from a cache of recent ones),
// requests each tile layer through its tile loader, hands loaded layers to
// the kind and lets the kind draw its tiles. A kind supplies CreateTile,
// OnTileLayerLoaded, OnTileRemoved and DrawTiles.
//
// Threads: Draw, UpdateTiles and ApplyVisibleTiles on the thread that
// renders the overlay's layer; SetFlingState and ClearTileCache from the
// layer's thread. The removal phase holds the removal mutex; the load and
// visit phases, RemoveAllTiles and the kinds' DrawTiles the tile-list
// mutex. The tile cache and the loader have locks of their own.
class GLTileOverlay : public GLOverlay {
 public:
  GLTileOverlay();
  ~GLTileOverlay() override;

  const char* ShaderName() const { return kTileOverlayShaderName; }
  // While flinging, Draw does not update the tile set.
  void SetFlingState(bool flinging) { flinging_.store(flinging); }
  bool FlingState() const { return flinging_.load(); }
  // Drops the loader's results, then the cached tiles.
  void ClearTileCache();
  int32_t CacheClears() const { return cacheClears_; }

  // Keeps the options, takes their tile provider (also the loader's), asks
  // it for the tile size (each kept only above 0) and takes their tile
  // sources when they hold some. Nothing for null options.
  void ApplyOptions(GLOverlayOptions* options);
  const std::shared_ptr<GLTileProvider>& Provider() const { return provider_; }
  int32_t TileWidth() const { return tileWidth_; }
  int32_t TileHeight() const { return tileHeight_; }
  const std::shared_ptr<const TileSourceList>& Sources() const { return sources_; }
  int32_t AppliedCount() const { return applied_; }

  // Hidden, without map context, render context or shader manager, or
  // released: nothing. Else the tile set is updated (unless flinging or
  // without a provider) and the kind draws.
  void Draw() override;
  // Ends drawing for good and removes every active tile.
  void Release() override;
  virtual void SetRenderMode(int32_t mode) { renderMode_ = mode; }
  int32_t RenderMode() const { return renderMode_; }

  // The flat tile choice of one level.
  virtual void CollectVisibleTiles(int32_t level, int32_t tileWidth, int32_t tileHeight, int32_t levelHint,
                                   std::vector<std::shared_ptr<TileCoord>>* out);
  // The layer for `key`: at once (flag 4), from the result cache (flag 1),
  // else requested (an answer given inside the request is taken at once),
  // with the ancestor fallback from the cache.
  virtual std::shared_ptr<TileLayerData> LoadTileLayer(GLStandardTile* tile,
                                                       const std::shared_ptr<TileRequestKey>& key);
  virtual void DrawTiles() = 0;
  // A layer of `tile` was (re)loaded; `layer` may be empty.
  virtual void OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& layer,
                                 const std::shared_ptr<TileRequestKey>& key) = 0;
  virtual void OnTileRemoved(GLStandardTile* tile) = 0;
  virtual std::shared_ptr<GLStandardTile> CreateTile() = 0;
  // The source id and a clone of the coordinate; flags not set.
  virtual std::shared_ptr<TileRequestKey> MakeRequestKey(int32_t sourceId, const TileCoord& coord);
  virtual void SetTileSources(std::shared_ptr<const TileSourceList> sources) { sources_ = std::move(sources); }
  // A key of the tile's ancestor `levelDelta` levels up; the base has none.
  virtual bool MakeAncestorKey(std::shared_ptr<TileRequestKey>* /*out*/, int32_t /*sourceId*/,
                               const TileCoord& /*coord*/, int32_t /*levelDelta*/) {
    return false;
  }
  virtual int32_t MinDataLevel() { return 0; }
  virtual int32_t MaxDataLevel() { return 0; }

  // The update pass: the wanted tiles of the view; an empty list keeps the
  // tile set.
  void UpdateTiles();
  // Removes the active tiles that are not wanted, adds the wanted ones and
  // loads their layers; whether any tile is active.
  bool ApplyVisibleTiles(std::vector<std::shared_ptr<TileCoord>> wanted);
  // OnTileRemoved for every active tile, then an empty list; tiles stay in
  // the cache, their requests pending.
  void RemoveAllTiles();

  void SetBandMode(bool on) { bandMode_ = on; }
  bool BandMode() const { return bandMode_; }
  void SetCancelOnRemoval(bool on) { cancelOnRemoval_ = on; }
  int32_t BandLevelCount() const { return bandLevelCount_; }
  int32_t BandCount() const { return bandCount_; }
  const std::vector<TileBand>& Bands() const { return bands_; }
  // The bands with their kept tiles, as the provider hears them.
  const std::vector<std::shared_ptr<TileBandNode>>& BandNodes() const { return bandNodes_; }
  OverlayTileLoader& Loader() { return *loader_; }
  // A copy of the active tiles (tests and kinds).
  std::vector<std::shared_ptr<GLStandardTile>> ActiveTiles() const;
  size_t CachedTileCount() const { return tileCache_.Size(); }

 protected:
  // The cached tile of a tile hash (a band's number times 10^10 plus the
  // Morton id in band mode); empty when the cache has none.
  std::shared_ptr<GLStandardTile> CachedTile(int64_t hash) { return tileCache_.Get(hash); }
  // Every cached tile (the active ones among them), most recent first.
  std::vector<std::shared_ptr<GLStandardTile>> CachedTiles() const { return tileCache_.Values(); }
  // The kinds' DrawTiles hold this while they walk the tiles.
  mutable std::mutex tileListMutex_;
  std::vector<std::shared_ptr<GLStandardTile>> activeTiles_;

 private:
  void SelectBands(std::vector<std::shared_ptr<TileCoord>>* wanted);
  void LoadActiveTiles();

  std::shared_ptr<GLTileProvider> provider_;
  int32_t tileWidth_ = kTileOverlayDefaultTileSize;
  int32_t tileHeight_ = kTileOverlayDefaultTileSize;
  std::shared_ptr<const TileSourceList> sources_;
  int32_t levelHint_ = kTileOverlayNoLevelHint;
  std::mutex removalMutex_;
  std::atomic<bool> flinging_{false};
  bool bandMode_ = false;
  std::unique_ptr<OverlayTileLoader> loader_;
  bool cancelOnRemoval_ = true;
  LruCache<int64_t, GLStandardTile> tileCache_;
  int32_t renderMode_ = 0;
  int32_t bandLevelCount_ = 0;
  int32_t bandCount_ = 0;
  std::vector<TileBand> bands_;
  std::vector<std::shared_ptr<TileBandNode>> bandNodes_;
  std::atomic<bool> released_{false};
  int32_t cacheClears_ = 0;
  int32_t applied_ = 0;
};

// The raster tile overlay (type code 8): one textured square per tile,
// drawn with "tileOverlayShader" at the overlay's alpha.
class GLImageTileOverlay : public GLTileOverlay {
 public:
  void DrawTiles() override;
  void OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& layer,
                         const std::shared_ptr<TileRequestKey>& key) override;
  void OnTileRemoved(GLStandardTile* tile) override;
  std::shared_ptr<GLStandardTile> CreateTile() override;

  // The quad of tile (x, y, z) of w x h pixels around the map centre: six
  // vertices (x, y, 0), south-west first, in 64-bit tile arithmetic.
  static void TileQuad(const TileCoord& coord, int32_t tileWidth, int32_t tileHeight, double centreX, double centreY,
                       float out[18]);

 private:
  GLDrawCommand command_;
  float vertices_[18] = {};
};

// The tile of the image tile overlay: its image (from the loaded layer) and
// the texture made from it on the render thread.
class ImageTile : public GLStandardTile {
 public:
  void Reset() override;
  bool HasTexture() const { return texture != nullptr; }

  bool drawable = false;
  orvo_common::ImageRef image;
  std::shared_ptr<GLTexture> texture;
};

// The vector (MVT) tile overlay (type code 22): each loaded tile's bytes
// are checked, decoded into world units and styled with the owner engine's
// layer style named by the options' layer id; features of one look become
// one overlay of the tile (points and labels a multi-point overlay, lines a
// tile line overlay, polygon rings a tile polygon overlay, "_AS_CUBE" rings
// a polyhedron overlay), which the tile keeps and this overlay draws: every
// overlay once, then the polyhedra of every tile in their colour pass.
class GLMVTTileOverlay : public GLTileOverlay {
 public:
  // In the order they were built (the tile's layers, each layer's points,
  // lines, polygons, then prisms): the order they draw in.
  using TileOverlays = std::vector<std::pair<std::shared_ptr<GLOverlayOptions>, std::shared_ptr<GLOverlay>>>;

  void DrawTiles() override;
  void OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& layer,
                         const std::shared_ptr<TileRequestKey>& key) override;
  // The tile keeps its overlays and decoded layers in the tile cache.
  void OnTileRemoved(GLStandardTile*) override {}
  std::shared_ptr<GLStandardTile> CreateTile() override;

  // Empty bytes, two bytes (logged) and a JSON error answer (its "code"
  // and "message" logged) are no tile.
  static bool IsValidTileData(const uint8_t* bytes, size_t length);
  // The overlays of projected layers of tile (x, y, z), one per look.
  TileOverlays BuildTileOverlays(const VectorTileLayers& layers, int32_t x, int32_t y, int32_t z);
  float ScaleFactor() const { return scale_; }

 private:
  float scale_ = 1.0f;
};

// The tile of the vector tile overlay: its last loaded layer, the decoded
// layers in world units and the overlays built from them.
class MVTTile : public GLStandardTile {
 public:
  void Reset() override {}

  std::shared_ptr<TileLayerData> loaded;
  std::shared_ptr<VectorTileLayers> decoded;
  GLMVTTileOverlay::TileOverlays overlays;
};

// ---------------------------------------------------------------------------
// The terrain tile overlay (type code 9): imagery draped over a relief built
// from elevation (DEM) tiles. It is a tile overlay whose tiles keep an
// elevation grid built from their elevation layer (their own, or an
// ancestor's while their own loads), answer height queries from it and tell
// the registered tile listeners (the contour lines) about every grid built.
// The drawing is the terrain renderer's (above).
//
// Threads: the overlay's render thread prepares and draws tiles and writes
// the grids; GetAltitude finds the tile under the tile cache's lock and
// reads its grid without one. The renderer map and the mesh provider each
// have their own mutex.
//
// The terrain's drawing: the grid mesh of a tile (two triangles per 16-pixel
// cell), the vertex templates made from it (one per level, process-wide),
// the per-tile render items (the tile's elevation texture and surface
// placement) and the renderer that draws every prepared tile of a mesh
// name as one command of the draw worker with "TerrainOverlayShader".
//
// Each template has one GPU buffer, made on its first draw and released
// with the renderer.
//
// Threads: preparing and drawing run on the overlay's render thread. The
// template cache is shared by the process and takes its own mutex when a
// template is made or first looked up; each renderer keeps the templates it
// uses, so drawing takes no lock.

class GLOverlayMapContext;
class GLTexture;
class TerrainTile;

// The terrain's one mesh and its geometry kinds.
inline constexpr char kTerrainMeshName[] = "Terrain";
inline constexpr int32_t kTerrainMeshKindPolygon = 4;
inline constexpr int32_t kTerrainMeshKindPolygons = 5;
// Pixels a grid cell spans; floats a template vertex has.
inline constexpr int32_t kTerrainCellStep = 16;
inline constexpr int32_t kTerrainFloatsPerVertex = 3;
inline constexpr int32_t kTerrainVertexStride = kTerrainFloatsPerVertex * 4;
// The hill shade: pixels the slope is measured across, the light's zenith
// (45 degrees, sine and cosine) and azimuth (315 degrees).
inline constexpr float kTerrainShadePixels = 8.0f;
inline constexpr float kTerrainZenithSin = 0.70710677f;
inline constexpr float kTerrainZenithCos = 0.70710677f;
inline constexpr float kTerrainAzimuthRad = 5.497787f;
// The program's height encoding that means 0.01 m steps.
inline constexpr float kTerrainCentimetreEncoding = 1.0f;
// The equator's length in metres and a tile's pixels.
inline constexpr double kTerrainEquatorMetres = 40075016.0;
inline constexpr double kTerrainTilePixels = 256.0;
// The surface texture's placement when the image covers the tile alone.
inline constexpr double kTerrainPlainPlacementSize = 256.0;
// The overlay back end that draws without textures of its own.
inline constexpr int32_t kTerrainFallbackBackend = 1;

struct TerrainGridMesh {
  std::string name = kTerrainMeshName;
  int32_t kind = kTerrainMeshKindPolygons;
  std::vector<std::vector<std::array<double, 3>>> polygons;

  // The grid of a width x height tile: per 16-pixel cell (columns outer,
  // rows inner) six points (x0,y0) (x0,y1) (x1,y1) (x0,y0) (x1,y1) (x1,y0),
  // z = 1; edge cells reach past a size that is not a multiple of 16.
  static TerrainGridMesh Grid(double width, double height);
};

// Makes the grid mesh once and hands the same one to every tile.
class TerrainMeshProvider {
 public:
  std::shared_ptr<const TerrainGridMesh> MeshFor(double width, double height);

 private:
  std::shared_ptr<const TerrainGridMesh> mesh_;
};

using TerrainTemplate = std::shared_ptr<const std::vector<float>>;

// The process-wide vertex templates by level.
class DemVertexTemplateCache {
 public:
  // Inserts unless the level has one; the template the level holds after.
  static TerrainTemplate Insert(int32_t level, TerrainTemplate vertices);
  // The level's template; without one and with `fallback`, the lowest
  // level's; else empty.
  static TerrainTemplate Find(int32_t level, bool fallback);
  static bool Has(int32_t level);
};

// The surface texture of a tile and where the tile lies in it.
using TexturePlacement = TileTextureRegion;

struct TerrainRenderItem {
  bool built = false;
  int32_t floatsPerVertex = kTerrainFloatsPerVertex;
  std::shared_ptr<GLTexture> elevation;
  std::shared_ptr<TexturePlacement> placement;

  // Appends the polygon's points as floats x, y, z.
  static void AppendPolygon(const std::vector<std::array<double, 3>>& polygon, std::vector<float>* out);
};

// The uniforms of one tile's draw that are worked out rather than copied.
struct TerrainTileUniforms {
  float demTransform[3] = {0, 0, 1};
  float metresPerPixel = 0.0f;
};

class TerrainTileRenderer {
 public:
  TerrainTileRenderer(std::string meshName, GLOverlayMapContext* context);
  ~TerrainTileRenderer();
  TerrainTileRenderer(const TerrainTileRenderer&) = delete;
  TerrainTileRenderer& operator=(const TerrainTileRenderer&) = delete;

  // Draws every prepared tile of the list that has an item of this mesh.
  void DrawTiles(const std::vector<std::shared_ptr<class GLStandardTile>>& tiles);
  // The tile's item of the mesh from its textures (ascending source ids:
  // the first the elevation, the second the surface); the level's
  // template is made once from the mesh.
  void PrepareRenderItem(TerrainTile* tile, const TerrainGridMesh& mesh, int32_t level);
  // Keeps the image and, when not empty, a texture made from it.
  void SetDefaultTerrainImage(orvo_common::ImageRef image);
  void SetTextureSourceMode(int32_t mode) { textureSourceMode_ = mode; }
  int32_t TextureSourceMode() const { return textureSourceMode_; }
  void SetLevels(int32_t minLevel, int32_t maxLevel) {
    minLevel_ = minLevel;
    maxLevel_ = maxLevel;
  }
  void SetHeightScale(double scale) { heightScale_ = scale; }
  // The GPU buffer of the template drawn last; -1 before the first draw.
  int32_t VertexBuffer() const { return command_.vertexBuffer; }
  size_t VertexBufferCount() const { return buffers_.size(); }
  const GLDrawCommand& Command() const { return command_; }

  // (column & (2^u - 1), row & (2^u - 1), 1 / 2^u), u = max(T - D, 0).
  static void DemTransform(int32_t column, int32_t row, int32_t tileLevel, int32_t dataLevel, float out[3]);
  // Ground metres per DEM pixel at map zoom Z over data level D.
  static float MetresPerPixel(float zoom, int32_t dataLevel, int32_t minLevel, int32_t maxLevel);

 private:
  void DrawTile(const TerrainRenderItem& item, double offsetX, double offsetY, int32_t column, int32_t row,
                int32_t tileLevel, double width, double height, int32_t dataLevel);
  TerrainTemplate TemplateOf(int32_t level);

  std::string meshName_;
  GLOverlayMapContext* context_;
  int32_t maxLevel_ = 10;
  int32_t minLevel_ = 3;
  double heightScale_ = 1.0;
  // One GPU buffer per template: a buffer drawn with another template's
  // vertex count would be read past its end.
  std::map<const std::vector<float>*, int32_t> buffers_;
  orvo_common::ImageRef defaultImage_;
  std::shared_ptr<GLTexture> defaultTexture_;
  int32_t textureSourceMode_ = 0;
  std::map<int32_t, TerrainTemplate> templates_;
  GLDrawCommand command_;
};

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

class TerrainTileOverlay : public GLTileOverlay, public GLTerrainHeights {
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
  // tile group whose tile there has a grid (with no bands selected, the
  // tile of the stable zoom's level there); false without one. A level
  // other than 0 asks nothing of the groups and answers false.
  bool GetAltitude(float* out, int64_t x, int64_t y, int32_t level) override;
  // The surface's sampling mode, also of the renderers made so far.
  void SetTextureSourceMode(int32_t mode);
  int32_t TextureSourceMode() const { return textureSourceMode_; }
  // The wrapper's mode (every frame): a change takes the active and cached
  // tiles out, so that every tile is prepared again in the new mode;
  // the same mode changes nothing.
  void SetTerrainRenderMode(int32_t mode) override;
  // Also of the renderers made so far.
  void SetDefaultTerrainImage(orvo_common::ImageRef image);
  const orvo_common::ImageRef& DefaultTerrainImage() const { return defaultImage_; }
  void SetDefaultImage(orvo_common::ImageRef image) override { SetDefaultTerrainImage(std::move(image)); }
  void ApplyTileOptions(GLOverlayOptions* options) override { ApplyOptions(options); }
  // An existing name keeps its first callback. A new listener is told at
  // once about every cached tile whose grid is built (a listener joining a
  // settled view would otherwise never hear of its tiles). Any thread: the
  // listeners are called under the tile list's lock, the new one too.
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

// The SDK tiles' overlays for `typeCode` (image tiles, the terrain, vector
// tiles, a tile's contour lines), and for any other code the overlay engine's own
// (CreateOverlayOfTypeCode); null for a code that names no overlay kind.
std::unique_ptr<GLOverlay> CreateTileOverlayOfTypeCode(int32_t typeCode);
