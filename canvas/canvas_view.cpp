#include "canvas/canvas_view.h"

#include <utility>

namespace canvas_2d {

CanvasView::CanvasView(int32_t engineId, int32_t size, std::string name)
    : m_engineId(engineId), m_size(size), m_name(std::move(name)) {}

CanvasView::~CanvasView() {}

void CanvasView::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  m_viewport.x = x;
  m_viewport.y = y;
  m_viewport.width = width < kCanvasMinViewportSide ? 1 : width;
  m_viewport.height = height < kCanvasMinViewportSide ? 1 : height;
}

void CanvasView::setUnitValue(float value) {
  if (value < kCanvasUnitLow) {
    m_unitValue = 0.0f;
  } else if (value > kCanvasUnitHigh) {
    m_unitValue = 1.0f;
  } else {
    m_unitValue = value;
  }
}

void CanvasView::setSwitches(bool first, bool second) {
  m_firstSwitch = first;
  m_secondSwitch = second;
}

void CanvasView::SetClearContentType(bool color, bool depth, bool stencil) {
  m_clearColor = color;
  m_clearDepth = depth;
  m_clearStencil = stencil;
}

ICanvasContext* CanvasView::getContext(int32_t index) {
  if (index != 0) return nullptr;
  if (!m_context) m_context = std::make_unique<RecordingCanvasContext>();
  return m_context.get();
}

bool CanvasView::DrawFrame(vitrel::RenderObjectCommiter* /*commiter*/) {
  ++m_frames;
  if (!m_context) {
    m_lastFrame.clear();
    return false;
  }
  m_lastFrame = m_context->takeFrame();
  return false;
}

}  // namespace canvas_2d
