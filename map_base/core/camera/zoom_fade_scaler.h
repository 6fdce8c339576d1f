// The zoom fade scaler: a per-frame callback in the framework's first frame
// list that turns the fractional part of the zoom into a fade scale, so that
// content of the next zoom level fades in during the first part of each zoom
// step (the low key). The render effects read the scale, the keys and the
// mode.
//
// Threads: Enable and Disable run on the view's logic thread, the callback
// where the framework runs its first frame list; the values are single
// atomics, read by the render effects without locks.
#pragma once

#include <stdint.h>

#include <atomic>

namespace vitrel {
class Framework;
}

namespace maco {

// Float states of the fade keys (the low key first) and the zoom the scale
// is taken from.
inline constexpr int32_t kFloatStateZoomFadeLowKey = 13;
inline constexpr int32_t kFloatStateZoomFadeSecondKey = 14;
inline constexpr int32_t kFloatStateZoomFadeThirdKey = 15;
inline constexpr int32_t kFloatStateZoomFadeFourthKey = 16;

// The frame list that runs the callback.
inline constexpr int32_t kZoomFadeFrameList = 0;

class ZoomFadeScaler {
 public:
  // Defaults of the keys; a key read outside (0, 1] takes its default.
  static constexpr float kDefaultLowKey = 0.5f;
  static constexpr float kDefaultKey = 0.2f;
  // Mode before the first Enable.
  static constexpr int32_t kNoMode = -1;

  ZoomFadeScaler();
  // Leaves the frame list of its framework when still registered there; the
  // framework must still exist then.
  ~ZoomFadeScaler();
  ZoomFadeScaler(const ZoomFadeScaler&) = delete;
  ZoomFadeScaler& operator=(const ZoomFadeScaler&) = delete;

  // The process-wide instance, made by the first request and never
  // configured here.
  static ZoomFadeScaler* GetShared();

  // Nothing when already configured with the same `on` and `mode`.
  // Otherwise stores them with the framework, reads the keys from the
  // framework's float states 13 to 16, and registers the callback in the
  // framework's first frame list (`on`) or takes it out. A callback still
  // registered with an earlier framework leaves that framework's list.
  void Enable(vitrel::Framework* framework, bool on, int32_t mode);
  // When on, configured and `framework` is the stored one: off, not
  // configured, and the callback leaves the frame list.
  void Disable(vitrel::Framework* framework);

  // The frame callback: scale = f / low key while the zoom's fractional
  // part f lies in [0, low key], else 1 (also for a negative zoom).
  void UpdateZoomFadeScale(vitrel::Framework* framework);

  float GetZoomLevelScale() const { return zoom_level_scale_.load(std::memory_order_relaxed); }
  float GetLowKey() const { return low_key_.load(std::memory_order_relaxed); }
  float GetSecondKey() const { return second_key_.load(std::memory_order_relaxed); }
  float GetThirdKey() const { return third_key_.load(std::memory_order_relaxed); }
  float GetFourthKey() const { return fourth_key_.load(std::memory_order_relaxed); }
  int32_t GetFadeMode() const { return mode_.load(std::memory_order_relaxed); }
  bool IsConfigured() const { return configured_; }
  bool IsOn() const { return on_; }
  vitrel::Framework* GetFramework() const { return framework_; }

 private:
  bool configured_ = false;
  bool on_ = false;
  std::atomic<float> zoom_level_scale_{0.0f};
  std::atomic<float> low_key_{kDefaultLowKey};
  std::atomic<float> second_key_{kDefaultKey};
  std::atomic<float> third_key_{kDefaultKey};
  std::atomic<float> fourth_key_{0.0f};
  std::atomic<int32_t> mode_{kNoMode};
  vitrel::Framework* framework_ = nullptr;
};

}  // namespace maco
