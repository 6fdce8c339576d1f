// The raster tile overlay of the SDK overlay engine (type code 8) and the
// overlays that take their tiles the same way: terrain (9), vector tiles
// (22) and 3D model tiles (24), with the options of the kinds that have
// their own.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <string>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_tile_sources.h"

// The shader program raster tiles are drawn with.
inline constexpr char kTileOverlayShaderName[] = "tileOverlayShader";
// The tile size until a provider gives one.
inline constexpr int32_t kTileOverlayDefaultTileSize = 256;

// Tile options answer in view everywhere: tiles cover the whole world.
class GLTileOverlayOptions : public GLOverlayOptions {
 public:
  GLTileOverlayOptions();
  explicit GLTileOverlayOptions(int32_t typeCode) : GLOverlayOptions(typeCode, orvo_common::kTileOverlayLevel) {}
  bool IntersectsView(const Rect&) const override { return true; }
};

// Placeholder: keeps its shader name, fling state, options, provider, tile
// size and tile sources and counts cache clears; it loads and draws no tiles
// (the tile loader is not in this build). The tile requests it makes are
// filed under the overlay itself, so that its layer can withdraw them when
// it removes the overlay.
class GLTileOverlay : public GLOverlay {
 public:
  GLTileOverlay() = default;

  const char* ShaderName() const { return kTileOverlayShaderName; }
  // While flinging, tiles are not fetched.
  void SetFlingState(bool flinging) { flinging_ = flinging; }
  bool FlingState() const { return flinging_; }
  // Drops the cached tiles.
  void ClearTileCache() { ++cacheClears_; }
  int32_t CacheClears() const { return cacheClears_; }

  // Keeps the options, takes their tile provider, asks it for the tile size
  // (each kept only above 0) and takes their tile sources when they hold
  // some. Nothing for null options.
  void ApplyOptions(GLOverlayOptions* options);
  const std::shared_ptr<GLTileProvider>& Provider() const { return provider_; }
  int32_t TileWidth() const { return tileWidth_; }
  int32_t TileHeight() const { return tileHeight_; }
  const std::shared_ptr<const TileSourceList>& Sources() const { return sources_; }
  int32_t AppliedCount() const { return applied_; }

 private:
  bool flinging_ = false;
  int32_t cacheClears_ = 0;
  std::shared_ptr<GLTileProvider> provider_;
  int32_t tileWidth_ = kTileOverlayDefaultTileSize;
  int32_t tileHeight_ = kTileOverlayDefaultTileSize;
  std::shared_ptr<const TileSourceList> sources_;
  int32_t applied_ = 0;
};

// Placeholder: the terrain overlay keeps what the tile overlay keeps; no
// terrain mesh is built in this build.
class GLTerrainOverlay : public GLTileOverlay {};

// The vector (MVT) tile options: the style layer to draw.
class GLMVTTileOptions : public GLTileOverlayOptions {
 public:
  GLMVTTileOptions();
  void SetLayerId(const std::string& layerId) { layerId_ = layerId; }
  const std::string& LayerId() const { return layerId_; }

 private:
  std::string layerId_;
};

// Placeholder: keeps what the tile overlay keeps; no vector tile is decoded
// or drawn in this build.
class GLMVTTileOverlay : public GLTileOverlay {};

// The custom looks of 3D model tiles by feature type: colour (red, green,
// blue, alpha) and material (metallic, roughness).
struct ModelTileCustomStyles {
  std::map<std::string, std::array<float, 4>> colors;
  std::map<std::string, std::array<float, 2>> materials;
};

class GL3DModelTileOptions : public GLTileOverlayOptions {
 public:
  GL3DModelTileOptions();
  // Replaces both maps.
  void SetCustomStyles(const ModelTileCustomStyles& styles) { styles_ = styles; }
  const ModelTileCustomStyles& CustomStyles() const { return styles_; }

 private:
  ModelTileCustomStyles styles_;
};

// Placeholder: keeps what the tile overlay keeps; no model tile is loaded
// or drawn in this build.
class GL3DModelTileOverlay : public GLTileOverlay {};
