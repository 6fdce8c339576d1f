// The options of the overlays whose content comes in map tiles: the image
// tiles (type code 8), the vector tiles (22) and the 3D model tiles (24).
// The overlays themselves are the SDK tiles' and models' modules'.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <string>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_options.h"

// Tile options answer in view everywhere: tiles cover the whole world.
class GLTileOverlayOptions : public GLOverlayOptions {
 public:
  GLTileOverlayOptions() : GLTileOverlayOptions(orvo_common::kTypeTile) {}
  explicit GLTileOverlayOptions(int32_t typeCode) : GLOverlayOptions(typeCode, orvo_common::kTileOverlayLevel) {}
  bool IntersectsView(const Rect&) const override { return true; }
};

// The vector (MVT) tile options: the style layer to draw.
class GLMVTTileOptions : public GLTileOverlayOptions {
 public:
  GLMVTTileOptions() : GLTileOverlayOptions(orvo_common::kTypeVectorTile) {}
  void SetLayerId(const std::string& layerId) { layerId_ = layerId; }
  const std::string& LayerId() const { return layerId_; }

 private:
  std::string layerId_;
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
  GL3DModelTileOptions() : GLTileOverlayOptions(orvo_common::kTypeModelTile) {}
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
