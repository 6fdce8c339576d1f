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
#include "glyph/render/text_renderers.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/math/math.h"
#include "render/scene/renderer.h"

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
  // Render-system version code of the systems that take positions already
  // transformed on the processor, relative to the camera.
  static constexpr int32_t kProcessorTransformSystem = 8;

  explicit MapTextRender(int32_t engineId) : engineId_(engineId) {}
  ~MapTextRender();
  MapTextRender(const MapTextRender&) = delete;
  MapTextRender& operator=(const MapTextRender&) = delete;

  // Renderers go into `queue` (not owned) instead of the view's pool when
  // set.
  void setRenderQueue(vitrel::RefQueue<vitrel::Renderer>* queue) { queue_ = queue; }
  // The matrix source attached to every renderer made (one reference).
  void setDynamicParam(vitrel::DynamicParam* param) { dynamicParam_ = param; }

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

  // Quads of `rasters` into `batch` (a temporary one when null), then
  // renderRasters at the frame depth base with the second flag false.
  // Nothing for an empty list.
  void drawRasters(vitrel::LayoutParameter* layout, const std::vector<glyph::TextLayoutRaster>& rasters,
                   const vitrel::Matrix4x4f& matrix, TextRenderBatch* batch, bool skipColorGlyphs, bool stateFlag,
                   float minOutset, float alpha);
  // One signed-distance renderer for `batch`, drawing the first raster's
  // page (the batch's texture for an empty list) with `matrix`, added to
  // `layout` at `depth`. False when nothing is drawn (no texture, no
  // triangles, no render system).
  bool renderRasters(vitrel::LayoutParameter* layout, const std::vector<glyph::TextLayoutRaster>& rasters,
                     const vitrel::Matrix4x4f& matrix, TextRenderBatch& batch, float depth, bool stateFlag,
                     bool secondFlag);

  int32_t engineId() const { return engineId_; }
  TextRendererPool* pool() const { return pool_.Get(); }

 private:
  int32_t engineId_;
  vitrel::RefQueue<vitrel::Renderer>* queue_ = nullptr;
  vitrel::SmartPtr<vitrel::DynamicParam> dynamicParam_;
  vitrel::SmartPtr<TextRendererPool> pool_;
};

}  // namespace zrc
