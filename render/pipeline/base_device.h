// The render engine's base of a render device: one object per GL surface
// that hosts the map views drawn into that surface, holds the surface's
// render system, paces frames and runs the logic step (culling phase, on
// the device's logic thread) and the render and present steps (on its GL
// thread) of all its views.
//
// Companions:
//  - the hosted views: a LockedObjectArray with a read-write lock, whose
//    retired views wait on the array's lock-free stack until a reclaim pass
//    (ReclaimIterator) finds them let go by every other holder;
//  - FramePacer: render rate, clock and the time of the last render pass;
//  - ViewRenderList: the views drawn this frame, rebuilt when the view
//    order changed, leaving out opaque views that a later view covers;
//  - DeviceHook: the listener lists fired around the phases.
//
// Frame rates: the pacer's rate is the least common multiple of the render
// rates of the hosted views' frame gates (at most kMaxCombinedFps), the
// device's logic rate that of their logic rates; a gate's rate change
// recomputes both through the gate's change listener, which AddView
// installs and RemoveView and RetireView take out again.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "render/base/locked_object_array.h"
#include "render/base/observer_list.h"
#include "render/base/ref_counted.h"
#include "render/framework/tasks/framework_task.h"
#include "render/handoff/render_task_queue.h"
#include "render/pipeline/base_view.h"
#include "render/system/render_system.h"

namespace vitrel {

class BaseDevice;

// Clock of a device, in milliseconds (the engine wall clock by default).
using DeviceClock = int64_t (*)();

// Hook numbers: fired around the phases by RunCulling, RunRender and
// RunPresent; 6 and 7 are kept for the device's owners.
inline constexpr int32_t kDeviceHookPreCulling = 0;
inline constexpr int32_t kDeviceHookPostCulling = 1;
inline constexpr int32_t kDeviceHookPreRender = 2;
inline constexpr int32_t kDeviceHookPostRender = 3;
inline constexpr int32_t kDeviceHookPrePresent = 4;
inline constexpr int32_t kDeviceHookPostPresent = 5;
inline constexpr int32_t kDeviceHookCount = 8;

// Render rate, clock and last render time of a device. The render thread
// advances the clock and marks passes; the rate may be set on any thread.
class FramePacer {
 public:
  explicit FramePacer(int16_t rate = 60) : rate_(rate) {}

  // Moves the clock to `t` when `t` is later.
  void Advance(int64_t t);
  // At least trunc(1000 / rate) ms since the last render pass.
  bool IsDue() const;
  void MarkRendered() { last_render_.store(Now(), std::memory_order_release); }
  int64_t Now() const { return now_.load(std::memory_order_acquire); }
  int64_t LastRender() const { return last_render_.load(std::memory_order_acquire); }
  int16_t Rate() const { return rate_.load(std::memory_order_acquire); }
  // Stores `rate` (as a 16-bit value) when it differs, then calls the rate
  // callback when it has a target. Rates below 1 are refused.
  void SetRate(int32_t rate);
  // Called with the pacer after a rate change.
  void SetRateCallback(const StateObserver& callback) { callback_ = callback; }

 private:
  std::atomic<int16_t> rate_;
  std::atomic<int64_t> now_{0};
  std::atomic<int64_t> last_render_{0};
  StateObserver callback_;
};

// A listener list of a device. Listeners are added to and removed from the
// pending list under the hook's lock (any thread); a firing refreshes its
// active copy from the pending list when that changed, then calls every
// active listener with the device. One thread fires a hook.
class DeviceHook {
 public:
  DeviceHook();
  ~DeviceHook();
  DeviceHook(const DeviceHook&) = delete;
  DeviceHook& operator=(const DeviceHook&) = delete;

  // False when `listener` is invalid or already installed.
  bool Add(const StateObserver& listener);
  bool Remove(const StateObserver& listener);
  void Fire(BaseDevice* device);

 private:
  std::unique_ptr<ArrayLock> lock_;
  std::vector<StateObserver> pending_;  // guarded by lock_
  std::vector<StateObserver> active_;   // the firing thread's
  std::atomic<bool> dirty_{false};
  bool dispatching_ = false;  // guarded by lock_
};

// The views a device draws this frame, in ascending depth order.
class ViewRenderList {
 public:
  ViewRenderList() = default;
  virtual ~ViewRenderList();
  ViewRenderList(const ViewRenderList&) = delete;
  ViewRenderList& operator=(const ViewRenderList&) = delete;

  // One render pass (render thread): rebuilds the list when the view array
  // changed; when the pacer is due, draws every listed view whose frame gate
  // lets it (with its logic first when `with_logic`), each with the budget
  // now - t + interval where t is the clock after the previous view, and
  // marks the pacer; then finishes every listed view. Whether a view was
  // drawn.
  bool Render(int32_t interval, int64_t now, LockedObjectArray* views, FramePacer* pacer, RenderSystem* render_system,
              bool with_logic, DeviceClock clock);
  // Rebuilds the list when the view array changed since the last rebuild,
  // so that views which left the array are let go even when nothing draws.
  void Refresh(LockedObjectArray* views);
  // Lets every listed view go.
  void Clear() { views_.clear(); }
  const std::vector<SmartPtr<BaseView>>& GetViews() const { return views_; }

