/*
 * Hosts views and drives them through culling, rendering and presenting, with a hook fired before
 * and after each phase. The views live in a locked array; the render list is derived from it as
 * the sorted views worth drawing, and is rebuilt when the array is dirty. The pacer holds the
 * current time and the frame rate and decides whether a frame is due. That rate is combined from
 * the frame gates of the hosted views and worked out again when a gate reports a change or a view
 * comes or goes. Work that calls into views runs on a snapshot of counted references, not on the
 * array itself.
 */
#include "render/pipeline/base_device.h"

#include <algorithm>

#include "render/base/log.h"
#include "render/framework/framework.h"
#include "render/gles/render_system_factory.h"
#include "render/system/render_context.h"

namespace vitrel {

namespace {

// Euclid's method: for 60 and 24 the remainders are 12 and then 0, so the answer is 12. A zero b
// returns a unchanged.
int64_t Gcd(int64_t a, int64_t b) {
  while (b != 0) {
    int64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Least common multiple of the combined value so far (0: none yet) and
// `rate`, at most BaseDevice::kMaxCombinedFps.
int32_t CombineRate(int32_t combined, int32_t rate) {
  // A rate below 1 does not take part, so the combined value passes through.
  if (rate < 1) return combined;
  if (combined < 1) return std::min(rate, BaseDevice::kMaxCombinedFps);
  // Dividing before multiplying keeps the number small, and 64 bits hold the product before the
  // cap is applied. For 60 and 24 this is 60 / 12 * 24 = 120, a rate at which both fit a whole
  // number of times.
  int64_t lcm = static_cast<int64_t>(combined) / Gcd(combined, rate) * rate;
  return static_cast<int32_t>(std::min<int64_t>(lcm, BaseDevice::kMaxCombinedFps));
}

// Containment of one rectangle in another (edges may touch).
bool ViewRectContains(const ViewRect& outer, const ViewRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

}  // namespace

// ---------------------------------------------------------------------------
// FramePacer

void FramePacer::Advance(int64_t t) {
  // Time moves forward only; an earlier or equal reading leaves the stored time as it is.
  if (t > now_.load(std::memory_order_acquire)) now_.store(t, std::memory_order_release);
}

bool FramePacer::IsDue() const {
  const int16_t rate = Rate();
  // Also keeps the division below away from zero.
  if (rate < 1) return false;
  // The period is cut to whole milliseconds: a rate of 60 gives 16, a rate of 30 gives 33.
  return Now() - LastRender() >= static_cast<int64_t>(1000.0 / static_cast<double>(rate));
}

void FramePacer::SetRate(int32_t rate) {
  // Keeps the low 16 bits as a signed number, so 40000 turns negative and is dropped by the next
  // line together with 0 and an unchanged rate.
  const int16_t value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(rate) & 0xFFFFu));
  if (value < 1 || value == Rate()) return;
  // Stored before the callback runs, so a listener that reads the rate sees the new one.
  rate_.store(value, std::memory_order_release);
  if (callback_.IsValid()) callback_.Invoke(this);
}

// ---------------------------------------------------------------------------
// DeviceHook

DeviceHook::DeviceHook() : lock_(MakeMutexArrayLock()) {}

DeviceHook::~DeviceHook() {}

// Changes the pending list only; the listener is first called by the next Fire, which copies that
// list. An invalid or already listed listener is refused with false.
bool DeviceHook::Add(const StateObserver& listener) {
  if (!listener.IsValid()) return false;
  lock_->Lock();
  const bool known = std::find(pending_.begin(), pending_.end(), listener) != pending_.end();
  if (!known) {
    pending_.push_back(listener);
    dirty_.store(true, std::memory_order_release);
  }
  lock_->Unlock();
  return !known;
}

// Takes the listener out of the pending list. The active list is not touched here, so a Fire
// already under way still calls it.
bool DeviceHook::Remove(const StateObserver& listener) {
  lock_->Lock();
  auto it = std::find(pending_.begin(), pending_.end(), listener);
  const bool found = it != pending_.end();
  if (found) {
    pending_.erase(it);
    dirty_.store(true, std::memory_order_release);
  }
  lock_->Unlock();
  return found;
}

// Refreshes the active list if the pending one has changed, then calls the listeners with the lock
// released, so that they can add or remove listeners themselves.
void DeviceHook::Fire(BaseDevice* device) {
  if (dirty_.load(std::memory_order_acquire)) {
    active_.clear();
    lock_->Lock();
    if (dispatching_) VITREL_FATAL(kLogTagCore, "device hook %p refreshed while dispatching", static_cast<void*>(this));
    dispatching_ = true;
    active_.insert(active_.end(), pending_.begin(), pending_.end());
    // Cleared while the lock is still held. After the unlock, an Add could slip in between the
    // copy and this store, and its change would go unnoticed.
    dirty_.store(false, std::memory_order_release);
    dispatching_ = false;
    lock_->Unlock();
  }
  for (const StateObserver& listener : active_) listener.Invoke(device);
}

// ---------------------------------------------------------------------------
// ViewRenderList

ViewRenderList::~ViewRenderList() {}

// Expects the array to be sorted already, because its order becomes the drawing order. Hidden
// views are left out, and so are views that a later opaque view covers completely.
void ViewRenderList::Rebuild(LockedObjectArray* views) {
  views_.clear();
  std::vector<SmartPtr<BaseView>> sorted;
  views->ForEach([&sorted](RefCounted* item) { sorted.emplace_back(static_cast<BaseView*>(item)); });
  if (sorted.size() == 1) {
    if (sorted[0]->IsVisible()) views_.push_back(sorted[0]);
    return;
  }
  for (SmartPtr<BaseView>& view : sorted) {
    if (!view->IsVisible()) continue;
    if (!view->IsTranslucent()) {
      // An opaque view hides every listed view whose rectangle it contains.
      const ViewRect& rect = view->GetDescription().view_rect;
      // Only views placed earlier are dropped, since the current one is added afterwards. An
      // opaque view over 0 to 100 removes an earlier one over 10 to 50, or one with the same
      // rectangle, while translucent views added later stay on top.
      views_.erase(std::remove_if(views_.begin(), views_.end(),
                                  [&rect](const SmartPtr<BaseView>& listed) {
                                    return ViewRectContains(rect, listed->GetDescription().view_rect);
                                  }),
                   views_.end());
    }
    views_.push_back(std::move(view));
  }
}

void ViewRenderList::Refresh(LockedObjectArray* views) {
  if (!views->IsDirty()) return;
  // Sorting comes first, as Rebuild takes the array in the order it finds it.
  views->Sort(mode_);
  Rebuild(views);
}

// Draws the listed views if a frame is due, and reports whether any of them was drawn. Views
// without a gate are drawn in each due frame; the others ask their gate.
bool ViewRenderList::Render(int32_t interval, int64_t now, LockedObjectArray* views, FramePacer* pacer,
                            RenderSystem* render_system, bool with_logic, DeviceClock clock) {
  (void)render_system;
  Refresh(views);
  bool drawn = false;
  if (pacer->IsDue()) {
    int64_t t = now;
    for (const SmartPtr<BaseView>& view : views_) {
      FrameGate* gate = view->GetFrameGate();
      if (gate == nullptr || gate->ShouldRender(now)) {
        // The budget is what is left of the interval. With an interval of 16, the first view gets
        // 16; if the clock has moved 5 past now by the second, that one gets 11. It can become
        // negative when earlier views overrun.
        const int32_t budget = static_cast<int32_t>(now - t + interval);
        if (with_logic) view->DoLogic(budget);
        view->DoRender(budget);
        drawn = true;
      }
      t = clock();
    }
    // Marked even if the gates held back each view, so the next period counts from this pass.
    pacer->MarkRendered();
  }
  // Runs whether or not a frame was due.
  for (const SmartPtr<BaseView>& view : views_) view->Finish();
  return drawn;
}

// ---------------------------------------------------------------------------
// ReclaimIterator

bool ReclaimIterator::operator()(HostedObject* element) const {
  BaseView* view = static_cast<BaseView*>(element);
  const int32_t ref = view->GetRefCount();
  const int32_t live = view->IsStopped();
  const int32_t logic = view->GetLogicStatus();
  const int32_t render = view->GetRenderStatus();
  // Shutdown requires four things at once: no reference beyond the base count, a stopped view, and
  // both logic and render idle. Otherwise the state is reported and the view is kept by answering
  // false.
  if (ref == kRefCountBias && live == 1 && logic == kFrameStatusIdle && render == kFrameStatusIdle) {
    view->Shutdown();
    return true;
  }
  VITREL_REPORT(kLogTagCore, "view->ref=%d, liveState=%d, logicaStatus=%d, renderStatus=%d", ref, live, logic, render);
  return false;
}

// ---------------------------------------------------------------------------
// BaseDevice

BaseDevice::BaseDevice()
    : views_(std::make_unique<LockedObjectArray>(true)),
      render_list_(std::make_unique<ViewRenderList>()),
      pacer_(std::make_unique<FramePacer>(60)),
      logic_tasks_(MakeSmart<TaskDispatcher>()),
      render_tasks_(MakeSmart<TaskDispatcher>()),
      clock_(&EngineTimeMillis) {}

BaseDevice::~BaseDevice() {
  for (auto& slot : hooks_) delete slot.exchange(nullptr, std::memory_order_acq_rel);
  pacer_.reset();
  render_list_.reset();
  // Hosted views no longer call back into this device.
  for (const SmartPtr<BaseView>& view : SnapshotViews()) {
    // The listener is bound to this device, and a view may outlive it through references held
    // elsewhere; without this a later rate change would call into a destroyed object.
    if (FrameGate* gate = view->GetFrameGate()) gate->SetChangeListener(StateObserver());
  }
  views_.reset();
  shared_render_view_ = nullptr;
  render_system_ = nullptr;
  render_tasks_ = nullptr;
  logic_tasks_ = nullptr;
}

// A null clock restores the engine's own.
void BaseDevice::SetClock(DeviceClock clock) { clock_ = clock ? clock : &EngineTimeMillis; }

// An existing render system counts as success and the arguments are then ignored. Otherwise the
// version must be 0 to 3.
bool BaseDevice::CreateRenderSystem(int32_t version, const GraphicsConfig* settings, uint32_t count) {
  if (render_system_) return true;
  if (version < 0 || version > 3) return false;
  SmartPtr<RenderSystem> created =
      SmartPtr<RenderSystem>::Adopt(vitrel::CreateRenderSystem(static_cast<RenderSystemVersion>(version)));
  if (!created) return false;
  if (!created->Initialize(settings, count)) return false;
  // Stored only after Initialize has succeeded, so a failed attempt leaves the device empty and
  // the call can be repeated.
  render_system_ = std::move(created);
  return true;
}

bool BaseDevice::AttachRenderSystem(RenderSystem* render_system) {
  if (render_system_) return true;
  if (render_system == nullptr) return false;
  render_system_ = render_system;  // AddRef stops the process on a dead object
  return true;
}

bool BaseDevice::ReleaseResources() {
  for (const SmartPtr<BaseView>& view : SnapshotViews()) {
    if (FrameGate* gate = view->GetFrameGate()) gate->SetChangeListener(StateObserver());
  }
  views_->Clear();
  // The render list holds references of its own, so clearing the array alone would keep its views
  // alive.
  render_list_->Clear();
  render_system_ = nullptr;
  return true;
}

void BaseDevice::ResizeSurface(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
  (void)x;
  (void)y;
  if (!render_system_) return;
  if (RenderContext* context = render_system_->GetRenderContext()) context->Resize(width, height);
}

void BaseDevice::NotifyViews(int32_t value) {
  for (const SmartPtr<BaseView>& view : SnapshotViews()) view->PreCulling(value);
}

bool BaseDevice::DoCulling() {
  const int64_t t0 = clock_();
  logic_tasks_->Dispatch();
  int64_t now = t0;
  for (const SmartPtr<BaseView>& view : SnapshotViews()) {
    // One budget is shared by the views. The first gets it in full, as now still equals t0; later
    // ones get what remains, with the time spent on the dispatched tasks counted as well.
    view->DoLogic(static_cast<int32_t>(kLogicBudgetMs - (now - t0)));
    now = clock_();
  }
  return true;
}

bool BaseDevice::DoRender() {
  // Comes before the early returns, so the pacer's time advances even when nothing can be drawn.
  pacer_->Advance(clock_());
  if (!render_system_) return false;
  render_list_->Refresh(views_.get());
  if (!pacer_->IsDue() || !views_->AnyRenderable()) return false;
  // The context is made current before the render tasks and the views run, since both may issue
  // graphics calls.
  if (RenderContext* context = render_system_->GetRenderContext()) context->MakeCurrent();
  render_tasks_->Dispatch();
  const int32_t interval = static_cast<int32_t>(1000.0f / static_cast<float>(pacer_->Rate()));
  // Logic is switched off here because DoCulling already runs it. The result is ignored: true
  // means that a frame was attempted, even if the gates let no view through.
  render_list_->Render(interval, pacer_->Now(), views_.get(), pacer_.get(), render_system_.Get(), false, clock_);
  return true;
}

bool BaseDevice::Present() {
  if (!render_system_) return false;
  RenderContext* context = render_system_->GetRenderContext();
  if (context == nullptr) return false;
  return context->SwapBuffers();
}

int32_t BaseDevice::AddView(BaseView* view) {
  if (view == nullptr) return kInvalidIndex;
  const int32_t slot = views_->Add(view);
  if (slot == kInvalidIndex) return kInvalidIndex;
  view->SetOwnerPriority(GetPriority());
  if (render_system_) view->GetFramework()->SetRenderSystem(render_system_.Get());
  if (FrameGate* gate = view->GetFrameGate()) {
    // Takes the new view's rates into account now; the listener bound next repeats this when the
    // gate changes.
    UpdateFrameRates();
    gate->SetChangeListener(StateObserver::Bind(this, &BaseDevice::UpdateFrameRates));
  }
  return slot;
}

// Also takes the render system away from the view's framework, unlike the variant below, which
// leaves it in place.
bool BaseDevice::RemoveView(BaseView* view) { return TakeOutView(view, true); }

bool BaseDevice::RemoveViewKeepingRenderSystem(BaseView* view) { return TakeOutView(view, false); }

bool BaseDevice::TakeOutView(BaseView* view, bool clear_render_system) {
  if (view == nullptr) return false;
  SmartPtr<HostedObject> hosted = views_->getRefById(view->GetHostId());
  // The id must lead back to this very view; one hosted elsewhere, or not at all, is refused
  // before anything about it is changed. The counted reference keeps the view alive through the
  // steps below.
  if (hosted.Get() != view) return false;
  view->SetOwnerPriority(kInvalidIndex);
  FrameGate* gate = view->GetFrameGate();
  if (gate != nullptr) gate->SetChangeListener(StateObserver());
  if (clear_render_system) view->GetFramework()->SetRenderSystem(nullptr);
  // The departing view no longer counts.
  if (gate != nullptr) Recombine(view);
  return views_->Remove(view);
}

// Moves the view out of use without shutting it down; ReclaimViews later applies the test in
// ReclaimIterator to the retired ones.
bool BaseDevice::RetireView(int32_t id) {
  SmartPtr<HostedObject> hosted = views_->getRefById(id);
  if (!hosted) return false;
  BaseView* view = static_cast<BaseView*>(hosted.Get());
  view->SetOwnerPriority(kInvalidIndex);
  if (FrameGate* gate = view->GetFrameGate()) gate->SetChangeListener(StateObserver());
  if (!views_->Retire(id)) return false;
  UpdateFrameRates();
  return true;
}

bool BaseDevice::ReclaimViews() { return views_->ReclaimRetired(ReclaimIterator()); }

void BaseDevice::UpdateFrameRates() { Recombine(nullptr); }

// Folds the rates of the gated views, except the departing one, into one render and one logic
// rate. Starting from 0 lets the first valid rate stand as it is; gates at 30 and 20 then give 60,
// subject to the cap.
void BaseDevice::Recombine(const BaseView* departing) {
  int32_t render = 0;
  int32_t logic = 0;
  views_->ForEach([&](RefCounted* item) {
    const BaseView* view = static_cast<const BaseView*>(item);
    if (view == departing) return;
    const FrameGate* gate = view->GetFrameGate();
    if (gate == nullptr) return;
    render = CombineRate(render, gate->GetRenderFrameRate());
    logic = CombineRate(logic, gate->GetLogicFrameRate());
  });
  // Without a gated view the rates stay as they are.
  if (render < 1 || logic < 1) return;
  pacer_->SetRate(render);
  logic_rate_.store(static_cast<int16_t>(logic), std::memory_order_release);
}

// Copies the views into counted references, so a caller can call into them after the walk has
// ended, and they stay alive even if they leave the array meanwhile.
std::vector<SmartPtr<BaseView>> BaseDevice::SnapshotViews() const {
  std::vector<SmartPtr<BaseView>> views;
  views.reserve(views_->Count());
  views_->ForEach([&views](RefCounted* item) { views.emplace_back(static_cast<BaseView*>(item)); });
  return views;
}

bool BaseDevice::AddHookListener(int32_t hook, const StateObserver& listener) {
  if (hook < 0 || hook >= kDeviceHookCount) return false;
  std::atomic<DeviceHook*>& slot = hooks_[hook];
  DeviceHook* current = slot.load(std::memory_order_acquire);
  if (current == nullptr) {
    auto created = std::make_unique<DeviceHook>();
    // Two threads may both find the slot empty. The one that loses the exchange receives the
    // winner's hook in current, and its own is freed on leaving the block, so both listeners end
    // up in the same hook.
    if (slot.compare_exchange_strong(current, created.get(), std::memory_order_acq_rel)) {
      current = created.release();
    }
  }
  return current->Add(listener);
}

bool BaseDevice::RemoveHookListener(int32_t hook, const StateObserver& listener) {
  if (hook < 0 || hook >= kDeviceHookCount) return false;
  // Hooks are deleted only by the destructor, so the loaded pointer stays valid while the device
  // lives.
  DeviceHook* current = hooks_[hook].load(std::memory_order_acquire);
  return current != nullptr && current->Remove(listener);
}

// Does no range check: the index must be one of the device hook constants. A hook that never had a
// listener is simply absent and costs one load.
void BaseDevice::FireHook(int32_t hook) {
  if (DeviceHook* current = hooks_[hook].load(std::memory_order_acquire)) current->Fire(this);
}

bool BaseDevice::RunCulling() {
  FireHook(kDeviceHookPreCulling);
  const bool result = DoCulling();
  // The later hook fires whatever the phase returned, so listeners can rely on the pair; the
  // render and present runs below keep the same rule.
  FireHook(kDeviceHookPostCulling);
  return result;
}

bool BaseDevice::RunRender() {
  FireHook(kDeviceHookPreRender);
  const bool result = DoRender();
  FireHook(kDeviceHookPostRender);
  return result;
}

bool BaseDevice::RunPresent() {
  FireHook(kDeviceHookPrePresent);
  const bool result = Present();
  FireHook(kDeviceHookPostPresent);
  return result;
}

}  // namespace vitrel
