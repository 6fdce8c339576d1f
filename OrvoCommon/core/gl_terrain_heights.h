// What the overlay frame asks of a terrain: the height at a world point,
// and the contour lines drawn from its tiles. The terrain overlay and the
// contour-line layer live in the SDK tiles' module over this one; the
// dispatcher reaches them through these.
#pragma once

#include <stdint.h>

#include <memory>

#include "OrvoCommon/gl_image.h"

class GLOverlay;
class GLOverlayOptions;

class GLTerrainHeights {
 public:
  virtual ~GLTerrainHeights() = default;
  // The height at world point (x, y) of the tiles of `level`; false where
  // there is no grid.
  virtual bool GetAltitude(float* out, int64_t x, int64_t y, int32_t level) = 0;
  // The wrapper's terrain render mode: 0 draws the surface layers' own
  // textures, 1 or 2 the texture regions they answer. A terrain without
  // surface layers ignores it.
  virtual void SetTerrainRenderMode(int32_t /*mode*/) {}
  // The image drawn where a tile has no elevation texture (the host's
  // default terrain image); a terrain that needs none ignores it.
  virtual void SetDefaultImage(orvo_common::ImageRef /*image*/) {}
};

// The contour-line layer and its tile options, made over a terrain overlay.
struct ContourLayerParts {
  std::unique_ptr<GLOverlayOptions> options;
  std::unique_ptr<GLOverlay> layer;
};
using ContourLayerMaker = ContourLayerParts (*)(GLOverlay* terrain);
