#include "overlay/navi/map_radar_wave_animation.h"

#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/navi/map_radar_wave_overlay_item.h"

namespace veld {

AnimationRadarWave::AnimationRadarWave(int32_t duration, const AnimationParam& param, uint8_t mode, double from)
    : OverlayAnimation(0, duration, param.interpolator), m_param(param), m_from(from), m_mode(mode) {}

void AnimationRadarWave::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* impl = ItemOf(userData);
  if (impl == nullptr || (impl->getItemType() & MapNaviPointRadarWaveOverlayItem::kItemTypeBit) == 0) return;
  auto* radar = static_cast<MapNaviPointRadarWaveOverlayItem*>(impl);
  if (!m_started) {
    m_started = true;
    m_value.set(getInterpolator(), m_from, m_param.to);
  }
  if (!m_value.active) return;
  const double v = m_value.value(isReversedNow(), t);
  if (m_mode == kModeSweep) {
    radar->setSweepOffset(radar->computeSweepOffset(v));
  } else if (m_mode == kModeSectorAngle) {
    radar->setSectorAngle(v);
  }
}

}  // namespace veld
