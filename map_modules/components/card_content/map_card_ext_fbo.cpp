/*
 * Draws a card into a texture and then draws that texture as one quad. beginFbo and endFbo run
 * while the layout is being built and only queue two render objects; the target is created, bound
 * and cleared later, when the bind object renders, and unbound when its partner renders. Both
 * objects and the quad share one context, which holds the size and the render target. setDrawCount
 * must come first, because it creates the record that the other calls work on. The quad is not
 * ready until the target has a texture.
 */
#include "map_modules/components/card_content/map_card_ext_fbo.h"

#include "glyph/render/text_render_batch.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/card_log.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/math/math.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace veld {
namespace {

// Linear filtering without mipmaps, clamped at the edges.
constexpr uint32_t kFboSamplerPreset = 7;
constexpr uint32_t kFboAttachmentCount = 1;

// The premultiplied blend preset (one, one minus source alpha).
constexpr int32_t kCardFboQuadBlendPreset = 4;

// The token is set before the renderer is handed over, so the layout receives it with its order
// key in place. Without a layout nothing is queued.
void QueueCardFboObject(vitrel::LayoutParameter* layout, vitrel::Renderer* renderer, int64_t orderKey) {
  renderer->SetCommandToken(vitrel::CommandToken(orderKey));
  if (layout != nullptr) layout->AddRenderer(renderer);
}

}  // namespace

// Only the size is stored here. The render target needs a render system, so MapCardBindFbo::Render
// creates it, and getTexture returns null until then.
MapCardFboContext::MapCardFboContext(uint32_t width, uint32_t height)
    : m_width(width), m_height(height), m_graphTraceId(kCardFboTraceId) {}

MapCardFboContext::~MapCardFboContext() {}

vitrel::Texture* MapCardFboContext::getTexture() const {
  if (!m_renderTarget) {
    CARD_LOGW("fbo renderTarget == NULL");
    return nullptr;
  }
  if (!m_renderTarget->IsValid()) {
    CARD_LOGW("fbo renderTarget Invalid");
    return nullptr;
  }
  return m_renderTarget->GetAttachmentTexture(vitrel::kAttachColor0);
}

vitrel::Texture* MapCardFboTexture::getFboTexture() const {
  if (m_context == nullptr) {
    CARD_LOGW("getFboTexture m_context == NULL");
    return nullptr;
  }
  return m_context->getTexture();
}

MapCardExtFbo::~MapCardExtFbo() {}

// Creates the record on the first call and keeps it afterwards, so a later call changes the target
// but not the number already drawn. The target is one more than the argument: 0 asks for one draw,
// 3 for four.
void MapCardExtFbo::setDrawCount(int32_t drawCnt) {
  if (!m_fboExternal) {
    m_fboExternal = std::make_shared<MapCardFboExternal>();
    m_fboExternal->texture = std::make_unique<MapCardFboTexture>();
  }
  m_fboExternal->drawTarget = drawCnt + 1;
}

// Drops only the card's own hold on the record. A draw between beginFbo and endFbo keeps it
// through m_drawing, and queued render objects hold the context themselves.
void MapCardExtFbo::release() { m_fboExternal.reset(); }

void MapCardExtFbo::setDrawnCount(int32_t n) {
  if (m_fboExternal) m_fboExternal->drawnCount = n;
}

void MapCardExtFbo::addDrawnCount() {
  if (m_fboExternal) ++m_fboExternal->drawnCount;
}

// A target of 0 or less never completes, so a record without a requested count does not pass as
// drawn. With a target of 4, the fourth counted draw completes it.
bool MapCardExtFbo::isDrawComplete() const {
  return m_fboExternal && m_fboExternal->drawTarget > 0 && m_fboExternal->drawnCount >= m_fboExternal->drawTarget;
}

// The count is tested first because enough draws may be counted before the target exists or while
// it is invalid; only a texture that can be fetched makes the card ready.
bool MapCardExtFbo::isTextureReady() const {
  return isDrawComplete() && m_fboExternal->texture && m_fboExternal->texture->getFboTexture() != nullptr;
}

