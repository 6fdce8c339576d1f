#include "canvas/device/canvas_framework.h"

#include <utility>

#include "map_base/core/node/render_object_commiter.h"
#include "render/base/log.h"
#include "render/system/render_system.h"

namespace canvas_2d {
namespace {

constexpr char kFrameworkTag[] = "canvas";

}  // namespace

// --- the frame's render object ------------------------------------------------------

CanvasReplayRenderer::CanvasReplayRenderer() { SetBlended(true); }
CanvasReplayRenderer::~CanvasReplayRenderer() = default;

void CanvasReplayRenderer::Render(vitrel::RenderDrawParameter* parameter) {
  if (parameter == nullptr || parameter->render_system == nullptr || !device_) return;
  // The older frames that never ran, oldest first: the chain is reversed in
  // place (each link then names the next newer frame) and let go of as it
  // is walked.
  vitrel::SmartPtr<CanvasReplayRenderer> node = std::move(previous_);
  vitrel::SmartPtr<CanvasReplayRenderer> oldest;
  while (node) {
    vitrel::SmartPtr<CanvasReplayRenderer> older = std::move(node->previous_);
    node->previous_ = std::move(oldest);
    oldest = std::move(node);
    node = std::move(older);
  }
  while (oldest) {
    oldest->ReplayOnce(parameter->render_system);
    vitrel::SmartPtr<CanvasReplayRenderer> newer = std::move(oldest->previous_);
    oldest = std::move(newer);
  }
  ReplayOnce(parameter->render_system);
}

void CanvasReplayRenderer::ReplayOnce(vitrel::RenderSystem* rs) {
  if (Executed() || !device_) return;
  device_->Replay(rs, frame_);
  // The pages are back in the pool: only the pool may hold them now.
  frame_.commands.clear();
  executed_.store(true, std::memory_order_release);
}

void CanvasReplayRenderer::Set(const vitrel::SmartPtr<CanvasDevice>& device, CanvasFrame* frame,
                               vitrel::SmartPtr<CanvasReplayRenderer> previous) {
  device_ = device;
  std::swap(frame_, *frame);
  // A frame the pipeline dropped unreplayed (and no later frame ran) still
  // gives its pages back.
  if (!frame->commands.empty()) device->Unsent(&frame->commands);
  chain_depth_ = previous ? previous->ChainDepth() + 1 : 0;
  previous_ = std::move(previous);
  executed_.store(false, std::memory_order_release);
}

void CanvasReplayRenderer::GiveBack(CanvasFrame* frame) {
  std::swap(frame_, *frame);
  device_.Reset();
  previous_.Reset();
}

// --- the frame driver ---------------------------------------------------------------

Canvas2dFramework::Canvas2dFramework(std::string name)
    : commands_(vitrel::MakeSmart<vitrel::CommandSystem>()),
      device_(vitrel::MakeSmart<CanvasDevice>(std::move(name), commands_)) {
  frame_.commands.reserve(kCanvasPagePoolCapacity);
  renderers_.reserve(kCanvasRendererPoolCapacity);
}

Canvas2dFramework::~Canvas2dFramework() {
  // Pages of a frame never sent go back to the pool before the device goes.
  device_->Unsent(&frame_.commands);
  retained_.Reset();
  renderers_.clear();
}

bool Canvas2dFramework::Init(vitrel::RenderSystem* rs) {
  if (rs == nullptr) return false;
  device_->Open();
  if (!device_->Init(rs)) return false;
  rs_ = rs;
  return true;
}

void Canvas2dFramework::Uninit() {
  device_->Close();
  rs_ = nullptr;
}

void Canvas2dFramework::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  viewport_.x = x;
  viewport_.y = y;
  viewport_.width = width < kCanvasMinViewportSide ? 1 : width;
  viewport_.height = height < kCanvasMinViewportSide ? 1 : height;
}

void Canvas2dFramework::SetDensity(float density) {
  if (density >= kCanvasMinScale) density_.store(density, std::memory_order_relaxed);
}

void Canvas2dFramework::SetClearBeforeDraw(bool enable, bool through_render_pass) {
  clear_before_draw_.store(enable, std::memory_order_relaxed);
  clear_through_pass_.store(through_render_pass, std::memory_order_relaxed);
}