 private:
  void Rebuild(LockedObjectArray* views);

  // Counted: a view removed from the array meanwhile stays alive until the
  // next rebuild.
  std::vector<SmartPtr<BaseView>> views_;
  int32_t mode_ = 1;
};

// The reclaim test of a retired view: a view that only the retired stack
// still holds, whose stopped flag is 1 and whose framework finished both
// steps is shut down and let go (true); any other is logged and kept.
struct ReclaimIterator {
  bool operator()(HostedObject* element) const;
};

class BaseDevice : public Task {
 public:
  // Upper bound of the combined frame rates.
  static constexpr int32_t kMaxCombinedFps = 120;
  // Logic budget of the culling phase, in milliseconds.
  static constexpr int32_t kLogicBudgetMs = 30;

  BaseDevice();
  ~BaseDevice() override;
  BaseDevice(const BaseDevice&) = delete;
  BaseDevice& operator=(const BaseDevice&) = delete;

  // --- virtual operations ----------------------------------------------------
  // True at once when a render system is held; else creates the OpenGL ES
  // render system of `version` (0-3; any other: false) and keeps it when its
  // Initialize with (settings, count) succeeds.
  virtual bool CreateRenderSystem(int32_t version, const GraphicsConfig* settings, uint32_t count);
  // True when one is held already; false for null; else keeps a reference.
  virtual bool AttachRenderSystem(RenderSystem* render_system);
  // Lets every view go (slot kInvalidIndex) and empties the render list,
  // then drops the render system (GL thread, or once the threads stopped).
  virtual bool ReleaseResources();
  // Forwards to the render system's context.
  virtual void ResizeSurface(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
  // PreCulling(value) of every view, in array order.
  virtual void NotifyViews(int32_t value);
  // Logic phase (logic thread): the logic tasks, then each view's DoLogic
  // with what is left of kLogicBudgetMs. True.
  virtual bool DoCulling();
  // Render phase (GL thread); false when nothing was due or renderable or no
  // render system is held. With a render system the render list follows the
  // view array also when nothing is due.
  virtual bool DoRender();
  // Swaps the buffers of the render system's context; false without one.
  virtual bool Present();
  // Hosts `view`; its slot, or kInvalidIndex.
  virtual int32_t AddView(BaseView* view);
  // Takes `view` out at once and clears its framework's render system.
  virtual bool RemoveView(BaseView* view);
  // Takes `view` out at once but leaves its framework's render system: for
  // a device whose own staged teardown still runs the view's work on the GL
  // thread (clearing the render system here would race with it).
  bool RemoveViewKeepingRenderSystem(BaseView* view);

  // --- phases with their hooks ---------------------------------------------
  bool RunCulling();
  bool RunRender();
  bool RunPresent();

  // Retires the view of `id`: it leaves the frames at once (stopped flag 1)
  // and waits on the retired stack for ReclaimViews.
  bool RetireView(int32_t id);
  // Reclaim pass (logic thread): releases the retired views that are let go
  // (ReclaimIterator), keeps the others for the next pass; true when none is
  // left.
  bool ReclaimViews();

  // Recombines the frame rates of the hosted views (see the file comment).
  void UpdateFrameRates();

  // Listeners of hook `hook` (0-7), called with the device.
  bool AddHookListener(int32_t hook, const StateObserver& listener);
  bool RemoveHookListener(int32_t hook, const StateObserver& listener);

  // --- accessors -------------------------------------------------------------
  LockedObjectArray* GetViews() const { return views_.get(); }
  ViewRenderList* GetRenderList() const { return render_list_.get(); }
  FramePacer* GetPacer() const { return pacer_.get(); }
  RenderSystem* GetRenderSystem() const { return render_system_.Get(); }
  int16_t GetLogicRate() const { return logic_rate_.load(std::memory_order_acquire); }
  TaskDispatcher* GetLogicTasks() const { return logic_tasks_.Get(); }
  TaskDispatcher* GetRenderTasks() const { return render_tasks_.Get(); }
  // The object handed to every added view (owned; null at start).
  RefCounted* GetSharedRenderView() const { return shared_render_view_.Get(); }
  void SetSharedRenderView(RefCounted* view) { shared_render_view_ = view; }
  // Replaces the clock of the phases (null: the engine wall clock).
  void SetClock(DeviceClock clock);
  DeviceClock GetClock() const { return clock_; }

 protected:
  // Counted references to the hosted views, in array order.
  std::vector<SmartPtr<BaseView>> SnapshotViews() const;

 private:
  void Recombine(const BaseView* departing);
  bool TakeOutView(BaseView* view, bool clear_render_system);
  void FireHook(int32_t hook);

  std::atomic<int16_t> logic_rate_{0};
  std::unique_ptr<LockedObjectArray> views_;
  std::unique_ptr<ViewRenderList> render_list_;
  SmartPtr<RenderSystem> render_system_;
  std::unique_ptr<FramePacer> pacer_;
  SmartPtr<RefCounted> shared_render_view_;
  SmartPtr<TaskDispatcher> logic_tasks_;
  SmartPtr<TaskDispatcher> render_tasks_;
  std::atomic<DeviceHook*> hooks_[kDeviceHookCount] = {};
  DeviceClock clock_;
};

}  // namespace vitrel