MapCardFboTexture* MapCardExtFbo::getFboTexture() const {
  if (!m_fboExternal) {
    CARD_LOGI("getFboTexture m_fboExternal == NULL");
    return nullptr;
  }
  return m_fboExternal->texture.get();
}

void MapCardExtFbo::beginFbo(vitrel::Framework* framework, vitrel::LayoutParameter* layout, MapCardControl* control,
                             MapMarkerRenderCtx* ctx, uint32_t width, uint32_t height) {
  (void)control;
  if (framework == nullptr || !m_fboExternal) return;
  const bool shared = ctx != nullptr && ctx->sharedFboContext != nullptr;
  // Width and height matter only here. Once the record has a context, later calls with another
  // size keep the old one until the record is released.
  if (!m_fboExternal->context) {
    if (shared) {
      m_fboExternal->context = ctx->sharedFboContext;
    } else {
      m_fboExternal->context = std::make_shared<MapCardFboContext>(width, height);
    }
    // The texture object gets a plain pointer, so the context must outlive it; the shared pointer
    // in the same record sees to that.
    m_fboExternal->texture->setContext(m_fboExternal->context.get());
    CARD_LOGI("create fboCtx w:%d h:%d", static_cast<int>(m_fboExternal->context->width()),
              static_cast<int>(m_fboExternal->context->height()));
  }
  // A shared context is only adopted, with no bind queued for it. endFbo makes the same test, so
  // ctx must give the same answer in both calls or bind and unbind lose their pairing.
  if (shared) return;
  // The record stays until the draw ends, even if it is released meanwhile.
  m_drawing = m_fboExternal;
  vitrel::SmartPtr<MapCardBindFbo> bind = vitrel::MakeSmart<MapCardBindFbo>(m_fboExternal->context);
  QueueCardFboObject(layout, bind.Get(), kCardBindFboOrderKey);
  CARD_LOGI("beginFbo");
}

void MapCardExtFbo::endFbo(vitrel::Framework* framework, vitrel::LayoutParameter* layout, MapCardControl* control,
                           MapMarkerRenderCtx* ctx) {
  (void)control;
  // The record of the draw that began (released or not), else the card's.
  std::shared_ptr<MapCardFboExternal> record = m_drawing ? std::move(m_drawing) : m_fboExternal;
  // Cleared ahead of the early returns, so a record kept for this draw cannot leak into the next
  // one.
  m_drawing.reset();
  if (framework == nullptr || !record) return;
  if (ctx != nullptr && ctx->sharedFboContext != nullptr) return;
  vitrel::SmartPtr<MapCardUnBindFbo> unbind = vitrel::MakeSmart<MapCardUnBindFbo>(record->context);
  QueueCardFboObject(layout, unbind.Get(), kCardUnBindFboOrderKey);
  if (record != m_fboExternal) CARD_LOGI("endFbo of a released frame buffer");
  CARD_LOGI("endFbo");
}

