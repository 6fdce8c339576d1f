/*
 * Collects the text of one layout pass into an owned glyph renderer and has it queued when the
 * pass ends. A begin compares the layout's frame number with the last one seen and either empties
 * the renderer or freezes what it holds. Adds between begin and end go to that renderer unless
 * frozen, while the immediate draws reach it in either state. The frozen flag and the last frame
 * number carry over from pass to pass, so a begin has to come before the adds it governs.
 */
#include "map_modules/components/card_content/map_text_batch_collector.h"

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_font.h"
#include "map_modules/components/card_content/card_log.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

// The frame number of a layout pass: the view's logic frame count.
int32_t FrameOf(vitrel::LayoutParameter* layout) {
  // Without a layout or framework the frame number is 0, so such begins all count as the same
  // frame.
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : nullptr;
  return framework != nullptr ? static_cast<int32_t>(framework->GetFrameRecord().logic_frame_count) : 0;
}

}  // namespace

MapTextBatchCollector::MapTextBatchCollector(vitrel::Framework* owner, std::unique_ptr<zrc::CardGlyphTextRender> render)
    : m_owner(owner), m_glyphRender(render ? std::move(render) : std::make_unique<zrc::CardGlyphTextRender>()) {}

MapTextBatchCollector::~MapTextBatchCollector() {}

bool MapTextBatchCollector::isEngineReady() const {
  // Both lookups must succeed: an engine can be registered while its context is absent or has no
  // engine set yet.
  if (glyph::GlyphEngine::getEngine(m_engineId) == nullptr) return false;
  const glyph::Context* context = glyph::GlyphEngine::getContext(m_engineId);
  return context != nullptr && context->engine != nullptr;
}

// For example, with last frame 6, a begin in frame 7 collects even with keepFrame true. A second
// begin in frame 7 freezes that text if keepFrame is true, and discards it through the reset if
// false.
void MapTextBatchCollector::beginCollector(vitrel::LayoutParameter* layout, bool keepFrame) {
  m_layoutParam = layout;
  m_frozen = keepFrame;
  const int32_t frame = FrameOf(layout);
  if (frame != m_lastFrame) {
    // The first begin of a frame always collects.
    m_frozen = false;
    m_lastFrame = frame;
  } else if (m_frozen) {
    // Again in the same frame, keeping it: the earlier text stays.
    return;
  }
  // An engine id or raster renderer set later reaches the glyph renderer only at the next begin
  // that gets this far.
  m_glyphRender->setEngine(m_engineId, m_raster);
  m_glyphRender->reset();
}

void MapTextBatchCollector::addText(const glyph::TextLayoutSpan& span, const std::vector<float>& lineOffsets,
                                    const zrc::CardTextStyle* style, const vitrel::Matrix4x4f& transform,
                                    const int32_t fillOffsets[4], const int32_t borderOffsets[4], float alpha,
                                    float minOutset) {
  if (m_frozen) return;
  m_glyphRender->build(span, lineOffsets, style, transform, fillOffsets, borderOffsets, alpha, minOutset);
}

void MapTextBatchCollector::drawText(vitrel::LayoutParameter* layout, const std::vector<glyph::TextLayoutGlyph>& glyphs,
                                     const std::vector<float>& corners, const zrc::CardTextStyle* style, float alpha) {
  m_glyphRender->drawNow(layout, glyphs, corners, style, alpha);
}

void MapTextBatchCollector::drawMaskedText(vitrel::LayoutParameter* layout, const glyph::TextLayoutSpan& span,
                                           const zrc::CardTextStyle* style, const vitrel::Matrix4x4f& transform,
                                           const int32_t fillOffsets[4], const int32_t borderOffsets[4], float alpha,
                                           const vitrel::DepthStencilDesc& stencil, const vitrel::CommandToken& token) {
  m_glyphRender->drawSpanNow(layout, span, style, transform, fillOffsets, borderOffsets, alpha, stencil, token);
}

void MapTextBatchCollector::addLayout(const std::vector<glyph::TextLayoutGlyph>& glyphs,
                                      const std::vector<float>& corners, const zrc::CardTextStyle* style,
                                      const vitrel::Matrix4x4f& transform, float alpha) {
  if (m_frozen) return;
  m_glyphRender->buildPositioned(glyphs, corners, style, transform, alpha);
}

void MapTextBatchCollector::endCollector(vitrel::LayoutParameter* layout) {
  // The stored layout serves only as the sign of a begin; the renderers go into the layout passed
  // here. After a frozen begin this still runs, working from the text kept earlier in the frame.
  if (m_layoutParam == nullptr) {
    CARD_LOGI("glyphRender: %p", static_cast<void*>(nullptr));
    return;
  }
  m_glyphRender->produceRenderers(layout);
}

}  // namespace veld
