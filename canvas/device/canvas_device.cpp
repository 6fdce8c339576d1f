#include "canvas/device/canvas_device.h"

#include <math.h>

#include <functional>
#include <thread>
#include <utility>

#include "canvas/canvas_executor.h"
#include "canvas/canvas_technique_library.h"
#include "canvas/canvas_texture_codes.h"
#include "canvas/device/canvas_2d_context.h"
#include "canvas/device/canvas_frame.h"
#include "render/base/log.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"

namespace canvas_2d {
namespace {

uint32_t RoundUpPow2(uint32_t n) {
  uint32_t c = 1;
  while (c < n && c < (1u << 31)) c <<= 1;
  return c;
}

void Backoff(int* spins) {
  if (++*spins % kCanvasPoolSpinsPerYield == 0) std::this_thread::yield();
}

}  // namespace

// --- the pool ----------------------------------------------------------------------

PagePool::PagePool(uint32_t capacity)
    : capacity_(RoundUpPow2(capacity == 0 ? 1 : capacity)), slots_(new std::atomic<PageCommand*>[capacity_]) {
  for (uint32_t i = 0; i < capacity_; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
}

bool PagePool::Push(PageCommand* command) {
  uint32_t r = reserve_.load(std::memory_order_seq_cst);
  for (;;) {
    if (r - read_.load(std::memory_order_seq_cst) >= capacity_) {
      // Full, unless another pusher moved on meanwhile.
      const uint32_t now = reserve_.load(std::memory_order_seq_cst);
      if (now == r) return false;
      r = now;
      continue;
    }
    if (reserve_.compare_exchange_weak(r, r + 1, std::memory_order_seq_cst)) break;
  }
  slots_[r & (capacity_ - 1)].store(command, std::memory_order_seq_cst);
  // Slots are published in reservation order: wait for the earlier ones.
  int spins = 0;
  for (;;) {
    uint32_t expected = r;
    if (publish_.compare_exchange_weak(expected, r + 1, std::memory_order_seq_cst)) return true;
    Backoff(&spins);
  }
}

PageCommand* PagePool::Pop() {
  int spins = 0;
  for (;;) {
    uint32_t i = read_.load(std::memory_order_seq_cst);
    if (static_cast<int32_t>(publish_.load(std::memory_order_seq_cst) - i) <= 0) return nullptr;
    PageCommand* item = slots_[i & (capacity_ - 1)].load(std::memory_order_seq_cst);
    if (read_.compare_exchange_weak(i, i + 1, std::memory_order_seq_cst)) return item;
    Backoff(&spins);
  }
}

uint32_t PagePool::Size() const {
  const int32_t n =
      static_cast<int32_t>(publish_.load(std::memory_order_seq_cst) - read_.load(std::memory_order_seq_cst));
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// --- the device ------------------------------------------------------------------------

CanvasDevice::CanvasDevice(std::string name, vitrel::SmartPtr<vitrel::CommandSystem> commands)
    : name_(std::move(name)),
      commands_(commands ? std::move(commands) : vitrel::MakeSmart<vitrel::CommandSystem>()),
      own_target_(static_cast<int32_t>(vitrel::NextUniqueId() & 0x7fffffff)),
      page_executor_(vitrel::MakeSmart<CanvasPageExecutor>(this)),
      image_executor_(vitrel::MakeSmart<CanvasImageExecutor>(this)),
      target_executor_(vitrel::MakeSmart<CanvasRenderTargetExecutor>(this)) {
  // Registered before the device is shared with other threads.
  commands_->RegisterExecutor(page_executor_.Get());
  commands_->RegisterExecutor(image_executor_.Get());
  commands_->RegisterExecutor(target_executor_.Get());
  held_.reserve(kCanvasPagePoolCapacity);
}

CanvasDevice::~CanvasDevice() {
  for (auto& c : contexts_) c.reset();
  held_.clear();
  // Commands still queued are dropped unread (their pages with them).
  CanvasCommandList queued;
  commands_->Drain(queued);
  queued.clear();
  Uninit();
  page_executor_->Detach();
  image_executor_->Detach();
  target_executor_->Detach();
  commands_->UnregisterExecutor(page_executor_.Get());
  commands_->UnregisterExecutor(image_executor_.Get());
  commands_->UnregisterExecutor(target_executor_.Get());
  while (PageCommand* page = pool_.Pop()) page->Release();
}

Canvas2dContextImpl* CanvasDevice::GetContext(unsigned index) {
  if (index == 0 && !contexts_[0]) contexts_[0] = std::make_unique<Canvas2dContextImpl>(this);
  return index < 2 ? contexts_[index].get() : nullptr;
}

vitrel::SmartPtr<PageCommand> CanvasDevice::TakePage() {
  if (PageCommand* pooled = pool_.Pop()) {
    if (pooled->GetRefCount() == vitrel::kRefCountBias) {
      // Only the pool held it: its reference becomes the taker's.
      pooled->pooled = false;
      return vitrel::SmartPtr<PageCommand>::Adopt(pooled);
    }
    // Still held elsewhere (the render thread): back it goes; a full pool
    // drops it together with the pool's reference.
    if (!pool_.Push(pooled)) {
      pooled->pooled = false;
      pooled->Release();
    }
  }
  pages_made_.fetch_add(1, std::memory_order_relaxed);
  return vitrel::MakeSmart<PageCommand>();
}

void CanvasDevice::Submit(const vitrel::SmartPtr<CanvasCommand>& command) {
  if (command) commands_->AddCommand(command.Get());
}

void CanvasDevice::TakeSubmitted(CanvasCommandList* commands) {
  commands->clear();
  if (!held_.empty()) {
    // Storage swaps, nothing is copied: `held_` gets the list's old storage.
    commands->swap(held_);
    held_.clear();
  }
  commands_->Drain(*commands);
}

void CanvasDevice::Unsent(CanvasCommandList* commands) {
  // Whatever was held is older than these (TakeSubmitted emptied it).
  for (auto& c : *commands) {
    if (!c) continue;
    if (c->executor_type == kCanvasCommandTypePage) {
      RecyclePage(static_cast<PageCommand*>(c.Get()));
    } else {
      held_.push_back(std::move(c));
    }
  }
  commands->clear();
}

void CanvasDevice::NoteFailedRenderTarget(int32_t id) {
  last_failed_target_.store(id, std::memory_order_relaxed);
  failed_targets_.fetch_add(1, std::memory_order_relaxed);
}

bool CanvasDevice::ExecuteResourceCommand(CanvasCommand* command) {
  if (command == nullptr) return false;
  if (command->executor_type == kCanvasCommandTypeImage) return image_executor_->Execute(command);
  if (command->executor_type == kCanvasCommandTypeRenderTarget) return target_executor_->Execute(command);
  return false;
}

bool CanvasDevice::Resolve(int32_t id, int32_t* texture, float* width, float* height) {
  CanvasImage* image = images_.GetImage(id);
  if (image == nullptr || inner_ == nullptr || !image->CreateTexture(inner_.get(), name_.c_str())) return false;
  if (image->Width() == 0 || image->Height() == 0) return false;
  VITREL_LOGI("canvas", "DrawImage id=%d ptr=%p", image->Id(), static_cast<void*>(image));
  *texture = image->TextureId();
  *width = static_cast<float>(image->Width());
  *height = static_cast<float>(image->Height());
  return true;
}

void CanvasDevice::SetDensity(float x) {
  if (x >= kCanvasMinScale) density_.store(x, std::memory_order_relaxed);
}

void CanvasDevice::SetUserScale(float x) {
  if (x >= kCanvasMinScale) user_scale_.store(x, std::memory_order_relaxed);
}

void CanvasDevice::SetOffscreenRatio(float x) {
  if (!(x >= kCanvasOffscreenRatioLow)) {
    x = 0.0f;  // NaN too
  } else if (x > kCanvasOffscreenRatioHigh) {
    x = 1.0f;
  }
  offscreen_ratio_.store(x, std::memory_order_relaxed);
}

void CanvasDevice::RecyclePage(PageCommand* page) {
  if (page == nullptr || page->pooled || page->executor_type != kCanvasCommandTypePage) return;
  // The page is emptied, marked and referenced before it is published: once
  // in the pool, the recording side may take it at any moment.
  page->Empty();
  page->pooled = true;
  page->AddRef();
  if (!pool_.Push(page)) {
    page->pooled = false;
    page->Release();
  }
}

bool CanvasDevice::Init(vitrel::RenderSystem* rs) {
  if (rs == nullptr) return false;
  if (inner_ && rs_ == rs) return true;
  Uninit();
  rs_ = rs;
  vitrel::RenderManager* rm = rs->GetRenderManager();
  if (rm == nullptr) return false;
  if (rm->FindTechnique(CANVAS_TECH_SIMPLE) == nullptr &&
      !vitrel::InstallTechniqueLibrary(rm, CreateCanvasTechniqueLibrary())) {
    VITREL_LOGE("canvas", "canvas techniques not installed for %s", name_.c_str());
    return false;
  }
  inner_ = CanvasContextInner::Create(rs, name_);
  return inner_ != nullptr;
}

void CanvasDevice::Uninit() {
  if (inner_ && target_made_) inner_->DestroyRenderTarget(own_target_);
  target_made_ = false;
  if (inner_) glyph_textures_.EndBatch(true);
  glyph_textures_.Begin(nullptr, nullptr);
  images_.ForEachImage([](CanvasImage* image) { image->DeleteTexture(); });
  images_.Clear();
  inner_.reset();
  rs_ = nullptr;
}

void CanvasDevice::Close() {
  closed_.store(true, std::memory_order_release);
  Uninit();
}

void CanvasDevice::Replay(vitrel::RenderSystem* rs, const CanvasFrame& frame) {
  if (frame.density >= kCanvasMinScale) SetDensity(frame.density);
  if (Closed() || !Init(rs)) {
    for (const auto& c : frame.commands) {
      if (c && c->executor_type == kCanvasCommandTypePage) RecyclePage(static_cast<PageCommand*>(c.Get()));
    }
    return;
  }
  CanvasContextInner* inner = inner_.get();
  const CanvasViewport& vp = frame.viewport;
  ReplayState state;
  state.viewport = &vp;
  state.density = Density();
  // A frame that the own target would only copy over the framebuffer as it
  // is is drawn there straight away; the target goes, and the next frame
  // that needs one makes it empty, as the first did.
  const bool direct = DrawsAsPlainCopy(frame);
  if (direct && target_made_) {
    inner->DestroyRenderTarget(own_target_);
    target_made_ = false;
  }
  state.offscreen = !direct && PrepareOwnTarget(vp);
  direct_frames_.fetch_add(direct ? 1 : 0, std::memory_order_relaxed);
  state.clear = frame.clear;
  Canvas2dExecutor executor(inner);
  executor.SetScales(UserScale(), state.density);
  executor.SetOwnTarget(OwnTargetId());
  executor.SetImageResolver(this);
  state.executor = &executor;
  glyph_textures_.Begin(inner, &executor);
  executor.SetTextDrawer(&glyph_textures_);
  // Every command goes to its executor through the command system, in the
  // order it was submitted: pages are drawn in frames, and an image or
  // render-target command between them ends the frame first, so that it
  // sees what the pages before it drew and the pages after it see what it
  // made.
  replay_ = &state;
  for (const auto& c : frame.commands) commands_->DispatchNow(c.Get());
  EndReplayFrame();
  replay_ = nullptr;
  glyph_textures_.EndBatch(false);
  // A frame leaves no state behind for the next one.
  while (inner->GetDepth() > 1) inner->Restore();
  inner->ResetState();
  if (state.offscreen) PresentOwnTarget(vp);
  for (const auto& c : frame.commands) {
    if (c && c->executor_type == kCanvasCommandTypePage) RecyclePage(static_cast<PageCommand*>(c.Get()));
  }
}

bool CanvasDevice::ReplayPage(PageCommand* page) {
  if (replay_ == nullptr || page == nullptr || inner_ == nullptr) return false;
  ReplayState& state = *replay_;
  CanvasContextInner* inner = inner_.get();
  if (!state.open) {
    const CanvasViewport& vp = *state.viewport;
    const float d = state.density;
    inner->BeginFrame(0, d * static_cast<float>(vp.x), d * static_cast<float>(vp.y), d * static_cast<float>(vp.width),
                      d * static_cast<float>(vp.height), 1.0f);
    if (state.offscreen && state.first) {
      inner->Style().BindRenderTarget(own_target_);
      // Frames are drawn whole: the target starts each one empty.
      if (state.clear) inner->ClearTarget();
    }
    state.first = false;
    state.open = true;
  }
  state.executor->ParserPage(*page);
  return true;
}

void CanvasDevice::EndReplayFrame() {
  if (replay_ == nullptr || !replay_->open) return;
  inner_->EndFrame();
  replay_->open = false;
}

bool CanvasDevice::DrawsAsPlainCopy(const CanvasFrame& frame) const {
  // Texel for pixel, from an empty target, drawn over.
  if (!frame.clear || OffscreenRatio() < 1.0f) return false;
  bool draws = false;
  for (const auto& c : frame.commands) {
    if (!c) continue;
    if (c->executor_type == kCanvasCommandTypePage) {
      if (!static_cast<const PageCommand*>(c.Get())->OnlyDrawsOver()) return false;
      draws = true;
    } else if (c->executor_type == kCanvasCommandTypeRenderTarget) {
      // Read-backs read the target a frame draws into.
      return false;
    }
  }
  return draws;
}

bool CanvasDevice::PrepareOwnTarget(const CanvasViewport& vp) {
  const float ratio = OffscreenRatio();
  if (ratio < kCanvasOffscreenRatioLow) {
    if (target_made_) inner_->DestroyRenderTarget(own_target_);
    target_made_ = false;
    return false;
  }
  const float w = static_cast<float>(vp.width), h = static_cast<float>(vp.height);
  const float d = Density(), s = UserScale();
  const auto same = [](float a, float b) { return fabsf(a - b) <= 1e-8f; };
  const bool need = !target_made_ || !same(w, target_width_) || !same(h, target_height_) ||
                    !same(ratio, target_ratio_) || !same(d, target_density_);
  VITREL_LOGI("canvas", "CheckNeedChangeFBO %f, %d", ratio, need ? 1 : 0);
  const float tw = d * ratio * w, th = d * ratio * h, scale = d * ratio * s;
  if (!need) {
    // The caller's scale alone changed: the target keeps its size and its
    // content, and what is drawn into it takes the new scale.
    if (!same(s, target_user_scale_) && inner_->CreateRenderTarget(own_target_, tw, th, scale)) {
      target_user_scale_ = s;
    }
    return true;
  }
  if (!target_made_) {
    target_made_ = inner_->CreateRenderTarget(own_target_, tw, th, scale);
    if (!target_made_) {
      // The frame draws straight into the framebuffer instead.
      VITREL_LOGE("canvas", "own target %d of %f x %f not made, drawing directly", own_target_, tw, th);
      NoteFailedRenderTarget(own_target_);
      return false;
    }
    VITREL_LOGI("canvas", "ChangeFBO fbo:%d", own_target_);
  } else {
    // A new target of the new size gets the old content, then takes the
    // own id.
    const int32_t fresh = static_cast<int32_t>(vitrel::NextUniqueId() & 0x7fffffff);
    if (!inner_->CreateRenderTarget(fresh, tw, th, scale)) {
      // The old target stays (drawn at its old size).
      VITREL_LOGE("canvas", "own target %d of %f x %f not remade, keeping the old one", own_target_, tw, th);
      NoteFailedRenderTarget(own_target_);
      return true;
    }
    inner_->BeginFrame(2, d * static_cast<float>(vp.x), d * static_cast<float>(vp.y), d * w, d * h, 1.0f);
    inner_->Save();
    inner_->Style().SetGlobalAlpha(1.0f);
    inner_->Style().SetCompositeOperation(0);
    inner_->Style().SetFillColor(CanvasColor{1.0f, 1.0f, 1.0f, 1.0f});
    inner_->Style().BindRenderTarget(fresh);
    const float f = target_ratio_ * target_density_;
    inner_->DrawRenderTarget(own_target_, 0, 0, target_width_ * f, target_height_ * f, 0, 0, tw, th);
    inner_->Restore();
    inner_->EndFrame();
    inner_->SwapRenderTargets(own_target_, fresh);
    inner_->DestroyRenderTarget(fresh);
    VITREL_LOGI("canvas", "ChangeFBO old:%d, new:%d", own_target_, fresh);
  }
  target_width_ = w;
  target_height_ = h;
  target_ratio_ = ratio;
  target_density_ = d;
  target_user_scale_ = s;
  return true;
}

void CanvasDevice::PresentOwnTarget(const CanvasViewport& vp) {
  const float d = target_density_, f = target_ratio_ * target_density_;
  inner_->BeginFrame(1, d * static_cast<float>(vp.x), d * static_cast<float>(vp.y), d * static_cast<float>(vp.width),
                     d * static_cast<float>(vp.height), 1.0f);
  inner_->Save();
  inner_->Style().SetGlobalAlpha(1.0f);
  inner_->Style().ResetTransform();
  inner_->Style().SetCompositeOperation(0);
  inner_->Style().BindRenderTarget(0);
  inner_->DrawRenderTarget(own_target_, 0, 0, target_width_ * f, target_height_ * f, 0, 0,
                           static_cast<float>(vp.width) * d, static_cast<float>(vp.height) * d);
  inner_->Restore();
  inner_->EndFrame();
}

}  // namespace canvas_2d
