// The render engine's side of one map view on a render device.
//
// A BaseView owns the view's Framework and drives it through the two halves
// of a device frame: the logic phases (PreCulling, Culling, DoLogic,
// PostLogic) on the view's logic thread and the render phases (PreRender,
// DoRender, PostRender) on its GL thread. Each phase marks the framework's
// logic or render status busy (2) while it runs and idle (8) after it, and
// stamps the framework's frame record. Tasks posted to the view's logic and
// render task dispatchers run inside Culling and PreRender respectively.
//
// Subclasses override the On* hooks; the base implementations of OnLogic and
// OnRender are the defaults (update and commit the framework; draw the
// framework's frame, into the view's own target when GetTarget gives one).
//
// A FrameGate, owned by the view, limits the default logic and render rates.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "render/base/locked_object_array.h"
#include "render/base/observer_list.h"
#include "render/base/ref_counted.h"
#include "render/framework/frame_rate_limiter.h"
#include "render/framework/framework.h"
#include "render/handoff/render_task_queue.h"

namespace vitrel {

class RenderTarget;

// Hook lists of a view. Lists 0-3 are called by the phase operations; 4-6
// are kept for the view's owners.
inline constexpr int32_t kViewHookCulling = 0;     // in Culling, before the logic tasks
inline constexpr int32_t kViewHookPostLogic = 1;   // in PostLogic, after OnPostLogic
inline constexpr int32_t kViewHookPreRender = 2;   // in PreRender, before the render tasks
inline constexpr int32_t kViewHookPostRender = 3;  // in PostRender, after OnPostRender
inline constexpr int32_t kViewHookCount = 7;

// Frame gate modes.
inline constexpr int32_t kGateModeSuspended = 4;
inline constexpr int32_t kGateModeRunning = 2;
inline constexpr int32_t kGateModeStopped = 8;

// Clock of a frame gate, in milliseconds.
using GateClock = int64_t (*)();

// Limits a view's logic and render frame rates: the view's frame-rate
// limiter (its rates and their change listener, which the hosting render
// device installs) with the render-request byte, an injectable clock and
// mode words that both threads of the view read.
class FrameGate : public FrameRateLimiter {
 public:
  // `clock` gives "now" for ShouldRunLogic (the engine wall clock when null).
  explicit FrameGate(GateClock clock = nullptr);
  ~FrameGate() override;
  FrameGate(const FrameGate&) = delete;
  FrameGate& operator=(const FrameGate&) = delete;

  // False unless the logic mode is 2; true when at least 1000 / logic rate
  // ms (integer part) passed since the last logic frame, which then becomes
  // now.
  virtual bool ShouldRunLogic();
  virtual void SuspendLogic();  // logic mode 4
  virtual void ResumeLogic();   // logic mode 2
  virtual void StopLogic();     // logic mode 8
  // False unless a render was requested and the render mode is 2; otherwise
  // the same interval test as ShouldRunLogic at `time_ms`.
  virtual bool ShouldRender(int64_t time_ms);
  virtual void SuspendRender();  // render mode 4
  virtual void ResumeRender();   // render mode 2
  virtual void StopRender();     // render mode 8

  void ClearRenderRequest() { render_request_.store(0, std::memory_order_release); }
  bool IsRenderRequested() const { return render_request_.load(std::memory_order_acquire) != 0; }
  void RequestRender() { render_request_.store(1, std::memory_order_release); }

  // The limiter's gates are this gate's.
  bool LogicGate() override { return ShouldRunLogic(); }
  void SetLogicModeHold() override { SuspendLogic(); }
  void SetLogicModeOpen() override { ResumeLogic(); }
  void SetLogicModeStop() override { StopLogic(); }
  bool RenderGate(int64_t now_ms) override { return IsEnabled() && ShouldRender(now_ms); }
  void SetRenderModeHold() override { SuspendRender(); }
  void SetRenderModeOpen() override { ResumeRender(); }
  void SetRenderModeStop() override { StopRender(); }

  // Rates in frames per second: the limiter's (0 and negative rates are
  // refused; a change calls the change listener).
  void SetLogicFrameRate(int16_t fps) { SetLogicFps(fps); }
  void SetRenderFrameRate(int16_t fps) { SetRenderFps(fps); }
  int16_t GetLogicFrameRate() const { return GetLogicFps(); }
  int16_t GetRenderFrameRate() const { return GetRenderFps(); }
  int32_t GetLogicMode() const { return logic_mode_.load(std::memory_order_acquire); }
  int32_t GetRenderMode() const { return render_mode_.load(std::memory_order_acquire); }
  int64_t GetLastLogicTime() const { return last_logic_ms_; }
  int64_t GetLastRenderTime() const { return last_render_ms_; }

 private:
  std::atomic<uint8_t> render_request_{1};
  int64_t last_logic_ms_ = 0;
  std::atomic<int32_t> logic_mode_{kGateModeRunning};
  int64_t last_render_ms_ = 0;
  std::atomic<int32_t> render_mode_{kGateModeRunning};
  uint64_t reserved_[4] = {0, 0, 0, 0};
  GateClock clock_;
};

// Rectangle in pixels.
struct ViewRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// What a view looks like: its identifier, rectangles and clear values.
class ViewDescription : public RefCounted {
 public:
  ViewDescription() = default;
  ~ViewDescription() override;

  int32_t id = 0;
  ViewRect view_rect;
  ViewRect target_rect;  // used when the view renders into its own target
  float clear_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float clear_depth = 1.0f;
  int32_t clear_stencil = 0;
  int32_t flags = 1;
};

// Hosted by a render device (BaseDevice) by its description's identifier.
class BaseView : public HostedObject {
 public:
  // Argument of PreRender from the render device.
  static constexpr int32_t kRenderBudgetMs = 1000;

