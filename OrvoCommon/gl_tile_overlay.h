// The raster tile overlay of the SDK overlay engine (type code 8) and the
// overlays that take their tiles the same way: terrain (9), vector tiles
// (22) and 3D model tiles (24), with the options of the kinds that have
// their own.
#pragma once

#include <stdint.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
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
// The tile cache: capacity and elasticity.
inline constexpr size_t kTileOverlayTileCacheCapacity = 128;
inline constexpr size_t kTileOverlayTileCacheElasticity = 128;
// The ancestor fallback's level steps.
inline constexpr int32_t kTileOverlayAncestorDeltas[] = {-1, -2};
// Vertices of a tile's quad.
inline constexpr int32_t kTileQuadVertices = 6;

// Tile options answer in view everywhere: tiles cover the whole world.
class GLTileOverlayOptions : public GLOverlayOptions {
 public:
  GLTileOverlayOptions();
  explicit GLTileOverlayOptions(int32_t typeCode) : GLOverlayOptions(typeCode, orvo_common::kTileOverlayLevel) {}
  bool IntersectsView(const Rect&) const override { return true; }
};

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
  // else requested, with the ancestor fallback from the cache.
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
  void SetCancelOnRemoval(bool on) { cancelOnRemoval_ = on; }
  int32_t BandLevelCount() const { return bandLevelCount_; }
  int32_t BandCount() const { return bandCount_; }
  const std::vector<TileBand>& Bands() const { return bands_; }
  OverlayTileLoader& Loader() { return *loader_; }
  // A copy of the active tiles (tests and kinds).
  std::vector<std::shared_ptr<GLStandardTile>> ActiveTiles() const;
  size_t CachedTileCount() const { return tileCache_.Size(); }

 protected:
  // The cached tile of a tile hash (a band's number times 10^10 plus the
  // Morton id in band mode); empty when the cache has none.
  std::shared_ptr<GLStandardTile> CachedTile(int64_t hash) { return tileCache_.Get(hash); }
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

// The vector (MVT) tile options: the style layer to draw.
class GLMVTTileOptions : public GLTileOverlayOptions {
 public:
  GLMVTTileOptions();
  void SetLayerId(const std::string& layerId) { layerId_ = layerId; }
  const std::string& LayerId() const { return layerId_; }

 private:
  std::string layerId_;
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
  using TileOverlays = std::map<std::shared_ptr<GLOverlayOptions>, std::shared_ptr<GLOverlay>>;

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

// The custom looks of 3D model tiles by feature type: colour (red, green,
// blue, alpha) and material (metallic, roughness).
struct ModelTileCustomStyles {
  std::map<std::string, std::array<float, 4>> colors;
  std::map<std::string, std::array<float, 2>> materials;
};

// The zoom range the items of 3D model tiles draw in until set.
inline constexpr float kModelTileDefaultMaxZoom = 20.0f;
inline constexpr float kModelTileDefaultMinZoom = 17.0f;

// The options of the 3D model tile overlay (type code 24), which the SDK
// models' module makes (OrvoCommon/model/model_tile_overlay.h).
class GL3DModelTileOptions : public GLTileOverlayOptions {
 public:
  GL3DModelTileOptions();
  // Replaces both maps.
  void SetCustomStyles(const ModelTileCustomStyles& styles) { styles_ = styles; }
  const ModelTileCustomStyles& CustomStyles() const { return styles_; }
  // The zoom range the overlay's items draw in, both bounds included.
  void SetZoomRange(float maxZoom, float minZoom) {
    maxZoom_ = maxZoom;
    minZoom_ = minZoom;
  }
  float MaxZoom() const { return maxZoom_; }
  float MinZoom() const { return minZoom_; }

 private:
  ModelTileCustomStyles styles_;
  float maxZoom_ = kModelTileDefaultMaxZoom;
  float minZoom_ = kModelTileDefaultMinZoom;
};