void Canvas2dFramework::SetClearContentType(bool color, bool depth, bool stencil) {
  clear_color_ = color;
  clear_depth_ = depth;
  clear_stencil_ = stencil;
  VITREL_LOGI(kFrameworkTag, "Clear color:%d depth:%d stencil:%d", color ? 1 : 0, depth ? 1 : 0, stencil ? 1 : 0);
}

int32_t Canvas2dFramework::GetClearFlag() const {
  const int32_t flags = (clear_color_ ? static_cast<int32_t>(vitrel::kClearColor) : 0) |
                        (clear_depth_ ? static_cast<int32_t>(vitrel::kClearDepth) : 0) |
                        (clear_stencil_ ? static_cast<int32_t>(vitrel::kClearStencil) : 0);
  VITREL_LOGI(kFrameworkTag, "Clear color:%d depth:%d stencil:%d", clear_color_ ? 1 : 0, clear_depth_ ? 1 : 0,
              clear_stencil_ ? 1 : 0);
  return flags;
}

const CanvasFrame& Canvas2dFramework::TakeFrame() {
  device_->TakeSubmitted(&frame_.commands);
  frame_.viewport = viewport_;
  frame_.density = Density();
  frame_.clear = ClearBeforeDraw() && clear_color_;
  return frame_;
}

bool Canvas2dFramework::CommitFrame(vitrel::RenderObjectCommiter* commiter) {
  if (commiter == nullptr) {
    DropFrame();
    return false;
  }
  // A frame that ran needs no successor to run it; a chain that grew past
  // its bound (frames committed, none drawn) is let go of.
  if (retained_ && retained_->Executed()) retained_.Reset();
  if (retained_ && retained_->ChainDepth() + 1 > kCanvasMaxChainedFrames) {
    VITREL_LOGW(kFrameworkTag, "%d frames never drawn: dropped", retained_->ChainDepth() + 1);
    retained_.Reset();
  }
  vitrel::SmartPtr<CanvasReplayRenderer> renderer = AcquireRenderer();
  renderer->Set(device_, &frame_, retained_);
  if (commiter->Commit(renderer.Get())) {
    retained_ = renderer;
    return true;
  }
  // Refused: the frame comes back and is dropped.
  renderer->GiveBack(&frame_);
  DropFrame();
  return false;
}

void Canvas2dFramework::DropFrame() { device_->Unsent(&frame_.commands); }

bool Canvas2dFramework::DrawFrame(vitrel::RenderObjectCommiter* commiter) {
  VITREL_LOGI(kFrameworkTag, "DrawFrame Begin %p ------->", static_cast<void*>(this));
  bool drawn = false;
  TakeFrame();
  if (commiter != nullptr) {
    if (frame_.commands.empty() && device_->OffscreenRatio() <= kCanvasOffscreenRatioLow) {
      device_->SetDensity(Density());
    } else {
      drawn = CommitFrame(commiter);
    }
  } else if (rs_ != nullptr) {
    // The render thread's own frame: cleared as set, replayed at once.
    if (ClearBeforeDraw() && !frame_.commands.empty()) {
      rs_->Clear(static_cast<uint32_t>(GetClearFlag()),
                 vitrel::Vector4f{clear_colour_[0], clear_colour_[1], clear_colour_[2], clear_colour_[3]}, 0, 0.0f);
    }
    device_->Replay(rs_, frame_);
    frame_.commands.clear();
    drawn = true;
  }
  if (!drawn) DropFrame();
  VITREL_LOGI(kFrameworkTag, "DrawFrame End %p <-------", static_cast<void*>(this));
  return drawn;
}

vitrel::SmartPtr<CanvasReplayRenderer> Canvas2dFramework::AcquireRenderer() {
  for (auto& r : renderers_) {
    if (r->GetRefCount() != vitrel::kRefCountBias) continue;
    r->SetFlagWord(vitrel::RenderObj::kDefaultFlagWord);
    r->SetBlended(true);
    return r;
  }
  vitrel::SmartPtr<CanvasReplayRenderer> fresh = vitrel::MakeSmart<CanvasReplayRenderer>();
  if (renderers_.size() < kCanvasRendererPoolCapacity) renderers_.push_back(fresh);
  return fresh;
}

}  // namespace canvas_2d
