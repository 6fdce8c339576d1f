#include "overlay/navi/map_radar_wave_animation.h"

#include "overlay/core/map_overlay_item_proxy.h"

namespace veld {

AnimationRadarWave::AnimationRadarWave(int32_t duration, const AnimationParam& param, uint8_t mode, double from)
    : OverlayAnimation(0, duration, param.interpolator), m_param(param), m_from(from), m_mode(mode) {}

void AnimationRadarWave::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* impl = ItemOf(userData);
  auto* radar = impl != nullptr ? dynamic_cast<RadarWaveTarget*>(impl) : nullptr;
  if (radar == nullptr) return;
  if (!m_started) {
    m_started = true;
    m_value.set(getInterpolator(), m_from, m_param.to);
  }
  if (!m_value.active) return;
  const double v = m_value.value(isReversedNow(), t);
  if (m_mode == kModeSweep) {
    radar->applySweepValue(v);
  } else if (m_mode == kModeSectorAngle) {
    radar->applySectorAngle(v);
  }
}

}  // namespace veld
