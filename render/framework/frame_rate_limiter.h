// A view's frame-rate limiter: gates that let a logic or render frame
// through only when its mode allows it and enough time passed since the
// last frame they let through, and the render frame rate with its one
// change listener.
//
// The rates may be read on any thread (a render device combines the rates
// of its views on whichever thread a rate changed).
#pragma once

#include <stdint.h>

#include <atomic>

#include "render/base/observer_list.h"
#include "render/base/ref_counted.h"

namespace vitrel {

class FrameRateLimiter : public RefCounted {
 public:
  static constexpr int16_t kDefaultFps = 30;
  // Gate modes: only mode 2 lets frames through.
  static constexpr int32_t kModeOpen = 2;
  static constexpr int32_t kModeHold = 4;
  static constexpr int32_t kModeStop = 8;

  FrameRateLimiter() = default;
  ~FrameRateLimiter() override {}

  // Logic gate (reads the engine wall clock).
  virtual bool LogicGate();
  virtual void SetLogicModeHold() { logic_mode_ = kModeHold; }
  virtual void SetLogicModeOpen() { logic_mode_ = kModeOpen; }
  virtual void SetLogicModeStop() { logic_mode_ = kModeStop; }
  // Render gate at `now_ms`; also needs the enabled flag.
  virtual bool RenderGate(int64_t now_ms);
  virtual void SetRenderModeHold() { render_mode_ = kModeHold; }
  virtual void SetRenderModeOpen() { render_mode_ = kModeOpen; }
  virtual void SetRenderModeStop() { render_mode_ = kModeStop; }

  // Keeps the low 16 bits of `fps`. An unchanged rate does nothing; a rate
  // that is 0 or negative as a 16-bit value is refused (the gates divide by
  // it); otherwise the rate is stored and the change listener, when valid,
  // is called. Returns whether the rate changed.
  bool SetRenderFps(int32_t fps);
  // The logic rate, by the same rule and with the same listener.
  bool SetLogicFps(int32_t fps);
  // Replaces the change listener (called with no argument, on the thread
  // that changed the rate). May be called while another thread sets a rate;
  // that setter then calls the listener it found.
  void SetChangeListener(const StateObserver& listener);

  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  int16_t GetLogicFps() const { return logic_fps_.load(std::memory_order_acquire); }
  int16_t GetRenderFps() const { return render_fps_.load(std::memory_order_acquire); }
  int32_t GetLogicMode() const { return logic_mode_; }
  int32_t GetRenderMode() const { return render_mode_; }
  int64_t GetLastLogicTime() const { return last_logic_ms_; }
  int64_t GetLastRenderTime() const { return last_render_ms_; }

  // Gate test shared by both gates: mode 2 and at least trunc(1000 / fps)
  // ms since `*last_ms`; a frame let through records `now_ms`.
  static bool Gate(int32_t mode, int16_t fps, int64_t now_ms, int64_t* last_ms);

 private:
  // Stores `fps` into `rate` by the rule of SetRenderFps.
  bool SetRate(std::atomic<int16_t>& rate, int32_t fps);

  bool enabled_ = true;
  std::atomic<int16_t> logic_fps_{kDefaultFps};
  int64_t last_logic_ms_ = 0;
  int32_t logic_mode_ = kModeOpen;
  std::atomic<int16_t> render_fps_{kDefaultFps};
  int64_t last_render_ms_ = 0;
  int32_t render_mode_ = kModeOpen;
  volatile int32_t listener_lock_ = 0;  // spin lock over listener_
  StateObserver listener_;
};

}  // namespace vitrel
