// The view transition of a map view: a value that runs from its start value
// over a duration, kept in the base view's object registry under id 5.
#pragma once

#include <stdint.h>

#include <atomic>

#include "render/framework/framework.h"

namespace veld {

class MapViewTransition : public vitrel::RegistryObject {
 public:
  static constexpr int32_t kStateIdle = 0;
  static constexpr int32_t kStateRunning = 1;
  static constexpr int32_t kStateFinished = 2;

  MapViewTransition() {}
  ~MapViewTransition() override {}

  // Starts in `direction` (0 out, 1 in) from `value` over `durationMs`.
  void Start(int32_t direction, float value, int32_t durationMs, int64_t startMs) {
    m_direction = direction;
    m_value = value;
    m_durationMs = durationMs;
    m_startMs = startMs;
    m_state.store(kStateRunning, std::memory_order_release);
  }
  void Finish() { m_state.store(kStateFinished, std::memory_order_release); }
  int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  float GetValue() const { return m_value; }
  int32_t GetDirection() const { return m_direction; }
  int32_t GetDuration() const { return m_durationMs; }
  int64_t GetStartTime() const { return m_startMs; }

 private:
  std::atomic<int32_t> m_state{kStateIdle};
  int32_t m_direction = 0;
  float m_value = 1.0f;
  int32_t m_durationMs = 0;
  int64_t m_startMs = 0;
};

}  // namespace veld
