// The raster tile overlay of the SDK overlay engine (type code 8).
#pragma once

#include <stdint.h>

#include "OrvoCommon/gl_overlay.h"

// The shader program raster tiles are drawn with.
inline constexpr char kTileOverlayShaderName[] = "tileOverlayShader";

// Placeholder: keeps its shader name and fling state and counts cache
// clears; it loads and draws no tiles (the tile loader is not in this
// build). The tile requests it makes are filed under the overlay itself,
// so that its layer can withdraw them when it removes the overlay.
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

 private:
  bool flinging_ = false;
  int32_t cacheClears_ = 0;
};