// Runs when the queued object is drawn. It builds the target if needed, then pushes the target,
// viewport and scissor that MapCardUnBindFbo::Render takes off again, and clears the colour so
// every draw starts from an empty card.
void MapCardBindFbo::Render(vitrel::RenderDrawParameter* parameter) {
  if (!m_context) {
    CARD_LOGW("BindFbo m_context == NULL");
    return;
  }
  const uint32_t width = m_context->width();
  const uint32_t height = m_context->height();
  // The unbind makes the same size test, so an empty context neither pushes nor pops.
  if (width == 0 || height == 0) return;
  vitrel::RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  if (rs == nullptr) {
    CARD_LOGW("BindFbo renderSystem == NULL");
    return;
  }
  vitrel::RenderTarget* target = m_context->renderTarget();
  bool build = false;
  if (target == nullptr) {
    // Adopt takes over the reference that CreateRenderTarget returns. The temporary lets go of it
    // at the end of the statement, so the target is read back from the context that now keeps it.
    m_context->setRenderTarget(vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs->CreateRenderTarget()).Get());
    target = m_context->renderTarget();
    CARD_LOGI("BindFbo create renderSystem");
    build = true;
  } else if (!target->IsValid()) {
    // A target that has become invalid is built again in the same object, so the context and its
    // users need no new pointer.
    build = true;
  }
  if (target == nullptr) return;
  if (build) {
    vitrel::RenderTargetAttach color;
    color.index = vitrel::kAttachColor0;
    color.width = static_cast<uint16_t>(width);
    color.height = static_cast<uint16_t>(height);
    color.format = vitrel::kFormatCodeRGBA8;
    target->Create(&color, kFboAttachmentCount, m_context->graphTraceId());
    vitrel::Texture* texture = target->GetAttachmentTexture(vitrel::kAttachColor0);
    if (texture != nullptr) {
      vitrel::RenderManager* manager = rs->GetRenderManager();
      // The sampler is set only after a build, since the attachment texture is new then; on later
      // frames the texture still has it.
      vitrel::SamplerState* sampler = manager != nullptr ? manager->GetSamplerStateByIndex(kFboSamplerPreset) : nullptr;
      if (sampler != nullptr) texture->SetSamplerState(sampler);
    } else {
      CARD_LOGW("BindFbo texture == NULL");
    }
  }
  rs->PushRenderTarget(target);
  // The state is saved before the viewport is changed, so popping it brings back the caller's
  // viewport. The scissor below follows the same order.
  rs->PushState(vitrel::kPushViewport);
  vitrel::Viewport viewport;
  viewport.x = 0;
  viewport.y = 0;
  // The viewport stores signed 16-bit sizes, so width and height must not exceed 32767.
  viewport.width = static_cast<int16_t>(width);
  viewport.height = static_cast<int16_t>(height);
  viewport.min_depth = 0.0f;
  viewport.max_depth = 1.0f;
  rs->SetViewport(viewport);
  rs->PushState(vitrel::kPushScissor);
  vitrel::RenderManager* manager = rs->GetRenderManager();
  // Without a manager the scissor stays as it was, but its state has been pushed all the same, so
  // the two pops still match.
  if (manager != nullptr) {
    vitrel::ScissorRect rect;
    rect.x = 0;
    rect.y = 0;
    rect.width = static_cast<int16_t>(width);
    rect.height = static_cast<int16_t>(height);
    rs->SetScissorState(manager->GetSingleScissorState(rect));
  }
  const float* c = m_context->clearColor();
  vitrel::Vector4f clear;
  clear.x = c[0];
  clear.y = c[1];
  clear.z = c[2];
  clear.w = c[3];
  // Clearing comes after the scissor is set, because a scissor left by earlier drawing could cut
  // the cleared area short.
  rs->Clear(vitrel::kClearColor, clear, 0, 1.0f);
}

void MapCardUnBindFbo::Render(vitrel::RenderDrawParameter* parameter) {
  if (!m_context) {
    CARD_LOGW("UnBindFbo m_context == NULL");
    return;
  }
  if (m_context->width() == 0 || m_context->height() == 0) return;
  vitrel::RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  if (rs == nullptr) {
    CARD_LOGW("UnBindFbo renderSystem == NULL");
    return;
  }
  if (m_context->renderTarget() != nullptr) {
    rs->PopRenderTarget(m_context->renderTarget());
  } else {
    CARD_LOGW("UnBindFbo renderTarget == NULL");
  }
  // One pop for the scissor state and one for the viewport state, in the reverse order of the
  // pushes.
  rs->PopState();
  rs->PopState();
}

bool MapCardFboQuad::IsReady(vitrel::RenderDrawParameter* parameter) {
  // The texture is looked up on each check rather than kept, since the bind object may create or
  // rebuild the target after this quad was queued.
  vitrel::Texture* texture = m_context ? m_context->getTexture() : nullptr;
  if (texture == nullptr) return false;
  setTextures(&texture, 1);
  return ColorGlyphRenderer::IsReady(parameter);
}

