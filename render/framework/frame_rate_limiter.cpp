#include "render/framework/frame_rate_limiter.h"

#include "render/framework/framework.h"

namespace vitrel {

bool FrameRateLimiter::Gate(int32_t mode, int16_t fps, int64_t now_ms, int64_t* last_ms) {
  if (mode != kModeOpen || fps <= 0) return false;
  int64_t interval = static_cast<int64_t>(1000.0f / static_cast<float>(fps));
  if (now_ms - *last_ms < interval) return false;
  *last_ms = now_ms;
  return true;
}

bool FrameRateLimiter::LogicGate() { return Gate(logic_mode_, logic_fps_, EngineTimeMillis(), &last_logic_ms_); }

bool FrameRateLimiter::RenderGate(int64_t now_ms) {
  if (!enabled_) return false;
  return Gate(render_mode_, render_fps_, now_ms, &last_render_ms_);
}

bool FrameRateLimiter::SetRenderFps(int32_t fps) {
  int16_t rate = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(fps) & 0xFFFFu));
  if (rate == render_fps_) return false;
  // The gates divide by the rate: 0 and negative rates are refused.
  if (rate <= 0) return false;
  render_fps_ = rate;
  if (listener_.IsValid()) listener_.Invoke(nullptr);
  return true;
}

}  // namespace vitrel
