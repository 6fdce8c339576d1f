#include "OrvoCommon/gl_tile_overlay.h"

#include "OrvoCommon/gl_overlay_constants.h"

GLTileOverlayOptions::GLTileOverlayOptions()
    : GLOverlayOptions(orvo_common::kTypeTile, orvo_common::kTileOverlayLevel) {}

GLMVTTileOptions::GLMVTTileOptions() : GLTileOverlayOptions(orvo_common::kTypeVectorTile) {}

GL3DModelTileOptions::GL3DModelTileOptions() : GLTileOverlayOptions(orvo_common::kTypeModelTile) {}

void GLTileOverlay::ApplyOptions(GLOverlayOptions* options) {
  if (options == nullptr) return;
  ++applied_;
  SetOptions(options);
  provider_ = options->TileProvider();
  if (provider_) {
    const int32_t width = provider_->TileWidth();
    const int32_t height = provider_->TileHeight();
    if (width > 0) tileWidth_ = width;
    if (height > 0) tileHeight_ = height;
  }
  if (options->TileSources()) sources_ = options->TileSources();
  RequestRedraw();
}
