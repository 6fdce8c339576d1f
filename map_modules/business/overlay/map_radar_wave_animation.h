// The animation of the radar-wave navigation point: one value eased from a
// start to a target over a duration in milliseconds, handed to the item
// each step: mode 0 moves the highlight sweep, mode 1 changes the width of
// the swept sector. Style 2 repeats the run back and forth without end;
// any other style runs once and ends at the target.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/base_api/animation/interpolator_factory.h"
#include "map_modules/business/overlay/map_overlay_animation.h"

namespace veld {

class AnimationNaviPointRadarWave : public OverlayAnimation {
 public:
  static constexpr int32_t kModeSweep = 0;
  static constexpr int32_t kModeSectorAngle = 1;
  static constexpr int32_t kStyleBackAndForth = 2;

  // Milliseconds of a monotonic clock; tests install their own.
  using Clock = int64_t (*)();
  // Null restores the steady clock.
  static void SetClock(Clock clock);

  AnimationNaviPointRadarWave(int32_t duration, const AnimationParam& param, int32_t mode, double start);
  ~AnimationNaviPointRadarWave() override;

  void setStyle(int32_t style) { m_style = style; }
  int32_t getStyle() const { return m_style; }
  int32_t getMode() const { return m_mode; }
  double getStartValue() const { return m_start; }
  double getTargetValue() const { return m_target; }
  int32_t getDuration() const { return m_duration; }

  // The first step starts the clock of the run. Items other than the
  // radar-wave kind are left alone (false).
  bool stepItem(int32_t frame, MapOverlayItemProxy* item) override;

 private:
  struct InterpolatorRelease {
    void operator()(::Animation::Interpolator* interpolator) const;
  };

  double valueAt(int64_t elapsedMs);

  const int32_t m_duration;
  const int32_t m_mode;
  const double m_start;
  const double m_target;
  int32_t m_style = 0;
  int64_t m_startMs = -1;
  std::unique_ptr<::Animation::Interpolator, InterpolatorRelease> m_interpolator;
};

}  // namespace veld
