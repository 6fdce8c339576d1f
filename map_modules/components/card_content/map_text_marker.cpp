#include "map_modules/components/card_content/map_text_marker.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "glyph/atlas/render_rs.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/map_card_vertex_batch.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "map_modules/components/card_content/map_text_batch_collector.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

constexpr int64_t kCardDecimalRadix = 10;

}  // namespace

int64_t CardRollingNumber(const std::u16string& digits) {
  if (digits.empty() || digits.size() > kCardRollingMaxDigits) return kCardRollingNotANumber;
  int64_t value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return kCardRollingNotANumber;
    value = value * kCardDecimalRadix + (c - u'0');
  }
  return value;
}

std::string CardRollingText(int64_t number, float p) {
  const double clamped = std::min(1.0, std::max(0.0, static_cast<double>(p)));
  const int64_t shown = static_cast<int64_t>(static_cast<double>(number) * clamped);
  char text[32];
  snprintf(text, sizeof text, "%lld", static_cast<long long>(shown));
  return text;
}

MapTextMarker::MapTextMarker() : MapMarkerBase(kCardElementText), m_own(std::make_unique<zrc::CardGlyphTextRender>()) {}
MapTextMarker::~MapTextMarker() {}

void MapTextMarker::textChanged() {
  m_textDirty = true;
  m_ownStale = true;
  ++m_spanSerial;
}

void MapTextMarker::setFontSize(float size) {
  m_style.fontSize = size;
  m_ownStale = true;
}

void MapTextMarker::setTextColor(uint32_t argb) {
  m_style.textColor = argb;
  m_ownStale = true;
}

void MapTextMarker::setOutlineColor(uint32_t argb) {
  m_style.outlineColor = argb;
  m_ownStale = true;
}

void MapTextMarker::setOutlineWidth(float width) {
  m_style.outlineWidth = width;
  m_ownStale = true;
}

void MapTextMarker::setRect(float x, float y, float width, float height) {
  m_rect[0] = x;
  m_rect[1] = y;
  m_rect[2] = width;
  m_rect[3] = height;
}

void MapTextMarker::setAnchor(float ax, float ay) {
  m_anchor[0] = ax;
  m_anchor[1] = ay;
}

void MapTextMarker::setTextBox(float left, float top, float right, float bottom) {
  m_box[0] = left;
  m_box[1] = top;
  m_box[2] = right;
  m_box[3] = bottom;
}

void MapTextMarker::setLayout(const glyph::TextLayoutSpan& spans) {
  m_spans.assign(spans);
  m_rolled = false;
  m_textFactor = 1.0f;
  textChanged();
  m_cachedNumber = kCardRollingNotComputed;
}

void MapTextMarker::setAnimatedTextColor(const int32_t rgba[4]) {
  if (std::equal(rgba, rgba + 4, m_animatedText)) return;
  std::copy(rgba, rgba + 4, m_animatedText);
  m_ownStale = true;
  markDirty();
}

void MapTextMarker::setAnimatedOutlineColor(const int32_t rgba[4]) {
  if (std::equal(rgba, rgba + 4, m_animatedOutline)) return;
  std::copy(rgba, rgba + 4, m_animatedOutline);
  m_ownStale = true;
  markDirty();
}

void MapTextMarker::animateNumber(float p) {
  const float d = fabsf(1.0f - p);
  if (d <= kCardFloatEpsilon && m_cachedNumber == kCardRollingNotComputed) return;
  if (m_spans.glyphs.empty()) return;
  if (m_cachedNumber == kCardRollingNotComputed) {
    std::u16string digits;
    for (const glyph::TextLayoutGlyph& g : m_spans.glyphs) {
      digits.push_back(static_cast<char16_t>(g.character.getCode()));
    }
    m_cachedNumber = CardRollingNumber(digits);
  }
  // Texts that are not a number of 1 to 9 digits show unrolled.
  if (m_cachedNumber < 0) return;
  m_rolledText = CardRollingText(m_cachedNumber, p);
  const uint32_t fontCode = m_spans.glyphs.front().fontCode;
  const glyph::Context* context = glyph::GlyphEngine::getContext(static_cast<int32_t>(m_engineId));
  if (context != nullptr && context->engine != nullptr) {
    const glyph::Font font(context, fontCode);
    const glyph::TextLayoutParam param;  // line height -1, vertical alignment 2
    glyph::TextLayoutSpan rolled;
    glyph::TextLayout::layoutText(*context, m_rolledText.c_str(), m_rolledText.size(), font, param, rolled);
    if (!rolled.glyphs.empty()) m_spans.assign(rolled);
  }
  textChanged();
  m_layoutVersion = -1;
}

