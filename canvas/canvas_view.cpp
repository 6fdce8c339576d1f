/*
 * Holds a canvas's settings and, once per frame, decides whether what was recorded is worth
 * sending to the render thread. Calls go through the context from getContext into the device's own
 * context; DrawFrame closes that recording, takes it from the framework, then commits or drops it.
 * Settings that also matter to drawing are passed on to the framework or its device as they are
 * set.
 */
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
#include "render/base/log.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace canvas_2d {
// --- the view ---------------------------------------------------------------------

CanvasView::CanvasView(int32_t engineId, int32_t size, std::string name)
    : m_engineId(engineId), m_size(size), m_name(std::move(name)), m_framework(m_name) {
  // `m_framework` is declared last in the class, so the name and ratio it needs here are already
  // initialised.
  m_framework.Device()->SetOffscreenRatio(m_unitValue);
}

CanvasView::~CanvasView() {}

bool CanvasView::Init(vitrel::RenderSystem* rs) {
  if (m_initialised) return true;
  // A failure leaves the flag unset, so Init can be called again later.
  if (rs != nullptr && !m_framework.Init(rs)) {
    VITREL_LOGE("canvas", "canvas view %s: no render side for its render system", m_name.c_str());
    return false;
  }
  m_initialised = true;
  return true;
}

void CanvasView::Uninit() {
  if (!m_initialised) return;
  m_framework.Uninit();
  m_initialised = false;
}

void CanvasView::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  m_viewport.x = x;
  m_viewport.y = y;
  // Zero and negative sides become 1 as well.
  m_viewport.width = width < kCanvasMinViewportSide ? 1 : width;
  m_viewport.height = height < kCanvasMinViewportSide ? 1 : height;
  m_framework.SetViewport(x, y, width, height);
}

void CanvasView::setUnitValue(float value) {
  // 0.005 is stored as 0 and 0.995 as 1; 0.5 stays as it is. The device gets the same adjusted
  // value as getUnitValue reports.
  if (value < kCanvasUnitLow) {
    value = 0.0f;
  } else if (value > kCanvasUnitHigh) {
    value = 1.0f;
  }
  m_unitValue.store(value, std::memory_order_relaxed);
  m_framework.Device()->SetOffscreenRatio(value);
}

void CanvasView::setSwitches(bool first, bool second) {
  m_firstSwitch = first;
  m_secondSwitch = second;
}

void CanvasView::SetClearContentType(bool color, bool depth, bool stencil) {
  m_clearColor = color;
  m_clearDepth = depth;
  m_clearStencil = stencil;
  m_framework.SetClearContentType(color, depth, stencil);
}

ICanvasContext* CanvasView::getContext(int32_t index) {
  if (index != 0) return nullptr;
  if (!m_context) {
    m_context = std::make_unique<RecordingCanvasContext>();
    // The sink is set once, when the context is made, so calls recorded from then on have the
    // device's context to go to.
    m_context->setSink(m_framework.Device()->GetContext(0));
  }
  return m_context.get();
}

bool CanvasView::DrawFrame(vitrel::RenderObjectCommiter* commiter) {
  // Counts calls, including those that send nothing.
  ++m_frames;
  m_lastRenderers = 0;
  if (m_context) {
    m_context->swapFrame(m_lastFrame);
  } else {
    // Without a context no calls were recorded, so an earlier list must not linger; only direct
    // drawing can still give a frame.
    m_lastFrame.clear();
    if (!m_drawnDirectly) return false;
  }
  // The open page ends the frame; a frame that is not sent gives its pages
  // back to the pool unread and keeps its image and render-target commands
  // for the next one.
  m_framework.Device()->GetContext(0)->renderFlush();
  // Taken after the flush, so the page just closed belongs to this frame. Each taken frame is then
  // either dropped or committed.
  const CanvasFrame& frame = m_framework.TakeFrame();
  if (!SendsFrame(commiter, frame)) {
    m_framework.DropFrame();
    return false;
  }
  if (m_framework.CommitFrame(commiter)) ++m_lastRenderers;
  return m_lastRenderers > 0;
}

bool CanvasView::SendsFrame(vitrel::RenderObjectCommiter* commiter, const CanvasFrame& frame) const {
  if (commiter == nullptr) return false;
  // With no recorded calls, only a directly drawn view whose device holds commands goes on.
  if (m_lastFrame.empty() && !(m_drawnDirectly && !frame.commands.empty())) return false;
  vitrel::LayoutParameter* layout = commiter->GetLayoutParameter();
  // The layout parameter's framework and render system come first; the committer's framework, and
  // then that framework's render system, fill in.
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : commiter->GetFramework();
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (rs == nullptr && framework != nullptr) rs = framework->GetRenderSystem();
  if (framework == nullptr || rs == nullptr) return false;
  // What was drawn into the device directly is sent as it is.
  if (m_drawnDirectly && !frame.commands.empty()) return true;
  // A frame that draws nothing is not sent; its image commands go with the
  // next one.
  for (const CanvasCall& c : m_lastFrame) {
    // One drawing call is enough; a list of nothing but state changes falls through to false.
    if (c.op == CanvasOp::kFill || c.op == CanvasOp::kStroke || c.op == CanvasOp::kRenderCommand ||
        c.op == CanvasOp::kDrawTexture) {
      return true;
    }
    if (c.op == CanvasOp::kDrawImage) {
      // The context exists here, because DrawFrame empties the list when there is none. An image
      // that is unknown or not yet sent does not count as drawing.
      const auto* image = m_context->findImage(c.id);
      if (image != nullptr && image->sent) return true;
    }
  }
  return false;
}

}  // namespace canvas_2d
