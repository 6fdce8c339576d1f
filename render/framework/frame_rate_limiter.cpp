/*
 * Paces logic and render frames against separate last-passed times, and changes the rates behind
 * those gates. Both rates share one validation path and one listener.
 */
#include "render/framework/frame_rate_limiter.h"

#include "qtk/lock.h"
#include "render/framework/framework.h"

namespace vitrel {

bool FrameRateLimiter::Gate(int32_t mode, int16_t fps, int64_t now_ms, int64_t* last_ms) {
  if (mode != kModeOpen || fps <= 0) return false;
  // Truncated to whole milliseconds: 30 fps gives 33 and 60 gives 16. Above 1000 fps it is 0.
  int64_t interval = static_cast<int64_t>(1000.0f / static_cast<float>(fps));
  // A refused frame leaves the recorded time alone, so waiting time keeps adding up.
  if (now_ms - *last_ms < interval) return false;
  *last_ms = now_ms;
  return true;
}

bool FrameRateLimiter::LogicGate() { return Gate(logic_mode_, GetLogicFps(), EngineTimeMillis(), &last_logic_ms_); }

bool FrameRateLimiter::RenderGate(int64_t now_ms) {
  if (!enabled_) return false;
  return Gate(render_mode_, GetRenderFps(), now_ms, &last_render_ms_);
}

bool FrameRateLimiter::SetRate(std::atomic<int16_t>& rate, int32_t fps) {
  // For example, 65566 wraps to 30 and is accepted, while 40000 becomes -25536 and is refused.
  int16_t value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(fps) & 0xFFFFu));
  if (value == rate.load(std::memory_order_acquire)) return false;
  // The gates divide by the rate: 0 and negative rates are refused.
  if (value <= 0) return false;
  rate.store(value, std::memory_order_release);
  StateObserver listener;
  {
    // Copied under the spin lock but invoked after it, so the listener may itself call
    // SetChangeListener.
    qtk::SpinLockGuard guard(&listener_lock_);
    listener = listener_;
  }
  if (listener.IsValid()) listener.Invoke(nullptr);
  return true;
}

void FrameRateLimiter::SetChangeListener(const StateObserver& listener) {
  qtk::SpinLockGuard guard(&listener_lock_);
  listener_ = listener;
}

bool FrameRateLimiter::SetRenderFps(int32_t fps) { return SetRate(render_fps_, fps); }

bool FrameRateLimiter::SetLogicFps(int32_t fps) { return SetRate(logic_fps_, fps); }

}  // namespace vitrel
