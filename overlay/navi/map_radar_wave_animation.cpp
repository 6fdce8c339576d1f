/*
 * Eases one value from a start to the block's target and hands each step's result to the radar
 * item as sweep position or sweep length, chosen by the mode.
 */
#include "overlay/navi/map_radar_wave_animation.h"

#include "overlay/core/map_overlay_item_proxy.h"

namespace veld {

AnimationRadarWave::AnimationRadarWave(int32_t duration, const AnimationParam& param, uint8_t mode, double from)
    : TargetValueAnimation(duration, param), m_from(from), m_mode(mode) {}

void AnimationRadarWave::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* impl = ItemOf(userData);
  auto* radar = impl != nullptr ? dynamic_cast<RadarWaveTarget*>(impl) : nullptr;
  if (radar == nullptr) return;
  double v = 0.0;
  // Without a value for this step the item keeps what it last got.
  if (!valueAt(m_from, isReversedNow(), t, &v)) return;
  if (m_mode == kModeSweep) {
    radar->applySweepValue(v);
  } else if (m_mode == kModeSectorAngle) {
    radar->applySectorAngle(v);
  }
}

}  // namespace veld
