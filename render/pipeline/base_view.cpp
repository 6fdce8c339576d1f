/*
 * Runs a view's frame as logic steps (Culling, DoLogic, PostLogic) and render steps (PreRender,
 * DoRender, PostRender) around its framework, and paces both halves through a frame gate. Each of
 * these steps returns at once for a stopped view, otherwise marks its half of the framework's
 * frame record busy, does its work and marks it idle again. The first step of each half stamps the
 * begin time that the last step needs for the duration, so the order within a half matters. Hook
 * lists are created on first use and belong to the view.
 */
#include "render/pipeline/base_view.h"

#include <math.h>

#include "render/math/math.h"
#include "render/system/render_system.h"
#include "render/system/render_target.h"

namespace vitrel {

namespace {

// Integer part of 1000 / fps: the shortest interval between two frames.
int64_t BaseViewFrameInterval(int16_t fps) {
  // Rates below 1 count as 1, which avoids a division by zero: 0 fps gives 1000 ms, 60 fps gives
  // 16 ms (16.67 cut off).
  int32_t rate = fps < 1 ? 1 : fps;
  return static_cast<int64_t>(1000.0 / rate);
}

}  // namespace

// ---------------------------------------------------------------------------
// FrameGate

FrameGate::FrameGate(GateClock clock) : clock_(clock ? clock : &EngineTimeMillis) { (void)reserved_; }

FrameGate::~FrameGate() {}

// A true result uses up the slot by stamping the time, so ask once per logic step. The stamp is
// the actual time, not the due time, so lateness is not caught up.
bool FrameGate::ShouldRunLogic() {
  if (logic_mode_.load(std::memory_order_acquire) != kGateModeRunning) return false;
  int64_t now = clock_();
  if (now - last_logic_ms_ < BaseViewFrameInterval(GetLogicFps())) return false;
  last_logic_ms_ = now;
  return true;
}

void FrameGate::SuspendLogic() { logic_mode_.store(kGateModeSuspended, std::memory_order_release); }
void FrameGate::ResumeLogic() { logic_mode_.store(kGateModeRunning, std::memory_order_release); }
void FrameGate::StopLogic() { logic_mode_.store(kGateModeStopped, std::memory_order_release); }

// Paced by the caller's time, not the gate's own clock. At 60 fps and a last render at 100, 115 is
// refused and 116 passes. The render request is only tested here; BaseView::OnRender clears it.
bool FrameGate::ShouldRender(int64_t time_ms) {
  if (!IsRenderRequested() || render_mode_.load(std::memory_order_acquire) != kGateModeRunning) return false;
  if (time_ms - last_render_ms_ < BaseViewFrameInterval(GetRenderFps())) return false;
  last_render_ms_ = time_ms;
  return true;
}

void FrameGate::SuspendRender() { render_mode_.store(kGateModeSuspended, std::memory_order_release); }
void FrameGate::ResumeRender() { render_mode_.store(kGateModeRunning, std::memory_order_release); }
void FrameGate::StopRender() { render_mode_.store(kGateModeStopped, std::memory_order_release); }

// ---------------------------------------------------------------------------
// ViewDescription

ViewDescription::~ViewDescription() {}

// ---------------------------------------------------------------------------
// BaseView

BaseView::BaseView()
    : logic_tasks_(MakeSmart<TaskDispatcher>()),
      render_tasks_(MakeSmart<TaskDispatcher>()),
      framework_(std::make_unique<Framework>()),
      frame_gate_(MakeSmart<FrameGate>()) {}

BaseView::~BaseView() {
  // The slots are raw pointers, so the lists must be deleted by hand; a slot never used holds
  // null, which delete ignores.
  for (auto& slot : hooks_) delete slot.exchange(nullptr, std::memory_order_acq_rel);
  frame_gate_ = nullptr;
  framework_.reset();
  render_tasks_ = nullptr;
  logic_tasks_ = nullptr;
}

bool BaseView::Init() {
  if (!framework_->Init()) return false;
  framework_->Start();
  return true;
}

void BaseView::Shutdown() {
  framework_->Stop();
  framework_->Uninit();
}

// A view without a gate counts as renderable, just as OnLogic then runs unpaced.
bool BaseView::IsHostRenderable() const {
  FrameGate* gate = frame_gate_.Get();
  return gate == nullptr || gate->IsRenderRequested();
}

// Opaque means a clear alpha within 0.001 of 1: 0.9995 is opaque, 0.99 is translucent.
bool BaseView::IsTranslucent() { return fabsf(description_.clear_color[3] - 1.0f) > 0.001f; }

// A refusal by the gate skips the whole step, commit included. PreLogic needs a running framework,
// while UpdateLogic and CommitFrame are called in whatever life state it has.
void BaseView::OnLogic(int32_t argument) {
  FrameGate* gate = frame_gate_.Get();
  if (gate != nullptr && !gate->ShouldRunLogic()) return;
  if (framework_->GetLifeState() == kFrameworkRunning) framework_->PreLogic();
  framework_->UpdateLogic(argument);
  framework_->CommitFrame(argument);
}

void BaseView::OnRender(int32_t argument) {
  RenderSystem* render_system = framework_->GetRenderSystem();
  // Leaving before the request is cleared keeps it pending until a render system is there.
  if (render_system == nullptr) return;
  // Cleared before drawing, so that a request made while this frame is drawn survives for the next
  // one.
  if (FrameGate* gate = frame_gate_.Get()) gate->ClearRenderRequest();
  render_system->PushState(17);

  // The reference GetTarget hands out goes at the end of the frame.
  const SmartPtr<RenderTarget> held = SmartPtr<RenderTarget>::Adopt(GetTarget());
  RenderTarget* target = held.Get();
  // A view with its own target uses the target's rectangle, otherwise its place in the surface.
  const ViewRect& rect = target ? description_.target_rect : description_.view_rect;
  Viewport viewport;
  viewport.x = static_cast<int16_t>(rect.left);
  viewport.y = static_cast<int16_t>(rect.top);
  // The rectangle holds edges, the viewport a size: left 10 and right 650 give width 640. Values
  // must fit in 16 signed bits.
  viewport.width = static_cast<int16_t>(rect.right - rect.left);
  viewport.height = static_cast<int16_t>(rect.bottom - rect.top);
  viewport.min_depth = 0.0f;
  viewport.max_depth = 1.0f;
  render_system->SetViewport(viewport);

  // Only a view's own target is cleared here. Without one the view draws over what the surface
  // already holds.
  if (target != nullptr) {
    render_system->PushRenderTarget(target);
    Vector4f color;
    color.x = description_.clear_color[0];
    color.y = description_.clear_color[1];
    color.z = description_.clear_color[2];
    color.w = description_.clear_color[3];
    render_system->Clear(kClearColor | kClearDepth | kClearStencil, color, description_.clear_stencil,
                         description_.clear_depth);
  }
  framework_->DrawFrame(argument);
  if (target != nullptr) render_system->PopRenderTarget(target);

  render_system->PopState();
}

void BaseView::PreCulling(int32_t argument) {
  if (Stopped()) return;
  OnPreCulling(argument);
}

// Opens the logic half: PostLogic measures from the begin time set here. Hooks run first, then the
// queued logic tasks, then OnCulling.
void BaseView::Culling(int32_t argument) {
  if (Stopped()) return;
  FrameRecord& frame = framework_->GetFrameRecord();
  frame.logic_status.store(kFrameStatusBusy, std::memory_order_release);
  frame.logic_begin_ms = EngineTimeMillis();
  ++frame.logic_frame_count;
  CallHooks(kViewHookCulling);
  logic_tasks_->Dispatch();
  OnCulling(argument);
  frame.logic_status.store(kFrameStatusIdle, std::memory_order_release);
}

// The status returns to idle even when the gate refused the logic, so idle says that no step is
// running, not that logic was done.
void BaseView::DoLogic(int32_t argument) {
  if (Stopped()) return;
  FrameRecord& frame = framework_->GetFrameRecord();
  frame.logic_status.store(kFrameStatusBusy, std::memory_order_release);
  OnLogic(argument);
  frame.logic_status.store(kFrameStatusIdle, std::memory_order_release);
}

void BaseView::PostLogic(int32_t argument) {
  if (Stopped()) return;
  FrameRecord& frame = framework_->GetFrameRecord();
  frame.logic_status.store(kFrameStatusBusy, std::memory_order_release);
  OnPostLogic(argument);
  CallHooks(kViewHookPostLogic);
  frame.logic_end_ms = EngineTimeMillis();
  // Covers the whole span since Culling, including waits between the steps: begin 1000 and end
  // 1012 give 12 ms.
  frame.logic_duration_ms = frame.logic_end_ms - frame.logic_begin_ms;
  frame.logic_status.store(kFrameStatusIdle, std::memory_order_release);
}

void BaseView::PreRender(int32_t argument) {
  if (Stopped()) return;
  FrameRecord& frame = framework_->GetFrameRecord();
  frame.render_status.store(kFrameStatusBusy, std::memory_order_release);
  frame.render_begin_ms = EngineTimeMillis();
  ++frame.render_frame_count;
  CallHooks(kViewHookPreRender);
  // Queued render tasks run before OnPreRender and the later DoRender, so both see their effects.
  render_tasks_->Dispatch();
  OnPreRender(argument);
  frame.render_status.store(kFrameStatusIdle, std::memory_order_release);
}

void BaseView::DoRender(int32_t argument) {
  if (Stopped()) return;
  FrameRecord& frame = framework_->GetFrameRecord();
  frame.render_status.store(kFrameStatusBusy, std::memory_order_release);
  OnRender(argument);
  frame.render_status.store(kFrameStatusIdle, std::memory_order_release);
}

void BaseView::PostRender(int32_t argument) {
  if (Stopped()) return;
  FrameRecord& frame = framework_->GetFrameRecord();
  frame.render_status.store(kFrameStatusBusy, std::memory_order_release);
  // The reverse of PreRender: the handler goes first, then the hooks, and both count towards the
  // duration.
  OnPostRender(argument);
  CallHooks(kViewHookPostRender);
  frame.render_end_ms = EngineTimeMillis();
  frame.render_duration_ms = frame.render_end_ms - frame.render_begin_ms;
  frame.render_status.store(kFrameStatusIdle, std::memory_order_release);
}

void BaseView::Finish() {
  if (Stopped()) return;
  OnFinish();
}

int32_t BaseView::GetLogicStatus() const {
  // The acquire load pairs with the release stores of the steps: whoever reads idle also sees what
  // the finished step wrote before it.
  return framework_->GetFrameRecord().logic_status.load(std::memory_order_acquire);
}

int32_t BaseView::GetRenderStatus() const {
  return framework_->GetFrameRecord().render_status.load(std::memory_order_acquire);
}

// Does not check `list`; AddHook does that before calling.
ObserverList* BaseView::HookList(int32_t list) {
  std::atomic<ObserverList*>& slot = hooks_[list];
  ObserverList* current = slot.load(std::memory_order_acquire);
  if (current != nullptr) return current;
  // Installed by whichever thread gets there first (a losing candidate is
  // freed here); the view frees the installed list when it goes.
  auto created = std::make_unique<ObserverList>(1);
  // When another thread was first, the failed exchange loads its list into `current`, which is
  // returned below.
  if (slot.compare_exchange_strong(current, created.get(), std::memory_order_acq_rel)) return created.release();
  return current;
}

bool BaseView::AddHook(int32_t list, const StateObserver& entry) {
  if (list < 0 || list >= kViewHookCount) return false;
  return HookList(list)->Add(entry);
}

bool BaseView::RemoveHook(int32_t list, const StateObserver& entry) {
  if (list < 0 || list >= kViewHookCount) return false;
  // Reads the slot directly instead of through HookList, so removing from a list never used
  // creates nothing and returns false.
  ObserverList* current = hooks_[list].load(std::memory_order_acquire);
  return current != nullptr && current->Remove(entry);
}

void BaseView::CallHooks(int32_t list) {
  ObserverList* current = hooks_[list].load(std::memory_order_acquire);
  // Listeners get a BaseView pointer as void*, so they must cast it back to BaseView*, not
  // straight to a derived class.
  if (current != nullptr) current->Notify(static_cast<void*>(this));
}

}  // namespace vitrel