namespace {

// One quad of the texture of `context`: `corners` top-left, bottom-left,
// bottom-right and top-right of the card as x, y, z, u, v.
bool QueueFboCorners(vitrel::LayoutParameter* layout, const std::shared_ptr<MapCardFboContext>& context,
                     const float corners[4][5], const float matrix[16], float alpha) {
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return false;
  zrc::TextRenderBatch batch(0);
  if (!batch.setVertexKind(3)) return false;
  for (int i = 0; i < 4; ++i) {
    batch.beginVertex();
    batch.setPosition(corners[i][0], corners[i][1], corners[i][2]);
    batch.setTexCoord(corners[i][3], corners[i][4]);
    batch.endVertex();
  }
  auto quad = vitrel::MakeSmart<MapCardFboQuad>(context);
  // The quad reaches the layout only after both steps succeed; on failure the smart pointer drops
  // it and the caller gets false.
  if (!quad->Initialize(rs) || !quad->bindBatch(rs, batch)) return false;
  quad->setMatrix(matrix);
  // The card was blended into a cleared target, so the texture's colours
  // carry their alpha already: premultiplied blending, the opacity on every
  // channel.
  quad->GetStateDescr().SetBlendPreset(kCardFboQuadBlendPreset);
  // The opacity goes on alpha here and on the three colours below. At 0.5 a texel of (0.4, 0, 0,
  // 0.4) becomes (0.2, 0, 0, 0.2), which keeps it premultiplied.
  quad->setColorFactor(alpha);
  auto* state = static_cast<maco::ColorMaterialParam*>(quad->GetOrCreateRenderState());
  for (int i = 0; i < 3; ++i) state->color[i] = alpha;
  layout->AddRenderer(quad.Get());
  return true;
}

}  // namespace

bool QueueCardFboQuad(vitrel::LayoutParameter* layout, const std::shared_ptr<MapCardFboContext>& context,
                      const float rect[4], float z, float screenWidth, float screenHeight, float alpha) {
  if (layout == nullptr || !context || !(screenWidth > 0.0f) || !(screenHeight > 0.0f)) return false;
  // Written as negated comparisons so that NaN is refused together with empty and inverted
  // rectangles.
  if (!(rect[2] > rect[0]) || !(rect[3] > rect[1])) return false;
  // The texture's rows count from the bottom, so the card's top is at v = 1.
  const float corners[4][5] = {{rect[0], rect[1], z, 0.0f, 1.0f},
                               {rect[0], rect[3], z, 0.0f, 0.0f},
                               {rect[2], rect[3], z, 1.0f, 0.0f},
                               {rect[2], rect[1], z, 1.0f, 1.0f}};
  // Screen pixels (y down) to clip space.
  vitrel::Matrix4x4f screen = vitrel::Matrix4x4f::Identity();
  // For a width of 200, x = 0 maps to -1 and x = 200 to 1. The negative y scale with the offset of
  // 1 puts y = 0 at the top edge, and z passes through unchanged.
  screen.m[0] = 2.0f / screenWidth;
  screen.m[5] = -2.0f / screenHeight;
  screen.m[12] = -1.0f;
  screen.m[13] = 1.0f;
  return QueueFboCorners(layout, context, corners, screen.m, alpha);
}

// Draws the quad through the caller's matrix, which must take the rectangle's own units to clip
// space. The quad lies at z = 0, and rect[1] is the card's top edge because it carries v = 1.
bool QueueCardFboQuadIn(vitrel::LayoutParameter* layout, const std::shared_ptr<MapCardFboContext>& context,
                        const float rect[4], const float matrix[16], float alpha) {
  if (layout == nullptr || !context || matrix == nullptr) return false;
  if (!(rect[2] > rect[0]) || !(rect[3] > rect[1])) return false;
  const float corners[4][5] = {{rect[0], rect[1], 0.0f, 0.0f, 1.0f},
                               {rect[0], rect[3], 0.0f, 0.0f, 0.0f},
                               {rect[2], rect[3], 0.0f, 1.0f, 0.0f},
                               {rect[2], rect[1], 0.0f, 1.0f, 1.0f}};
  return QueueFboCorners(layout, context, corners, matrix, alpha);
}

}  // namespace veld
