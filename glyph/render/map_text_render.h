// Laid-out glyph rasters to signed-distance text quads. The raster renderer
// gives each glyph a layout rectangle and a rectangle of its atlas page;
// here each becomes a kind-2 quad of a text render batch, grown by the
// distance-field outset and carrying the text style's fill and border
// colours and distance-field parameters.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "glyph/atlas/render_rs.h"
#include "glyph/render/text_render_batch.h"

namespace zrc {

// The text style a raster's user data points to.
struct TextRasterStyle {
  float s0 = 0.0f;           // font size of the distance field
  float s1 = 0.0f;           // distance-field spread
  uint32_t fillColor = 0;    // 0xAARRGGBB
  uint32_t borderColor = 0;  // 0xAARRGGBB
  float strokeWidth = 0.0f;
  float s6 = 0.0f;  // distance-field edge
};

class MapTextRender {
 public:
  explicit MapTextRender(int32_t engineId) : engineId_(engineId) {}

  // Whether the glyph engine registered under `engineId` shapes with
  // HarfBuzz (its glyphs are then distance fields); false without one.
  static bool hasSdfText(int32_t engineId);

  // Bytes r, g, b, a of `argb`: each channel of ColorARGBToVector4f times
  // 255, truncated and clamped to 0..255; the alpha is `alpha` unless it is
  // 1 (within 0.00001). All 0 unless `enabled`, |alpha| > 0.00001 and the
  // colour's own alpha > 0.00001.
  static void PackColor(uint32_t argb, float alpha, bool enabled, uint8_t out[4]);

  // The quad step of drawing rasters: switches `batch` to kind 2 and
  // appends one quad per raster, skipping emoji when `skipColorGlyphs`,
  // rasters whose first unit is white space and rasters without a text
  // style. The outset is max(1, 5 s1 / s0) for distance-field engines, else
  // max(stroke width, minOutset). Stops before a quad that would pass the
  // batch's index budget. Returns the quads appended.
  size_t fillRasterQuads(const std::vector<glyph::TextLayoutRaster>& rasters, TextRenderBatch& batch,
                         bool skipColorGlyphs, float minOutset, float alpha) const;

  int32_t engineId() const { return engineId_; }

 private:
  int32_t engineId_;
};

}  // namespace zrc
