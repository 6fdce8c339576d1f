#include "map_modules/framework/view/frame/map_view_canvas_pair.h"

#include "canvas/canvas_view.h"
#include "glyph/engine/glyph_engine.h"
#include "map_base/core/data_access/data_access_constants.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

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

MapViewCanvasPair::MapViewCanvasPair(int32_t engineId)
    : m_default(std::make_unique<canvas_2d::CanvasView>(engineId, kCapacity, m_defaultName)),
      m_card(std::make_unique<canvas_2d::CanvasView>(engineId, kCapacity, m_cardName)) {
  ApplyDirectDrawing(m_default.get());
  ApplyDirectDrawing(m_card.get());
  m_card->SetClearContentType(false, true, true);
}

MapViewCanvasPair::~MapViewCanvasPair() {
  VELD_LOGI(kCanvasPairTag, "[this=%p]~MapViewCanvasPair", static_cast<void*>(this));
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
    if (view->DrawFrame(commiter)) ++committed;
  }
  return committed;
}

void MapViewCanvasPair::shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  m_inFrame = false;
  // Each view's render side goes before the view (what a view made at its
  // first frame without Init goes with its device).
  for (std::unique_ptr<canvas_2d::CanvasView>* view : {&m_default, &m_card}) {
    if (*view) (*view)->Uninit();
    view->reset();
  }
}

}  // namespace veld
