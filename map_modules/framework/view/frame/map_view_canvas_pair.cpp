#include "map_modules/framework/view/frame/map_view_canvas_pair.h"

#include "canvas/canvas_view.h"
#include "canvas/device/canvas_2d_context.h"
#include "glyph/engine/glyph_engine.h"
#include "map_base/core/data_access/data_access_constants.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/components/canvas_card_drawing_context.h"
#include "qtk/lock.h"

namespace veld {

glyph::FontLoader* CanvasGlyphSource() {
  glyph::GlyphEngine* engine = glyph::GlyphEngine::getEngine(maco::kNormalGlyphEngineId);
  glyph::Engine* loader = engine != nullptr ? engine->getDataLoader() : nullptr;
  return loader != nullptr ? loader->getFontLoader() : nullptr;
}

namespace {

constexpr char kCanvasPairTag[] = "lifecycle";

// Neither view has an offscreen target of its own nor clears the frame.
void ApplyDirectDrawing(canvas_2d::CanvasView* view) {
  view->SetGlyphSource(CanvasGlyphSource());
  view->setUnitValue(0.0f);
  view->SetClearBeforeDraw(false, false);
}

}  // namespace

MapCardDrawingTarget::MapCardDrawingTarget(canvas_2d::Canvas2dContextImpl* context)
    : m_lock(DrawingContextAdapter::MutexFor(static_cast<const ICardDrawingContext*>(this))),
      m_drawing(std::make_unique<CanvasCardDrawingContext>(context)) {}

MapCardDrawingTarget::~MapCardDrawingTarget() {
  m_drawing.reset();
  DrawingContextAdapter::ForgetMutex(static_cast<const ICardDrawingContext*>(this));
}

void* MapCardDrawingTarget::invoke(int32_t op, const CardDrawCall& call) {
  qtk::AutoLock guard(m_lock);
  return m_drawing ? m_drawing->invoke(op, call) : nullptr;
}

bool MapCardDrawingTarget::uploadImage(int64_t id, int32_t width, int32_t height, int32_t level, const uint8_t* data,
                                       size_t size, int32_t format, bool premultiplied) {
  qtk::AutoLock guard(m_lock);
  return m_drawing && m_drawing->uploadImage(id, width, height, level, data, size, format, premultiplied);
}

void MapCardDrawingTarget::deleteImage(int64_t id) {
  qtk::AutoLock guard(m_lock);
  if (m_drawing) m_drawing->deleteImage(id);
}

void MapCardDrawingTarget::detach() {
  qtk::AutoLock guard(m_lock);
  m_drawing.reset();
}

bool MapCardDrawingTarget::isAttached() const {
  qtk::AutoLock guard(m_lock);
  return m_drawing != nullptr;
}

MapViewCanvasPair::MapViewCanvasPair(int32_t engineId)
    : m_default(std::make_unique<canvas_2d::CanvasView>(engineId, kCapacity, m_defaultName)),
      m_card(std::make_unique<canvas_2d::CanvasView>(engineId, kCapacity, m_cardName)) {
  ApplyDirectDrawing(m_default.get());
  ApplyDirectDrawing(m_card.get());
  m_card->SetClearContentType(false, true, true);
  // Card hosts record into the card view's 2D context itself.
  m_card->setDrawnDirectly(true);
  m_cardTarget = vitrel::MakeSmart<MapCardDrawingTarget>(m_card->getDevice()->GetContext(0));
}

MapViewCanvasPair::~MapViewCanvasPair() {
  VELD_LOGI(kCanvasPairTag, "[this=%p]~MapViewCanvasPair", static_cast<void*>(this));
  // Also without a shutdown: the card view goes with the pair.
  m_cardTarget->detach();
}

canvas_2d::ICanvasContext* MapViewCanvasPair::getDefaultContext() {
  return m_default ? m_default->getContext(0) : nullptr;
}

canvas_2d::ICanvasContext* MapViewCanvasPair::getCardContext() { return m_card ? m_card->getContext(0) : nullptr; }

void MapViewCanvasPair::beginDefault() {
  canvas_2d::ICanvasContext* context = getDefaultContext();
  if (context == nullptr) return;
  ++m_begins;
  // A bracket left open is closed first: saves never pile up.
  if (m_inFrame) context->restore();
  context->save();
  m_inFrame = true;
}

void MapViewCanvasPair::endDefault() {
  canvas_2d::ICanvasContext* context = getDefaultContext();
  if (context == nullptr || !m_inFrame) return;
  ++m_ends;
  context->restore();
  context->renderFlush();
  m_inFrame = false;
}

int32_t MapViewCanvasPair::drawFrames(vitrel::RenderObjectCommiter* commiter, int32_t x, int32_t y, int32_t width,
                                      int32_t height, float density) {
  if (commiter == nullptr || m_shutDown) return 0;
  int32_t committed = 0;
  for (canvas_2d::CanvasView* view : {m_default.get(), m_card.get()}) {
    if (view == nullptr) continue;
    view->setViewport(x, y, width, height);
    view->setDensity(density);
    // What card hosts record is taken whole: never in the middle of a card.
    qtk::OptionalAutoLock guard(view == m_card.get() ? m_cardTarget->cardLock() : nullptr);
    if (view->DrawFrame(commiter)) ++committed;
  }
  return committed;
}

void MapViewCanvasPair::shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  m_inFrame = false;
  // Card hosts that outlive the view draw nothing from here on.
  m_cardTarget->detach();
  // Each view's render side goes before the view (what a view made at its
  // first frame without Init goes with its device).
  for (std::unique_ptr<canvas_2d::CanvasView>* view : {&m_default, &m_card}) {
    if (*view) (*view)->Uninit();
    view->reset();
  }
}

}  // namespace veld