void MapTextMarker::setTextFactor(float factor) {
  if (!isfinite(factor) || fabsf(factor - m_textFactor) <= kCardFloatEpsilon) return;
  m_textFactor = factor;
  if (fabsf(1.0f - factor) <= kCardFloatEpsilon) {
    if (!m_rolled) return;
    // Back to the text as it was laid out (a roll lays its text out anew).
    m_spans.assign(m_unrolled);
    m_rolled = false;
    m_rolledText.clear();
    textChanged();
    m_layoutVersion = -1;
    return;
  }
  if (!m_rolled) m_unrolled.assign(m_spans);
  animateNumber(factor);
  m_rolled = true;
}

void MapTextMarker::attachText(const void* handle, uint32_t engineId) {
  if (handle != m_textHandle || engineId != m_engineId) m_ownStale = true;
  m_textHandle = handle;
  m_engineId = engineId;
}

float MapTextMarker::getFlippedX() const {
  if (m_flipMode == kCardFlipNone || m_flipMode == kCardFlipVerticalReferenced) return m_rect[0];
  return 2.0f * m_flipAxis - m_rect[0] - m_rect[2];
}

float MapTextMarker::getFlippedY() const {
  if (m_flipMode == kCardFlipNone || m_flipMode == kCardFlipHorizontalReferenced) return m_rect[1];
  return 2.0f * m_flipAxis - m_rect[1] - m_rect[3];
}

bool MapTextMarker::getBounds(const float* refWidth, const float* refHeight, float out[4], bool flipY) const {
  if (!(m_rect[2] > 0.0f) || !(m_rect[3] > 0.0f) || out == nullptr) return false;
  float bx = 0.0f;
  float by = 0.0f;
  if (m_box[0] < m_box[2] && m_box[1] < m_box[3]) {
    bx = -m_box[0] - (m_box[2] - m_box[0]) * m_anchor[0];
    by = m_box[1] + (m_box[3] - m_box[1]) * m_anchor[1];
  } else {
    bx = -m_anchor[0] * (refWidth != nullptr ? *refWidth : 0.0f);
    by = m_anchor[1] * (refHeight != nullptr ? *refHeight : 0.0f);
  }
  const float left = bx + m_rect[0];
  const float top = by - m_rect[1] - m_rect[3];
  out[0] = left;
  out[2] = left + m_rect[2];
  if (flipY) {
    out[1] = -(top + m_rect[3]);
    out[3] = -top;
  } else {
    out[1] = top;
    out[3] = top + m_rect[3];
  }
  return true;
}

void MapTextMarker::setFlipMode(int32_t mode) {
  if (mode != m_flipMode) {
    m_layoutVersion = -1;
    m_ownStale = true;
  }
  m_flipMode = mode;
}