  BaseView();
  ~BaseView() override;
  BaseView(const BaseView&) = delete;
  BaseView& operator=(const BaseView&) = delete;

  // --- virtual operations --------------------------------------------------
  // Initialises and starts the framework; false when its Init fails.
  virtual bool Init();
  // Stops and tears the framework down. Only after the render phase has
  // ended: the framework stops the process while its render status is busy.
  virtual void Shutdown();
  virtual void Reserved0() {}
  // The view's own render target, with a reference for the caller; none in
  // the base.
  virtual RenderTarget* GetTarget() { return nullptr; }
  // True when the clear colour's alpha differs from 1 by more than 0.001.
  virtual bool IsTranslucent();
  // Memory reclaim and trim requests of the host (no phase calls them;
  // nothing in the base).
  virtual void OnReclaimMemory() {}
  virtual void OnTrimMemory() {}
  virtual void OnPreCulling(int32_t argument) { (void)argument; }
  virtual void OnCulling(int32_t argument) { (void)argument; }
  virtual void OnLogic(int32_t argument);
  virtual void OnPostLogic(int32_t argument) { (void)argument; }
  virtual void OnPreRender(int32_t argument) { (void)argument; }
  virtual void OnRender(int32_t argument);
  virtual void OnPostRender(int32_t argument) { (void)argument; }
  virtual void OnFinish() {}

  // --- phase operations (nothing while stopped) ------------------------------
  // Logic thread, in this order each frame.
  void PreCulling(int32_t argument);
  void Culling(int32_t argument);
  void DoLogic(int32_t argument);
  void PostLogic(int32_t argument);
  // GL thread, in this order each frame (PreRender with kRenderBudgetMs).
  void PreRender(int32_t argument);
  void DoRender(int32_t argument);
  void PostRender(int32_t argument);
  void Finish();

  int32_t GetLogicStatus() const;
  int32_t GetRenderStatus() const;

  // --- accessors -------------------------------------------------------------
  Framework* GetFramework() const { return framework_.get(); }
  FrameGate* GetFrameGate() const { return frame_gate_.Get(); }
  // Replaces the frame gate (a reference is taken); null runs every frame.
  void SetFrameGate(FrameGate* gate) { frame_gate_ = gate; }
  ViewDescription& GetDescription() { return description_; }
  const ViewDescription& GetDescription() const { return description_; }
  TaskDispatcher* GetLogicTasks() const { return logic_tasks_.Get(); }
  TaskDispatcher* GetRenderTasks() const { return render_tasks_.Get(); }

  // While non-zero every phase operation returns at once.
  void SetStopped(int32_t stopped) { stopped_.store(stopped, std::memory_order_release); }
  int32_t IsStopped() const { return stopped_.load(std::memory_order_acquire); }

  uint64_t GetViewId() const { return view_id_; }
  void SetViewId(uint64_t id) { view_id_ = id; }
  // Index in the hosting device's view array; kInvalidIndex while not hosted.
  int32_t GetDeviceIndex() const { return device_index_.load(std::memory_order_acquire); }
  void SetDeviceIndex(int32_t index) { device_index_.store(index, std::memory_order_release); }

  // The hosting device's task priority; kInvalidIndex while not hosted.
  int32_t GetOwnerPriority() const { return owner_priority_.load(std::memory_order_acquire); }
  void SetOwnerPriority(int32_t priority) { owner_priority_.store(priority, std::memory_order_release); }
  // A view whose visible flag is clear is left out of the device's render
  // list (set at construction).
  bool IsVisible() const { return visible_.load(std::memory_order_acquire) != 0; }
  void SetVisible(bool visible) { visible_.store(visible ? 1 : 0, std::memory_order_release); }
  // Sort key of the device's render list (ascending: later views draw over
  // earlier ones).
  float GetDepthOrder() const { return depth_order_.load(std::memory_order_acquire); }
  void SetDepthOrder(float order) { depth_order_.store(order, std::memory_order_release); }

  // --- hosting ---------------------------------------------------------------
  int32_t GetHostId() const override { return description_.id; }
  void SetHostSlot(int32_t slot) override { SetDeviceIndex(slot); }
  float GetHostOrder() const override { return GetDepthOrder(); }
  void SetHostStopped(int32_t stopped) override { SetStopped(stopped); }
  // No frame gate, or one whose render request is set.
  bool IsHostRenderable() const override;

  // Hook lists 0..6 (others: false); each entry is invoked with the view.
  bool AddHook(int32_t list, const StateObserver& entry);
  bool RemoveHook(int32_t list, const StateObserver& entry);

 protected:
  // Calls hook list `list` with the view (nothing when never created).
  void CallHooks(int32_t list);

 private:
  ObserverList* HookList(int32_t list);
  bool Stopped() const { return stopped_.load(std::memory_order_acquire) != 0; }

  ViewDescription description_;
  uint64_t view_id_ = UINT64_MAX;
  std::atomic<int32_t> device_index_{kInvalidIndex};
  std::atomic<int32_t> owner_priority_{kInvalidIndex};
  std::atomic<uint8_t> visible_{1};
  std::atomic<float> depth_order_{0.0f};
  SmartPtr<TaskDispatcher> logic_tasks_;
  SmartPtr<TaskDispatcher> render_tasks_;
  std::atomic<int32_t> stopped_{0};
  std::unique_ptr<Framework> framework_;
  SmartPtr<FrameGate> frame_gate_;
  std::atomic<ObserverList*> hooks_[kViewHookCount] = {};
};

}  // namespace vitrel
