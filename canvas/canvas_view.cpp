#include "canvas/canvas_view.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "canvas/canvas_executor.h"
#include "canvas/canvas_technique_library.h"
#include "canvas/canvas_texture_codes.h"
#include "canvas/device/canvas_2d_context.h"
#include "map_base/core/node/render_object_commiter.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace canvas_2d {
CanvasReplayRenderer::CanvasReplayRenderer() { SetBlended(true); }
CanvasReplayRenderer::~CanvasReplayRenderer() = default;

void CanvasReplayRenderer::Render(vitrel::RenderDrawParameter* parameter) {
  if (parameter == nullptr || parameter->render_system == nullptr || !device_) return;
  device_->Replay(parameter->render_system, frame_);
}

void CanvasReplayRenderer::Set(const vitrel::SmartPtr<CanvasDevice>& device, CanvasFrame* frame) {
  device_ = device;
  std::swap(frame_, *frame);
}

// --- the view ---------------------------------------------------------------------

CanvasView::CanvasView(int32_t engineId, int32_t size, std::string name)
    : m_engineId(engineId), m_size(size), m_name(std::move(name)), m_device(vitrel::MakeSmart<CanvasDevice>(m_name)) {
  m_device->SetOffscreenRatio(m_unitValue);
}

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
  m_device->SetOffscreenRatio(m_unitValue);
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
  if (!m_context) {
    m_context = std::make_unique<RecordingCanvasContext>();
    m_context->setSink(m_device->GetContext(0));
  }
  return m_context.get();
}

bool CanvasView::DrawFrame(vitrel::RenderObjectCommiter* commiter) {
  ++m_frames;
  m_lastRenderers = 0;
  if (!m_context) {
    m_lastFrame.clear();
    return false;
  }
  m_context->swapFrame(m_lastFrame);
  // The open page ends the frame; a frame that is not sent gives its pages
  // back to the pool unread and keeps its image and render-target commands
  // for the next one.
  m_device->GetContext(0)->renderFlush();
  CanvasFrame frame;
  m_device->TakeSubmitted(&frame.commands);
  struct Unsent {
    CanvasDevice* device;
    CanvasFrame* frame;
    ~Unsent() { device->Unsent(&frame->commands); }
  } unsent{m_device.Get(), &frame};
  if (commiter == nullptr || m_lastFrame.empty()) return false;
  vitrel::LayoutParameter* layout = commiter->GetLayoutParameter();
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : commiter->GetFramework();
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (rs == nullptr && framework != nullptr) rs = framework->GetRenderSystem();
  if (framework == nullptr || rs == nullptr) return false;

  frame.viewport = m_viewport;
  frame.clear = m_clearColor;
  bool draws = false;
  for (const CanvasCall& c : m_lastFrame) {
    draws = draws || c.op == CanvasOp::kFill || c.op == CanvasOp::kStroke || c.op == CanvasOp::kRenderCommand ||
            (c.op == CanvasOp::kDrawImage && m_context->findImage(c.id) != nullptr && m_context->findImage(c.id)->sent);
  }
  // A frame that draws nothing is not sent; its image commands go with the
  // next one.
  if (!draws) return false;
  vitrel::SmartPtr<CanvasReplayRenderer> renderer = AcquireRenderer();
  renderer->Set(m_device, &frame);
  if (commiter->Commit(renderer.Get())) ++m_lastRenderers;
  return m_lastRenderers > 0;
}

vitrel::SmartPtr<CanvasReplayRenderer> CanvasView::AcquireRenderer() {
  for (auto& r : m_renderers) {
    if (r->GetRefCount() != vitrel::kRefCountBias) continue;
    r->SetFlagWord(vitrel::RenderObj::kDefaultFlagWord);
    r->SetBlended(true);
    return r;
  }
  vitrel::SmartPtr<CanvasReplayRenderer> fresh = vitrel::MakeSmart<CanvasReplayRenderer>();
  if (m_renderers.size() < kCanvasRendererPoolCapacity) m_renderers.push_back(fresh);
  return fresh;
}

}  // namespace canvas_2d