void MapTextMarker::draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) {
  if (state == nullptr || m_textHandle == nullptr || ctx == nullptr) return;
  const bool fbo = state->renderMode == kCardRenderModeFbo;
  // In the card's frame-buffer pass the owner may have the text drawn at
  // the pass's alpha rather than its own.
  const bool alphaReplaced = ctx->fboPass && ctx->passAlpha && !ctx->keepAlpha;
  const float alpha = alphaReplaced ? ctx->fboAlpha : state->alpha;
  // The card's own batch takes the text among its shapes and images, in
  // the order of the card's elements; text inside a clip mask on screen
  // is tested against the mask and draws by itself.
  MapCardVertexBatch* batch = ctx->vertexBatch;
  const bool batched = batch != nullptr && batch->acceptsText() && !(isClipped() && !fbo);
  // Otherwise the frame's text collector takes the text of cards that
  // allow external batches or draw into their own frame buffer, outside the
  // frame-buffer pass. Text inside a clip mask on screen draws at once,
  // tested against the mask and ordered with the card's shapes, so that it
  // comes before the mask's erase; a frame buffer has no mask.
  MapTextBatchCollector* collector = ctx->textCollector;
  const bool collected =
      !batched && collector != nullptr && !ctx->fboPass && (state->renderMode == kCardRenderModeExternalBatches || fbo);
  zrc::CardTextStyle style;
  style.s0 = m_style.sizeA;
  style.s1 = m_style.fontSize;
  style.fillColor = m_style.textColor;
  style.borderColor = m_style.outlineColor;
  style.borderWidth = m_style.outlineWidth;
  // The fill's edge on the glyph outline, where the outline's edge is
  // placed too; without it thin strokes show the outline colour.
  style.s6 = kCardTextFillEdgeWeight;
  if (!batched && !collected) {
    if (drawOwn(layout, *state, *ctx, alpha, alphaReplaced, style)) m_textDirty = false;
    return;
  }
  vitrel::Matrix4x4f transform;
  memcpy(transform.m, state->model, sizeof transform.m);
  if (batched) {
    BatchInputs inputs;
    memcpy(inputs.model, state->model, sizeof inputs.model);
    inputs.alpha = alpha;
    inputs.sizeA = m_style.sizeA;
    inputs.fontSize = m_style.fontSize;
    inputs.textColor = m_style.textColor;
    inputs.outlineColor = m_style.outlineColor;
    inputs.outlineWidth = m_style.outlineWidth;
    memcpy(inputs.animatedText, m_animatedText, sizeof inputs.animatedText);
    memcpy(inputs.animatedOutline, m_animatedOutline, sizeof inputs.animatedOutline);
    inputs.spanSerial = m_spanSerial;
    batch->addText(m_spans, style, transform, m_animatedText, m_animatedOutline, alpha, m_batchStamp.keyFor(inputs),
                   &m_batchRecords);
    m_textDirty = false;
    return;
  }
  collector->setEngineId(static_cast<int32_t>(m_engineId));
  if (isClipped() && !fbo) {
    vitrel::CommandToken token(kCardShapeOrderKey);
    token.key = kCardShapeTokenKey;
    FlushCardBatch(layout, *state, ctx);
    collector->drawMaskedText(layout, m_spans, &style, transform, m_animatedText, m_animatedOutline, alpha,
                              CardShapeStencil(false, true, kCardClipNone), token);
    m_textDirty = false;
    return;
  }
  const std::vector<float> lineOffsets;
  collector->addText(m_spans, lineOffsets, &style, transform, m_animatedText, m_animatedOutline, alpha, 0.0f);
  m_textDirty = false;
}

bool MapTextMarker::drawOwn(vitrel::LayoutParameter* layout, MapMarkerDrawState& state, MapMarkerRenderCtx& ctx,
                            float alpha, bool alphaReplaced, const zrc::CardTextStyle& style) {
  if (layout == nullptr || ctx.glyphRenderer == nullptr || m_spans.glyphs.empty()) return false;
  // Queued by the element itself: the owner allows it, or the framework's
  // default render-queue set takes what the pass queues.
  vitrel::Framework* framework = layout->GetFramework();
  if (!ctx.ownText && (framework == nullptr || framework->GetRenderQueueSet() == nullptr)) return false;
  if (ctx.glyphRenderer != m_ownAtlas) {
    m_own->setEngine(static_cast<int32_t>(m_engineId), ctx.glyphRenderer);
    m_ownAtlas = ctx.glyphRenderer;
    m_ownStale = true;
  }
  const int32_t atlasVersion = ctx.glyphRenderer->getCacheVersion();
  // A pass's alpha is not kept: the next frame builds with the element's
  // own alpha again.
  const bool rebuild =
      m_ownStale || alphaReplaced || atlasVersion != m_ownAtlasVersion || fabsf(alpha - m_ownAlpha) > kCardFloatEpsilon;
  if (rebuild) {
    m_own->setEngine(static_cast<int32_t>(m_engineId), ctx.glyphRenderer);
    m_own->reset();
    // The quads in the element's space; the frame's placement goes with
    // the renderers.
    const std::vector<float> lineOffsets;
    m_own->build(m_spans, lineOffsets, &style, vitrel::Matrix4x4f::Identity(), m_animatedText, m_animatedOutline, alpha,
                 0.0f);
    m_ownStale = false;
    m_ownAtlasVersion = atlasVersion;
    m_ownAlpha = alphaReplaced ? -1.0f : alpha;
    ++m_ownBuilds;
  }
  vitrel::Matrix4x4f transform;
  memcpy(transform.m, state.model, sizeof transform.m);
  // In the order of the card's shapes: what the card's batch holds goes
  // first, and text inside a clip mask is tested against it.
  FlushCardBatch(layout, state, &ctx);
  vitrel::CommandToken token(kCardShapeOrderKey);
  token.key = kCardShapeTokenKey;
  const bool fbo = state.renderMode == kCardRenderModeFbo;
  // Into the card's frame buffer an emoji's alpha composes over the
  // target's, as the card's shapes do: its texture is drawn with the alpha
  // it holds.
  m_own->queueBuilt(layout, transform, CardShapeStencil(fbo, isClipped(), kCardClipNone), token,
                    fbo ? kCardShapeBlendPresetFbo : zrc::kColorGlyphOwnBlend);
  return true;
}

}  // namespace veld
