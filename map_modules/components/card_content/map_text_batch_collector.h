// The per-owner front of the card glyph renderer: labels and card text
// elements open it at the start of a layout pass, add text during the pass
// and close it at the end, when the glyph renderer queues its text
// renderers. A second begin in the same frame with keepFrame set keeps the
// text collected earlier and ignores later adds. Logic thread only.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "glyph/render/card_text_render.h"

namespace glyph {
class RenderRS;
}  // namespace glyph

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class MapTextBatchCollector {
 public:
  // `render`: the glyph renderer to own (a new one when null).
  explicit MapTextBatchCollector(vitrel::Framework* owner, std::unique_ptr<zrc::CardGlyphTextRender> render = nullptr);
  ~MapTextBatchCollector();
  MapTextBatchCollector(const MapTextBatchCollector&) = delete;
  MapTextBatchCollector& operator=(const MapTextBatchCollector&) = delete;

  void setEngineId(int32_t engineId) { m_engineId = engineId; }
  int32_t engineId() const { return m_engineId; }
  // The raster renderer of the glyph atlas (not owned).
  void setRasterRenderer(glyph::RenderRS* renderer) { m_raster = renderer; }
  // The glyph engine of the id exists and has its engine context.
  bool isEngineReady() const;

  void beginCollector(vitrel::LayoutParameter* layout, bool keepFrame);
  // A laid-out span; ignored while frozen.
  void addText(const glyph::TextLayoutSpan& span, const std::vector<float>& lineOffsets,
               const zrc::CardTextStyle* style, const vitrel::Matrix4x4f& transform, const int32_t fillOffsets[4],
               const int32_t borderOffsets[4], float alpha, float minOutset);
  // Positioned glyphs drawn at once into `layout`, also while frozen.
  void drawText(vitrel::LayoutParameter* layout, const std::vector<glyph::TextLayoutGlyph>& glyphs,
                const std::vector<float>& corners, const zrc::CardTextStyle* style, float alpha);
  // A laid-out span drawn at once into `layout` (also while frozen) with
  // `stencil` and `token`: text inside a clip mask, which must draw before
  // the mask is erased.
  void drawMaskedText(vitrel::LayoutParameter* layout, const glyph::TextLayoutSpan& span,
                      const zrc::CardTextStyle* style, const vitrel::Matrix4x4f& transform,
                      const int32_t fillOffsets[4], const int32_t borderOffsets[4], float alpha,
                      const vitrel::DepthStencilDesc& stencil, const vitrel::CommandToken& token);
  // Positioned glyphs of a card text element; ignored while frozen.
  void addLayout(const std::vector<glyph::TextLayoutGlyph>& glyphs, const std::vector<float>& corners,
                 const zrc::CardTextStyle* style, const vitrel::Matrix4x4f& transform, float alpha);
  // Queues the collected text renderers into `layout`; logs
  // "glyphRender: %p" when the collector was never begun.
  void endCollector(vitrel::LayoutParameter* layout);

  bool isFrozen() const { return m_frozen; }
  vitrel::Framework* owner() const { return m_owner; }
  zrc::CardGlyphTextRender* glyphRender() const { return m_glyphRender.get(); }

 private:
  vitrel::Framework* m_owner;
  int32_t m_engineId = 1;
  vitrel::LayoutParameter* m_layoutParam = nullptr;
  int32_t m_lastFrame = -1;
  bool m_frozen = false;
  glyph::RenderRS* m_raster = nullptr;
  std::unique_ptr<zrc::CardGlyphTextRender> m_glyphRender;
};

}  // namespace veld
