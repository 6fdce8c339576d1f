/*
 * Derives the speed classifier's scale from a float state, and measures the centre's pixel speed
 * against the centre and time kept from the previous call.
 */
#include "map_base/core/param/core_camera_motion.h"

#include <math.h>

#include "map_base/core/param/core_state_queries.h"
#include "map_base/core/param/core_user_parameter_ids.h"

namespace {

// Camera speed scale: inches to metres and 30 degrees.
constexpr float kMetresPerInch = 0.0254f;
constexpr float kThirtyDegrees = 0.5235988f;
constexpr float kPerThousand = 1000.0f;

}  // namespace

CoreCameraMotion::CoreCameraMotion() : m_zoomFade(std::make_unique<maco::ZoomFadeScaler>()) {}

void CoreCameraMotion::SetCameraSpeedScale(const vitrel::StateMachine* states, float value) {
  // Without a state machine the base is 0, so the scale is 0 and the classifier answers no
  // threshold.
  const float base = maco::ReadFloatState(states, maco::kFloatStateCameraSpeedScale);
  m_speedClassifier.SetScale((base * value) / kMetresPerInch * kThirtyDegrees / kPerThousand);
}

float CoreCameraMotion::CalcCenterChangeRate(double x, double y, int64_t nowMicros, float pixelsPerUnit) {
  float rate = -1.0f;
  if (m_hasLastCenter && nowMicros > m_lastCenterMicros) {
    const double seconds = static_cast<double>(nowMicros - m_lastCenterMicros) / 1e6;
    // A move of (3, 4) at 2 pixels per unit in 0.5 s is 10 pixels, a rate of 20.
    const double distance = hypot(x - m_lastCenterX, y - m_lastCenterY) * static_cast<double>(pixelsPerUnit);
    rate = static_cast<float>(distance / seconds);
  }
  // The base moves on even when no rate came out, so the next call has one to measure from.
  RestartCenterChangeRate(x, y, nowMicros);
  return rate;
}

void CoreCameraMotion::RestartCenterChangeRate(double x, double y, int64_t nowMicros) {
  m_hasLastCenter = true;
  m_lastCenterX = x;
  m_lastCenterY = y;
  m_lastCenterMicros = nowMicros;
}
