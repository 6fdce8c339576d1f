/*
 * Turns elapsed clock time into an eased value and pushes it into a radar-wave item. stepItem
 * drives this: it turns away ended runs and items of another kind, notes the start time, gets the
 * value from valueAt and hands it to the setter chosen by the mode. The clock is one pointer
 * shared by all instances, so SetClock also affects runs already started.
 */
#include "map_modules/business/overlay/map_radar_wave_animation.h"

#include <math.h>

#include <atomic>
#include <chrono>

#include "map_modules/business/overlay/map_overlay_item_proxy.h"
#include "map_modules/business/overlay/map_radar_wave_overlay_item.h"

namespace veld {

namespace {

int64_t RadarSteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<AnimationNaviPointRadarWave::Clock> g_radarClock{&RadarSteadyNowMs};

}  // namespace

void AnimationNaviPointRadarWave::SetClock(Clock clock) {
  // Null is never stored, which lets stepItem call the pointer unchecked.
  g_radarClock.store(clock != nullptr ? clock : &RadarSteadyNowMs);
}

void AnimationNaviPointRadarWave::InterpolatorRelease::operator()(::Animation::Interpolator* interpolator) const {
  DestroyInterpolator(interpolator);
}

AnimationNaviPointRadarWave::AnimationNaviPointRadarWave(int32_t duration, const AnimationParam& param, int32_t mode,
                                                         double start)
    : OverlayAnimation(0),
      m_duration(duration),
      m_mode(mode),
      m_start(start),
      m_target(param.to),
      m_interpolator(CreateInterpolator(param.interpolator)) {}

AnimationNaviPointRadarWave::~AnimationNaviPointRadarWave() = default;

double AnimationNaviPointRadarWave::valueAt(int64_t elapsedMs) {
  double t = 1.0;
  // A duration of 0 or less skips the division and leaves t at 1, which gives the target in either
  // style.
  if (m_duration > 0) t = static_cast<double>(elapsedMs) / m_duration;
  if (m_style == kStyleBackAndForth) {
    // Even runs go from start to target, odd ones back.
    const double run = floor(t);
    t -= run;
    // With a duration of 1000, 2250 ms is run 2 at t 0.25 going forward; 1250 ms is run 1, where
    // 0.25 becomes 0.75 on the way back.
    if (fmod(run, 2.0) >= 1.0) t = 1.0 - t;
  } else if (t >= 1.0) {
    t = 1.0;
    // Ending here does not cut the step short: the value for t = 1 is still computed and handed
    // over.
    end();
  }
  const float eased = m_interpolator ? m_interpolator->getInterpolation(static_cast<float>(t)) : static_cast<float>(t);
  // From 10 to 30, an eased value of 0.25 gives 15.
  return m_start + (m_target - m_start) * eased;
}

bool AnimationNaviPointRadarWave::stepItem(int32_t /*frame*/, MapOverlayItemProxy* item) {
  if (item == nullptr || hasEnded()) return false;
  MapBaseOverlayItem* impl = item->getImpl();
  // The type bit must be checked first, because the static_cast below does no check of its own.
  if (impl == nullptr || (impl->getItemType() & MapNaviPointRadarWaveOverlayItem::kItemTypeBit) == 0) return false;
  auto* radar = static_cast<MapNaviPointRadarWaveOverlayItem*>(impl);
  const int64_t now = g_radarClock.load()();
  // A negative start time means no step has been taken yet; the first one therefore runs with 0 ms
  // elapsed.
  if (m_startMs < 0) {
    m_startMs = now;
    start();
  }
  const double v = valueAt(now - m_startMs);
  if (m_mode == kModeSectorAngle) {
    radar->setSectorAngle(v);
  } else {
    radar->setSweepOffset(radar->computeSweepOffset(v));
  }
  return true;
}

}  // namespace veld
