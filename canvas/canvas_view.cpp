#include "canvas/canvas_view.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "canvas/canvas_executor.h"
#include "canvas/canvas_technique_library.h"
#include "canvas/canvas_texture_codes.h"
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
namespace {

bool Finite(float v) { return isfinite(v) != 0; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

CanvasColor ColorOf(const float* args) {
  float c[4];
  for (int i = 0; i < 4; ++i) c[i] = Finite(args[i]) ? Clamp01(args[i]) : 0.0f;
  return CanvasColor{c[0], c[1], c[2], c[3]};
}

bool AllFinite(const float* args, int n) {
  for (int i = 0; i < n; ++i) {
    if (!Finite(args[i])) return false;
  }
  return true;
}

}  // namespace

// --- the render side ---------------------------------------------------------------

CanvasDevice::CanvasDevice(std::string name) : name_(std::move(name)) {}
CanvasDevice::~CanvasDevice() = default;

CanvasContextInner* CanvasDevice::Inner(vitrel::RenderSystem* rs) {
  if (rs == nullptr) return nullptr;
  if (inner_ && rs_ == rs) return inner_.get();
  inner_.reset();
  images_.clear();
  rs_ = rs;
  vitrel::RenderManager* rm = rs->GetRenderManager();
  if (rm == nullptr) return nullptr;
  if (rm->FindTechnique(CANVAS_TECH_SIMPLE) == nullptr &&
      !vitrel::InstallTechniqueLibrary(rm, CreateCanvasTechniqueLibrary())) {
    return nullptr;
  }
  inner_ = CanvasContextInner::Create(rs, name_);
  return inner_.get();
}

int32_t CanvasDevice::TextureOf(CanvasContextInner* inner, int32_t image_id, const CanvasImageSnapshot& snapshot) {
  DeviceImage& entry = images_[image_id];
  if (entry.pixels == snapshot.pixels && entry.texture > 0) return entry.texture;
  if (entry.texture > 0) inner->Renderer().DeleteTexture(entry.texture);
  entry.texture = 0;
  entry.pixels = snapshot.pixels;
  if (!snapshot.pixels || snapshot.width == 0 || snapshot.height == 0) return 0;
  const uint32_t flags = snapshot.premultiplied ? kImageFlagPremultiplied : 0;
  entry.texture = inner->Renderer().CreateTexture(kTextureKindRgba, snapshot.width, snapshot.height, flags,
                                                  snapshot.pixels->data());
  return entry.texture;
}

void CanvasDevice::DropImage(CanvasContextInner* inner, int32_t image_id) {
  auto it = images_.find(image_id);
  if (it == images_.end()) return;
  if (it->second.texture > 0) inner->Renderer().DeleteTexture(it->second.texture);
  images_.erase(it);
}

void CanvasDevice::Replay(vitrel::RenderSystem* rs, const CanvasFrame& frame) {
  CanvasContextInner* inner = Inner(rs);
  if (inner == nullptr) return;
  const CanvasViewport& vp = frame.viewport;
  for (int32_t id : frame.dropped) DropImage(inner, id);
  inner->BeginFrame(0, static_cast<float>(vp.x), static_cast<float>(vp.y), static_cast<float>(vp.width),
                    static_cast<float>(vp.height), 1.0f);
  for (const CanvasCall& c : frame.calls) {
    const float* a = c.args;
    switch (c.op) {
      case CanvasOp::kSave:
        inner->Save();
        break;
      case CanvasOp::kRestore:
        inner->Restore();
        break;
      case CanvasOp::kGlobalAlpha:
        if (Finite(a[0])) inner->Style().SetGlobalAlpha(Clamp01(a[0]));
        break;
      case CanvasOp::kDrawImage: {
        auto it = frame.images.find(c.id);
        if (it == frame.images.end() || !AllFinite(a, 8)) break;
        const CanvasImageSnapshot& image = it->second;
        const int32_t texture = TextureOf(inner, c.id, image);
        if (texture <= 0) break;
        const float iw = static_cast<float>(image.width), ih = static_cast<float>(image.height);
        inner->DrawImage(texture, a[0] / iw, a[1] / ih, a[2] / iw, a[3] / ih, a[4], a[5], a[6], a[7]);
        break;
      }
      case CanvasOp::kCreateImage:
      case CanvasOp::kDeleteImage:
        // Their textures were dropped before the frame.
        break;
      case CanvasOp::kBeginPath:
        inner->BeginPath();
        break;
      case CanvasOp::kClosePath:
        inner->ClosePath();
        break;
      case CanvasOp::kTranslate:
        if (AllFinite(a, 2)) inner->Style().Translate(a[0], a[1]);
        break;
      case CanvasOp::kRoundedRect:
        if (AllFinite(a, 5)) inner->RoundedRect(a[0], a[1], a[2], a[3], a[4]);
        break;
      case CanvasOp::kRect:
        if (AllFinite(a, 4)) inner->Rect(a[0], a[1], a[2], a[3]);
        break;
      case CanvasOp::kClip:
        inner->Clip();
        break;
      case CanvasOp::kFill:
        inner->Fill();
        break;
      case CanvasOp::kStroke:
        inner->Stroke();
        break;
      case CanvasOp::kSetFillColor:
        inner->Style().SetFillColor(ColorOf(a));
        break;
      case CanvasOp::kSetStrokeColor:
        inner->Style().SetStrokeColor(ColorOf(a));
        break;
      case CanvasOp::kSetLineWidth:
        if (Finite(a[0])) inner->Style().SetStrokeWidth(a[0]);
        break;
      case CanvasOp::kMoveTo:
        if (AllFinite(a, 2)) inner->MoveTo(a[0], a[1]);
        break;
      case CanvasOp::kLineTo:
        if (AllFinite(a, 2)) inner->LineTo(a[0], a[1]);
        break;
      case CanvasOp::kRenderFlush:
        break;
      case CanvasOp::kRenderCommand: {
        Canvas2dExecutor executor(inner);
        executor.ParserStringCommand(c.text.data(), static_cast<int>(std::min<size_t>(c.text.size(), INT32_MAX)));
        break;
      }
    }
  }
  // A frame leaves no state behind for the next one.
  while (inner->GetDepth() > 1) inner->Restore();
  inner->ResetState();
  inner->EndFrame();
}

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
    : m_engineId(engineId), m_size(size), m_name(std::move(name)), m_device(vitrel::MakeSmart<CanvasDevice>(m_name)) {}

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

bool CanvasView::DrawFrame(vitrel::RenderObjectCommiter* commiter) {
  ++m_frames;
  m_lastRenderers = 0;
  if (!m_context) {
    m_lastFrame.clear();
    return false;
  }
  m_context->swapFrame(m_lastFrame);
  if (commiter == nullptr || m_lastFrame.empty()) return false;
  vitrel::LayoutParameter* layout = commiter->GetLayoutParameter();
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : commiter->GetFramework();
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (rs == nullptr && framework != nullptr) rs = framework->GetRenderSystem();
  if (framework == nullptr || rs == nullptr) return false;

  // The frame goes to the render thread with copies of the images it
  // draws (the caller may delete or replace an image before the replay).
  CanvasFrame frame;
  frame.viewport = m_viewport;
  frame.calls = m_lastFrame;
  bool draws = false;
  for (const CanvasCall& c : m_lastFrame) {
    if (c.op == CanvasOp::kCreateImage || c.op == CanvasOp::kDeleteImage) {
      m_snapshots.erase(c.id);
      m_droppedImages.push_back(c.id);
    }
    draws = draws || c.op == CanvasOp::kFill || c.op == CanvasOp::kStroke || c.op == CanvasOp::kRenderCommand;
    if (c.op != CanvasOp::kDrawImage || frame.images.count(c.id) != 0) continue;
    const CanvasImage* image = m_context->findImage(c.id);
    if (image == nullptr || image->pixels.empty()) continue;
    draws = true;
    CanvasImageSnapshot& snapshot = m_snapshots[c.id];
    if (!snapshot.pixels) {
      snapshot.pixels = std::make_shared<const std::vector<uint8_t>>(image->pixels);
      snapshot.width = image->width;
      snapshot.height = image->height;
      snapshot.premultiplied = image->premultiplied;
    }
    frame.images[c.id] = snapshot;
  }
  // A frame that draws nothing is not sent; the textures of the images it
  // replaced or deleted go with the next one.
  if (!draws) return false;
  frame.dropped.swap(m_droppedImages);
  m_droppedImages.clear();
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
